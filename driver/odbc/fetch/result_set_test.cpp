// Result-set description: building the columns from the server's records
// and the answers of SQLNumResultCols, SQLDescribeCol and SQLColAttributes.
#include "driver/odbc/fetch/result_set.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "common/memory/rec_array.h"
#include "driver/odbc/core/server_types.h"
#include "driver/odbc/fetch/catalog_columns.h"
#include "driver/odbc/fetch/column_desc.h"
#include "driver/odbc/fetch/table_type_rows.h"
#include "testing/driver/stmt_test_support.h"
#include "wire/records/column_desc.h"

namespace {

// TypeDescriptor holds non-const char pointers, so literal names are cast for the table below; the
// tests never write through them.
char* Name(const char* text) {
  return const_cast<char*>(text);
}

// A server column record with the name copied in, length equal to precision and display size two
// more, e.g. precision 10 gives length 10 and display size 12; the other strings stay empty from
// the zeroed record.
LnaColumnDesc Record(const char* name, int16_t sql_type, int32_t precision, int16_t scale,
                     int32_t attributes = 0, uint16_t nullable = 1) {
  LnaColumnDesc r{};
  std::snprintf(r.name, sizeof r.name, "%s", name);
  r.sql_type = sql_type;
  r.precision = precision;
  r.scale = scale;
  r.length = precision;
  r.display_size = precision + 2;
  r.attributes = attributes;
  r.nullable = nullable;
  return r;
}

class ResultSetTest : public ::testing::Test {
 protected:
  // type_count equals server_type_count, so every entry counts as the server's and no added base
  // types are present.
  void SetUp() override {
    DrvConn* c = fixture_.conn();
    c->type_descs = types_;
    c->type_count = c->server_type_count = sizeof types_ / sizeof types_[0];
  }

  // Describes `records` as the statement's result, as an execution would.
  void Describe(const std::vector<LnaColumnDesc>& records) {
    // After the build it sets the class, kind and state an execution would leave, since
    // SQLDescribeCol needs a row class and at least a prepared state; with kind 1 the counts
    // asserted below equal the record counts.
    DrvStmt* s = fixture_.stmt();
    ASSERT_EQ(DrvBuildResultSet(s, records.data(), static_cast<uint32_t>(records.size())),
              SQL_SUCCESS);
    s->result_class = kResultRows;
    s->result_kind = 1;
    s->state = kStmtResultOpen;
  }

  SQLLEN Attribute(SQLUSMALLINT column, SQLUSMALLINT type) {
    // The pattern exposes any value the call did not write; each attribute asked through here must
    // also succeed.
    SQLLEN value = static_cast<SQLLEN>(0x5A5A5A5A5A5A5A5A);
    EXPECT_EQ(SQLColAttributesImpl(fixture_.stmt(), column, type, nullptr, 0, nullptr, &value),
              SQL_SUCCESS)
        << "attribute " << type;
    return value;
  }

