/*
 * Keeps one record of recent failures per address string, all under one mutex. Failed counts a
 * failure and, once the count passes the tolerance, pushes the address's next turn a spacing
 * ahead. Begin lets an address go freely below that count and otherwise hands out one held turn
 * per spacing. Succeeded gives a held turn back. Records go stale after the memory interval and
 * are dropped when Begin looks one up and on every Failed.
 */
#include "server/net/address_backoff.h"

#include <utility>

namespace velsrv {

namespace {

// Beyond this many addresses with recent failures the oldest are dropped,
// so that the table cannot grow without bound.
constexpr size_t kMaxRecords = 4096;

}  // namespace

AddressBackoff::AddressBackoff(Clock::duration spacing, Clock::duration memory,
                               std::function<Clock::time_point()> now, uint64_t tolerated)
    : spacing_(spacing), memory_(memory), now_(std::move(now)), tolerated_(tolerated) {}

// Runs with the mutex already held by Failed. Stale records go first; then, while more than 4096
// remain, a linear scan erases the one whose last failure is oldest.
void AddressBackoff::Forget(Clock::time_point now) {
  for (auto it = records_.begin(); it != records_.end();) {
    if (now - it->second.last_failure > memory_ && it->second.next_turn <= now)
      it = records_.erase(it);
    else
      ++it;
  }
  while (records_.size() > kMaxRecords) {
    auto oldest = records_.begin();
    for (auto it = records_.begin(); it != records_.end(); ++it) {
      if (it->second.last_failure < oldest->second.last_failure) oldest = it;
    }
    records_.erase(oldest);
  }
}

AddressBackoff::Turn AddressBackoff::Begin(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  Clock::time_point now = now_();
  auto it = records_.find(address);
  if (it == records_.end()) return Turn{true, false, 0};
  Record& r = it->second;
  // Same staleness test as Forget. With the defaults, a failure 10 minutes and 1 second ago and a
  // turn already past wipe the record, so the tolerance starts over.
  if (now - r.last_failure > memory_ && r.next_turn <= now) {
    records_.erase(it);
    return Turn{true, false, 0};
  }
  // Within the tolerance the attempt holds no turn: held stays false, so Succeeded changes nothing
  // for it.
  if (r.failures <= tolerated_) return Turn{true, false, r.failures};
  if (now < r.next_turn) return Turn{};
  r.next_turn = now + spacing_;
  r.turn_taken = now;
  return Turn{true, true, r.failures};
}

void AddressBackoff::Failed(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  Clock::time_point now = now_();
  Forget(now);
  Record& r = records_[address];
  r.last_failure = now;
  ++r.failures;
  // Only ever moves the turn later. With tolerated 0, the first failure at time t makes the next
  // turn t plus one spacing.
  if (r.failures > tolerated_ && r.next_turn < now + spacing_) r.next_turn = now + spacing_;
}

void AddressBackoff::Succeeded(const std::string& address, const Turn& turn) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = records_.find(address);
  // Only when nothing failed since the turn was taken: a failure keeps its
  // spacing.
  if (it != records_.end() && turn.held && it->second.failures == turn.failures)
    it->second.next_turn = it->second.turn_taken;
}

}  // namespace velsrv
