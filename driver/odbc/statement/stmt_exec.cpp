/*
 * Runs the statement calls that prepare, execute, execute directly and cancel, from the public
 * entry points down to the server calls. The inner layer (DrvPrepare, DrvExecute, DrvExecDirect)
 * builds the parameter lists, translates the text and calls the wire layer. It then turns the
 * reply into result and parameter descriptors and returns output values to the application. The
 * outer layer (PrepareStatement, ExecuteStatement, ExecDirectStatement) checks the statement
 * state, copies and rewrites the text, and keeps the pending flags. Those flags let an
 * asynchronous call that returned SQL_STILL_EXECUTING resume at the same step when it is called
 * again. The outer calls snapshot the statement's state around the work and restore it with the
 * final code.
 */
#include "driver/odbc/statement/stmt_exec.h"

#include <sqlext.h>

#include <cstring>

#include "common/memory/memory.h"
#include "common/trace.h"
#include "driver/lna/call/lna_call.h"
#include "driver/lna/call/lna_stmt_call.h"
#include "driver/odbc/core/arg_copy.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/core/get_info.h"
#include "driver/odbc/core/handle_entry.h"
#include "driver/odbc/core/message_ids.h"
#include "driver/odbc/core/rpc_status.h"
#include "driver/odbc/core/stmt_state.h"
#include "driver/odbc/diag/trace_addr.h"
#include "driver/odbc/fetch/result_set.h"
#include "driver/odbc/options/translation.h"
#include "driver/odbc/statement/exec_params.h"
#include "driver/odbc/statement/stmt_handle.h"
#include "driver/odbc/statement/stmt_ready.h"
#include "driver/odbc/statement/stmt_text.h"
#include "driver/odbc/statement/text_helpers.h"

namespace {

// Room the escape-clause step may add to a statement text.
constexpr size_t kEscapeRoom = 5000;

bool Succeeded(SQLRETURN code) {
  return code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO;
}

// The wire calls take the asynchronous mode as 1 or 0.
uint8_t AsyncFlag(const DrvStmt* statement) {
  return StmtIsAsync(statement) ? 1 : 0;
}

// The row count a statement keeps: a query's "unknown" (all bits set) is 0.
uint32_t KeptRowCount(const DrvStmt* statement, int32_t returned) {
  // For example, a query whose reply gives -1 reads 0xFFFFFFFF here and keeps 0. A statement below
  // kResultRows keeps the same value as 4294967295.
  auto count = static_cast<uint32_t>(returned);
  if (statement->result_class >= kResultRows && count == 0xFFFFFFFFu) return 0;
  return count;
}

void AfterSuccessfulExecution(DrvStmt* statement) {
  DrvConn* connection = statement->conn;
  // With autocommit off, a successful execution leaves the connection inside a transaction; with
  // it on, the connection is simply connected.
  if (connection != nullptr)
    connection->state = connection->autocommit == 1 ? kConnConnected : kConnInTransaction;
}

// The state an execution that did not fail leaves.
void EnterExecutedState(DrvStmt* statement) {
  if (statement->result_class >= kResultRows) {
    statement->state = kStmtResultOpen;
    // A new result set has all its rows ahead of it.
    statement->fetch_status = 0;
    // A result set gets a generated cursor name when the application has set none.
    if (statement->cursor_name[0] == '\0') MakeCursorName(statement);
  } else {
    statement->state = kStmtExecuted;
  }
}

// A text the application passes as missing is refused: there is nothing
// to analyse or send. The copy is always the driver's own, so that what
// is done to the text before sending never reaches the application's
// buffer.
uint32_t CopyStatementText(ArgCopy* copy, SQLCHAR* text, SQLINTEGER length, char escape) {
  if (text == nullptr || length == SQL_NULL_DATA) {
    copy->text = nullptr;
    copy->owned = 0;
    return kMsgErrInvalArg;
  }
  uint32_t copied =
      CopyInString(copy, reinterpret_cast<const char*>(text), length, kNoLengthLimit, escape);
  // An error, or a copy that already owns its memory, is returned as it is. Otherwise the copy
  // does not own its text, so the text is duplicated here with its terminator.
  if (copied != kMsgErrSuccess || copy->owned != 0) return copied;
  size_t n = std::strlen(copy->text);
  auto* own = static_cast<char*>(MemAlloc(n + 1));
  if (own == nullptr) {
    copy->text = nullptr;
    return kMsgErrOutOfMemory;
  }
  std::memcpy(own, copy->text, n + 1);
  copy->text = own;
  copy->owned = 1;
  return kMsgErrSuccess;
}

void TraceText(TraceHandle* trace, const char* name, SQLHSTMT hstmt, SQLCHAR* text,
               SQLINTEGER length) {
  // %-.600s traces at most 600 characters of the text, and a null text is traced as NULL.
  TraceEnter(trace, "%s(0x%08lx, \"%-.600s\", %ld)", name, TraceAddr(hstmt),
             text != nullptr ? reinterpret_cast<const char*>(text) : "NULL",
             static_cast<long>(length));
}

char SearchEscape(DrvConn* connection) {
  InfoValue value{};
  if (connection == nullptr ||
      !Succeeded(DrvGetInfo(connection, SQL_SEARCH_PATTERN_ESCAPE, 0, &value)) ||
      value.text == nullptr) {
    // Without a connection, after a failed lookup, or when the value has no text, '\0' is used;
    // otherwise the first character of the SQL_SEARCH_PATTERN_ESCAPE value is used.
    return '\0';
  }
  return value.text[0];
}

// The text the server receives: the connection's translation library, when
// one is loaded, rewrites a copy, so the driver's own text stays as the
// application gave it. *copy is what the caller frees after sending; a
// failed translation has posted its diagnostic.
bool TextToSend(DrvStmt* statement, const char* text, const char** sent, char** copy) {
  *copy = nullptr;
  *sent = text;
  if (statement->conn == nullptr || text == nullptr) return true;
  // A zero return is a failed translation. A null *copy afterwards means the text is sent
  // unchanged.
  if (TranslateStatementText(statement->conn, statement, text, copy) == 0) return false;
  if (*copy != nullptr) *sent = *copy;
  return true;
}

}  // namespace