  std::string TextAttribute(SQLUSMALLINT column, SQLUSMALLINT type) {
    // 300 bytes exceed every field, so texts come back uncut and the returned length must equal
    // the string's length.
    char text[300] = {};
    SQLSMALLINT length = -1;
    EXPECT_EQ(
        SQLColAttributesImpl(fixture_.stmt(), column, type, text, sizeof text, &length, nullptr),
        SQL_SUCCESS)
        << "attribute " << type;
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(text)));
    return text;
  }

  StmtFixture fixture_;
  // Every type a server's table may hold; two timestamps of different
  // precision, as PostgreSQL's table has.
  TypeDescriptor types_[20] = {
      {SQL_CHAR, Name("char"), nullptr, nullptr, nullptr, 0, 255, 0, 255, nullptr, 0},
      {SQL_VARCHAR, Name("varchar"), nullptr, nullptr, nullptr, 0, 255, 0, 255, nullptr, 0},
      {SQL_LONGVARCHAR, Name("text"), nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0},
      {SQL_INTEGER, Name("int4"), nullptr, nullptr, nullptr, 0, 10, 0, 10, nullptr, 0},
      {SQL_SMALLINT, Name("int2"), nullptr, nullptr, nullptr, 0, 5, 0, 5, nullptr, 0},
      {SQL_BIGINT, Name("int8"), nullptr, nullptr, nullptr, 0, 19, 0, 19, nullptr, 0},
      {SQL_TINYINT, Name("tinyint"), nullptr, nullptr, nullptr, 0, 3, 0, 3, nullptr, 0},
      {SQL_BIT, Name("bool"), nullptr, nullptr, nullptr, 0, 1, 0, 1, nullptr, 0},
      {SQL_NUMERIC, Name("numeric"), nullptr, nullptr, nullptr, 0, 28, 6, 28, nullptr, 0},
      {SQL_DECIMAL, Name("decimal"), nullptr, nullptr, nullptr, 0, 28, 6, 28, nullptr, 0},
      {SQL_FLOAT, Name("float"), nullptr, nullptr, nullptr, 0, 15, 0, 15, nullptr, 0},
      {SQL_REAL, Name("float4"), nullptr, nullptr, nullptr, 0, 7, 0, 7, nullptr, 0},
      {SQL_DOUBLE, Name("float8"), nullptr, nullptr, nullptr, 0, 15, 0, 15, nullptr, 0},
      {SQL_DATE, Name("date"), nullptr, nullptr, nullptr, 0, 10, 0, 10, nullptr, 0},
      {SQL_TIME, Name("time"), nullptr, nullptr, nullptr, 0, 8, 0, 8, nullptr, 0},
      {SQL_TIMESTAMP, Name("smalldatetime"), nullptr, nullptr, nullptr, 0, 16, 0, 16, nullptr, 0},
      {SQL_TIMESTAMP, Name("timestamp"), nullptr, nullptr, nullptr, 0, 26, 6, 26, nullptr, 0},
      {SQL_BINARY, Name("binary"), nullptr, nullptr, nullptr, 0, 255, 0, 255, nullptr, 0},
      {SQL_VARBINARY, Name("varbinary"), nullptr, nullptr, nullptr, 0, 255, 0, 255, nullptr, 0},
      {SQL_LONGVARBINARY, Name("bytea"), nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0},
  };
};

