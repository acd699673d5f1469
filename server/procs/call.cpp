/*
 * Routes a call's diagnostics and turns its outcomes into reply statuses. Store sends diagnostics
 * to the statement that LookupStatement recorded, else to the session, so Fail, BadRequest and
 * FromBackend land on the statement only after a successful lookup. CheckConnection and
 * LookupStatement clear the earlier call's diagnostics before the new call adds its own.
 */
#include "server/procs/call.h"

#include "common/memory/memory.h"
#include "wire/protocol.h"

namespace velsrv {

DiagStore& Call::Store() {
  return statement_ != nullptr ? statement_->diags : session_.diags();
}

bool Call::Parsed(bool ok) {
  // A request refused for its size never parses, even when its start decoded; MsgBufAllRead must
  // also report no bytes left unread.
  return ok && refused_length_ == 0 && MsgBufAllRead(in_) != 0;
}

int16_t Call::BadRequest() {
  // For example, a 2000000-byte request against a bound of 1048576 gets a diagnostic naming both
  // numbers.
  if (refused_length_ != 0)
    return Fail("S1000", "The request is " + std::to_string(refused_length_) +
                             " bytes, more than the server takes (max_request_bytes = " +
                             std::to_string(refused_bound_) +
                             "): shorten the statement or its parameter values, or raise "
                             "max_request_bytes in velsrv's configuration.");
  return Fail("S1000",
              "The request of procedure " + std::to_string(procedure_) + " could not be read.");
}

int16_t Call::Fail(const char* sqlstate, const std::string& text) {
  Store().Add(ServerDiag(sqlstate, text));
  return kReplyFailed;
}

int16_t Call::FromBackend(BackendRc rc, const DiagList& diags) {
  Store().Add(diags);
  // Diagnostics are stored before the status is chosen, so the default warning and error below are
  // added only when the backend gave none.
  switch (rc) {
    case BackendRc::kSuccess:
      return kReplyOk;
    case BackendRc::kSuccessWithInfo:
      // The client reads diagnostics after status 1; make sure one is there.
      if (Store().empty()) Store().Add(ServerDiag("01000", "The data source returned a warning."));
      return kReplyInfo;
    case BackendRc::kNoData:
      return kReplyNoData;
    case BackendRc::kNeedData:
      return kReplyNeedData;
    case BackendRc::kError:
    default:
      if (Store().empty()) Store().Add(ServerDiag("S1000", "The data source reported an error."));
      return kReplyFailed;
  }
}

bool Call::CheckConnection(int32_t connection_id) {
  if (session_.login_state() != LoginState::kLoggedIn) {
    Fail("08003", "No connection is open on this session.");
    return false;
  }
  // Cleared only once a login exists; with none, the 08003 above is added after whatever the
  // session already held.
  session_.diags().Clear();
  if (connection_id != session_.connection_id()) {
    Fail("08003", "The connection id is not this session's.");
    return false;
  }
  return true;
}

ServerStatement* Call::LookupStatement(int32_t statement_id) {
  ServerStatement* s = session_.login_state() == LoginState::kLoggedIn
                           ? session_.FindStatement(statement_id)
                           : nullptr;
  if (s == nullptr) {
    // statement_ is still null here, so Fail writes to the freshly cleared session store.
    session_.diags().Clear();
    Fail(session_.login_state() == LoginState::kLoggedIn ? "S1000" : "08003",
         session_.login_state() == LoginState::kLoggedIn
             ? "The statement id is not this session's."
             : "No connection is open on this session.");
    return nullptr;
  }
  s->diags.Clear();
  statement_ = s;
  return s;
}

ServerStatement* Call::NamedStatement(int32_t statement_id) {
  // write_len counts the header too; fewer bytes than the header plus one int32 means the id never
  // arrived, and null returns with no diagnostic added.
  if (in_->write_len < kMessageHeaderSize + sizeof(int32_t)) return nullptr;
  return LookupStatement(statement_id);
}

}  // namespace velsrv
