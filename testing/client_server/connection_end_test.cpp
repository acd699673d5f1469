// How a connection's work ends, through the driver manager against a velsrv
// on loopback in front of SQLite and of a private PostgreSQL: a commit that
// takes longer than the login timeout, a backend that dies inside a
// transaction, and a disconnect from a server that stopped answering.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/base/child_process.h"
#include "testing/client_server/server_backends.h"

namespace {

constexpr char kSqliteDsn[] = "VelEndLite";
constexpr char kPostgresDsn[] = "VelEndPg";

ServerBackends* const g_servers =
    AddServerBackends(kSqliteDsn, kPostgresDsn, nullptr, VEL_DRIVER_PATH);

// "SQLSTATE:text" of every diagnostic of a handle, in order.
std::vector<std::string> Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::vector<std::string> out;
  SQLCHAR state[6] = {};
  SQLCHAR text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  for (SQLSMALLINT i = 1;
       SQL_SUCCEEDED(SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length));
       ++i)
    out.push_back(std::string(reinterpret_cast<char*>(state)) + ":" +
                  reinterpret_cast<char*>(text));
  return out;
}

std::string FirstState(SQLSMALLINT type, SQLHANDLE handle) {
  std::vector<std::string> all = Diagnostics(type, handle);
  return all.empty() ? "" : all[0].substr(0, 5);
}

// A data source of the server with a login timeout of 1 s: whatever takes
// longer outlasts it.
std::string QuickDsn(bool postgres) {
  static int n = 0;
  std::string name = std::string(postgres ? kPostgresDsn : kSqliteDsn) + std::to_string(++n);
  std::vector<std::string> extra = {"LoginTimeout=1"};
  if (postgres) extra.push_back(std::string("UID=") + PrivatePostgres::kUser);
  g_servers->harness().AddDsn(name, extra, postgres ? "postgres" : "");
  return name;
}

// A connection through the driver manager, as an ODBC 3 application makes
// it; what is left of it goes with the object.
class Connection {
 public:
  explicit Connection(const std::string& dsn) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    connected = SQL_SUCCEEDED(SQLConnect(dbc, Text(dsn.c_str()), SQL_NTS, nullptr, 0, nullptr, 0));
    if (connected) SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  }
  ~Connection() {
    if (dbc == SQL_NULL_HDBC) return;
    if (connected) {
      SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
      SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  SQLRETURN Run(const std::string& sql) {
    SQLFreeStmt(stmt, SQL_CLOSE);
    return SQLExecDirect(stmt, Text(sql.c_str()), SQL_NTS);
  }
  void MustRun(const std::string& sql) {
    SQLRETURN rc = Run(sql);
    EXPECT_TRUE(SQL_SUCCEEDED(rc))
        << sql << ": " << testing::PrintToString(Diagnostics(SQL_HANDLE_STMT, stmt));
  }
  // The first column of the first row as text; "" without a row.
  std::string Value(const std::string& sql) {
    std::string value;
    if (SQL_SUCCEEDED(Run(sql)) && SQL_SUCCEEDED(SQLFetch(stmt))) {
      char text[64] = {};
      SQLLEN length = 0;
      if (SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length))) value = text;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    return value;
  }
  void AutocommitOff() {
    ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS);
  }
  // Disconnects and frees the handle here, for the test to see the results.
  SQLRETURN Disconnect() {
    SQLRETURN rc = SQLDisconnect(dbc);
    disconnect_diagnostics = Diagnostics(SQL_HANDLE_DBC, dbc);
    if (SQL_SUCCEEDED(rc)) connected = false;
    return rc;
  }
  SQLRETURN Free() {
    SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (rc == SQL_SUCCESS) {
      dbc = SQL_NULL_HDBC;
      SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    return rc;
  }

  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  bool connected = false;
  std::vector<std::string> disconnect_diagnostics;
};

