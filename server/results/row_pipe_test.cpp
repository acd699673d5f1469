// The reader of rows ahead, over a source of numbered rows: every row once
// and in order with what reading it said, then the end; a halt that waits
// for the read under way and loses nothing; a queue bounded by rows, bytes
// and the account; and no reader where no thread can start.
#include "server/results/row_pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/base/fail_thread_start.h"

namespace velsrv {
namespace {

// Rows "1", "2", ... up to `rows`; row `failing` fails; every tenth says
// something. A row at `pause_at` waits in its read until released. With
// `batches`, the rows come from the backend 25 at a time.
class Numbered : public RowSource {
 public:
  Numbered(int rows, int failing = 0, size_t value_bytes = 8, bool batches = false)
      : rows_(rows), failing_(failing), value_bytes_(value_bytes), batches_(batches) {}

  bool Holds() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return batches_ && next_ % 25 != 1;
  }

  void Begin() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++begins_;
  }
  void End() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++ends_;
  }
  BackendRc Read(std::vector<Cell>* row, DiagList* diags, MemoryCharge*) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (next_ == pause_at_) {
      reading_paused_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return pause_at_ == 0; });
      reading_paused_ = false;
    }
    if (next_ > rows_) return BackendRc::kNoData;
    const int n = next_++;
    ++reads_;
    if (n == failing_) {
      diags->push_back(Diag{"22012", 0, "division by zero"});
      return BackendRc::kError;
    }
    row->resize(1);
    Cell& c = (*row)[0];
    c.c_type = kCTypeChar;
    c.null = false;
    std::string text = std::to_string(n);
    text.resize(std::max(text.size(), value_bytes_), ' ');
    c.bytes.assign(text.begin(), text.end());
    if (n % 10 != 0) return BackendRc::kSuccess;
    diags->push_back(Diag{"01000", n, "row " + std::to_string(n)});
    return BackendRc::kSuccessWithInfo;
  }

  // The next read of row `n` waits; WaitPaused returns once it does.
  void PauseAt(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    pause_at_ = n;
  }
  void WaitPaused() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return reading_paused_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    pause_at_ = 0;
    changed_.notify_all();
  }
  int reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }
  bool calls_ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return begins_ == ends_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  const int rows_;
  const int failing_;
  const size_t value_bytes_;
  const bool batches_;
  int next_ = 1;
  int reads_ = 0;
  int pause_at_ = 0;
  bool reading_paused_ = false;
  int begins_ = 0;
  int ends_ = 0;
};

// A source that lives as long as the test, handed to the pipe.
class Borrowed : public RowSource {
 public:
  explicit Borrowed(Numbered& source) : source_(source) {}
  void Begin() override { source_.Begin(); }
  void End() override { source_.End(); }
  bool Holds() override { return source_.Holds(); }
  BackendRc Read(std::vector<Cell>* row, DiagList* diags, MemoryCharge* growth) override {
    return source_.Read(row, diags, growth);
  }

 private:
  Numbered& source_;
};

const std::vector<LnaFetchRequest> kRequests = {{kCTypeChar, 32, 0}};

struct Taken {
  std::vector<std::string> rows;
  std::vector<std::string> said;  // "row: sqlstate" of each diagnostic
  RowPipe::Took last = RowPipe::Took::kNothing;
  BackendRc end = BackendRc::kSuccess;
  DiagList end_diags;
};

// Takes rows until the end, or until nothing is left, asking for `want`
// rows at a time.
Taken TakeAll(RowPipe& pipe, size_t at_most = SIZE_MAX, size_t want = 64) {
  Taken t;
  std::vector<Cell> row;
  while (t.rows.size() < at_most) {
    BackendRc rc = BackendRc::kSuccess;
    DiagList diags;
    t.last = pipe.Take(&row, &rc, &diags, want, 1 << 20);
    if (t.last != RowPipe::Took::kRow) {
      t.end = rc;
      t.end_diags = diags;
      break;
    }
    std::string text(row[0].bytes.begin(), row[0].bytes.end());
    text = text.substr(0, text.find(' '));
    t.rows.push_back(text);
    for (const Diag& d : diags) t.said.push_back(text + ": " + d.sqlstate);
  }
  return t;
}

std::vector<std::string> Numbers(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
  return out;
}

