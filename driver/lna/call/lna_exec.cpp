// Prepare, execute and direct execution.
#include "driver/lna/call/lna_async.h"
#include "driver/lna/call/lna_errors.h"
#include "driver/lna/call/lna_param_values.h"
#include "driver/lna/call/lna_shared_state.h"
#include "driver/lna/call/lna_stmt_call.h"
#include "driver/lna/call/lna_trace_args.h"
#include "driver/lna/fetch/lna_stmt_buffers.h"
#include "driver/lna/stubs/stmt_stubs.h"
#include "wire/protocol.h"

namespace {

// Counts a warning and a still-executing return as success too; callers pair it with the skip flag
// from the async end step before they touch any result.
bool Succeeded(int16_t rc) {
  return rc == kLnaOk || rc == kLnaInfo || rc == kLnaStillExecuting;
}

// The descriptor lists of one execution, freed on every path.
struct ExecLists {
  // params is built from the caller's first (input) list, columns from the second list, and
  // returned is filled by the remote call with the values sent back for that second list.
  LnaDescList params{};
  LnaDescList columns{};
  LnaDescList returned{};
  // Every list starts empty, so the destructor is sound on any return path: before BuildLists,
  // after a partial build, or after the call.
  ~ExecLists() { LnaFreeDescs(&params, &columns, &returned); }
};

// Builds the input descriptors first and then the output ones. A failed allocation posts a
// no-memory error whose location tells which list failed, and it leaves whatever was built for
// ExecLists to free.
int16_t BuildLists(LnaStatement* stmt, uint16_t in_count, const ParamValueEntry* in_list,
                   uint16_t out_count, const ParamValueEntry* out_list, ExecLists* lists) {
  if (!LnaBuildParamDescs(in_count, in_list, &lists->params)) {
    PostLnaError(nullptr, stmt, kLnaMsgNoMemory, 0, kLocParamDescs);
    return kLnaFailed;
  }
  if (!LnaBuildColumnDescs(out_count, out_list, &lists->columns)) {
    PostLnaError(nullptr, stmt, kLnaMsgNoMemory, 0, kLocOutputDescs);
    return kLnaFailed;
  }
  return kLnaOk;
}

// Values sent back for the second list; a value of another C type than
// its binding asked for is refused as an unreadable reply.
int16_t KeepReturned(LnaStatement* stmt, uint16_t out_count, ParamValueEntry* out_list,
                     ExecLists* lists, uint32_t procedure, int16_t rc) {
  // On success rc passes through unchanged, so a warning or kLnaNeedData survives. The error
  // location is the transport base plus the procedure number, so it names which call's reply was
  // refused.
  if (LnaKeepColumnDescs(out_count, out_list, &lists->returned)) return rc;
  PostLnaError(nullptr, stmt, kLnaMsgGeneric, kLnaMsgUnpack,
               kLocTransportBase + static_cast<int32_t>(procedure));
  return kLnaFailed;
}

// Fetch state after an execution: 2 when its first row block came with it,
// also with a warning or with long columns when the block holds rows, so
// that every row the server sent is handed out before the next block is
// asked for.
void SetExecFetchState(LnaStatement* stmt, int16_t rc) {
  // Example: with array fetch on and kLnaOk, a statement without long columns gets the block state
  // even if the block is empty, while one with long columns and a block of 0 rows gets
  // kLnaNewResult. Any rc other than ok or info, such as kLnaNeedData, always gets kLnaNewResult.
  bool block = stmt->conn->array_fetch && (rc == kLnaOk || rc == kLnaInfo) &&
               (!stmt->long_columns || stmt->block.count > 0);
  stmt->fetch_state = block ? kLnaNewResultWithBlock : kLnaNewResult;
}

}  // namespace

