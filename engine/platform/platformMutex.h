// Recursive mutexes behind opaque handles: the thread that holds one may lock
// it again and must unlock it as often.
#pragma once

#include "platform/types.h"

class Mutex {
public:
  static void *create();
  static void destroy(void *mutex);
  // With block, waits for the mutex and returns true; without it, says
  // whether the mutex could be taken at once.
  static bool lock(void *mutex, bool block = true);
  static void unlock(void *mutex);

  Mutex() = delete;
};
