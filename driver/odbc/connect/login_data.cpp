/*
 * Copies what a login reply carries into the connection. Option values and statement-option
 * defaults go straight into connection fields. The server's data-type records, the base types they
 * lack and the table-type records are copied into one memory pool that the connection owns.
 * StoreLoginTypes calls DropLoginTypes first, so a second call replaces the earlier pool and lists
 * rather than adding to them. Every -1 it returns comes after an out-of-memory error has been
 * posted through NoMemory.
 */
#include "driver/odbc/connect/login_data.h"

#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/memory/pool.h"
#include "common/str_util.h"
#include "driver/odbc/convert/conv_dispatch.h"
#include "driver/odbc/core/conn_keyword.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/message_ids.h"
#include "driver/odbc/core/server_types.h"

namespace {

// One type the driver adds when no server record has its SQL type: the sizes to report for it and
// the C type to pair it with.
struct BaseType {
  int16_t sql_type;
  uint32_t column_size;
  uint32_t precision;
  uint16_t c_type;
};
// Missing types are appended in this order, so with VARCHAR and INTEGER present, CHAR comes before
// SMALLINT.
constexpr BaseType kBaseTypes[] = {
    {SQL_VARCHAR, 256, 256, SQL_C_CHAR},
    {SQL_CHAR, 256, 256, SQL_C_CHAR},
    {SQL_INTEGER, 4, 10, SQL_C_LONG},
    {SQL_SMALLINT, 2, 5, SQL_C_SHORT},
};

// Statement-option slots of the login's defaults, in record order.
constexpr StmtOptionSlot kDefaultSlots[] = {
    kOptBindType,     kOptConcurrency, kOptCursorType,     kOptKeysetSize,
    kOptMaxLength,    kOptMaxRows,     kOptNoScan,         kOptQueryTimeout,
    kOptRetrieveData, kOptRowsetSize,  kOptSimulateCursor, kOptUseBookmarks,
};

// Linear scan; a count of 0 always gives false.
bool Names(const LnaTypeInfo* types, uint32_t count, int16_t sql_type) {
  for (uint32_t i = 0; i < count; ++i)
    if (types[i].sql_type == sql_type) return true;
  return false;
}

// The wire fields are tri-state, and only the listed values set bits. Nullable 1 sets nullable and
// known, 0 sets known alone, and any other value, such as 2, sets neither. Searchable 3 sets both
// search bits. Unsigned and auto-increment set one bit for 1, the opposite bit for 0, and none for
// anything else, such as -1.
uint32_t FlagsOf(const LnaTypeInfo& t) {
  uint32_t flags = 0;
  if (t.nullable == 1) flags |= kTypeNullable;
  if (t.nullable == 0 || t.nullable == 1) flags |= kTypeNullabilityKnown;
  if (t.case_sensitive != 0) flags |= kTypeCaseSensitive;
  if (t.searchable == 1) flags |= kTypeSearchableLike;
  if (t.searchable == 2) flags |= kTypeSearchableOther;
  if (t.searchable == 3) flags |= kTypeSearchableLike | kTypeSearchableOther;
  if (t.unsigned_attribute == 1) flags |= kTypeUnsigned;
  if (t.unsigned_attribute == 0) flags |= kTypeSigned;
  if (t.money != 0) flags |= kTypeMoney;
  if (t.auto_increment == 1) flags |= kTypeAutoIncrement;
  if (t.auto_increment == 0) flags |= kTypeNotAutoIncrement;
  return flags;
}

// A text field of a wire record, bounded by its array.
template <size_t N>
int32_t CopyField(DrvConn* connection, char** out, int32_t pool, const char (&field)[N]) {
  // The wire array may be full with no NUL, so it is copied into N+1 bytes and terminated; strlen
  // in PoolCopyString then stops inside the buffer.
  char bounded[N + 1];
  std::memcpy(bounded, field, N);
  bounded[N] = '\0';
  return PoolCopyString(connection, out, pool, bounded);
}

// On the first failed copy it returns -1 with the rest of the descriptor unfilled; the strings
// already copied stay in the pool until it is destroyed.
int32_t FillDescriptor(DrvConn* connection, int32_t pool, const LnaTypeInfo& t, TypeDescriptor* d,
                       TypePair* pair) {
  d->sql_type = t.sql_type;
  if (CopyField(connection, &d->type_name, pool, t.type_name) != 0 ||
      CopyField(connection, &d->literal_prefix, pool, t.literal_prefix) != 0 ||
      CopyField(connection, &d->literal_suffix, pool, t.literal_suffix) != 0 ||
      CopyField(connection, &d->create_params, pool, t.create_params) != 0 ||
      CopyField(connection, &d->local_type_name, pool, t.local_type_name) != 0) {
    return -1;
  }
  d->flags = FlagsOf(t);
  // Column size and precision both come from the wire precision, so a 65535-precision record
  // reports 65535 for each.
  d->column_size = static_cast<uint32_t>(t.precision);
  d->max_scale = static_cast<uint16_t>(t.maximum_scale);
  d->precision = static_cast<uint32_t>(t.precision);
  d->min_scale = static_cast<uint16_t>(t.minimum_scale);
  // Both halves of the pair get the same SQL type and its default C type, unlike the appended base
  // types, whose second SQL type is 0.
  auto c_type = static_cast<uint16_t>(DefaultCTypeForSqlType(t.sql_type));
  *pair = TypePair{static_cast<uint16_t>(t.sql_type), c_type, static_cast<uint16_t>(t.sql_type),
                   c_type};
  return 0;
}

int32_t NoMemory(DrvConn* connection) {
  PostDbcError(connection, kMsgErrOutOfMemory, 0, nullptr);
  return -1;
}

}  // namespace

