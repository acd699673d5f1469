// The server's bounds in front of real backends (SQLite, a private
// PostgreSQL, and psqlODBC against a server that never answers): what one
// client can make the server hold, what the backends keep of open results,
// and what one backend connect that hangs can hold up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "server/backend/backend_driver.h"
#include "server/backend/odbc_backend.h"
#include "server/net/listener.h"
#include "testing/base/heap_in_use.h"
#include "testing/server/private_postgres.h"
#include "testing/server/sqlite_lock.h"
#include "testing/server/sqlite_odbc_files.h"
#include "testing/wire/wire_test_client.h"
#include "wire/calls/calls.h"
#include "wire/calls/statement_calls.h"

// psqlODBC keeps a few bytes of a connect that ran out of time (its own
// leak, not the server's): the leak check passes over that library.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:psqlodbcw.so\n";
}

namespace velsrv_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

const auto* const kOdbcFiles = AddSqliteOdbcFiles();

constexpr uint64_t kConnectionBound = 1u << 20;
constexpr uint64_t kServerBound = 3u << 19;  // a connection and a half
constexpr size_t kPiece = 256u << 10;

// The private PostgreSQL through a cursor of `fetch` rows.
velsrv::DsnEntry PostgresSource(const char* name, int fetch) {
  return {name, "PostgreSQL test database",
          PrivatePostgres::Shared()->OdbcConnectionString() + ";UID=" + PrivatePostgres::kUser +
              ";UseDeclareFetch=1;Fetch=" + std::to_string(fetch),
          "", velsrv::LoginCheck::kBackend};
}

class BoundedServer {
 public:
  explicit BoundedServer(std::vector<velsrv::DsnEntry> more = {},
                         uint64_t server_bound = kServerBound)
      : listener_(Config(std::move(more), server_bound), backend_) {
    EXPECT_TRUE(backend_.ok());
    std::string error;
    EXPECT_TRUE(listener_.Open(&error)) << error;
    listener_.Start();
  }
  ~BoundedServer() { listener_.Stop(); }
  uint16_t port() { return listener_.port(); }
  uint64_t held() { return listener_.context().memory().held(); }

 private:
  static velsrv::ServerConfig Config(std::vector<velsrv::DsnEntry> more, uint64_t server_bound) {
    velsrv::ServerConfig c;
    c.port = 0;
    c.dsns = {{"sqlite", "SQLite test database", "DSN=velsrv_sqlite"},
              {"sqlite_step", "SQLite a row at a time", "DSN=velsrv_sqlite;StepAPI=1"}};
    c.dsns.insert(c.dsns.end(), more.begin(), more.end());
    c.max_connection_memory = kConnectionBound;
    c.max_server_memory = server_bound;
    return c;
  }
  velsrv::OdbcBackend backend_;
  velsrv::Listener listener_;
};

// A logged-in client with statements of its own.
class Client {
 public:
  // `more`: further keys of the login's connection string.
  explicit Client(uint16_t port, const std::string& dsn = "sqlite", const std::string& more = "") {
    int16_t status = 0x7FFF;
    if (c_.Connect(port))
      connection_ =
          Login(c_,
                "DSN=Local;ServerName=127.0.0.1.1583;ServerDSN=" + dsn +
                    ";ClntHostName=pc7;ClntIP=127.0.0.1;ClntUserName=ann;ExecDesc=tests;" + more,
                &status)
              .connection_id;
    if (status != 0 && status != 1) connection_ = 0;
  }
  bool ok() const { return connection_ != 0; }
  void Close() { c_.Close(); }

