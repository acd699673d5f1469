/*
 * Shares one lazily created recursive mutex among several holders. Acquire and Release change the
 * count, creating or deleting the mutex, under the process-wide guard. Lock and Unlock go straight
 * to the mutex the handle holds at that moment.
 */
#include "common/sync/shared_mutex.h"

namespace {

// Holds the guard for a scope, so every return path releases it.
class GuardHold {
 public:
  GuardHold() { GuardLock(); }
  ~GuardHold() { GuardUnlock(); }
};

}  // namespace

bool SharedMutex::Acquire(SharedMutex* handle) {
  if (handle == nullptr) return false;
  GuardHold guard;
  if (handle->mutex.load() == nullptr) {
    CritSec* created = MutexCreate();
    if (created == nullptr) {
      // Leave nothing counted: the next acquirer tries again from scratch.
      handle->references = 0;
      return false;
    }
    handle->mutex.store(created);
    handle->references = 1;
    return true;
  }
  ++handle->references;
  return true;
}

bool SharedMutex::Lock(SharedMutex* handle) {
  return handle != nullptr && MutexLock(handle->mutex.load());
}

bool SharedMutex::Unlock(SharedMutex* handle) {
  return handle != nullptr && MutexUnlock(handle->mutex.load());
}

bool SharedMutex::Release(SharedMutex* handle) {
  if (handle == nullptr) return false;
  GuardHold guard;
  CritSec* mutex = handle->mutex.load();
  if (handle->references < 1 || mutex == nullptr) return false;
  // With 2 references, the first release returns false. Only the one reaching 0 clears the pointer
  // and deletes the mutex.
  if (--handle->references > 0) return false;
  handle->mutex.store(nullptr);
  MutexDelete(mutex);
  return true;
}

bool SharedMutex::IsValid(const SharedMutex* handle) {
  return handle != nullptr && handle->mutex.load() != nullptr;
}

int32_t SharedMutex::References(const SharedMutex* handle) {
  if (handle == nullptr) return 0;
  GuardHold guard;
  return handle->references;
}
