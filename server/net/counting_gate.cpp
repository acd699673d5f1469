/*
 * Counts free places under a mutex. Both forms of Enter wait on the condition variable until the
 * count is positive and then take one place. Leave returns a place and wakes one waiter.
 */
#include "server/net/counting_gate.h"

namespace velsrv {

bool CountingGate::Enter(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!freed_.wait_until(lock, deadline, [this] { return free_ > 0; })) return false;
  --free_;
  return true;
}

void CountingGate::Enter() {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [this] { return free_ > 0; });
  --free_;
}

void CountingGate::Leave() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++free_;
  }
  freed_.notify_one();
}

}  // namespace velsrv
