// A thread of the engine. The thread's semaphore is held for as long as it
// runs, which is how start() and the destructor tell whether it is running.
#pragma once

#include "platform/types.h"

// The function a thread runs. The argument is pointer-sized so that callers
// can hand a record to the thread.
typedef U32 (*ThreadRunFunction)(void *arg);

struct PlatformThreadData;

class Thread {
public:
  // Starts at once when startThread is set. A derived class that overrides
  // run() must pass false and call start() itself: during this constructor
  // the derived part does not exist yet.
  Thread(ThreadRunFunction func = nullptr, void *arg = nullptr, bool startThread = true);
  // Waits until the thread has ended. A derived class whose run() uses its
  // own members must wait for the end itself, before its members go.
  virtual ~Thread();
  // Calls the start function with arg and returns its result (0 without a
  // start function).
  virtual U32 run(void *arg);

  // Starts the thread unless it is already running.
  void start();

  Thread(const Thread &) = delete;
  Thread &operator=(const Thread &) = delete;

private:
  PlatformThreadData *mData;
};

namespace Platform {
// Bytes of stack the calling thread has left below the caller's frame; deep
// recursions (the script interpreter) check it to stop before the stack ends.
dsize_t getStackBytesLeft();
} // namespace Platform
