// What the database answered reaches the application as it answered it,
// through the driver manager (pyodbc with UTF-8 narrow calls, isql) against
// a velsrv on loopback in front of SQLite, read whole at execution and a
// row at a time, and of a private PostgreSQL, read whole and by a cursor:
// numbers whole and with their scale, and failures, cancels included, as
// failures rather than empty results.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/driver/odbc_harness.h"
#include "testing/server/private_postgres.h"

namespace {

using testing_odbc::ClientResult;
using testing_odbc::OdbcHarness;

std::unique_ptr<PrivatePostgres> g_postgres;
std::unique_ptr<OdbcHarness> g_harness;

struct Backend {
  const char* name;
  const char* dsn;       // array fetch on
  const char* rows_dsn;  // array fetch off
  bool postgres;
};
const Backend kSqlite{"sqlite", "VelAnsLite", "VelAnsLiteRows", false};
const Backend kSqliteStep{"sqlite_step", "VelAnsLiteStep", "VelAnsLiteStepRows", false};
const Backend kPostgres{"postgres", "VelAnsPg", "VelAnsPgRows", true};
const Backend kPostgresCursor{"postgres_cursor", "VelAnsPgCursor", "VelAnsPgCursorRows", true};

// Connects as the README tells pyodbc users to; `run` prints what a
// statement gave: "rows" and the rows' values as text (SQLite's driver
// describes an expression as text when it reads a row at a time), or
// "error" and the diagnostic.
const char* const kPrelude = R"(
import pyodbc, sys, threading
pyodbc.pooling = False
def connect(dsn):
    c = pyodbc.connect('DSN=' + dsn, autocommit=True)
    c.setencoding(encoding='utf-8', ctype=pyodbc.SQL_CHAR)
    c.setdecoding(pyodbc.SQL_CHAR, encoding='utf-8')
    c.setdecoding(pyodbc.SQL_WCHAR, encoding='utf-8', ctype=pyodbc.SQL_CHAR)
    return c
def run(c, sql, *params):
    cur = c.cursor()
    try:
        cur.execute(sql, *params)
        out = 'rows ' + repr([tuple(str(v) for v in r) for r in cur.fetchall()])
    except pyodbc.Error as e:
        out = 'error ' + ' '.join(str(a) for a in e.args)
    cur.close()
    return out
)";

class DatabaseAnswers : public ::testing::TestWithParam<const Backend*> {
 protected:
  static void SetUpTestSuite() {
    g_postgres = std::make_unique<PrivatePostgres>();
    std::vector<OdbcHarness::ServerDsnEntry> more = {
        {"sqlite_step", std::string("DSN=") + OdbcHarness::SqliteOdbcDsn() + ";StepAPI=1"}};
    if (g_postgres->Start()) {
      more.push_back({"postgres", g_postgres->OdbcConnectionString()});
      more.push_back({"postgres_cursor",
                      g_postgres->OdbcConnectionString() + ";UseDeclareFetch=1;Fetch=1000"});
    }
    testing_odbc::HarnessPaths paths{VELSRV_PATH, VEL_DRIVER_PATH, VEL_SQLITE_ODBC_DRIVER,
                                     VEL_ASAN_RUNTIME};
    g_harness = std::make_unique<OdbcHarness>(paths, kSqlite.dsn, more);
    g_harness->AddDsn(kSqlite.rows_dsn, {"ArrayFetchOn=0"});
    g_harness->AddDsn(kSqliteStep.dsn, {}, kSqliteStep.name);
    g_harness->AddDsn(kSqliteStep.rows_dsn, {"ArrayFetchOn=0"}, kSqliteStep.name);
    if (g_postgres->running()) {
      const std::string uid = std::string("UID=") + PrivatePostgres::kUser;
      for (const Backend* b : {&kPostgres, &kPostgresCursor}) {
        g_harness->AddDsn(b->dsn, {uid}, b->name);
        g_harness->AddDsn(b->rows_dsn, {uid, "ArrayFetchOn=0"}, b->name);
      }
    }
  }
  static void TearDownTestSuite() {
    g_harness.reset();
    g_postgres.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(g_harness->ok()) << g_harness->error();
    if (GetParam()->postgres && !g_postgres->running())
      GTEST_SKIP() << "PostgreSQL cannot run here: " << g_postgres->error();
  }

  // Runs `program` after the prelude, with DSN and ROWS_DSN set.
  static ClientResult Python(const std::string& program) {
    const Backend& b = *GetParam();
    std::string script = std::string(kPrelude) + "DSN = '" + b.dsn + "'\nROWS_DSN = '" +
                         b.rows_dsn + "'\n" + program;
    return g_harness->RunClient({"/usr/bin/python3", "-c", script}, "");
  }
  static bool Has(const ClientResult& r, const std::string& line) {
    return r.output.find(line) != std::string::npos;
  }
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// SQLite keeps 64-bit integers in columns of any declared integer type and
// computes them in expressions; PostgreSQL keeps them in bigint.
TEST_P(DatabaseAnswers, IntegersArriveWhole) {
  const bool pg = GetParam()->postgres;
  std::string program = R"(
c = connect(DSN)
c.execute('drop table if exists wide')
c.execute('create table wide (a {big}, b {big}, s {small})')
c.execute('insert into wide values (1099511627776, -1099511627776, 100000)')
print('sum', run(c, 'select 1099511627776 + 0'))
print('expressions', run(c, 'select a + 0, b + 0, s + 0 from wide'))
print('columns', run(c, 'select a, b, s from wide'))
print('prepared', run(c, 'select a, b + ? from wide', 0))
)";
  program = Replace(program, "{big}", pg ? "bigint" : "integer");
  program = Replace(program, "{small}", pg ? "integer" : "smallint");
  ClientResult r = Python(program);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  for (const char* line : {"sum rows [('1099511627776',)]\n",
                           "expressions rows [('1099511627776', '-1099511627776', '100000')]\n",
                           "columns rows [('1099511627776', '-1099511627776', '100000')]\n",
                           "prepared rows [('1099511627776', '-1099511627776')]\n"})
    EXPECT_TRUE(Has(r, line)) << line << r.output;

