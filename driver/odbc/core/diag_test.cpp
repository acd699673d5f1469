/*
 * Tests the diagnostic lists through their public functions, using zeroed handle structs on the
 * stack. The fixture gives each test one list, list_, and renders it as "number/native/state/text"
 * strings so whole lists compare at once. Table-driven cases cover merging, SQLSTATE truncation,
 * the overflow flag under failed allocations, clearing of selected handles and the connection
 * state after a SQLSTATE.
 */
#include "driver/odbc/core/diag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/memory/memory.h"
#include "common/memory/pool.h"
#include "common/memory/rec_array.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_env.h"
#include "driver/odbc/core/drv_stmt.h"
#include "testing/base/test_env.h"

namespace {

class DiagTest : public ::testing::Test {
 protected:
  // PoolTableInit runs before the list is made, and PoolTableTerm only after it is destroyed.
  void SetUp() override {
    PoolTableInit();
    list_ = CreateDiagList();
    ASSERT_NE(list_, nullptr);
  }
  void TearDown() override {
    // Allocation failure is switched off before DestroyDiagList, the same way each test ends its
    // failing step.
    MemFailAfter(0);
    DestroyDiagList(list_);
    PoolTableTerm();
  }

  // "number/native/state/text" per record, in list order.
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list_->count; ++i) {
      auto* record = static_cast<const DiagRecord*>(ArrAt(list_, i));
      // A null text shows as "-" and a by-number record shows an empty state, as in "5136/0//-".
      out.push_back(std::to_string(record->number) + "/" + std::to_string(record->native) + "/" +
                    record->sqlstate + "/" + (record->text ? record->text : "-"));
    }
    return out;
  }

  RecArray* list_ = nullptr;
};

TEST_F(DiagTest, PostingAndMerging) {
  struct Post {
    uint32_t number;
    const char* state;
    int32_t native;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Post> posts;
    std::vector<std::string> listed;
  };
  // Every post must return 0 whether it merges or not; the list must then read exactly as given.
  // In "only the first matching record is compared", the third "y" meets "x" first and is
  // appended, although the second record also says "y".
  const std::vector<Case> cases = {
      {"two by number stay two",
       {{5136, nullptr, 0, nullptr}, {5136, nullptr, 0, nullptr}},
       {"5136/0//-", "5136/0//-"}},
      {"same server error twice is listed once",
       {{0, "S0002", 208, "no table"}, {0, "S0002", 208, "no table"}},
       {"0/208/S0002/no table"}},
      {"a text joins a record without one",
       {{5135, nullptr, 0, nullptr}, {5135, nullptr, 0, "extra"}},
       {"5135/0//extra"}},
      {"another native error is another record",
       {{0, "S1000", 1, "x"}, {0, "S1000", 2, "x"}},
       {"0/1/S1000/x", "0/2/S1000/x"}},
      {"a different text ends the search",
       {{0, "S1000", 1, "x"}, {0, "S1000", 1, "y"}, {0, "S1000", 1, "x"}},
       {"0/1/S1000/x", "0/1/S1000/y"}},
      {"only the first matching record is compared",
       {{0, "S1000", 1, "x"}, {0, "S1000", 1, "y"}, {0, "S1000", 1, "y"}},
       {"0/1/S1000/x", "0/1/S1000/y", "0/1/S1000/y"}},
      {"the merged record keeps its place",
       {{5135, nullptr, 0, nullptr}, {5136, nullptr, 0, nullptr}, {5135, nullptr, 0, "late"}},
       {"5135/0//late", "5136/0//-"}},
      {"a long state is cut to five", {{0, "ABCDEFG", 0, nullptr}}, {"0/0/ABCDE/-"}},
  };
  // The list is rebuilt after each case, so no records carry over.
  for (const Case& c : cases) {
    for (const Post& p : c.posts) {
      ASSERT_EQ(AddDiagRecord(list_, p.number, p.state, p.native, p.text), 0) << c.name;
    }
    EXPECT_EQ(Listed(), c.listed) << c.name;
    DestroyDiagList(list_);
    list_ = CreateDiagList();
  }
}