SQLRETURN BuildReplyDescriptors(DrvStmt* statement, uint16_t column_count,
                                const LnaColumnDesc* columns, uint16_t param_count,
                                const LnaParamDesc* params) {
  // Any column in the reply marks the statement as returning rows, and the result set is built
  // from those columns. The parameter descriptions are built after that, unless the result set
  // failed.
  if (column_count > 0) {
    statement->result_class = kResultRows;
    statement->result_kind = 1;
    if (DrvBuildResultSet(statement, columns, column_count) != SQL_SUCCESS) return SQL_ERROR;
  } else {
    statement->result_class = kResultNone;
    statement->result_kind = 0;
  }
  return BuildParamDescs(statement, params, param_count);
}

SQLRETURN FinishExecute(DrvStmt* statement) {
  // Only a statement whose result class is not kResultRows writes its row count to the
  // application's counter, and only when a counter was given.
  if (statement->result_class != kResultRows && statement->row_counter != nullptr)
    *statement->row_counter = statement->row_count;
  AfterSuccessfulExecution(statement);
  // Output values reach the application's buffers last. Their code, SQL_SUCCESS_WITH_INFO on
  // truncation, becomes this function's result.
  return ReturnOutputParams(statement);
}

SQLRETURN DrvPrepare(DrvStmt* statement, const char* text) {
  // When an asynchronous prepare resumes, the first call already analysed the text, so it is not
  // analysed again.
  bool resuming = StmtIsAsync(statement) && statement->async_step == kAsyncPrepare;
  if (!resuming && AnalyzeStmtText(statement, text) == SQL_ERROR) return SQL_ERROR;
  const char* sent = nullptr;
  char* translated = nullptr;
  if (!TextToSend(statement, text, &sent, &translated)) return SQL_ERROR;
  LnaColumnDesc* columns = nullptr;
  uint16_t column_count = 0;
  LnaParamDesc* params = nullptr;
  uint16_t param_count = 0;
  SQLRETURN code =
      DrvStmtStatus(statement, LnaPrepareMP(statement->lna, sent, &columns, &column_count, &params,
                                            &param_count, AsyncFlag(statement)));
  // The translated copy is freed once the server call returns, whatever its code.
  MemFree(translated);
  if (code == SQL_STILL_EXECUTING) {
    // The next call sees kAsyncPrepare and resumes rather than analysing afresh.
    statement->async_step = kAsyncPrepare;
  } else {
    statement->async_step = kAsyncNone;
    if (code != SQL_ERROR) {
      // A failure to build the descriptors replaces the server's code.
      SQLRETURN built =
          BuildReplyDescriptors(statement, column_count, columns, param_count, params);
      if (built != SQL_SUCCESS) code = built;
    }
  }
  // The descriptor arrays from the reply are freed on every path.
  MemFree(columns);
  MemFree(params);
  return code;
}

