// Some backends read one result of a connection through a cursor at a time
// (the SQLite ODBC driver with StepAPI): a statement that opens a result
// while another statement's result is read so is read whole into the
// backend's memory, however large, where no bound sees it. Before such a
// statement runs, the other result's rest is read aside into the server's
// memory, within the bounds, and its cursor closed, so that the new result
// streams in turn; the other statement goes on reading its rows from there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/procs/call.h"

namespace velsrv {

// Before the call's statement runs `*sql` (or its prepared statement when
// null) at a backend that reads one result at a time: when another
// statement's result holds the cursor and this statement opens a result,
// reads that one aside. `*sql` is prepared here to tell, and then set to
// null: the prepared statement is what runs. The status to answer with
// when the statement cannot run (a refused preparation, or a rest that
// would pass the memory bounds: the other statement keeps its rows and its
// cursor); what succeeding said is added to `diags`.
std::optional<int16_t> MakeWayForResult(Call& call, const std::string** sql, DiagList* diags);

}  // namespace velsrv
