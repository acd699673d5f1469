#include "server/results/row_pipe.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace velsrv {

namespace {

// The pipe's charge moves in steps, so that the accounts (the server's is
// shared by every session) are not touched for every row.
constexpr uint64_t kChargeStep = 16u << 10;
// What a value adds to its bytes in a block, at most.
constexpr uint64_t kValueOverhead = 2;

uint64_t RowValues(const std::vector<Cell>& row) {
  uint64_t n = 0;
  for (const Cell& c : row) n += c.bytes.size() + kValueOverhead;
  return n;
}

}  // namespace

RowPipe::RowPipe(MemoryAccount* account) {
  charge_.set_account(account);
  growth_.set_account(account);
}

RowPipe::~RowPipe() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    halt_ = true;
  }
  reader_cv_.notify_one();
  if (thread_.joinable()) thread_.join();
}

bool RowPipe::Start(int32_t statement, const std::vector<LnaFetchRequest>& requests,
                    uint64_t max_values, std::unique_ptr<RowSource> source) {
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&RowPipe::Run, this);
    } catch (const std::exception&) {
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    statement_ = statement;
    requests_ = requests;
    max_values_ = max_values;
    source_ = std::move(source);
    run_pending_ = true;
    reading_ = true;
    halt_ = false;
    ended_ = false;
  }
  reader_cv_.notify_one();
  return true;
}

void RowPipe::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    reader_cv_.wait(lock, [this] { return quit_ || run_pending_; });
    if (quit_) return;
    run_pending_ = false;
    RowSource* source = source_.get();
    lock.unlock();
    ReadAll(*source);
    lock.lock();
  }
}

void RowPipe::Stopped(std::unique_lock<std::mutex>* lock) {
  reading_ = false;
  lock->unlock();
  taker_cv_.notify_all();
}

bool RowPipe::Full() const {
  return queue_.size() >= kMaxRows || queue_values_ >= max_values_ ||
         (!queue_.empty() && charge_refused_);
}

void RowPipe::ReadAll(RowSource& source) {
  std::vector<Cell> row;
  DiagList diags;
  // Rows read and not yet in the queue: they go in a few at a time, and at
  // once when the taker waits, the reader is to stop or the next read may
  // wait on the backend.
  std::vector<Piped> ready;
  uint64_t ready_bytes = 0;
  uint64_t ready_values = 0;
  // Rows given back, whose buffers the next rows fill again, and what
  // they hold.
  std::vector<Spare> spares;
  uint64_t spare_bytes = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (halt_) return Stopped(&lock);
  }
  source.Begin();
  for (;;) {
    diags.clear();
    const BackendRc rc = source.Read(&row, &diags, &growth_);
    // From here the row's bytes count with the queue.
    growth_.Resize(0);
    const bool queued = Succeeded(rc);
    if (queued) {
      Piped& piped = ready.emplace_back();
      piped.row = std::move(row);
      piped.rc = rc;
      piped.diags = std::move(diags);
      piped.bytes = sizeof(Piped) + RowMemory(piped.row);
      piped.values = RowValues(piped.row);
      ready_bytes += piped.bytes;
      ready_values += piped.values;
      row.clear();
      if (!spares.empty()) {
        spare_bytes -= spares.back().bytes;
        row = std::move(spares.back().row);
        spares.pop_back();
      }
      // Rows read before a read that may wait on the backend go first.
      // Until they are queued they are not charged: a few rows at most, and
      // no more memory than an eighth of the queue's bytes and the row last
      // read (a wide row's buffers count, however short its values).
      if (ready.size() < kRowsAtOnce && ready_bytes < max_values_ / 8 && source.Holds() &&
          !taker_waiting_.load(std::memory_order_relaxed) && !halt_.load(std::memory_order_relaxed))
        continue;
    } else {
      source.End();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (queue_.empty()) {
      queue_.swap(ready);
    } else {
      std::move(ready.begin(), ready.end(), std::back_inserter(queue_));
      ready.clear();
    }
    queue_bytes_ += ready_bytes;
    queue_values_ += ready_values;
    ready_bytes = 0;
    ready_values = 0;
    // What the reader keeps spare counts as the queue's.
    if (spares.empty()) {
      spares.swap(returned_);
      spare_bytes = returned_bytes_;
      returned_bytes_ = 0;
    }
    if (row.empty() && !spares.empty()) {
      spare_bytes -= spares.back().bytes;
      row = std::move(spares.back().row);
      spares.pop_back();
    }
    reader_spare_bytes_ = spare_bytes;
    if (!queued) {
      ended_ = true;
      end_rc_ = rc == BackendRc::kNoData ? rc : BackendRc::kError;
      end_diags_ = std::move(diags);
      Recharge();
      return Stopped(&lock);
    }
    Recharge();
    const bool wake =
        taker_waiting_ && (queue_.size() >= want_rows_ || queue_values_ >= want_bytes_ || Full());
    if (wake) taker_waiting_ = false;
    if (!halt_ && Full()) {
      lock.unlock();
      if (wake) taker_cv_.notify_one();
      source.End();
      lock.lock();
      reader_waiting_ = true;
      reader_cv_.wait(lock, [this] { return halt_ || !Full(); });
      reader_waiting_ = false;
      if (halt_) return Stopped(&lock);
      lock.unlock();
      source.Begin();
      continue;
    }
    const bool halted = halt_;
    lock.unlock();
    if (wake) taker_cv_.notify_one();
    if (halted) {
      source.End();
      lock.lock();
      return Stopped(&lock);
    }
  }
}

