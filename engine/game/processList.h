// ProcessList: one side's list of GameBase objects (the server list holds
// server objects, the client list their ghosts and client-only objects),
// ticked every 32 ms in an order in which each object follows the object it
// was told to process after. Objects controlled by a connection tick once per
// queued move instead. The client list also collects moves, plays demo
// blocks and gives every member its per-frame advanceTime.
//
// ProcessObject carries the links of the circular lists; a list's head is a
// bare ProcessObject that is never ticked.
#pragma once

#include "platform/types.h"

class GameBase;
class GameConnection;

class ProcessObject {
public:
  ProcessObject() = default;
  virtual ~ProcessObject() { plUnlink(); }
  ProcessObject(const ProcessObject &) = delete;
  ProcessObject &operator=(const ProcessObject &) = delete;

  // Out of whatever ring, linked to itself.
  void plUnlink();
  // Just before the entry (at the tail when the entry is a list head).
  void plLinkBefore(ProcessObject *entry);
  // The ring starting here spliced in front of the head, order kept.
  void plJoin(ProcessObject *head);
  bool plIsLinked() const { return mProcessNext != this; }
  ProcessObject *plNext() const { return mProcessNext; }
  ProcessObject *plPrev() const { return mProcessPrev; }

  // The GameBase behind a member link (never called on a head).
  virtual GameBase *plGameBase() { return nullptr; }

protected:
  ProcessObject *mProcessNext = this;
  ProcessObject *mProcessPrev = this;
};

class ProcessList {
public:
  static constexpr U32 TickMs = 32;
  static constexpr U32 TickShift = 5;
  static constexpr U32 TickMask = 31;

  explicit ProcessList(bool isServer);
  ProcessList(const ProcessList &) = delete;
  ProcessList &operator=(const ProcessList &) = delete;

  bool isServer() const { return mIsServer; }
  void addObject(GameBase *object);
  // Rebuilds the order from the process-after links.
  void orderList();
  // One tick of every member.
  void advanceObjects();
  // The side's time moves on by the elapsed milliseconds; true when at
  // least one tick ran. The server rounds the accumulated time down to a
  // tick boundary, the client up.
  bool advanceServerTime(U32 timeDelta);
  bool advanceClientTime(U32 timeDelta);

  void markDirty() { mDirty = true; }
  bool isDirty() const { return mDirty; }
  // Client list: ms from the last advance to the next tick boundary.
  U32 getLastDelta() const { return mLastDelta; }
  U32 getLastTick() const { return mLastTick; }
  U32 getLastTime() const { return mLastTime; }
  ProcessObject *getHead() { return &mHead; }
  // Members in list order, for tests and tools; null past the end.
  GameBase *getFirst();
  GameBase *getNext(GameBase *object);

  // Both clocks back to 0 (tests only; the game never resets them).
  void resetClocks() { mLastTick = mLastTime = mLastDelta = 0; }

private:
  bool mIsServer;
  ProcessObject mHead;
  U32 mCurrentTag = 0;
  U32 mLastTick = 0;
  U32 mLastTime = 0;
  U32 mLastDelta = 0;
  bool mDirty = false;
};

extern ProcessList gServerProcessList;
extern ProcessList gClientProcessList;
