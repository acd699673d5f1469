#include "server/results/ended_cursor.h"

#include <utility>

#include "server/results/row_block_builder.h"

namespace velsrv {

namespace {

constexpr uint16_t kClose = 0;  // SQL_CLOSE

// The result has given every row it will, none of its rows is the
// backend's current one (long data comes from the server's own copy), and
// its cursor is still open at a backend that closes cursors remotely.
bool Ended(Session& session, const ServerStatement& s) {
  const ServerResult& r = s.result;
  return session.backend() != nullptr && session.backend()->Holding().close_is_remote &&
         !r.columns.empty() && r.at_end && r.waiting.empty() && !r.failed && !r.on_row &&
         !r.closed_at_backend;
}

}  // namespace

void CloseAfterReplyIfEnded(Call& call) {
  ServerStatement* s = call.statement();
  if (s != nullptr && Ended(call.session(), *s)) call.session().close_after_reply_statement = s->id;
}

void CloseEndedCursor(Session& session) {
  const int32_t id = session.close_after_reply_statement;
  session.close_after_reply_statement = 0;
  ServerStatement* s = id != 0 ? session.FindStatement(id) : nullptr;
  if (s == nullptr || !Ended(session, *s)) return;
  // The backend connection is used by one thread at a time: rows read
  // ahead, for whatever statement, go back first.
  if (session.pipe().statement() != 0) StopReadingAhead(session);
  ServerResult& r = s->result;
  // Not a call of the client's: a cancel meant for the client's next
  // request must not reach it.
  r.close_rc = s->backend->Free(kClose, &r.close_diags);
  r.closed_at_backend = true;
  r.reader = RowReader{};
  r.backend_rows = 0;
  s->ChargeResult();
}

void TakeEarlyClose(ServerResult* result, BackendRc* rc, DiagList* diags) {
  if (!result->closed_at_backend) return;
  *rc = Worse(*rc, result->close_rc);
  diags->insert(diags->end(), result->close_diags.begin(), result->close_diags.end());
  result->close_rc = BackendRc::kSuccess;
  result->close_diags.clear();
}

}  // namespace velsrv