  // isql reads every value as text.
  ClientResult text = g_harness->RunClient({"isql", "-b", "-d|", GetParam()->dsn},
                                           "select a + 0, b + 0, s from wide\n");
  EXPECT_TRUE(Has(text, "1099511627776|-1099511627776|100000\n")) << text.output;
}

// A numeric column's described scale gives every value that many fraction
// digits, as the database writes them.
TEST_P(DatabaseAnswers, NumericsKeepTheirScale) {
  if (!GetParam()->postgres) GTEST_SKIP() << "SQLite's driver describes no NUMERIC column";
  const std::string select =
      "select 1.10::numeric(5,2), 100::numeric(10,2), 0.50::numeric(4,2), -0.05::numeric(4,2), "
      "0::numeric(3,1), 12345::numeric(5,0)";
  ClientResult text = g_harness->RunClient({"isql", "-b", "-d|", GetParam()->dsn}, select + "\n");
  EXPECT_TRUE(Has(text, "1.10|100.00|0.50|-0.05|0.0|12345\n")) << text.output;
  ClientResult r = Python("print('numerics', run(connect(DSN), '" + select + "'))\n");
  EXPECT_TRUE(Has(r, "numerics rows [('1.10', '100.00', '0.50', '-0.05', '0.0', '12345')]\n"))
      << r.output;
}

// A row the database cannot compute fails the call that reads it, with
// array fetch on and off, whichever row it is.
TEST_P(DatabaseAnswers, AFailingRowFailsItsFetch) {
  const bool pg = GetParam()->postgres;
  std::string program = R"(
for dsn in (DSN, ROWS_DSN):
    c = connect(dsn)
    for sql in {statements}:
        print(dsn, sql[:20], run(c, sql).replace('\n', ' '))
)";
  program = Replace(
      program, "{statements}",
      pg ? "['select 1 / (x - 1) from generate_series(1, 3) x', "
           "'select 1 / (x - 2000) from generate_series(1, 3000) x']"
         : "['select abs(-9223372036854775807 - 1)', \"select json('{bad')\", "
           "'with recursive c(x) as (select 1 union all select x + 1 from c where "
           "x < 3000) select case when x = 2000 then abs(-9223372036854775807 - 1) else x end "
           "from c']");
  ClientResult r = Python(program);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::pair<std::string, std::string>> expected =
      pg ? std::vector<std::pair<std::string, std::string>>{{"select 1 / (x - 1) f",
                                                             "division by zero"},
                                                            {"select 1 / (x - 2000",
                                                             "division by zero"}}
         : std::vector<std::pair<std::string, std::string>>{
               {"select abs(-92233720", "integer overflow"},
               {"select json('{bad')", "malformed JSON"},
               {"with recursive c(x) ", "integer overflow"}};
  for (const char* dsn : {GetParam()->dsn, GetParam()->rows_dsn}) {
    for (const auto& [sql, why] : expected) {
      const std::string line = std::string(dsn) + " " + sql + " error ";
      size_t at = r.output.find(line);
      ASSERT_NE(at, std::string::npos) << line << "\n" << r.output;
      EXPECT_NE(r.output.substr(at, r.output.find('\n', at) - at).find(why), std::string::npos)
          << line << "\n"
          << r.output;
    }
  }
}

// A statement cancelled from another thread while the database computes it
// fails with the database's word for the cancel.
TEST_P(DatabaseAnswers, ACancelledStatementFails) {
  const bool pg = GetParam()->postgres;
  std::string program = R"(
c = connect(DSN)
cur = c.cursor()
done = threading.Event()
def cancel():
    # Until the statement has ended: the first cancel may come before the
    # statement reached the database.
    while not done.wait(0.2):
        cur.cancel()
t = threading.Thread(target=cancel)
t.start()
try:
    cur.execute("{endless}")
    print('rows', cur.fetchall())
except pyodbc.Error as e:
    print('error', ' '.join(str(a) for a in e.args).replace('\n', ' '))
done.set()
t.join()
print('after', run(c, 'select 1'))
)";
  program = Replace(program, "{endless}",
                    pg ? "select count(*) from generate_series(1, 2000000000)"
                       : "with recursive c(x) as (select 1 union all select x + 1 from c where x "
                         "< 20000000000) select count(*) from c");
  ClientResult r = Python(program);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Has(r, pg ? "error 57014" : "interrupted")) << r.output;
  EXPECT_TRUE(Has(r, "after rows [('1',)]\n")) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseAnswers,
                         ::testing::Values(&kSqlite, &kSqliteStep, &kPostgres, &kPostgresCursor),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
