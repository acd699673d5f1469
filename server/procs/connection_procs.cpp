// Procedures on the connection: statements, diagnostics, options,
// information, transactions and the disconnect.
#include <sql.h>

#include <algorithm>

#include "server/procs/info_table.h"
#include "server/procs/option_policy.h"
#include "server/procs/procedures.h"
#include "server/procs/value_convert.h"
#include "wire/calls/calls.h"
#include "wire/calls/option_calls.h"
#include "wire/records/diag_record.h"

namespace velsrv {

namespace {

// Applies a statement option given for the whole connection to the
// defaults of new statements and to every statement of the session.
int16_t SetStatementOptionOnConnection(Call& call, uint16_t option, uint32_t value,
                                       const OptionRule& rule) {
  Session& s = call.session();
  int16_t status = kReplyOk;
  // A forwarded option must succeed at the backend before anything is stored; on failure neither
  // the defaults nor any statement change.
  if (rule.action == OptionAction::kForward) {
    DiagList diags;
    OptionValue v;
    v.number = value;
    status = call.FromBackend(s.backend()->SetOption(option, v, &diags), diags);
    if (status == kReplyFailed) return status;
  } else if (rule.forced && value != rule.value) {
    // A forced rule overrides a differing value with its own, e.g. rule value 0 and requested 5
    // stores 0, with 01S02 and status info; a matching value passes silently.
    call.Store().Add(ServerDiag("01S02", "Option value changed."));
    value = rule.value;
    status = kReplyInfo;
  }
  // Recorded as a default for statements allocated later and written into every existing one, so
  // both see the same value.
  s.statement_defaults()[option] = value;
  for (auto& [id, statement] : s.statements()) statement->options[option] = value;
  return status;
}

}  // namespace

int16_t AllocStmtProc(Call& call) {
  AllocStmtRequest request;
  AllocStmtReply reply;
  int16_t status;
  if (!call.Parsed(Decode(call.in(), &request))) {
    status = call.BadRequest();
  } else if (!call.CheckConnection(request.connection)) {
    status = kReplyFailed;
  } else if (static_cast<int>(call.session().statements().size()) >=
             call.session().context().config().max_statements) {
    // The limit counts statements already open; with max_statements at 0 or below every allocation
    // is refused.
    status = call.Fail("S1014", "No more statements can be allocated on this connection.");
  } else {
    std::unique_ptr<BackendStatement> backend;
    DiagList diags;
    status = call.FromBackend(call.session().backend()->AllocStatement(&backend, &diags), diags);
    // Success with info still registers the statement; on failure reply.statement keeps its
    // default, and the reply is encoded in every case.
    if (status != kReplyFailed)
      reply.statement = call.session().AddStatement(std::move(backend))->id;
  }
  call.Put(Encode(call.out(), reply));
  return status;
}

int16_t DisconnectProc(Call& call) {
  DisconnectRequest request;
  if (!call.Parsed(Decode(call.in(), &request))) return call.BadRequest();
  Session& s = call.session();
  // A failed login can be disconnected too, as long as the id matches.
  bool ours = request.connection == s.connection_id() &&
              (s.login_state() == LoginState::kLoggedIn || s.login_state() == LoginState::kFailed);
  if (!ours) return call.Fail("08003", "The connection id is not this session's.");
  s.diags().Clear();
  s.EndLogin();
  return kReplyOk;
}

int16_t GetErrorsProc(Call& call) {
  GetErrorsRequest request;
  Session& s = call.session();
  std::vector<LnaDiagRecord> records;
  int16_t status = kReplyOk;
  if (!call.Parsed(Decode(call.in(), &request))) {
    // Nothing is stored: the client reads diagnostics once, with this call.
    status = kReplyFailed;
  } else if (request.statement != 0) {
    // A statement id takes precedence over the connection id; the lookup needs a login, so without
    // one the session's diagnostics are handed out.
    ServerStatement* statement =
        s.login_state() == LoginState::kLoggedIn ? s.FindStatement(request.statement) : nullptr;
    // A statement this session does not know was refused with a diagnostic
    // on the session, which is handed out in its place.
    records = statement != nullptr ? statement->diags.Take() : s.diags().Take();
  } else if (request.connection != 0 && request.connection == s.connection_id()) {
    // A connection id of 0 never selects this branch, even when the session's own id is 0.
    records = s.diags().Take();
  } else if (!s.refusal().empty()) {
    // A refused connection's reason, asked for without a connection id;
    // nothing further is served on it.
    records = s.diags().Take();
    s.end_after_reply = true;
  } else {
    // No statement, no matching connection and no refusal: failure with an empty list.
    status = kReplyFailed;
  }
  auto count = static_cast<uint16_t>(records.size());
  call.Put(Encode(call.out(), GetErrorsReply{std::move(records), count}));
  return status;
}

int16_t GetConnectOptionProc(Call& call) {
  GetOptionRequest request;
  int16_t status;
  OptionValue value;
  bool have_value = false;
  if (!call.Parsed(Decode(call.in(), &request))) {
    status = call.BadRequest();
  } else if (!call.CheckConnection(request.handle)) {
    status = kReplyFailed;
  } else {
    // Only options the rule forwards can be read; kept, ignored or refused ones answer S1092.
    OptionRule rule = GetConnectionOptionRule(request.option);
    if (rule.action != OptionAction::kForward) {
      status = call.Fail("S1092", "Option type out of range.");
    } else {
      DiagList diags;
      status = call.FromBackend(
          call.session().backend()->GetOption(request.option, rule.text, &value, &diags), diags);
      // The value goes into the reply only on success or success with info; otherwise the reply
      // carries no value.
      have_value = status == kReplyOk || status == kReplyInfo;
    }
  }
  // Built even when nothing was read, from a default OptionValue, but referred to only when
  // have_value is set.
  LnaTypedValue v = value.is_text ? TextValue(value.text) : LongValue(value.number);
  GetOptionReply reply;
  if (have_value) reply.value = WireValue::Refer(v);
  call.Put(Encode(call.out(), reply));
  return status;
}

int16_t GetInfoProc(Call& call) {
  GetInfoRequest request;
  int16_t status;
  InfoValue value;
  bool have_value = false;
  InfoKind kind = kInfoNone;
  if (!call.Parsed(Decode(call.in(), &request))) {
    status = call.BadRequest();
  } else if (!call.CheckConnection(request.connection)) {
    status = kReplyFailed;
  } else {
    // The kind decides below whether the value travels as text, a 16-bit short or a 32-bit long.
    kind = InfoKindOf(request.info_type);
    InfoContext context{call.session().server_dsn(),
                        call.session().context().config().max_statements};
    // When AnnouncedInfo gives no value for this info type, the request fails with S1096.
    if (!AnnouncedInfo(*call.session().backend(), request.info_type, context, &value)) {
      status = call.Fail("S1096", "Information type out of range.");
    } else {
      have_value = true;
      status = kReplyOk;
    }
  }
  // The whole value goes back; the client cuts a text to its buffer.
  LnaTypedValue v = kind == kInfoText    ? TextValue(value.text)
                    : kind == kInfoShort ? ShortValue(static_cast<uint16_t>(value.number))
                                         : LongValue(value.number);
  GetInfoReply reply;
  if (have_value) {
    reply.value = WireValue::Refer(v);
    // full_length is the text's length or the fixed size: a 12-byte text gives 12, a short 2, a
    // long 4.
    reply.full_length = kind == kInfoText ? v.length : kind == kInfoShort ? 2 : 4;
  }
  call.Put(Encode(call.out(), reply));
  return status;
}

int16_t SetConnectOptionProc(Call& call) {
  SetOptionRequest request;
  if (!call.Parsed(Decode(call.in(), &request))) return call.BadRequest();
  if (!call.CheckConnection(request.handle)) return kReplyFailed;
  uint16_t option = request.option;
  OptionRule rule = SetConnectionOptionRule(option);
  OptionValue v;
  // Refused and not-capable options fail, ignored ones succeed with nothing changed; only
  // forwarded and kept options go on.
  switch (rule.action) {
    case OptionAction::kRefuse:
      return call.Fail("S1092", "Option type out of range.");
    case OptionAction::kNotCapable:
      return call.Fail("S1C00", "Driver not capable.");
    case OptionAction::kIgnore:
      return kReplyOk;
    case OptionAction::kForward:
    case OptionAction::kKeep:
      break;
  }
  // rule.text says whether the value is converted as text or as a number; a value that does not
  // convert gets S1009.
  if (!ToOptionValue(request.value.get(), rule.text, &v))
    return call.Fail("S1009", "Invalid argument value.");
  // A statement option set on the connection goes to the defaults and every statement rather than
  // straight to the backend, and only its numeric value is used.
  if (IsStatementOption(option))
    return SetStatementOptionOnConnection(call, option, v.number, rule);
  DiagList diags;
  return call.FromBackend(call.session().backend()->SetOption(option, v, &diags), diags);
}

int16_t TransactProc(Call& call) {
  TransactRequest request;
  if (!call.Parsed(Decode(call.in(), &request))) return call.BadRequest();
  if (!call.CheckConnection(request.connection)) return kReplyFailed;
  // Only SQL_COMMIT and SQL_ROLLBACK reach the backend.
  if (request.type != SQL_COMMIT && request.type != SQL_ROLLBACK)
    return call.Fail("S1012", "Invalid transaction operation code.");
  DiagList diags;
  return call.FromBackend(call.session().backend()->Transact(request.type, &diags), diags);
}

}  // namespace velsrv
