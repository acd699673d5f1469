/*
 * Records the application's SQLBindCol buffers on a statement and answers which columns have a
 * usable binding. Column bindings live in a growable record array indexed by column minus one,
 * created on the first bind. The bookmark, column 0, is kept apart in the statement's bookmark
 * field. A bind with a null buffer stores a zeroed record, which BoundColumn then treats as
 * unbound, and also clears the column description's two binding pointers. SQLBindColImpl traces
 * the call and runs the bind inside the statement entry wrapper.
 */
#include "driver/odbc/fetch/column_binding.h"

#include <sqlext.h>

#include "common/memory/rec_array.h"
#include "common/trace.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/core/get_info.h"
#include "driver/odbc/core/handle_entry.h"
#include "driver/odbc/core/message_ids.h"
#include "driver/odbc/core/stmt_state.h"
#include "driver/odbc/diag/trace_addr.h"
#include "driver/odbc/fetch/column_desc.h"
#include "driver/odbc/fetch/result_set.h"

namespace {

constexpr uint32_t kBindingGrowth = 5;
constexpr uint16_t kInfoBookmarkPersistence = 82;
constexpr uint16_t kInfoMaxColumnsInSelect = 101;
constexpr uintptr_t kBookmarkBit = 64;

// Posts the message on the statement and always yields SQL_ERROR, so each refusal is one return.
SQLRETURN Refuse(DrvStmt* statement, uint32_t message) {
  PostStmtError(statement, message, 0, nullptr);
  return SQL_ERROR;
}

}  // namespace

// Columns are 1-based: column 0, a record ArrAt does not give, or a record with a null buffer all
// give nullptr.
const ColumnBinding* BoundColumn(const DrvStmt* statement, uint32_t column) {
  if (statement->column_bindings == nullptr || column == 0) return nullptr;
  auto* binding = static_cast<const ColumnBinding*>(ArrAt(statement->column_bindings, column - 1));
  return binding != nullptr && binding->buffer != nullptr ? binding : nullptr;
}

// Scans from the last record down, so the first bound one found is the highest and unbound gaps
// below it do not matter; 0 when none is bound.
uint32_t HighestBoundColumn(const DrvStmt* statement) {
  if (statement->column_bindings == nullptr) return 0;
  for (uint32_t n = ArrCount(statement->column_bindings); n > 0; --n) {
    if (BoundColumn(statement, n) != nullptr) return n;
  }
  return 0;
}

namespace {

// SQLBindCol inside its statement shell.
SQLRETURN BindColumn(DrvStmt* statement, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                     SQLLEN cbValueMax, SQLLEN* pcbValue) {
  // Binding while an asynchronous call is still pending on the statement is a sequence error.
  if (StmtIsAsync(statement) && statement->pending != 0)
    return Refuse(statement, kMsgErrOutOfSequence);

  InfoValue info{};
  // Column 0 is the bookmark: the connection's bookmark-persistence info must carry kBookmarkBit,
  // and the target must be SQL_C_ULONG.
  if (icol == 0) {
    SQLRETURN code = DrvGetInfo(statement->conn, kInfoBookmarkPersistence, 0, &info);
    if (code == SQL_ERROR) return code;
    if ((info.number & kBookmarkBit) == 0) return Refuse(statement, kMsgErrDriverIncapable);
    if (fCType != SQL_C_ULONG) return Refuse(statement, kMsgErrInvalProgType);
  }
  // A reported maximum of zero means no limit. This call's code is what a successful bind returns,
  // so a warning from it reaches the application.
  SQLRETURN result = DrvGetInfo(statement->conn, kInfoMaxColumnsInSelect, 0, &info);
  if (result == SQL_ERROR) return result;
  if (info.number != 0 && icol > info.number) return Refuse(statement, kMsgErrInvalColumn);

  if (statement->column_bindings == nullptr) {
    statement->column_bindings = ArrCreate(kBindingGrowth, sizeof(ColumnBinding), 0, 0);
    if (statement->column_bindings == nullptr) return Refuse(statement, kMsgErrOutOfMemory);
  }
  ColumnBinding binding{};
  // A null buffer leaves the record zeroed, which is how a column is unbound.
  if (rgbValue != nullptr) binding = {fCType, rgbValue, cbValueMax, pcbValue};
  if (icol == 0) {
    // The bookmark record keeps the type and buffer length as 32-bit fields, so both are narrowed
    // here.
    statement->bookmark =
        BookmarkBinding{static_cast<uint32_t>(binding.c_type), binding.buffer,
                        static_cast<uint32_t>(binding.buffer_length), binding.length};
  } else if (ArrSetAt(statement->column_bindings, &binding, icol - 1u) != kArrOk) {
    return Refuse(statement, kMsgErrOutOfMemory);
  }
  // Unbinding also drops the pointers the column description holds, for either kind of column.
  if (rgbValue == nullptr) {
    ColumnDesc* column = ResultColumn(statement, icol);
    if (column != nullptr) column->binding[0] = column->binding[1] = nullptr;
  }
  return result;
}

}  // namespace

SQLRETURN SQLBindColImpl(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                         SQLLEN cbValueMax, SQLLEN* pcbValue) {
  return StatementEntry(
      hstmt, "SQLBindCol",
      [&](TraceHandle* trace) {
        TraceEnter(trace, "SQLBindCol(0x%08lx, %u, %d, 0x%08lx, %ld, 0x%08lx)", TraceAddr(hstmt),
                   static_cast<unsigned>(icol), static_cast<int>(fCType), TraceAddr(rgbValue),
                   static_cast<long>(cbValueMax), TraceAddr(pcbValue));
      },
      [&](DrvStmt* statement) {
        return BindColumn(statement, icol, fCType, rgbValue, cbValueMax, pcbValue);
      });
}
