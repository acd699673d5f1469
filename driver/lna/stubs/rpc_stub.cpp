/*
 * Holds the out-of-line steps of the stub frame: starting with a cleared last error and a new
 * buffer, failing with -20, and opening a connection of its own whose protocol text is freed once
 * the open returns.
 */
#include "driver/lna/stubs/rpc_stub.h"

#include "common/memory/memory.h"
#include "common/sync/tls_slot.h"
#include "driver/lna/transport/net_error.h"
#include "driver/lna/transport/protocol_choice.h"

MsgBuf* RpcStubStart(RpcConnection* conn, int32_t no_buffer_kind) {
  TlsSlotSet(kNetErrNone);
  MsgBuf* buf = MsgBufCreate();
  if (buf == nullptr && conn != nullptr) conn->error_kind = no_buffer_kind;
  return buf;
}

int16_t RpcStubFail(RpcConnection* conn, MsgBuf* buf, int32_t kind) {
  if (conn != nullptr) conn->error_kind = kind;
  MsgBufFree(buf);
  return kReplyFailed;
}

RpcConnection* RpcOpenOwn(const char* server, uint32_t wait_ms) {
  TlsSlotSet(kNetErrNone);
  char* protocol = ResolveServerProtocol(server);
  RpcConnection* conn = RpcConnOpen(server, protocol, wait_ms);
  MemFree(protocol);
  return conn;
}
