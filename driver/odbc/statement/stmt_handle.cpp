/*
 * Creates and frees a connection's statement records. DrvAllocStmt builds a DrvStmt in MemAlloc
 * memory and gets the call layer's statement for it. AllocStmt then adds a diagnostic list and the
 * connection's default options, appends the record to the connection's statement list and raises
 * the connection to kConnWithStmts. FreeStmt closes, drops, unbinds or resets parameters. Dropping
 * takes the record off the list, and when the list empties the connection goes back to
 * kConnConnected.
 */
#include "driver/odbc/statement/stmt_handle.h"

#include <sqlext.h>

#include <cstring>
#include <new>

#include "common/memory/memory.h"
#include "common/memory/rec_array.h"
#include "common/trace.h"
#include "driver/lna/call/lna_call.h"
#include "driver/lna/call/lna_stmt_call.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/core/handle_entry.h"
#include "driver/odbc/core/message_ids.h"
#include "driver/odbc/core/rpc_status.h"
#include "driver/odbc/core/stmt_state.h"
#include "driver/odbc/diag/trace_addr.h"
#include "driver/odbc/statement/exec_params.h"
#include "driver/odbc/statement/param_binding.h"

namespace {

constexpr uint32_t kStatementGrowth = 4;

// The record was built with placement new in MemAlloc memory, so it is destroyed explicitly and
// its memory handed back to MemFree.
void FreeRecord(DrvStmt* statement) {
  statement->~DrvStmt();
  MemFree(statement);
}

// The list index is found before the record is freed, because the list holds the pointer itself. A
// failed drop returns early and leaves the record alive for the caller. The diagnostic and binding
// arrays are read before FreeRecord and destroyed only after the list is updated.
SQLRETURN DropStatement(DrvStmt* statement) {
  DrvConn* connection = statement->conn;
  FreeParamBindings(statement);
  uint32_t index = 0;
  if (connection->statements == nullptr) return SQL_ERROR;
  bool listed = ArrFind(connection->statements, &statement, &index) == kArrOk;
  SQLRETURN result = DrvDropStmt(statement);
  if (result == SQL_ERROR) return result;
  DrvResetStmt(statement);
  FreeStmtParamBuffers(statement);
  RecArray* diagnostics = statement->diagnostics;
  RecArray* bindings = statement->column_bindings;
  FreeRecord(statement);
  if (listed) ArrRemoveAt(connection->statements, index);
  RenewStmtList(connection);
  // This check comes after RenewStmtList, which may keep the emptied list when allocation fails;
  // either way, an empty list means no statements remain.
  if (connection->statements != nullptr && ArrCount(connection->statements) == 0)
    connection->state = kConnConnected;
  DestroyDiagList(diagnostics);
  ArrDestroy(bindings);
  return result;
}

void Unbind(DrvStmt* statement) {
  ArrDestroy(statement->column_bindings);
  statement->column_bindings = nullptr;
  statement->bookmark = BookmarkBinding{};
}

// Parameter buffers are freed, but the binding records are kept with only their kParamBound flag
// cleared; the parameter row count returns to 1.
void ResetParams(DrvStmt* statement) {
  FreeStmtParamBuffers(statement);
  RecArray* bindings = statement->param_bindings;
  for (uint32_t i = 0; bindings != nullptr && i < ArrCount(bindings); ++i)
    static_cast<ParamBinding*>(ArrAt(bindings, i))->flags &= static_cast<uint16_t>(~kParamBound);
  statement->param_row_count = 1;
  statement->row_counter = nullptr;
}

}  // namespace

// *statement is cleared first, so the caller sees null on each failure. A success code from the
// call layer, including SQL_SUCCESS_WITH_INFO, is returned as given.
SQLRETURN DrvAllocStmt(DrvConn* connection, DrvStmt** statement) {
  *statement = nullptr;
  void* block = MemAlloc(sizeof(DrvStmt));
  if (block == nullptr) {
    PostDbcError(connection, kMsgErrOutOfMemory, 0, nullptr);
    return SQL_ERROR;
  }
  auto* made = new (block) DrvStmt{};
  made->conn = connection;
  made->option_mask = connection->stmt_option_mask;
  made->data_at_exec_param = -1;
  LnaStatement* lna = nullptr;
  SQLRETURN result = DrvMapRpcStatus(connection, LnaAllocStmtSP(connection->lna, &lna));
  // A null statement after a non-error status is still a failure and gets a generic error here; an
  // SQL_ERROR status posts nothing more here.
  if (result == SQL_ERROR || lna == nullptr) {
    if (result != SQL_ERROR) PostDbcError(connection, kMsgErrGeneric, 0, nullptr);
    // lna is still null here, so only the record's memory is released.
    FreeRecord(made);
    return SQL_ERROR;
  }
  made->lna = lna;
  *statement = made;
  return result;
}

