/*
 * Opens a connection of its own from the connection string and, once connected, starts an
 * exclusive SQLite transaction, recording in held_ whether it began. Release rolls back only when
 * held_ is set, then disconnects and frees the connection. The destructor calls Release before
 * freeing the environment that the connection was allocated from.
 */
#include "testing/server/sqlite_lock.h"

#include <sql.h>
#include <sqlext.h>

namespace {

// The statement is freed whatever the outcome; true only for SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
bool Run(SQLHDBC dbc, const char* sql) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return false;
  bool ok = SQL_SUCCEEDED(
      SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return ok;
}

}  // namespace

SqliteLock::SqliteLock(const std::string& connection_string) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return;
  env_ = env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) return;
  // SQLDriverConnect takes a non-const SQLCHAR pointer, so the string is copied into a writable
  // buffer first.
  std::string text = connection_string;
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                      SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return;
  }
  dbc_ = dbc;
  // In autocommit the driver hands the statement to SQLite as it is.
  held_ = Run(dbc, "BEGIN EXCLUSIVE");
}

SqliteLock::~SqliteLock() {
  Release();
  if (env_ != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void SqliteLock::Release() {
  if (dbc_ == nullptr) return;
  if (held_) Run(dbc_, "ROLLBACK");
  held_ = false;
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  dbc_ = nullptr;
}
