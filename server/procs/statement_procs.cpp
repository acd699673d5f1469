// Procedures on one statement: cancel, release, cursor name and options.
#include <sql.h>

#include "server/procs/option_policy.h"
#include "server/procs/procedures.h"
#include "server/procs/value_convert.h"
#include "server/results/ended_cursor.h"
#include "wire/calls/calls.h"
#include "wire/calls/option_calls.h"

namespace velsrv {

// The statement is looked up from the decoded request before the parse check, so a malformed
// request answers with BadRequest and an unknown statement with kReplyFailed.
int16_t CancelProc(Call& call) {
  CancelRequest request;
  bool ok = Decode(call.in(), &request);
  ServerStatement* s = call.NamedStatement(request.statement);
  if (!call.Parsed(ok)) return call.BadRequest();
  if (s == nullptr) return kReplyFailed;
  // Nothing of this statement runs now: every call runs to its end before
  // its reply. Cancelling then closes the statement's cursor and ends a
  // data-at-execution sequence.
  BackendRc closed = BackendRc::kSuccess;
  DiagList diags;
  // Any open result is closed first; its outcome in `closed` is joined through Worse with the
  // backend's own Cancel, so a close that went wrong still shows in the reply.
  TakeEarlyClose(&s->result, &closed, &diags);
  s->ResetResult();
  // Clearing the wait and setting the piece parameter to -1 keeps a later data call from
  // continuing the ended data-at-execution sequence.
  s->awaiting_data = false;
  s->current_piece_param = -1;
  return call.FromBackend(Worse(s->backend->Cancel(&diags), closed), diags);
}

int16_t FreeStmtProc(Call& call) {
  FreeStmtRequest request;
  bool ok = Decode(call.in(), &request);
  ServerStatement* s = call.NamedStatement(request.statement);
  if (!call.Parsed(ok)) return call.BadRequest();
  if (s == nullptr) return kReplyFailed;
  const uint16_t option = request.option;
  // SQL_DROP answers kReplyOk without calling the backend's Free; `s` is not touched after the
  // session drops the statement.
  switch (option) {
    case SQL_DROP:
      call.session().DropStatement(request.statement);
      return kReplyOk;
    case SQL_CLOSE:
    case SQL_UNBIND:
    case SQL_RESET_PARAMS: {
      BackendRc closed = BackendRc::kSuccess;
      DiagList diags;
      // Only SQL_CLOSE ends the result and the data-at-execution sequence, and only
      // SQL_RESET_PARAMS drops the server's parameters; all three options then go on to the
      // backend's Free.
      if (option == SQL_CLOSE) {
        TakeEarlyClose(&s->result, &closed, &diags);
        s->ResetResult();
        s->awaiting_data = false;
        s->current_piece_param = -1;
      }
      if (option == SQL_RESET_PARAMS) s->DropParams();
      return call.FromBackend(Worse(s->backend->Free(option, &diags), closed), diags);
    }
    default:
      return call.Fail("S1092", "Option type out of range.");
  }
}

int16_t GetStmtOptionProc(Call& call) {
  GetOptionRequest request;
  uint32_t value = 0;
  bool have_value = false;
  int16_t status;
  bool ok = Decode(call.in(), &request);
  ServerStatement* s = call.NamedStatement(request.handle);
  if (!call.Parsed(ok)) {
    status = call.BadRequest();
  } else if (s == nullptr) {
    status = kReplyFailed;
  } else {
    // kKeep answers from the options the server holds, kForward asks the backend, and any other
    // rule fails with S1092.
    OptionRule rule = GetStatementOptionRule(request.option);
    if (rule.action == OptionAction::kKeep) {
      value = s->options[request.option];
      status = kReplyOk;
    } else if (rule.action == OptionAction::kForward) {
      DiagList diags;
      status = call.FromBackend(s->backend->GetOption(request.option, &value, &diags), diags);
    } else {
      status = call.Fail("S1092", "Option type out of range.");
    }
    // The reply is sent in every case, but it carries a value only when the status is success or
    // success with info.
    have_value = status == kReplyOk || status == kReplyInfo;
  }
  GetOptionReply reply;
  if (have_value) reply.value = WireValue::Refer(LongValue(value));
  call.Put(Encode(call.out(), reply));
  return status;
}

int16_t SetCursorNameProc(Call& call) {
  SetCursorNameRequest request;
  bool ok = Decode(call.in(), &request);
  ServerStatement* s = call.NamedStatement(request.statement);
  if (!call.Parsed(ok)) return call.BadRequest();
  const NullableText& name = request.name;
  if (s == nullptr) return kReplyFailed;
  // Only an absent name is refused here; an empty text passes through.
  if (!name) return call.Fail("S1009", "Invalid argument value.");
  // A zero entry for SQLSetCursorName in the backend's function table means the name is only kept
  // on the server.
  if (call.session().backend_functions()[SQL_API_SQLSETCURSORNAME] == 0) {
    // Cursors are read-only, so the name has no use at the backend; keep it.
    s->cursor_name = *name;
    return kReplyOk;
  }
  DiagList diags;
  int16_t status = call.FromBackend(s->backend->SetCursorName(*name, &diags), diags);
  // A success with info also records the name; only a failed backend call leaves the old one.
  if (status != kReplyFailed) s->cursor_name = *name;
  return status;
}

int16_t SetStmtOptionProc(Call& call) {
  SetOptionRequest request;
  bool ok = Decode(call.in(), &request);
  ServerStatement* s = call.NamedStatement(request.handle);
  if (!call.Parsed(ok)) return call.BadRequest();
  if (s == nullptr) return kReplyFailed;
  uint16_t option = request.option;
  OptionRule rule = SetStatementOptionRule(option);
  // Refused and not-capable options fail before the value is converted, so a bad value for them is
  // never reported.
  if (rule.action == OptionAction::kRefuse) return call.Fail("S1092", "Option type out of range.");
  if (rule.action == OptionAction::kNotCapable) return call.Fail("S1C00", "Driver not capable.");
  OptionValue v;
  if (!ToOptionValue(request.value.get(), false, &v))
    return call.Fail("S1009", "Invalid argument value.");
  if (rule.action == OptionAction::kForward) {
    DiagList diags;
    int16_t status = call.FromBackend(s->backend->SetOption(option, v.number, &diags), diags);
    if (status != kReplyFailed) s->options[option] = v.number;
    return status;
  }
  // A forced option keeps its rule value, e.g. a request for 5 under a rule of 0 stores 0 and
  // answers 01S02 with kReplyInfo.
  if (rule.forced && v.number != rule.value) {
    s->options[option] = rule.value;
    call.Store().Add(ServerDiag("01S02", "Option value changed."));
    return kReplyInfo;
  }
  s->options[option] = v.number;
  return kReplyOk;
}

}  // namespace velsrv
