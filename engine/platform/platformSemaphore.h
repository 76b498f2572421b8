// Counted semaphores behind opaque handles.
#pragma once

#include "platform/types.h"

class Semaphore {
public:
  // Highest count a semaphore can reach.
  static constexpr U32 MaxCount = 0x7FFFFFFF;

  // Returns a new semaphore holding initialCount (at most MaxCount).
  static void *create(U32 initialCount);
  static void destroy(void *semaphore);
  // With block, waits without a time limit and returns true; without it,
  // takes the semaphore only when that needs no wait and says whether it did.
  static bool acquire(void *semaphore, bool block = true);
  // Adds one to the count.
  static void release(void *semaphore);

  Semaphore() = delete;
};
