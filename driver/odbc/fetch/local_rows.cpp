/*
 * Serves the rows of the lists the driver answers itself, the server's type list and the
 * table-type list, through the same fetch calls as server results. NextLocalRow advances
 * statement->row_count, which after a successful step is one past the current row, and
 * GetLocalColumnValue reads the row at row_count - 1. Type-list cells are built as a LocalValue by
 * TypeColumn and passed through ConvertValue, while table-type cells go to GetTableTypeValue.
 * LocalColumnSqlType gives each column the SQL type that matches the kind of cell TypeColumn
 * produces.
 */
#include "driver/odbc/fetch/local_rows.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "driver/odbc/convert/conv_dispatch.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/core/message_ids.h"
#include "driver/odbc/core/server_types.h"
#include "driver/odbc/fetch/column_data.h"
#include "driver/odbc/fetch/result_set.h"
#include "driver/odbc/fetch/table_type_rows.h"
#include "wire/records/column_desc.h"

namespace {

// Entries the server marks as not to be listed unless everything is asked.
constexpr uint32_t kTypeHidden = 0x2000 | 0x4000;

// The type list is the server's: the base types the driver added are not.
const TypeDescriptor* TypeAt(const DrvConn* connection, uint32_t index) {
  // A null return is the end-of-list signal every caller here relies on, and a connection without
  // a type table has no type rows at all.
  if (connection->type_descs == nullptr || index >= connection->server_type_count) return nullptr;
  return &connection->type_descs[index];
}

// Moves to the next type row and leaves row_count one past it, or returns false when none remains.
// With fetch_status 1 it takes the entry at row_count unfiltered and sets fetch_status to 2.
// Otherwise a selector naming one entry limits the rows to entries sharing that entry's sql_type,
// and the scan ends at the first entry of another type, so matching entries must be adjacent.
// Hidden entries are skipped unless everything is asked.
bool NextTypeRow(DrvStmt* statement) {
  const DrvConn* connection = statement->conn;
  if (statement->fetch_status == 1) {
    if (TypeAt(connection, statement->row_count) == nullptr) return false;
    ++statement->row_count;
    statement->fetch_status = 2;
    return true;
  }
  // Any selector other than the two list-all values is used as an index; the uint16_t cast turns a
  // negative one into a large index, which past the list yields no rows.
  int16_t selector = statement->type_list_selector;
  const TypeDescriptor* selected = nullptr;
  if (selector != kTypeListAll && selector != kTypeListEverything) {
    selected = TypeAt(connection, static_cast<uint16_t>(selector));
    if (selected == nullptr) return false;
  }
  for (uint32_t i = statement->row_count;; ++i) {
    const TypeDescriptor* type = TypeAt(connection, i);
    if (type == nullptr) return false;
    if (selected != nullptr && type->sql_type != selected->sql_type) return false;
    if (selector != kTypeListEverything && (type->flags & kTypeHidden) != 0) continue;
    // Storing i + 1 makes the next call resume after this row, and lets GetLocalColumnValue find
    // it at row_count - 1.
    statement->row_count = i + 1;
    return true;
  }
}

// One cell of a type row as ConvertValue needs it: text as data and length, or a number held in
// short_value or long_value. The struct is returned by value, so the address of a number is set as
// data only after the final copy.
struct LocalValue {
  int16_t type;  // the source type for ConvertValue; 0 for NULL
  const void* data;
  // Byte length; for text it excludes the NUL.
  int32_t length;
  int16_t short_value;
  int32_t long_value;
};

LocalValue Null() {
  return {0, nullptr, 0, 0, 0};
}
LocalValue Text(const char* text) {
  if (text == nullptr) return Null();
  return {SQL_C_CHAR, text, static_cast<int32_t>(std::strlen(text)), 0, 0};
}
LocalValue Short(int16_t value) {
  return {SQL_C_SHORT, nullptr, 2, value, 0};
}
LocalValue Long(int32_t value) {
  return {SQL_C_LONG, nullptr, 4, 0, value};
}
// The stored scale is read as signed, so the kNoScale marker becomes a NULL cell instead of a
// number.
LocalValue Scale(uint16_t stored) {
  auto value = static_cast<int16_t>(stored);
  return value == kNoScale ? Null() : Short(value);
}

// Maps the type list's column numbers to cells of one entry; column 0 and any past 15 are NULL.
LocalValue TypeColumn(const TypeDescriptor& type, uint16_t icol) {
  uint32_t flags = type.flags;
  switch (icol) {
    case 1:
      // The name is never NULL; a missing one is an empty text, while the other texts become NULL
      // cells when absent.
      return Text(type.type_name != nullptr ? type.type_name : "");
    case 2:
      return Short(type.sql_type);
    case 3:
      return Long(static_cast<int32_t>(type.precision));
    case 4:
      return Text(type.literal_prefix);
    case 5:
      return Text(type.literal_suffix);
    case 6:
      return Text(type.create_params);
    case 7:
      // When nullability is not known the answer is 2, the ODBC value for unknown.
      return Short((flags & kTypeNullabilityKnown) != 0 ? (flags & kTypeNullable) : 2);
    case 8:
      return Short((flags & kTypeCaseSensitive) != 0 ? 1 : 0);
    case 9: {
      // Bits 3 and 4 of flags index this table: a field of 1 gives 2 and a field of 2 gives 1,
      // while 0 and 3 pass through.
      static constexpr int16_t kSearchable[] = {0, 2, 1, 3};
      return Short(kSearchable[(flags >> 3) & 3]);
    }
    case 10:
      // Unsigned is checked first, so it wins when both bits are set; neither bit gives a NULL
      // cell.
      if ((flags & kTypeUnsigned) != 0) return Short(1);
      if ((flags & kTypeSigned) != 0) return Short(0);
      return Null();
    case 11:
      return Short((flags & kTypeMoney) != 0 ? 1 : 0);
    case 12:
      if ((flags & kTypeAutoIncrement) != 0) return Short(1);
      if ((flags & kTypeNotAutoIncrement) != 0) return Short(0);
      return Null();
    case 13:
      return Text(type.local_type_name);
    case 14:
      return Scale(type.min_scale);
    case 15:
      return Scale(type.max_scale);
    default:
      return Null();
  }
}

// What of a value of `total` bytes went into the buffer; a text cut to fit
// keeps the last byte for its NUL.
int32_t HandedOut(int16_t c_type, int32_t total, int32_t buffer_length) {
  // Example: a text of total 10 into a buffer of 10 gives handed 10, fitted false, and one byte
  // left for the NUL, so 9; a total of 5 gives 5. Non-text targets are never reduced.
  int32_t handed = std::min(total, buffer_length);
  bool fitted = total < buffer_length;
  if ((c_type == SQL_C_CHAR || c_type == SQL_C_DEFAULT) && !fitted && handed >= 1) --handed;
  return handed;
}

}  // namespace