SQLRETURN DrvDropStmt(DrvStmt* statement) {
  if (statement->lna == nullptr) return SQL_SUCCESS;
  SQLRETURN result = DrvStmtStatus(statement, LnaFreeStmtSP(statement->lna, SQL_DROP));
  // lna is cleared only after a drop that did not fail, so a failed drop leaves the call-layer
  // statement in place and DropStatement keeps the record.
  if (result != SQL_ERROR) statement->lna = nullptr;
  return result;
}

SQLRETURN DrvCloseStmt(DrvStmt* statement) {
  // Closing keeps lna; the status is mapped on the statement, so any diagnostics go there.
  if (statement->lna == nullptr) return SQL_SUCCESS;
  return DrvStmtStatus(statement, LnaFreeStmtSP(statement->lna, SQL_CLOSE));
}

void RenewStmtList(DrvConn* connection) {
  if (connection->statements == nullptr || ArrCount(connection->statements) != 0) return;
  RecArray* fresh = ArrCreate(kStatementGrowth, sizeof(DrvStmt*), 1, 0);
  if (fresh == nullptr) return;  // the empty list stays in use
  ArrDestroy(connection->statements);
  connection->statements = fresh;
}

namespace {

// Errors go to the connection because no statement exists yet. *phstmt is cleared before the state
// check, so a refused call still leaves the handle null.
SQLRETURN AllocStmt(DrvConn* connection, SQLHSTMT* phstmt) {
  if (phstmt == nullptr) {
    PostDbcError(connection, kMsgErrInvalArg, 0, nullptr);
    return SQL_ERROR;
  }
  *phstmt = SQL_NULL_HSTMT;
  if (connection->state < kConnConnected) {
    PostDbcError(connection, kMsgErrConnectNotOpen, 0, nullptr);
    return SQL_ERROR;
  }
  DrvStmt* statement = nullptr;
  SQLRETURN result = DrvAllocStmt(connection, &statement);
  if (result == SQL_ERROR) return result;

  statement->diagnostics = CreateDiagList();
  statement->state = kStmtAllocated;
  statement->param_row_count = 1;
  // This only raises the state: a connection already past kConnWithStmts keeps its state.
  if (connection->state < kConnWithStmts) connection->state = kConnWithStmts;
  statement->options = connection->stmt_defaults;
  LnaSetQueryTimeout(statement->lna, statement->options.slot[kOptQueryTimeout]);
  statement->cursor_name[0] = '\0';
  // A missing diagnostic list, a missing statement list and a failed append are all reported as
  // out of memory.
  if (statement->diagnostics == nullptr || connection->statements == nullptr ||
      ArrAppend(connection->statements, &statement) != kArrOk) {
    PostDbcError(connection, kMsgErrOutOfMemory, 0, nullptr);
    if (DropStatement(statement) == SQL_ERROR) {
      // The call layer frees a statement it could not drop with its
      // connection; the half-made record goes now.
      DestroyDiagList(statement->diagnostics);
      FreeRecord(statement);
    }
    // Repeated here because DropStatement returns before its own state update when it fails.
    if (connection->statements != nullptr && ArrCount(connection->statements) == 0)
      connection->state = kConnConnected;
    return SQL_ERROR;
  }
  *phstmt = statement;
  return result;
}

SQLRETURN FreeStmt(DrvStmt* statement, SQLUSMALLINT option) {
  // Every option, SQL_UNBIND and SQL_RESET_PARAMS included, is refused while an asynchronous call
  // is pending.
  if (StmtIsAsync(statement) && statement->pending) {
    PostStmtError(statement, kMsgErrOutOfSequence, 0, nullptr);
    return SQL_ERROR;
  }
  SQLRETURN result = SQL_SUCCESS;
  switch (option) {
    case SQL_CLOSE:
      result = DrvCloseStmt(statement);
      if (result != SQL_ERROR) StmtResetFetchState(statement);
      break;
    case SQL_DROP:
      result = DropStatement(statement);
      break;
    case SQL_UNBIND:
      Unbind(statement);
      break;
    case SQL_RESET_PARAMS:
      ResetParams(statement);
      break;
    // Unknown options do nothing and return SQL_SUCCESS.
    default:
      break;
  }
  return result;
}

}  // namespace

// A statement call made on the connection: the statement does not exist yet,
// and its errors go to the connection.
SQLRETURN SQLAllocStmtImpl(SQLHDBC hdbc, SQLHSTMT* phstmt) {
  return ConnectionEntry(
      hdbc, "SQLAllocStmt",
      [&](TraceHandle* trace) {
        TraceEnter(trace, "SQLAllocStmt(0x%08lx, 0x%08lx)", TraceAddr(hdbc), TraceAddr(phstmt));
      },
      [&](DrvConn* connection) { return AllocStmt(connection, phstmt); });
}

SQLRETURN SQLFreeStmtImpl(SQLHSTMT hstmt, SQLUSMALLINT option) {
  return StatementEntry(
      hstmt, "SQLFreeStmt",
      [&](TraceHandle* trace) {
        TraceEnter(trace, "SQLFreeStmt(0x%08lx, %u)", TraceAddr(hstmt),
                   static_cast<unsigned>(option));
      },
      [&](DrvStmt* statement) { return FreeStmt(statement, option); });
}
