/*
 * OpenFromList tries the servers of a list in turn, and BuildLoginText puts two random bytes in
 * front of the connection string. _rpcLnaConnectMP scrambles that text and runs the connect call.
 * It then copies the reply's fields and type arrays to the caller and unscrambles the returned
 * text into conn_out. Outputs are cleared first and again when the reply is discarded, so a failed
 * login leaves them as if nothing arrived, while *conn keeps any connection that opened.
 */
#include "driver/lna/stubs/login.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/memory/memory.h"
#include "common/sync/tls_slot.h"
#include "driver/lna/stubs/rpc_stub.h"
#include "driver/lna/transport/lna_random.h"
#include "driver/lna/transport/net_error.h"
#include "driver/lna/transport/protocol_choice.h"
#include "driver/lna/transport/server_pick.h"
#include "wire/calls/connect_call.h"
#include "wire/protocol.h"
#include "wire/scramble.h"

namespace {

// Opens a connection to one server of the list after another. Null when
// none can be reached.
RpcConnection* OpenFromList(const char* server_list, uint32_t wait_ms) {
  std::string list = server_list != nullptr ? server_list : "";
  std::string failed;
  char entry[kServerListMaxText + 1];
  // Each pass gives the picker the entry that last failed. list.data() is handed over writable,
  // and the resize afterwards keeps the string's size in step if the picker shortened it with a
  // NUL.
  while (PickServerFromList(list.data(), entry, sizeof entry,
                            failed.empty() ? nullptr : failed.c_str())) {
    list.resize(std::strlen(list.c_str()));
    // The resolved protocol text is released right after the open.
    char* protocol = ResolveServerProtocol(entry);
    RpcConnection* conn = RpcConnOpen(entry, protocol, wait_ms);
    MemFree(protocol);
    if (conn != nullptr) return conn;
    failed = entry;
  }
  // A list without a usable entry names no server at all.
  if (failed.empty()) TlsSlotSet(kNetErrHostNotFound);
  return nullptr;
}

// A copy of `items` for the caller (MemFree), at most `count` of them.
template <typename T>
bool HandOutArray(const std::vector<T>& items, uint16_t count, T** out, uint16_t* out_count) {
  *out = nullptr;
  *out_count = RpcCountOf(count, static_cast<uint32_t>(items.size()));
  // An empty vector gives a null array rather than a zero-byte allocation.
  if (items.empty()) return true;
  *out = static_cast<T*>(MemAlloc(items.size() * sizeof(T)));
  if (*out == nullptr) {
    TlsSlotSet(kWireErrNoMemory);
    return false;
  }
  std::memcpy(*out, items.data(), items.size() * sizeof(T));
  return true;
}

}  // namespace

// text must hold kLoginMaxConnString + 2 bytes: the low two bytes of a random number, then at most
// kLoginMaxConnString bytes of the string without its NUL. The result is that total; for example
// "dsn=x" gives 7.
size_t BuildLoginText(const char* conn_string, uint8_t* text) {
  uint32_t r = LnaRandom();
  text[0] = static_cast<uint8_t>(r);
  text[1] = static_cast<uint8_t>(r >> 8);
  size_t n = conn_string != nullptr ? strnlen(conn_string, kLoginMaxConnString) : 0;
  if (n > 0) std::memcpy(text + 2, conn_string, n);
  return n + 2;
}

int16_t _rpcLnaConnectMP(const char* server_list, int32_t* server_conn, RpcConnection** conn,
                         uint16_t* cancel_key, const char* conn_string, char* conn_out,
                         int32_t out_size, uint32_t* extra, LnaServerInfo* server_info,
                         LnaLoginInfo154* info154, LnaLoginInfo96* info96, LnaTypeInfo** types,
                         uint16_t* type_count, LnaTableType** table_types,
                         uint16_t* table_type_count, uint16_t* functions,
                         LnaConnectResult* connect_result, LnaLoginInfo52* info52,
                         uint32_t wait_ms) {
  // Every output but the connection, as a login that received nothing.
  auto clear = [&] {
    *server_conn = 0;
    *cancel_key = 0;
    if (conn_out != nullptr && out_size > 0) conn_out[0] = '\0';
    *extra = 0;
    *server_info = LnaServerInfo{};
    *info154 = LnaLoginInfo154{};
    *info96 = LnaLoginInfo96{};
    *types = nullptr;
    *type_count = 0;
    *table_types = nullptr;
    *table_type_count = 0;
    // functions must hold kConnectFunctionFlags entries.
    std::memset(functions, 0, kConnectFunctionFlags * sizeof(uint16_t));
    *connect_result = LnaConnectResult{};
    *info52 = LnaLoginInfo52{};
  };
  // The last error is reset, so afterwards it holds only what this login set.
  TlsSlotSet(kNetErrNone);
  *conn = nullptr;
  clear();

  *conn = OpenFromList(server_list, wait_ms);
  if (*conn == nullptr) return kReplyFailed;

  uint8_t plain[kLoginMaxText];
  size_t n = BuildLoginText(conn_string, plain);
  ConnectRequest request;
  request.text.resize(n);
  request.output_size = out_size;
  ScrambleConnString(plain, n, request.text.data());

  ConnectReply reply;
  // The reply text is sized to the request's length n, which is also the length unscrambled below.
  reply.text.resize(n);
  bool unpacked = false;
  int16_t status = RpcRun(
      *conn, kRpcConnect, [&](MsgBuf* b) { return Encode(b, request); },
      [&](MsgBuf* b) {
        unpacked =
            Decode(b, &reply) && HandOutArray(reply.types, reply.type_count, types, type_count) &&
            HandOutArray(reply.table_types, reply.table_type_count, table_types, table_type_count);
        // Outputs are written only once the whole reply has decoded and both arrays have been
        // copied; otherwise 0 is returned and the discard step undoes what was handed out.
        if (!unpacked) return 0;
        *server_conn = reply.connection_id;
        *cancel_key = reply.cancel_key;
        *extra = reply.extra;
        *server_info = reply.info;
        *info154 = reply.info154;
        *info96 = reply.info96;
        std::memcpy(functions, reply.functions.data(), kConnectFunctionFlags * sizeof(uint16_t));
        *connect_result = reply.result;
        *info52 = reply.info52;
        return 1;
      },
      [&] {
        unpacked = false;
        // A successful decode may already have handed out the type arrays, so they are freed
        // before clear() nulls the pointers.
        MemFree(*types);
        MemFree(*table_types);
        clear();
      });
  // On failure the status comes back with conn_out holding only the empty text clear() left, and
  // the connection stays in *conn.
  if (!unpacked) return status;

  uint8_t completed[kLoginMaxText];
  UnscrambleConnString(reply.text.data(), n, completed);
  if (conn_out != nullptr && out_size > 0) {
    // This skips the two random bytes and truncates to out_size - 1 to leave room for the NUL. For
    // example, with n = 7 and out_size 4, three bytes are copied.
    size_t length = n - 2;
    if (length > static_cast<size_t>(out_size) - 1) length = static_cast<size_t>(out_size) - 1;
    std::memcpy(conn_out, completed + 2, length);
    conn_out[length] = '\0';
  }
  return status;
}