TEST(RowPipeTest, EveryRowComesOnceInOrderWithWhatReadingItSaidThenTheEnd) {
  struct Case {
    const char* what;
    int rows;
    int failing;
    int last_row;
    bool batches;
  } cases[] = {
      {"to the end", 2500, 0, 2500, false},
      {"to the end, from batches", 2500, 0, 2500, true},
      {"to a failure", 2500, 1234, 1233, false},
      {"to a failure, from batches", 2500, 1234, 1233, true},
      {"a failure on the first row", 2500, 1, 0, false},
      {"no rows", 0, 0, 0, false},
  };
  MemoryBudget budget(1u << 30, 1u << 30);
  MemoryAccount account(budget);
  RowPipe pipe(&account);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Numbered source(c.rows, c.failing, 8, c.batches);
    ASSERT_TRUE(pipe.Start(7, kRequests, 16u << 10, std::make_unique<Borrowed>(source)));
    EXPECT_EQ(pipe.statement(), 7);
    Taken t = TakeAll(pipe);
    EXPECT_EQ(t.rows, Numbers(1, c.last_row));
    ASSERT_EQ(t.last, RowPipe::Took::kEnd);
    if (c.failing == 0) {
      EXPECT_EQ(t.end, BackendRc::kNoData);
    } else {
      EXPECT_EQ(t.end, BackendRc::kError);
      ASSERT_EQ(t.end_diags.size(), 1u);
      EXPECT_EQ(t.end_diags[0].sqlstate, "22012");
    }
    EXPECT_EQ(t.said.size(), static_cast<size_t>(c.last_row / 10));
    if (!t.said.empty()) {
      EXPECT_EQ(t.said[0], "10: 01000");
    }
    // Once the end is taken the pipe is free, and holds nothing.
    EXPECT_EQ(pipe.statement(), 0);
    EXPECT_EQ(pipe.charged(), 0u);
    EXPECT_EQ(account.held(), 0u);
    EXPECT_TRUE(source.calls_ended());
  }
}

