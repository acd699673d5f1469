// Parameters through the driver's workers against a velsrv on loopback, in
// front of SQLite and of a private PostgreSQL: which C type binds to which
// SQL type, the checks before execution, values of every type stored and
// compared at the server, data at execution in many pieces, output and
// input/output parameters, and the server's parameter descriptions.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/odbc/connect/connect_api.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/diag/sql_error.h"
#include "driver/odbc/fetch/result_set.h"
#include "driver/odbc/fetch/stmt_fetch.h"
#include "driver/odbc/statement/cursor_name.h"
#include "driver/odbc/statement/data_at_exec.h"
#include "driver/odbc/statement/param_api.h"
#include "driver/odbc/statement/row_count.h"
#include "driver/odbc/statement/stmt_exec.h"
#include "driver/odbc/statement/stmt_handle.h"
#include "server/config/config.h"
#include "testing/base/temp_dir.h"
#include "testing/client_server/server_backends.h"
#include "testing/driver/conn_test_support.h"

namespace {

using States = std::vector<std::string>;

// What differs between the two databases.
struct Database {
  // Used for test names, and to choose between SQLite and PostgreSQL forms in the checks.
  const char* name;
  // The data source that ServerBackends registers for this database.
  const char* dsn;
  const char* uid;
  // Column types for binary and unbounded text in CREATE TABLE.
  const char* binary_type;
  const char* text_type;
  // A binary literal of the bytes 00 01 FF.
  const char* binary_literal;
  const char* bytes_length;  // the function giving a binary value's size
};
// One positional aggregate per database; the field order must match the struct.
const Database kSqlite{"sqlite", "VelParams", "ann", "BLOB", "TEXT", "X'0001FF'", "length"};
const Database kPostgres{"postgres", "VelParamsPg",        "postgres",    "BYTEA",
                         "TEXT",     "'\\x0001ff'::bytea", "octet_length"};

// A connected statement through the workers.
class Session : public ServerSession {
 public:
  // Opens a session on the database's DSN as its user; ok() reports whether the connection and
  // statement are ready.
  explicit Session(const Database& db) : ServerSession(db.dsn, db.uid) {}
  // Messages begin with the SQLSTATE (as in "S1000:[velsrv]..."), so their first five characters
  // are the state alone.
  States StatesOnly() {
    States out;
    for (const std::string& m : Messages()) out.push_back(m.substr(0, 5));
    return out;
  }
  // Runs a text without parameters; SQL_SUCCESS expected.
  void Run(const std::string& sql) {
    // Clears bindings left by earlier steps, then closes the cursor afterwards, so the same handle
    // can run the next text.
    SQLFreeStmtImpl(stmt(), SQL_RESET_PARAMS);
    SQLRETURN rc = SQLExecDirectImpl(stmt(), Text(sql.c_str()), SQL_NTS);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        << sql << ": " << testing::PrintToString(Messages());
    SQLFreeStmtImpl(stmt(), SQL_CLOSE);
  }
  // The rows a text changed, or -2 when it failed.
  long Changed(const std::string& sql) {
    SQLFreeStmtImpl(stmt(), SQL_RESET_PARAMS);
    SQLRETURN rc = SQLExecDirectImpl(stmt(), Text(sql.c_str()), SQL_NTS);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
      ADD_FAILURE() << sql << ": " << testing::PrintToString(Messages());
      return -2;
    }
    // Preset to -3, so a row count that was never written shows up as a value apart from -2
    // (failure).
    SQLLEN rows = -3;
    SQLRowCountImpl(stmt(), &rows);
    SQLFreeStmtImpl(stmt(), SQL_CLOSE);
    return static_cast<long>(rows);
  }
  SQLRETURN Bind(SQLUSMALLINT n, SQLSMALLINT io, SQLSMALLINT c_type, SQLSMALLINT sql_type,
                 SQLULEN size, SQLSMALLINT scale, void* value, SQLLEN buffer, SQLLEN* ind) {
    // Passes everything through unchanged, so tests drive SQLBindParameterImpl directly.
    return SQLBindParameterImpl(stmt(), n, io, c_type, sql_type, size, scale, value, buffer, ind);
  }
};

// Built during static initialization, before any test runs, registering both DSNs. Each test's
// SetUp calls Require for its own DSN before a session opens.
ServerBackends* const g_servers = AddServerBackends(kSqlite.dsn, kPostgres.dsn);

// Parameterized by a pointer to one of the two Database constants; db() dereferences it.
class ParamServerTest : public ::testing::TestWithParam<const Database*> {
 protected:
  void SetUp() override { g_servers->Require(GetParam()->dsn); }
  const Database& db() const { return *GetParam(); }
};

// The same for tests that need only one database.
class SqliteParamTest : public ParamServerTest {};
// These subclasses exist only so that the instantiations at the end can run them against a single
// database.
class PostgresParamTest : public ParamServerTest {};

// True when any message contains piece; used for message text, or for a state that may sit among
// other messages.
bool Contains(const States& messages, const std::string& piece) {
  for (const std::string& m : messages)
    if (m.find(piece) != std::string::npos) return true;
  return false;
}

TEST_P(SqliteParamTest, WhichCTypeBindsToWhichSqlType) {
  Session s(db());
  ASSERT_TRUE(s.ok()) << testing::PrintToString(s.Messages());
  struct Case {
    SQLSMALLINT c_type;
    SQLSMALLINT sql_type;
    const char* state;  // "" when the binding is taken
  };
  // The verdict comes at bind time; nothing is executed. Size and scale are 0, and every case
  // rebinds parameter 1 over the previous binding.
  const Case cases[] = {
      {SQL_C_CHAR, SQL_VARCHAR, ""},
      {SQL_C_CHAR, SQL_INTEGER, ""},
      {SQL_C_CHAR, SQL_DOUBLE, ""},
      {SQL_C_CHAR, SQL_DATE, ""},
      {SQL_C_CHAR, SQL_TIMESTAMP, ""},
      {SQL_C_CHAR, SQL_LONGVARBINARY, ""},
      {SQL_C_LONG, SQL_INTEGER, ""},
      {SQL_C_LONG, SQL_VARCHAR, ""},
      {SQL_C_LONG, SQL_DOUBLE, ""},
      {SQL_C_SHORT, SQL_SMALLINT, ""},
      {SQL_C_DOUBLE, SQL_DOUBLE, ""},
      {SQL_C_DOUBLE, SQL_INTEGER, ""},
      {SQL_C_FLOAT, SQL_DOUBLE, ""},
      {SQL_C_BIT, SQL_BIT, ""},
      {SQL_C_DATE, SQL_DATE, ""},
      {SQL_C_DATE, SQL_TIMESTAMP, ""},
      {SQL_C_TIMESTAMP, SQL_TIMESTAMP, ""},
      {SQL_C_TIMESTAMP, SQL_DATE, ""},
      {SQL_C_BINARY, SQL_LONGVARBINARY, ""},
      {SQL_C_BINARY, SQL_VARCHAR, ""},
      {SQL_C_DEFAULT, SQL_INTEGER, ""},
      // Binary columns take only text and bytes.
      {SQL_C_LONG, SQL_LONGVARBINARY, "07006"},
      {SQL_C_DOUBLE, SQL_LONGVARBINARY, "07006"},
      {SQL_C_DATE, SQL_LONGVARBINARY, "07006"},
      // Dates and times are no numbers, and numbers no dates.
      {SQL_C_DATE, SQL_INTEGER, "07006"},
      {SQL_C_TIME, SQL_DOUBLE, "07006"},
      {SQL_C_LONG, SQL_DATE, "07006"},
      {SQL_C_DOUBLE, SQL_TIMESTAMP, "07006"},
      {SQL_C_DATE, SQL_TIME, "07006"},
  };
  char buffer[64] = {};
  SQLLEN ind = 0;
  for (const Case& c : cases) {
    // A refused case must leave exactly the one SQLSTATE, not a state left over from an earlier
    // case.
    SQLRETURN rc =
        s.Bind(1, SQL_PARAM_INPUT, c.c_type, c.sql_type, 0, 0, buffer, sizeof buffer, &ind);
    std::string what = std::to_string(c.c_type) + " to " + std::to_string(c.sql_type);
    if (c.state[0] == '\0') {
      EXPECT_EQ(rc, SQL_SUCCESS) << what << testing::PrintToString(s.Messages());
    } else {
      EXPECT_EQ(rc, SQL_ERROR) << what;
      EXPECT_EQ(s.StatesOnly(), States{c.state}) << what;
    }
  }
}

