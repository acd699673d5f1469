// How a backend keeps the rows of its results, read from what its driver
// says after the connect: the database it reaches (SQL_DBMS_NAME) and the
// completed connection string, where the driver states every setting it
// uses, its defaults included. Only the drivers velsrv is run with are
// known; any other keeps what it keeps uncounted.
#pragma once

#include <cstddef>
#include <string>

#include "server/backend/backend.h"

namespace velsrv {

// psqlODBC reads a result whole, unless UseDeclareFetch makes it read
// through a cursor, `Fetch` rows at a time; either way it holds them until
// the cursor is closed, and a result's row count tells a whole read from a
// cursor. The SQLite ODBC driver steps through a result a row at a time
// with StepAPI, one result of a connection at a time, and reads whole any
// result it opens meanwhile. `completed` is read in place and not kept (it
// holds the password).
ResultHolding ReadResultHolding(const std::string& dbms_name, const char* completed, size_t length);

}  // namespace velsrv
