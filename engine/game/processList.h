// ProcessList: one side's list of GameBase objects (the server list holds
// server objects, the client list their ghosts and client-only objects),
// ticked every 32 ms in an order in which each object follows the object it
// was told to process after. Objects controlled by a connection tick once per
// queued move instead. The client list also collects moves, plays demo
// blocks and gives every member its per-frame advanceTime.
//
// ProcessObject is a member's place in its list: the list and the slot of
// the list's array that holds it. A list keeps its members in an array in
// tick order; a member that leaves clears its slot, and the walks pass over
// cleared slots (the next tick's walk leaves them out).
#pragma once

#include <vector>

#include "platform/types.h"

class GameBase;
class GameConnection;
class ProcessList;

class ProcessObject {
public:
  ProcessObject() = default;
  virtual ~ProcessObject() { plUnlink(); }
  ProcessObject(const ProcessObject &) = delete;
  ProcessObject &operator=(const ProcessObject &) = delete;

  // Out of its list, if in one.
  void plUnlink();
  bool plIsLinked() const { return mProcessList != nullptr; }

private:
  friend class ProcessList;
  ProcessList *mProcessList = nullptr;
  U32 mProcessSlot = 0;
};

class ProcessList {
public:
  static constexpr U32 TickMs = 32;
  static constexpr U32 TickShift = 5;
  static constexpr U32 TickMask = 31;

  explicit ProcessList(bool isServer);
  // Members that outlive the list leave it.
  ~ProcessList();
  ProcessList(const ProcessList &) = delete;
  ProcessList &operator=(const ProcessList &) = delete;

  bool isServer() const { return mIsServer; }
  // At the end of the list (taken out of any list it was in first).
  void addObject(GameBase *object);
  // At the front of the list.
  void addObjectFirst(GameBase *object);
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
  // Members in list order; null past the end.
  GameBase *getFirst();
  GameBase *getNext(GameBase *object);

  // Both clocks back to 0 (tests only; the game never resets them).
  void resetClocks() { mLastTick = mLastTime = mLastDelta = 0; }

private:
  friend class ProcessObject;
  void remove(ProcessObject *object);
  void place(GameBase *object, U32 slot);
  // The first member at or after the slot, or null.
  GameBase *firstFrom(U32 slot);
  // The array left without its cleared slots, when they are many.
  void compact();

  bool mIsServer;
  // The members in tick order; null where one left.
  std::vector<GameBase *> mList;
  U32 mCleared = 0;
  // While a tick walks the list: the members still to tick this tick (the
  // ticked and the added go to mList meanwhile); empty otherwise.
  std::vector<GameBase *> mWalk;
  bool mWalking = false;
  U32 mCurrentTag = 0;
  U32 mLastTick = 0;
  U32 mLastTime = 0;
  U32 mLastDelta = 0;
  bool mDirty = false;
};

extern ProcessList gServerProcessList;
extern ProcessList gClientProcessList;
