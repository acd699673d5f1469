// The driver through unixODBC's driver manager against a velsrv on
// loopback: an application linked with libodbc, and the clients users run
// (isql, iusql, python3 with pyodbc).
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/driver/odbc_harness.h"

namespace {

using testing_odbc::OdbcHarness;

// The harness every test in this suite shares. SetUpTestSuite creates it and TearDownTestSuite
// deletes it, so it exists only between those two calls.
OdbcHarness* g_harness = nullptr;

// Casts away const for ODBC's non-const SQLCHAR* parameters. The pointer is valid only while the
// string lives, so a temporary such as Text("DSN=" + dsn) holds only for the call it appears in.
SQLCHAR* Text(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// SQLSTATE and message text of one diagnostic, copied into strings so they outlive the buffers of
// FirstError.
struct Diagnostic {
  std::string state;
  std::string text;
};

// The first diagnostic of a handle, through the ODBC 2 call.
Diagnostic FirstError(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt) {
  // Five SQLSTATE characters plus the terminator. Both buffers start zeroed, so when there is no
  // diagnostic to copy the result is two empty strings.
  SQLCHAR state[6] = {};
  SQLCHAR text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  // The return code is ignored. With hstmt null (or hdbc null too) the call reports the
  // connection's (or environment's) diagnostic.
  SQLError(henv, hdbc, hstmt, state, &native, text, sizeof text, &length);
  return {reinterpret_cast<char*>(state), reinterpret_cast<char*>(text)};
}

class EndToEnd : public ::testing::Test {
 protected:
  // The build supplies the paths. The data source names of this suite start with "VelE2E". The
  // environment is exported into this process because these tests call the driver manager
  // directly, not only through client programs.
  static void SetUpTestSuite() {
    testing_odbc::HarnessPaths paths{VELSRV_PATH, VEL_DRIVER_PATH, VEL_SQLITE_ODBC_DRIVER,
                                     VEL_ASAN_RUNTIME};
    g_harness = new OdbcHarness(paths, "VelE2E");
    g_harness->ExportToThisProcess();
  }
  static void TearDownTestSuite() {
    delete g_harness;
    g_harness = nullptr;
  }
  // Each test stops at once if the harness could not start; error() gives the reason.
  void SetUp() override { ASSERT_TRUE(g_harness->ok()) << g_harness->error(); }

  // A fresh data source name: the driver manager caches what it read of
  // odbc.ini for a while.
  static std::string NewDsn(const std::vector<std::string>& extra = {}) {
    // The counter is shared by every test in the process, so names run VelE2E1, VelE2E2, and so on
    // in call order. Each name gets its own odbc.ini section with the extra lines.
    static int n = 0;
    std::string name = "VelE2E" + std::to_string(++n);
    g_harness->AddDsn(name, extra);
    return name;
  }

  // An ODBC 2 application's handles.
  struct Odbc2 {
    // Handles made by SQLAllocEnv and SQLAllocConnect, so the driver manager treats the
    // application as ODBC 2.
    SQLHENV henv = SQL_NULL_HENV;
    SQLHDBC hdbc = SQL_NULL_HDBC;
    // EXPECT rather than ASSERT because a constructor cannot return from the test; on failure the
    // test goes on with null handles.
    Odbc2() {
      EXPECT_EQ(SQLAllocEnv(&henv), SQL_SUCCESS);
      EXPECT_EQ(SQLAllocConnect(henv, &hdbc), SQL_SUCCESS);
    }
    // The connection is freed before the environment it belongs to.
    ~Odbc2() {
      SQLFreeConnect(hdbc);
      SQLFreeEnv(henv);
    }
    // A null uid or pwd is passed as a null pointer, which ODBC takes as no value given; the data
    // source's own settings then apply.
    SQLRETURN Connect(const std::string& dsn, const char* uid = nullptr,
                      const char* pwd = nullptr) {
      return SQLConnect(hdbc, Text(dsn), SQL_NTS,
                        reinterpret_cast<SQLCHAR*>(const_cast<char*>(uid)), SQL_NTS,
                        reinterpret_cast<SQLCHAR*>(const_cast<char*>(pwd)), SQL_NTS);
    }
    // Gives the string answer, or "<error N>" with the return code. A test can then compare the
    // text and also spot failure by its prefix. SQL_SUCCEEDED accepts a truncated answer too, and
    // the zeroed buffer keeps it terminated.
    std::string InfoText(SQLUSMALLINT type) {
      char buffer[256] = {};
      SQLSMALLINT length = 0;
      SQLRETURN r = SQLGetInfo(hdbc, type, buffer, sizeof buffer, &length);
      return SQL_SUCCEEDED(r) ? std::string(buffer) : "<error " + std::to_string(r) + ">";
    }
  };
};

TEST_F(EndToEnd, ConnectAnswersInformationAndDisconnects) {
  Odbc2 app;
  std::string dsn = NewDsn();
  // On failure the message shows the connection's first diagnostic.
  ASSERT_TRUE(SQL_SUCCEEDED(app.Connect(dsn, "ann", "secret")))
      << FirstError(app.henv, app.hdbc, nullptr).text;
  EXPECT_EQ(app.InfoText(SQL_DBMS_NAME), "SQLite");
  EXPECT_EQ(app.InfoText(SQL_DATA_SOURCE_NAME), dsn);
  // The same version text is expected from iodbctest further down.
  EXPECT_EQ(app.InfoText(SQL_DRIVER_VER), "07.02.0022");
  // Asked of the server on every call; SQLite knows no user.
  EXPECT_EQ(app.InfoText(SQL_USER_NAME), "");
  // rfind(..., 0) is 0 only when the answer starts with "<error", so this checks that the call
  // worked without fixing the database's name.
  EXPECT_NE(app.InfoText(SQL_DATABASE_NAME).rfind("<error", 0), 0u);
  // This information type is a 16-bit integer, hence the SQLUSMALLINT buffer and no length
  // pointer.
  SQLUSMALLINT cursor_name = 0;
  EXPECT_EQ(
      SQLGetInfo(app.hdbc, SQL_MAX_CURSOR_NAME_LEN, &cursor_name, sizeof cursor_name, nullptr),
      SQL_SUCCESS);
  EXPECT_EQ(cursor_name, 18);

  SQLUSMALLINT exists = SQL_FALSE;
  // Asked on the connection handle: whether SQLGetInfo is available to the application at all.
  EXPECT_EQ(SQLGetFunctions(app.hdbc, SQL_API_SQLGETINFO, &exists), SQL_SUCCESS);
  EXPECT_EQ(exists, SQL_TRUE);

  // A second login on the same handle would orphan the first.
  EXPECT_EQ(app.Connect(dsn), SQL_ERROR);
  // 08002 is "connection name in use". The next line shows the first connection still answers
  // afterwards.
  EXPECT_EQ(FirstError(app.henv, app.hdbc, nullptr).state, "08002");
  EXPECT_EQ(app.InfoText(SQL_DBMS_NAME), "SQLite");

  // After a disconnect the same handle may connect again, this time with no user or password.
  EXPECT_EQ(SQLDisconnect(app.hdbc), SQL_SUCCESS);
  // The handle connects again from the data source alone.
  ASSERT_TRUE(SQL_SUCCEEDED(app.Connect(dsn)));
  EXPECT_EQ(SQLDisconnect(app.hdbc), SQL_SUCCESS);
}

// The same path through ODBC 3 handles and SQLDriverConnect, checking the connection string that
// comes back.
TEST_F(EndToEnd, DriverConnectCompletesTheString) {
  SQLHENV henv = SQL_NULL_HENV;
  SQLHDBC hdbc = SQL_NULL_HDBC;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv), SQL_SUCCESS);
  // The ODBC version must be set before a connection handle is allocated from this environment;
  // the return code is not checked.
  SQLSetEnvAttr(henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, henv, &hdbc), SQL_SUCCESS);
  // The section's ArrayBufferSize must come back in the completed string.
  std::string dsn = NewDsn({"ArrayBufferSize=16"});
  SQLCHAR out[1024] = {};
  SQLSMALLINT length = 0;
  // No window and SQL_DRIVER_NOPROMPT, so nothing is asked of a user. Only DSN and UID go in;
  // everything else in the result comes from the data source.
  SQLRETURN r = SQLDriverConnect(hdbc, nullptr, Text("DSN=" + dsn + ";UID=bob"), SQL_NTS, out,
                                 sizeof out, &length, SQL_DRIVER_NOPROMPT);
  ASSERT_TRUE(SQL_SUCCEEDED(r));
  std::string completed(reinterpret_cast<char*>(out));
  // A prefix match: the ServerName value may go on after "127.0.0.1.", and the test does not pin
  // the rest.
  EXPECT_EQ(completed.rfind("DSN=" + dsn + ";ServerName=127.0.0.1.", 0), 0u) << completed;
  EXPECT_NE(completed.find(";ServerDSN=sqlite;UID=bob;"), std::string::npos) << completed;
  EXPECT_NE(completed.find(";ArrayBufferSize=16;"), std::string::npos) << completed;
  // The length reported matches the text, so the 1024-byte buffer held the whole string.
  EXPECT_EQ(length, static_cast<SQLSMALLINT>(completed.size()));

  SQLHSTMT hstmt = SQL_NULL_HSTMT;
  // A statement can be made and freed on the new connection before it closes.
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &hstmt), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, hstmt), SQL_SUCCESS);
  EXPECT_EQ(SQLDisconnect(hdbc), SQL_SUCCESS);
  // The connection is freed before its environment; these return codes are not checked.
  SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
  SQLFreeHandle(SQL_HANDLE_ENV, henv);
}