// One column per case, covering each type in the table; nullability alternates so both answers are
// checked.
TEST_F(ResultSetTest, DescribesColumnsOfEveryType) {
  struct Case {
    int16_t type;
    int32_t precision;
    int16_t scale;
    const char* type_name;
  };
  const Case cases[] = {
      {SQL_CHAR, 10, 0, "char"},
      {SQL_VARCHAR, 80, 0, "varchar"},
      {SQL_LONGVARCHAR, 65535, 0, "text"},
      {SQL_INTEGER, 10, 0, "int4"},
      {SQL_SMALLINT, 5, 0, "int2"},
      {SQL_BIGINT, 19, 0, "int8"},
      {SQL_TINYINT, 3, 0, "tinyint"},
      {SQL_BIT, 1, 0, "bool"},
      {SQL_NUMERIC, 12, 2, "numeric"},
      {SQL_DECIMAL, 9, 4, "decimal"},
      {SQL_FLOAT, 15, 0, "float"},
      {SQL_REAL, 7, 0, "float4"},
      {SQL_DOUBLE, 15, 0, "float8"},
      {SQL_DATE, 10, 0, "date"},
      {SQL_TIME, 8, 0, "time"},
      {SQL_TIMESTAMP, 16, 0, "smalldatetime"},
      {SQL_TIMESTAMP, 26, 6, "timestamp"},
      {SQL_BINARY, 16, 0, "binary"},
      {SQL_VARBINARY, 100, 0, "varbinary"},
      {SQL_LONGVARBINARY, 1000000, 0, "bytea"},
      // A timestamp more precise than any the server lists still has the
      // first timestamp type.
      {SQL_TIMESTAMP, 29, 9, "smalldatetime"},
  };
  std::vector<LnaColumnDesc> records;
  for (const Case& c : cases) {
    // records.size() % 2 is 0 for the first column, so column 1 is SQL_NO_NULLS, column 2
    // SQL_NULLABLE, and so on.
    records.push_back(Record(("col_" + std::to_string(records.size())).c_str(), c.type, c.precision,
                             c.scale, 0, records.size() % 2));
  }
  Describe(records);
  SQLSMALLINT count = -1;
  EXPECT_EQ(SQLNumResultColsImpl(fixture_.stmt(), &count), SQL_SUCCESS);
  ASSERT_EQ(count, static_cast<SQLSMALLINT>(records.size()));
  for (SQLUSMALLINT i = 1; i <= records.size(); ++i) {
    const Case& c = cases[i - 1];
    char name[80] = {};
    SQLSMALLINT name_length = -1, type = -1, scale = -1, nullable = -1;
    SQLULEN size = ~SQLULEN{0};
    // 80 bytes hold every col_ name, so plain success is expected and not a truncation warning.
    ASSERT_EQ(SQLDescribeColImpl(fixture_.stmt(), i, reinterpret_cast<SQLCHAR*>(name), sizeof name,
                                 &name_length, &type, &size, &scale, &nullable),
              SQL_SUCCESS);
    EXPECT_STREQ(name, records[i - 1].name);
    EXPECT_EQ(name_length, static_cast<SQLSMALLINT>(std::strlen(name)));
    EXPECT_EQ(type, c.type) << i;
    EXPECT_EQ(size, static_cast<SQLULEN>(c.precision)) << i;  // the whole word is written
    EXPECT_EQ(scale, c.scale) << i;
    EXPECT_EQ(nullable, (i - 1) % 2 ? SQL_NULLABLE : SQL_NO_NULLS) << i;
    // The two timestamp entries differ only by precision: 16 matches smalldatetime and 26 matches
    // timestamp, which the type names show.
    EXPECT_EQ(TextAttribute(i, SQL_COLUMN_TYPE_NAME), c.type_name) << i;
  }
}

// Each text field is filled to its last byte but one, the zeroed record supplying the NUL, so the
// expected lengths 64, 64, 33, 33 and 255 are each one less than the field.
TEST_F(ResultSetTest, TextsAtTheirFieldLimitsComeBackWhole) {
  LnaColumnDesc r = Record("", SQL_VARCHAR, 10, 0);
  std::memset(r.name, 'n', sizeof r.name - 1);
  std::memset(r.label, 'l', sizeof r.label - 1);
  std::memset(r.table, 't', sizeof r.table - 1);
  std::memset(r.owner, 'o', sizeof r.owner - 1);
  std::memset(r.qualifier, 'q', sizeof r.qualifier - 1);
  LnaColumnDesc unterminated = r;  // a record without its NULs is cut, not overrun
  // The second column's name fills the whole field with no NUL, and comes back as all 65
  // characters and no more.
  std::memset(unterminated.name, 'x', sizeof unterminated.name);
  Describe({r, unterminated});
  EXPECT_EQ(TextAttribute(1, SQL_COLUMN_NAME), std::string(64, 'n'));
  EXPECT_EQ(TextAttribute(1, SQL_COLUMN_LABEL), std::string(64, 'l'));
  EXPECT_EQ(TextAttribute(1, SQL_COLUMN_TABLE_NAME), std::string(33, 't'));
  EXPECT_EQ(TextAttribute(1, SQL_COLUMN_OWNER_NAME), std::string(33, 'o'));
  EXPECT_EQ(TextAttribute(1, SQL_COLUMN_QUALIFIER_NAME), std::string(255, 'q'));
  EXPECT_EQ(TextAttribute(2, SQL_COLUMN_NAME), std::string(65, 'x'));
}

