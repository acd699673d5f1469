/*
 * Routes one value conversion to the routine the conversion tables hold for its source and target
 * types. Convert first rewrites the type codes: a BINARY target with no restriction becomes the
 * source's own C form, and unsigned integer sources become their unsigned C codes. Then, under
 * ConvLock, it looks up the routine, readies the source through PreparedSource and calls the
 * routine with the two rows' routine classes. Date, time and timestamp targets are filled through
 * compact locals and unpacked into ODBC structures only after a success or a truncation;
 * ConvResultToMessage turns any result into a diagnostic id.
 */
#include "driver/odbc/convert/conv_dispatch.h"

#include <sqltypes.h>

#include <cstring>
#include <optional>

#include "common/memory/memory.h"
#include "common/sync/shared_mutex.h"
#include "driver/odbc/convert/conv_compact.h"
#include "driver/odbc/convert/conv_tables.h"
#include "driver/odbc/convert/type_predicates.h"
#include "driver/odbc/core/message_ids.h"

namespace {

// SQL_NTS: a CHAR source with this length is already NUL-terminated and is read in place, without
// a copy.
constexpr int32_t kNts = -3;
// A counted text of up to 259 characters plus its NUL is copied into the stack buffer with no
// allocation; longer texts take the heap path.
constexpr size_t kStackText = 260;

// What a binary target stands for when the caller asks for the source's
// own C form.
int16_t BinaryTargetFor(int16_t source_type) {
  // Only codes whose form changes are listed: BIGINT, NUMERIC, DECIMAL and the character types
  // read as CHAR, the binaries as BINARY, FLOAT as DOUBLE.
  switch (source_type) {
    case kSqlBigInt:
    case kSqlLongVarChar:
    case kSqlChar:
    case kSqlNumeric:
    case kSqlDecimal:
    case kSqlVarChar:
      return kSqlChar;
    case kSqlLongVarBinary:
    case kSqlVarBinary:
    case kSqlBinary:
      return kSqlBinary;
    case kSqlFloat:
    case kSqlDouble:
      return kSqlDouble;
    default:  // bit, tinyint, integer, smallint, real, date, time, timestamp, others
      return source_type;
  }
}

bool IsBinaryCode(int16_t code) {
  return code == kSqlBinary || code == kSqlVarBinary || code == kSqlLongVarBinary;
}

// A routine's result as ConvertValue gives it on: one of the routines' own,
// else a failure.
int32_t MapRoutineResult(int32_t result) {
  // Codes outside this list, kConvUnsupported and kConvFailed included, become kConvFailed, so the
  // success check in Convert never takes an unexpected routine value for success or truncation.
  switch (result) {
    case kConvOk:
    case kConvTruncated:
    case kConvOutOfRange:
    case kConvInvalidText:
    case kConvInvalidDateTime:
    case kConvNoMemory:
      return result;
    default:
      return kConvFailed;
  }
}

// The source as the routine reads it: a counted CHAR text gets its NUL in a
// work buffer, ODBC date and time structures their compact form.
class PreparedSource {
 public:
  // heap_ is set only when Prepare needed a copy longer than stack_.
  ~PreparedSource() { MemFree(heap_); }

  // kConvOk, or the result to give up with.
  int32_t Prepare(const void* source, int16_t type, int32_t length) {
    data_ = source;
    if (source == nullptr) return kConvOk;
    switch (type) {
      case kSqlChar: {
        if (length == kNts) return kConvOk;
        // Any other negative length would be read as a huge count.
        if (length < 0) return kConvInvalidText;
        // Length 259 gives size 260 and fits stack_ exactly; length 260 needs 261 bytes and
        // allocates.
        size_t size = static_cast<size_t>(length) + 1;
        char* text = stack_;
        if (size > sizeof stack_) {
          heap_ = static_cast<char*>(MemAlloc(size));
          if (heap_ == nullptr) return kConvNoMemory;
          text = heap_;
        }
        // For length 0 nothing is copied, and the NUL alone gives the routine an empty string.
        if (length > 0) std::memcpy(text, source, static_cast<size_t>(length));
        text[length] = '\0';
        data_ = text;
        return kConvOk;
      }
      case kSqlDate: {
        const auto& value = *static_cast<const DATE_STRUCT*>(source);
        // FitsCompact refuses values whose fields the compact form cannot hold, so no routine sees
        // a wrapped field; a month of 257 is one such value.
        if (!FitsCompact(value)) return kConvInvalidDateTime;
        date_ = PackDate(value);
        data_ = &date_;
        return kConvOk;
      }
      case kSqlTime: {
        const auto& value = *static_cast<const TIME_STRUCT*>(source);
        if (!FitsCompact(value)) return kConvInvalidDateTime;
        time_ = PackTime(value);
        data_ = &time_;
        return kConvOk;
      }
      case kSqlTimestamp: {
        const auto& value = *static_cast<const TIMESTAMP_STRUCT*>(source);
        if (!FitsCompact(value)) return kConvInvalidDateTime;
        timestamp_ = PackTimestamp(value);
        data_ = &timestamp_;
        return kConvOk;
      }
      // Other types pass through untouched, with data_ already pointing at the caller's value.
      default:
        return kConvOk;
    }
  }