// A halt waits for the read under way, which the backend finishes first;
// what was read is taken without waiting, and a reading started again goes
// on from the next row: nothing read twice or lost.
TEST(RowPipeTest, AHaltWaitsForTheReadUnderWayAndLosesNothing) {
  MemoryBudget budget(1u << 30, 1u << 30);
  MemoryAccount account(budget);
  RowPipe pipe(&account);
  Numbered source(600);
  source.PauseAt(150);
  ASSERT_TRUE(pipe.Start(3, kRequests, 1u << 20, std::make_unique<Borrowed>(source)));
  // One row at a time: the rows before the paused read may not make a
  // whole batch.
  Taken first = TakeAll(pipe, 100, 1);
  source.WaitPaused();
  std::atomic<bool> halting{false};
  std::future<void> halted = std::async(std::launch::async, [&] {
    halting = true;
    pipe.Halt();
  });
  while (!halting.load()) std::this_thread::yield();
  // Not before the read under way has returned.
  EXPECT_EQ(halted.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  source.Release();
  halted.get();
  EXPECT_TRUE(source.calls_ended());
  const int read = source.reads();
  EXPECT_GE(read, 150);
  Taken rest = TakeAll(pipe);
  EXPECT_EQ(rest.last, RowPipe::Took::kNothing);
  EXPECT_EQ(rest.rows, Numbers(101, read));
  EXPECT_EQ(source.reads(), read);
  pipe.Clear();
  EXPECT_EQ(pipe.statement(), 0);
  EXPECT_EQ(account.held(), 0u);

  ASSERT_TRUE(pipe.Start(3, kRequests, 1u << 20, std::make_unique<Borrowed>(source)));
  Taken last = TakeAll(pipe);
  EXPECT_EQ(last.rows, Numbers(read + 1, 600));
  EXPECT_EQ(last.last, RowPipe::Took::kEnd);
  EXPECT_EQ(last.rows, Numbers(151, 600));
}

// The queue stops the reader at its bound of rows, of bytes, or at what
// the connection's account allows, and its rows are charged meanwhile; a
// bound the account sets stops the reading without failing it.
TEST(RowPipeTest, TheQueueHoldsNoMoreThanItsBoundsAndItsAccountAllow) {
  struct Case {
    const char* what;
    uint64_t connection_bound;
    uint64_t queue_bytes;
    size_t value_bytes;
  } cases[] = {
      {"rows", 1u << 30, 1u << 30, 1},
      {"bytes", 1u << 30, 256u << 10, 1000},
      {"the account", 96u << 10, 1u << 30, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryBudget budget(1u << 30, c.connection_bound);
    MemoryAccount account(budget);
    RowPipe pipe(&account);
    Numbered source(100000, 0, c.value_bytes);
    ASSERT_TRUE(pipe.Start(1, kRequests, c.queue_bytes, std::make_unique<Borrowed>(source)));
    // Asks for more than the queue holds: the first row comes once it is full.
    std::vector<Cell> row;
    BackendRc rc;
    DiagList diags;
    ASSERT_EQ(pipe.Take(&row, &rc, &diags, SIZE_MAX, UINT64_MAX), RowPipe::Took::kRow);
    EXPECT_GT(pipe.charged(), 0u);
    EXPECT_EQ(account.held(), pipe.charged());
    pipe.Halt();
    Taken queued = TakeAll(pipe);
    EXPECT_EQ(queued.last, RowPipe::Took::kNothing);
    // The row taken, the rest of its batch and the queue behind it, which
    // the reader filled again meanwhile: each within the bounds, but for
    // the few rows the reader hands over at once.
    const size_t held = queued.rows.size() + 1;
    const uint64_t row_bytes = sizeof(Cell) + c.value_bytes;
    const uint64_t at_once = RowPipe::kRowsAtOnce * row_bytes;
    EXPECT_LE(held, 2 * (RowPipe::kMaxRows + RowPipe::kRowsAtOnce));
    if (c.queue_bytes < (1u << 30)) {
      EXPECT_LE(held * row_bytes,
                2 * (c.queue_bytes + std::min(at_once, c.queue_bytes / 8 + row_bytes)));
    }
    if (c.connection_bound < (1u << 30)) {
      EXPECT_LE(held * row_bytes, c.connection_bound + at_once);
    }
    EXPECT_LE(static_cast<size_t>(source.reads()), held + 1);
    pipe.Clear();
    EXPECT_EQ(account.held(), 0u);
  }
}

// While rows are awaited the taker is asked every so often whether to give
// way; when it does, the rows come later all the same.
TEST(RowPipeTest, ATakerWaitingForRowsGivesWayWhenAsked) {
  MemoryBudget budget(1u << 30, 1u << 30);
  MemoryAccount account(budget);
  RowPipe pipe(&account);
  Numbered source(40);
  source.PauseAt(5);
  ASSERT_TRUE(pipe.Start(2, kRequests, 1u << 20, std::make_unique<Borrowed>(source)));
  source.WaitPaused();
  int asked = 0;
  const std::function<bool()> give_way = [&] { return ++asked == 3; };
  std::vector<std::string> rows;
  std::vector<Cell> row;
  BackendRc rc;
  DiagList diags;
  RowPipe::Took took;
  while ((took = pipe.Take(&row, &rc, &diags, 100, 1 << 20, &give_way)) == RowPipe::Took::kRow)
    rows.push_back(std::string(row[0].bytes.begin(), row[0].bytes.begin() + 1));
  EXPECT_EQ(took, RowPipe::Took::kNothing);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(rows, Numbers(1, 4));
  source.Release();
  Taken rest = TakeAll(pipe);
  EXPECT_EQ(rest.last, RowPipe::Took::kEnd);
  EXPECT_EQ(rest.rows, Numbers(5, 40));
}

TEST(RowPipeTest, WithoutAThreadNothingReads) {
  MemoryBudget budget(1u << 30, 1u << 30);
  MemoryAccount account(budget);
  RowPipe pipe(&account);
  Numbered source(10);
  FailThreadStartAfter(1);
  const bool started = pipe.Start(4, kRequests, 1u << 20, std::make_unique<Borrowed>(source));
  FailThreadStartAfter(0);
  EXPECT_FALSE(started);
  EXPECT_EQ(pipe.statement(), 0);
  EXPECT_EQ(source.reads(), 0);
  // A later start, with threads to be had, reads.
  ASSERT_TRUE(pipe.Start(4, kRequests, 1u << 20, std::make_unique<Borrowed>(source)));
  EXPECT_EQ(TakeAll(pipe).rows, Numbers(1, 10));
}

}  // namespace
}  // namespace velsrv