// Seven statements. Handles 1, 5 and 0 are dropped in that scrambled order. Handles 2, 3, 4 and 6
// get each of the other three SQLFreeStmt options, none of which frees them.
TEST_F(EndToEnd, StatementsComeAndGoInAnyOrder) {
  Odbc2 app;
  ASSERT_TRUE(SQL_SUCCEEDED(app.Connect(NewDsn())));
  std::vector<SQLHSTMT> statements(7, SQL_NULL_HSTMT);
  for (SQLHSTMT& s : statements) ASSERT_EQ(SQLAllocStmt(app.hdbc, &s), SQL_SUCCESS);
  // The literals are unsigned int and widen to size_t for the index.
  for (size_t i : {1u, 5u, 0u}) EXPECT_EQ(SQLFreeStmt(statements[i], SQL_DROP), SQL_SUCCESS);
  for (size_t i : {2u, 3u, 4u, 6u}) {
    EXPECT_EQ(SQLFreeStmt(statements[i], SQL_CLOSE), SQL_SUCCESS) << i;
    EXPECT_EQ(SQLFreeStmt(statements[i], SQL_UNBIND), SQL_SUCCESS) << i;
    EXPECT_EQ(SQLFreeStmt(statements[i], SQL_RESET_PARAMS), SQL_SUCCESS) << i;
  }
  // The statements left are dropped with the connection.
  EXPECT_EQ(SQLDisconnect(app.hdbc), SQL_SUCCESS);
}