  int32_t AllocStmt() {
    Reply reply;
    int32_t id = 0;
    auto request = Request(1, [&](MsgBuf* b) { return PutConnection(b, connection_); });
    return c_.Call(request.get(), &reply) && UnpackI32(reply.buf.get(), &id) ? id : 0;
  }
  // Direct execution with the values `in` and those to come back, `out`.
  int16_t Exec(int32_t stmt, const std::string& sql, std::vector<LnaDescriptor> in = {},
               std::vector<LnaDescriptor> out = {}) {
    ExecDirectRequest r;
    r.statement = stmt;
    r.sql = sql;
    r.params = {static_cast<uint16_t>(in.size()), in.data()};
    r.bound_columns = {static_cast<uint16_t>(out.size()), out.data()};
    return Run(13, [&](MsgBuf* b) { return Encode(b, r); });
  }
  // The next row block of a one-column result, its value asked for in
  // `length` bytes of text.
  int16_t FetchBlock(int32_t stmt, int32_t length) {
    LnaFetchRequest column{kCTypeChar, length, 0};
    FetchRequest r;
    r.statement = stmt;
    r.count = 1;
    r.columns = &column;
    return Run(kRpcFetchBlock, [&](MsgBuf* b) { return Encode(b, r); });
  }
  // The next row block of a one-column result, as FetchBlock: how many rows
  // it carries, -1 when the fetch failed; `end` says whether it ends the
  // result.
  int FetchBlockRows(int32_t stmt, int32_t length, bool* end) {
    LnaFetchRequest column{kCTypeChar, length, 0};
    FetchRequest r;
    r.statement = stmt;
    r.count = 1;
    r.columns = &column;
    Reply reply;
    auto request = Request(kRpcFetchBlock, [&](MsgBuf* b) { return Encode(b, r); });
    FetchBlockReply block;
    if (!c_.Call(request.get(), &reply) || (reply.status != 0 && reply.status != 1) ||
        !Decode(reply.buf.get(), &block))
      return -1;
    *end = block.block.status == -16;
    const int rows = block.block.count;
    Free(&block);
    return rows;
  }
  // The next row of a one-column result, its value asked for as text.
  int16_t FetchRow(int32_t stmt, int32_t length = 1024) {
    LnaFetchRequest column{kCTypeChar, length, 0};
    FetchRequest r;
    r.statement = stmt;
    r.count = 1;
    r.columns = &column;
    return Run(kRpcFetch, [&](MsgBuf* b) { return Encode(b, r); });
  }
  // Single rows to the end of the result: how many came, or -1 when a
  // fetch failed.
  int RowsLeft(int32_t stmt) {
    for (int n = 0;; ++n) {
      int16_t status = FetchRow(stmt);
      if (status == -16) return n;
      if (status != 0 && status != 1) return -1;
    }
  }
  int16_t Drop(int32_t stmt) {
    return Run(kRpcFreeStmt, [&](MsgBuf* b) { return Encode(b, FreeStmtRequest{stmt, 1}); });
  }
  int16_t ParamData(int32_t stmt) {
    return Run(24, [&](MsgBuf* b) { return Encode(b, ParamDataRequest{stmt}); });
  }
  int16_t PutPiece(int32_t stmt, std::string& bytes) {
    PutLongDataRequest r;
    r.statement = stmt;
    r.value.c_type = kCTypeChar;
    r.value.length = static_cast<int32_t>(bytes.size());
    r.value.value.text = bytes.data();
    return Run(32, [&](MsgBuf* b) { return Encode(b, r); });
  }
  // "SQLSTATE text" of the statement's first diagnostic.
  std::string Diagnostic(int32_t stmt) {
    Reply reply;
    std::vector<LnaDiagRecord> diags;
    auto request =
        Request(12, [&](MsgBuf* b) { return MsgBufPutI32(b, 0) && MsgBufPutI32(b, stmt); });
    if (!c_.Call(request.get(), &reply) || !UnpackErrors(reply.buf.get(), &diags) || diags.empty())
      return "";
    return std::string(diags[0].sqlstate) + " " + diags[0].text;
  }

  // Opens a data-at-execution value on a new statement and sends pieces
  // until one is refused or `pieces` went; the refused statement, or 0.
  int32_t GatherUntilRefused(int pieces) {
    int32_t stmt = AllocStmt();
    if (stmt == 0 || Exec(stmt, "INSERT INTO held VALUES (?)", {AtExec(1)}) != -15 ||
        ParamData(stmt) != -15)
      return -1;
    std::string piece(kPiece, 'x');
    for (int i = 0; i < pieces; ++i) {
      if (PutPiece(stmt, piece) != 0) return stmt;
    }
    return 0;
  }

  static LnaDescriptor AtExec(uint16_t number) {
    LnaDescriptor d{};
    d.number = number;
    d.param_type = 1;
    d.sql_type = -1;  // SQL_LONGVARCHAR
    d.precision = 1 << 30;
    d.value.c_type = kCTypeChar;
    d.value.length = -2;  // SQL_DATA_AT_EXEC
    return d;
  }

 private:
  int16_t Run(uint32_t procedure, const std::function<int(MsgBuf*)>& body) {
    Reply reply;
    auto request = Request(procedure, body);
    return c_.Call(request.get(), &reply) ? reply.status : int16_t{0x7FFF};
  }
  TestClient c_;
  int32_t connection_ = 0;
};