TEST_P(SqliteParamTest, BindingRefusals) {
  Session s(db());
  ASSERT_TRUE(s.ok());
  char buffer[16] = {};
  SQLLEN ind = 0;
  struct Case {
    const char* what;
    SQLUSMALLINT number;
    SQLSMALLINT sql_type;
    SQLULEN size;
    SQLSMALLINT scale;
    SQLLEN buffer_length;
    const char* state;
  };
  // A size of 1 << 40 exceeds the type's limit; a buffer length of 1 << 33 needs more than 32
  // bits.
  const Case cases[] = {
      {"parameter 0", 0, SQL_VARCHAR, 10, 0, 16, "S1093"},
      {"a type the server lacks", 1, 123, 10, 0, 16, "S1C00"},
      {"a column size above the type's", 1, SQL_VARCHAR, SQLULEN{1} << 40, 0, 16, "S1104"},
      {"a buffer length the wire cannot carry", 1, SQL_VARCHAR, 10, 0, SQLLEN{1} << 33, "S1090"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.Bind(c.number, SQL_PARAM_INPUT, SQL_C_CHAR, c.sql_type, c.size, c.scale, buffer,
                     c.buffer_length, &ind),
              SQL_ERROR)
        << c.what;
    EXPECT_EQ(s.StatesOnly(), States{c.state}) << c.what;
  }
  // Wide text, as some applications bind it by default: the refusal says
  // which types were bound and what to bind instead.
  EXPECT_EQ(s.Bind(1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 10, 0, buffer, 16, &ind),
            SQL_ERROR);
  // Exactly one message, naming both the bound C type and SQL_C_CHAR as the alternative.
  std::vector<std::string> wide = s.Messages();
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_NE(wide[0].find("SQL_C_WCHAR"), std::string::npos) << wide[0];
  EXPECT_NE(wide[0].find("SQL_C_CHAR"), std::string::npos) << wide[0];
  // A call marked outstanding blocks even a valid binding, with S1010; the mark is cleared right
  // after.
  s.stmt()->pending = 1;
  EXPECT_EQ(s.Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, buffer, 16, &ind),
            SQL_ERROR);
  EXPECT_EQ(s.StatesOnly(), States{"S1010"});
  s.stmt()->pending = 0;
}

TEST_P(SqliteParamTest, ChecksBeforeExecution) {
  Session s(db());
  ASSERT_TRUE(s.ok());
  s.Run("CREATE TABLE checks (a VARCHAR(10), b VARCHAR(10))");
  char text[32] = "abc";
  char eleven[] = "abcdefghijk";
  SQLLEN nts = SQL_NTS;
  SQLLEN five = 5;
  SQLLEN bad = -7;
  struct Binding {
    SQLUSMALLINT number;
    void* value;
    SQLULEN size;
    SQLLEN* ind;
  };
  struct Case {
    const char* what;
    std::vector<Binding> bindings;
    const char* state;
    const char* text;
  };
  // Every failure here is found before anything is sent. The examples: eleven characters against a
  // column size of 10 give 22001, a null value with length 5 gives S1090, and a length of -7 gives
  // S1090.
  const Case cases[] = {
      {"only the second bound", {{2, text, 10, &nts}}, "07001", "parameter #1."},
      {"a text longer than its column",
       {{1, eleven, 10, &nts}, {2, text, 10, &nts}},
       "22001",
       "Parameter #1. Data truncated."},
      {"no value with a length",
       {{1, nullptr, 10, &five}, {2, text, 10, &nts}},
       "S1090",
       "pcbValue must equal SQL_NULL_DATA"},
      {"a negative length",
       {{1, text, 10, &bad}, {2, text, 10, &nts}},
       "S1090",
       "Invalid value stored in pcbValue."},
  };
  for (const Case& c : cases) {
    // Each case starts with no bindings, so "only the second bound" really leaves parameter 1
    // unbound.
    SQLFreeStmtImpl(s.stmt(), SQL_RESET_PARAMS);
    for (const Binding& b : c.bindings) {
      ASSERT_EQ(
          s.Bind(b.number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, b.size, 0, b.value, 32, b.ind),
          SQL_SUCCESS)
          << c.what;
    }
    EXPECT_EQ(SQLExecDirectImpl(s.stmt(), Text("INSERT INTO checks VALUES (?, ?)"), SQL_NTS),
              SQL_ERROR)
        << c.what;
    States messages = s.Messages();
    // One message per case, and its text must name the reason as well as the state.
    ASSERT_EQ(messages.size(), 1u) << c.what << testing::PrintToString(messages);
    EXPECT_EQ(messages[0].substr(0, 5), c.state) << c.what;
    EXPECT_TRUE(Contains(messages, c.text)) << c.what << ": " << messages[0];
  }
  // Nothing reached the table.
  EXPECT_EQ(s.Changed("UPDATE checks SET a = a"), 0);
}