// Each case gives an extra connection-string attribute, an optional password, the SQLSTATE
// expected and a part of the server's message that must reach the client.
TEST_F(EndToEnd, RefusedLoginsShowTheServersReason) {
  struct Case {
    std::vector<std::string> extra;
    const char* pwd;
    const char* state;
    const char* reason;
  };
  const Case cases[] = {
      {{"ServerDSN=nosuch"}, nullptr, "IM002", "Data source name not found on the server: nosuch."},
      {{}, "se{cret", "28000", "password holds a brace"},
  };
  for (const Case& c : cases) {
    // The expected state goes into the name, so the two cases use VelE2EBadIM002 and
    // VelE2EBad28000.
    std::string dsn = "VelE2EBad" + std::string(c.state);
    // The section's own ServerDSN comes first, so the case's line is a
    // fresh section of its own.
    g_harness->AddDsn(dsn, {});
    Odbc2 app;
    // Only the case's first extra attribute is used. With none, the string is just "DSN=<name>".
    std::string in = "DSN=" + dsn + (c.extra.empty() ? "" : ";" + c.extra[0]);
    // Not zeroed, since only the return code and the diagnostic are read.
    SQLCHAR out[512];
    SQLSMALLINT length = 0;
    // PWD is added only when the case has one. For the second case the string ends ";PWD=se{cret".
    std::string with_pwd = in + (c.pwd != nullptr ? std::string(";PWD=") + c.pwd : "");
    EXPECT_EQ(SQLDriverConnect(app.hdbc, nullptr, Text(with_pwd), SQL_NTS, out, sizeof out, &length,
                               SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    Diagnostic d = FirstError(app.henv, app.hdbc, nullptr);
    EXPECT_EQ(d.state, c.state) << d.text;
    // The reason must arrive inside the driver's diagnostic text, not just as a state.
    EXPECT_NE(d.text.find(c.reason), std::string::npos) << d.text;
  }
}

// Fifty connects on one handle. Each allocates a statement it never frees, so every disconnect
// must drop it.
TEST_F(EndToEnd, FiftyConnectCycles) {
  std::string dsn = NewDsn();
  Odbc2 app;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(SQL_SUCCEEDED(app.Connect(dsn))) << i;
    SQLHSTMT hstmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocStmt(app.hdbc, &hstmt), SQL_SUCCESS) << i;
    ASSERT_EQ(SQLDisconnect(app.hdbc), SQL_SUCCESS) << i;
  }
}

