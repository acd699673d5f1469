/*
 * Answers protocol requests in process: a Harness owns a scripted backend and a server context
 * built on it, NewSession makes sessions with no socket, and Call prepares a built request as the
 * frame reader would before handing it to the dispatcher and parsing its reply. Login, LoginOk,
 * AllocStmt and Errors wrap Call for common requests, so a test usually logs in first and passes
 * the returned connection id to the later calls.
 */
#include "testing/server/dispatch_harness.h"

#include <algorithm>

#include "server/net/frame_io.h"
#include "server/procs/dispatcher.h"
#include "wire/protocol.h"

namespace velsrv_test {

velsrv::ServerConfig ScriptedConfig() {
  velsrv::ServerConfig c;
  c.port = 0;
  // "sales" leads the backend to its DSN "scripted"; "orphan" names a DSN the default script does
  // not accept, so a login through it is refused by the backend.
  c.dsns = {{"sales", "Sales data", "DSN=scripted"}, {"orphan", "Points nowhere", "DSN=missing"}};
  return c;
}

// backend_ is declared before context_, so it is built first and the reference the context takes
// to it is to a constructed object.
Harness::Harness(velsrv::ScriptedData data, const velsrv::ServerConfig& config)
    : backend_(std::move(data)), context_(config, backend_) {}

std::shared_ptr<velsrv::Session> Harness::NewSession(bool loopback) {
  return std::make_shared<velsrv::Session>(context_, -1, loopback, "127.0.0.1");
}

bool Harness::Call(velsrv::Session& session, MsgBufPtr request, Reply* reply) {
  // As the frame reader leaves it: the length slot filled, read from 0.
  MsgBuf* r = request.get();
  SetLengthSlot(r);
  r->read_pos = 0;
  MsgBufPtr out(MsgBufCreate());
  // Any outcome other than a reply, such as the connection being closed, returns false and leaves
  // `reply` untouched.
  if (velsrv::Dispatch(session, r, out.get()) != velsrv::DispatchOutcome::kReply) return false;
  return ParseReply(std::move(out), reply);
}

bool Harness::CallRefused(velsrv::Session& session, MsgBufPtr request, uint32_t bound,
                          Reply* reply) {
  MsgBuf* r = request.get();
  SetLengthSlot(r);
  // The dispatcher gets only the kept prefix in the buffer but the full length as an argument, so
  // a request longer than kRefusedRequestPrefix is cut to that many bytes while `length` still
  // reports its true size.
  uint32_t length = r->write_len;
  r->write_len = std::min(length, velsrv::kRefusedRequestPrefix);
  r->read_pos = 0;
  MsgBufPtr out(MsgBufCreate());
  if (velsrv::DispatchRefused(session, r, length, bound, out.get()) !=
      velsrv::DispatchOutcome::kReply)
    return false;
  return ParseReply(std::move(out), reply);
}

LoginResult Harness::Login(velsrv::Session& session, const std::string& connection_string,
                           int16_t* status) {
  MsgBufPtr request = LoginRequest(connection_string);
  Reply reply;
  LoginResult result;
  *status = 0x7FFF;
  if (Call(session, std::move(request), &reply) &&
      UnpackLogin(reply.buf.get(), LoginTextLength(connection_string), &result))
    *status = reply.status;
  return result;
}

int32_t Harness::LoginOk(velsrv::Session& session) {
  int16_t status;
  LoginResult r = Login(session, SalesLogin(), &status);
  // Zero stands for failure here, as it does in AllocStmt.
  return status == 0 ? r.connection_id : 0;
}

int32_t Harness::AllocStmt(velsrv::Session& session, int32_t connection_id) {
  Reply reply;
  int32_t id = 0;
  if (!Call(session,
            Request(kRpcAllocStmt, [&](MsgBuf* b) { return PutConnection(b, connection_id); }),
            &reply) ||
      reply.status != 0 || !UnpackI32(reply.buf.get(), &id))
    return 0;
  return id;
}

std::vector<LnaDiagRecord> Harness::Errors(velsrv::Session& session, int32_t connection_id,
                                           int32_t statement_id) {
  Reply reply;
  std::vector<LnaDiagRecord> out;
  if (Call(session,
           Request(kRpcGetErrors,
                   [&](MsgBuf* b) {
                     return MsgBufPutI32(b, connection_id) && MsgBufPutI32(b, statement_id);
                   }),
           &reply))
    UnpackErrors(reply.buf.get(), &out);
  return out;
}

std::string SalesLogin(const std::string& uid, const std::string& pwd) {
  return "DSN=Sales;ServerName=127.0.0.1.1583;ServerDSN=sales;UID=" + uid + ";PWD=" + pwd +
         ";ArrayFetchOn=1;ArrayBufferSize=8;ClntHostName=pc7;ClntIP=10.0.0.7;ClntUserName=ann;"
         "ExecDesc=app;";
}

}  // namespace velsrv_test