  const void* data() const { return data_; }

 private:
  // What the routine reads: the caller's source, stack_, heap_ or one of the packed values below,
  // so it is valid only while this object lives.
  const void* data_ = nullptr;
  char stack_[kStackText];
  char* heap_ = nullptr;
  CompactDate date_;
  CompactTime time_;
  CompactTimestamp timestamp_;
};

}  // namespace

namespace {

int32_t Convert(bool lock, const void* source, int16_t source_type, int32_t source_length,
                int restriction, void* target, int16_t target_type, int32_t target_length,
                int32_t precision, int16_t scale, int32_t* out_length, int source_unsigned) {
  // Lets routines and the unpacking write a length unconditionally when the caller passed none.
  int32_t local_length = 0;
  if (out_length == nullptr) out_length = &local_length;

  // Restriction 0 with a BINARY target asks for the source's own C form; restriction 1 keeps the
  // binary target and allows it only from CHAR or BINARY sources.
  bool own_form = target_type == kSqlBinary && restriction == 0;
  if (own_form) target_type = BinaryTargetFor(source_type);
  if (restriction == 1 && IsBinaryCode(target_type) && source_type != kSqlChar &&
      source_type != kSqlBinary) {
    return kConvUnsupported;
  }
  if (source_unsigned != 0 &&
      (source_type == kSqlSmallInt || source_type == kSqlTinyInt || source_type == kSqlInteger)) {
    // ODBC places the unsigned C codes 22 below the signed ones: SMALLINT 5 becomes -17, TINYINT
    // -6 becomes -28, INTEGER 4 becomes -18.
    source_type = static_cast<int16_t>(source_type - 22);  // the unsigned C types
  }

  // One hold from the lookup to the routine's result, so the rows found
  // stay the rows used.
  int32_t result;
  {
    // Each early return below leaves this scope, so the optional's destructor drops the hold on
    // those paths too; with lock false nothing is taken here.
    std::optional<SharedMutexHold> hold;
    if (lock) hold.emplace(ConvLock());
    uint32_t source_row = kConvNoRow;
    uint32_t target_row = kConvNoRow;
    ConvRoutine routine = ConvLookupHeld(source_type, target_type, &source_row, &target_row);
    if (routine == nullptr) return kConvUnsupported;
    // A binary buffer that stands for a fixed-size C form must hold all of
    // it: the routines and the unpacking write the whole value.
    if (own_form && target_type != kSqlChar && target_type != kSqlBinary) {
      // For INTEGER, a C form of 4 bytes, a target_length of 3 or -1 fails here before any routine
      // runs; negatives are refused before the cast, which would make them huge.
      uint32_t size = DisplaySizeOf(nullptr, target_type);
      if (target_length < 0 || static_cast<uint32_t>(target_length) < size) return kConvOutOfRange;
    }

    // Its copy and packed values must outlive the routine call, so it stays in scope until the
    // result is known.
    PreparedSource prepared;
    result = prepared.Prepare(source, source_type, source_length);
    if (result != kConvOk) return result;

    CompactDate date = {};
    CompactTime time = {};
    CompactTimestamp timestamp = {};
    // Date, time and timestamp routines write compact forms, so they get a local of that form and
    // the caller's buffer is filled only after they succeed.
    void* routine_target = target;
    if (target_type == kSqlDate) routine_target = &date;
    if (target_type == kSqlTime) routine_target = &time;
    if (target_type == kSqlTimestamp) routine_target = &timestamp;

    // Routines are called with the rows' routine classes rather than the ODBC codes.
    int16_t from = ConvTypeRow(source_row)->routine_class;
    int16_t to = ConvTypeRow(target_row)->routine_class;
    result = MapRoutineResult(routine(prepared.data(), from, source_length, routine_target, to,
                                      target_length, precision, scale, out_length));
    // Any other result leaves the caller's date, time or timestamp buffer untouched.
    if (result != kConvOk && result != kConvTruncated) return result;

    // A null target skips the unpacking and out_length keeps what the routine set; otherwise
    // out_length becomes the structure's size whatever the routine reported, so a truncated
    // fraction still yields a whole structure.
    if (target != nullptr) {
      if (target_type == kSqlDate) {
        *static_cast<DATE_STRUCT*>(target) = UnpackDate(date);
        *out_length = sizeof(DATE_STRUCT);
      } else if (target_type == kSqlTime) {
        *static_cast<TIME_STRUCT*>(target) = UnpackTime(time);
        *out_length = sizeof(TIME_STRUCT);
      } else if (target_type == kSqlTimestamp) {
        *static_cast<TIMESTAMP_STRUCT*>(target) = UnpackTimestamp(timestamp);
        *out_length = sizeof(TIMESTAMP_STRUCT);
      }
    }
  }
  return result;
}

}  // namespace

