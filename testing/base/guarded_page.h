// Memory that ends where a page that cannot be read begins, for tests of
// code that must not read past what can be read.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

class GuardedPage {
 public:
  GuardedPage() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* area =
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return;
    base_ = static_cast<char*>(area);
    if (mprotect(base_ + page_, page_, PROT_NONE) != 0) {
      munmap(base_, 2 * page_);
      base_ = nullptr;
    }
  }
  ~GuardedPage() {
    if (base_ != nullptr) munmap(base_, 2 * page_);
  }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  bool ok() const { return base_ != nullptr; }
  size_t page() const { return page_; }
  // The address `before` bytes ahead of the page that cannot be read.
  char* Before(size_t before) const { return base_ + page_ - before; }
  // `bytes` (not terminated) placed right before that page.
  const char* Ending(const char* bytes, size_t n) const {
    std::memcpy(Before(n), bytes, n);
    return Before(n);
  }

 private:
  char* base_ = nullptr;
  size_t page_ = 0;
};
