/*
 * Brackets one long statement call. The constructor installs a per-thread wait on the transport,
 * bounded by the query timeout and holding a cancel callback, and marks the statement as the
 * connection's calling one. End undoes both at most once, reached through Settle or the
 * destructor. When the wait passes, CancelOverdue sends the cancel over the cancel route.
 */
#include "driver/lna/call/lna_stmt_call.h"

#include <atomic>

#include "driver/lna/call/lna_errors.h"
#include "driver/lna/stubs/conn_stubs.h"
#include "driver/lna/transport/rpc_connection.h"

namespace {

constexpr uint32_t kMsgTimeoutExpired = 5162;  // "S1T00Timeout expired."

// An atomic view, so the calling thread and a cancelling thread share `calling_stmt` without the
// field lock.
std::atomic_ref<LnaStatement*> Calling(LnaConnection* conn) {
  return std::atomic_ref<LnaStatement*>(conn->calling_stmt);
}

// The query timeout passed: the server is asked, on a connection of its
// own, to cancel what runs for this login.
bool CancelOverdue(void* context) {
  auto* conn = static_cast<LnaConnection*>(context);
  return _rpcLnaCancelPendingSP(conn->server_name, conn->cancel_key, LnaCancelWaitMs(conn)) ==
         kLnaOk;
}

}  // namespace

LnaStmtCall::LnaStmtCall(LnaStatement* stmt)
    : stmt_(stmt), rpc_(stmt != nullptr && stmt->conn != nullptr ? stmt->conn->rpc : nullptr) {
  if (rpc_ == nullptr) return;
  // The milliseconds are computed in 64 bits and clamped. For example, 5000000 s gives 5000000000
  // ms, which is above UINT32_MAX and so is capped there; 0 s stays 0.
  uint64_t wait = uint64_t{stmt->query_timeout_s} * 1000;
  wait_.conn = rpc_;
  wait_.wait_ms = wait > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wait);
  wait_.overdue_fn = CancelOverdue;
  wait_.overdue_context = stmt->conn;
  // The previous wait is kept and reinstated by End, so the thread's earlier wait comes back.
  outer_ = RpcSetStatementWait(&wait_);
  Calling(stmt->conn).store(stmt);
}

LnaStmtCall::~LnaStmtCall() {
  End();
}

void LnaStmtCall::End() {
  if (rpc_ == nullptr) return;
  Calling(stmt_->conn).store(nullptr);
  RpcSetStatementWait(outer_);
  rpc_ = nullptr;
}

int16_t LnaStmtCall::Settle(int16_t status, uint32_t procedure) {
  // `overdue` is read before End clears `rpc_`.
  bool overdue = rpc_ != nullptr && wait_.overdue;
  End();
  if (status == kLnaFailed) PostTransportError(nullptr, stmt_, procedure);
  if (overdue && status != kLnaOk && status != kLnaInfo && status != kLnaNeedData)
    PostLnaError(nullptr, stmt_, kMsgTimeoutExpired, 0,
                 kLocTransportBase + static_cast<int32_t>(procedure));
  return status;
}

bool LnaStmtInCall(const LnaStatement* stmt) {
  if (stmt == nullptr || stmt->conn == nullptr) return false;
  return Calling(stmt->conn).load() == stmt;
}

void LnaSetQueryTimeout(LnaStatement* stmt, uint32_t seconds) {
  if (stmt != nullptr) stmt->query_timeout_s = seconds;
}

uint32_t LnaCancelWaitMs(const LnaConnection* conn) {
  uint32_t wait = conn != nullptr ? conn->call_wait_ms : 0;
  // A call wait of 300 ms below the grace gives 300; a wait of 0, or one not below
  // kRpcCancelGraceMs, gives the grace itself.
  return wait != 0 && wait < kRpcCancelGraceMs ? wait : kRpcCancelGraceMs;
}