// Another process holds a read lock on the SQLite database for `seconds`:
// a commit there waits for it. Started by Hold, which returns once the lock
// is taken; ended by Release.
class SqliteReader {
 public:
  bool Hold(const std::string& database, int seconds) {
    const std::string program =
        "import sqlite3, sys, time\n"
        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "c.execute('BEGIN')\n"
        "c.execute('SELECT count(*) FROM slow').fetchall()\n"
        "print('held', flush=True)\n"
        "time.sleep(float(sys.argv[2]))\n"
        "c.execute('COMMIT')\n";
    pid_ = testing_child::Start(
        {"/usr/bin/python3", "-c", program, database, std::to_string(seconds)}, &out_);
    if (pid_ <= 0) return false;
    char said[5] = {};
    return read(out_, said, 4) == 4 && std::string(said) == "held";
  }
  void Release() {
    if (pid_ <= 0) return;
    std::string rest;
    testing_child::Finish(pid_, out_, &rest);
    pid_ = -1;
  }
  ~SqliteReader() { Release(); }

 private:
  int pid_ = -1;
  int out_ = -1;
};

class ConnectionEndTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { g_servers->Require(GetParam() ? kPostgresDsn : kSqliteDsn); }
  bool postgres() const { return GetParam(); }
};

// A commit that takes longer than the login timeout (a deferred trigger in
// PostgreSQL, another process's lock in SQLite) is waited for and reported
// as the database did it: applied once, the connection still usable. With
// a query timeout on the connection that passes first, its outcome is
// unknown (08007), never a failure.
TEST_P(ConnectionEndTest, ASlowCommitIsWaitedForAsAStatementIs) {
  struct Case {
    SQLULEN query_timeout;  // set on the connection; 0 none
    SQLRETURN result;
    const char* state;  // of the commit's first diagnostic, "" for none
  } const cases[] = {
      {0, SQL_SUCCESS, ""},
      {1, SQL_ERROR, "08007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query_timeout);
    const std::string dsn = QuickDsn(postgres());
    {
      Connection setup(dsn);
      ASSERT_TRUE(setup.connected)
          << testing::PrintToString(Diagnostics(SQL_HANDLE_DBC, setup.dbc));
      setup.MustRun("DROP TABLE IF EXISTS slow");
      setup.MustRun("CREATE TABLE slow (id INTEGER)");
      if (postgres()) {
        setup.MustRun(
            "CREATE OR REPLACE FUNCTION slow_commit() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN PERFORM pg_sleep(2.5); RETURN NULL; END $$");
        setup.MustRun(
            "CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON slow DEFERRABLE INITIALLY "
            "DEFERRED FOR EACH ROW EXECUTE FUNCTION slow_commit()");
      }
    }
    Connection writer(dsn);
    ASSERT_TRUE(writer.connected);
    writer.AutocommitOff();
    if (c.query_timeout != 0) {
      // A statement option set on the connection: the default of all its
      // statements (SQLite's driver warns that it changed its own).
      ASSERT_TRUE(
          SQL_SUCCEEDED(SQLSetConnectOption(writer.dbc, SQL_QUERY_TIMEOUT, c.query_timeout)))
          << testing::PrintToString(Diagnostics(SQL_HANDLE_DBC, writer.dbc));
    }
    writer.MustRun("INSERT INTO slow VALUES (1)");
    SQLFreeStmt(writer.stmt, SQL_CLOSE);
    SqliteReader reader;
    if (!postgres()) {
      ASSERT_TRUE(reader.Hold(g_servers->harness().DatabasePath(), 3));
    }

    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, writer.dbc, SQL_COMMIT), c.result)
        << testing::PrintToString(Diagnostics(SQL_HANDLE_DBC, writer.dbc));
    EXPECT_EQ(FirstState(SQL_HANDLE_DBC, writer.dbc), c.state);
    reader.Release();
    if (c.result == SQL_SUCCESS) {
      EXPECT_EQ(writer.Value("SELECT count(*) FROM slow"), "1");
      EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, writer.dbc, SQL_COMMIT), SQL_SUCCESS);
      EXPECT_EQ(writer.Disconnect(), SQL_SUCCESS);
    } else {
      // The connection is out of step with the server; it is released all
      // the same.
      EXPECT_EQ(writer.Disconnect(), SQL_SUCCESS_WITH_INFO);
    }
    EXPECT_EQ(writer.Free(), SQL_SUCCESS);
  }
}