SQLRETURN DrvExecute(DrvStmt* statement) {
  bool info = false;
  int32_t returned = 0;
  int16_t status = 0;
  // A resume needs all three: asynchronous mode, the execute step recorded, and a pending call.
  bool resuming =
      StmtIsAsync(statement) && statement->async_step == kAsyncExecute && statement->pending != 0;
  // With result_class 0 no server call is made: the value copies are freed and SQL_SUCCESS is
  // returned.
  if (!resuming && statement->result_class == 0) {
    FreeParamValueCopies(statement);
    return SQL_SUCCESS;
  }
  // When data-at-execution values were pending, LnaParamDataSP completes the execution instead of
  // a new execute call.
  if (!resuming && statement->param_data_pending != 0) {
    statement->param_data_pending = 0;
    status = LnaParamDataSP(statement->lna, &returned);
  } else {
    if (!resuming) {
      // The parameter lists are built only on the first call; a resume sends the statement's
      // param_buffer as it stands.
      SQLRETURN params = PrepareExecuteParams(statement);
      if (params == SQL_SUCCESS_WITH_INFO) {
        info = true;
      } else if (params != SQL_SUCCESS) {
        FreeParamValueCopies(statement);
        return params;
      }
    }
    const ParamBuffer& buffer = statement->param_buffer;
    status = LnaExecuteMP(statement->lna, buffer.in_count, buffer.in_list, buffer.out_count,
                          buffer.out_list, &returned, AsyncFlag(statement));
  }
  SQLRETURN code = DrvStmtStatus(statement, status);
  if (code == SQL_STILL_EXECUTING) {
    statement->async_step = kAsyncExecute;
    FreeParamValueCopies(statement);
    return code;
  }
  statement->async_step = kAsyncNone;
  // SQL_NEED_DATA also ends here, so no row count is kept and no output values are returned.
  if (code == SQL_ERROR || code == SQL_NEED_DATA) {
    FreeParamValueCopies(statement);
    return code;
  }
  statement->row_count = KeptRowCount(statement, returned);
  if (FinishExecute(statement) == SQL_SUCCESS_WITH_INFO) info = true;
  FreeParamValueCopies(statement);
  // A warning from building parameters or returning outputs upgrades only SQL_SUCCESS; any other
  // code is returned as it is.
  return code == SQL_SUCCESS && info ? SQL_SUCCESS_WITH_INFO : code;
}

