/*
 * Tests threads, semaphores, mutexes, per-thread format buffers and the stack measure with real
 * threads. Most of the thread tests share a Gates object with gatedRun: the worker signals that it
 * has entered, then waits until the test lets it proceed. Steps are ordered by semaphores and
 * joins instead of sleeps, so a permit must be released before anything waits for the worker to
 * end.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/platformMutex.h"
#include "platform/platformSemaphore.h"
#include "platform/platformThread.h"

namespace {

// Semaphores that order the steps of a test between its threads.
struct Gates {
  // Released by the worker once it is running; a test that acquires it knows the run has begun.
  void *entered = Semaphore::create(0);
  // Holds the worker inside its run. Deleting the thread without a permit here would wait forever.
  void *proceed = Semaphore::create(0);
  std::atomic<S32> runs{0};
  std::atomic<bool> finished{false};
  void *lastArg = nullptr;
  // The worker uses both semaphores, so a test has to delete its thread before its Gates goes out
  // of scope.
  ~Gates()
  {
    Semaphore::destroy(entered);
    Semaphore::destroy(proceed);
  }
};

U32 gatedRun(void *arg)
{
  Gates *g = static_cast<Gates *>(arg);
  g->lastArg = arg;
  ++g->runs;
  Semaphore::release(g->entered);
  Semaphore::acquire(g->proceed, true);
  // Gives a destructor that does not wait the chance to return first.
  for (int i = 0; i < 1000; ++i)
    std::this_thread::yield();
  // Set as the last step, so a test that sees true after the delete knows the destructor waited
  // for the whole run.
  g->finished = true;
  return 7;
}

} // namespace

TEST(Thread, DestructorWaitsForARunningThread)
{
  Gates g;
  Thread *thread = new Thread(gatedRun, &g, true);
  Semaphore::acquire(g.entered, true);
  Semaphore::release(g.proceed);
  delete thread;
  EXPECT_TRUE(g.finished);
  EXPECT_EQ(g.lastArg, &g);
}

TEST(Thread, DestroyingAFinishedThreadReturns)
{
  Gates g;
  // The permit is there before the thread starts, so the run passes the gate without further help
  // from the test.
  Semaphore::release(g.proceed);
  Thread *thread = new Thread(gatedRun, &g, true);
  Semaphore::acquire(g.entered, true);
  delete thread;
  EXPECT_TRUE(g.finished);
  EXPECT_EQ(g.runs, 1);
}

TEST(Thread, StartingARunningThreadDoesNothing)
{
  Gates g;
  Thread *thread = new Thread(gatedRun, &g, true);
  Semaphore::acquire(g.entered, true);
  thread->start();
  thread->start();
  // Enough for every run that might have been started.
  for (int i = 0; i < 3; ++i)
    Semaphore::release(g.proceed);
  // With three permits out, an extra run could finish too and would show up as a count above 1
  // instead of a hang.
  delete thread;
  EXPECT_EQ(g.runs, 1);
}

TEST(Thread, NotStartedUntilAsked)
{
  Gates g;
  Semaphore::release(g.proceed);
  Thread *thread = new Thread(gatedRun, &g, false);
  EXPECT_EQ(g.runs, 0);
  thread->start();
  Semaphore::acquire(g.entered, true);
  delete thread;
  EXPECT_EQ(g.runs, 1);
}

TEST(Thread, DerivedClassOverridesRun)
{
  struct Worker : Thread {
    // The false keeps the base constructor from starting the thread while the Worker is still
    // being built, when a virtual call could not yet reach its run().
    Worker(void *done) : Thread(nullptr, done, false) {}
    U32 run(void *arg) override
    {
      ran = true;
      // Comes after ran is set: the test deletes the worker once it has this permit, and the
      // member must not be touched after that.
      Semaphore::release(arg);
      return 1;
    }
    std::atomic<bool> ran{false};
  };
  void *done = Semaphore::create(0);
  Worker *worker = new Worker(done);
  worker->start();
  Semaphore::acquire(done, true);
  EXPECT_TRUE(worker->ran);
  delete worker;
  Semaphore::destroy(done);
}

TEST(Thread, BaseRunWithoutFunctionReturnsZero)
{
  Thread thread(nullptr, nullptr, false);
  EXPECT_EQ(thread.run(nullptr), 0u);
  thread.start(); // runs the empty body; the destructor waits for it
}

TEST(Semaphore, CountsAndPollsWithoutBlocking)
{
  void *sem = Semaphore::create(2);
  EXPECT_TRUE(Semaphore::acquire(sem, false));
  EXPECT_TRUE(Semaphore::acquire(sem, false));
  // The count went 2, 1, 0, so a third poll fails at once. The single release below buys exactly
  // one more acquire.
  EXPECT_FALSE(Semaphore::acquire(sem, false));
  Semaphore::release(sem);
  EXPECT_TRUE(Semaphore::acquire(sem, false));
  EXPECT_FALSE(Semaphore::acquire(sem, false));
  Semaphore::destroy(sem);

  void *full = Semaphore::create(Semaphore::MaxCount);
  EXPECT_TRUE(Semaphore::acquire(full, false));
  Semaphore::destroy(full);
}

TEST(Semaphore, BlockingAcquireWaitsForRelease)
{
  void *sem = Semaphore::create(0);
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    acquired = Semaphore::acquire(sem, true);
  });
  // Either order works: a release that comes first leaves a permit for the waiter, a later one
  // wakes it.
  Semaphore::release(sem);
  waiter.join();
  EXPECT_TRUE(acquired);
  EXPECT_FALSE(Semaphore::acquire(sem, false));
  Semaphore::destroy(sem);
}

TEST(Mutex, IsRecursiveForItsHolderOnly)
{
  void *mutex = Mutex::create();
  // Tries the lock from a second thread, since the holder itself would be let in again. The join
  // makes it proper to read the plain bool.
  auto otherThreadCanLock = [mutex] {
    bool locked = false;
    std::thread other([&] {
      locked = Mutex::lock(mutex, false);
      if (locked)
        Mutex::unlock(mutex);
    });
    other.join();
    return locked;
  };

  EXPECT_TRUE(otherThreadCanLock());
  EXPECT_TRUE(Mutex::lock(mutex, true));
  EXPECT_TRUE(Mutex::lock(mutex, false));
  EXPECT_FALSE(otherThreadCanLock());
  Mutex::unlock(mutex);
  // Two locks need two unlocks; after the first the mutex is still held.
  EXPECT_FALSE(otherThreadCanLock());
  Mutex::unlock(mutex);
  EXPECT_TRUE(otherThreadCanLock());
  Mutex::destroy(mutex);
}

TEST(FormatTempString, EachThreadHasItsOwnBuffer)
{
  void *formatted = Semaphore::create(0);
  void *checked = Semaphore::create(0);
  const char *mine = nullptr;
  const char *theirs = nullptr;
  std::string theirsAfter;
  std::thread other([&] {
    theirs = formatTempString("other %d", 2);
    Semaphore::release(formatted);
    Semaphore::acquire(checked, true);
    // Copied while the other thread still lives, because its buffer need not outlast it. By now
    // the main thread has formatted its own text, which would have overwritten a shared buffer.
    theirsAfter = theirs;
  });
  Semaphore::acquire(formatted, true);
  mine = formatTempString("main %d", 1);
  Semaphore::release(checked);
  other.join();
  EXPECT_STREQ(mine, "main 1");
  EXPECT_EQ(theirsAfter, "other 2");
  EXPECT_NE(mine, theirs);
  Semaphore::destroy(formatted);
  Semaphore::destroy(checked);
}

namespace {
// The bytes below the caller's frame by the thread library's own account.
dsize_t libraryStackBytesLeft()
{
  pthread_attr_t attr;
  void *addr = nullptr;
  size_t size = 0;
  EXPECT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
  pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  // addr is the lowest address of the stack, and the stack grows down towards it, so the distance
  // from this frame is what is left.
  return static_cast<dsize_t>(static_cast<const char *>(__builtin_frame_address(0)) - static_cast<const char *>(addr));
}
} // namespace

// The first thread's bound comes from the stack limit, other threads' from
// the thread library: both must agree with the library's account.
TEST(Thread, StackBytesLeftAgreeWithTheThreadLibrary)
{
  dsize_t ours = Platform::getStackBytesLeft();
  dsize_t theirs = libraryStackBytesLeft();
  // The two figures are taken in different calls, so they may differ by up to 4096 bytes either
  // way. With 100000 against 103000, 100000 <= 107096 and 104096 >= 103000 both hold.
  EXPECT_LE(ours, theirs + 4096);
  EXPECT_GE(ours + 4096, theirs);
  EXPECT_GT(ours, 64u * 1024);

  dsize_t threadOurs = 0, threadTheirs = 0;
  std::thread other([&] {
    threadOurs = Platform::getStackBytesLeft();
    threadTheirs = libraryStackBytesLeft();
  });
  other.join();
  EXPECT_LE(threadOurs, threadTheirs + 4096);
  EXPECT_GE(threadOurs + 4096, threadTheirs);
  EXPECT_GT(threadOurs, 64u * 1024);
}
