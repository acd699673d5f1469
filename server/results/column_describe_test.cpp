#include "server/results/column_describe.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/backend/backend_limits.h"

namespace velsrv {
namespace {

LnaTypeInfo Row(int16_t type, int32_t precision) {
  LnaTypeInfo t{};
  t.sql_type = type;
  t.precision = precision;
  return t;
}

// A database that keeps 64-bit integers in columns of any integer type has
// those columns announced as BIGINT, which the client reads whole; one
// whose integer columns hold what their type says keeps their type.
TEST(ColumnDescribeTest, IntegersAreAnnouncedInAFormThatHoldsThem) {
  struct Case {
    const char* dbms;
    int16_t reported;
    int32_t precision;
    int32_t length;  // the display size too
    int16_t announced;
    int32_t announced_precision;
    int32_t announced_length;
  } cases[] = {
      {"SQLite", SQL_INTEGER, 10, 4, SQL_BIGINT, 19, 20},
      {"SQLite", SQL_SMALLINT, 5, 2, SQL_BIGINT, 19, 20},
      {"SQLite", SQL_TINYINT, 3, 1, SQL_BIGINT, 19, 20},
      {"SQLite", SQL_BIGINT, 19, 20, SQL_BIGINT, 19, 20},
      {"SQLite", SQL_BIT, 1, 1, SQL_BIT, 1, 1},
      {"SQLite", SQL_DOUBLE, 15, 8, SQL_DOUBLE, 15, 8},
      {"PostgreSQL", SQL_INTEGER, 10, 4, SQL_INTEGER, 10, 4},
      {"PostgreSQL", SQL_SMALLINT, 5, 2, SQL_SMALLINT, 5, 2},
      {"SomeOtherDatabase", SQL_INTEGER, 10, 4, SQL_INTEGER, 10, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dbms) + " " + std::to_string(c.reported));
    std::vector<LnaTypeInfo> rows = {
        Row(SQL_BIT, 1),      Row(SQL_TINYINT, 3),  Row(SQL_BIGINT, 19), Row(SQL_CHAR, 255),
        Row(SQL_INTEGER, 10), Row(SQL_SMALLINT, 5), Row(SQL_DOUBLE, 15), Row(SQL_VARCHAR, 255)};
    TypeTable types;
    types.Build(rows);
    types.set_integers_hold_64_bits(IntegersHold64Bits(c.dbms));
    ColumnInfo column;
    column.name = "n";
    column.sql_type = c.reported;
    column.precision = c.precision;
    column.length = column.display_size = c.length;
    LnaColumnDesc d = DescribeColumn(column, types);
    EXPECT_EQ(d.sql_type, c.announced);
    EXPECT_EQ(d.precision, c.announced_precision);
    EXPECT_EQ(d.length, c.announced_length);
  }
}

}  // namespace
}  // namespace velsrv