TEST_F(ResultSetTest, ColAttributesAnswersEveryAttribute) {
  // The first column carries every attribute flag and the others one search bit or none, so each
  // yes/no attribute is seen both ways.
  LnaColumnDesc money = Record("amount", SQL_DECIMAL, 12, 2,
                               kColSigned | kColMoney | kColUpdatable | kColAutoIncrement |
                                   kColCaseSensitive | kColSearchMask);
  std::snprintf(money.label, sizeof money.label, "Amount");
  std::snprintf(money.table, sizeof money.table, "orders");
  std::snprintf(money.owner, sizeof money.owner, "sales");
  std::snprintf(money.qualifier, sizeof money.qualifier, "db");
  money.length = 14;
  money.display_size = 15;
  // kNoScale must come back as scale 0, and nullable 0 as SQL_NO_NULLS.
  LnaColumnDesc when = Record("when", SQL_TIMESTAMP, 26, kNoScale, kColSearchBasic, 0);
  LnaColumnDesc day = Record("day", SQL_DATE, 10, 0, kColSearchLike);
  LnaColumnDesc at = Record("at", SQL_TIME, 8, 0);
  Describe({money, when, day, at});

  struct Case {
    SQLUSMALLINT column;
    SQLUSMALLINT attribute;
    SQLLEN want;
  };
  // The length cases show timestamp at 16 despite precision 26, date and time at 6, and the
  // decimal keeping its record length of 14 rather than its precision.
  const Case numbers[] = {
      {1, SQL_COLUMN_COUNT, 4},
      {0, SQL_COLUMN_COUNT, 4},  // the count needs no column
      {1, SQL_COLUMN_TYPE, SQL_DECIMAL},
      {1, SQL_COLUMN_LENGTH, 14},
      {2, SQL_COLUMN_LENGTH, 16},
      {3, SQL_COLUMN_LENGTH, 6},
      {4, SQL_COLUMN_LENGTH, 6},
      {1, SQL_COLUMN_PRECISION, 12},
      {1, SQL_COLUMN_SCALE, 2},
      {2, SQL_COLUMN_SCALE, 0},  // no scale
      {1, SQL_COLUMN_DISPLAY_SIZE, 15},
      {1, SQL_COLUMN_NULLABLE, SQL_NULLABLE},
      {2, SQL_COLUMN_NULLABLE, SQL_NO_NULLS},
      {1, SQL_COLUMN_UNSIGNED, 0},
      {2, SQL_COLUMN_UNSIGNED, 1},
      {1, SQL_COLUMN_MONEY, 1},
      {2, SQL_COLUMN_MONEY, 0},
      {1, SQL_COLUMN_UPDATABLE, 1},
      {2, SQL_COLUMN_UPDATABLE, 0},
      {1, SQL_COLUMN_AUTO_INCREMENT, 1},
      {2, SQL_COLUMN_AUTO_INCREMENT, 0},
      {1, SQL_COLUMN_CASE_SENSITIVE, 1},
      {2, SQL_COLUMN_CASE_SENSITIVE, 0},
      {1, SQL_COLUMN_SEARCHABLE, SQL_SEARCHABLE},
      {2, SQL_COLUMN_SEARCHABLE, SQL_ALL_EXCEPT_LIKE},
      {3, SQL_COLUMN_SEARCHABLE, SQL_LIKE_ONLY},
      {4, SQL_COLUMN_SEARCHABLE, SQL_UNSEARCHABLE},
  };
  for (const Case& c : numbers)
    EXPECT_EQ(Attribute(c.column, c.attribute), c.want) << c.column << "/" << c.attribute;

  struct TextCase {
    SQLUSMALLINT column;
    SQLUSMALLINT attribute;
    const char* want;
  };
  // The when column has no label and no table, so its name and an empty text come back.
  const TextCase texts[] = {
      {1, SQL_COLUMN_NAME, "amount"},       {1, SQL_COLUMN_TYPE_NAME, "decimal"},
      {1, SQL_COLUMN_TABLE_NAME, "orders"}, {1, SQL_COLUMN_OWNER_NAME, "sales"},
      {1, SQL_COLUMN_QUALIFIER_NAME, "db"}, {1, SQL_COLUMN_LABEL, "Amount"},
      {2, SQL_COLUMN_LABEL, "when"},  // no label: the name
      {2, SQL_COLUMN_TABLE_NAME, ""},
  };
  for (const TextCase& c : texts)
    EXPECT_EQ(TextAttribute(c.column, c.attribute), c.want) << c.column << "/" << c.attribute;
}