int32_t ConvertValue(const void* source, int16_t source_type, int32_t source_length,
                     int restriction, void* target, int16_t target_type, int32_t target_length,
                     int32_t precision, int16_t scale, int32_t* out_length, int source_unsigned) {
  return Convert(true, source, source_type, source_length, restriction, target, target_type,
                 target_length, precision, scale, out_length, source_unsigned);
}

// The same conversion, without taking ConvLock here.
int32_t ConvertValueHeld(const void* source, int16_t source_type, int32_t source_length,
                         int restriction, void* target, int16_t target_type, int32_t target_length,
                         int32_t precision, int16_t scale, int32_t* out_length,
                         int source_unsigned) {
  return Convert(false, source, source_type, source_length, restriction, target, target_type,
                 target_length, precision, scale, out_length, source_unsigned);
}

// Passes source_unsigned 0, so integer sources keep their signed C codes.
int32_t ConvertValueEntry(const void* source, int16_t source_type, int32_t source_length,
                          int restriction, void* target, int16_t target_type, int32_t target_length,
                          int32_t precision, int16_t scale, int32_t* out_length) {
  return ConvertValue(source, source_type, source_length, restriction, target, target_type,
                      target_length, precision, scale, out_length, 0);
}

uint32_t ConvResultToMessage(int32_t result) {
  switch (result) {
    case kConvOk:
      return kMsgErrSuccess;
    case kConvNoMemory:
      return kMsgErrOutOfMemory;
    case kConvTruncated:
      return kMsgErrDataTruncation;
    case kConvOutOfRange:
      return kMsgErrOutOfRange;
    case kConvInvalidText:
      return kMsgErrAssignment;
    case kConvInvalidDateTime:
      return kMsgErrDatefield;
    case kConvUnsupported:
      return kMsgErrRestrictedConversion;
    default:
      return kMsgErrGeneric;
  }
}

// Unlike BinaryTargetFor, BIT maps to TINYINT; every other code gets the same answer in both.
int16_t DefaultCTypeForSqlType(int16_t sql_type) {
  switch (sql_type) {
    case kSqlBit:
      return kSqlTinyInt;
    case kSqlBigInt:
    case kSqlLongVarChar:
    case kSqlNumeric:
    case kSqlDecimal:
    case kSqlVarChar:
      return kSqlChar;
    case kSqlLongVarBinary:
    case kSqlVarBinary:
      return kSqlBinary;
    case kSqlFloat:
    case kSqlDouble:
      return kSqlDouble;
    default:  // integer, smallint, real, tinyint, binary, char, dates, unknown codes
      return sql_type;
  }
}
