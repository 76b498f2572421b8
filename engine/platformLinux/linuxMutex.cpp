// Recursive mutexes over pthreads, allocated on the engine heap.
#include "platform/platform.h"
#include "platform/platformMutex.h"

#include <new>
#include <pthread.h>

// Hands out pthread mutexes as opaque pointers: create() builds one in dMalloc memory and
// destroy() ends and frees it, so lock() and unlock() belong between the two.
void *Mutex::create()
{
  void *cell = dMalloc(sizeof(pthread_mutex_t));
  pthread_mutex_t *mutex = new (cell) pthread_mutex_t;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // The owning thread may lock again without deadlock, but must unlock once for each successful
  // lock.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attr);
  // The mutex no longer needs the attributes once it is initialised.
  pthread_mutexattr_destroy(&attr);
  return mutex;
}

void Mutex::destroy(void *mutex)
{
  if (!mutex)
    return;
  pthread_mutex_destroy(static_cast<pthread_mutex_t *>(mutex));
  dFree(mutex);
}

bool Mutex::lock(void *mutex, bool block)
{
  pthread_mutex_t *m = static_cast<pthread_mutex_t *>(mutex);
  if (block)
    return pthread_mutex_lock(m) == 0;
  // Returns false at once when another thread holds the mutex.
  return pthread_mutex_trylock(m) == 0;
}

void Mutex::unlock(void *mutex) { pthread_mutex_unlock(static_cast<pthread_mutex_t *>(mutex)); }