// Against a server that stopped answering, a disconnect disconnects, within
// the login timeout: with a statement that holds its server id, one
// allocated after the stop, none, or a transaction that the broken
// connection lost.
TEST_P(ConnectionEndTest, ADisconnectFromASilentServerDisconnects) {
  struct Case {
    const char* name;
    bool transaction;     // autocommit off, with a statement run
    bool statement;       // a statement run before the stop is kept
    bool allocate_after;  // a statement is allocated after the stop (and fails)
  } const cases[] = {
      {"a statement used before the stop", false, true, false},
      {"a statement allocated after the stop", false, false, true},
      {"no statement", false, false, false},
      {"a transaction the broken connection lost", true, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Connection c(QuickDsn(postgres()));
    ASSERT_TRUE(c.connected);
    if (k.transaction) c.AutocommitOff();
    if (k.statement) {
      c.MustRun("SELECT 1");
      SQLFreeStmt(c.stmt, SQL_CLOSE);
    } else {
      SQLFreeHandle(SQL_HANDLE_STMT, c.stmt);
      c.stmt = SQL_NULL_HSTMT;
    }
    g_servers->harness().PauseServer();
    if (k.allocate_after) {
      SQLHSTMT late = SQL_NULL_HSTMT;
      EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &late), SQL_ERROR);
    }
    SQLRETURN rc = c.Disconnect();
    SQLRETURN freed = c.Free();
    g_servers->harness().ResumeServer();
    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << testing::PrintToString(c.disconnect_diagnostics);
    ASSERT_FALSE(c.disconnect_diagnostics.empty());
    EXPECT_EQ(c.disconnect_diagnostics[0].substr(0, 5), "01002");
    EXPECT_EQ(freed, SQL_SUCCESS);
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, ConnectionEndTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "postgres" : "sqlite");
                         });

// After PostgreSQL ended the backend inside a transaction, the connection
// leaves its transaction once the loss is reported: a rollback reports it,
// a commit fails, and the disconnect and the release of the handle succeed.
// Nothing of the work lands.
TEST(BackendLossTest, AConnectionWhoseBackendDiedIsReleased) {
  g_servers->Require(kPostgresDsn);
  struct Case {
    SQLSMALLINT end;
    bool statement_first;  // a statement learns of the loss before the end
    SQLRETURN result;
    // The end's first diagnostic. The warning of a successful end is not
    // asserted: after the first end of a transaction on a connection the
    // driver manager asks the driver for its cursor behaviour, and that
    // call clears the warning before the application can read it.
    const char* state;
  } const cases[] = {
      {SQL_ROLLBACK, false, SQL_ERROR, "57P01"},
      {SQL_ROLLBACK, true, SQL_SUCCESS_WITH_INFO, nullptr},
      {SQL_COMMIT, false, SQL_ERROR, "57P01"},
      {SQL_COMMIT, true, SQL_ERROR, "57P01"},
  };
  const std::string dsn = QuickDsn(true);
  Connection killer(dsn);
  ASSERT_TRUE(killer.connected);
  killer.MustRun("DROP TABLE IF EXISTS orphans");
  killer.MustRun("CREATE TABLE orphans (id INTEGER)");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.end == SQL_ROLLBACK ? "rollback" : "commit") +
                 (c.statement_first ? " after a statement" : ""));
    Connection writer(dsn);
    ASSERT_TRUE(writer.connected);
    writer.AutocommitOff();
    std::string pid = writer.Value("SELECT pg_backend_pid()");
    writer.MustRun("INSERT INTO orphans VALUES (1)");
    EXPECT_EQ(killer.Value("SELECT pg_terminate_backend(" + pid + ")"), "1");
    if (c.statement_first) {
      EXPECT_EQ(writer.Run("INSERT INTO orphans VALUES (2)"), SQL_ERROR);
      EXPECT_EQ(FirstState(SQL_HANDLE_STMT, writer.stmt), "57P01");
    }
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, writer.dbc, c.end), c.result);
    if (c.state != nullptr) {
      EXPECT_EQ(FirstState(SQL_HANDLE_DBC, writer.dbc), c.state);
    }
    SQLRETURN disconnected = writer.Disconnect();
    EXPECT_TRUE(disconnected == SQL_SUCCESS ||
                (disconnected == SQL_SUCCESS_WITH_INFO && !writer.disconnect_diagnostics.empty() &&
                 writer.disconnect_diagnostics[0].substr(0, 5) == "01002"))
        << disconnected << testing::PrintToString(writer.disconnect_diagnostics);
    EXPECT_EQ(writer.Free(), SQL_SUCCESS);
  }
  EXPECT_EQ(killer.Value("SELECT count(*) FROM orphans"), "0");
  killer.MustRun("DROP TABLE orphans");
}

}  // namespace