SQLRETURN DrvExecDirect(DrvStmt* statement, const char* text) {
  bool info = false;
  // On a resumed direct execution the text was already analysed and the parameters built, so both
  // steps are skipped.
  if (!(StmtIsAsync(statement) && statement->async_step == kAsyncExecDirect)) {
    SQLRETURN analysed = AnalyzeStmtText(statement, text);
    if (analysed == SQL_SUCCESS_WITH_INFO) info = true;
    if (!Succeeded(analysed)) return analysed;
    SQLRETURN params = PrepareExecuteParams(statement);
    if (params == SQL_SUCCESS_WITH_INFO) info = true;
    if (!Succeeded(params)) {
      FreeParamValueCopies(statement);
      return params;
    }
  }
  const char* sent = nullptr;
  char* translated = nullptr;
  // A failed translation has already posted its diagnostic.
  if (!TextToSend(statement, text, &sent, &translated)) {
    FreeParamValueCopies(statement);
    return SQL_ERROR;
  }
  LnaColumnDesc* columns = nullptr;
  uint16_t column_count = 0;
  LnaParamDesc* params = nullptr;
  uint16_t param_count = 0;
  int32_t returned = 0;
  const ParamBuffer& buffer = statement->param_buffer;
  SQLRETURN code = DrvStmtStatus(
      statement, LnaExecDirectMP(statement->lna, sent, &columns, &column_count, &params,
                                 &param_count, buffer.in_count, buffer.in_list, buffer.out_count,
                                 buffer.out_list, &returned, AsyncFlag(statement)));
  MemFree(translated);
  if (code == SQL_STILL_EXECUTING) {
    statement->async_step = kAsyncExecDirect;
  } else {
    statement->async_step = kAsyncNone;
    // The row count, descriptors and output values are taken only from a reply that neither failed
    // nor asks for data.
    if (code != SQL_ERROR && code != SQL_NEED_DATA) {
      statement->row_count = KeptRowCount(statement, returned);
      SQLRETURN built =
          BuildReplyDescriptors(statement, column_count, columns, param_count, params);
      if (built != SQL_SUCCESS)
        code = built;
      else if (FinishExecute(statement) == SQL_SUCCESS_WITH_INFO)
        info = true;
    }
  }
  MemFree(columns);
  MemFree(params);
  // The value copies are freed after the server call on every path, including SQL_STILL_EXECUTING.
  FreeParamValueCopies(statement);
  return code == SQL_SUCCESS && info ? SQL_SUCCESS_WITH_INFO : code;
}

SQLRETURN DrvCancel(DrvStmt* statement) {
  // A cancel of another thread's call that did not reach the server says
  // why itself: the statement's own diagnostics belong to that call.
  LnaDiagRecord undelivered{};
  int16_t status = LnaCancelSP(statement->lna, &undelivered);
  // An empty SQLSTATE means no record was left undelivered, and the status is then mapped as
  // usual.
  if (status != kLnaOk && undelivered.sqlstate[0] != '\0') {
    PostStmtStateError(statement, undelivered.sqlstate, undelivered.native_error, undelivered.text);
    return SQL_ERROR;
  }
  return DrvStmtStatus(statement, status);
}

