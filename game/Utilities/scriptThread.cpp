/*
 * Runs one worker thread per script object to pace calls of global script functions. onAdd makes
 * the thread without starting it, the setters fill the shared record, and start raises the running
 * flag and lets the worker go. onRemove lowers the flag and lets go of the record; the worker then
 * frees it and queues its own Thread, which a later add or remove deletes.
 */
#include "game/Utilities/scriptThread.h"

#include <new>

#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"
#include "platform/platformThread.h"

namespace {

// Threads whose worker has ended. A thread cannot delete its own Thread (the
// destructor waits for the thread to end), so the worker leaves it here and
// the main thread deletes it at the next object added or removed.
struct FinishedThreads {
  void *mutex = Mutex::create();
  Vector<Thread *> threads;
};

FinishedThreads &finishedThreads()
{
  // The list is made with new and is not deleted, so a worker that ends during static destruction
  // still finds its mutex.
  static FinishedThreads *list = new FinishedThreads;
  return *list;
}

void releaseFinishedThreads()
{
  FinishedThreads &list = finishedThreads();
  Vector<Thread *> ended;
  Mutex::lock(list.mutex);
  ended = list.threads;
  list.threads.clear();
  Mutex::unlock(list.mutex);
  // The deletes come after the unlock because each may wait for a thread to end, which would hold
  // up other workers at the mutex.
  for (Thread *thread : ended)
    delete thread;
}

// The record is built by placement new in dMalloc memory, so it needs an explicit destructor call
// and dFree instead of delete.
void freeRecord(KVG::ThreadRecord *record)
{
  record->~ThreadRecord();
  dFree(record);
}

void callGlobal(StringTableEntry name)
{
  const char *argv[1] = {name};
  Con::executeFunction(1, argv);
}

U32 workerMain(void *arg)
{
  KVG::ThreadRecord *record = static_cast<KVG::ThreadRecord *>(arg);
  if (record->entryFunction)
    callGlobal(record->entryFunction);
  // A removal during the entry call has already set the flag to 0, and then no run call is made.
  while (record->running.load() == 1) {
    if (record->runFunction)
      callGlobal(record->runFunction);
    Platform::sleep(static_cast<U32>(record->sleep));
  }
  // Read before the record that holds it is freed.
  Thread *thread = record->thread;
  freeRecord(record);

  FinishedThreads &list = finishedThreads();
  Mutex::lock(list.mutex);
  list.threads.push_back(thread);
  Mutex::unlock(list.mutex);
  return 0;
}

} // namespace

namespace KVG {

IMPLEMENT_CONOBJECT(ThreadObject);

ThreadObject::ThreadObject()
{
  void *memory = dMalloc(sizeof(ThreadRecord));
  mRecord = memory ? new (memory) ThreadRecord : nullptr;
}

ThreadObject::~ThreadObject()
{
  // A record still held belongs to an object that was never started.
  if (mRecord) {
    delete mRecord->thread;
    freeRecord(mRecord);
  }
}

bool ThreadObject::onAdd()
{
  if (!Parent::onAdd())
    return false;
  releaseFinishedThreads();
  if (mRecord && !mRecord->thread) {
    mRecord->thread = new (std::nothrow) Thread(workerMain, mRecord, false);
    if (!mRecord->thread) {
      freeRecord(mRecord);
      mRecord = nullptr;
    }
  }
  return true;
}

void ThreadObject::onRemove()
{
  if (mRecord) {
    // Once the flag is 0 the worker may free the record at any moment, so nothing here may touch
    // it after the store.
    if (mRecord->running.load() == 1) {
      // The worker ends after its current pass and sleep, and frees the record.
      mRecord->running.store(0);
    } else {
      delete mRecord->thread;
      freeRecord(mRecord);
    }
    mRecord = nullptr;
  }
  releaseFinishedThreads();
  Parent::onRemove();
}

void ThreadObject::start()
{
  if (!mRecord || !mRecord->thread || mRecord->running.load() != 0)
    return;
  // The flag must be 1 before the thread starts: a worker that saw 0 would skip its loop and free
  // the record this object still holds.
  mRecord->running.store(1);
  mRecord->thread->start();
}

bool ThreadObject::isAlive() const { return mRecord && mRecord->running.load() == 1; }

bool ThreadObject::setRunMethod(const char *name)
{
  if (!mRecord)
    return true;
  // The worker reads the record's names and sleep without a lock, so the setters refuse changes
  // while it runs.
  if (mRecord->running.load() == 1 || !name || !name[0])
    return false;
  mRecord->runFunction = StringTable->insert(name, true);
  return true;
}

bool ThreadObject::setEntryMethod(const char *name)
{
  if (!mRecord)
    return true;
  if (mRecord->running.load() == 1 || !name || !name[0])
    return false;
  mRecord->entryFunction = StringTable->insert(name, true);
  return true;
}

bool ThreadObject::setSleep(S32 milliseconds)
{
  if (!mRecord)
    return true;
  if (mRecord->running.load() == 1 || milliseconds < 1)
    return false;
  mRecord->sleep = milliseconds;
  return true;
}

ConsoleMethod(ThreadObject, start, void, 2, 2, "") { object->start(); }

ConsoleMethod(ThreadObject, isAlive, bool, 2, 2, "") { return object->isAlive(); }

ConsoleMethod(ThreadObject, setRunMethod, bool, 3, 3, "") { return object->setRunMethod(argv[2]); }

ConsoleMethod(ThreadObject, setEntryMethod, bool, 3, 3, "") { return object->setEntryMethod(argv[2]); }

ConsoleMethod(ThreadObject, setSleep, bool, 3, 3, "") { return object->setSleep(dAtoi(argv[2])); }

} // namespace KVG