TEST_P(SqliteParamTest, TheServerDescribesTheParameters) {
  Session s(db());
  ASSERT_TRUE(s.ok());
  s.Run("CREATE TABLE described (a INTEGER, b VARCHAR(20))");
  ASSERT_EQ(SQLPrepareImpl(s.stmt(), Text("INSERT INTO described VALUES (?, ?)"), SQL_NTS),
            SQL_SUCCESS);
  // Preset values that the calls must overwrite. A type of 0 or a scale of -1 would show a field
  // left unwritten.
  SQLSMALLINT count = -1;
  EXPECT_EQ(SQLNumParamsImpl(s.stmt(), &count), SQL_SUCCESS);
  EXPECT_EQ(count, 2);
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  SQLSMALLINT scale = -1;
  SQLSMALLINT nullable = -1;
  EXPECT_EQ(SQLDescribeParamImpl(s.stmt(), 2, &type, &size, &scale, &nullable), SQL_SUCCESS);
  EXPECT_NE(type, 0);
  EXPECT_GE(scale, 0);
  EXPECT_TRUE(nullable == SQL_NO_NULLS || nullable == SQL_NULLABLE ||
              nullable == SQL_NULLABLE_UNKNOWN);
  // Null output pointers are allowed; the description is then simply not returned.
  EXPECT_EQ(SQLDescribeParamImpl(s.stmt(), 1, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
  // Parameters are numbered from 1, so both 0 and 3 are outside the two this statement has.
  for (SQLUSMALLINT beyond : {0, 3}) {
    EXPECT_EQ(SQLDescribeParamImpl(s.stmt(), beyond, &type, &size, &scale, &nullable), SQL_ERROR);
    EXPECT_EQ(s.StatesOnly(), States{"S1093"}) << beyond;
  }
}

// One value of every C type, stored and then compared at the server with
// literals, so that what arrived is what the application bound.
TEST_P(ParamServerTest, ValuesOfEveryTypeArriveAsBound) {
  // Thirteen columns, bound in table order as parameters 1 to 13. Every value is stored and then
  // checked at the server against a literal.
  Session s(db());
  ASSERT_TRUE(s.ok()) << testing::PrintToString(s.Messages());
  s.Run(
      "CREATE TABLE typed (id INTEGER, i INTEGER, sm SMALLINT, ti SMALLINT, bt SMALLINT, "
      "d DOUBLE PRECISION, r REAL, c VARCHAR(40), bin " +
      std::string(db().binary_type) + ", dt DATE, tm TIME, ts TIMESTAMP, dflt INTEGER)");
  SQLINTEGER id = 1;
  SQLINTEGER i = -123456;
  SQLSMALLINT sm = -1234;
  SQLSCHAR ti = -5;
  unsigned char bt = 1;
  double d = 1234.5;
  float r = 0.25f;
  char c[41] = "it's a text";
  // Contains a zero byte, so its length must come from the indicator (3), not from a terminator.
  unsigned char bin[3] = {0x00, 0x01, 0xFF};
  DATE_STRUCT dt{2024, 2, 29};
  TIME_STRUCT tm{23, 59, 58};
  TIMESTAMP_STRUCT ts{1999, 12, 31, 12, 34, 56, 0};
  SQLINTEGER dflt = 77;
  SQLLEN nts = SQL_NTS;
  SQLLEN three = 3;
  SQLLEN zero = 0;
  struct Binding {
    SQLSMALLINT c_type;
    SQLSMALLINT sql_type;
    SQLULEN size;
    void* value;
    SQLLEN* ind;
  };
  // Every binding passes a buffer length of 41. Only the text uses it, with SQL_NTS, while the
  // binary takes its length from the indicator.
  const Binding bindings[] = {
      {SQL_C_SLONG, SQL_INTEGER, 0, &id, nullptr},
      {SQL_C_LONG, SQL_INTEGER, 0, &i, &zero},
      {SQL_C_SHORT, SQL_SMALLINT, 0, &sm, nullptr},
      {SQL_C_STINYINT, SQL_SMALLINT, 0, &ti, nullptr},
      {SQL_C_BIT, SQL_SMALLINT, 0, &bt, nullptr},
      {SQL_C_DOUBLE, SQL_DOUBLE, 0, &d, nullptr},
      {SQL_C_FLOAT, SQL_DOUBLE, 0, &r, nullptr},
      {SQL_C_CHAR, SQL_VARCHAR, 40, c, &nts},
      {SQL_C_BINARY, SQL_LONGVARBINARY, 0, bin, &three},
      {SQL_C_DATE, SQL_DATE, 0, &dt, nullptr},
      {SQL_C_TIME, SQL_TIME, 0, &tm, nullptr},
      {SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0, &ts, nullptr},
      {SQL_C_DEFAULT, SQL_INTEGER, 0, &dflt, nullptr},
  };
  // Counts the parameter number as the loop walks the bindings, starting at 1.
  SQLUSMALLINT n = 0;
  for (const Binding& b : bindings) {
    ++n;
    ASSERT_EQ(s.Bind(n, SQL_PARAM_INPUT, b.c_type, b.sql_type, b.size, 0, b.value, 41, b.ind),
              SQL_SUCCESS)
        << n << testing::PrintToString(s.Messages());
  }
  const char* insert = "INSERT INTO typed VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  ASSERT_EQ(SQLPrepareImpl(s.stmt(), Text(insert), SQL_NTS), SQL_SUCCESS)
      << testing::PrintToString(s.Messages());
  ASSERT_EQ(SQLExecuteImpl(s.stmt()), SQL_SUCCESS) << testing::PrintToString(s.Messages());
  SQLLEN rows = 0;
  EXPECT_EQ(SQLRowCountImpl(s.stmt(), &rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 1);

  // The same bindings once more, all NULL, by direct execution.
  id = 2;
  SQLLEN null_data = SQL_NULL_DATA;
  n = 1;
  for (const Binding& b : bindings) {
    if (n > 1) {
      ASSERT_EQ(
          s.Bind(n, SQL_PARAM_INPUT, b.c_type, b.sql_type, b.size, 0, b.value, 41, &null_data),
          SQL_SUCCESS);
    }
    ++n;
  }
  // The same INSERT runs again, this time without a separate prepare, to show that direct
  // execution carries the same bindings.
  ASSERT_EQ(SQLExecDirectImpl(s.stmt(), Text(insert), SQL_NTS), SQL_SUCCESS)
      << testing::PrintToString(s.Messages());

  // SQLite keeps a timestamp as the text its driver wrote, fraction and all.
  std::string ts_condition = db().name == std::string("sqlite")
                                 ? "substr(ts, 1, 19) = '1999-12-31 12:34:56'"
                                 : "ts = '1999-12-31 12:34:56'::timestamp";
  std::string dt_literal =
      db().name == std::string("sqlite") ? "'2024-02-29'" : "'2024-02-29'::date";
  std::string tm_literal = db().name == std::string("sqlite") ? "'23:59:58'" : "'23:59:58'::time";
  // Each condition must match row 1 exactly once. The text's apostrophe is doubled inside the SQL
  // literal.
  const std::string stored[] = {"i = -123456",
                                "sm = -1234",
                                "ti = -5",
                                "bt = 1",
                                "d = 1234.5",
                                "r = 0.25",
                                "c = 'it''s a text'",
                                "bin = " + std::string(db().binary_literal),
                                "dt = " + dt_literal,
                                "tm = " + tm_literal,
                                ts_condition,
                                "dflt = 77"};
  for (const std::string& condition : stored)
    EXPECT_EQ(s.Changed("UPDATE typed SET id = id WHERE id = 1 AND " + condition), 1) << condition;
  // Row 2 must hold NULL in every column except the key.
  EXPECT_EQ(s.Changed("UPDATE typed SET id = id WHERE id = 2 AND i IS NULL AND sm IS NULL AND "
                      "ti IS NULL AND bt IS NULL AND d IS NULL AND r IS NULL AND c IS NULL AND "
                      "bin IS NULL AND dt IS NULL AND tm IS NULL AND ts IS NULL AND dflt IS NULL"),
            1);
}

// What applications bind beyond the plain types: 64-bit integers, texts
// longer than the backend driver's nominal varchar size, and decimals.
TEST_P(ParamServerTest, WideIntegersLongTextsAndDecimals) {
  Session s(db());
  ASSERT_TRUE(s.ok());
  s.Run("CREATE TABLE wide (n INTEGER, big BIGINT, t " + std::string(db().text_type) +
        ", v VARCHAR(80000), d DECIMAL(20, 4), num NUMERIC(12, 2))");
  SQLINTEGER n = 1;
  // Its magnitude is 2^53 + 1, which a double cannot represent exactly, so equality at the server
  // shows the value did not pass through floating point.
  int64_t big = -9007199254740993;
  // 2^32, one beyond the unsigned 32-bit range.
  uint64_t ubig = 4294967296u;
  std::string text(70000, 'x');
  // The last character differs from the rest, so the check can show the text's end arrived.
  text[69999] = 'y';
  char decimal[] = "1234567890123.4567";
  char numeric[] = "-12.5";
  SQLLEN nts = SQL_NTS;
  ASSERT_EQ(s.Bind(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &n, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(s.Bind(2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &big, 0, nullptr),
            SQL_SUCCESS)
      << testing::PrintToString(s.Messages());
  // The same 70000-character text is bound as parameter 3 (long text) and parameter 4
  // (VARCHAR(80000)), with the column size taken from its length.
  for (SQLSMALLINT sql_type : {SQL_LONGVARCHAR, SQL_VARCHAR}) {
    ASSERT_EQ(s.Bind(sql_type == SQL_VARCHAR ? 4 : 3, SQL_PARAM_INPUT, SQL_C_CHAR, sql_type,
                     text.size(), 0, text.data(), 0, &nts),
              SQL_SUCCESS)
        << sql_type << testing::PrintToString(s.Messages());
  }
  ASSERT_EQ(s.Bind(5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 20, 4, decimal, 0, &nts),
            SQL_SUCCESS)
      << testing::PrintToString(s.Messages());
  ASSERT_EQ(s.Bind(6, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 12, 2, numeric, 0, &nts),
            SQL_SUCCESS)
      << testing::PrintToString(s.Messages());
  ASSERT_EQ(
      SQLExecDirectImpl(s.stmt(), Text("INSERT INTO wide VALUES (?, ?, ?, ?, ?, ?)"), SQL_NTS),
      SQL_SUCCESS)
      << testing::PrintToString(s.Messages());
  // The second row keeps every binding except parameter 2, which now carries the unsigned value,
  // and the new key.
  n = 2;
  ASSERT_EQ(s.Bind(2, SQL_PARAM_INPUT, SQL_C_UBIGINT, SQL_BIGINT, 0, 0, &ubig, 0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(
      SQLExecDirectImpl(s.stmt(), Text("INSERT INTO wide VALUES (?, ?, ?, ?, ?, ?)"), SQL_NTS),
      SQL_SUCCESS)
      << testing::PrintToString(s.Messages());
  const std::string length = db().name == std::string("sqlite") ? "length" : "char_length";
  const std::string stored[] = {
      "n = 1 AND big = -9007199254740993",
      "n = 2 AND big = 4294967296",
      length + "(t) = 70000 AND " + length + "(v) = 70000 AND substr(v, 70000, 1) = 'y'",
      "d = 1234567890123.4567 AND num = -12.5",
  };
  // At least one row, because the text and decimal conditions hold for both inserted rows.
  for (const std::string& condition : stored)
    EXPECT_GE(s.Changed("UPDATE wide SET n = n WHERE " + condition), 1) << condition;
  // A 64-bit integer only goes to the server.
  EXPECT_EQ(s.Bind(2, SQL_PARAM_OUTPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &big, 0, nullptr),
            SQL_ERROR);
  EXPECT_EQ(s.StatesOnly(), States{"07006"});
}

// As PHP binds: with the type and size SQLDescribeParam gave. The size is
// what the database takes, not its ODBC driver's nominal maximum (8190
// characters for psqlODBC's text, 65536 for SQLite's), or a longer value
// would be refused before it is sent.
TEST_P(ParamServerTest, ATextTakesTheSizeItsParameterIsDescribedWith) {
  Session s(db());
  ASSERT_TRUE(s.ok());
  s.Run("CREATE TABLE described_text (t " + std::string(db().text_type) + ")");
  ASSERT_EQ(SQLPrepareImpl(s.stmt(), Text("INSERT INTO described_text VALUES (?)"), SQL_NTS),
            SQL_SUCCESS)
      << testing::PrintToString(s.Messages());
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  SQLSMALLINT scale = 0;
  SQLSMALLINT nullable = 0;
  // The described size must be at least 70000; binding with it then lets a 70000-character value
  // through the driver's checks.
  ASSERT_EQ(SQLDescribeParamImpl(s.stmt(), 1, &type, &size, &scale, &nullable), SQL_SUCCESS);
  EXPECT_GE(size, 70000u) << type;
  std::string text(70000, 'p');
  SQLLEN nts = SQL_NTS;
  ASSERT_EQ(s.Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, type, size, scale, text.data(), 0, &nts),
            SQL_SUCCESS)
      << testing::PrintToString(s.Messages());
  ASSERT_EQ(SQLExecuteImpl(s.stmt()), SQL_SUCCESS) << testing::PrintToString(s.Messages());
  const std::string length = db().name == std::string("sqlite") ? "length" : "char_length";
  EXPECT_EQ(s.Changed("UPDATE described_text SET t = t WHERE " + length + "(t) = 70000"), 1);
}

// A prepared query keeps the description its prepare gave, as the backend
// gave it then (SQLite can only guess an expression's type before it makes
// a row, and guesses text), and every value reads whole in that form,
// whatever the backend says of the column once it ran: as a text and as a
// number, again and again, and after data at execution.
TEST_P(ParamServerTest, APreparedQueryKeepsItsPreparedDescription) {
  Session s(db());
  ASSERT_TRUE(s.ok());
  // One query with a parameter and one without, so the kept description is shown in both cases.
  struct Case {
    const char* sql;
    bool parameter;
  } cases[] = {{"SELECT length(?)", true}, {"SELECT length('abc')", false}};
  char value[] = "abc";
  SQLLEN nts = SQL_NTS;
  // Returns the SQL type the driver now gives column 1.
  auto described = [&] {
    SQLSMALLINT type = 0;
    EXPECT_EQ(
        SQLDescribeColImpl(s.stmt(), 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
        SQL_SUCCESS);
    return type;
  };
  // The value of the one row, read as text or as a number.
  auto read_one = [&](bool as_text) {
    EXPECT_EQ(SQLFetchImpl(s.stmt()), SQL_SUCCESS) << testing::PrintToString(s.Messages());
    std::string read;
    if (as_text) {
      char text[32] = {};
      SQLLEN length = 0;
      EXPECT_EQ(SQLGetDataImpl(s.stmt(), 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
      // The reported length must equal the terminated text; for "3" that is 1.
      EXPECT_EQ(length, static_cast<SQLLEN>(std::strlen(text)));
      read = text;
    } else {
      SQLINTEGER n = 0;
      EXPECT_EQ(SQLGetDataImpl(s.stmt(), 1, SQL_C_LONG, &n, 0, nullptr), SQL_SUCCESS);
      read = std::to_string(n);
    }
    EXPECT_EQ(SQLFreeStmtImpl(s.stmt(), SQL_CLOSE), SQL_SUCCESS);
    return read;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    SQLFreeStmtImpl(s.stmt(), SQL_RESET_PARAMS);
    ASSERT_EQ(SQLPrepareImpl(s.stmt(), Text(c.sql), SQL_NTS), SQL_SUCCESS);
    // Captured right after the prepare; every later execution must report the same type.
    const SQLSMALLINT prepared = described();
    // SQLite knows the type of length(?) only once it made a row.
    if (c.parameter && db().name == std::string("sqlite")) {
      EXPECT_EQ(prepared, SQL_VARCHAR);
    }
    if (c.parameter) {
      ASSERT_EQ(s.Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 3, 0, value, 4, &nts),
                SQL_SUCCESS);
    }
    // Alternating text, number, text, so a read in one form does not change how the next execution
    // reads.
    for (bool as_text : {true, false, true}) {
      ASSERT_EQ(SQLExecuteImpl(s.stmt()), SQL_SUCCESS) << testing::PrintToString(s.Messages());
      EXPECT_EQ(described(), prepared);
      EXPECT_EQ(read_one(as_text), "3") << as_text;
    }
  }
  ASSERT_EQ(SQLPrepareImpl(s.stmt(), Text("SELECT length(?)"), SQL_NTS), SQL_SUCCESS);
  // SQL_DATA_AT_EXEC: the execution stops with SQL_NEED_DATA. The first SQLParamData names the
  // parameter, SQLPutData sends "abcd", and the second SQLParamData runs the query.
  SQLLEN at_exec = SQL_DATA_AT_EXEC;
  ASSERT_EQ(s.Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, value, 0, &at_exec),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecuteImpl(s.stmt()), SQL_NEED_DATA) << testing::PrintToString(s.Messages());
  SQLPOINTER token = nullptr;
  ASSERT_EQ(SQLParamDataImpl(s.stmt(), &token), SQL_NEED_DATA)
      << testing::PrintToString(s.Messages());
  ASSERT_EQ(SQLPutDataImpl(s.stmt(), Text("abcd"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLParamDataImpl(s.stmt(), &token), SQL_SUCCESS)
      << testing::PrintToString(s.Messages());
  EXPECT_EQ(read_one(true), "4");
}

TEST_P(ParamServerTest, TextLengthsFromTheIndicator) {
  Session s(db());
  ASSERT_TRUE(s.ok());
  s.Run("CREATE TABLE texts (n INTEGER, t VARCHAR(20))");
  char value[] = "abcdef";
  SQLINTEGER n = 0;
  struct Case {
    SQLLEN ind;
    bool no_indicator;
    const char* stored;
  };
  // The buffer holds "abcdef". SQL_NTS sends all six characters, 3 sends "abc", 0 sends an empty
  // text, and a null indicator pointer makes the driver read to the terminator.
  const Case cases[] = {
      {SQL_NTS, false, "abcdef"},
      {3, false, "abc"},
      {0, false, ""},
      {0, true, "abcdef"},  // no indicator: a terminated text
  };
  for (const Case& c : cases) {
    // A new key for each case, so each check finds only its own row.
    ++n;
    SQLLEN ind = c.ind;
    ASSERT_EQ(s.Bind(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &n, 0, nullptr),
              SQL_SUCCESS);
    // Buffer length 7 is the six characters plus the terminator.
    ASSERT_EQ(s.Bind(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, value, 7,
                     c.no_indicator ? nullptr : &ind),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirectImpl(s.stmt(), Text("INSERT INTO texts VALUES (?, ?)"), SQL_NTS),
              SQL_SUCCESS)
        << n << testing::PrintToString(s.Messages());
    EXPECT_EQ(s.Changed("UPDATE texts SET n = n WHERE n = " + std::to_string(n) + " AND t = '" +
                        c.stored + "'"),
              1)
        << n;
  }
  EXPECT_STREQ(value, "abcdef");  // the application's buffer is left alone
}

// Pieces of every size: a text and a binary value above 1 MB, a piece above
// the size of one request, and a number, all at execution.
TEST_P(ParamServerTest, DataAtExecutionInManyPieces) {
  Session s(db());
  ASSERT_TRUE(s.ok());
  s.Run("CREATE TABLE pieces (id INTEGER, t " + std::string(db().text_type) + ", b " +
        db().binary_type + ", n INTEGER)");
  SQLINTEGER id = 1;
  // The text announces its total length as 0; the other two give no length at all.
  SQLLEN long_text = SQL_LEN_DATA_AT_EXEC(0);
  SQLLEN long_binary = SQL_DATA_AT_EXEC;
  SQLLEN number_ind = SQL_DATA_AT_EXEC;
  // Distinct addresses serve as the bound values. SQLParamData hands back the bound pointer, which
  // tells the test which parameter is asked for.
  char token_t = 't';
  char token_b = 'b';
  char token_n = 'n';
  ASSERT_EQ(s.Bind(1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(s.Bind(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, &token_t, 0, &long_text),
            SQL_SUCCESS)
      << testing::PrintToString(s.Messages());
  ASSERT_EQ(
      s.Bind(3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0, &token_b, 0, &long_binary),
      SQL_SUCCESS);
  ASSERT_EQ(s.Bind(4, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &token_n, 0, &number_ind),
            SQL_SUCCESS);
  ASSERT_EQ(SQLPrepareImpl(s.stmt(), Text("INSERT INTO pieces VALUES (?, ?, ?, ?)"), SQL_NTS),
            SQL_SUCCESS)
      << testing::PrintToString(s.Messages());
  ASSERT_EQ(SQLExecuteImpl(s.stmt()), SQL_NEED_DATA) << testing::PrintToString(s.Messages());

  // 5 + 40000 + 1100000 + 5 = 1140010 characters, one piece above 1 MB.
  const std::string text_pieces[] = {"head-", std::string(40000, 'x'), std::string(1100000, 'y'),
                                     "-tail"};
  std::string binary(1200000, '\0');
  // Byte k is k % 251, so a byte that lands in the wrong place changes the checked values.
  for (size_t k = 0; k < binary.size(); ++k) binary[k] = static_cast<char>(k % 251);
  SQLINTEGER number = 4242;

  SQLPOINTER token = nullptr;
  ASSERT_EQ(SQLParamDataImpl(s.stmt(), &token), SQL_NEED_DATA)
      << testing::PrintToString(s.Messages());
  EXPECT_EQ(token, &token_t);
  // Before a piece, the next parameter cannot be asked for.
  for (const std::string& piece : text_pieces) {
    ASSERT_EQ(SQLPutDataImpl(s.stmt(), const_cast<char*>(piece.data()),
                             static_cast<SQLLEN>(piece.size())),
              SQL_SUCCESS)
        << testing::PrintToString(s.Messages());
  }
  ASSERT_EQ(SQLParamDataImpl(s.stmt(), &token), SQL_NEED_DATA);
  EXPECT_EQ(token, &token_b);
  // Four pieces: three of 300001 bytes and a last one of 1200000 - 900003 = 299997.
  for (size_t at = 0; at < binary.size(); at += 300001) {
    SQLLEN n = static_cast<SQLLEN>(std::min<size_t>(300001, binary.size() - at));
    ASSERT_EQ(SQLPutDataImpl(s.stmt(), &binary[at], n), SQL_SUCCESS)
        << testing::PrintToString(s.Messages());
  }
  ASSERT_EQ(SQLParamDataImpl(s.stmt(), &token), SQL_NEED_DATA);
  EXPECT_EQ(token, &token_n);
  // The length is 0; the value is a fixed-size integer.
  ASSERT_EQ(SQLPutDataImpl(s.stmt(), &number, 0), SQL_SUCCESS);
  // A number comes in one piece.
  EXPECT_EQ(SQLPutDataImpl(s.stmt(), &number, 0), SQL_ERROR);
  EXPECT_EQ(s.StatesOnly(), States{"22003"});
  // The last SQLParamData, with no parameter still waiting, runs the insert.
  ASSERT_EQ(SQLParamDataImpl(s.stmt(), &token), SQL_SUCCESS)
      << testing::PrintToString(s.Messages());
  SQLLEN rows = 0;
  EXPECT_EQ(SQLRowCountImpl(s.stmt(), &rows), SQL_SUCCESS);
  EXPECT_EQ(rows, 1);
  // The execution is over.
  EXPECT_EQ(SQLParamDataImpl(s.stmt(), &token), SQL_ERROR);
  EXPECT_EQ(s.StatesOnly(), States{"S1010"});

  size_t text_length = 0;
  for (const std::string& piece : text_pieces) text_length += piece.size();
  std::string length = db().bytes_length;
  // The checks land on the seams. Position 6 is the first 'x' after the five-character "head-",
  // positions 40005 and 40006 are the last 'x' and the first 'y', and the last six characters are
  // "y-tail".
  EXPECT_EQ(s.Changed("UPDATE pieces SET id = id WHERE id = 1 AND length(t) = " +
                      std::to_string(text_length) +
                      " AND substr(t, 1, 6) = 'head-x' AND substr(t, 40005, 2) = 'xy' AND "
                      "substr(t, " +
                      std::to_string(text_length - 5) + ", 6) = 'y-tail' AND " + length +
                      "(b) = " + std::to_string(binary.size()) + " AND n = 4242"),
            1);
  // The bytes themselves: the first and the last three.
  std::string tail_literal = db().name == std::string("sqlite") ? "X'" : "'\\x";
  const char* hex = "0123456789ABCDEF";
  // The last three byte positions, 1199997 to 1199999, hold 217, 218 and 219, so the SQLite
  // literal is X'D9DADB'.
  for (size_t k = binary.size() - 3; k < binary.size(); ++k) {
    auto v = static_cast<unsigned char>(binary[k]);
    tail_literal += hex[v >> 4];
    tail_literal += hex[v & 15];
  }
  tail_literal += db().name == std::string("sqlite") ? "'" : "'::bytea";
  // 1-based start binary.size() - 2 = 1199998, covering the same three bytes.
  std::string tail_expr = db().name == std::string("sqlite")
                              ? "substr(b, " + std::to_string(binary.size() - 2) + ", 3)"
                              : "substring(b from " + std::to_string(binary.size() - 2) + " for 3)";
  EXPECT_EQ(
      s.Changed("UPDATE pieces SET id = id WHERE id = 1 AND " + tail_expr + " = " + tail_literal),
      1);
}

// One execution's parameter values meet one limit, whether they travel in
// the execution's request or as data at execution, and a statement too long
// for a request is refused with the bound it passed: each failure says why,
// and the connection goes on.
TEST_P(ParamServerTest, BigRequestsMeetClearLimitsAndTheConnectionGoesOn) {
  // One bound for an execution's parameter bytes, whether they go inline or as pieces.
  constexpr size_t kLimit = velsrv::kMaxParamBytes;
  const velsrv::ServerConfig defaults;
  Session s(db());
  ASSERT_TRUE(s.ok());
  // Closes the cursor, drops the bindings and runs SELECT 1, which must succeed, to show the
  // connection survived the failure.
  auto still_answers = [&] {
    SQLFreeStmtImpl(s.stmt(), SQL_CLOSE);
    SQLFreeStmtImpl(s.stmt(), SQL_RESET_PARAMS);
    s.Run("SELECT 1");
  };
  // The text alone is as long as max_request_bytes, so the request carrying it exceeds that bound.
  const std::string sql = "SELECT '" + std::string(defaults.max_request_bytes, 's') + "'";
  EXPECT_EQ(SQLExecDirectImpl(s.stmt(), Text(sql.c_str()), SQL_NTS), SQL_ERROR);
  std::vector<std::string> why = s.Messages();
  ASSERT_EQ(why.size(), 1u);
  // The reported request size is the statement's length plus 35 bytes, and the message quotes the
  // configured bound.
  EXPECT_NE(why[0].find("S1000:[velsrv]The request is " + std::to_string(sql.size() + 35) +
                        " bytes, more than the server takes (max_request_bytes = " +
                        std::to_string(defaults.max_request_bytes) + ")"),
            std::string::npos)
      << why[0];
  still_answers();

  std::string value(kLimit + 1, 'p');
  struct Case {
    bool at_exec;
    size_t length;
  } cases[] = {{false, kLimit}, {false, kLimit + 1}, {true, kLimit}, {true, kLimit + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.at_exec ? "at execution, " : "inline, ") + std::to_string(c.length));
    SQLLEN ind = c.at_exec ? SQL_LEN_DATA_AT_EXEC(0) : static_cast<SQLLEN>(c.length);
    // The column size is twice the limit, so the bind-time size check does not refuse first and
    // the limit is met only when the data travels.
    ASSERT_EQ(s.Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 2 * kLimit, 0, value.data(),
                     0, &ind),
              SQL_SUCCESS)
        << testing::PrintToString(s.Messages());
    SQLRETURN rc = SQLExecDirectImpl(s.stmt(), Text("SELECT length(?)"), SQL_NTS);
    if (c.at_exec) {
      ASSERT_EQ(rc, SQL_NEED_DATA) << testing::PrintToString(s.Messages());
      SQLPOINTER token = nullptr;
      ASSERT_EQ(SQLParamDataImpl(s.stmt(), &token), SQL_NEED_DATA);
      constexpr size_t kPiece = 1u << 20;
      rc = SQL_SUCCESS;
      // Sends 1 MiB pieces and stops at the first piece that fails. The closing SQLParamData is
      // called only when every piece was accepted.
      for (size_t at = 0; at < c.length && rc == SQL_SUCCESS; at += kPiece)
        rc = SQLPutDataImpl(s.stmt(), value.data() + at,
                            static_cast<SQLLEN>(std::min(kPiece, c.length - at)));
      if (rc == SQL_SUCCESS) rc = SQLParamDataImpl(s.stmt(), &token);
    }
    if (c.length <= kLimit) {
      ASSERT_EQ(rc, SQL_SUCCESS) << testing::PrintToString(s.Messages());
      SQLINTEGER n = 0;
      EXPECT_EQ(SQLFetchImpl(s.stmt()), SQL_SUCCESS) << testing::PrintToString(s.Messages());
      EXPECT_EQ(SQLGetDataImpl(s.stmt(), 1, SQL_C_LONG, &n, 0, nullptr), SQL_SUCCESS);
      EXPECT_EQ(static_cast<size_t>(n), c.length);
    } else {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(s.Messages(),
                States{"22001:[velsrv]Maximum parameter data length exceeded: an execution's "
                       "parameter values hold 64 MB at most."});
    }
    // A failed data-at-execution sequence is cancelled so that still_answers can use the statement
    // again.
    if (c.at_exec && rc == SQL_ERROR) SQLCancelImpl(s.stmt());
    still_answers();
  }
}

TEST_P(ParamServerTest, DataAtExecutionOutOfOrder) {
  Session s(db());
  ASSERT_TRUE(s.ok());
  s.Run("CREATE TABLE sequence (t VARCHAR(50), u VARCHAR(50))");
  SQLLEN at_exec = SQL_DATA_AT_EXEC;
  char token = 0;
  // Both parameters share one token; this test checks the order of calls, not which parameter is
  // named.
  ASSERT_EQ(s.Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 50, 0, &token, 0, &at_exec),
            SQL_SUCCESS);
  ASSERT_EQ(s.Bind(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 50, 0, &token, 0, &at_exec),
            SQL_SUCCESS);
  // SQLPutData before any parameter was named, then SQLParamData twice.
  EXPECT_EQ(SQLExecDirectImpl(s.stmt(), Text("INSERT INTO sequence VALUES (?, ?)"), SQL_NTS),
            SQL_NEED_DATA);
  // No parameter has been named yet, so SQLPutData is out of sequence.
  EXPECT_EQ(SQLPutDataImpl(s.stmt(), Text("x"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(s.StatesOnly(), States{"S1010"});
  SQLPOINTER got = nullptr;
  ASSERT_EQ(SQLParamDataImpl(s.stmt(), &got), SQL_NEED_DATA);
  // A negative length is no length.
  EXPECT_EQ(SQLPutDataImpl(s.stmt(), Text("x"), -7), SQL_ERROR);
  EXPECT_EQ(s.StatesOnly(), States{"S1090"});
  EXPECT_EQ(SQLParamDataImpl(s.stmt(), &got), SQL_ERROR);
  EXPECT_EQ(s.StatesOnly(), States{"S1010"});
  // A new execution starts over; NULL and a terminated text go as pieces.
  SQLFreeStmtImpl(s.stmt(), SQL_CLOSE);
  EXPECT_EQ(SQLExecDirectImpl(s.stmt(), Text("INSERT INTO sequence VALUES (?, ?)"), SQL_NTS),
            SQL_NEED_DATA)
      << testing::PrintToString(s.Messages());
  ASSERT_EQ(SQLParamDataImpl(s.stmt(), &got), SQL_NEED_DATA);
  // SQL_NULL_DATA sent as a piece makes the first parameter NULL.
  ASSERT_EQ(SQLPutDataImpl(s.stmt(), nullptr, SQL_NULL_DATA), SQL_SUCCESS);
  ASSERT_EQ(SQLParamDataImpl(s.stmt(), &got), SQL_NEED_DATA);
  ASSERT_EQ(SQLPutDataImpl(s.stmt(), Text("second"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLParamDataImpl(s.stmt(), &got), SQL_SUCCESS) << testing::PrintToString(s.Messages());
  EXPECT_EQ(s.Changed("UPDATE sequence SET u = u WHERE t IS NULL AND u = 'second'"), 1);
}

// Output, input/output and return values of PostgreSQL routines.
TEST_P(PostgresParamTest, OutputAndInputOutputParameters) {
  Session s(db());
  ASSERT_TRUE(s.ok());
  s.Run(
      "CREATE OR REPLACE FUNCTION vel_twice(x integer) RETURNS integer AS "
      "'SELECT x * 2' LANGUAGE SQL");
  s.Run(
      "CREATE OR REPLACE FUNCTION vel_grow(INOUT n integer, INOUT t varchar) AS "
      "$$ BEGIN n := n + 1; t := t || '-grown'; END $$ LANGUAGE plpgsql");

  SQLINTEGER result = 0;
  // Preset to 99, so the checks show that the indicator was written with 4, the size of an
  // SQLINTEGER.
  SQLLEN result_ind = 99;
  SQLINTEGER x = 21;
  SQLLEN x_ind = 0;
  ASSERT_EQ(s.Bind(1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &result, 0, &result_ind),
            SQL_SUCCESS);
  ASSERT_EQ(s.Bind(2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &x, 0, &x_ind), SQL_SUCCESS);
  SQLRETURN rc = SQLExecDirectImpl(s.stmt(), Text("{? = call vel_twice(?)}"), SQL_NTS);
  ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
      << testing::PrintToString(s.Messages());
  EXPECT_EQ(result, 42);
  EXPECT_EQ(result_ind, 4);
  SQLFreeStmtImpl(s.stmt(), SQL_CLOSE);
  // New values, a NULL among them.
  struct Run {
    SQLINTEGER x;
    SQLLEN x_ind;
    SQLINTEGER result;
    SQLLEN result_ind;
  };
  // The NULL input gives a NULL result. The buffer keeps its preset -1, and the indicator is
  // written with SQL_NULL_DATA.
  for (const Run& run :
       {Run{5, 0, 10, 4}, Run{0, SQL_NULL_DATA, -1, SQL_NULL_DATA}, Run{-8, 0, -16, 4}}) {
    x = run.x;
    x_ind = run.x_ind;
    result = -1;
    result_ind = 99;
    rc = SQLExecDirectImpl(s.stmt(), Text("{? = call vel_twice(?)}"), SQL_NTS);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)
        << run.x << testing::PrintToString(s.Messages());
    EXPECT_EQ(result, run.result) << run.x;
    EXPECT_EQ(result_ind, run.result_ind) << run.x;
    SQLFreeStmtImpl(s.stmt(), SQL_CLOSE);
  }
  SQLFreeStmtImpl(s.stmt(), SQL_RESET_PARAMS);

  struct Case {
    const char* what;
    SQLLEN buffer;
    const char* input;
    const char* returned;  // what the application's buffer holds
    SQLLEN length;         // and its indicator
    SQLRETURN code;
  };
  // "abcdefghij-grown" is 16 characters. With an 8-byte buffer, the answer is cut to 7 characters
  // plus a terminator, with 01004.
  const Case cases[] = {
      {"room enough", 32, "abc", "abc-grown", 9, SQL_SUCCESS},
      // The value is longer than its buffer: the copy that goes out holds
      // the whole of it, and the answer is cut to the buffer.
      {"an input longer than the buffer", 8, "abcdefghij", "abcdefg", 16, SQL_SUCCESS_WITH_INFO},
  };
  for (const Case& c : cases) {
    SQLINTEGER n = 5;
    char text[64] = {};
    // Every byte but the last becomes '#', then the input is copied over the start. The bytes past
    // c.buffer must still match this snapshot afterwards.
    std::memset(text, '#', sizeof text - 1);
    std::memcpy(text, c.input, std::strlen(c.input));
    const std::string before(text, sizeof text);
    // The indicator gives the input's full length (10 in the short-buffer case), so all of it is
    // sent even where it exceeds the buffer.
    SQLLEN text_ind = static_cast<SQLLEN>(std::strlen(c.input));
    SQLLEN n_ind = 0;
    ASSERT_EQ(s.Bind(1, SQL_PARAM_INPUT_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &n, 0, &n_ind),
              SQL_SUCCESS);
    ASSERT_EQ(s.Bind(2, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, text, c.buffer,
                     &text_ind),
              SQL_SUCCESS);
    rc = SQLExecDirectImpl(s.stmt(), Text("{call vel_grow(?, ?)}"), SQL_NTS);
    EXPECT_EQ(rc, c.code) << c.what << testing::PrintToString(s.Messages());
    EXPECT_EQ(n, 6) << c.what;
    EXPECT_STREQ(text, c.returned) << c.what;
    // Nothing past the buffer.
    EXPECT_EQ(std::string(text + c.buffer, sizeof text - c.buffer), before.substr(c.buffer))
        << c.what;
    if (c.code == SQL_SUCCESS_WITH_INFO) {
      EXPECT_TRUE(Contains(s.StatesOnly(), "01004")) << c.what;
      // On truncation, the indicator gives a length at least as large as the buffer, not the
      // length of what was copied.
      EXPECT_GE(text_ind, c.buffer) << c.what;
    } else {
      EXPECT_EQ(text_ind, c.length) << c.what;
    }
    SQLFreeStmtImpl(s.stmt(), SQL_CLOSE);
  }
}

// Each instantiation names its tests after the database, from the Database name field.
INSTANTIATE_TEST_SUITE_P(Databases, ParamServerTest, ::testing::Values(&kSqlite, &kPostgres),
                         [](const auto& info) { return std::string(info.param->name); });
INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteParamTest, ::testing::Values(&kSqlite),
                         [](const auto& info) { return std::string(info.param->name); });
INSTANTIATE_TEST_SUITE_P(Postgres, PostgresParamTest, ::testing::Values(&kPostgres),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace

namespace {

// A piece longer than one request goes in requests of at most 32250 bytes,
// each counted whole.
TEST(ParamPiecesTest, LongPiecesGoInSeveralRequests) {
  ASSERT_TRUE(g_servers->harness().ok()) << g_servers->harness().error();
  TempDir dir;
  std::string trace = dir.Path("lna.log");
  // A DSN for the SQLite server whose driver traces to a file in the temporary directory; the test
  // reads the piece sizes back from that trace.
  g_servers->harness().AddDsn("VelParamsTraced", {"LnaTrace=1", "TraceOutput=" + trace});
  Database traced = kSqlite;
  traced.dsn = "VelParamsTraced";
  {
    // The session ends at the closing brace, before the trace file is read.
    Session s(traced);
    ASSERT_TRUE(s.ok()) << testing::PrintToString(s.Messages());
    s.Run("CREATE TABLE traced (t TEXT)");
    SQLLEN at_exec = SQL_LEN_DATA_AT_EXEC(0);
    char token = 0;
    ASSERT_EQ(s.Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, &token, 0, &at_exec),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirectImpl(s.stmt(), Text("INSERT INTO traced VALUES (?)"), SQL_NTS),
              SQL_NEED_DATA);
    SQLPOINTER got = nullptr;
    ASSERT_EQ(SQLParamDataImpl(s.stmt(), &got), SQL_NEED_DATA);
    std::string piece(70000, 'z');
    ASSERT_EQ(SQLPutDataImpl(s.stmt(), piece.data(), static_cast<SQLLEN>(piece.size())),
              SQL_SUCCESS);
    ASSERT_EQ(SQLParamDataImpl(s.stmt(), &got), SQL_SUCCESS);
    EXPECT_EQ(s.Changed("UPDATE traced SET t = t WHERE length(t) = 70000"), 1);
  }
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<long> lengths;
  std::string line;
  while (std::getline(text, line)) {
    size_t at = line.find("LnaPutLongDataSP(");
    if (at == std::string::npos) continue;
    long length = 0;
    // Skips the first three arguments of each LnaPutLongDataSP trace line and reads the fourth,
    // the piece length.
    if (std::sscanf(line.c_str() + at, "LnaPutLongDataSP(%*x, %*d, %*x, %ld", &length) == 1)
      lengths.push_back(length);
  }
  // 70000 = 32250 + 32250 + 5500: two full requests and one remainder.
  EXPECT_EQ(lengths, (std::vector<long>{32250, 32250, 5500}));
}

}  // namespace
