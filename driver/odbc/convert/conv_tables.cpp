/*
 * Resolves which conversion routine handles a pair of type codes. A type table maps each code to a
 * matrix class, and a square matrix of routines is indexed by source and target class. Lookup
 * finds the first row for each code, then reads `matrix[from * side + to]`; a null entry means the
 * pair is unsupported. The defaults are compile-time constants. RegisterConvTypes swaps in heap
 * copies enlarged for added types, so the test hooks can append rows and set routines, and
 * ReleaseConvTypes counts uses down and frees the copies at zero. Changes to `g_state` are made
 * while `g_conv_lock` is held.
 */
#include "driver/odbc/convert/conv_tables.h"

#include <array>
#include <cstring>

#include "common/memory/memory.h"
#include "common/sync/shared_mutex.h"
#include "driver/odbc/convert/conv_routines.h"

namespace {

// SQL types first, then C types: lookup takes the first row with a code, so
// the C rows matter only for codes no SQL row has.
constexpr ConvTypeEntry kDefaultTypes[kConvDefaultTypeRows] = {
    {kSqlChar, kConvChar, kConvChar},
    {kSqlVarChar, kConvChar, kConvChar},
    {kSqlLongVarChar, kConvChar, kConvChar},
    {kSqlDecimal, kConvDecimal, kConvDecimal},
    {kSqlNumeric, kConvDecimal, kConvDecimal},
    {kSqlBit, kConvBit, kConvBit},
    {kSqlTinyInt, kConvTinyInt, kConvTinyInt},
    {kSqlSmallInt, kConvShort, kConvShort},
    {kSqlInteger, kConvLong, kConvLong},
    {kSqlReal, kConvReal, kConvReal},
    {kSqlFloat, kConvDouble, kConvDouble},
    {kSqlDouble, kConvDouble, kConvDouble},
    {kSqlBigInt, kConvDecimal, kConvDecimal},
    {kSqlBinary, kConvBinary, kConvBinary},
    {kSqlVarBinary, kConvBinary, kConvBinary},
    {kSqlLongVarBinary, kConvBinary, kConvBinary},
    {kSqlDate, kConvDate, kConvDate},
    {kSqlTime, kConvTime, kConvTime},
    {kSqlTimestamp, kConvTimestamp, kConvTimestamp},
    {kSqlChar, kConvChar, kConvChar},
    {kSqlBit, kConvBit, kConvBit},
    {kSqlTinyInt, kConvTinyInt, kConvTinyInt},
    {kSqlCSTinyInt, kConvTinyInt, kConvTinyInt},
    {kSqlCUTinyInt, kConvUTinyInt, kConvUTinyInt},
    {kSqlSmallInt, kConvShort, kConvShort},
    {kSqlCSShort, kConvShort, kConvShort},
    {kSqlCUShort, kConvUShort, kConvUShort},
    {kSqlInteger, kConvLong, kConvLong},
    {kSqlCSLong, kConvLong, kConvLong},
    {kSqlCULong, kConvULong, kConvULong},
    {kSqlCULong, kConvULong, kConvULong},  // the bookmark type shares the code
    {kSqlReal, kConvReal, kConvReal},
    {kSqlDouble, kConvDouble, kConvDouble},
    {kSqlBinary, kConvBinary, kConvBinary},
    {kSqlDate, kConvDate, kConvDate},
    {kSqlTime, kConvTime, kConvTime},
    {kSqlTimestamp, kConvTimestamp, kConvTimestamp},
};

// The first default row of each code from -28 (SQL_C_UTINYINT) to 99
// (SQL_C_DEFAULT), kConvNoRow for a code no row has: every value fetched is
// looked up twice, and the linear search of the table is what it would cost.
constexpr int kFirstIndexedCode = -28;
// 128 slots cover the codes -28 through 99; slot `code - kFirstIndexedCode` holds that code's row.
constexpr int kIndexedCodes = 128;
// Built from the last row back to row 0, so a later row is overwritten by an earlier one with the
// same code. kSqlChar sits at rows 0 and 19, and its slot ends up holding 0, the same row the
// linear search in TypeIndexHeld would stop at.
constexpr std::array<uint16_t, kIndexedCodes> kDefaultRowOfCode = [] {
  std::array<uint16_t, kIndexedCodes> rows{};
  rows.fill(static_cast<uint16_t>(kConvNoRow));
  // `row-- > 0` tests before decrementing, so the body sees every row from kConvDefaultTypeRows -
  // 1 down to 0 and the unsigned counter is never used after it wraps.
  for (uint32_t row = kConvDefaultTypeRows; row-- > 0;) {
    int at = kDefaultTypes[row].code - kFirstIndexedCode;
    if (at >= 0 && at < kIndexedCodes) rows[static_cast<size_t>(at)] = static_cast<uint16_t>(row);
  }
  return rows;
}();
// Fails the build if any default code lies outside the indexed range, so the indexed lookup and a
// linear search always give the same row for the defaults.
static_assert(
    [] {
      for (const ConvTypeEntry& e : kDefaultTypes)
        if (e.code < kFirstIndexedCode || e.code >= kFirstIndexedCode + kIndexedCodes) return false;
      return true;
    }(),
    "every default code has its place in the index");

// Rows are source classes, columns target classes; null: not supported.
// No number converts to a date or time and back, dates and times do not
// convert into each other, and binary reaches no bit or integer class.
constexpr ConvRoutine kDefaultMatrix[kConvClassCount][kConvClassCount] = {
    // character
    {TextToText, TextToNumericText, TextToBit, TextToTinyInt, TextToUTinyInt, TextToShort,
     TextToUShort, TextToLong, TextToULong, TextToReal, TextToDouble, TextToBinary, TextToDate,
     TextToTime, TextToTimestamp},
    // decimal
    {TextToText, TextToNumericText, TextToBit, TextToTinyInt, TextToUTinyInt, TextToShort,
     TextToUShort, TextToLong, TextToULong, TextToReal, TextToDouble, TextToBinary, nullptr,
     nullptr, nullptr},
    // bit
    {BitToChar, BitToDecimal, Copy1, Copy1, Copy1, BitToShort, BitToUShort, BitToLong, BitToULong,
     BitToReal, BitToDouble, BitToBinary, nullptr, nullptr, nullptr},
    // tinyint
    {TinyIntToChar, TinyIntToDecimal, TinyIntToBit, Copy1, TinyIntToUTinyInt, TinyIntToShort,
     TinyIntToUShort, TinyIntToLong, TinyIntToULong, TinyIntToReal, TinyIntToDouble,
     TinyIntToBinary, nullptr, nullptr, nullptr},
    // unsigned tinyint
    {UTinyIntToChar, UTinyIntToDecimal, UTinyIntToBit, UTinyIntToTinyInt, Copy1, UTinyIntToShort,
     UTinyIntToUShort, UTinyIntToLong, UTinyIntToULong, UTinyIntToReal, UTinyIntToDouble,
     UTinyIntToBinary, nullptr, nullptr, nullptr},
    // short
    {ShortToChar, ShortToDecimal, ShortToBit, ShortToTinyInt, ShortToUTinyInt, Copy2, ShortToUShort,
     ShortToLong, ShortToULong, ShortToReal, ShortToDouble, ShortToBinary, nullptr, nullptr,
     nullptr},
    // unsigned short
    {UShortToChar, UShortToDecimal, UShortToBit, UShortToTinyInt, UShortToUTinyInt, UShortToShort,
     Copy2, UShortToLong, UShortToULong, UShortToReal, UShortToDouble, UShortToBinary, nullptr,
     nullptr, nullptr},
    // long
    {LongToChar, LongToDecimal, LongToBit, LongToTinyInt, LongToUTinyInt, LongToShort, LongToUShort,
     Copy4, LongToULong, LongToReal, LongToDouble, LongToBinary, nullptr, nullptr, nullptr},
    // unsigned long
    {ULongToChar, ULongToDecimal, ULongToBit, ULongToTinyInt, ULongToUTinyInt, ULongToShort,
     ULongToUShort, ULongToLong, Copy4, ULongToReal, ULongToDouble, ULongToBinary, nullptr, nullptr,
     nullptr},
    // real
    {DoubleToText, DoubleToDecimal, DoubleToBit, DoubleToTinyInt, DoubleToUTinyInt, DoubleToShort,
     DoubleToUShort, DoubleToLong, DoubleToULong, Copy4, RealToDouble, Copy4, nullptr, nullptr,
     nullptr},
    // double
    {DoubleToText, DoubleToDecimal, DoubleToBit, DoubleToTinyInt, DoubleToUTinyInt, DoubleToShort,
     DoubleToUShort, DoubleToLong, DoubleToULong, DoubleToReal, Copy8, Copy8, nullptr, nullptr,
     nullptr},
    // binary
    {BinaryToHexText, TextToNumericText, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, Copy4, Copy8, BinaryCopy, nullptr, nullptr, nullptr},
    // date
    {DateToText, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, DateCopy, DateCopy, nullptr, DateToTimestamp},
    // time
    {TimeToText, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, TimeCopy, nullptr, TimeCopy, TimeToTimestamp},
    // timestamp
    {TimestampToText, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, TimestampCopy, TimestampToDate, TimestampToTime, TimestampCopy},
};

// The state of the process, changed only under the conversion lock.
struct ConvState {
  // Points either at the defaults or at the enlarged copy; either way it is read as a flat array
  // with row stride `side`.
  const ConvRoutine* matrix;  // the static defaults or `own_matrix`
  // Row width of the active matrix: kConvClassCount for the defaults, kConvClassCount plus the
  // added types for a copy.
  uint32_t side;
  uint32_t class_count;
  const ConvTypeEntry* types;  // the static defaults or `own_types`; null: none active
  // Rows filled so far; lookups scan only these, and TEST_AddConvType appends at this index.
  uint32_t rows_in_use;
  // Rows the active type table can hold; equal to rows_in_use for the defaults, so nothing can be
  // appended to them.
  uint32_t capacity;
  // Number of extra types the active copies were sized for; a later request for no more than this
  // reuses them.
  uint32_t added;
  // Registrations not yet released; the copies are freed when ReleaseConvTypes brings this to
  // zero.
  uint32_t use_count;
  ConvRoutine* own_matrix;  // enlarged copies, null while the defaults are active
  ConvTypeEntry* own_types;
};

// Zero-initialised, so `types` is null and every lookup fails until RegisterConvTypes runs.
ConvState g_state = {};
SharedMutex g_conv_lock;

// Does not touch the own-copy pointers; callers free them first with FreeOwnCopies.
void UseStaticTables() {
  g_state.matrix = &kDefaultMatrix[0][0];
  g_state.side = kConvClassCount;
  g_state.class_count = kConvClassCount;
  g_state.types = kDefaultTypes;
  g_state.capacity = kConvDefaultTypeRows;
  g_state.rows_in_use = kConvDefaultTypeRows;
}

// Clears an active pointer that points at the block being freed, so lookups see null tables rather
// than freed memory. Default tables that are active stay in place.
void FreeOwnCopies() {
  if (g_state.own_matrix != nullptr) {
    if (g_state.matrix == g_state.own_matrix) g_state.matrix = nullptr;
    MemFree(g_state.own_matrix);
    g_state.own_matrix = nullptr;
  }
  if (g_state.own_types != nullptr) {
    if (g_state.types == g_state.own_types) g_state.types = nullptr;
    MemFree(g_state.own_types);
    g_state.own_types = nullptr;
  }
}

}  // namespace