// Before any result is described even a valid column fails with 24000.
TEST_F(ResultSetTest, ColAttributesRefusals) {
  DrvStmt* s = fixture_.stmt();
  SQLLEN value = 0;
  EXPECT_EQ(SQLColAttributesImpl(s, 1, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &value), SQL_ERROR);
  EXPECT_EQ(fixture_.States(), std::vector<std::string>{"24000"});

  Describe({Record("a", SQL_INTEGER, 10, 0)});
  struct Case {
    SQLUSMALLINT column;
    SQLUSMALLINT attribute;
    bool with_value;
    SQLRETURN want;
    const char* state;  // empty: nothing posted
  };
  // Bad columns give S1002, attribute 19 (past SQL_COLUMN_LABEL) gives S1C00, and a numeric
  // attribute with no value pointer succeeds unchecked.
  const Case cases[] = {
      {0, SQL_COLUMN_TYPE, true, SQL_ERROR, "S1002"},
      {0, SQL_COLUMN_NAME, true, SQL_ERROR, "S1002"},
      {2, SQL_COLUMN_TYPE, true, SQL_ERROR, "S1002"},
      {1, 19, true, SQL_ERROR, "S1C00"},
      {1, SQL_COLUMN_SCALE, false, SQL_SUCCESS, ""},
      {7, SQL_COLUMN_SCALE, false, SQL_SUCCESS, ""},  // nothing to write: nothing checked
  };
  for (const Case& c : cases) {
    SQLRETURN rc = SQLColAttributesImpl(s, c.column, c.attribute, nullptr, 0, nullptr,
                                        c.with_value ? &value : nullptr);
    EXPECT_EQ(rc, c.want) << c.column << "/" << c.attribute;
    std::vector<std::string> want;
    if (c.state[0] != '\0') want.push_back(c.state);
    EXPECT_EQ(fixture_.States(), want) << c.column << "/" << c.attribute;
  }
  // Four bytes hold int and its NUL; the length still reports the whole name int4, and 01004 is
  // posted.
  char small[4] = {};
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLColAttributesImpl(s, 1, SQL_COLUMN_TYPE_NAME, small, sizeof small, &length, nullptr),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(small, "int");
  EXPECT_EQ(length, 4);
  EXPECT_EQ(fixture_.States(), std::vector<std::string>{"01004"});
}

TEST_F(ResultSetTest, DescribeColRefusalsAndTruncation) {
  DrvStmt* s = fixture_.stmt();
  SQLSMALLINT type = 0;
  struct Case {
    uint16_t state;
    bool described;
    SQLUSMALLINT column;
    const char* sqlstate;
  };
  // An allocated statement fails on sequence before the result check, a prepared or executed one
  // without a result fails on cursor state, and an open result fails on S1002 for bad columns.
  const Case cases[] = {
      {kStmtAllocated, false, 1, "S1010"}, {kStmtPrepared, false, 1, "24000"},
      {kStmtExecuted, false, 1, "24000"},  {kStmtResultOpen, true, 0, "S1002"},
      {kStmtResultOpen, true, 2, "S1002"},
  };
  for (const Case& c : cases) {
    // Describe sets the state too, so the case's state is applied after it.
    if (c.described) Describe({Record("CUSTOMER_ID", SQL_INTEGER, 10, 0)});
    s->state = c.state;
    EXPECT_EQ(
        SQLDescribeColImpl(s, c.column, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
        SQL_ERROR);
    EXPECT_EQ(fixture_.States(), std::vector<std::string>{c.sqlstate}) << c.state;
  }
  // The last case left CUSTOMER_ID described with the result open; five bytes hold CUST and its
  // NUL, and the length is the full 11.
  char name[5] = {};
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQLDescribeColImpl(s, 1, reinterpret_cast<SQLCHAR*>(name), sizeof name, &length,
                               nullptr, nullptr, nullptr, nullptr),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(name, "CUST");
  EXPECT_EQ(length, 11);
  EXPECT_EQ(fixture_.States(), std::vector<std::string>{"01004"});
}

// An unmatched type fails the whole build, and the earlier result is gone too: columns and pool
// end empty and the count becomes 0.
TEST_F(ResultSetTest, UnknownServerTypeFailsWithADiagnosticNamingIt) {
  Describe({Record("a", SQL_INTEGER, 10, 0)});
  DrvStmt* s = fixture_.stmt();
  LnaColumnDesc odd = Record("geom", -151, 10, 0);
  EXPECT_EQ(DrvBuildResultSet(s, &odd, 1), SQL_ERROR);
  std::vector<std::string> messages = fixture_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].substr(0, 5), "S1000");
  EXPECT_NE(messages[0].find("-151"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("geom"), std::string::npos) << messages[0];
  EXPECT_EQ(s->columns, nullptr);
  EXPECT_EQ(s->result_pool, 0);
  SQLSMALLINT count = -1;
  SQLNumResultColsImpl(s, &count);
  EXPECT_EQ(count, 0);
}