// Connecting again and again costs no memory that stays: pyodbc connects
// 1,000 times after a warm-up and reports how far its resident size grew.
TEST_F(EndToEnd, ManyConnectsLeaveMemoryFlat) {
  // rss() takes the second field of /proc/self/statm (resident pages) and counts a page as 4 KB.
  // The 200 warm-up cycles keep one-time allocations out of the measurement.
  std::string script =
      "import pyodbc\n"
      "def rss():\n"
      "    return int(open('/proc/self/statm').read().split()[1]) * 4\n"
      "def cycle(n):\n"
      "    for _ in range(n):\n"
      "        pyodbc.connect('DSN=" +
      NewDsn() +
      "', autocommit=True).close()\n"
      "cycle(200)\n"
      "before = rss()\n"
      "cycle(1000)\n"
      "print('grew', rss() - before)\n";
  // Freed memory goes back at once: what the sanitizer would hold back is
  // no growth of the driver's.
  testing_odbc::ClientResult r = g_harness->RunClient(
      {"env", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:quarantine_size_mb=0",
       "/usr/bin/python3", "-c", script},
      "");
  // With abort_on_error=1 a sanitizer report ends Python with a nonzero code, which fails here.
  ASSERT_EQ(r.exit_code, 0) << r.output;
  size_t at = r.output.find("grew ");
  ASSERT_NE(at, std::string::npos) << r.output;
  // Reads the number after "grew "; it may be negative. stol throws if no number follows, which
  // also fails the test.
  long grew_kb = std::stol(r.output.substr(at + 5));
  // About 5 KB per connect when the installer kept every list it read.
  EXPECT_LT(grew_kb, 1024) << r.output;
}

// Runs once with isql's default ODBC version and once with -3, each on a fresh data source.
// "Connected!" is what isql prints once the login worked.
TEST_F(EndToEnd, IsqlConnectsAndQuits) {
  for (const char* version : {"", "-3"}) {
    std::vector<std::string> args = {"isql", "-v", NewDsn()};
    // The empty string stands for no version flag at all.
    if (version[0] != '\0') args.push_back(version);
    testing_odbc::ClientResult r = g_harness->RunClient(args, "quit\n");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Connected!"), std::string::npos) << version << ": " << r.output;
  }
}

TEST_F(EndToEnd, UnicodeAndPythonClientsConnectThroughDriverConnect) {
  // iusql uses the wide-character calls; the pyodbc run below asks the server's name through an
  // open connection.
  testing_odbc::ClientResult r = g_harness->RunClient({"iusql", "-v", NewDsn()}, "quit\n");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("Connected!"), std::string::npos) << r.output;

  std::string script =
      "import pyodbc\n"
      "c = pyodbc.connect('DSN=" +
      NewDsn() +
      "', autocommit=True)\n"
      "print('dbms', c.getinfo(pyodbc.SQL_DBMS_NAME))\n"
      "c.close()\n";
  // The second client's result replaces the first's in r.
  r = g_harness->RunClient({"/usr/bin/python3", "-c", script}, "");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("dbms SQLite"), std::string::npos) << r.output;
}

