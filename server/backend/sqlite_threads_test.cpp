#include "server/backend/sqlite_threads.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// In a process of its own, where SQLite has not run yet: its connections
// take no lock of their own, each is noted on the thread that opens it, and
// another thread interrupts what runs on it.
TEST(SqliteThreadsTest, ConnectionsTakeNoLockAndAreInterruptedFromAnotherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool taken = velsrv::UseSqliteConnectionsOneThreadAtATime();
        void* library = dlopen("libsqlite3.so.0", RTLD_NOW);
        using Open = int (*)(const char*, void**);
        using Mutex = void* (*)(void*);
        using Exec = int (*)(void*, const char*, void*, void*, char**);
        auto open = reinterpret_cast<Open>(dlsym(library, "sqlite3_open"));
        auto mutex = reinterpret_cast<Mutex>(dlsym(library, "sqlite3_db_mutex"));
        auto exec = reinterpret_cast<Exec>(dlsym(library, "sqlite3_exec"));
        void* db = nullptr;
        if (!taken || open == nullptr || open(":memory:", &db) != 0) std::_Exit(1);
        if (velsrv::TakeSqliteOpenedHere() != db || velsrv::TakeSqliteOpenedHere() != nullptr)
          std::_Exit(2);
        if (mutex(db) != nullptr) std::_Exit(3);
        std::atomic<int> rc{0};
        std::thread running([&] {
          rc = exec(db,
                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                    "SELECT count(*) FROM c",
                    nullptr, nullptr, nullptr);
        });
        // Until the interrupt lands: one before the query starts is lost.
        constexpr int kSqliteInterrupt = 9;
        for (int i = 0; i < 1000 && rc == 0; ++i) {
          velsrv::InterruptSqlite(db);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        running.join();
        std::_Exit(rc == kSqliteInterrupt ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