// A server whose type list lacks the base types still has the catalog
// results that use them described: the driver adds those types at login
// for exactly such columns.
TEST(ResultSetBaseTypesTest, ColumnsFindTheBaseTypesTheDriverAdded) {
  // The server list here has only text and real, so every record below depends on types the server
  // did not list.
  StmtFixture f;
  f.Login({ServerType("text", SQL_LONGVARCHAR, "text"), ServerType("real", SQL_DOUBLE, "real")},
          {});
  DrvStmt* s = f.stmt();
  // As a server describes the primary keys of a table, and two more.
  const LnaColumnDesc records[] = {
      Record("TABLE_QUALIFIER", SQL_VARCHAR, 128, 0),
      Record("TABLE_OWNER", SQL_VARCHAR, 128, 0),
      Record("TABLE_NAME", SQL_VARCHAR, 128, 0),
      Record("COLUMN_NAME", SQL_VARCHAR, 128, 0),
      Record("KEY_SEQ", SQL_SMALLINT, 5, 0),
      Record("PK_NAME", SQL_VARCHAR, 128, 0),
      Record("CODE", SQL_CHAR, 1, 0),
      Record("PAGES", SQL_INTEGER, 10, 0),
  };
  ASSERT_EQ(DrvBuildResultSet(s, records, 8), SQL_SUCCESS) << testing::PrintToString(f.Messages());
  // Each stored index must name a type with the same SQL type as its record.
  for (uint32_t i = 0; i < 8; ++i) {
    const auto* column = static_cast<const ColumnDesc*>(ArrAt(s->columns, i));
    const TypeDescriptor* type = ServerTypeDesc(f.conn(), column->type_index);
    ASSERT_NE(type, nullptr) << records[i].name;
    EXPECT_EQ(type->sql_type, records[i].sql_type) << records[i].name;
  }
  // A type that neither the server nor the driver has is still refused.
  LnaColumnDesc odd = Record("WHEN", SQL_DATE, 10, 0);
  // The refusal posts exactly one S1000.
  EXPECT_EQ(DrvBuildResultSet(s, &odd, 1), SQL_ERROR);
  EXPECT_EQ(f.States(), std::vector<std::string>{"S1000"});
}

