// Which backend driver an ODBC connection string leads to, as unixODBC
// would find it: the DRIVER it names, else the Driver of its DSN's entry
// in odbc.ini; a driver named by its odbcinst.ini entry stands for the
// library that entry names, and a library named without a folder is the
// one in the driver manager's folder. Names, data sources, paths and links
// that lead to one library file give the same library, so that what it
// cannot do on several threads at once is kept apart per library and not
// across all of them.
#pragma once

#include <string>

namespace velsrv {

struct BackendDriver {
  // The library file (its real path), else the driver's or the data
  // source's name as the string gives it when no file is found.
  std::string library;
  // Its connect sets the locale of the whole process (it calls setlocale),
  // which frees what other threads may be reading of it.
  bool sets_locale = false;
  // It is one of the SQLite ODBC drivers.
  bool sqlite = false;
  // The key with which the data source bounds the driver's wait on a
  // locked database, in milliseconds, the connect's own wait included:
  // set for the SQLite ODBC driver ("Timeout") when the data source leaves
  // it unset, else empty.
  std::string lock_wait_key;
};

BackendDriver BackendDriverOf(const std::string& connection_string);

}  // namespace velsrv
