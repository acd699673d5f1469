/*
 * Starts a private PostgreSQL instance and a velsrv harness in front of SQLite and, when they are
 * available, PostgreSQL and a step-mode SQLite source. This runs as a googletest global
 * environment, so SetUp happens once before any test and TearDown once after all of them. Tests
 * call Require first: it fails when the harness failed, and skips tests that need PostgreSQL when
 * PostgreSQL did not start. ServerSession opens one connection and one statement per data source
 * and returns their diagnostics as "state:text" strings.
 */
#include "testing/client_server/server_backends.h"

#include <sqlext.h>

#include <cstdio>

#include "driver/odbc/connect/connect_api.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/diag/sql_error.h"
#include "driver/odbc/statement/stmt_handle.h"

// A null step DSN is stored as empty, which SetUp takes to mean no step source.
ServerBackends::ServerBackends(const char* sqlite_dsn, const char* postgres_dsn,
                               const char* sqlite_step_dsn, const char* driver)
    : sqlite_dsn_(sqlite_dsn),
      postgres_dsn_(postgres_dsn),
      sqlite_step_dsn_(sqlite_step_dsn != nullptr ? sqlite_step_dsn : ""),
      driver_(driver) {}

ServerBackends::~ServerBackends() = default;

void ServerBackends::SetUp() {
  postgres_ = std::make_unique<PrivatePostgres>();
  std::vector<testing_odbc::OdbcHarness::ServerDsnEntry> more;
  if (!sqlite_step_dsn_.empty())
    more.push_back({"sqlite_step", std::string("DSN=") +
                                       testing_odbc::OdbcHarness::SqliteOdbcDsn() + ";StepAPI=1"});
  // A PostgreSQL that fails to start is only reported to stderr; the SQLite sources still get set
  // up.
  if (postgres_->Start())
    more.push_back({"postgres", postgres_->OdbcConnectionString()});
  else
    std::fprintf(stderr, "PostgreSQL: %s\n", postgres_->error().c_str());
  testing_odbc::HarnessPaths paths{VELSRV_PATH, driver_, VEL_SQLITE_ODBC_DRIVER, ""};
  harness_ = std::make_unique<testing_odbc::OdbcHarness>(paths, sqlite_dsn_, more);
  // The user comes from the client's data source: a server data source
  // whose connect string held it would want a users list of velsrv.
  if (postgres_->running())
    harness_->AddDsn(postgres_dsn_, {std::string("UID=") + PrivatePostgres::kUser}, "postgres");
  // The client DSN is registered only when a step DSN was given, in step with the server entry
  // added above.
  if (!sqlite_step_dsn_.empty()) harness_->AddDsn(sqlite_step_dsn_, {}, "sqlite_step");
  harness_->ExportToThisProcess();
}

void ServerBackends::TearDown() {
  // Released in reverse order of creation: the harness, whose server entry points at PostgreSQL,
  // goes before PostgreSQL itself.
  harness_.reset();
  postgres_.reset();
}

void ServerBackends::Require(const char* dsn) const {
  ASSERT_TRUE(harness_->ok()) << harness_->error();
  // Compares std::string with const char*, so the DSN's text is compared, not its address.
  if (postgres_dsn_ == dsn && !postgres_->running())
    GTEST_SKIP() << "PostgreSQL cannot run here: " << postgres_->error();
}

ServerBackends* AddServerBackends(const char* sqlite_dsn, const char* postgres_dsn,
                                  const char* sqlite_step_dsn, const char* driver) {
  // googletest takes ownership of the environment and returns it as Environment*; the cast
  // recovers the concrete type.
  return static_cast<ServerBackends*>(::testing::AddGlobalTestEnvironment(
      new ServerBackends(sqlite_dsn, postgres_dsn, sqlite_step_dsn, driver)));
}

ServerSession::ServerSession(const char* dsn, const char* uid) {
  DrvConn* c = conn_.conn();
  // Connects with a user name and no password. `connected_` is true only if both this and the
  // statement allocation succeed.
  connected_ = SQLConnectImpl(c, Text(dsn), SQL_NTS, Text(uid), SQL_NTS, nullptr, 0) == SQL_SUCCESS;
  SQLHSTMT h = nullptr;
  if (connected_) connected_ = SQLAllocStmtImpl(c, &h) == SQL_SUCCESS;
  stmt_ = static_cast<DrvStmt*>(h);
}

ServerSession::~ServerSession() {
  if (stmt_ != nullptr) SQLFreeStmtImpl(stmt_, SQL_DROP);
  if (connected_) SQLDisconnectImpl(conn_.conn());
}

namespace {

// Each SQLErrorImpl call yields one pending record, until SQL_NO_DATA_FOUND. The 6-byte state
// buffer holds a five-character state plus its terminator, giving entries such as "01004:..." that
// tests compare by prefix.
std::vector<std::string> DrainMessages(DrvConn* connection, DrvStmt* statement) {
  std::vector<std::string> out;
  SQLCHAR state[6] = {};
  SQLCHAR text[1024] = {};
  while (SQLErrorImpl(nullptr, connection, statement, state, nullptr, text, sizeof text, nullptr) !=
         SQL_NO_DATA_FOUND) {
    out.push_back(std::string(reinterpret_cast<char*>(state)) + ":" +
                  reinterpret_cast<char*>(text));
  }
  return out;
}

}  // namespace

std::vector<std::string> ServerSession::Messages() {
  return DrainMessages(nullptr, stmt_);
}

std::vector<std::string> ServerSession::ConnMessages() {
  return DrainMessages(conn(), nullptr);
}