template <typename F>
bool Eventually(F done) {
  for (int i = 0; i < 500 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(HeldMemoryTest, EveryWayToMakeTheServerHoldStopsAtTheBoundsAndOthersAreServed) {
  BoundedServer server;
  Client bystander(server.port());
  ASSERT_TRUE(bystander.ok());
  int32_t own = bystander.AllocStmt();
  ASSERT_EQ(bystander.Exec(own, "CREATE TABLE IF NOT EXISTS held (v TEXT)"), 0);

  // What one connection tries: it is refused at its own bound.
  std::string big(kConnectionBound + kPiece, 'v');
  struct Attack {
    const char* what;
    std::function<int32_t(Client&)> run;  // the refused statement, 0 when none was
  } attacks[] = {
      {"data at execution on eight statements",
       [](Client& c) {
         for (int s = 0; s < 8; ++s) {
           if (int32_t refused = c.GatherUntilRefused(64)) return refused;
         }
         return 0;
       }},
      {"one value in the request",
       [&](Client& c) {
         int32_t stmt = c.AllocStmt();
         LnaDescriptor d{};
         d.number = 1;
         d.param_type = 1;
         d.sql_type = -1;
         d.precision = 1 << 30;
         d.value.c_type = kCTypeChar;
         d.value.length = static_cast<int32_t>(big.size());
         d.value.value.text = big.data();
         return c.Exec(stmt, "INSERT INTO held VALUES (?)", {d}) == -20 ? stmt : 0;
       }},
      {"long result values on eight statements",
       [](Client& c) {
         // Each value is longer than any block: the server holds it whole
         // until the client has read its rest.
         for (int s = 0; s < 8; ++s) {
           int32_t stmt = c.AllocStmt();
           if (c.Exec(stmt, "SELECT hex(zeroblob(200000))") != 0) return -1;
           int16_t status = c.FetchBlock(stmt, 255);
           if (status == -20) return stmt;
           if (status != 0) return -1;
         }
         return 0;
       }},
      {"room for values to come back",
       [](Client& c) {
         int32_t stmt = c.AllocStmt();
         std::vector<LnaDescriptor> out(64);
         for (uint16_t i = 0; i < out.size(); ++i) {
           out[i] = LnaDescriptor{};
           out[i].number = static_cast<uint16_t>(i + 1);
           out[i].param_type = 4;  // SQL_PARAM_OUTPUT
           out[i].sql_type = 12;
           out[i].buffer_size = 1 << 20;
           out[i].value.c_type = kCTypeChar;
         }
         return c.Exec(stmt, "SELECT 1", {}, out) == -20 ? stmt : 0;
       }},
  };
  for (const Attack& a : attacks) {
    SCOPED_TRACE(a.what);
    Client attacker(server.port());
    ASSERT_TRUE(attacker.ok());
    int32_t refused = a.run(attacker);
    ASSERT_GT(refused, 0);
    EXPECT_THAT(attacker.Diagnostic(refused),
                HasSubstr("S1001 [velsrv]Memory allocation failure: what this connection's "
                          "statements hold (parameters, result rows and values, and the rows the "
                          "data source keeps for their open results) would pass the server's "
                          "bound of 1048576 bytes per connection"));
    EXPECT_LE(server.held(), kConnectionBound);
    EXPECT_EQ(bystander.Exec(own, "INSERT INTO held VALUES ('still served')"), 0);
    attacker.Close();
    EXPECT_TRUE(Eventually([&] { return server.held() == 0; }));
  }

  // Three connections that each stay within their own bound meet the
  // server's (a value that grows is charged its old and its new buffer
  // while its bytes move).
  std::vector<std::unique_ptr<Client>> holders;
  for (int i = 0; i < 2; ++i) {
    holders.push_back(std::make_unique<Client>(server.port()));
    ASSERT_EQ(holders.back()->GatherUntilRefused(2), 0);
  }
  Client third(server.port());
  int32_t refused = third.GatherUntilRefused(2);
  ASSERT_GT(refused, 0);
  EXPECT_THAT(third.Diagnostic(refused),
              HasSubstr("S1001 [velsrv]Memory allocation failure: the server holds as much for "
                        "its clients as it may (1572864 bytes)"));
  EXPECT_LE(server.held(), kServerBound);
  EXPECT_EQ(bystander.Exec(own, "INSERT INTO held VALUES ('still served')"), 0);
  // What a holder gave back can be taken by another.
  holders.front()->Close();
  EXPECT_TRUE(Eventually([&] { return server.held() < kServerBound / 2; }));
  EXPECT_EQ(third.GatherUntilRefused(2), 0);
}

bool Done(int16_t status) {
  return status == 0 || status == 1;
}

// SQLite's table `big`: `rows` rows of an id and a text of 1,000 digits.
std::string FillBig(int rows) {
  return "CREATE TABLE big AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
         "WHERE x < " +
         std::to_string(rows) + ") SELECT x AS id, printf('%01000d', x) AS v FROM n";
}

// The SQLite driver reads one result of a connection a row at a time and
// reads whole any other opened meanwhile: the open one's rest is read aside
// first, within the bounds, or the other is refused.
TEST(OneCursorTest, AnotherResultWaitsForTheOpenOnesRestWithinTheBounds) {
  BoundedServer server;
  Client c(server.port(), "sqlite_step");
  ASSERT_TRUE(c.ok());
  const int32_t first = c.AllocStmt();
  const int32_t second = c.AllocStmt();
  ASSERT_EQ(c.Exec(first, "DROP TABLE IF EXISTS big"), 0);
  ASSERT_EQ(c.Exec(first, FillBig(3000)), 0);  // three times what a connection may hold
  ASSERT_EQ(c.Exec(first, "CREATE TABLE IF NOT EXISTS beside (v)"), 0);

  ASSERT_EQ(c.Exec(first, "SELECT v FROM big"), 0);
  ASSERT_EQ(c.FetchRow(first), 0);
  EXPECT_EQ(c.Exec(second, "SELECT v FROM big"), -20);
  EXPECT_THAT(c.Diagnostic(second),
              HasSubstr("S1001 [velsrv]Memory allocation failure: the data source reads one "
                        "result of a connection at a time, so the rest of the result another "
                        "statement has open must be held before this one can be read, and it "
                        "would pass the server's memory bounds (1048576 bytes per connection"));
  EXPECT_LE(server.held(), kConnectionBound);
  // A statement without a result runs beside it, and the first loses no row.
  EXPECT_EQ(c.Exec(second, "INSERT INTO beside VALUES (1)"), 0);
  EXPECT_EQ(c.RowsLeft(first), 2999) << c.Diagnostic(first);
  // At its end the first holds the cursor no longer.
  ASSERT_EQ(c.Exec(second, "SELECT v FROM big"), 0);
  EXPECT_EQ(c.RowsLeft(second), 3000);

  // A rest within the bounds waits in the server, counted, and both results
  // go on.
  ASSERT_EQ(c.Exec(first, "SELECT v FROM big WHERE id <= 500"), 0);
  ASSERT_EQ(c.FetchRow(first), 0);
  ASSERT_EQ(c.Exec(second, "SELECT v FROM big"), 0);
  EXPECT_GT(server.held(), 499u * 1000);
  EXPECT_LE(server.held(), kConnectionBound);
  ASSERT_EQ(c.FetchRow(second), 0);
  EXPECT_EQ(c.RowsLeft(first), 499);
  EXPECT_EQ(c.RowsLeft(second), 2999);
  c.Close();
  EXPECT_TRUE(Eventually([&] { return server.held() == 0; }));
}

// While a client decodes a block, the rows after it are read ahead: they
// count against the connection's bound like all it holds, and at the bound
// the reader waits for the client rather than fail a row; every row comes.
TEST(HeldMemoryTest, RowsReadAheadCountAndWaitAtTheBound) {
  BoundedServer server;
  Client c(server.port(), "sqlite_step");
  ASSERT_TRUE(c.ok());
  const int32_t reading = c.AllocStmt();
  ASSERT_EQ(c.Exec(reading, "DROP TABLE IF EXISTS big"), 0);
  ASSERT_EQ(c.Exec(reading, FillBig(3000)), 0);
  ASSERT_EQ(c.Exec(reading, "CREATE TABLE IF NOT EXISTS held (v TEXT)"), 0);

  ASSERT_EQ(c.Exec(reading, "SELECT v FROM big"), 0);
  bool end = false;
  int rows = c.FetchBlockRows(reading, 1024, &end);
  ASSERT_GT(rows, 0);
  ASSERT_FALSE(end);
  // The block built ahead and the rows read after it: several blocks'
  // worth of 1,000-byte values, where the client's blocks take 8 KB.
  EXPECT_TRUE(Eventually([&] { return server.held() > 40000; })) << server.held();
  EXPECT_LE(server.held(), kConnectionBound);

  // Most of what the connection may hold taken by a value gathered on
  // another statement: the reader stops at what is left.
  EXPECT_GE(c.GatherUntilRefused(3), 0);
  while (!end) {
    const int more = c.FetchBlockRows(reading, 1024, &end);
    ASSERT_GE(more, 0) << c.Diagnostic(reading);
    rows += more;
    ASSERT_LE(server.held(), kConnectionBound);
  }
  EXPECT_EQ(rows, 3000);
  c.Close();
  EXPECT_TRUE(Eventually([&] { return server.held() == 0; }));
}

// Rows read ahead that another request puts back still count until they
// go out: a statement's rows put back leave no room for the next
// statement's to take on top of them.
TEST(HeldMemoryTest, RowsReadAheadPutBackStillCount) {
  BoundedServer server;
  // Blocks of 63 KB, a row of 60,000 bytes each: the rows read ahead hold
  // two blocks' worth, some 180 KB.
  Client c(server.port(), "sqlite_step", "ArrayBufferSize=63;");
  ASSERT_TRUE(c.ok());
  const int32_t reading = c.AllocStmt();
  ASSERT_EQ(c.Exec(reading, "DROP TABLE IF EXISTS wide"), 0);
  ASSERT_EQ(c.Exec(reading,
                   "CREATE TABLE wide AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                   "FROM n WHERE x < 40) SELECT printf('%060000d', x) AS v FROM n"),
            0);
  ASSERT_EQ(c.Exec(reading, "SELECT v FROM wide"), 0);
  constexpr int32_t kLength = 60001;
  bool end = false;
  int rows = c.FetchBlockRows(reading, kLength, &end);
  ASSERT_GT(rows, 0);
  ASSERT_FALSE(end);
  uint64_t before = 0;
  EXPECT_TRUE(Eventually([&] {
    const uint64_t now = server.held();
    const bool still = now == before;
    before = now;
    return still && now > 300000;
  })) << server.held();

  // Any request but a block fetch stops the reader and puts its rows back.
  ASSERT_NE(c.AllocStmt(), 0);
  EXPECT_GT(server.held() + 140000, before) << "held " << server.held() << " of " << before;

  while (!end) {
    const int more = c.FetchBlockRows(reading, kLength, &end);
    ASSERT_GE(more, 0) << c.Diagnostic(reading);
    rows += more;
    ASSERT_LE(server.held(), kConnectionBound);
  }
  EXPECT_EQ(rows, 40);
  c.Close();
  EXPECT_TRUE(Eventually([&] { return server.held() == 0; }));
}

// psqlODBC keeps `Fetch` rows of a result read through a cursor, and every
// row of one it reads whole (SELECT ... FOR UPDATE always): they count, as
// wide as the columns are described or as the widest row read.
TEST(BackendRowsTest, WhatPostgresKeepsOfAnOpenResultCountsAgainstTheBounds) {
  if (PrivatePostgres::Shared() == nullptr)
    GTEST_SKIP() << "PostgreSQL could not be started here: " << PrivatePostgres::SharedError();
  BoundedServer server({PostgresSource("pg", 1000), PostgresSource("pg_few", 5)});
  Client setup(server.port(), "pg");
  ASSERT_TRUE(setup.ok());
  const int32_t s = setup.AllocStmt();
  // PostgreSQL notes a table it does not find to drop: success with information.
  ASSERT_TRUE(Done(setup.Exec(s, "DROP TABLE IF EXISTS wide, long_values")));
  ASSERT_EQ(setup.Exec(s,
                       "CREATE TABLE wide AS SELECT g AS id, repeat('x', 2000) AS v "
                       "FROM generate_series(1, 2000) g"),
            0);
  ASSERT_EQ(setup.Exec(s,
                       "CREATE TABLE long_values AS SELECT g AS id, repeat('y', 100000) AS v "
                       "FROM generate_series(1, 20) g"),
            0);
  ASSERT_EQ(setup.Drop(s), 0);
  const uint64_t idle = server.held();

  struct Case {
    const char* what;
    const char* sql;
    int rows;  // -1: refused at its execution
  } cases[] = {
      {"a cursor whose rows would pass the bound", "SELECT id, v FROM wide", -1},
      {"a result read whole that would pass the bound", "SELECT id, v FROM wide FOR UPDATE", -1},
      {"narrow rows through the cursor", "SELECT id FROM wide", 2000},
      {"a small result read whole", "SELECT v FROM wide WHERE id <= 3 FOR UPDATE", 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Client c(server.port(), "pg");
    ASSERT_TRUE(c.ok());
    const int32_t stmt = c.AllocStmt();
    if (k.rows < 0) {
      EXPECT_EQ(c.Exec(stmt, k.sql), -20);
      EXPECT_THAT(c.Diagnostic(stmt),
                  HasSubstr("S1001 [velsrv]Memory allocation failure: what this connection's "
                            "statements hold (parameters, result rows and values, and the rows "
                            "the data source keeps for their open results) would pass"));
      EXPECT_EQ(server.held(), idle);
      continue;
    }
    ASSERT_EQ(c.Exec(stmt, k.sql), 0);
    EXPECT_GT(server.held(), idle);
    EXPECT_LE(server.held(), idle + kConnectionBound);
    EXPECT_EQ(c.RowsLeft(stmt), k.rows);
    EXPECT_EQ(c.Drop(stmt), 0);
    EXPECT_EQ(server.held(), idle);
  }

  // Values longer than their column is described: once read, they count,
  // and the cursor that keeps them closes after the row the client has.
  Client c(server.port(), "pg_few");
  ASSERT_TRUE(c.ok());
  const int32_t stmt = c.AllocStmt();
  ASSERT_EQ(c.Exec(stmt, "SELECT v FROM long_values"), 0);
  EXPECT_EQ(c.FetchRow(stmt), 0);
  EXPECT_EQ(c.FetchRow(stmt), -20);
  EXPECT_THAT(c.Diagnostic(stmt), HasSubstr("S1001 [velsrv]Memory allocation failure"));
  EXPECT_LE(server.held(), idle + kConnectionBound);
}

// Many clients keeping half-read results open on either backend, each
// trying one more: the server's heap grows by its bound and what each
// connection costs of itself (SQLite's page cache, buffers), not by the
// results' size.
TEST(BackendRowsTest, ManyClientsKeepingResultsOpenStayWithinTheServersBound) {
  if (PrivatePostgres::Shared() == nullptr)
    GTEST_SKIP() << "PostgreSQL could not be started here: " << PrivatePostgres::SharedError();
  constexpr uint64_t kBound = 8u << 20;
  BoundedServer server({PostgresSource("pg", 1000)}, kBound);
  {
    Client setup(server.port(), "sqlite_step");
    Client pg_setup(server.port(), "pg");
    ASSERT_TRUE(setup.ok() && pg_setup.ok());
    const int32_t s = setup.AllocStmt();
    const int32_t p = pg_setup.AllocStmt();
    ASSERT_EQ(setup.Exec(s, "DROP TABLE IF EXISTS big"), 0);
    ASSERT_EQ(setup.Exec(s, FillBig(16000)), 0);
    ASSERT_TRUE(Done(pg_setup.Exec(p, "DROP TABLE IF EXISTS wide")));
    ASSERT_EQ(pg_setup.Exec(p,
                            "CREATE TABLE wide AS SELECT g AS id, repeat('x', 2000) AS v "
                            "FROM generate_series(1, 5000) g"),
              0);
  }
  constexpr int kClients = 8;
  const size_t before = HeapInUse();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kClients; ++i) {
    auto lite = std::make_unique<Client>(server.port(), "sqlite_step");
    auto pg = std::make_unique<Client>(server.port(), "pg");
    ASSERT_TRUE(lite->ok() && pg->ok());
    for (int k = 0; k < 4; ++k) {
      const int32_t stmt = lite->AllocStmt();
      if (lite->Exec(stmt, "SELECT v FROM big") == 0) lite->FetchRow(stmt);
    }
    for (int k = 0; k < 4; ++k) {
      const int32_t stmt = pg->AllocStmt();
      if (pg->Exec(stmt, "SELECT id, v FROM wide") == 0) pg->FetchRow(stmt);
    }
    clients.push_back(std::move(lite));
    clients.push_back(std::move(pg));
  }
  const size_t during = HeapInUse();
  EXPECT_GT(server.held(), kBound / 2);
  EXPECT_LE(server.held(), kBound);
  EXPECT_LT(during, before + kBound + kClients * (4u << 20))
      << "grew by " << (during - before) / 1024 << " KB";
}

// A PostgreSQL server that takes connections and never answers: a listening
// socket nobody accepts on. Closing it resets what waits in its queue.
class SilentPostgres {
 public:
  SilentPostgres() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~SilentPostgres() { Close(); }
  uint16_t port() const { return port_; }
  // True once a connection waits in the queue.
  bool Reached() {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 10000) == 1;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::string ConnectionString() const {
    return "Driver=" + PrivatePostgres::OdbcDriverPath() +
           ";Servername=127.0.0.1;Port=" + std::to_string(port_) +
           ";Database=nothing;Username=nobody;Password=none";
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST(BackendDriverTest, AConnectThatHangsHoldsUpOnlyLoginsToItsOwnDriverAndThemNoLonger) {
  if (!std::filesystem::exists(PrivatePostgres::OdbcDriverPath()))
    GTEST_SKIP() << "psqlODBC is not installed: " << PrivatePostgres::OdbcDriverPath();
  SilentPostgres silent;
  ASSERT_NE(silent.port(), 0);
  velsrv::OdbcBackend backend;
  ASSERT_TRUE(backend.ok());
  auto connect = [&](const std::string& text, Clock::duration within, velsrv::DiagList* diags) {
    std::unique_ptr<velsrv::BackendConnection> connection;
    velsrv::BackendRc rc = backend.Connect(text, Clock::now() + within, &connection, diags);
    return velsrv::Succeeded(rc) && connection != nullptr;
  };

  velsrv::DiagList hung_diags;
  auto hung = std::async(std::launch::async, [&] {
    return connect(silent.ConnectionString(), std::chrono::minutes(1), &hung_diags);
  });
  ASSERT_TRUE(silent.Reached());

  // Another driver connects meanwhile.
  velsrv::DiagList diags;
  EXPECT_TRUE(connect("DSN=velsrv_sqlite", std::chrono::seconds(30), &diags));
  EXPECT_EQ(hung.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  // The same driver waits for its turn no longer than its own login's time.
  diags.clear();
  auto start = Clock::now();
  EXPECT_FALSE(connect(silent.ConnectionString(), std::chrono::seconds(1), &diags));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
  ASSERT_FALSE(diags.empty());
  EXPECT_EQ(diags[0].sqlstate, "S1T00");
  EXPECT_THAT(diags[0].text, HasSubstr("another login to the same backend driver"));
  EXPECT_EQ(hung.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  silent.Close();
  EXPECT_FALSE(hung.get());
}

TEST(BackendDriverTest, ALoginThatHangsInItsBackendIsRefusedWithItsReasonAndOthersLogIn) {
  if (!std::filesystem::exists(PrivatePostgres::OdbcDriverPath()))
    GTEST_SKIP() << "psqlODBC is not installed: " << PrivatePostgres::OdbcDriverPath();
  SilentPostgres silent;
  ASSERT_NE(silent.port(), 0);
  velsrv::ServerConfig config;
  config.port = 0;
  config.login_timeout_seconds = 2;
  config.dsns = {
      {"sqlite", "SQLite test database", "DSN=velsrv_sqlite"},
      {"hanging", "never answers", silent.ConnectionString(), "", velsrv::LoginCheck::kBackend}};
  velsrv::OdbcBackend backend;
  velsrv::Listener listener(config, backend);
  std::string error;
  ASSERT_TRUE(listener.Open(&error)) << error;
  listener.Start();
  auto login_text = [](const char* dsn) {
    return std::string("DSN=L;ServerName=127.0.0.1.1583;ServerDSN=") + dsn +
           ";UID=u;PWD=p;ClntHostName=pc7;ClntIP=127.0.0.1;ClntUserName=ann;ExecDesc=tests;";
  };
  auto start = Clock::now();
  auto hanging = std::async(std::launch::async, [&] {
    TestClient c;
    int16_t status = 0x7FFF;
    if (!c.Connect(listener.port())) return std::string("no connection");
    LoginResult r = Login(c, login_text("hanging"), &status);
    // Its time is up by now, yet the reason can still be read.
    Reply reply;
    std::vector<LnaDiagRecord> diags;
    auto request = Request(
        12, [&](MsgBuf* b) { return MsgBufPutI32(b, r.connection_id) && MsgBufPutI32(b, 0); });
    if (!c.Call(request.get(), &reply) || !UnpackErrors(reply.buf.get(), &diags) || diags.empty())
      return "status " + std::to_string(status) + ", no diagnostic";
    return "status " + std::to_string(status) + ", " + diags[0].sqlstate;
  });
  ASSERT_TRUE(silent.Reached());
  TestClient other;
  ASSERT_TRUE(other.Connect(listener.port()));
  int16_t status;
  Login(other, login_text("sqlite"), &status);
  EXPECT_TRUE(status == 0 || status == 1) << status;
  EXPECT_EQ(hanging.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  std::string outcome = hanging.get();
  EXPECT_THAT(outcome, ::testing::StartsWith("status -20, ")) << outcome;
  EXPECT_NE(outcome, "status -20, no diagnostic");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  listener.Stop();
}

// One client reads a result while another's update waits for it to end:
// the file is locked to new connections meanwhile, as here. A login to it
// waits no longer than its own login timeout, and logins to other
// databases through the same driver go on at once.
TEST(BackendDriverTest, ALoginToALockedSqliteDatabaseEndsInTimeAndHoldsUpNoOtherDatabase) {
  auto database = [](const char* file) {
    return "DRIVER=" VEL_SQLITE_ODBC_DRIVER ";Database=" + (SqliteOdbcFiles::dir() / file).string();
  };
  velsrv::ServerConfig config;
  config.port = 0;
  config.login_timeout_seconds = 2;
  config.dsns = {{"locked", "", database("locked.db")}, {"other", "", database("other.db")}};
  velsrv::OdbcBackend backend;
  velsrv::Listener listener(config, backend);
  std::string error;
  ASSERT_TRUE(listener.Open(&error)) << error;
  listener.Start();
  auto login = [&](const char* dsn) {
    TestClient c;
    int16_t status = 0x7FFF;
    if (c.Connect(listener.port()))
      Login(c,
            std::string("DSN=L;ServerName=127.0.0.1.1583;ServerDSN=") + dsn +
                ";ClntHostName=pc7;ClntIP=127.0.0.1;ClntUserName=ann;ExecDesc=tests;",
            &status);
    return status;
  };

  SqliteLock lock(database("locked.db"));
  ASSERT_TRUE(lock.held());
  auto start = Clock::now();
  auto waiting = std::async(std::launch::async, [&] {
    int16_t status = login("locked");
    return std::make_pair(status, Clock::now() - start);
  });
  // Its login has begun; given a moment to reach its wait (were it not
  // there yet, the other login would only come easier).
  ASSERT_TRUE(Eventually([&] { return !listener.context().registry().All().empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int16_t status = login("other");
  EXPECT_TRUE(status == 0 || status == 1) << status;
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  auto [locked_status, took] = waiting.get();
  EXPECT_NE(locked_status, 0x7FFF);
  // Far below the driver's own wait of 100 seconds.
  EXPECT_LT(took, std::chrono::seconds(config.login_timeout_seconds + 8));
  listener.Stop();
}

// psqlODBC sets the process's locale in its connect, and its ANSI and
// Unicode libraries both read it there (through libpq): connects through
// either, from many threads at once, take turns and all get through. The
// thread sanitizer's build sees a connect that reads what another frees.
TEST(BackendDriverTest, ConnectsThroughDriversThatSetTheLocaleTakeTurnsWhicheverLibrary) {
  const std::string unicode_driver = PrivatePostgres::OdbcDriverPath();
  const std::string ansi_driver = fs::path(unicode_driver).replace_filename("psqlodbca.so");
  if (!fs::exists(ansi_driver)) GTEST_SKIP() << "no " << ansi_driver;
  PrivatePostgres postgres;
  if (!postgres.Start()) GTEST_SKIP() << postgres.error();
  const std::string unicode = postgres.OdbcConnectionString() + ";UID=postgres";
  std::string ansi = unicode;
  ansi.replace(ansi.find(unicode_driver), unicode_driver.size(), ansi_driver);
  velsrv::OdbcBackend backend;
  ASSERT_TRUE(backend.ok());
  constexpr int kThreads = 8;
  constexpr int kConnectsEach = 3;
  std::atomic<int> connected{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kConnectsEach; ++i) {
        std::unique_ptr<velsrv::BackendConnection> connection;
        velsrv::DiagList diags;
        velsrv::BackendRc rc =
            backend.Connect((t + i) % 2 == 0 ? unicode : ansi,
                            Clock::now() + std::chrono::seconds(60), &connection, &diags);
        if (velsrv::Succeeded(rc) && connection != nullptr) ++connected;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(connected.load(), kThreads * kConnectsEach);
}

// Whatever names a library, the same file; what it is known to need, from
// the file and the data source.
TEST(BackendDriverTest, ConnectionStringsLeadToTheLibraryFileUnixOdbcLoads) {
  const std::string sqlite = fs::canonical(VEL_SQLITE_ODBC_DRIVER);
  const std::string sqlite_name = fs::path(VEL_SQLITE_ODBC_DRIVER).filename();
  struct Case {
    std::string connect;
    std::string library;
    bool sets_locale;
    const char* lock_wait_key;
  };
  std::vector<Case> cases = {
      {"DSN=velsrv_sqlite", sqlite, false, "Timeout"},
      {"DRIVER={VelsrvSQLite};Database=x.db", sqlite, false, "Timeout"},
      {"Driver=" + sqlite_name + ";Database=x.db", sqlite, false, "Timeout"},
      {"Driver=" + sqlite + ";Database=x.db;timeout=500", sqlite, false, ""},
      {"DSN=velsrv_sqlite_own_wait", sqlite, false, ""},
      {"DSN=velsrv_missing;UID=ann", "DSN=velsrv_missing", false, ""},
      {"uid={a;DRIVER=x.so};dsn={velsrv_missing}", "DSN=velsrv_missing", false, ""},
      {"Driver=nosuch.so;Database=x.db", "nosuch.so", false, ""},
  };
  const std::string postgres = PrivatePostgres::OdbcDriverPath();
  if (fs::exists(postgres)) {
    // psqlODBC sets the locale in its connect.
    cases.push_back({"Driver=" + postgres + ";Servername=db1", fs::canonical(postgres), true, ""});
    cases.push_back({"Driver=" + fs::path(postgres).filename().string() + ";Servername=db1",
                     fs::canonical(postgres), true, ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connect);
    velsrv::BackendDriver d = velsrv::BackendDriverOf(c.connect);
    EXPECT_EQ(d.library, c.library);
    EXPECT_EQ(d.sets_locale, c.sets_locale);
    EXPECT_EQ(d.lock_wait_key, c.lock_wait_key);
  }
}

}  // namespace
}  // namespace velsrv_test
