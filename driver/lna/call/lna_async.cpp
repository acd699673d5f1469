/*
 * Guards remote calls by the connection's asynchronous state. _rcLnaCheckStmtAsync runs before a
 * call that may be asynchronous, _rcLnaEndStmtAsync runs after its remote call, and
 * _rcLnaCheckNoAsync runs before a call that may not be. They share the connection's async_state,
 * async_owner and async_disabled and the statement's async_procedure. These fields are read and
 * changed only inside an LnaFieldGuard block, and diagnostics are posted after that block ends. An
 * idle connection becomes started when an asynchronous call claims it, and a cancel-requested one
 * returns to idle when its owner's call ends.
 */
#include "driver/lna/call/lna_async.h"

#include "driver/lna/call/lna_errors.h"
#include "driver/lna/call/lna_shared_state.h"
#include "driver/lna/stubs/stmt_stubs.h"
#include "wire/protocol.h"

namespace {

// The result of the guarded check, kept so that PostLnaError runs after the guard's block has
// ended.
enum class Verdict { kGoOn, kStarted, kWrongStarted, kWrongCancelling, kUnknown };

void SetSkip(uint32_t* skip, uint32_t value) {
  if (skip != nullptr) *skip = value;
}

}  // namespace

int16_t _rcLnaCheckStmtAsync(LnaStatement* stmt, uint32_t procedure, uint8_t async,
                             uint32_t* skip) {
  // *skip is cleared first, so every return from this function, early ones included, leaves it at
  // 0.
  SetSkip(skip, 0);
  if (stmt == nullptr || stmt->conn == nullptr) return kLnaNoRecord;
  LnaConnection* conn = stmt->conn;
  Verdict verdict = Verdict::kGoOn;
  {
    LnaFieldGuard guard;
    switch (conn->async_state) {
      case kLnaAsyncStarted:
      case kLnaAsyncCancelRequested:
        // Only the owner repeating the same procedure may go on; any other caller is refused with
        // a location that tells started apart from cancelling.
        if (conn->async_owner == stmt && stmt->async_procedure == procedure)
          verdict = Verdict::kStarted;
        else if (conn->async_state == kLnaAsyncStarted)
          verdict = Verdict::kWrongStarted;
        else
          verdict = Verdict::kWrongCancelling;
        break;
      case kLnaAsyncIdle:
        // A synchronous call, or any call with async disabled, stays kGoOn and claims nothing, so
        // it runs at once.
        if (async && !conn->async_disabled) {
          conn->async_owner = stmt;
          stmt->async_procedure = static_cast<uint16_t>(procedure);
          conn->async_state = kLnaAsyncStarted;
          verdict = Verdict::kStarted;
        }
        break;
      default:
        // Any state value other than idle, started or cancel-requested.
        verdict = Verdict::kUnknown;
        break;
    }
  }
  switch (verdict) {
    case Verdict::kStarted:
      return kLnaOk;
    case Verdict::kWrongStarted:
      PostLnaError(nullptr, stmt, kLnaMsgGeneric, kLnaMsgAsyncWrongOwner, kLocAsyncStarted);
      return kLnaFailed;
    case Verdict::kWrongCancelling:
      PostLnaError(nullptr, stmt, kLnaMsgGeneric, kLnaMsgAsyncWrongOwner, kLocAsyncCancelling);
      return kLnaFailed;
    case Verdict::kUnknown:
      PostLnaError(nullptr, stmt, kLnaMsgGeneric, kLnaMsgAsyncUnknownState, kLocAsyncUnknown);
      return kLnaFailed;
    case Verdict::kGoOn:
      break;
  }
  // Only kGoOn reaches here. A statement that already has its server id sends no request;
  // otherwise one is allocated now, which is why B's first ExecDirect in the tests is preceded by
  // procedure 1.
  if (stmt->server_stmt != 0) return kLnaOk;
  int32_t server_stmt = 0;
  int16_t rc = _rpcLnaAllocStmtSP(&conn->rpc, conn->server_conn, &server_stmt);
  // kLnaInfo counts as success and is passed on; a transport error is posted only for kLnaFailed.
  if (rc != kLnaOk && rc != kLnaInfo) {
    if (rc == kLnaFailed) PostTransportError(conn, stmt, kRpcAllocStmt);
    return rc;
  }
  stmt->server_stmt = server_stmt;
  return rc;
}

int16_t _rcLnaCheckNoAsync(LnaConnection* conn, LnaStatement* stmt) {
  // A given statement's own connection replaces conn.
  if (stmt != nullptr) conn = stmt->conn;
  if (conn == nullptr) {
    PostLnaError(nullptr, nullptr, kLnaMsgGeneric, kLnaMsgAsyncNoRecord, kLocAsyncNoRecord);
    return kLnaFailed;
  }
  if (LnaAsyncState(conn) == kLnaAsyncIdle) return kLnaOk;
  // The refusal is saved on the statement when one was given, otherwise on the connection.
  PostLnaError(stmt != nullptr ? nullptr : conn, stmt, kLnaMsgGeneric, kLnaMsgAsyncNotAllowed,
               kLocAsyncNotAllowed);
  return kLnaFailed;
}

int16_t _rcLnaEndStmtAsync(LnaStatement* stmt, uint32_t /*procedure*/, int16_t result,
                           uint8_t /*async*/, uint32_t* skip) {
  // Requires a statement whose connection is set.
  LnaConnection* conn = stmt->conn;
  uint32_t state;
  {
    LnaFieldGuard guard;
    state = conn->async_state;
    // A pending cancel is consumed here under the guard, so the owner's completion is what returns
    // the connection to idle.
    if (state == kLnaAsyncCancelRequested) {
      stmt->async_procedure = 0;
      conn->async_owner = nullptr;
      conn->async_state = kLnaAsyncIdle;
    }
  }
  switch (state) {
    case kLnaAsyncIdle:
      SetSkip(skip, 0);
      return result;
    // The call is still pending, so the operation skips its result processing and reports still
    // executing.
    case kLnaAsyncStarted:
      SetSkip(skip, 1);
      return kLnaStillExecuting;
    case kLnaAsyncCancelRequested:
      break;
    default:
      SetSkip(skip, 0);
      return result;
  }
  // After a cancel, a successful result is returned as is; a failure also cancels the statement on
  // the server and resets its fetch state to kLnaNewResult.
  if (result == kLnaOk || result == kLnaInfo) {
    SetSkip(skip, 0);
    return result;
  }
  LnaCancelSP(stmt);
  stmt->fetch_state = kLnaNewResult;
  SetSkip(skip, 1);
  return result;
}