// Lets callers hold the lock themselves across several ConvLookupHeld calls.
SharedMutex* ConvLock() {
  return &g_conv_lock;
}

// Takes the lock through Acquire, which ConvTerm's Release undoes, and resets the counts while no
// tables are active.
int32_t ConvInit() {
  SharedMutex::Acquire(&g_conv_lock);
  SharedMutexHold hold(&g_conv_lock);
  if (g_state.types == nullptr) {
    g_state.use_count = 0;
    g_state.added = 0;
  }
  return 0;
}

int32_t ConvTerm() {
  SharedMutex::Release(&g_conv_lock);
  return 0;
}

// Enlarges the tables for `added_types` extra types and counts one use; every call that gets past
// the first lines adds to use_count, including the early returns.
int32_t RegisterConvTypes(uint32_t added_types) {
  SharedMutexHold hold(&g_conv_lock);
  if (g_state.types == nullptr) g_state.added = 0;
  ++g_state.use_count;
  // Active tables sized for at least this many extra types are kept; with 4 added, a request for 2
  // returns here. A request for 0 always stops here once tables are active.
  if (g_state.types != nullptr && added_types <= g_state.added) return 0;

  // Reached only while no tables are active, as the line above returns for 0 otherwise; this
  // installs the static defaults.
  if (added_types == 0) {
    FreeOwnCopies();
    UseStaticTables();
    g_state.added = 0;
    return 0;
  }

  // Both copies are made before anything is given up, so a failure leaves
  // the active tables as they were.
  uint32_t side = added_types + kConvClassCount;
  auto* matrix = static_cast<ConvRoutine*>(MemAlloc(sizeof(ConvRoutine) * side * side));
  auto* types = static_cast<ConvTypeEntry*>(
      MemAlloc(sizeof(ConvTypeEntry) * (added_types + kConvDefaultTypeRows)));
  // If either allocation failed, both are freed and the use counted above is handed back; the
  // active tables are not replaced.
  if (matrix == nullptr || types == nullptr) {
    MemFree(matrix);
    MemFree(types);
    ReleaseConvTypes();
    return kConvNoMemory;
  }
  // The old copies are freed only after both new blocks exist.
  FreeOwnCopies();
  // Each default row goes into the first kConvClassCount entries of a row that is `side` wide, so
  // the defaults keep their class numbers in the larger matrix.
  for (uint32_t row = 0; row < kConvClassCount; ++row) {
    std::memcpy(matrix + row * side, kDefaultMatrix[row], sizeof kDefaultMatrix[row]);
  }
  // The default rows come first, so rows appended later are found only for codes that no default
  // row has.
  std::memcpy(types, kDefaultTypes, sizeof kDefaultTypes);
  g_state.own_matrix = matrix;
  g_state.own_types = types;
  g_state.matrix = matrix;
  g_state.types = types;
  g_state.side = side;
  g_state.class_count = kConvClassCount;
  g_state.capacity = added_types + kConvDefaultTypeRows;
  g_state.rows_in_use = kConvDefaultTypeRows;
  g_state.added = added_types;
  return 0;
}

