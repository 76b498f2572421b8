// Scoped hold of a recursive platform mutex (platform/platformMutex.h).
#pragma once

#include "platform/platformMutex.h"

class MutexHandleLock {
public:
  explicit MutexHandleLock(void *mutex) : mMutex(mutex) { Mutex::lock(mMutex); }
  ~MutexHandleLock() { Mutex::unlock(mMutex); }
  MutexHandleLock(const MutexHandleLock &) = delete;
  MutexHandleLock &operator=(const MutexHandleLock &) = delete;

private:
  void *mMutex;
};
