// The rows of one result read ahead on a thread of their own: while the
// session's thread encodes and sends what has been read, the reader takes
// the next rows from the backend into a queue bounded by rows and by bytes,
// whose memory counts against the session's account. One reader per
// session, reading one result at a time; while it reads, the session's
// thread makes no call on the backend connection: it halts the reader
// first, which returns from the backend before it stops.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/backend/backend.h"
#include "server/results/cell.h"
#include "server/session/memory_budget.h"
#include "wire/records/fetch_request.h"

namespace velsrv {

// Where the reader takes its rows from; called on the reader's thread only.
class RowSource {
 public:
  virtual ~RowSource() = default;
  // Around each run of reads: the reader is about to call the backend, or
  // has stopped calling it for now (to wait, or for good).
  virtual void Begin() {}
  virtual void End() {}
  // Reads the next row into `row`, whose cells keep their buffers, and
  // what reading it said into `diags`; a value that grows is charged to
  // `growth` as it is read. Success, with or without information, queues
  // the row; no data or an error ends the reading and comes after the rows.
  virtual BackendRc Read(std::vector<Cell>* row, DiagList* diags, MemoryCharge* growth) = 0;
  // Whether the next row is one the backend has handed over already, which
  // Read takes without a call that may wait.
  virtual bool Holds() { return false; }
};

class RowPipe {
 public:
  // What its rows hold is charged to `account`.
  explicit RowPipe(MemoryAccount* account);
  ~RowPipe();
  RowPipe(const RowPipe&) = delete;
  RowPipe& operator=(const RowPipe&) = delete;

  // Starts reading `statement`'s result, in the shapes of `requests`, from
  // `source`; the queue holds up to kMaxRows rows and `max_values` bytes of
  // their values as a block counts them; what they hold in memory is charged.
  // False when no thread could be started for the reader: then nothing
  // reads, and the caller reads for itself.
  bool Start(int32_t statement, const std::vector<LnaFetchRequest>& requests, uint64_t max_values,
             std::unique_ptr<RowSource> source);
  // The statement whose result it reads, 0 when none: from Start until its
  // end is taken, or Clear.
  int32_t statement() const { return statement_; }
  const std::vector<LnaFetchRequest>& requests() const { return requests_; }

  enum class Took {
    kRow,      // the next row, with what reading it said
    kEnd,      // what ended the reading: kNoData, or an error and its diagnostics
    kNothing,  // halted with no row left, or `give_way` said so while rows were awaited
  };
  // Swaps the next row into `row`, whose buffers the reader takes for a
  // later row. Waits for rows until there are `want_rows` rows or
  // `want_bytes` of their values (what a block still takes of them), the
  // queue is full or the reading has ended; with `give_way`, asks it every
  // kLookEvery while it waits. Once the end is taken the pipe is free.
  Took Take(std::vector<Cell>* row, BackendRc* rc, DiagList* diags, size_t want_rows,
            uint64_t want_bytes, const std::function<bool()>* give_way = nullptr);

  // Asks the reader to stop after the row it reads, and waits until it has
  // returned from the backend and stopped. The rows it read stay, to be
  // taken without waiting. `meanwhile`, when given, runs once the reader is
  // asked, before the wait (to end the backend call under way).
  void Halt(const std::function<void()>& meanwhile = {});
  // After Halt: forgets the reading and what is left of it.
  void Clear();

  // What the pipe holds now, as charged.
  uint64_t charged() const;

  static constexpr size_t kMaxRows = 4096;
  // The reader queues its rows this many at a time, unless the taker waits.
  static constexpr size_t kRowsAtOnce = 16;
  static constexpr auto kLookEvery = std::chrono::milliseconds(1);

 private:
  struct Piped {
    std::vector<Cell> row;
    BackendRc rc = BackendRc::kSuccess;
    DiagList diags;
    uint64_t bytes = 0;   // what the row holds in memory
    uint64_t values = 0;  // its values' bytes, as a block counts them
  };
  struct Spare {
    std::vector<Cell> row;
    uint64_t bytes = 0;
  };

  void Run();
  // One reading, until its end, a halt or a failure; stopped, it tells the
  // taker, with `reading_` false, in the lock its last state went in.
  void ReadAll(RowSource& source);
  void Stopped(std::unique_lock<std::mutex>* lock);
  bool Full() const;
  // Charges what the queue, the taker's batch and the spare rows hold;
  // mutex_ held.
  void Recharge();
  // Moves what the reader queued to the taker's side, and the rows the
  // taker gave back to the reader's; mutex_ held.
  void Refill();
  // Keeps a row the taker is done with for the reader's next rows, within
  // bounds; the taker's.
  void GiveBack(std::vector<Cell>* row);
  // Drops the reading and what it holds; mutex_ held, the reader stopped.
  void Forget();

  mutable std::mutex mutex_;
  std::condition_variable reader_cv_;  // a run to start, room, or a halt
  std::condition_variable taker_cv_;   // rows, an end, or the reader stopped
  std::thread thread_;
  bool quit_ = false;

  // The reading: set by Start, read by the reader under mutex_.
  int32_t statement_ = 0;
  std::vector<LnaFetchRequest> requests_;
  uint64_t max_values_ = 0;
  std::unique_ptr<RowSource> source_;
  bool run_pending_ = false;
  bool reading_ = false;  // the reader is in a run
  // Set under mutex_; the reader looks at it between rows without it.
  std::atomic<bool> halt_{false};
  bool ended_ = false;
  BackendRc end_rc_ = BackendRc::kNoData;
  DiagList end_diags_;

  // Read and not yet moved to the taker; mutex_ held.
  std::vector<Piped> queue_;
  uint64_t queue_bytes_ = 0;
  uint64_t queue_values_ = 0;
  // The taker's batch, and the next of it to take; the taker's alone.
  std::vector<Piped> batch_;
  size_t next_ = 0;
  uint64_t batch_charged_ = 0;  // mutex_ held
  // Rows the taker is done with, whose buffers the reader fills again: the
  // taker's own, then handed over at each refill, then the reader's.
  std::vector<Spare> given_;
  uint64_t given_bytes_ = 0;
  std::vector<Spare> returned_;  // mutex_ held
  uint64_t returned_bytes_ = 0;
  uint64_t given_charged_ = 0;       // mutex_ held
  uint64_t reader_spare_bytes_ = 0;  // mutex_ held

  std::atomic<bool> taker_waiting_{false};  // as halt_
  size_t want_rows_ = 0;
  uint64_t want_bytes_ = 0;
  bool reader_waiting_ = false;

  MemoryCharge charge_;          // mutex_ held
  bool charge_refused_ = false;  // a bound refused the last growth
  MemoryCharge growth_;          // the reader's
};

}  // namespace velsrv
