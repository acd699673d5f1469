// Connection and statement options: kept in the driver, sent to the server,
// refused, and set before the login and replayed after it.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "driver/odbc/connect/connect_api.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/diag/sql_error.h"
#include "driver/odbc/options/conn_options_api.h"
#include "driver/odbc/options/option_store.h"
#include "driver/odbc/options/stmt_options_api.h"
#include "driver/odbc/statement/stmt_handle.h"
#include "testing/base/registry_sandbox.h"
#include "testing/client_server/server_conn_support.h"
#include "testing/driver/conn_test_support.h"

namespace {

// Text options go through the same SQLULEN argument as numbers, so the string's address is put
// into that integer; the characters must still be there when the call reads them.
SQLULEN TextValue(const char* text) {
  return reinterpret_cast<SQLULEN>(text);
}

// Each test gets a fresh driver connection record from ConnFixture and its own ServerFixture,
// whose log records the options that reached the server.
class OptionsTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so every data source lookup in these tests
  // reads the sandbox.
  static void SetUpTestSuite() { testing_registry::UseSandbox(); }

  // A login left open would outlive the call layer's records.
  void TearDown() override {
    // The comparison covers every state from kConnConnected upward. Tests that force
    // kConnInTransaction or kConnWithStmts are therefore logged out too, as long as those
    // constants sort at or after kConnConnected. TearDown runs before the members are destroyed,
    // so the logout still reaches a running server_.
    if (conn()->state >= kConnConnected) {
      EXPECT_NE(SQLDisconnectImpl(conn()), SQL_ERROR);
    }
  }

  // Short accessors over the fixture; States() gives the SQLSTATEs the last call left on the
  // connection.
  DrvConn* conn() const { return fixture_.conn(); }
  std::vector<std::string> States() const { return fixture_.States(); }

  // Allocating through the call layer puts the statement under conn(), so it starts from the
  // connection's stmt_defaults, as the replay test checks. A failed allocation records a test
  // failure and returns the null handle cast.
  DrvStmt* NewStmt() {
    SQLHSTMT hstmt = SQL_NULL_HSTMT;
    EXPECT_EQ(SQLAllocStmtImpl(conn(), &hstmt), SQL_SUCCESS);
    return static_cast<DrvStmt*>(hstmt);
  }
  uint32_t Get32(uint16_t option) {
    // Preset so that a call that returns SQL_SUCCESS without writing shows up as a mismatch
    // against the expected value.
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(SQLGetConnectOptionImpl(conn(), option, &value), SQL_SUCCESS);
    return value;
  }

  // Declared before server_, so it is built first and destroyed last.
  ConnFixture fixture_;
  ServerFixture server_;
};

TEST_F(OptionsTest, ConnectionOptionsAreKeptAndReadBack) {
  struct Case {
    uint16_t option;
    uint32_t value;
  } const cases[] = {
      {SQL_ACCESS_MODE, SQL_MODE_READ_ONLY},
      {SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF},
      {SQL_TXN_ISOLATION, SQL_TXN_SERIALIZABLE},
      {SQL_ODBC_CURSORS, SQL_CUR_USE_DRIVER},
      {SQL_PACKET_SIZE, 4096},
      {SQL_TRANSLATE_OPTION, 7},
  };
  // Each value is set and then read straight back. SCOPED_TRACE prints the option number when a
  // check fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(SQLSetConnectOptionImpl(conn(), c.option, c.value), SQL_SUCCESS);
    EXPECT_EQ(Get32(c.option), c.value);
  }
  // Texts, and a window handle of all 64 bits.
  ASSERT_EQ(SQLSetConnectOptionImpl(conn(), SQL_CURRENT_QUALIFIER, TextValue("main")), SQL_SUCCESS);
  // Zeroed, so the text that comes back is terminated even if the call writes only its characters.
  char qualifier[256] = {};
  EXPECT_EQ(SQLGetConnectOptionImpl(conn(), SQL_CURRENT_QUALIFIER, qualifier), SQL_SUCCESS);
  EXPECT_STREQ(qualifier, "main");
  // The value has bits above 32 set, so a read that went through 32 bits would lose them.
  const SQLULEN window = 0x123456789ABCull;
  ASSERT_EQ(SQLSetConnectOptionImpl(conn(), SQL_QUIET_MODE, window), SQL_SUCCESS);
  SQLULEN read = 0;
  EXPECT_EQ(SQLGetConnectOptionImpl(conn(), SQL_QUIET_MODE, &read), SQL_SUCCESS);
  EXPECT_EQ(read, window);
  // A null output pointer is accepted for a numeric option and still returns SQL_SUCCESS.
  EXPECT_EQ(SQLGetConnectOptionImpl(conn(), SQL_AUTOCOMMIT, nullptr), SQL_SUCCESS);
}