namespace {

// What SQLPrepare does inside its shell. Within SQLExecDirect (`direct`)
// the asynchronous state is the direct execution's, which checked it.
SQLRETURN PrepareStatement(DrvStmt* statement, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr,
                           bool direct) {
  // A refused state check returns SQL_ERROR before the text is copied.
  if (!StmtCheckCatalogState(statement)) return SQL_ERROR;
  ArgCopy copy = {};
  // The text is copied with the connection's search-pattern escape character, or with '\0' when it
  // has none.
  uint32_t copied = CopyStatementText(&copy, szSqlStr, cbSqlStr, SearchEscape(statement->conn));
  if (copied != kMsgErrSuccess) {
    PostStmtError(statement, copied, 0, nullptr);
    return SQL_ERROR;
  }
  SQLRETURN code = SQL_SUCCESS;
  char* work = nullptr;
  const char* text = copy.text;
  bool own_call = true;
  // A pending asynchronous prepare resumes with the plain copy, since the reset and escape
  // processing ran on the first call. Any other pending function is out of sequence.
  if (StmtIsAsync(statement) && statement->pending != 0 && !direct) {
    if (statement->pending_function != SQL_API_SQLPREPARE) {
      PostStmtError(statement, kMsgErrOutOfSequence, 0, nullptr);
      code = SQL_ERROR;
      own_call = false;
    }
  } else {
    // A fresh prepare first drops whatever the statement held before.
    DrvResetStmt(statement);
    if (statement->options.slot[kOptNoScan] != SQL_NOSCAN_ON) {
      // The rewritten text may grow by up to kEscapeRoom bytes, so a 100-character text gets a
      // 5100-byte work buffer.
      size_t size = std::strlen(copy.text) + kEscapeRoom;
      work = static_cast<char*>(MemAlloc(size));
      if (work == nullptr) {
        PostStmtError(statement, kMsgErrOutOfMemory, 0, nullptr);
        code = SQL_ERROR;
        own_call = false;
      } else {
        ProcessEscapeClauses(statement->conn, statement, copy.text, work, size);
        text = work;
      }
    }
  }
  // own_call is false once a refusal or a failed allocation has set SQL_ERROR; nothing is sent
  // then.
  if (own_call) {
    StmtSnapshot snapshot;
    StmtSaveState(&snapshot, statement);
    code = DrvPrepare(statement, text);
    // Within SQLExecDirect, the caller keeps the pending flags itself.
    if (!direct) {
      statement->pending = code == SQL_STILL_EXECUTING ? 1 : 0;
      statement->pending_function = code == SQL_STILL_EXECUTING ? SQL_API_SQLPREPARE : 0;
    }
    StmtRestoreState(&snapshot, statement, code);
    if (Succeeded(code)) {
      statement->state = kStmtPrepared;
      statement->prepared = 1;
    } else if (code == SQL_NEED_DATA || code == SQL_NO_DATA_FOUND || code == SQL_INVALID_HANDLE) {
      DrvCloseStmt(statement);
      statement->row_count = 0;
      statement->state = kStmtAllocated;
    }
  }
  MemFree(work);
  FreeArgCopy(&copy, 1);
  return code;
}

// What SQLExecute does inside its shell; `direct` as for PrepareStatement.
SQLRETURN ExecuteStatement(DrvStmt* statement, bool direct) {
  StmtSnapshot snapshot;
  StmtSaveState(&snapshot, statement);
  bool resuming = false;
  uint32_t refusal = 0;
  // A pending call can be resumed only by the same function. A resumed SQLExecute skips rebuilding
  // and resending the parameters.
  if (StmtIsAsync(statement) && statement->pending != 0 && !direct) {
    if (statement->pending_function == SQL_API_SQLEXECUTE)
      resuming = true;
    else
      refusal = kMsgErrOutOfSequence;
  } else {
    // open_result lets a statement that still has a result set past the prepared check. One
    // sitting exactly in kStmtResultOpen is then refused as an invalid cursor state.
    bool open_result =
        statement->result_class >= kResultRows && statement->state >= kStmtResultOpen;
    // Only a prepared text can be executed: a statement that holds none,
    // or whose text was executed directly and left no result, has nothing
    // to run.
    if (statement->prepared == 0 && !open_result)
      refusal = kMsgErrOutOfSequence;
    else if (statement->state == kStmtResultOpen && statement->result_class >= kResultRows)
      refusal = kMsgErrInvalCursorState;
  }
  if (refusal != 0) {
    PostStmtError(statement, refusal, 0, nullptr);
    return SQL_ERROR;
  }
  bool need_data = false;
  bool info = false;
  SQLRETURN code = SQL_SUCCESS;
  bool stopped = false;
  if (!resuming) {
    // SQL_NEED_DATA here means data-at-execution values are awaited. Nothing is sent, and the code
    // is reported after the state restore.
    code = PrepareExecParams(statement);
    if (code == SQL_NEED_DATA) need_data = true;
    if (code != SQL_SUCCESS) {
      stopped = true;
    } else {
      // A warning from sending is held in `info`, so the execution below still runs.
      code = SendExecParams(statement);
      if (code == SQL_SUCCESS_WITH_INFO) {
        info = true;
        code = SQL_SUCCESS;
      } else if (code != SQL_SUCCESS) {
        stopped = true;
      }
    }
  }
  if (!stopped) {
    code = DrvExecute(statement);
    if (Succeeded(code)) AfterSuccessfulExecution(statement);
    // Only SQL_STILL_EXECUTING leaves the statement pending, with SQLExecute as the function to
    // resume.
    if (!direct) {
      statement->pending = code == SQL_STILL_EXECUTING ? 1 : 0;
      statement->pending_function = code == SQL_STILL_EXECUTING ? SQL_API_SQLEXECUTE : 0;
    }
  }
  StmtRestoreState(&snapshot, statement, code);
  // Every code except SQL_ERROR and SQL_STILL_EXECUTING, SQL_NEED_DATA included, moves the
  // statement to its executed state.
  if (code != SQL_ERROR && code != SQL_STILL_EXECUTING) EnterExecutedState(statement);
  // SQL_NEED_DATA wins over any other code, and a held warning upgrades only SQL_SUCCESS.
  if (need_data)
    code = SQL_NEED_DATA;
  else if (code == SQL_SUCCESS && info)
    code = SQL_SUCCESS_WITH_INFO;
  return code;
}

SQLRETURN ExecDirectStatement(DrvStmt* statement, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr) {
  StmtSnapshot snapshot;
  StmtSaveState(&snapshot, statement);
  DrvConn* connection = statement->conn;
  // direct is the connection's direct-execution function. Without one, the text is prepared and
  // then executed in two steps.
  DrvExecDirectFn direct = connection != nullptr ? connection->exec_direct : nullptr;
  bool was_pending = statement->pending != 0;
  bool info = false;
  SQLRETURN code = SQL_SUCCESS;

  ArgCopy copy = {};
  // Unlike SQLPrepare, this text is copied with ' ' as the escape character.
  uint32_t copied = CopyStatementText(&copy, szSqlStr, cbSqlStr, ' ');
  if (copied != kMsgErrSuccess) {
    PostStmtError(statement, copied, 0, nullptr);
    return SQL_ERROR;
  }

  enum Step { kDirect, kPrepare, kExecute, kEnd } step = kDirect;
  // A resumed call returns to the step that gave SQL_STILL_EXECUTING. direct_resume marks a
  // finished prepare, while prepared 0 with a direct function marks a direct call.
  if (StmtIsAsync(statement) && was_pending) {
    if (statement->pending_function != SQL_API_SQLEXECDIRECT) {
      PostStmtError(statement, kMsgErrOutOfSequence, 0, nullptr);
      FreeArgCopy(&copy, 1);
      return SQL_ERROR;
    }
    if (direct != nullptr && statement->prepared == 0)
      step = kDirect;
    else if (statement->direct_resume != 0)
      step = kExecute;
    else
      step = kPrepare;
  } else {
    // The markers are counted from the copied text, so the parameter check knows how many bindings
    // it needs.
    statement->marker_count = CountParamMarkers(copy.text);
    code = PrepareExecParams(statement);
    // SQL_NEED_DATA takes the prepare-and-execute path, as does a connection without a direct
    // function.
    if (code == SQL_NEED_DATA || direct == nullptr) {
      step = kPrepare;
    } else if (code == SQL_ERROR) {
      // The check has posted what is missing; running it again would post
      // every diagnostic twice.
      step = kEnd;
    } else {
      if (code == SQL_SUCCESS_WITH_INFO) info = true;
      DrvResetStmt(statement);
      code = SendExecParams(statement);
      if (code == SQL_SUCCESS_WITH_INFO) info = true;
      // A failed send ends the call with that send's code.
      step = Succeeded(code) ? kDirect : kEnd;
    }
  }

  if (step == kDirect) {
    // direct is non-null here, because kDirect is chosen only when the connection supplied a
    // function.
    code = direct(statement, copy.text);
    if (code != SQL_STILL_EXECUTING) {
      // A failure on a resumed call resets the statement; a failure on the first call keeps its
      // state.
      if (code == SQL_ERROR && was_pending) DrvResetStmt(statement);
      statement->pending = 0;
      statement->pending_function = 0;
      if (Succeeded(code)) {
        AfterSuccessfulExecution(statement);
        EnterExecutedState(statement);
      }
    }
    step = kEnd;
  }
  if (step == kPrepare) {
    // The prepare starts from a clean list, as a call of its own would:
    // what the parameter check posted is not kept.
    ClearHandleErrors(nullptr, nullptr, statement);
    code = PrepareStatement(statement, szSqlStr, cbSqlStr, true);
    // prepared is set even when the prepare failed or is still running. The end of this call
    // clears it unless the call stays pending.
    statement->prepared = 1;
    if (Succeeded(code)) {
      if (code == SQL_SUCCESS_WITH_INFO) info = true;
      // direct_resume sends a resumed call straight to the execute step.
      statement->direct_resume = 1;
      step = kExecute;
    } else {
      step = kEnd;
    }
  }
  if (step == kExecute) {
    code = ExecuteStatement(statement, true);
    // After a successful or data-awaiting execution, the statement no longer counts as prepared.
    if (Succeeded(code) || code == SQL_NEED_DATA)
      statement->prepared = 0;
    else if (code == SQL_ERROR)
      DrvResetStmt(statement);
  }

  // Only SQL_STILL_EXECUTING keeps the call pending as SQLExecDirect; every other code clears the
  // pending, resume and prepared flags.
  if (code == SQL_STILL_EXECUTING) {
    statement->pending_function = SQL_API_SQLEXECDIRECT;
    statement->pending = 1;
  } else {
    if (code == SQL_ERROR && was_pending) DrvResetStmt(statement);
    statement->pending = 0;
    statement->pending_function = 0;
    statement->direct_resume = 0;
    statement->prepared = 0;
  }
  StmtRestoreState(&snapshot, statement, code);
  FreeArgCopy(&copy, 1);
  if (code == SQL_SUCCESS && info) code = SQL_SUCCESS_WITH_INFO;
  return code;
}

}  // namespace

