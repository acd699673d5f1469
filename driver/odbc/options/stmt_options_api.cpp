/*
 * Implements SQLSetStmtOption and SQLGetStmtOption behind StatementEntry, which traces the call
 * and hands over the DrvStmt. Setting checks the statement's state and the option, then sends the
 * 32-bit value with DrvSetStmtOption and, unless that failed, records it in statement->options; a
 * query timeout also reaches the call layer. Getting reads standard options up to SQL_ROW_NUMBER
 * from statement->options and asks DrvGetStmtOption for the others.
 */
#include "driver/odbc/options/stmt_options_api.h"

#include <sqlext.h>

#include "common/trace.h"
#include "driver/lna/call/lna_stmt_call.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/core/handle_entry.h"
#include "driver/odbc/core/message_ids.h"
#include "driver/odbc/diag/trace_addr.h"
#include "driver/odbc/options/option_store.h"
#include "driver/odbc/options/remote_options.h"

namespace {

// fetch_status value that refuses positional options even while the statement is on a row.
constexpr uint16_t kFetchDone = 2;

// Posts the message on the statement and returns SQL_ERROR, so each check can end in one return.
SQLRETURN Fail(DrvStmt* statement, uint32_t message) {
  PostStmtError(statement, message, 0, nullptr);
  return SQL_ERROR;
}

// Cursor options change what an open or prepared statement would return.
bool IsCursorOption(uint16_t option) {
  return option == SQL_CURSOR_TYPE || option == SQL_CONCURRENCY || option == SQL_SIMULATE_CURSOR ||
         option == SQL_USE_BOOKMARKS;
}

}  // namespace

SQLRETURN ApplyStmtOption(DrvStmt* statement, uint16_t option, SQLULEN value) {
  // While statement->pending is set, every option is refused as out of sequence.
  if (statement->pending) return Fail(statement, kMsgErrOutOfSequence);
  // Cursor options are refused with a result open (cursor state), then once prepared or executed
  // (invalid operation).
  if (IsCursorOption(option)) {
    if (statement->state == kStmtResultOpen || statement->state == kStmtOnRow)
      return Fail(statement, kMsgErrInvalCursorState);
    if (statement->state == kStmtPrepared || statement->state == kStmtExecuted)
      return Fail(statement, kMsgErrInvalOperation);
  }
  // These two can only be read.
  if (option == SQL_GET_BOOKMARK || option == SQL_ROW_NUMBER)
    return Fail(statement, kMsgErrDriverIncapable);
  // The server receives 32 bits.
  if (value > 0xFFFFFFFFu) return Fail(statement, kMsgErrInvalArg);
  const auto number = static_cast<uint32_t>(value);
  SQLRETURN result = DrvSetStmtOption(statement, option, number);
  // Stored only when the server did not fail, so statement->options matches what it accepted.
  if (result != SQL_ERROR) StoreStmtOption(option, &statement->options, number);
  // The query timeout also bounds the wait for each reply of the statement.
  if (result != SQL_ERROR && option == SQL_QUERY_TIMEOUT)
    LnaSetQueryTimeout(statement->lna, statement->options.slot[kOptQueryTimeout]);
  return result;
}

SQLRETURN SQLSetStmtOptionImpl(SQLHSTMT hstmt, SQLUSMALLINT option, SQLULEN value) {
  return StatementEntry(
      hstmt, "SQLSetStmtOption",
      [&](TraceHandle* trace) {
        TraceEnter(trace, "SQLSetStmtOption(0x%08lx, %u, %lu)", TraceAddr(hstmt),
                   static_cast<unsigned>(option), static_cast<unsigned long>(value));
      },
      [&](DrvStmt* statement) { return ApplyStmtOption(statement, option, value); });
}

namespace {

SQLRETURN GetStmtOption(DrvStmt* statement, SQLUSMALLINT option, SQLPOINTER out) {
  SQLRETURN result = SQL_SUCCESS;
  // Bookmark and row number need a current row that is not past the fetch's end.
  const bool positional = option == SQL_GET_BOOKMARK || option == SQL_ROW_NUMBER;
  if (statement->pending) {
    result = Fail(statement, kMsgErrOutOfSequence);
  } else if (positional &&
             (statement->state != kStmtOnRow || statement->fetch_status == kFetchDone)) {
    result = Fail(statement, kMsgErrInvalCursorState);
  } else if (option == SQL_GET_BOOKMARK && statement->options.slot[kOptUseBookmarks] == 0) {
    result = Fail(statement, kMsgErrInvalOperation);
  } else if (out == nullptr) {
    // All checks passed but there is nowhere to write: success, with nothing read.
    result = SQL_SUCCESS;
  } else if (option <= SQL_ROW_NUMBER) {
    ReadStmtOption(option, &statement->options, out);
  } else {
    result = DrvGetStmtOption(statement, option, out);
  }
  return result;
}

}  // namespace

SQLRETURN SQLGetStmtOptionImpl(SQLHSTMT hstmt, SQLUSMALLINT option, SQLPOINTER out) {
  return StatementEntry(
      hstmt, "SQLGetStmtOption",
      [&](TraceHandle* trace) {
        TraceEnter(trace, "SQLGetStmtOption(0x%08lx, %u, 0x%08lx)", TraceAddr(hstmt),
                   static_cast<unsigned>(option), TraceAddr(out));
      },
      [&](DrvStmt* statement) { return GetStmtOption(statement, option, out); });
}