TEST_F(OptionsTest, RefusedConnectionOptionsChangeNothing) {
  // 256 characters; the case table expects this text to be refused with S1009, like the null
  // qualifier.
  const std::string long_text(256, 'q');
  struct Case {
    uint16_t option;
    SQLULEN value;
    const char* state;
  } const cases[] = {
      {SQL_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON, "S1C00"},
      {SQL_ACCESS_MODE, 0x100000001ull, "S1009"},  // wider than the wire's 32 bits
      {SQL_MAX_ROWS, 0x100000000ull, "S1009"},
      {SQL_CURRENT_QUALIFIER, 0, "S1009"},
      {SQL_CURRENT_QUALIFIER, TextValue(long_text.c_str()), "S1009"},
  };
  // Every case must fail with exactly one SQLSTATE. The checks after the loop then show that no
  // refused value was stored anywhere.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(SQLSetConnectOptionImpl(conn(), c.option, c.value), SQL_ERROR);
    EXPECT_EQ(States(), std::vector<std::string>{c.state});
  }
  // Nothing was queued for replay at login, because no set succeeded.
  EXPECT_EQ(conn()->pending_options, nullptr);
  // Still the default 0, even though the refused SQL_ACCESS_MODE value 0x100000001 has a low word
  // of 1.
  EXPECT_EQ(Get32(SQL_ACCESS_MODE), 0u);
  EXPECT_EQ(conn()->stmt_defaults.slot[kOptMaxRows], 0u);
  // Prefilled, so an empty string afterwards proves the call wrote a terminator for the unset
  // qualifier.
  char qualifier[256] = "unwritten";
  EXPECT_EQ(SQLGetConnectOptionImpl(conn(), SQL_CURRENT_QUALIFIER, qualifier), SQL_SUCCESS);
  EXPECT_STREQ(qualifier, "");
  // A driver-specific option is the server's to answer.
  uint32_t value = 0;
  // 1500 is not a standard option. Without a connection there is no server to ask, so the read
  // fails with 08003.
  EXPECT_EQ(SQLGetConnectOptionImpl(conn(), 1500, &value), SQL_ERROR);
  EXPECT_EQ(States(), std::vector<std::string>{"08003"});
}

