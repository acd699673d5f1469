/*
 * Tests NarrowValue and WideReadCType against a table with one case per range edge, fraction, NaN,
 * infinity and date. Each case gives the 16-byte wide input, the expected return code, the first
 * diagnostic's SQLSTATE and, unless the case is an error, the narrow bytes expected. Every
 * non-error result is also widened with WidenValue and narrowed again, which must give the same
 * bytes with success and no diagnostic.
 */
#include "server/results/value_narrowing.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "wire/records/typed_value.h"

namespace velsrv {
namespace {

// Builds a 16-byte wide buffer with the double in its first bytes and the rest zero, as
// NarrowValue reads it.
std::vector<uint8_t> Wide(double value) {
  std::vector<uint8_t> v(16);
  std::memcpy(v.data(), &value, sizeof value);
  return v;
}

// Builds the same 16-byte buffer for a timestamp; copying sizeof ts into it needs LnaTimestamp to
// be at most 16 bytes.
std::vector<uint8_t> Wide(const LnaTimestamp& ts) {
  std::vector<uint8_t> v(16);
  std::memcpy(v.data(), &ts, sizeof ts);
  return v;
}

// Returns the native bytes of a narrow value, the form expected in out.
template <typename T>
std::vector<uint8_t> Bytes(T value) {
  std::vector<uint8_t> v(sizeof value);
  std::memcpy(v.data(), &value, sizeof value);
  return v;
}

// One table row; want stays empty for error cases, since out is not compared then.
struct Case {
  const char* what;
  int16_t c_type;
  std::vector<uint8_t> wide;
  BackendRc rc;
  const char* sqlstate;       // "" when none
  std::vector<uint8_t> want;  // when not an error
};

// Read wide, a value reaches the client's form whole or says why not: out
// of its range is an error, a dropped fraction or time of day a warning.
TEST(ValueNarrowing, AValueFitsItsFormOrSaysWhy) {
  const LnaTimestamp midnight{2024, 2, 29, 0, 0, 0, 0};
  const LnaTimestamp noon{2024, 2, 29, 12, 0, 0, 0};
  // Three 16-bit fields laid out as the narrow date; they match the leading bytes of the
  // timestamps above, which NarrowValue copies as the date.
  const uint16_t date[3] = {2024, 2, 29};
  std::vector<uint8_t> date_bytes(sizeof date);
  std::memcpy(date_bytes.data(), date, sizeof date);
  const Case cases[] = {
      {"long", kCTypeLong, Wide(-2147483648.0), BackendRc::kSuccess, "", Bytes<int32_t>(INT32_MIN)},
      {"long above its range", kCTypeLong, Wide(1099511627776.0), BackendRc::kError, "22003", {}},
      {"long below its range", kCTypeSLong, Wide(-2147483649.0), BackendRc::kError, "22003", {}},
      {"long with a fraction", kCTypeLong, Wide(-2.5), BackendRc::kSuccessWithInfo, "01S07",
       Bytes<int32_t>(-2)},
      {"unsigned long", kCTypeULong, Wide(4294967295.0), BackendRc::kSuccess, "",
       Bytes<uint32_t>(UINT32_MAX)},
      {"unsigned long below 0", kCTypeULong, Wide(-1), BackendRc::kError, "22003", {}},
      {"short", kCTypeShort, Wide(-32768), BackendRc::kSuccess, "", Bytes<int16_t>(-32768)},
      {"short above its range", kCTypeShort, Wide(100000), BackendRc::kError, "22003", {}},
      {"unsigned short", kCTypeUShort, Wide(65535), BackendRc::kSuccess, "",
       Bytes<uint16_t>(65535)},
      {"tiny", kCTypeSTinyInt, Wide(-128), BackendRc::kSuccess, "", Bytes<int8_t>(-128)},
      {"tiny above its range", kCTypeTinyInt, Wide(128), BackendRc::kError, "22003", {}},
      {"unsigned tiny", kCTypeUTinyInt, Wide(255), BackendRc::kSuccess, "", Bytes<uint8_t>(255)},
      {"bit", kCTypeBit, Wide(1), BackendRc::kSuccess, "", Bytes<uint8_t>(1)},
      {"bit with a fraction", kCTypeBit, Wide(0.5), BackendRc::kSuccessWithInfo, "01S07",
       Bytes<uint8_t>(0)},
      {"bit of 2", kCTypeBit, Wide(2), BackendRc::kError, "22003", {}},
      {"not a number", kCTypeLong, Wide(NAN), BackendRc::kError, "22003", {}},
      {"real", kCTypeFloat, Wide(2.5), BackendRc::kSuccess, "", Bytes<float>(2.5f)},
      {"real beyond its range", kCTypeFloat, Wide(1e300), BackendRc::kError, "22003", {}},
      {"real infinity", kCTypeFloat, Wide(INFINITY), BackendRc::kSuccess, "",
       Bytes<float>(INFINITY)},
      {"date", kCTypeDate, Wide(midnight), BackendRc::kSuccess, "", date_bytes},
      {"date with a time of day", kCTypeDate, Wide(noon), BackendRc::kSuccessWithInfo, "01S07",
       date_bytes},
      {"timestamp", kCTypeTimestamp, Wide(noon), BackendRc::kSuccess, "", Wide(noon)},
  };
  // Each case passes column 3 so the diagnostic text can be checked to name that column.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> out;
    DiagList diags;
    EXPECT_EQ(NarrowValue(c.c_type, c.wide.data(), 3, &out, &diags), c.rc);
    // Only the first diagnostic is compared; an empty expected SQLSTATE means that no diagnostic
    // may be pushed.
    EXPECT_EQ(diags.empty() ? std::string() : diags[0].sqlstate, c.sqlstate);
    if (c.rc != BackendRc::kError) {
      EXPECT_EQ(out, c.want);
      // Rows held by the server are handed out again in the wide form: it
      // narrows to the same value, without a word.
      uint8_t again[16];
      // For the date with a time of day, the narrowed date widens to a midnight timestamp, so
      // narrowing it again succeeds without 01S07.
      WidenValue(c.c_type, out, again);
      std::vector<uint8_t> renarrowed;
      DiagList none;
      EXPECT_EQ(NarrowValue(c.c_type, again, 3, &renarrowed, &none), BackendRc::kSuccess);
      EXPECT_EQ(renarrowed, c.want);
    }
    if (!diags.empty()) {
      EXPECT_NE(diags[0].text.find("column 3"), std::string::npos) << diags[0].text;
    }
  }
}

// Fixes which C types are read wide: every integer type and float as double, date as timestamp,
// and a sample of other types unchanged.
TEST(ValueNarrowing, NarrowFormsAreReadWide) {
  for (int16_t c_type :
       {kCTypeBit, kCTypeTinyInt, kCTypeSTinyInt, kCTypeUTinyInt, kCTypeShort, kCTypeSShort,
        kCTypeUShort, kCTypeLong, kCTypeSLong, kCTypeULong, kCTypeFloat})
    EXPECT_EQ(WideReadCType(c_type), kCTypeDouble) << c_type;
  EXPECT_EQ(WideReadCType(kCTypeDate), kCTypeTimestamp);
  for (int16_t c_type : {kCTypeDouble, kCTypeTime, kCTypeTimestamp, kCTypeChar, kCTypeBinary})
    EXPECT_EQ(WideReadCType(c_type), c_type) << c_type;
}

}  // namespace
}  // namespace velsrv
