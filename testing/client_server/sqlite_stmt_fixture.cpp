/*
 * One harness serves every test of a suite: StartServer builds it with velsrv and the SQLite ODBC
 * driver, each test's Connect logs in and allocates s_, TearDown drops s_ and disconnects, and
 * StopServer releases the harness.
 */
#include "testing/client_server/sqlite_stmt_fixture.h"

#include <sqlext.h>

#include <memory>

#include "driver/odbc/connect/connect_api.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/statement/stmt_handle.h"
#include "testing/driver/odbc_harness.h"

namespace {

// Null before StartServer and after StopServer; Connect dereferences it, so StartServer must run
// first.
std::unique_ptr<testing_odbc::OdbcHarness> g_harness;

}  // namespace

void SqliteStmtTest::StartServer(const char* dsn) {
  testing_odbc::HarnessPaths paths{VELSRV_PATH, "", VEL_SQLITE_ODBC_DRIVER, ""};
  g_harness = std::make_unique<testing_odbc::OdbcHarness>(paths, dsn);
  g_harness->ExportToThisProcess();
}

void SqliteStmtTest::StopServer() {
  g_harness.reset();
}

void SqliteStmtTest::Connect(const char* dsn) {
  ASSERT_TRUE(g_harness->ok()) << g_harness->error();
  ASSERT_EQ(SQLConnectImpl(f_.conn(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn)), SQL_NTS,
                           nullptr, 0, nullptr, 0),
            SQL_SUCCESS)
      << testing::PrintToString(f_.States());
  SQLHSTMT handle = nullptr;
  ASSERT_EQ(SQLAllocStmtImpl(f_.conn(), &handle), SQL_SUCCESS);
  s_ = static_cast<DrvStmt*>(handle);
}

void SqliteStmtTest::TearDown() {
  // s_ stays null when Connect stopped before allocating, so only an allocated statement is
  // dropped.
  if (s_ != nullptr) SQLFreeStmtImpl(s_, SQL_DROP);
  SQLDisconnectImpl(f_.conn());
}