int16_t LnaPrepareMP(LnaStatement* stmt, const char* sql, LnaColumnDesc** columns,
                     uint16_t* column_count, LnaParamDesc** params, uint16_t* param_count,
                     uint8_t async) {
  // A null statement has no connection whose trace could log the call, so it returns before any
  // tracing.
  if (stmt == nullptr) return kLnaNoRecord;
  LnaConnection* conn = stmt->conn;
  TraceHandle* trace = LnaTraceOf(conn);
  TraceEnter(trace,
             "LnaPrepareMP(0x%08lx, pszSqlStr, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, %s )",
             TraceAddr(stmt), TraceAddr(columns), TraceAddr(column_count), TraceAddr(params),
             TraceAddr(param_count), 0ul, TraceBool(async));
  TracePrintf(trace, " pszSqlStr = \"%-.512s\"\n", TraceText(sql));
  // A connection already marked broken is refused without a request; the refusal's code is traced
  // and returned as it is.
  if (LnaIsBroken(conn)) {
    int16_t refused = RefuseBroken(nullptr, stmt, kLocPrepare);
    TraceReturn(trace, "LnaPrepareMP", refused);
    return refused;
  }
  uint32_t skip = 0;
  // Only kLnaOk goes on to send the request. kLnaStillExecuting returns quietly, and any other
  // code is traced as a failed check.
  int16_t rc = _rcLnaCheckStmtAsync(stmt, kRpcPrepare, async, &skip);
  if (rc == kLnaOk) {
    // The statement is reset only once the call may proceed, so a refused or still-running call
    // leaves its current state alone.
    LnaResetStmt(stmt);
    TracePrintf(trace,
                "_rpcLnaPrepareMP(0x%08lx, 0x%08lx, pszSqlStr, 0x%08lx, 0x%08lx, 0x%08lx, "
                "0x%08lx, %s )\n",
                TraceAddr(conn->rpc), static_cast<unsigned long>(stmt->server_stmt),
                TraceAddr(columns), TraceAddr(column_count), TraceAddr(params),
                TraceAddr(param_count), TraceBool(async));
    LnaStmtCall on_wire(stmt);
    rc = _rpcLnaPrepareMP(&conn->rpc, stmt->server_stmt, sql, async, columns, column_count, params,
                          param_count);
    TraceReturn(trace, "_rpcLnaPrepareMP", rc);
    // Settle turns the raw remote-call code into this procedure's result before the async end step
    // sees it; the end step may then set skip, which keeps the reply's columns from being
    // recorded.
    rc = on_wire.Settle(rc, kRpcPrepare);
    rc = _rcLnaEndStmtAsync(stmt, kRpcPrepare, rc, async, &skip);
    // Result columns are recorded only when the prepare reported some; a failure to record them
    // replaces the success code.
    if (!skip && Succeeded(rc) && *column_count != 0) {
      int16_t set = LnaSetResultColumns(stmt, *column_count, *columns);
      if (set != kLnaOk) rc = set;
    }
  } else if (rc != kLnaStillExecuting) {
    TracePrintf(trace, "_rcLnaCheckStmtAsync failed. rcVal = %d\n", rc);
  }
  TraceReturn(trace, "LnaPrepareMP", rc);
  return rc;
}