SQLRETURN SQLPrepareImpl(SQLHSTMT hstmt, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr) {
  return StatementEntry(
      hstmt, "SQLPrepare",
      [&](TraceHandle* trace) { TraceText(trace, "SQLPrepare", hstmt, szSqlStr, cbSqlStr); },
      [&](DrvStmt* s) { return PrepareStatement(s, szSqlStr, cbSqlStr, false); });
}

SQLRETURN SQLExecuteImpl(SQLHSTMT hstmt) {
  return StatementEntry(
      hstmt, "SQLExecute",
      [&](TraceHandle* trace) { TraceEnter(trace, "SQLExecute(0x%08lx)", TraceAddr(hstmt)); },
      [&](DrvStmt* s) { return ExecuteStatement(s, false); });
}

SQLRETURN SQLExecDirectImpl(SQLHSTMT hstmt, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr) {
  return StatementEntry(
      hstmt, "SQLExecDirect",
      [&](TraceHandle* trace) { TraceText(trace, "SQLExecDirect", hstmt, szSqlStr, cbSqlStr); },
      [&](DrvStmt* s) { return ExecDirectStatement(s, szSqlStr, cbSqlStr); });
}

SQLRETURN SQLCancelImpl(SQLHSTMT hstmt) {
  return StatementEntry(
      hstmt, kKeepDiagnostics, "SQLCancel",
      [&](TraceHandle* trace) { TraceEnter(trace, "SQLCancel(0x%08lx)", TraceAddr(hstmt)); },
      [&](DrvStmt* statement) -> SQLRETURN {
        // Another thread's call of the statement is on the wire: it is
        // cancelled, and that thread ends the call, its state and its
        // diagnostics itself.
        if (LnaStmtInCall(statement->lna)) return DrvCancel(statement);
        // The statement's diagnostics are cleared only when no other thread's call is on the wire.
        ClearHandleErrors(nullptr, nullptr, statement);
        if (!StmtIsAsync(statement)) {
          // Without asynchronous mode the cancel's own code is dropped. Data-at-execution is
          // abandoned, the statement is closed, and the close's code is the result.
          DrvCancel(statement);
          statement->data_at_exec_phase = 0;
          return SQLFreeStmtImpl(statement, SQL_CLOSE);
        }
        SQLRETURN code = DrvCancel(statement);
        // A successful cancel drops the resume marker, so a resumed SQLExecDirect is not sent to
        // its execute step.
        if (Succeeded(code)) statement->direct_resume = 0;
        return code;
      });
}
