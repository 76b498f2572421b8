// Engine threads over detached pthreads. The thread's semaphore (count 1) is
// held from start() until run() has returned.
#include "platform/platform.h"

#include <pthread.h>

#include "console/core/console.h"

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

dsize_t Platform::getStackBytesLeft()
{
  // The lowest address of this thread's stack, found once per thread.
  static thread_local const char *low = nullptr;
  if (!low) {
    pthread_attr_t attr;
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstack(&attr, &addr, &size);
      pthread_attr_destroy(&attr);
    }
    low = static_cast<const char *>(addr);
    if (!low)
      return static_cast<dsize_t>(-1);
  }
  char here;
  const char *mark = &here;
  return mark > low ? static_cast<dsize_t>(mark - low) : 0;
}