// The output is cleared first, so an empty text or a failed allocation leaves the caller with
// null.
int32_t PoolCopyString(DrvConn* connection, char** out, int32_t pool, const char* text) {
  *out = nullptr;
  // Null or empty text is not an error: it gives 0 and a null string, which is how an empty
  // literal suffix reads back.
  if (text == nullptr || text[0] == '\0') return 0;
  size_t n = std::strlen(text);
  // n + 1 so the copy carries the terminator.
  auto* copy = static_cast<char*>(PoolAlloc(pool, n + 1));
  if (copy == nullptr) return NoMemory(connection);
  std::memcpy(copy, text, n + 1);
  *out = copy;
  return 0;
}

// Gives 0 to 4. StoreLoginTypes sizes its arrays with it, so it must skip exactly the types that
// the appending loop there skips.
uint32_t CountMissingBaseTypes(const LnaTypeInfo* types, uint32_t count) {
  uint32_t missing = 0;
  for (const BaseType& base : kBaseTypes)
    if (!Names(types, count, base.sql_type)) ++missing;
  return missing;
}

void StoreLoginOptions(DrvConn* connection, const LnaConnectResult& result,
                       const LnaLoginInfo52& defaults) {
  connection->access_mode = result.access_mode;
  connection->autocommit = result.autocommit;
  StrCopyBounded(connection->qualifier, result.qualifier, kQualifierSize);
  connection->login_timeout = result.login_timeout;
  connection->txn_isolation = result.txn_isolation;
  const ConnKeyword* buffer_size = nullptr;
  // Exact, case-sensitive match; if the name appears more than once, the last entry wins.
  for (uint32_t k = 0; k < connection->keyword_count; ++k)
    if (std::strcmp(connection->keywords[k].name, "ArrayBufferSize") == 0)
      buffer_size = &connection->keywords[k];
  // A keyword that is present but not set falls back to the server's packet size.
  if (buffer_size != nullptr && buffer_size->set) {
    // Not a number gives 0; a size beyond 32 bits is held at its limit.
    unsigned long kib = std::strtoul(buffer_size->value, nullptr, 10);
    // The keyword is in KiB and is widened before the multiply, so 16 gives 16384 even where
    // unsigned long is 32 bits.
    unsigned long long bytes = static_cast<unsigned long long>(kib) * 1024u;
    connection->packet_size = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  } else {
    connection->packet_size = result.packet_size;
  }
  // Value i goes to the slot that kDefaultSlots[i] names; slots that no entry names keep whatever
  // they held.
  for (size_t i = 0; i < std::size(kDefaultSlots); ++i)
    connection->stmt_defaults.slot[kDefaultSlots[i]] = defaults.values[i];
  // The value after the last slot, index 12, is the option mask, so `values` must hold at least 13
  // entries.
  connection->stmt_option_mask = defaults.values[std::size(kDefaultSlots)];
}

