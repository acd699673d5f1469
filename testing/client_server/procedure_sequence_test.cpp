// The procedures each call sends, as the server receives them: a relay
// between the driver's workers and a velsrv in front of SQLite records every
// request, and the requests of each call are compared with the procedures
// the protocol gives that call, with array fetch off and on.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/odbc/catalog/catalog_api.h"
#include "driver/odbc/catalog/tables_api.h"
#include "driver/odbc/catalog/type_info_api.h"
#include "driver/odbc/connect/connect_api.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/statement/data_at_exec.h"
#include "driver/odbc/statement/param_api.h"
#include "driver/odbc/statement/stmt_exec.h"
#include "driver/odbc/statement/stmt_handle.h"
#include "testing/driver/conn_test_support.h"
#include "testing/driver/odbc_harness.h"
#include "testing/wire/scripted_peer.h"
#include "wire/byte_order.h"

namespace {

using Procedures = std::vector<uint32_t>;

// Gives string literals the non-const SQLCHAR* type that the driver's Impl entry points take.
SQLCHAR* Text(const char* text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// Shared by every test in the suite: it is built once in SetUpTestSuite, exported to this process
// so the DSN can be found, and released in TearDownTestSuite.
std::unique_ptr<testing_odbc::OdbcHarness> g_harness;

class ProcedureSequenceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing_odbc::HarnessPaths paths{VELSRV_PATH, "", VEL_SQLITE_ODBC_DRIVER, ""};
    g_harness = std::make_unique<testing_odbc::OdbcHarness>(paths, "VelSequence");
    g_harness->ExportToThisProcess();
  }
  static void TearDownTestSuite() { g_harness.reset(); }
  // Each test stops here with the harness's own error if the server or data source could not be
  // set up.
  void SetUp() override { ASSERT_TRUE(g_harness->ok()) << g_harness->error(); }
};

// Drains the relay log and reduces each request to the big-endian 32-bit number at bytes 4 to 7,
// so bytes 00 00 00 19 there give 25. A request shorter than 8 bytes becomes 0. Because the log is
// emptied, each call only sees what was sent since the previous Taken.
Procedures Taken(testing_peer::RelayLog& log) {
  Procedures out;
  for (const testing_peer::Bytes& request : log.Take())
    out.push_back(request.size() < 8 ? 0 : LoadBe32(request.data() + 4));
  return out;
}

// One call on the statement, with the procedures the protocol gives it
// with array fetch off and on.
struct Call {
  const char* what;
  std::function<SQLRETURN(DrvStmt*)> run;
  SQLRETURN want;
  // An empty list means the call must send nothing, as with parameter binding.
  Procedures off;
  Procedures on;
};

