// SQLGetTypeInfo from the login's data types.
#include "driver/odbc/catalog/type_info_api.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include "common/memory/rec_array.h"
#include "driver/odbc/fetch/catalog_columns.h"
#include "driver/odbc/fetch/column_desc.h"
#include "driver/odbc/fetch/local_column.h"
#include "driver/odbc/fetch/stmt_fetch.h"
#include "testing/driver/stmt_test_support.h"

namespace {

class TypeInfoTest : public ::testing::Test, public StmtFixture {
 protected:
  // Twelve types, three of them integers; no varchar, which the driver
  // adds to its own table.
  void SetUp() override {
    // The list order gives the selectors used in the test below: int is at index 2, int2 at 5,
    // date at 7, time at 8 and timestamp at 9.
    Login({ServerType("char", SQL_CHAR, "char"), ServerType("numeric", SQL_NUMERIC, "numeric"),
           ServerType("int", SQL_INTEGER, "int"), ServerType("int4", SQL_INTEGER, "int4"),
           ServerType("serial", SQL_INTEGER, "serial"), ServerType("int2", SQL_SMALLINT, "int2"),
           ServerType("float8", SQL_DOUBLE, "float8"), ServerType("date", SQL_DATE, "date"),
           ServerType("time", SQL_TIME, "time"), ServerType("timestamp", SQL_TIMESTAMP, "ts"),
           ServerType("text", SQL_LONGVARCHAR, "text"), ServerType("bytea", SQL_BINARY, "")},
          {});
  }
};

TEST_F(TypeInfoTest, OpensALocalResultOfTheSelectedTypes) {
  struct Case {
    SQLSMALLINT type;
    int16_t selector;
    uint32_t row_count;
    uint16_t fetch_status;
  };
  // Expected results: the selector is the index of the first server type with the asked code, or
  // -1 for all types, and -99 is kept as given. A code no server type has leaves the selector at
  // 77 and the row count at 33, and sets fetch_status to 2.
  const Case cases[] = {
      {SQL_ALL_TYPES, -1, 0, 0},
      {-99, -99, 0, 0},
      {SQL_CHAR, 0, 0, 0},
      {SQL_INTEGER, 2, 2, 0},  // the first of three
      {SQL_SMALLINT, 5, 5, 0},
      {SQL_TIMESTAMP, 9, 9, 0},
      // ODBC 3 codes, which the driver manager passes on as they are.
      {SQL_TYPE_DATE, 7, 7, 0},
      {SQL_TYPE_TIME, 8, 8, 0},
      {SQL_TYPE_TIMESTAMP, 9, 9, 0},
      {SQL_VARCHAR, 77, 33, 2},  // only the driver's own table has it
      {SQL_BIT, 77, 33, 2},
  };
  for (const Case& c : cases) {
    DrvStmt* s = stmt();
    s->state = kStmtAllocated;
    s->result_class = kResultNone;
    // Preset values show which fields each call writes.
    s->type_list_selector = 77;
    s->row_count = 33;
    s->fetch_status = 0;
    ASSERT_EQ(SQLGetTypeInfoImpl(s, c.type), SQL_SUCCESS) << c.type;
    EXPECT_EQ(s->type_list_selector, c.selector) << c.type;
    EXPECT_EQ(s->row_count, c.row_count) << c.type;
    EXPECT_EQ(s->fetch_status, c.fetch_status) << c.type;
    EXPECT_EQ(s->state, kStmtResultOpen) << c.type;
    EXPECT_EQ(s->result_class, kResultRows) << c.type;
    EXPECT_EQ(s->result_kind, kKindTypeInfo) << c.type;
    // A cursor name starting with "SQL_CUR" is expected after each call.
    EXPECT_EQ(std::string(s->cursor_name).rfind("SQL_CUR", 0), 0u) << c.type;
    ASSERT_NE(s->columns, nullptr);
    // Fifteen columns are expected whatever type was asked for.
    ASSERT_EQ(ArrCount(s->columns), 15u);
  }
}

TEST_F(TypeInfoTest, ColumnsSayInWhichCTypeTheValuesComeOut) {
  ASSERT_EQ(SQLGetTypeInfoImpl(stmt(), SQL_ALL_TYPES), SQL_SUCCESS);
  const int16_t types[15] = {SQL_C_CHAR,   SQL_C_SSHORT, SQL_C_SLONG,  SQL_C_CHAR,   SQL_C_CHAR,
                             SQL_C_CHAR,   SQL_C_SSHORT, SQL_C_SSHORT, SQL_C_SSHORT, SQL_C_SSHORT,
                             SQL_C_SSHORT, SQL_C_SSHORT, SQL_C_CHAR,   SQL_C_SSHORT, SQL_C_SSHORT};
  // Each column's SQL type must be what LocalColumnSqlTypeOf gives for its C type, with length 128
  // for character columns and 0 for the rest.
  for (uint32_t i = 0; i < 15; ++i) {
    const auto* column = static_cast<const ColumnDesc*>(ArrAt(stmt()->columns, i));
    EXPECT_EQ(column->sql_type, LocalColumnSqlTypeOf(types[i])) << i + 1;
    EXPECT_EQ(column->length, types[i] == SQL_C_CHAR ? 128u : 0u) << i + 1;
  }
}

// The rows are the server's types, in its order: the varchar the driver
// added for itself is none of them.
TEST_F(TypeInfoTest, TheRowsAreTheServersTypesOnly) {
  const std::vector<SQLSMALLINT> server = {SQL_CHAR,    SQL_NUMERIC,   SQL_INTEGER,     SQL_INTEGER,
                                           SQL_INTEGER, SQL_SMALLINT,  SQL_DOUBLE,      SQL_DATE,
                                           SQL_TIME,    SQL_TIMESTAMP, SQL_LONGVARCHAR, SQL_BINARY};
  // The connection's type table is longer than the server's list because of the varchar the driver
  // added.
  ASSERT_GT(conn()->type_count, conn()->server_type_count);
  // SQL_VARCHAR is expected to give no rows, since only the driver's own table has it.
  for (SQLSMALLINT asked : {SQL_ALL_TYPES, SQL_SMALLINT, SQL_VARCHAR}) {
    DrvStmt* s = stmt();
    s->state = kStmtAllocated;
    s->result_class = kResultNone;
    ASSERT_EQ(SQLGetTypeInfoImpl(s, asked), SQL_SUCCESS) << asked;
    std::vector<SQLSMALLINT> rows;
    while (SQLFetchImpl(s) == SQL_SUCCESS) {
      SQLSMALLINT type = 0;
      // Column 2 holds each row's type code.
      EXPECT_EQ(SQLGetDataImpl(s, 2, SQL_C_SSHORT, &type, 0, nullptr), SQL_SUCCESS);
      rows.push_back(type);
    }
    std::vector<SQLSMALLINT> want;
    for (SQLSMALLINT type : server)
      if (asked == SQL_ALL_TYPES || type == asked) want.push_back(type);
    EXPECT_EQ(rows, want) << asked;
  }
}

// An open result or a row position gives 24000, and an outstanding call gives S1010. Each case
// must keep its state and result kind.
TEST_F(TypeInfoTest, RefusalsLeaveTheStatementAsItWas) {
  struct Case {
    const char* what;
    uint16_t state;
    uint16_t result_class;
    uint32_t async;
    uint32_t pending;
    const char* sqlstate;
  };
  const Case cases[] = {
      {"open result set", kStmtResultOpen, kResultRows, SQL_ASYNC_ENABLE_OFF, 0, "24000"},
      {"positioned on a row", kStmtOnRow, kResultRows, SQL_ASYNC_ENABLE_OFF, 0, "24000"},
      {"another call outstanding", kStmtResultOpen, kResultNone, SQL_ASYNC_ENABLE_ON, 1, "S1010"},
  };
  for (const Case& c : cases) {
    DrvStmt* s = stmt();
    s->state = c.state;
    s->result_class = c.result_class;
    s->result_kind = kKindColumns;
    s->options.slot[kOptAsyncEnable] = c.async;
    s->pending = c.pending;
    s->pending_function = 40;
    EXPECT_EQ(SQLGetTypeInfoImpl(s, SQL_ALL_TYPES), SQL_ERROR) << c.what;
    EXPECT_EQ(States(), std::vector<std::string>{c.sqlstate}) << c.what;
    EXPECT_EQ(s->state, c.state) << c.what;
    EXPECT_EQ(s->result_kind, kKindColumns) << c.what;
  }
}

TEST_F(TypeInfoTest, AsynchronousStatementsGetTheAnswerAtOnce) {
  stmt()->options.slot[kOptAsyncEnable] = SQL_ASYNC_ENABLE_ON;
  stmt()->state = kStmtExecuted;  // executed without a result: closed first
  stmt()->result_class = kResultNone;
  // An asynchronous statement is expected to get SQL_SUCCESS with nothing left outstanding and a
  // result open.
  EXPECT_EQ(SQLGetTypeInfoImpl(stmt(), SQL_INTEGER), SQL_SUCCESS);
  EXPECT_EQ(stmt()->pending, 0u);
  EXPECT_EQ(stmt()->state, kStmtResultOpen);
}

}  // namespace