int32_t StoreLoginTypes(DrvConn* connection, const LnaTypeInfo* types, uint32_t type_count,
                        const LnaTableType* table_types, uint32_t table_type_count) {
  // The old pool goes first. If a later step fails, pool_id still names the new pool while the
  // lists stay null, so a later DropLoginTypes frees it.
  DropLoginTypes(connection);
  int32_t pool = PoolCreate();
  if (pool <= 0) return NoMemory(connection);
  connection->pool_id = pool;
  // For example, 3 server records lacking CHAR and SMALLINT give 3 + 2 = 5 entries.
  const uint32_t total = type_count + CountMissingBaseTypes(types, type_count);
  if (total > 0) {
    auto* descs = static_cast<TypeDescriptor*>(PoolAlloc(pool, total * sizeof(TypeDescriptor)));
    auto* pairs = static_cast<TypePair*>(PoolAlloc(pool, total * sizeof(TypePair)));
    if (descs == nullptr || pairs == nullptr) return NoMemory(connection);
    uint32_t n = 0;
    // Server records take indices 0 to type_count - 1 in their given order; base types follow from
    // type_count on.
    for (; n < type_count; ++n)
      if (FillDescriptor(connection, pool, types[n], &descs[n], &pairs[n]) != 0) return -1;
    for (const BaseType& base : kBaseTypes) {
      if (Names(types, type_count, base.sql_type)) continue;
      // Value-initialized, so the added type has null strings, no flags and zero scales.
      descs[n] = TypeDescriptor{};
      descs[n].sql_type = base.sql_type;
      descs[n].column_size = base.column_size;
      descs[n].precision = base.precision;
      pairs[n] = TypePair{static_cast<uint16_t>(base.sql_type), base.c_type, 0, base.c_type};
      ++n;
    }
    // The lists are attached only after every entry is filled.
    connection->type_descs = descs;
    connection->type_pairs = pairs;
  }
  connection->type_count = total;
  // Kept apart from type_count so callers can tell server entries from the appended ones.
  connection->server_type_count = type_count;
  // With no table types, the pointer and count stay as DropLoginTypes left them: null and 0.
  if (table_type_count > 0) {
    auto* entries =
        static_cast<TableTypeEntry*>(PoolAlloc(pool, table_type_count * sizeof(TableTypeEntry)));
    if (entries == nullptr) return NoMemory(connection);
    for (uint32_t i = 0; i < table_type_count; ++i) {
      if (CopyField(connection, &entries[i].name, pool, table_types[i].name) != 0) return -1;
      entries[i].mask = static_cast<uint32_t>(table_types[i].bit);
    }
    connection->table_types = entries;
    connection->table_type_count = table_type_count;
  }
  return 0;
}

void DropLoginTypes(DrvConn* connection) {
  // A pool_id of 0 or less means no pool. Destroying the pool frees every string and array the
  // lists point to, so the pointers are cleared with it.
  if (connection->pool_id > 0) PoolDestroy(connection->pool_id);
  connection->pool_id = 0;
  connection->type_descs = nullptr;
  connection->type_pairs = nullptr;
  connection->type_count = 0;
  connection->server_type_count = 0;
  connection->table_types = nullptr;
  connection->table_type_count = 0;
}
