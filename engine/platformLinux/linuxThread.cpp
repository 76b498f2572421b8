// Engine threads over detached pthreads. The thread's semaphore (count 1) is
// held from start() until run() has returned.
#include "platform/platform.h"
#include "platform/platformSemaphore.h"
#include "platform/platformThread.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "console/core/console.h"

// Where the process's first thread began (the C library's start-up record).
extern "C" void *__libc_stack_end;

struct PlatformThreadData {
  ThreadRunFunction func;
  void *arg;
  Thread *thread;
  void *semaphore;
};

static void *threadEntry(void *param)
{
  PlatformThreadData *data = static_cast<PlatformThreadData *>(param);
  data->thread->run(data->arg);
  // The owner may free the record as soon as the semaphore is back.
  Semaphore::release(data->semaphore);
  return nullptr;
}

Thread::Thread(ThreadRunFunction func, void *arg, bool startThread)
{
  mData = new PlatformThreadData{func, arg, this, Semaphore::create(1)};
  if (startThread)
    start();
}

Thread::~Thread()
{
  // Taking the semaphore waits for a running thread to end.
  if (!Semaphore::acquire(mData->semaphore, false))
    Semaphore::acquire(mData->semaphore, true);
  Semaphore::release(mData->semaphore);
  Semaphore::destroy(mData->semaphore);
  delete mData;
}

U32 Thread::run(void *arg) { return mData->func ? mData->func(arg) : 0; }

void Thread::start()
{
  if (!Semaphore::acquire(mData->semaphore, false))
    return; // already running
  Semaphore::release(mData->semaphore);
  Semaphore::acquire(mData->semaphore, true);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t handle;
  int err = pthread_create(&handle, &attr, threadEntry, mData);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    // Nothing runs, so nothing would ever give the semaphore back.
    Semaphore::release(mData->semaphore);
    Con::errorf("Thread::start - unable to create a thread (error %d)", err);
  }
}

namespace {
// The lowest address of the calling thread's stack, or null when unknown.
__attribute__((noinline)) const char *findStackLow()
{
  const char *here = static_cast<const char *>(__builtin_frame_address(0));
  // The process's first thread: its stack ends at the page holding the
  // program's file name (the topmost of its start-up texts) and may span
  // the stack limit below that. Reading that limit is much cheaper than the
  // maps file the thread library would parse.
  rlimit limit;
  const char *fileName = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
  const uintptr_t top = fileName ? reinterpret_cast<uintptr_t>(fileName) + std::strlen(fileName) + 1 : 0;
  if (top > reinterpret_cast<uintptr_t>(__libc_stack_end) && getrlimit(RLIMIT_STACK, &limit) == 0 &&
      limit.rlim_cur != RLIM_INFINITY) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t end = (top + page - 1) & ~(page - 1);
    const uintptr_t size = static_cast<uintptr_t>(limit.rlim_cur) & ~(page - 1);
    const uintptr_t at = reinterpret_cast<uintptr_t>(here);
    if (size < end && at <= end && at >= end - size)
      return reinterpret_cast<const char *>(end - size);
  }
  pthread_attr_t attr;
  void *addr = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
  }
  return static_cast<const char *>(addr);
}

// Found once per thread.
thread_local const char *tStackLow = nullptr;
} // namespace

dsize_t Platform::getStackBytesLeft()
{
  const char *low = tStackLow;
  if (__builtin_expect(!low, 0)) {
    low = tStackLow = findStackLow();
    if (!low)
      return static_cast<dsize_t>(-1);
  }
  const char *mark = static_cast<const char *>(__builtin_frame_address(0));
  return mark > low ? static_cast<dsize_t>(mark - low) : 0;
}