// Every table-type column is text. Type-list columns follow TypeColumn: text at 1, 4, 5, 6 and 13,
// integer at 3, and smallint elsewhere, including column numbers past 15.
int16_t LocalColumnSqlType(const DrvStmt* statement, uint16_t icol) {
  if (statement->result_kind == kLocalTableTypes) return SQL_VARCHAR;
  switch (icol) {
    case 1:
    case 4:
    case 5:
    case 6:
    case 13:
      return SQL_VARCHAR;
    case 3:
      return SQL_INTEGER;
    default:
      return SQL_SMALLINT;
  }
}

// Anything other than the type list is stepped as the table-type list, whose rows run from 1 to
// table_type_count in row_count.
bool NextLocalRow(DrvStmt* statement) {
  if (statement->result_kind == kLocalTypeList) return NextTypeRow(statement);
  if (statement->row_count >= statement->conn->table_type_count) return false;
  ++statement->row_count;
  return true;
}

SQLRETURN GetLocalColumnValue(DrvStmt* statement, uint16_t icol, int16_t c_type, void* buffer,
                              int32_t buffer_length, int32_t* total, int32_t* handed) {
  RetrievalState state;
  // Bytes of this column already handed out on this row, so a text read in pieces resumes; 0 when
  // ColumnRetrieval has no state.
  uint32_t already = ColumnRetrieval(statement, icol, &state) ? *state.handed : 0;
  LocalValue value = Null();
  // row_count is one past the current row; before the first fetch it is 0, and the value stays
  // NULL.
  const TypeDescriptor* type =
      statement->row_count > 0 ? TypeAt(statement->conn, statement->row_count - 1) : nullptr;
  if (type != nullptr && statement->result_kind == kLocalTypeList) value = TypeColumn(*type, icol);
  *handed = 0;
  if (statement->result_kind == kLocalTableTypes) {
    SQLLEN length = 0;
    // Table-type cells are produced by GetTableTypeValue; only the handed-out count is derived
    // here from the length it reports.
    SQLRETURN code = GetTableTypeValue(statement, icol, c_type, buffer, buffer_length, &length);
    if (code == SQL_ERROR) return code;
    *total = static_cast<int32_t>(length);
    // Text and binary targets both receive the name with its NUL.
    if (length != SQL_NULL_DATA)
      *handed = HandedOut(c_type == SQL_C_BINARY ? SQL_C_CHAR : c_type, *total, buffer_length);
    return code;
  }
  // A NULL cell writes an empty string into a char buffer that has room, and reports SQL_NULL_DATA
  // with nothing handed out.
  if (value.type == 0) {
    if (c_type == SQL_C_CHAR && buffer != nullptr && buffer_length >= 1)
      static_cast<char*>(buffer)[0] = '\0';
    *total = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  if (value.type == SQL_C_CHAR) {
    // A text read in pieces goes on from the bytes already handed out.
    uint32_t skip = std::min<uint32_t>(already, static_cast<uint32_t>(value.length));
    value.data = static_cast<const char*>(value.data) + skip;
    value.length -= static_cast<int32_t>(skip);
  }
  // Numbers sit inside `value` itself, so their address is taken only now that `value` will not be
  // copied again.
  if (value.type == SQL_C_SHORT) value.data = &value.short_value;
  if (value.type == SQL_C_LONG) value.data = &value.long_value;
  // SQL_C_DEFAULT converts to the cell's own type, e.g. SQL_C_SHORT for column 2.
  if (c_type == SQL_C_DEFAULT) c_type = value.type;
  int32_t out = 0;
  int32_t result = ConvertValue(value.data, value.type, value.length, 0, buffer, c_type,
                                buffer_length, 0, 0, &out, 0);
  // Truncation still returns the data, with SQL_SUCCESS_WITH_INFO; any other failure posts the
  // message ConvResultToMessage maps it to.
  if (result != kConvOk && result != kConvTruncated) {
    PostStmtError(statement, ConvResultToMessage(result), 0, nullptr);
    return SQL_ERROR;
  }
  *total = out;
  *handed = HandedOut(c_type, out, buffer_length);
  return result == kConvOk ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}
