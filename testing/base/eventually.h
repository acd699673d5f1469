// Waiting in tests for what another thread or process brings about: polls,
// a bounded number of times (five seconds' worth), until it holds.
#pragma once

#include <chrono>
#include <thread>

template <typename F>
bool Eventually(F done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}