TEST_F(EndToEnd, IsqlShowsWhyALoginFailed) {
  std::string dsn = NewDsn({});
  g_harness->AddDsn("VelE2ENoServerDsn", {});
  // The user and password go as isql arguments. The brace in the password makes the server refuse,
  // and isql must print that reason.
  testing_odbc::ClientResult r =
      g_harness->RunClient({"isql", "-v", dsn, "ann", "se{cret"}, "quit\n");
  EXPECT_NE(r.output.find("password holds a brace"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Connected!"), std::string::npos) << r.output;
}

// Each client makes a table of its own, writes a row of every kind of
// value and a row of NULLs, and reads them back.
std::string KindsScript(const std::string& table) {
  // One statement per line, as the clients read them. printf('%.300c', 'z') gives 300 z's,
  // x'00FF10' is a three-byte blob, and 9000000000 does not fit in 32 bits.
  return "create table " + table +
         "(id integer, t varchar(20), e varchar(20), lt text, b blob, i integer, si smallint, "
         "ti tinyint, bt bit, r real, d double, n numeric(10,2), big bigint)\n"
         "insert into " +
         table +
         " values(1, 'hello', '', printf('%.300c', 'z'), x'00FF10', -42, 7, 3, 1, 2.5, -1.25, "
         "12.34, 9000000000)\n"
         "insert into " +
         table +
         " values(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)\n"
         "select * from " +
         table + " order by id\nquit\n";
}

// Expected output for KindsScript: row 1's values joined by '|', then "2" followed by one null
// text per remaining column (12). For example, with null "" the second line is "2" and twelve
// bars.
std::string KindsRow(const char* null) {
  std::string values[] = {
      "1",   "hello", "",      std::string(300, 'z'), "00FF10", "-42", "7", "3", "1",
      "2.5", "-1.25", "12.34", "9000000000"};
  std::string first, second = "2";
  // Only the first value goes in with no separator before it; the empty third value still adds its
  // '|'.
  for (const std::string& v : values) first += (first.empty() ? "" : "|") + v;
  for (int i = 0; i < 12; ++i) second += std::string("|") + null;
  return first + "\n" + second + "\n";
}

TEST_F(EndToEnd, ClientsReadBackEveryKindOfValue) {
  // A Python client that prints like isql -d|. It reads stdin one statement per line, skips blank
  // lines and quit, and prints each row joined by '|'. Bytes print as upper-case hex, bools as 0
  // or 1 and None as NULL; bytes and bool are tested before str().
  const std::string python =
      "import sys, pyodbc\n"
      "c = pyodbc.connect('DSN=' + sys.argv[1], autocommit=True)\n"
      "c.setencoding('utf-8')\n"
      "cur = c.cursor()\n"
      "for sql in sys.stdin.read().splitlines():\n"
      "  if not sql or sql == 'quit': continue\n"
      "  cur.execute(sql)\n"
      "  if cur.description is None: continue\n"
      "  for row in cur.fetchall():\n"
      "    out = []\n"
      "    for v in row:\n"
      "      if v is None: out.append('NULL')\n"
      "      elif isinstance(v, (bytes, bytearray)): out.append(v.hex().upper())\n"
      "      elif isinstance(v, bool): out.append(str(int(v)))\n"
      "      else: out.append(str(v))\n"
      "    print('|'.join(out))\n";
  // The harness's driver list, given to the iODBC clients through ODBCINSTINI.
  std::string odbcinst = g_harness->ClientEnvironment()["ODBCSYSINI"] + "/odbcinst.ini";
  struct Client {
    const char* table;
    std::vector<std::string> args;  // the data source name follows
    // The text this client prints for a NULL field.
    const char* null;
  };
  // iusql copies overlapping strings of its own: the sanitizer runtime
  // preloaded for the driver must not stop it there.
  const Client clients[] = {
      {"kinds_isql2", {"isql", "-b", "-d|"}, ""},
      {"kinds_isql3", {"isql", "-3", "-b", "-d|"}, ""},
      {"kinds_iusql",
       {"env",
        "ASAN_OPTIONS=detect_leaks=0:replace_str=0:intercept_strlen=0:intercept_strchr=0:"
        "intercept_strndup=0",
        "iusql", "-b", "-d|"},
       ""},
      {"kinds_pyodbc", {"/usr/bin/python3", "-c", python}, "NULL"},
      {"kinds_iodbc",
       {"env", "ODBCINSTINI=" + odbcinst, "/usr/bin/python3", VEL_IODBC_CLIENT},
       "NULL"},
  };
  // Each client gets its own table and a fresh data source. SCOPED_TRACE labels any failure with
  // the table.
  for (const Client& c : clients) {
    SCOPED_TRACE(c.table);
    std::vector<std::string> args = c.args;
    args.push_back(NewDsn());
    testing_odbc::ClientResult r = g_harness->RunClient(args, KindsScript(c.table));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // Both rows must appear one after the other, exactly, newlines included.
    EXPECT_NE(r.output.find(KindsRow(c.null)), std::string::npos) << r.output;
  }

  // iODBC's own test program runs statements through the driver; its
  // SELECT asks for the scrolling fetch, which the driver does not offer.
  std::string dsn = NewDsn();
  // iodbctest takes a connection string as its argument and statements on stdin. The checks cover
  // its driver version line and the count the insert reports.
  testing_odbc::ClientResult r = g_harness->RunClient(
      {"env", "ODBCINSTINI=" + odbcinst, "iodbctest", "DSN=" + dsn},
      "create table kinds_iodbctest(i integer)\ninsert into kinds_iodbctest values(5)\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("Driver: 07.02.0022"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("1 rows affected"), std::string::npos) << r.output;
}

}  // namespace
