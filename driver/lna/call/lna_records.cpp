/*
 * Keeps the call layer's connection and statement records in one process-wide pool. The connection
 * list and the pool are made on demand by the first LnaAllocConnect and dropped by
 * LnaRemoveConnect once that list is empty; each connection holds a statement list under its own
 * lock. LockGlobal and LockConn do nothing while their lock was not created. A connection is freed
 * in this order: its statements, its lock, then the record under the global lock. LnaFreeConnect
 * first closes the transport and the trace. LnaAllocStmtSP adds the record locally and then asks
 * the server for the statement id.
 */
#include "driver/lna/call/lna_records.h"

#include "common/memory/pool.h"
#include "driver/lna/call/lna_errors.h"
#include "driver/lna/call/lna_shared_state.h"
#include "driver/lna/call/lna_trace_args.h"
#include "driver/lna/fetch/lna_stmt_buffers.h"
#include "driver/lna/stubs/stmt_stubs.h"
#include "wire/protocol.h"

namespace {

constexpr uint32_t kListCapacity = 4;

// The process-wide lock over the pool id and the connection list.
SynObj* g_lock = nullptr;
// Set only by a successful LnaInit; until then the global lock is skipped, not taken.
uint32_t g_lock_valid = 0;
// 0 means no pool; PoolAllocId leaves a value of 0 or less when it fails.
int32_t g_pool = 0;
RecArray* g_connections = nullptr;

void LockGlobal() {
  if (g_lock_valid) rcSynObjLock(g_lock);
}
void UnlockGlobal() {
  if (g_lock_valid) SemLeave(g_lock);
}

void LockConn(LnaConnection* conn) {
  if (conn->lock_valid) rcSynObjLock(conn->lock);
}
void UnlockConn(LnaConnection* conn) {
  if (conn->lock_valid) SemLeave(conn->lock);
}

void DropGlobals() {
  ArrDestroy(g_connections);
  g_connections = nullptr;
  if (g_pool > 0) PoolDestroy(g_pool);
  g_pool = 0;
}

// Takes the statement record off its connection's list.
void RemoveStmt(LnaConnection* conn, LnaStatement* stmt) {
  LockConn(conn);
  uint32_t index = 0;
  // The record is freed only when it was found on the list, so removing a statement twice frees it
  // once.
  if (conn->statements != nullptr && ArrFind(conn->statements, &stmt, &index) == kArrOk) {
    ArrRemoveAt(conn->statements, index);
    PoolFree(g_pool, stmt);
  }
  UnlockConn(conn);
}

// Records are allocated one by one and the lists hold their addresses: a
// list that grows or closes a gap moves its elements, and the driver keeps
// the addresses for the records' whole lives.
void* NewRecord(RecArray* list, size_t size) {
  if (list == nullptr) return nullptr;
  void* record = PoolAlloc(g_pool, size);
  if (record == nullptr) return nullptr;
  if (ArrAppend(list, &record) != kArrOk) {
    PoolFree(g_pool, record);
    return nullptr;
  }
  return record;
}

void ReleaseStmtBuffers(LnaStatement* stmt) {
  LnaResetStmt(stmt);
  LnaFreeColumnState(stmt);
}

}  // namespace

int32_t LnaInit() {
  int32_t rc = SynObjCreate(&g_lock);
  if (rc == kSynObjOk) g_lock_valid = 1;
  return rc;
}

void LnaTerm() {
  if (!g_lock_valid) return;
  SynObjDelete(&g_lock);
  g_lock_valid = 0;
}

int16_t LnaAllocConnect(LnaConnection** out) {
  if (out == nullptr) return kLnaNoRecord;
  *out = nullptr;
  LockGlobal();
  // The pool and the list survive from one connection to the next, and are remade here after
  // DropGlobals reset them.
  if (g_pool <= 0) g_pool = PoolAllocId();
  if (g_pool > 0 && g_connections == nullptr)
    g_connections = ArrCreate(kListCapacity, sizeof(LnaConnection*), 0, g_pool);
  // A partial setup is undone: a pool made without its list is destroyed, so the next call starts
  // again from nothing.
  if (g_pool <= 0 || g_connections == nullptr) {
    DropGlobals();
    UnlockGlobal();
    return kLnaNoMemory;
  }
  auto* conn = static_cast<LnaConnection*>(NewRecord(g_connections, sizeof(LnaConnection)));
  // Only the append needs the global lock; the record's own setup runs after it is released.
  UnlockGlobal();
  if (conn == nullptr) return kLnaNoMemory;
  conn->array_buffer_size = kDefaultArrayBuffer;

  // Both the lock and the statement list are attempted even when one fails, so the record is as
  // complete as memory allows.
  int16_t result = kLnaOk;
  if (SynObjCreate(&conn->lock) == kSynObjOk)
    conn->lock_valid = 1;
  else
    result = kLnaNoMemory;
  conn->statements = ArrCreate(kListCapacity, sizeof(LnaStatement*), 0, g_pool);
  if (conn->statements == nullptr) {
    PostLnaError(conn, nullptr, kLnaMsgNoMemory, 0, kLocStmtList);
    result = kLnaNoMemory;
  }
  // Also on failure: the caller frees it with LnaFreeConnect.
  *out = conn;
  return result;
}

