// Script worker threads: a ThreadObject runs a worker thread that calls an
// entry function once and then a run function again and again, sleeping a
// fixed number of milliseconds between the calls, until the object is
// removed. The calls are global script calls from another thread, which the
// console hands to the main thread while the worker waits: the worker paces
// the calls, the main thread runs them.
#pragma once

#include <atomic>

#include "console/sim/simBase.h"

class Thread;

namespace KVG {

// What the object shares with its worker. The main thread writes the names
// and the sleep before the start and the running flag to stop; once a
// started object is removed the record belongs to the worker, which frees it
// when it has seen the stop.
struct ThreadRecord {
  StringTableEntry runFunction = nullptr;
  StringTableEntry entryFunction = nullptr;
  S32 sleep = 100; // milliseconds between passes
  std::atomic<U8> running{0};
  Thread *thread = nullptr;
};

class ThreadObject : public SimObject {
  typedef SimObject Parent;

public:
  ThreadObject();
  ~ThreadObject() override;
  DECLARE_CONOBJECT(ThreadObject);

  bool onAdd() override;
  void onRemove() override;

  // The script methods. Without a record (its allocation failed, or the
  // object was removed) they do nothing: the setters report true and
  // isAlive false.
  void start();
  bool isAlive() const;
  bool setRunMethod(const char *name);
  bool setEntryMethod(const char *name);
  bool setSleep(S32 milliseconds);

private:
  ThreadRecord *mRecord = nullptr;
};

} // namespace KVG
