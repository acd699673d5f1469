/*
 * Implements the two server-list exports on RpcRunOwn; each unpack copies into the caller's buffer
 * only after the reply decoded whole and was checked to fit.
 */
#include "driver/lna/stubs/server_list_exports.h"

#include <cstring>

#include "common/sync/tls_slot.h"
#include "driver/lna/stubs/rpc_stub.h"
#include "driver/lna/transport/net_error.h"
#include "wire/calls/calls.h"
#include "wire/calls/server_list_calls.h"
#include "wire/protocol.h"

namespace {

// Returned when RpcRunOwn cannot open the connection.
constexpr int16_t kRpcNoServer = 3;

// Records a bad read and fails the unpack, so RpcRun ends the call with -20.
int BadReply() {
  TlsSlotSet(kWireErrBadRead);
  return 0;
}

}  // namespace

int16_t _rpcServGetServerList(const char* server, const char* request, char* buffer, int32_t size) {
  // A null buffer announces size 0, and then any list in the reply fails the fit check.
  if (buffer == nullptr) size = 0;
  ServerListRequest sent{TextOrNull(request), size};
  return RpcRunOwn(
      server, kRpcNoServer, kRpcGetServerList, [&](MsgBuf* b) { return Encode(b, sent); },
      [&](MsgBuf* b) {
        ServerListReply reply;
        // Nothing reaches the caller's buffer unless the whole reply is good.
        if (!Decode(b, &reply) || !MsgBufAllRead(b)) return 0;
        if (reply.list) {
          size_t length = reply.list->size();
          // size is tested before size - 1 so that 0 cannot wrap; with size 10, a 9-character list
          // fits and 10 bytes are copied with its NUL.
          if (size < 1 || length > static_cast<size_t>(size) - 1) return BadReply();
          std::memcpy(buffer, reply.list->c_str(), length + 1);
        }
        return 1;
      });
}

int16_t _rpcServGetDataSources(const char* server, const char* request, uint8_t* buffer,
                               int32_t* size) {
  if (size == nullptr) {
    TlsSlotSet(kNetErrInvalid);
    return kReplyFailed;
  }
  // The server still gets *size, but a null buffer admits no bytes back.
  int32_t room = buffer != nullptr ? *size : 0;
  ServerListRequest sent{TextOrNull(request), *size};
  return RpcRunOwn(
      server, kRpcNoServer, kRpcGetDataSources, [&](MsgBuf* b) { return Encode(b, sent); },
      [&](MsgBuf* b) {
        DataSourcesReply reply;
        // Exactly the announced bytes must follow, and they must fit.
        if (!Decode(b, &reply) || !MsgBufAllRead(b)) return 0;
        if (reply.bytes.size() > static_cast<size_t>(room)) return BadReply();
        if (!reply.bytes.empty()) std::memcpy(buffer, reply.bytes.data(), reply.bytes.size());
        *size = static_cast<int32_t>(reply.bytes.size());
        return 1;
      });
}
