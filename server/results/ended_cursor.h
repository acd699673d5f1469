// A result whose last rows have gone out needs nothing more of its cursor
// at the backend. Where closing that cursor is a call to the database
// (psqlODBC reading through a cursor; with autocommit on, the close also
// commits the transaction psqlODBC began for the cursor), the server
// closes it once the reply that carried those rows is out, while the
// client reads them, instead of inside the client's own close. The session
// reads its next request only once the close is done, so whatever the
// client does next on the connection, inside an open transaction too,
// comes after it, as it would after its own close. What the close said
// waits for the client's close (or cancel) of the result and answers it; a
// new execution or a drop of the statement forgets it, as they forget what
// their own close says.
#pragma once

#include "server/backend/backend.h"
#include "server/procs/call.h"
#include "server/session/server_statement.h"
#include "server/session/session.h"

namespace velsrv {

// After a procedure that read rows of the call's statement: when the
// result has ended, its cursor is to be closed once the reply is out.
void CloseAfterReplyIfEnded(Call& call);

// Once the reply is out: closes what the last request marked, and charges
// the statement for what its backend no longer keeps.
void CloseEndedCursor(Session& session);

// For the client's close or cancel of the result, before the result is
// forgotten: what the early close said, added to `rc` and `diags`.
void TakeEarlyClose(ServerResult* result, BackendRc* rc, DiagList* diags);

}  // namespace velsrv
