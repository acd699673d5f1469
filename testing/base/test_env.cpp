/*
 * Installs, on demand, an environment whose allocations fail at a counted point, and makes each
 * silent connect wait out its timeout.
 */
#include "testing/base/test_env.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class FailingAllocations final : public ForwardingEnv {
 public:
  FailingAllocations() : ForwardingEnv(nullptr) {}

  void Arm(long n) {
    countdown_.store(n, std::memory_order_relaxed);
    // A second Arm only resets the count; the first takes the environment in force as base, so
    // forwarding never reaches the null base.
    if (&PlatformEnvGet() == this) return;
    base_ = &PlatformEnvGet();
    PlatformEnvInstall(this);
  }

  void Disarm() {
    countdown_.store(0, std::memory_order_relaxed);
    // Puts the base back only if nothing was installed over it since.
    if (&PlatformEnvGet() == this) PlatformEnvInstall(base_);
  }

  void* Allocate(size_t size) override {
    return Failing() ? nullptr : ForwardingEnv::Allocate(size);
  }
  void* Reallocate(void* block, size_t size) override {
    return Failing() ? nullptr : ForwardingEnv::Reallocate(block, size);
  }

 private:
  bool Failing() {
    long n = countdown_.load(std::memory_order_relaxed);
    while (n > 0) {
      // Only the step from 1 to 0 fails: armed with 2, the first allocation passes, the second
      // fails, and failures then stop.
      if (countdown_.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return n == 1;
    }
    return false;
  }

  std::atomic<long> countdown_{0};
};

FailingAllocations g_failing;

}  // namespace

void MemFailAfter(long n) {
  if (n > 0) {
    g_failing.Arm(n);
  } else {
    g_failing.Disarm();
  }
}

int ScopedSilentConnects::Connect(PlatSocket, const PlatInetAddress*, int timeout_ms) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    timeouts_.push_back(timeout_ms);
  }
  // The lock is released before sleeping, so attempts on other threads record and wait at the same
  // time.
  std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
  PlatSockSetLastError(kWsaEtimedout);
  return 0;
}

std::vector<int> ScopedSilentConnects::timeouts() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return timeouts_;
}
