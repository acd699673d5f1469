// What the completed connection strings of the two drivers velsrv is run
// with say about how they keep their results.
#include "server/backend/result_holding.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velsrv {
namespace {

TEST(ResultHoldingTest, TheDriversSettingsSayHowTheyKeepResults) {
  struct Case {
    const char* dbms;
    const char* completed;
    uint32_t cursor_rows;
    bool count_is_whole;
    bool one_cursor;
    bool close_is_remote;
  } cases[] = {
      // psqlODBC states its settings, its defaults included.
      {"PostgreSQL",
       "DRIVER=psqlodbcw.so;SERVER=db;Fetch=1000;UseDeclareFetch=1;FetchRefcursors=0;", 1000, true,
       false, true},
      {"PostgreSQL", "DRIVER=psqlodbcw.so;Fetch=100;UseDeclareFetch=0;", 0, true, false, false},
      {"PostgreSQL", "UseDeclareFetch=1;", 100, true, false, true},
      {"PostgreSQL", "usedeclarefetch = 1 ; FETCH=7", 7, true, false, true},
      {"PostgreSQL", "UseDeclareFetch=1;Fetch=lots", 100, true, false, true},
      // A password in braces hides nothing that follows.
      {"PostgreSQL", "PWD={a;UseDeclareFetch=1;Fetch=5};UseDeclareFetch=0", 0, true, false, false},
      {"SQLite", "DSN=s;Database=/d.db;StepAPI=1;Timeout=100000;", 1, false, true, false},
      {"SQLite", "DSN=;Database=/d.db;StepAPI=;Timeout=;", 0, false, false, false},
      {"sqlite", "StepAPI=yes", 1, false, true, false},
      {"Other", "StepAPI=1;UseDeclareFetch=1;Fetch=5", 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dbms) + ": " + c.completed);
    ResultHolding h = ReadResultHolding(c.dbms, c.completed, std::strlen(c.completed));
    EXPECT_EQ(h.cursor_rows, c.cursor_rows);
    EXPECT_EQ(h.count_is_whole, c.count_is_whole);
    EXPECT_EQ(h.one_cursor, c.one_cursor);
    EXPECT_EQ(h.close_is_remote, c.close_is_remote);
  }
}

}  // namespace
}  // namespace velsrv