TEST_F(ProcedureSequenceTest, EachCallSendsItsProcedures) {
  // The SQL_DATA_AT_EXEC indicator makes the bound value come later, through SQLParamData and
  // SQLPutData, rather than from the buffer.
  SQLLEN at_exec = SQL_DATA_AT_EXEC;
  SQLINTEGER bound = 0;
  char token[] = "token";
  // Resets parameters before closing, so a later binding starts fresh. Only the SQL_CLOSE result
  // is returned, and only one request, 18, is expected from the pair.
  auto close = [](DrvStmt* s) {
    SQLFreeStmtImpl(s, SQL_RESET_PARAMS);
    return SQLFreeStmtImpl(s, SQL_CLOSE);
  };
  // Binds `bound` (0) as integer parameter 1, so "a > ?" matches the single row with a = 1.
  auto bind_number = [&](DrvStmt* s) {
    return SQLBindParameterImpl(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &bound, 0,
                                nullptr);
  };
  // Column size 20 with `token` as the value pointer; the text actually sent comes from put_data's
  // pieces.
  auto bind_at_exec = [&](DrvStmt* s) {
    return SQLBindParameterImpl(s, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, token, 0,
                                &at_exec);
  };
  auto param_data = [](DrvStmt* s) {
    SQLPOINTER value = nullptr;
    return SQLParamDataImpl(s, &value);
  };
  // Each piece "piece" is sent as a null-terminated text and is expected to cost exactly one
  // request.
  auto put_data = [](DrvStmt* s) { return SQLPutDataImpl(s, Text("piece"), SQL_NTS); };
  const char* const kQuery = "SELECT a FROM seq WHERE a > ?";
  const char* const kInsert = "INSERT INTO seq (t) VALUES (?)";
  // The entries run in this order on one statement, and each relies on the state left by those
  // before it: "execute it" needs the preceding prepare and bind, and "close" ends each result
  // set. Reordering or removing an entry changes what the later ones send.
  const Call calls[] = {
      {"prepare a query",
       [&](DrvStmt* s) { return SQLPrepareImpl(s, Text(kQuery), SQL_NTS); },
       SQL_SUCCESS,
       {25},
       {25}},
      {"bind its parameter", bind_number, SQL_SUCCESS, {}, {}},
      {"execute it", [](DrvStmt* s) { return SQLExecuteImpl(s); }, SQL_SUCCESS, {14}, {50}},
      {"close its cursor",
       [](DrvStmt* s) { return SQLFreeStmtImpl(s, SQL_CLOSE); },
       SQL_SUCCESS,
       {18},
       {18}},
      {"execute it again", [](DrvStmt* s) { return SQLExecuteImpl(s); }, SQL_SUCCESS, {14}, {50}},
      {"close", close, SQL_SUCCESS, {18}, {18}},
      {"run a query directly",
       [](DrvStmt* s) { return SQLExecDirectImpl(s, Text("SELECT a FROM seq"), SQL_NTS); },
       SQL_SUCCESS,
       {13},
       {49}},
      {"close", close, SQL_SUCCESS, {18}, {18}},
      {"bind a parameter", bind_number, SQL_SUCCESS, {}, {}},
      {"run a query with it directly",
       [&](DrvStmt* s) { return SQLExecDirectImpl(s, Text(kQuery), SQL_NTS); },
       SQL_SUCCESS,
       {13},
       {49}},
      {"close", close, SQL_SUCCESS, {18}, {18}},
      {"list tables",
       [](DrvStmt* s) {
         // A table-name pattern with null catalog and schema; it should cost one request.
         return SQLTablesImpl(s, nullptr, 0, nullptr, 0, Text("seq"), SQL_NTS, nullptr, 0);
       },
       SQL_SUCCESS,
       {64},
       {64}},
      {"close", close, SQL_SUCCESS, {18}, {18}},
      {"list columns",
       [](DrvStmt* s) {
         return SQLColumnsImpl(s, nullptr, 0, nullptr, 0, Text("seq"), SQL_NTS, nullptr, 0);
       },
       SQL_SUCCESS,
       {56},
       {56}},
      {"close", close, SQL_SUCCESS, {18}, {18}},
      {"list primary keys",
       [](DrvStmt* s) {
         return SQLPrimaryKeysImpl(s, nullptr, 0, nullptr, 0, Text("seq"), SQL_NTS);
       },
       SQL_SUCCESS,
       {58},
       {58}},
      {"close", close, SQL_SUCCESS, {18}, {18}},
      {"list statistics",
       [](DrvStmt* s) {
         return SQLStatisticsImpl(s, nullptr, 0, nullptr, 0, Text("seq"), SQL_NTS, SQL_INDEX_ALL,
                                  SQL_QUICK);
       },
       SQL_SUCCESS,
       {62},
       {62}},
      {"close", close, SQL_SUCCESS, {18}, {18}},
      // Answered from what the login brought.
      {"list types",
       [](DrvStmt* s) { return SQLGetTypeInfoImpl(s, SQL_ALL_TYPES); },
       SQL_SUCCESS,
       {},
       {}},
      {"close", close, SQL_SUCCESS, {18}, {18}},
      {"list table types",
       [](DrvStmt* s) {
         // Null catalog, schema and table with a "%" type pattern is the table-types listing,
         // expected to send nothing.
         return SQLTablesImpl(s, nullptr, 0, nullptr, 0, nullptr, 0, Text("%"), SQL_NTS);
       },
       SQL_SUCCESS,
       {},
       {}},
      {"close", close, SQL_SUCCESS, {18}, {18}},
      // Data at execution takes the way of a prepared statement: prepare,
      // execute announcing the value, then the value's request, its piece
      // and the request that runs the statement.
      {"bind a value given at execution", bind_at_exec, SQL_SUCCESS, {}, {}},
      {"run an insert of it directly",
       [&](DrvStmt* s) { return SQLExecDirectImpl(s, Text(kInsert), SQL_NTS); },
       SQL_NEED_DATA,
       {25},
       {25}},
      {"ask which value", param_data, SQL_NEED_DATA, {14, 24}, {50, 24}},
      {"give a piece", put_data, SQL_SUCCESS, {32}, {32}},
      {"give the last piece", put_data, SQL_SUCCESS, {32}, {32}},
      {"end the values", param_data, SQL_SUCCESS, {24}, {24}},
      // The statement was executed and holds no result: its cursor is
      // closed first.
      {"prepare the insert",
       [&](DrvStmt* s) { return SQLPrepareImpl(s, Text(kInsert), SQL_NTS); },
       SQL_SUCCESS,
       {18, 25},
       {18, 25}},
      {"execute it", [](DrvStmt* s) { return SQLExecuteImpl(s); }, SQL_NEED_DATA, {}, {}},
      {"ask which value", param_data, SQL_NEED_DATA, {14, 24}, {50, 24}},
      {"give the value", put_data, SQL_SUCCESS, {32}, {32}},
      {"end the values", param_data, SQL_SUCCESS, {24}, {24}},
  };

  // The whole sequence runs twice, each time with a new relay, log and connection, so the two
  // settings never share recorded requests.
  for (bool array_fetch : {false, true}) {
    SCOPED_TRACE(array_fetch ? "array fetch on" : "array fetch off");
    auto log = std::make_shared<testing_peer::RelayLog>();
    // The relay forwards to the harness's server and records every request in `log`.
    testing_peer::ScriptedPeer relay({{testing_peer::Relay(g_harness->port(), log)}});
    const std::string connect =
        "DRIVER=VeltoClient;ServerName=127.0.0.1." + std::to_string(relay.port()) +
        ";ServerDSN=sqlite;ArrayFetchOn=" + (array_fetch ? "1;ArrayBufferSize=8" : "0");
    ConnFixture f;
    ASSERT_EQ(SQLDriverConnectImpl(f.conn(), nullptr, Text(connect.c_str()), SQL_NTS, nullptr, 0,
                                   nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << testing::PrintToString(f.States());
    SQLHSTMT handle = nullptr;
    ASSERT_EQ(SQLAllocStmtImpl(f.conn(), &handle), SQL_SUCCESS);
    auto* s = static_cast<DrvStmt*>(handle);
    // Connecting and allocating the statement together must have sent exactly these two requests,
    // in this order.
    EXPECT_EQ(Taken(*log), (Procedures{65, 1}));
    // Recreates `seq` on each pass, so both passes query the same single row.
    for (const char* setup : {"DROP TABLE IF EXISTS seq", "CREATE TABLE seq (a INTEGER, t TEXT)",
                              "INSERT INTO seq VALUES (1, 'one')"}) {
      ASSERT_EQ(SQLExecDirectImpl(s, Text(setup), SQL_NTS), SQL_SUCCESS) << setup;
      ASSERT_EQ(SQLFreeStmtImpl(s, SQL_CLOSE), SQL_SUCCESS);
    }
    // Discards the setup's requests so the first call's comparison starts clean.
    Taken(*log);
    for (const Call& call : calls) {
      SCOPED_TRACE(call.what);
      // EXPECT rather than ASSERT, so one wrong call is reported and the rest still run.
      EXPECT_EQ(call.run(s), call.want) << testing::PrintToString(StmtStates(s));
      EXPECT_EQ(Taken(*log), array_fetch ? call.on : call.off);
    }
    EXPECT_EQ(SQLFreeStmtImpl(s, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnectImpl(f.conn()), SQL_SUCCESS);
    // Dropping the statement and disconnecting must send these two requests, in this order.
    EXPECT_EQ(Taken(*log), (Procedures{18, 10}));
    EXPECT_TRUE(relay.AllStepsPassed());
  }
}

}  // namespace
