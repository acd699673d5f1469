#include "testing/base/fail_thread_start.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>

#include "testing/base/failure_countdown.h"

namespace {

FailureCountdown g_countdown;

using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

void FailThreadStartAfter(long n) {
  g_countdown.Arm(n);
}

// Every start goes on to the next definition (the sanitizer's, else the
// system's) unless it is the one to fail.
extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread,
                                                                     const pthread_attr_t* attr,
                                                                     void* (*start)(void*),
                                                                     void* arg) noexcept {
  if (g_countdown.Take()) return EAGAIN;
  static const auto next = reinterpret_cast<CreateThread>(dlsym(RTLD_NEXT, "pthread_create"));
  return next(thread, attr, start, arg);
}