int16_t LnaExecuteMP(LnaStatement* stmt, uint16_t in_count, const ParamValueEntry* in_list,
                     uint16_t out_count, ParamValueEntry* out_list, int32_t* row_count,
                     uint8_t async) {
  if (stmt == nullptr) return kLnaNoRecord;
  LnaConnection* conn = stmt->conn;
  TraceHandle* trace = LnaTraceOf(conn);
  TraceEnter(trace, "LnaExecuteMP(0x%08lx, %u, 0x%08lx, %u, 0x%08lx, 0x%08lx, %s )",
             TraceAddr(stmt), in_count, TraceAddr(in_list), out_count, TraceAddr(out_list),
             TraceAddr(row_count), TraceBool(async));
  if (LnaIsBroken(conn)) {
    int16_t refused = RefuseBroken(nullptr, stmt, kLocExecute);
    TraceReturn(trace, "LnaExecuteMP", refused);
    return refused;
  }
  // Array fetch picks the array procedure, which also brings back the first row block into
  // stmt->block. The chosen number is used alike for the async check, Settle, the end step and the
  // error location.
  bool array = conn->array_fetch != 0;
  uint32_t procedure = array ? kRpcExecuteArray : kRpcExecute;
  uint32_t skip = 0;
  int16_t rc = _rcLnaCheckStmtAsync(stmt, procedure, async, &skip);
  // Declared before the branches so that its destructor frees the lists on every return below,
  // whether or not they were built.
  ExecLists lists;
  // Unlike prepare and direct execution, execution builds its lists without resetting the
  // statement.
  if (rc == kLnaOk)
    rc = BuildLists(stmt, in_count, in_list, out_count, out_list, &lists);
  else if (rc != kLnaStillExecuting)
    TracePrintf(trace, "_rcLnaCheckStmtAsync failed. rcVal = %d\n", rc);
  if (rc == kLnaOk) {
    // Starts at 0, so the caller gets 0 rows when the reply sets none.
    int32_t rows = 0;
    TracePrintf(trace, "_rpcLnaExecuteMP(0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, %s )\n",
                TraceAddr(conn->rpc), static_cast<unsigned long>(stmt->server_stmt),
                TraceAddr(&lists.params), TraceAddr(&lists.columns), TraceAddr(row_count),
                TraceBool(async));
    LnaStmtCall on_wire(stmt);
    if (array) {
      // The previous block's bytes are freed before the array call writes the new block into
      // stmt->block.
      LnaFreeBlockBytes(stmt);
      rc = _rpcLnaExecuteArrayMP(&conn->rpc, stmt->server_stmt, &lists.params, &lists.columns,
                                 async, &lists.returned, &rows, &stmt->block);
    } else {
      rc = _rpcLnaExecuteMP(&conn->rpc, stmt->server_stmt, &lists.params, &lists.columns, async,
                            &lists.returned, &rows);
    }
    TraceReturn(trace, "_rpcLnaExecuteMP", rc);
    // The row count is handed out before Settle and the async end step, whatever they make of rc.
    if (row_count != nullptr) *row_count = rows;
    rc = on_wire.Settle(rc, procedure);
    rc = _rcLnaEndStmtAsync(stmt, procedure, rc, async, &skip);
    // A need-data result still has its returned values kept, and KeepReturned hands kLnaNeedData
    // back unchanged. SetExecFetchState then gives it kLnaNewResult, because only ok and info can
    // take the block state.
    if (!skip && (Succeeded(rc) || rc == kLnaNeedData)) {
      rc = KeepReturned(stmt, out_count, out_list, &lists, procedure, rc);
      if (rc != kLnaFailed) SetExecFetchState(stmt, rc);
    } else if (!skip) {
      TracePrintf(trace, "_rpcLnaExecuteMP failed. rcVal = %d\n", rc);
    }
  }
  TraceReturn(trace, "LnaExecuteMP", rc);
  return rc;
}