void RowPipe::Recharge() {
  const uint64_t needed =
      queue_bytes_ + batch_charged_ + returned_bytes_ + reader_spare_bytes_ + given_charged_;
  const uint64_t held = charge_.bytes();
  if (needed <= held && needed + 2 * kChargeStep > held) return;
  const uint64_t target = (needed + kChargeStep - 1) / kChargeStep * kChargeStep;
  charge_refused_ = charge_.Resize(target) != MemoryRefusal::kNone &&
                    charge_.Resize(needed) != MemoryRefusal::kNone;
}

void RowPipe::Refill() {
  if (next_ == batch_.size()) {
    batch_.clear();
    next_ = 0;
    batch_charged_ = 0;
    if (!queue_.empty()) {
      batch_.swap(queue_);
      batch_charged_ = queue_bytes_;
      queue_bytes_ = 0;
      queue_values_ = 0;
    }
  }
  // The rows given back go to the reader; those it has not taken yet come
  // back, to be given again with the next.
  given_.swap(returned_);
  std::swap(given_bytes_, returned_bytes_);
  given_charged_ = given_bytes_;
  Recharge();
}

void RowPipe::GiveBack(std::vector<Cell>* row) {
  if (row->empty()) return;
  const uint64_t bytes = RowMemory(*row);
  // Spare rows take no more than twice the queue's own bound: what the
  // taker gives back while the reader has not taken the last of them.
  if (given_bytes_ + bytes > 2 * max_values_ + kChargeStep || given_.size() >= 2 * kMaxRows) return;
  given_bytes_ += bytes;
  given_.push_back(Spare{std::move(*row), bytes});
}

RowPipe::Took RowPipe::Take(std::vector<Cell>* row, BackendRc* rc, DiagList* diags,
                            size_t want_rows, uint64_t want_bytes,
                            const std::function<bool()>* give_way) {
  if (next_ == batch_.size()) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Refill();
      if (next_ < batch_.size()) break;
      if (ended_) {
        *rc = end_rc_;
        *diags = std::move(end_diags_);
        Forget();
        return Took::kEnd;
      }
      if (!reading_ || halt_) return Took::kNothing;
      want_rows_ = std::max<size_t>(want_rows, 1);
      want_bytes_ = std::max<uint64_t>(want_bytes, 1);
      taker_waiting_ = true;
      const bool room = reader_waiting_ && !Full();
      if (room) {
        lock.unlock();
        reader_cv_.notify_one();
        lock.lock();
      }
      auto ready = [this] { return !taker_waiting_ || ended_ || !reading_; };
      if (give_way == nullptr) {
        taker_cv_.wait(lock, ready);
        taker_waiting_ = false;
        continue;
      }
      const bool woken = taker_cv_.wait_for(lock, kLookEvery, ready);
      taker_waiting_ = false;
      if (woken) continue;
      lock.unlock();
      const bool yield = (*give_way)();
      lock.lock();
      if (yield) return Took::kNothing;
    }
    const bool room = reader_waiting_ && !Full();
    lock.unlock();
    if (room) reader_cv_.notify_one();
  }
  Piped& p = batch_[next_++];
  row->swap(p.row);
  GiveBack(&p.row);
  *rc = p.rc;
  *diags = std::move(p.diags);
  return Took::kRow;
}

void RowPipe::Halt(const std::function<void()>& meanwhile) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!reading_) return;
  halt_ = true;
  reader_cv_.notify_one();
  if (meanwhile) {
    lock.unlock();
    meanwhile();
    lock.lock();
  }
  taker_cv_.wait(lock, [this] { return !reading_; });
}

void RowPipe::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  Forget();
}

void RowPipe::Forget() {
  queue_.clear();
  queue_bytes_ = 0;
  queue_values_ = 0;
  batch_.clear();
  next_ = 0;
  batch_charged_ = 0;
  given_.clear();
  given_bytes_ = 0;
  given_charged_ = 0;
  returned_.clear();
  returned_bytes_ = 0;
  reader_spare_bytes_ = 0;
  statement_ = 0;
  requests_.clear();
  source_.reset();
  ended_ = false;
  end_diags_.clear();
  halt_ = false;
  charge_.Resize(0);
  charge_refused_ = false;
}

uint64_t RowPipe::charged() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return charge_.bytes();
}

}  // namespace velsrv
