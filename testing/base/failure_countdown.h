// The countdown behind the failures tests switch on (allocations, thread
// starts): armed with n, the n-th event from then on is the one to fail.
#pragma once

#include <atomic>

class FailureCountdown {
 public:
  // 1 means the next event; 0 (or less) switches failures off.
  void Arm(long n) { left_.store(n < 0 ? 0 : n, std::memory_order_relaxed); }
  // Counts one event (of any thread): true for the one to fail.
  bool Take() {
    long n = left_.load(std::memory_order_relaxed);
    while (n > 0) {
      if (left_.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return n == 1;
    }
    return false;
  }

 private:
  std::atomic<long> left_{0};
};