// Extra releases past zero do nothing. Only the last release frees the copies; defaults that are
// active stay in place.
void ReleaseConvTypes() {
  SharedMutexHold hold(&g_conv_lock);
  if (g_state.use_count == 0) return;
  if (--g_state.use_count > 0) return;
  FreeOwnCopies();
  g_state.added = 0;
}

// Installs the static defaults and counts one use.
int32_t DrvInitConversions() {
  return RegisterConvTypes(0);
}

// Returns null past the rows in use or when no tables are active. Unlike the lookups, it reads
// `g_state` without taking the lock.
const ConvTypeEntry* ConvTypeRow(uint32_t row) {
  if (g_state.types == nullptr || row >= g_state.rows_in_use) return nullptr;
  return &g_state.types[row];
}

namespace {

// The first row with that code; the caller holds the lock.
uint32_t TypeIndexHeld(int16_t code) {
  if (g_state.types == nullptr) return kConvNoRow;
  if (g_state.types == kDefaultTypes) {
    int at = code - kFirstIndexedCode;
    return at >= 0 && at < kIndexedCodes ? kDefaultRowOfCode[static_cast<size_t>(at)] : kConvNoRow;
  }
  for (uint32_t row = 0; row < g_state.rows_in_use; ++row) {
    if (g_state.types[row].code == code) return row;
  }
  return kConvNoRow;
}

}  // namespace