void LnaFreeConnectParts(LnaConnection* conn) {
  if (conn == nullptr) return;
  if (conn->statements != nullptr) {
    // Statements the driver never dropped still own fetch buffers.
    for (uint32_t i = 0; i < conn->statements->count; ++i) {
      auto* stmt = *static_cast<LnaStatement**>(ArrAt(conn->statements, i));
      ReleaseStmtBuffers(stmt);
      PoolFree(g_pool, stmt);
    }
    ArrDestroy(conn->statements);
    conn->statements = nullptr;
  }
  if (conn->lock_valid) {
    SynObjDelete(&conn->lock);
    conn->lock_valid = 0;
  }
  // The record is freed last and under the global lock; nothing may touch `conn` after this.
  LockGlobal();
  uint32_t index = 0;
  if (g_connections != nullptr && ArrFind(g_connections, &conn, &index) == kArrOk) {
    ArrRemoveAt(g_connections, index);
    PoolFree(g_pool, conn);
  }
  UnlockGlobal();
}

void LnaRemoveConnect() {
  LockGlobal();
  // While any connection record remains, the pool and the list stay.
  if (g_connections != nullptr && ArrCount(g_connections) == 0) DropGlobals();
  UnlockGlobal();
}

void LnaFreeConnect(LnaConnection* conn) {
  if (conn != nullptr) {
    // A logout that never completed leaves the socket and the trace open.
    RpcConnClose(conn->rpc);
    conn->rpc = nullptr;
    TraceClose(conn->trace);
    conn->trace = nullptr;
  }
  LnaFreeConnectParts(conn);
  LnaRemoveConnect();
}

uint32_t TEST_LnaConnectionCount() {
  LockGlobal();
  uint32_t n = g_connections != nullptr ? ArrCount(g_connections) : 0;
  UnlockGlobal();
  return n;
}

int LnaIsConnected(const LnaConnection* conn) {
  // A record counts as connected exactly while it holds a transport connection.
  return conn != nullptr && conn->rpc != nullptr ? 1 : 0;
}

int16_t LnaAllocStmtSP(LnaConnection* conn, LnaStatement** out) {
  if (conn == nullptr || out == nullptr) return kLnaNoRecord;
  TraceHandle* trace = LnaTraceOf(conn);
  TraceEnter(trace, "LnaAllocStmtSP(0x%08lx, 0x%08lx)", TraceAddr(conn), TraceAddr(out));
  int16_t result = kLnaOk;
  LnaStatement* stmt = nullptr;
  if (LnaIsBroken(conn)) {
    result = RefuseBroken(conn, nullptr, kLocAllocStmt);
  } else {
    stmt = LnaAddStmtRecord(conn);
    if (stmt == nullptr) {
      PostLnaError(conn, nullptr, kLnaMsgNoMemory, 0, kLocStmtRecord);
      result = kLnaFailed;
    }
  }
  if (stmt != nullptr) {
    int32_t server_stmt = 0;
    // While another statement's asynchronous call is pending nothing may be
    // sent; the id is fetched before this statement's first call.
    if (LnaAsyncState(conn) == kLnaAsyncIdle) {
      TracePrintf(trace, "_rpcLnaAllocStmtSP(0x%08lx, 0x%08lx, 0x%08lx)\n", TraceAddr(conn->rpc),
                  static_cast<unsigned long>(conn->server_conn), TraceAddr(&server_stmt));
      result = _rpcLnaAllocStmtSP(&conn->rpc, conn->server_conn, &server_stmt);
      TraceReturn(trace, "_rpcLnaAllocStmtSP", result);
    }
    // kLnaInfo is kept as a success. While an asynchronous call is pending no id is fetched, so
    // `server_stmt` stays 0 and the result stays kLnaOk.
    if (result == kLnaOk || result == kLnaInfo) {
      stmt->conn = conn;
      stmt->server_stmt = server_stmt;
      stmt->fetch_state = kLnaNewResult;
      *out = stmt;
    } else {
      if (result == kLnaFailed) PostTransportError(conn, nullptr, kRpcAllocStmt);
      // A refused or failed allocation takes the local record back, and `*out` stays untouched.
      RemoveStmt(conn, stmt);
    }
  }
  TraceReturn(trace, "LnaAllocStmtSP", result);
  return result;
}

LnaStatement* LnaAddStmtRecord(LnaConnection* conn) {
  LockConn(conn);
  auto* stmt = static_cast<LnaStatement*>(NewRecord(conn->statements, sizeof(LnaStatement)));
  UnlockConn(conn);
  return stmt;
}

int16_t LnaDropStmt(LnaStatement* stmt) {
  ReleaseStmtBuffers(stmt);
  // The record leaves its list and the pool only through its connection; the buffers are released
  // in either case.
  if (stmt->conn != nullptr) RemoveStmt(stmt->conn, stmt);
  return kLnaOk;
}
