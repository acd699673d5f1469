/*
 * Replaces the global operator new and delete so that every allocation passes one shared
 * countdown. Once FailNewAfter arms it, the counted allocation throws bad_alloc, or yields nullptr
 * in the nothrow forms.
 */
#include "testing/base/fail_new.h"

#include <cstdlib>
#include <new>

#include "testing/base/failure_countdown.h"

namespace {

FailureCountdown g_countdown;

void* Allocate(std::size_t size) {
  if (g_countdown.Take()) throw std::bad_alloc();
  // A zero-byte request asks malloc for 1 byte, so a null that malloc(0) may return is not taken
  // as exhaustion.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void FailNewAfter(long n) {
  g_countdown.Arm(n);
}

void* operator new(std::size_t size) {
  return Allocate(size);
}

void* operator new[](std::size_t size) {
  return Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Every delete form frees with free, matching the malloc in Allocate; the sized forms ignore the
// size.
void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete[](void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