// The server's own descriptions of a catalog result serve only the fetch:
// what the application is told comes from the fixed tables.
TEST_F(ResultSetTest, CatalogResultsAreDescribedByTheirFixedColumns) {
  DrvStmt* s = fixture_.stmt();
  // More columns than the fixed table, all described as wide texts.
  std::vector<LnaColumnDesc> records;
  // Fourteen wide VARCHAR records against the 12-column fixed table of kKindColumns; the count and
  // descriptions come from the table and ignore the 999-byte records.
  for (int i = 0; i < 14; ++i) records.push_back(Record("server_name", SQL_VARCHAR, 999, 0));
  Describe(records);
  s->result_kind = kKindColumns;
  SQLSMALLINT count = 0;
  EXPECT_EQ(SQLNumResultColsImpl(s, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 12);

  struct DescribeCase {
    SQLUSMALLINT column;
    const char* name;
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT nullable;
  };
  // Every catalog column has scale 0 and the table's sizes, e.g. PRECISION as SQL_INTEGER reports
  // 10 digits.
  const DescribeCase described[] = {
      {1, "TABLE_QUALIFIER", SQL_VARCHAR, 128, SQL_NULLABLE},
      {3, "TABLE_NAME", SQL_VARCHAR, 128, SQL_NO_NULLS},
      {5, "DATA_TYPE", SQL_SMALLINT, 5, SQL_NO_NULLS},
      {7, "PRECISION", SQL_INTEGER, 10, SQL_NULLABLE},
      {12, "REMARKS", SQL_VARCHAR, 254, SQL_NULLABLE},
  };
  for (const DescribeCase& d : described) {
    char name[64] = {};
    SQLSMALLINT length = 0, type = 0, scale = -1, nullable = -1;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeColImpl(s, d.column, reinterpret_cast<SQLCHAR*>(name), sizeof name,
                                 &length, &type, &size, &scale, &nullable),
              SQL_SUCCESS)
        << d.column;
    EXPECT_STREQ(name, d.name);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(d.name)));
    EXPECT_EQ(type, d.type) << d.name;
    EXPECT_EQ(size, d.size) << d.name;
    EXPECT_EQ(scale, 0) << d.name;
    EXPECT_EQ(nullable, d.nullable) << d.name;
  }
  // The server's extra columns are not the application's.
  SQLSMALLINT type = 0;
  // Column 13 exists among the records but lies past the fixed table, so it is refused with S1002.
  EXPECT_EQ(SQLDescribeColImpl(s, 13, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
            SQL_ERROR);
  EXPECT_EQ(fixture_.States(), std::vector<std::string>{"S1002"});

  // Giving the int4 entry a local name shows which text SQL_COLUMN_TYPE_NAME returns for the
  // INTEGER column 7.
  types_[3].local_type_name = Name("INTEGER");
  struct NumberCase {
    SQLUSMALLINT column;
    SQLUSMALLINT attribute;
    SQLLEN want;
  };
  // Integer columns report precision 10 and display size 11, smallint 5 and 6; text columns are
  // unsigned, case sensitive and fully searchable, numbers signed and searchable except with LIKE,
  // and the remaining flags are 0.
  const NumberCase numbers[] = {
      {1, SQL_COLUMN_COUNT, 12},
      {7, SQL_COLUMN_TYPE, SQL_INTEGER},
      {7, SQL_COLUMN_LENGTH, 4},
      {7, SQL_COLUMN_PRECISION, 10},
      {7, SQL_COLUMN_DISPLAY_SIZE, 11},
      {7, SQL_COLUMN_UNSIGNED, 0},
      {7, SQL_COLUMN_SEARCHABLE, SQL_ALL_EXCEPT_LIKE},
      {7, SQL_COLUMN_CASE_SENSITIVE, 0},
      {7, SQL_COLUMN_NULLABLE, 1},
      {5, SQL_COLUMN_PRECISION, 5},
      {5, SQL_COLUMN_DISPLAY_SIZE, 6},
      {4, SQL_COLUMN_LENGTH, 128},
      {4, SQL_COLUMN_DISPLAY_SIZE, 128},
      {4, SQL_COLUMN_NULLABLE, 0},
      {4, SQL_COLUMN_UNSIGNED, 1},
      {4, SQL_COLUMN_CASE_SENSITIVE, 1},
      {4, SQL_COLUMN_SEARCHABLE, SQL_SEARCHABLE},
      {4, SQL_COLUMN_SCALE, 0},
      {4, SQL_COLUMN_MONEY, 0},
      {4, SQL_COLUMN_UPDATABLE, 0},
      {4, SQL_COLUMN_AUTO_INCREMENT, 0},
  };
  for (const NumberCase& n : numbers)
    EXPECT_EQ(Attribute(n.column, n.attribute), n.want) << n.column << "/" << n.attribute;
  struct TextCase {
    SQLUSMALLINT column;
    SQLUSMALLINT attribute;
    const char* want;
  };
  // Table, owner and qualifier names have no source in the fixed table and come back empty.
  const TextCase texts[] = {
      {4, SQL_COLUMN_NAME, "COLUMN_NAME"},  {4, SQL_COLUMN_LABEL, "COLUMN_NAME"},
      {7, SQL_COLUMN_TYPE_NAME, "INTEGER"}, {4, SQL_COLUMN_TABLE_NAME, ""},
      {4, SQL_COLUMN_OWNER_NAME, ""},       {4, SQL_COLUMN_QUALIFIER_NAME, ""},
  };
  for (const TextCase& t : texts)
    EXPECT_EQ(TextAttribute(t.column, t.attribute), t.want) << t.column << "/" << t.attribute;

  // Fewer columns from the server than the table: only those are there.
  Describe({Record("a", SQL_VARCHAR, 10, 0), Record("b", SQL_VARCHAR, 10, 0)});
  // With two records a primary-key result shows two columns, and a text attribute of column 3 is
  // refused, since text attributes are checked even without a value pointer.
  s->result_kind = kKindPrimaryKeys;
  EXPECT_EQ(SQLNumResultColsImpl(s, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(SQLColAttributesImpl(s, 3, SQL_COLUMN_NAME, nullptr, 0, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(fixture_.States(), std::vector<std::string>{"S1002"});
}

// The lists the driver serves itself have column records without names.
TEST_F(ResultSetTest, LocalListsAreDescribedByName) {
  DrvStmt* s = fixture_.stmt();
  // The driver's own list of table types is built without server records, and its descriptions
  // come from the fixed table of kKindTableTypeList.
  ASSERT_EQ(BuildTableTypeRows(s), SQL_SUCCESS);
  s->result_class = kResultRows;
  s->result_kind = kKindTableTypeList;
  s->state = kStmtResultOpen;
  char name[64] = {};
  SQLSMALLINT type = 0;
  SQLULEN size = 0;
  SQLSMALLINT count = 0;
  EXPECT_EQ(SQLNumResultColsImpl(s, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 5);
  ASSERT_EQ(SQLDescribeColImpl(s, 4, reinterpret_cast<SQLCHAR*>(name), sizeof name, nullptr, &type,
                               &size, nullptr, nullptr),
            SQL_SUCCESS);
  EXPECT_STREQ(name, "TABLE_TYPE");
  EXPECT_EQ(type, SQL_VARCHAR);
  EXPECT_EQ(size, 128u);
  EXPECT_EQ(TextAttribute(5, SQL_COLUMN_LABEL), "REMARKS");
}

TEST_F(ResultSetTest, AttributeTextsAreCutWithAWarning) {
  struct Case {
    bool buffer;
    const char* text;
    SQLSMALLINT size;
    SQLRETURN result;
    std::string value;
    SQLSMALLINT length;
    std::vector<std::string> states;
  };
  // TABLE_NAME into 4 bytes becomes TAB with a warning; with no buffer the same cut is only a
  // length query and stays silent; 11 bytes fit all ten characters and the NUL; a null text copies
  // out as an empty string of length 0.
  const Case cases[] = {
      {true, "TABLE_NAME", 4, SQL_SUCCESS_WITH_INFO, "TAB", 10, {"01004"}},
      {false, "TABLE_NAME", 4, SQL_SUCCESS, "", 10, {}},
      {true, "TABLE_NAME", 11, SQL_SUCCESS, "TABLE_NAME", 10, {}},
      {true, nullptr, 4, SQL_SUCCESS, "", 0, {}},
  };
  for (const Case& c : cases) {
    char buffer[32] = {};
    SQLSMALLINT length = -1;
    EXPECT_EQ(
        CopyOutAttrString(fixture_.stmt(), c.text, c.buffer ? buffer : nullptr, c.size, &length),
        c.result);
    EXPECT_EQ(buffer, c.value);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(fixture_.States(), c.states);
  }
}

}  // namespace
