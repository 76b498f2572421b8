// Timed events of the sim's one queue (console/simBase.h: Sim::postEvent).
// The queue owns an event from posting until it has run or is cancelled; an
// event dies with its destination object.
#pragma once

#include "console/sim/simObject.h"

class SimEvent {
public:
  SimEvent *nextEvent = nullptr;
  // Sim time when posted.
  SimTime startTime = 0;
  // Sim time at which it falls due.
  SimTime time = 0;
  // Unique per posted event; the number scripts cancel and inspect it by.
  U32 sequenceCount = 0;
  SimObject *destObject = nullptr;

  SimEvent() = default;
  virtual ~SimEvent() = default;
  SimEvent(const SimEvent &) = delete;
  SimEvent &operator=(const SimEvent &) = delete;

  virtual void process(SimObject *object) = 0;
};

// A delayed script call: a global function, or a method of the destination
// (argv[0] the method name, argv[1] the object's id).
class SimConsoleEvent : public SimEvent {
public:
  SimConsoleEvent(S32 argc, const char **argv, bool onObject);
  ~SimConsoleEvent() override;
  void process(SimObject *object) override;

  S32 getArgc() const { return mArgc; }
  const char *getArg(S32 index) const { return mArgv[index]; }

protected:
  // The result text of the call.
  const char *run(SimObject *object);

  S32 mArgc;
  // One block: the table of pointers, then the texts.
  char **mArgv;
  bool mOnObject;
};

// What a thread that posted a call waits on: released when the call has run
// (or the event was dropped unrun), with a heap copy of the result or null.
struct SimConsoleThreadExecCallback {
  void *semaphore;
  char *result = nullptr;
};

// A global function call posted from another thread.
class SimConsoleThreadExecEvent : public SimConsoleEvent {
public:
  SimConsoleThreadExecEvent(S32 argc, const char **argv, SimConsoleThreadExecCallback *callback);
  // Releases the waiting thread even when the call never ran, so that a
  // cancelled or dropped call cannot leave it blocked.
  ~SimConsoleThreadExecEvent() override;
  void process(SimObject *object) override;

private:
  SimConsoleThreadExecCallback *mCallback;
};
