/*
 * Converts values the backend handed over in a wide form into the narrower C form the client asked
 * for, and back again. WideReadCType picks the wide form to read. NarrowValue checks a wide value
 * against the narrow type's range and either writes its bytes into out or pushes a 22003 or 01S07
 * diagnostic. WidenValue rebuilds the 16-byte wide form from narrow bytes, so that a later
 * NarrowValue yields the same bytes with no diagnostic. IntegerRangeOf is the single table of
 * integer types that both directions consult, so its bounds and byte counts decide both the range
 * check and the byte layout.
 */
#include "server/results/value_narrowing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "server/session/diag_store.h"
#include "wire/records/typed_value.h"

namespace velsrv {

namespace {

// Bounds of an integer C type are held as doubles so that a double read from the backend compares
// with them directly; bytes is its width (1, 2 or 4), and a negative low marks a signed type.
struct IntegerRange {
  double low;
  double high;
  int bytes;
};

// Fills range and returns true for each integer C type, and returns false for every other type,
// which is how callers tell integers from reals and the rest; signed and unsuffixed variants share
// the same bounds.
bool IntegerRangeOf(int16_t c_type, IntegerRange* range) {
  switch (c_type) {
    case kCTypeBit:
      *range = {0, 1, 1};
      return true;
    case kCTypeTinyInt:
    case kCTypeSTinyInt:
      *range = {-128, 127, 1};
      return true;
    case kCTypeUTinyInt:
      *range = {0, 255, 1};
      return true;
    case kCTypeShort:
    case kCTypeSShort:
      *range = {-32768, 32767, 2};
      return true;
    case kCTypeUShort:
      *range = {0, 65535, 2};
      return true;
    case kCTypeLong:
    case kCTypeSLong:
      *range = {-2147483648.0, 2147483647.0, 4};
      return true;
    case kCTypeULong:
      *range = {0, 4294967295.0, 4};
      return true;
    default:
      return false;
  }
}

// Replaces the contents of out with the value's native-layout bytes, so out ends up exactly
// sizeof(T) long.
template <typename T>
void Put(T value, std::vector<uint8_t>* out) {
  out->resize(sizeof value);
  std::memcpy(out->data(), &value, sizeof value);
}

BackendRc OutOfRange(uint16_t column, DiagList* diags) {
  diags->push_back(ServerDiag("22003", "Numeric value out of range: the value of column " +
                                           std::to_string(column) +
                                           " does not fit the type the column is described with."));
  return BackendRc::kError;
}

// Pushes a warning rather than an error because the value was still written; each caller writes
// out before returning this code.
BackendRc Truncated(uint16_t column, const char* what, DiagList* diags) {
  diags->push_back(ServerDiag("01S07", std::string("Fractional truncation: the value of column ") +
                                           std::to_string(column) + " had " + what +
                                           ", which the type it is described with drops."));
  return BackendRc::kSuccessWithInfo;
}

BackendRc NarrowInteger(const IntegerRange& range, double value, uint16_t column,
                        std::vector<uint8_t>* out, DiagList* diags) {
  // Within the range once truncated toward zero: -0.5 is a 0 with its
  // fraction dropped, also for an unsigned type.
  const double whole = std::trunc(value);
  if (std::isnan(value) || whole < range.low || whole > range.high)
    return OutOfRange(column, diags);
  // Signed types go through the signed integer of the same width before the unsigned one, so a
  // negative value keeps its two's-complement bytes: -2 as a long becomes the bytes of int32_t -2.
  // The range check above keeps every cast in range.
  switch (range.bytes) {
    case 1:
      Put(range.low < 0 ? static_cast<uint8_t>(static_cast<int8_t>(whole))
                        : static_cast<uint8_t>(whole),
          out);
      break;
    case 2:
      Put(range.low < 0 ? static_cast<uint16_t>(static_cast<int16_t>(whole))
                        : static_cast<uint16_t>(whole),
          out);
      break;
    default:
      Put(range.low < 0 ? static_cast<uint32_t>(static_cast<int32_t>(whole))
                        : static_cast<uint32_t>(whole),
          out);
      break;
  }
  // Checked after the write so a truncated value is still delivered: -2.5 truncates to -2, which
  // differs from -2.5, so the call yields kSuccessWithInfo with 01S07.
  if (whole != value) return Truncated(column, "a fraction", diags);
  return BackendRc::kSuccess;
}

}  // namespace

// Every integer type and float are read as double, and date as timestamp; these are the only
// narrowings, so all other types are read and passed as they are.
int16_t WideReadCType(int16_t c_type) {
  IntegerRange ignored;
  if (IntegerRangeOf(c_type, &ignored) || c_type == kCTypeFloat) return kCTypeDouble;
  if (c_type == kCTypeDate) return kCTypeTimestamp;
  return c_type;
}

BackendRc NarrowValue(int16_t c_type, const uint8_t* wide, uint16_t column,
                      std::vector<uint8_t>* out, DiagList* diags) {
  const int16_t read_as = WideReadCType(c_type);
  // Taken for every integer type and for float, never for a double itself, which needs no
  // narrowing.
  if (read_as == kCTypeDouble && c_type != kCTypeDouble) {
    double value = 0;
    std::memcpy(&value, wide, sizeof value);
    IntegerRange range;
    if (IntegerRangeOf(c_type, &range)) return NarrowInteger(range, value, column, out, diags);
    // A real: infinities and NaN stay what they are.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return OutOfRange(column, diags);
    Put(static_cast<float>(value), out);
    return BackendRc::kSuccess;
  }
  if (c_type == kCTypeDate) {
    LnaTimestamp ts{};
    std::memcpy(&ts, wide, sizeof ts);
    // The date's fields lead the timestamp's.
    out->assign(wide, wide + CTypeFixedSize(kCTypeDate));
    if (ts.hour != 0 || ts.minute != 0 || ts.second != 0 || ts.fraction != 0)
      return Truncated(column, "a time of day", diags);
    return BackendRc::kSuccess;
  }
  // Every other type is copied from wide at its fixed size; a size of zero or less leaves out
  // empty.
  const int size = CTypeFixedSize(c_type);
  out->assign(wide, wide + (size > 0 ? size : 0));
  return BackendRc::kSuccess;
}

void WidenValue(int16_t c_type, const std::vector<uint8_t>& narrow, uint8_t* wide) {
  // Zeroing all 16 bytes first gives the timestamp a zero time of day when only a date is copied
  // in, and leaves the unused bytes defined.
  std::memset(wide, 0, 16);
  const size_t n = std::min<size_t>(narrow.size(), 16);
  IntegerRange range;
  // An integer is rebuilt only when narrow holds at least its width; its signed or unsigned bytes
  // become an exact double with no fraction, so narrowing it again succeeds with no diagnostic.
  if (IntegerRangeOf(c_type, &range) && n >= static_cast<size_t>(range.bytes)) {
    double value = 0;
    switch (range.bytes) {
      case 1:
        value = range.low < 0 ? double(static_cast<int8_t>(narrow[0])) : double(narrow[0]);
        break;
      case 2: {
        uint16_t u;
        std::memcpy(&u, narrow.data(), sizeof u);
        value = range.low < 0 ? double(static_cast<int16_t>(u)) : double(u);
        break;
      }
      default: {
        uint32_t u;
        std::memcpy(&u, narrow.data(), sizeof u);
        value = range.low < 0 ? double(static_cast<int32_t>(u)) : double(u);
        break;
      }
    }
    std::memcpy(wide, &value, sizeof value);
    return;
  }
  // A float widens to double exactly, so narrowing it back returns the same float.
  if (c_type == kCTypeFloat && n >= sizeof(float)) {
    float f;
    std::memcpy(&f, narrow.data(), sizeof f);
    const double value = f;
    std::memcpy(wide, &value, sizeof value);
    return;
  }
  // A date leads a timestamp whose time of day is 0; any other form is its
  // own wide form.
  std::memcpy(wide, narrow.data(), n);
}

}  // namespace velsrv
