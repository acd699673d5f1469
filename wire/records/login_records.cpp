/*
 * Moves the login reply's records between their structs and the message buffer. The server
 * information block is walked through a table of member offsets and sizes, so reading and writing
 * visit its 27 texts in one shared wire order. The three number blocks go as runs of u32, with 27
 * u16 after the 154-byte block's longs. The connect result goes as a fixed sequence with one text
 * in the middle. Each reader and writer returns 1 on success and 0 at the first failing field;
 * fields after that one are left untouched.
 */
#include "wire/records/login_records.h"

#include <cstddef>

#include "wire/records/xdr_fields.h"

// Builds one table entry for a text member: its byte offset inside LnaServerInfo and its full
// array size, which is the room XdrGetField and XdrPutField are given, NUL included.
#define VEL_SERVER_TEXT(field)                                   \
  ServerInfoField {                                              \
    offsetof(LnaServerInfo, field), sizeof(LnaServerInfo::field) \
  }

// The entries follow the same order as kServerInfoTextTypes, so position i here and position i
// there name the same text; adding a text means inserting it at the same wire position in the
// struct, this table and that list, and the count is fixed by kServerInfoTextCount.
const ServerInfoField kServerInfoFields[kServerInfoTextCount] = {
    VEL_SERVER_TEXT(accessible_procedures),
    VEL_SERVER_TEXT(accessible_tables),
    VEL_SERVER_TEXT(column_alias),
    VEL_SERVER_TEXT(dbms_name),
    VEL_SERVER_TEXT(dbms_ver),
    VEL_SERVER_TEXT(data_source_read_only),
    VEL_SERVER_TEXT(search_pattern_escape),
    VEL_SERVER_TEXT(expressions_in_orderby),
    VEL_SERVER_TEXT(odbc_sql_opt_ief),
    VEL_SERVER_TEXT(identifier_quote_char),
    VEL_SERVER_TEXT(keywords),
    VEL_SERVER_TEXT(like_escape_clause),
    VEL_SERVER_TEXT(max_row_size_includes_long),
    VEL_SERVER_TEXT(multiple_active_txn),
    VEL_SERVER_TEXT(mult_result_sets),
    VEL_SERVER_TEXT(need_long_data_len),
    VEL_SERVER_TEXT(order_by_columns_in_select),
    VEL_SERVER_TEXT(outer_joins),
    VEL_SERVER_TEXT(owner_term),
    VEL_SERVER_TEXT(procedures),
    VEL_SERVER_TEXT(procedure_term),
    VEL_SERVER_TEXT(qualifier_name_separator),
    VEL_SERVER_TEXT(qualifier_term),
    VEL_SERVER_TEXT(row_updates),
    VEL_SERVER_TEXT(server_name),
    VEL_SERVER_TEXT(special_characters),
    VEL_SERVER_TEXT(table_term),
};

#undef VEL_SERVER_TEXT

namespace {

// Reads n u32 values in turn; if the buffer runs short it returns 0, leaving the values before the
// failure filled and the rest as they were.
int GetU32s(MsgBuf* buf, uint32_t* values, int n) {
  for (int i = 0; i < n; ++i)
    if (!MsgBufGetU32(buf, &values[i])) return 0;
  return 1;
}

// Writes the n values in array order and stops at the first write that fails.
int PutU32s(MsgBuf* buf, const uint32_t* values, int n) {
  for (int i = 0; i < n; ++i)
    if (!MsgBufPutU32(buf, values[i])) return 0;
  return 1;
}

}  // namespace

int XdrServerInfo(MsgBuf* buf, LnaServerInfo* s) {
  // Each field's address is the struct's base plus the table offset, so one loop serves every text
  // whatever its size.
  auto* base = reinterpret_cast<char*>(s);
  for (const ServerInfoField& f : kServerInfoFields)
    if (!XdrGetField(buf, base + f.offset, f.size)) return 0;
  return 1;
}

int XdrPutServerInfo(MsgBuf* buf, const LnaServerInfo* s) {
  const auto* base = reinterpret_cast<const char*>(s);
  for (const ServerInfoField& f : kServerInfoFields)
    if (!XdrPutField(buf, base + f.offset, f.size)) return 0;
  return 1;
}

int XdrLoginInfo154(MsgBuf* buf, LnaLoginInfo154* r) {
  // Layout is 25 u32 then 27 u16, so 25*4 + 27*2 = 154 bytes.
  if (!GetU32s(buf, r->longs, 25)) return 0;
  for (uint16_t& v : r->shorts)
    if (!MsgBufGetU16(buf, &v)) return 0;
  return 1;
}

int XdrPutLoginInfo154(MsgBuf* buf, const LnaLoginInfo154* r) {
  if (!PutU32s(buf, r->longs, 25)) return 0;
  for (uint16_t v : r->shorts)
    if (!MsgBufPutU16(buf, v)) return 0;
  return 1;
}

// The 24 masks are plain u32 and need no per-field handling.
int XdrLoginInfo96(MsgBuf* buf, LnaLoginInfo96* r) {
  return GetU32s(buf, r->masks, 24);
}
int XdrPutLoginInfo96(MsgBuf* buf, const LnaLoginInfo96* r) {
  return PutU32s(buf, r->masks, 24);
}

int XdrLoginInfo52(MsgBuf* buf, LnaLoginInfo52* r) {
  return GetU32s(buf, r->values, 13);
}
int XdrPutLoginInfo52(MsgBuf* buf, const LnaLoginInfo52* r) {
  return PutU32s(buf, r->values, 13);
}

int XdrConnectResult(MsgBuf* buf, LnaConnectResult* r) {
  // Wire order is access mode, autocommit, qualifier text, login timeout, packet size, then
  // isolation; the && chain stops at the first failure.
  return MsgBufGetU32(buf, &r->access_mode) && MsgBufGetU32(buf, &r->autocommit) &&
         XdrGetField(buf, r->qualifier) && MsgBufGetU32(buf, &r->login_timeout) &&
         MsgBufGetU32(buf, &r->packet_size) && MsgBufGetU32(buf, &r->txn_isolation);
}

int XdrPutConnectResult(MsgBuf* buf, const LnaConnectResult* r) {
  return MsgBufPutU32(buf, r->access_mode) && MsgBufPutU32(buf, r->autocommit) &&
         XdrPutField(buf, r->qualifier) && MsgBufPutU32(buf, r->login_timeout) &&
         MsgBufPutU32(buf, r->packet_size) && MsgBufPutU32(buf, r->txn_isolation);
}