TEST_F(OptionsTest, OptionsSetBeforeTheLoginAreReplayedAfterIt) {
  // Before the login these settings are only queued in the driver; the server log stays empty
  // until Connect.
  ASSERT_EQ(SQLSetConnectOptionImpl(conn(), SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectOptionImpl(conn(), SQL_CURRENT_QUALIFIER, TextValue("archive")),
            SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectOptionImpl(conn(), SQL_MAX_ROWS, 50), SQL_SUCCESS);
  EXPECT_TRUE(server_.Log().connection_options.empty());

  // The login sends each queued option once and clears pending_options.
  ASSERT_EQ(server_.Connect(conn()), SQL_SUCCESS) << ::testing::PrintToString(States());
  EXPECT_EQ(conn()->pending_options, nullptr);
  // A copy of the log. operator[] is used on it only after count has confirmed the key.
  auto sent = server_.Log().connection_options;
  ASSERT_EQ(sent.count(SQL_AUTOCOMMIT), 1u);
  EXPECT_EQ(sent[SQL_AUTOCOMMIT].number, SQL_AUTOCOMMIT_OFF);
  ASSERT_EQ(sent.count(SQL_CURRENT_QUALIFIER), 1u);
  EXPECT_TRUE(sent[SQL_CURRENT_QUALIFIER].is_text);
  EXPECT_EQ(sent[SQL_CURRENT_QUALIFIER].text, "archive");
  ASSERT_EQ(sent.count(SQL_MAX_ROWS), 1u);
  EXPECT_EQ(sent[SQL_MAX_ROWS].number, 50u);
  // What the login reply said does not undo what the application set.
  EXPECT_EQ(Get32(SQL_AUTOCOMMIT), static_cast<uint32_t>(SQL_AUTOCOMMIT_OFF));
  // A statement option set on the connection also becomes the default for statements allocated
  // after the login.
  EXPECT_EQ(conn()->stmt_defaults.slot[kOptMaxRows], 50u);
  DrvStmt* statement = NewStmt();
  EXPECT_EQ(statement->options.slot[kOptMaxRows], 50u);
}

TEST_F(OptionsTest, AnOptionTheServerRefusesAfterTheLoginIsAWarning) {
  // The driver accepts an option it does not know while unconnected and leaves the verdict to the
  // server.
  ASSERT_EQ(SQLSetConnectOptionImpl(conn(), 1500, 3), SQL_SUCCESS);
  // The server refuses option 1500 during the replay. The login still succeeds, with S1092 as a
  // warning, and the connection stays in kConnConnected.
  EXPECT_EQ(server_.Connect(conn()), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(States(), std::vector<std::string>{"S1092"});
  EXPECT_EQ(conn()->state, kConnConnected);
}

TEST_F(OptionsTest, ConnectedOptionsGoToTheServer) {
  // Once connected, each set goes to the server at once; the same unknown option 1500 is now a
  // hard SQL_ERROR with S1092.
  ASSERT_EQ(server_.Connect(conn()), SQL_SUCCESS);
  struct Case {
    uint16_t option;
    SQLULEN value;
    SQLRETURN result;
    std::vector<std::string> states;
  } const cases[] = {
      {SQL_ACCESS_MODE, SQL_MODE_READ_ONLY, SQL_SUCCESS, {}},
      {SQL_TXN_ISOLATION, SQL_TXN_READ_COMMITTED, SQL_SUCCESS, {}},
      {SQL_CURRENT_QUALIFIER, TextValue("main"), SQL_SUCCESS, {}},
      {1500, 1, SQL_ERROR, {"S1092"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(SQLSetConnectOptionImpl(conn(), c.option, c.value), c.result);
    EXPECT_EQ(States(), c.states);
    // Only accepted options may appear in the log; the refused 1500 is not checked there.
    if (c.result == SQL_SUCCESS) {
      EXPECT_EQ(server_.Log().connection_options.count(c.option), 1u);
    }
  }
  EXPECT_EQ(server_.Log().connection_options[SQL_CURRENT_QUALIFIER].text, "main");
  // Options the driver keeps to itself never reach the server.
  ASSERT_EQ(SQLSetConnectOptionImpl(conn(), SQL_TRANSLATE_OPTION, 3), SQL_SUCCESS);
  // SQL_TRANSLATE_OPTION succeeds, but no entry appears in the server log.
  EXPECT_EQ(server_.Log().connection_options.count(SQL_TRANSLATE_OPTION), 0u);
}

TEST_F(OptionsTest, StatementOptionOnTheConnectionReachesEveryStatement) {
  ASSERT_EQ(server_.Connect(conn()), SQL_SUCCESS);
  DrvStmt* first = NewStmt();
  DrvStmt* second = NewStmt();
  // Setting a statement option on the connection changes three things at once: every existing
  // statement, the defaults for new ones, and the server's copy.
  ASSERT_EQ(SQLSetConnectOptionImpl(conn(), SQL_MAX_ROWS, 25), SQL_SUCCESS);
  EXPECT_EQ(first->options.slot[kOptMaxRows], 25u);
  EXPECT_EQ(second->options.slot[kOptMaxRows], 25u);
  EXPECT_EQ(conn()->stmt_defaults.slot[kOptMaxRows], 25u);
  EXPECT_EQ(server_.Log().connection_options[SQL_MAX_ROWS].number, 25u);

  // An open result set refuses a cursor option; the default stays.
  second->state = kStmtResultOpen;
  EXPECT_EQ(SQLSetConnectOptionImpl(conn(), SQL_CURSOR_TYPE, SQL_CURSOR_STATIC), SQL_ERROR);
  EXPECT_EQ(StmtStates(second), std::vector<std::string>{"24000"});
  EXPECT_EQ(conn()->stmt_defaults.slot[kOptCursorType], 0u);
  // Restored so the later steps are not refused because of this statement.
  second->state = kStmtAllocated;

  // No option while a statement has a call outstanding.
  first->pending = 1;
  EXPECT_EQ(SQLSetConnectOptionImpl(conn(), SQL_ACCESS_MODE, 1), SQL_ERROR);
  EXPECT_EQ(States(), std::vector<std::string>{"S1010"});
  uint32_t value = 0;
  EXPECT_EQ(SQLGetConnectOptionImpl(conn(), SQL_ACCESS_MODE, &value), SQL_ERROR);
  EXPECT_EQ(States(), std::vector<std::string>{"S1010"});
  first->pending = 0;

  // Forced into a transaction: changing the isolation level is refused with S1011. The state is
  // then set back to kConnWithStmts, because two statements exist.
  conn()->state = kConnInTransaction;
  EXPECT_EQ(SQLSetConnectOptionImpl(conn(), SQL_TXN_ISOLATION, SQL_TXN_SERIALIZABLE), SQL_ERROR);
  EXPECT_EQ(States(), std::vector<std::string>{"S1011"});
  conn()->state = kConnWithStmts;
}

TEST_F(OptionsTest, StatementOptionsAreSentAndKept) {
  ASSERT_EQ(server_.Connect(conn()), SQL_SUCCESS);
  DrvStmt* statement = NewStmt();
  struct Case {
    uint16_t option;
    SQLULEN value;
    uint16_t state;  // the statement's
    SQLRETURN result;
    const char* sqlstate;  // "" for none
    uint32_t kept;         // the block's value afterwards
  } const cases[] = {
      {SQL_QUERY_TIMEOUT, 30, kStmtAllocated, SQL_SUCCESS, "", 30},
      {SQL_MAX_LENGTH, 0xFFFFFFFFu, kStmtAllocated, SQL_SUCCESS, "", 0xFFFFFFFEu},
      {SQL_MAX_ROWS, 0x100000000ull, kStmtAllocated, SQL_ERROR, "S1009", 0},
      {SQL_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON, kStmtAllocated, SQL_ERROR, "S1C00", 0},
      {SQL_ROW_NUMBER, 1, kStmtAllocated, SQL_ERROR, "S1C00", 0},
      {SQL_GET_BOOKMARK, 1, kStmtAllocated, SQL_ERROR, "S1C00", 0},
      {SQL_CONCURRENCY, SQL_CONCUR_LOCK, kStmtPrepared, SQL_ERROR, "S1011", 1},
      {SQL_USE_BOOKMARKS, SQL_UB_ON, kStmtOnRow, SQL_ERROR, "24000", 0},
      // The server substitutes its own cursor type and says so; the
      // statement keeps what the application asked for.
      {SQL_CURSOR_TYPE, SQL_CURSOR_STATIC, kStmtAllocated, SQL_SUCCESS_WITH_INFO, "01S02",
       SQL_CURSOR_STATIC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // Each case runs in its own statement state. The state is reset to kStmtAllocated before
    // reading, so the read itself is never refused because of state.
    statement->state = c.state;
    EXPECT_EQ(SQLSetStmtOptionImpl(statement, c.option, c.value), c.result);
    std::vector<std::string> want;
    if (c.sqlstate[0] != '\0') want.emplace_back(c.sqlstate);
    EXPECT_EQ(StmtStates(statement), want);
    SQLULEN read = 0;
    statement->state = kStmtAllocated;
    // Options numbered above SQL_USE_BOOKMARKS are the row-position ones. Reading those needs a
    // current row, so they are not read back here.
    if (c.option <= SQL_USE_BOOKMARKS) {
      EXPECT_EQ(SQLGetStmtOptionImpl(statement, c.option, &read), SQL_SUCCESS);
      EXPECT_EQ(static_cast<uint32_t>(read), c.kept);
    }
  }
  // Of all the cases, only the accepted SQL_QUERY_TIMEOUT is checked at the server.
  EXPECT_EQ(server_.Log().statement_options[SQL_QUERY_TIMEOUT], 30u);
}

TEST_F(OptionsTest, StatementOptionsAreReadInTheirWidth) {
  ASSERT_EQ(server_.Connect(conn()), SQL_SUCCESS);
  DrvStmt* statement = NewStmt();
  // Each slot gets a distinct pattern: 0x11111111 times (option % 8 + 1). For example, option 0
  // gets 0x11111111 and option 1 gets 0x22222222.
  for (uint16_t option = SQL_QUERY_TIMEOUT; option <= SQL_USE_BOOKMARKS; ++option)
    statement->options.slot[StmtOptionSlot(option)] = 0x11111111u * (option % 8 + 1);
  const uint16_t wide[] = {SQL_MAX_ROWS, SQL_MAX_LENGTH, SQL_KEYSET_SIZE, SQL_ROWSET_SIZE};
  for (uint16_t option = SQL_QUERY_TIMEOUT; option <= SQL_USE_BOOKMARKS; ++option) {
    SCOPED_TRACE(option);
    // All ones, so the bytes a 32-bit read leaves alone stay visible.
    uint64_t read = ~0ull;
    ASSERT_EQ(SQLGetStmtOptionImpl(statement, option, &read), SQL_SUCCESS);
    const uint64_t value = 0x11111111u * (option % 8 + 1);
    const bool is_wide = std::find(std::begin(wide), std::end(wide), option) != std::end(wide);
    // Wide options come back as the whole 64-bit value. For the others, only the low 32 bits are
    // written. For example, option 0 reads as 0xFFFFFFFF11111111.
    EXPECT_EQ(read, is_wide ? value : (0xFFFFFFFF00000000ull | value));
  }
}

TEST_F(OptionsTest, RowPositionOptionsNeedACurrentRow) {
  ASSERT_EQ(server_.Connect(conn()), SQL_SUCCESS);
  DrvStmt* statement = NewStmt();
  struct Case {
    uint16_t option;
    uint16_t state;
    uint16_t fetch_status;
    uint32_t bookmarks;
    SQLRETURN result;
    const char* sqlstate;
  } const cases[] = {
      {SQL_ROW_NUMBER, kStmtAllocated, 0, 0, SQL_ERROR, "24000"},
      {SQL_ROW_NUMBER, kStmtResultOpen, 0, 0, SQL_ERROR, "24000"},  // before the first fetch
      {SQL_ROW_NUMBER, kStmtOnRow, 2, 0, SQL_ERROR, "24000"},       // past the last row
      {SQL_ROW_NUMBER, kStmtOnRow, 0, 0, SQL_SUCCESS, ""},
      {SQL_GET_BOOKMARK, kStmtOnRow, 0, 0, SQL_ERROR, "S1011"},
      {SQL_GET_BOOKMARK, kStmtOnRow, 0, 1, SQL_SUCCESS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + "/" + std::to_string(c.state));
    // State, fetch status and bookmark use are forced directly. fetch_status 2 stands for a
    // position past the last row, as the case comments say.
    statement->state = c.state;
    statement->fetch_status = c.fetch_status;
    // SQL_GET_BOOKMARK is refused with S1011 unless SQL_USE_BOOKMARKS is on, even on a valid row.
    statement->options.slot[kOptUseBookmarks] = c.bookmarks;
    uint32_t value = 0;
    EXPECT_EQ(SQLGetStmtOptionImpl(statement, c.option, &value), c.result);
    std::vector<std::string> want;
    if (c.sqlstate[0] != '\0') want.emplace_back(c.sqlstate);
    EXPECT_EQ(StmtStates(statement), want);
  }
  // Left allocated, so the statement is not in a row state when the test ends.
  statement->state = kStmtAllocated;
}

TEST_F(OptionsTest, TheDataSourceNamesATranslationLibrary) {
  const testing_registry::Sandbox& sandbox = testing_registry::UseSandbox();
  // Two user data sources for the same server: one names the translation library the build
  // provides, the other a path with no file behind it.
  std::ofstream(sandbox.odbc_user_ini)
      << "[VelXlat]\nServerName=" << server_.Address()
      << "\nServerDSN=sales\nTranslationDLL=" VEL_XLAT_LIBRARY "\nTranslationOption=2\n"
      << "[VelBadXlat]\nServerName=" << server_.Address()
      << "\nServerDSN=sales\nTranslationDLL=/nonexistent/translation.so\n";
  auto connect = [&](const char* dsn) {
    return SQLConnectImpl(conn(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn)), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>("scott")), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>("tiger")), SQL_NTS);
  };
  // The DSN's TranslationDLL and TranslationOption are copied into the connection when the login
  // succeeds.
  ASSERT_EQ(connect("VelXlat"), SQL_SUCCESS) << ::testing::PrintToString(States());
  ASSERT_NE(conn()->translate_dll, nullptr);
  EXPECT_STREQ(conn()->translate_dll, VEL_XLAT_LIBRARY);
  EXPECT_EQ(conn()->translate_option, 2u);
  // The logout releases both the library name and the loaded module.
  ASSERT_EQ(SQLDisconnectImpl(conn()), SQL_SUCCESS);
  EXPECT_EQ(conn()->translate_dll, nullptr);
  EXPECT_EQ(conn()->translate_module, nullptr);

  // When the library cannot be loaded, the login fails with IM009, the record returns to
  // kConnAllocated, and the server is left with no open connection.
  EXPECT_EQ(connect("VelBadXlat"), SQL_ERROR);
  EXPECT_EQ(States(), std::vector<std::string>{"IM009"});
  EXPECT_EQ(conn()->state, kConnAllocated);
  EXPECT_EQ(server_.Log().open_connections, 0);
}

}  // namespace