TEST_F(DiagTest, RecordsThatCannotBeStoredSetTheOverflowFlag) {
  // A zeroed connection holding list_ has everything the posting functions touch.
  DrvConn connection = {};
  connection.diagnostics = list_;
  // The text copy fails, then the append of a fourth record (the list grows
  // by three).
  MemFailAfter(1);
  EXPECT_EQ(PostDbcError(&connection, 5135, 0, "text"), -1);
  MemFailAfter(0);
  EXPECT_EQ(connection.diag_overflow, 1u);
  EXPECT_EQ(list_->count, 0u);
  // By-number posts without text never merge, so these three fill the first growth step.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(PostDbcError(&connection, 5136, 0, nullptr), 0);
  MemFailAfter(1);
  // The fourth record is dropped, so the count stays at three.
  EXPECT_EQ(PostDbcError(&connection, 5136, 0, nullptr), -1);
  MemFailAfter(0);
  EXPECT_EQ(list_->count, 3u);

  // Clearing resets the flag as well as emptying the list.
  ClearHandleErrors(nullptr, &connection, nullptr);
  EXPECT_EQ(connection.diag_overflow, 0u);
  EXPECT_EQ(list_->count, 0u);

  DrvEnv env = {};  // no list at all
  // A null list makes AddDiagRecord fail, so even a plain post sets the flag.
  EXPECT_EQ(PostEnvError(&env, 5136, 0, nullptr), -1);
  EXPECT_EQ(env.diag_overflow, 1u);
}

// The connection is passed as null, so its record survives, while the other two lists are emptied
// and the statement's set flag is reset.
TEST_F(DiagTest, ClearingEmptiesEveryGivenHandle) {
  DrvEnv env = {};
  DrvConn connection = {};
  DrvStmt statement = {};
  env.diagnostics = CreateDiagList();
  connection.diagnostics = list_;
  statement.diagnostics = CreateDiagList();
  ASSERT_EQ(PostEnvError(&env, 5136, 0, "e"), 0);
  ASSERT_EQ(PostDbcError(&connection, 5136, 0, "c"), 0);
  ASSERT_EQ(PostStmtError(&statement, 5136, 0, "s"), 0);
  statement.diag_overflow = 1;
  ClearHandleErrors(&env, nullptr, &statement);
  EXPECT_EQ(env.diagnostics->count, 0u);
  EXPECT_EQ(connection.diagnostics->count, 1u);
  EXPECT_EQ(statement.diagnostics->count, 0u);
  EXPECT_EQ(statement.diag_overflow, 0u);
  // list_ is freed by TearDown; the two extra lists are freed here.
  DestroyDiagList(env.diagnostics);
  DestroyDiagList(statement.diagnostics);
}

// A serialization failure ends the transaction; so does a connection lost
// under it, which leaves any other state alone (a refused login is not a
// connection).
TEST_F(DiagTest, SerializationFailureOrALostConnectionEndsTheTransaction) {
  struct Case {
    uint16_t state;
    const char* sqlstate;
    uint16_t after;
  };
  // "4000" is shorter than "40001" and leaves state 1 alone; "57P03" and "S1T00" leave an open
  // transaction open.
  const Case cases[] = {
      {5, "40001", 3}, {4, "40001", 3}, {5, "40000", 5}, {4, "S1000", 4}, {1, "4000", 1},
      {5, "08S01", 3}, {5, "08007", 3}, {5, "57P01", 3}, {5, "57P02", 3}, {5, "57P03", 5},
      {5, "S1T00", 5}, {4, "08S01", 4}, {1, "08001", 1}, {2, "08004", 2},
  };
  for (const Case& c : cases) {
    DrvConn connection = {};
    connection.state = c.state;
    connection.diagnostics = list_;
    // Both paths post the same record into list_; the repeat merges, so the post still returns 0.
    EXPECT_EQ(PostDbcStateError(&connection, c.sqlstate, 7, "server"), 0);
    EXPECT_EQ(connection.state, c.after) << c.sqlstate;

    DrvStmt statement = {};
    statement.conn = &connection;
    statement.diagnostics = list_;
    // Reset so the statement path starts from the case's state, not from what the connection path
    // left.
    connection.state = c.state;
    EXPECT_EQ(PostStmtStateError(&statement, c.sqlstate, 7, "server"), 0);
    EXPECT_EQ(connection.state, c.after) << c.sqlstate;
  }
}

}  // namespace
