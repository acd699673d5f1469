// What replaying options set before the login leaves on the connection.
#include "driver/odbc/options/conn_options_api.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "common/memory/rec_array.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/message_ids.h"
#include "driver/odbc/options/pending_options.h"
#include "testing/base/guarded_page.h"
#include "testing/driver/conn_test_support.h"

namespace {

using States = std::vector<std::string>;

TEST(ConnOptionsTest, ReplayedOptionsKeepTheLoginsWarnings) {
  ConnFixture f;
  PostDbcError(f.conn(), kMsgErrInvalConstrAttr, 0, nullptr);
  f.conn()->pending_options = ArrCreate(2, sizeof(PendingOption), 0, 0);
  PendingOption option{};
  option.option = SQL_ACCESS_MODE;
  option.kind = kPendingInteger;
  option.value = SQL_MODE_READ_ONLY;
  ArrAppend(f.conn()->pending_options, &option);
  // Not logged in, the option cannot reach a server: a warning, not a loss.
  EXPECT_EQ(ReplayPendingOptions(f.conn()), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(f.conn()->pending_options, nullptr);
  States states = f.States();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), "01S00");
}

// An option outside the standard list waits for the login in the form its
// value will go in: a number whole, never cut to 16 bits, and one wider
// than the wire's 32 bits refused rather than cut.
TEST(ConnOptionsTest, ANumberOutsideTheStandardListWaitsWhole) {
  GuardedPage guarded;
  ASSERT_TRUE(guarded.ok());
  const auto unreadable = reinterpret_cast<SQLULEN>(guarded.Before(0));
  ASSERT_GT(unreadable, SQLULEN{UINT32_MAX});
  struct Case {
    SQLULEN value;
    uint16_t kind;  // 0: refused
  };
  const Case cases[] = {
      {3, kPendingPointer},
      {70000, kPendingInteger},
      {UINT32_MAX, kPendingInteger},
      {unreadable, 0},
  };
  for (const Case& c : cases) {
    ConnFixture f;
    SQLRETURN set = SQLSetConnectOptionImpl(f.conn(), 1500, c.value);
    if (c.kind == 0) {
      EXPECT_EQ(set, SQL_ERROR) << c.value;
      EXPECT_EQ(f.States(), States{"S1009"}) << c.value;
      EXPECT_EQ(f.conn()->pending_options, nullptr) << c.value;
      continue;
    }
    EXPECT_EQ(set, SQL_SUCCESS) << c.value;
    ASSERT_NE(f.conn()->pending_options, nullptr) << c.value;
    ASSERT_EQ(ArrCount(f.conn()->pending_options), 1u) << c.value;
    const auto* pending = static_cast<const PendingOption*>(ArrAt(f.conn()->pending_options, 0));
    EXPECT_EQ(pending->kind, c.kind) << c.value;
    EXPECT_EQ(pending->value, c.value) << c.value;
  }
}

}  // namespace