uint32_t ConvTypeIndex(int16_t code) {
  SharedMutexHold hold(&g_conv_lock);
  return TypeIndexHeld(code);
}

ConvRoutine ConvLookup(int16_t source_code, int16_t target_code, uint32_t* source_row,
                       uint32_t* target_row) {
  SharedMutexHold hold(&g_conv_lock);
  return ConvLookupHeld(source_code, target_code, source_row, target_row);
}

// Writes both row numbers before any check, even kConvNoRow, so a caller can tell which code was
// unknown. Returns null for an unknown code, missing tables, or a class beyond the matrix width.
ConvRoutine ConvLookupHeld(int16_t source_code, int16_t target_code, uint32_t* source_row,
                           uint32_t* target_row) {
  uint32_t source = TypeIndexHeld(source_code);
  uint32_t target = TypeIndexHeld(target_code);
  if (source_row != nullptr) *source_row = source;
  if (target_row != nullptr) *target_row = target;
  if (source == kConvNoRow || target == kConvNoRow || g_state.matrix == nullptr) return nullptr;
  uint32_t from = g_state.types[source].matrix_class;
  uint32_t to = g_state.types[target].matrix_class;
  if (from >= g_state.side || to >= g_state.side) return nullptr;
  return g_state.matrix[from * g_state.side + to];
}

// When `direction` is 1 and the SQL type is one of the binary types, only character and binary C
// types are accepted, without consulting the matrix. Otherwise the C type is looked up as the
// source and the SQL type as the target.
int ConvCheckSupported(int16_t c_type, int direction, int16_t sql_type) {
  bool binary_sql =
      sql_type == kSqlBinary || sql_type == kSqlVarBinary || sql_type == kSqlLongVarBinary;
  if (direction == 1 && binary_sql) return c_type == kSqlChar || c_type == kSqlBinary ? 1 : 0;
  return ConvLookup(c_type, sql_type, nullptr, nullptr) != nullptr ? 1 : 0;
}

// Works only on enlarged copies and only while spare rows remain. With 2 types registered, two
// rows can be appended after the defaults. The class must lie inside the matrix width.
int32_t TEST_AddConvType(int16_t code, int16_t routine_class, uint32_t matrix_class) {
  SharedMutexHold hold(&g_conv_lock);
  if (g_state.own_types == nullptr || g_state.rows_in_use >= g_state.capacity ||
      matrix_class >= g_state.side) {
    return -1;
  }
  g_state.own_types[g_state.rows_in_use++] = {code, routine_class, matrix_class};
  return 0;
}

// Changes a routine in the enlarged copy only; the static default matrix is never written.
int32_t TEST_SetConvRoutine(uint32_t source_class, uint32_t target_class, ConvRoutine routine) {
  SharedMutexHold hold(&g_conv_lock);
  if (g_state.own_matrix == nullptr || source_class >= g_state.side ||
      target_class >= g_state.side) {
    return -1;
  }
  g_state.own_matrix[source_class * g_state.side + target_class] = routine;
  return 0;
}

uint32_t TEST_ConvUseCount() {
  SharedMutexHold hold(&g_conv_lock);
  return g_state.use_count;
}