int16_t LnaExecDirectMP(LnaStatement* stmt, const char* sql, LnaColumnDesc** columns,
                        uint16_t* column_count, LnaParamDesc** params, uint16_t* param_count,
                        uint16_t in_count, const ParamValueEntry* in_list, uint16_t out_count,
                        ParamValueEntry* out_list, int32_t* row_count, uint8_t async) {
  if (stmt == nullptr) return kLnaNoRecord;
  LnaConnection* conn = stmt->conn;
  TraceHandle* trace = LnaTraceOf(conn);
  TraceEnter(trace,
             "LnaExecDirectMP(0x%08lx, pszSqlStr, 0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, %u, "
             "0x%08lx, %u, 0x%08lx, 0x%08lx, %s )",
             TraceAddr(stmt), TraceAddr(columns), TraceAddr(column_count), TraceAddr(params),
             TraceAddr(param_count), in_count, TraceAddr(in_list), out_count, TraceAddr(out_list),
             TraceAddr(row_count), TraceBool(async));
  TracePrintf(trace, " pszSqlStr = \"%-.512s\"\n", TraceText(sql));
  if (LnaIsBroken(conn)) {
    int16_t refused = RefuseBroken(nullptr, stmt, kLocExecDirect);
    TraceReturn(trace, "LnaExecDirectMP", refused);
    return refused;
  }
  bool array = conn->array_fetch != 0;
  uint32_t procedure = array ? kRpcExecDirectArray : kRpcExecDirect;
  uint32_t skip = 0;
  // The async check, Settle and the end step all use kRpcExecDirect whichever procedure is sent;
  // only KeepReturned's error location uses the array procedure number.
  int16_t rc = _rcLnaCheckStmtAsync(stmt, kRpcExecDirect, async, &skip);
  // A still-running call returns here, before the lists exist, so nothing is built or freed.
  if (rc == kLnaStillExecuting) {
    TraceReturn(trace, "LnaExecDirectMP", rc);
    return rc;
  }
  ExecLists lists;
  if (rc != kLnaOk) {
    TracePrintf(trace, "_rcLnaCheckStmtAsync failed. rcVal = %d\n", rc);
  } else {
    // The statement is reset before the lists are built, and only when the check allowed the call.
    LnaResetStmt(stmt);
    rc = BuildLists(stmt, in_count, in_list, out_count, out_list, &lists);
  }
  if (rc == kLnaOk) {
    int32_t rows = 0;
    TracePrintf(trace,
                "_rpcLnaExecDirectMP(0x%08lx, 0x%08lx, pszSqlStr, 0x%08lx, 0x%08lx, 0x%08lx, "
                "0x%08lx, 0x%08lx, 0x%08lx, 0x%08lx, %s )\n",
                TraceAddr(conn->rpc), static_cast<unsigned long>(stmt->server_stmt),
                TraceAddr(&lists.params), TraceAddr(&lists.columns), TraceAddr(columns),
                TraceAddr(column_count), TraceAddr(params), TraceAddr(param_count),
                TraceAddr(row_count), TraceBool(async));
    TracePrintf(trace, " pszSqlStr = \"%-.512s\"\n", TraceText(sql));
    LnaStmtCall on_wire(stmt);
    if (array) {
      rc = _rpcLnaExecDirectArrayMP(&conn->rpc, stmt->server_stmt, sql, &lists.params,
                                    &lists.columns, async, columns, column_count, params,
                                    param_count, &lists.returned, &rows, &stmt->block);
    } else {
      rc = _rpcLnaExecDirectMP(&conn->rpc, stmt->server_stmt, sql, &lists.params, &lists.columns,
                               async, columns, column_count, params, param_count, &lists.returned,
                               &rows);
    }
    TraceReturn(trace, "_rpcExecDirectMP", rc);
    if (row_count != nullptr) *row_count = rows;
    rc = on_wire.Settle(rc, kRpcExecDirect);
    rc = _rcLnaEndStmtAsync(stmt, kRpcExecDirect, rc, async, &skip);
    // Unlike execution, kLnaNeedData here neither keeps the returned values nor sets the fetch
    // state.
    if (!skip && Succeeded(rc)) {
      // Columns are recorded before the output values. A kLnaFailed from recording leaves the
      // bindings untouched, while any other code from it is passed into KeepReturned as rc.
      if (*column_count != 0) {
        int16_t set = LnaSetResultColumns(stmt, *column_count, *columns);
        if (set != kLnaOk) rc = set;
      }
      if (rc != kLnaFailed) rc = KeepReturned(stmt, out_count, out_list, &lists, procedure, rc);
      if (rc != kLnaFailed) SetExecFetchState(stmt, rc);
    }
  }
  TraceReturn(trace, "LnaExecDirectMP", rc);
  return rc;
}
