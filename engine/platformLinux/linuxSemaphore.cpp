// Semaphores over POSIX sem_t, each in a small cell on the engine heap.
#include "platform/platform.h"
#include "platform/platformSemaphore.h"

#include <cerrno>
#include <climits>
#include <new>
#include <semaphore.h>

static_assert(Semaphore::MaxCount <= SEM_VALUE_MAX, "the semaphore count must fit sem_t");

void *Semaphore::create(U32 initialCount)
{
  void *cell = dMalloc(sizeof(sem_t));
  sem_t *sem = new (cell) sem_t;
  sem_init(sem, 0, initialCount < MaxCount ? initialCount : MaxCount);
  return sem;
}

void Semaphore::destroy(void *semaphore)
{
  if (!semaphore)
    return;
  sem_destroy(static_cast<sem_t *>(semaphore));
  dFree(semaphore);
}

bool Semaphore::acquire(void *semaphore, bool block)
{
  sem_t *sem = static_cast<sem_t *>(semaphore);
  if (!block)
    return sem_trywait(sem) == 0;
  while (sem_wait(sem) != 0) {
    // A signal handler interrupted the wait; anything else is our own misuse.
    if (errno != EINTR)
      return false;
  }
  return true;
}

void Semaphore::release(void *semaphore) { sem_post(static_cast<sem_t *>(semaphore)); }
