#include "game/processList.h"

#include "console/sim/simBase.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/shapeBase.h"

ProcessList gServerProcessList(true);
ProcessList gClientProcessList(false);

// ---- membership -------------------------------------------------------------------------

void ProcessObject::plUnlink()
{
  if (mProcessList)
    mProcessList->remove(this);
}

ProcessList::ProcessList(bool isServer) : mIsServer(isServer) {}

ProcessList::~ProcessList()
{
  for (const std::vector<GameBase *> *members : {&mList, &mWalk})
    for (GameBase *object : *members)
      if (object)
        object->mProcessList = nullptr;
}

void ProcessList::remove(ProcessObject *object)
{
  const U32 slot = object->mProcessSlot;
  // Still to tick in the running walk, or in the list proper.
  if (slot < mWalk.size() && mWalk[slot] && static_cast<ProcessObject *>(mWalk[slot]) == object) {
    mWalk[slot] = nullptr;
  } else {
    mList[slot] = nullptr;
    ++mCleared;
  }
  object->mProcessList = nullptr;
}

void ProcessList::place(GameBase *object, U32 slot)
{
  object->mProcessList = this;
  object->mProcessSlot = slot;
}

void ProcessList::addObject(GameBase *object)
{
  object->plUnlink();
  place(object, U32(mList.size()));
  mList.push_back(object);
}

void ProcessList::addObjectFirst(GameBase *object)
{
  object->plUnlink();
  mList.insert(mList.begin(), object);
  for (U32 i = 0; i < mList.size(); ++i)
    if (mList[i])
      place(mList[i], i);
}

GameBase *ProcessList::firstFrom(U32 slot)
{
  for (; slot < mList.size(); ++slot)
    if (mList[slot])
      return mList[slot];
  return nullptr;
}

GameBase *ProcessList::getFirst() { return firstFrom(0); }

GameBase *ProcessList::getNext(GameBase *object)
{
  const U32 slot = object->mProcessSlot;
  if (object->mProcessList != this || slot >= mList.size() || mList[slot] != object)
    return nullptr;
  return firstFrom(slot + 1);
}

void ProcessList::compact()
{
  if (mWalking || mCleared < 64 || mCleared * 2 < mList.size())
    return;
  U32 kept = 0;
  for (GameBase *object : mList)
    if (object) {
      place(object, kept);
      mList[kept++] = object;
    }
  mList.resize(kept);
  mCleared = 0;
}

void ProcessList::orderList()
{
  if (++mCurrentTag == 0)
    mCurrentTag = 1;

  std::vector<GameBase *> old;
  old.swap(mList);
  mList.reserve(old.size());
  mCleared = 0;
  std::vector<GameBase *> chain;
  for (GameBase *object : old) {
    // Skipped when already placed as another's dependency.
    if (!object || object->mProcessTag == mCurrentTag)
      continue;
    object->mProcessTag = mCurrentTag;
    if (!object->mAfterObject) {
      mList.push_back(object);
      continue;
    }
    // Deepest dependency first, the object itself last.
    chain.assign(1, object);
    GameBase *current = object;
    while (GameBase *after = current->mAfterObject) {
      if (after->mProcessTag == mCurrentTag)
        break;
      after->mProcessTag = mCurrentTag;
      // A dependency from elsewhere joins this list.
      if (after->mProcessList != this)
        after->plUnlink();
      chain.push_back(after);
      current = after;
    }
    mList.insert(mList.end(), chain.rbegin(), chain.rend());
  }
  for (U32 i = 0; i < mList.size(); ++i)
    place(mList[i], i);
  mDirty = false;
}

void ProcessList::advanceObjects()
{
  // A tick inside a tick of the same list would tick nothing new.
  if (mWalking)
    return;
  mWalking = true;
  // Each member goes back to the list as it ticks: a member added meanwhile
  // lands after the ones ticked before it and first ticks next time.
  mWalk.swap(mList);
  mList.clear();
  mCleared = 0;
  for (U32 i = 0; i < mWalk.size(); ++i) {
    // Each member is a few cache misses in a big world: the head and slot
    // of the one eight on, then what the walk and its tick read of the one
    // four on, are asked into the cache meanwhile. A member that leaves
    // clears its slot, so those still there are alive.
    if (i + 8 < mWalk.size())
      if (const GameBase *soon = mWalk[i + 8]) {
        __builtin_prefetch(soon);
        __builtin_prefetch(&static_cast<const ProcessObject *>(soon)->mProcessSlot, 1);
      }
    if (i + 4 < mWalk.size())
      if (const GameBase *soon = mWalk[i + 4])
        soon->prefetchTick();
    GameBase *object = mWalk[i];
    if (!object)
      continue;
    mWalk[i] = nullptr;
    place(object, U32(mList.size()));
    mList.push_back(object);

    GameConnection *connection = object->getControllingClient();
    if ((object->getTypeMask() & GameBase::GameBaseObjectType) && connection &&
        connection->getControlObject() == object) {
      Move *moves = nullptr;
      U32 count = 0;
      connection->getMoveList(&moves, &count);
      SimObjectPtr<GameBase> alive(object);
      SimObjectPtr<GameConnection> client(connection);
      U32 done = 0;
      while (done < count && alive && client && alive->getControllingClient() == connection) {
        alive->processTick(&moves[done]);
        ++done;
      }
      if (client)
        client->clearMoves(done);
    } else if (object->getProcessTick()) {
      object->processTick(nullptr);
    }
  }
  mWalk.clear();
  mWalking = false;
}

bool ProcessList::advanceServerTime(U32 timeDelta)
{
  compact();
  if (mDirty)
    orderList();
  const U32 targetTime = mLastTime + timeDelta;
  const U32 targetTick = targetTime & ~TickMask;
  const U32 tickCount = (targetTick - mLastTick) >> TickShift;
  const bool ticked = mLastTick != targetTick;

  while (mLastTick != targetTick) {
    advanceObjects();
    mLastTick += TickMs;
  }

  if (SimGroup *clients = Sim::getClientGroup()) {
    for (SimObject *member : *clients)
      if (GameConnection *connection = dynamic_cast<GameConnection *>(member))
        connection->incMoveCredit(tickCount);
  }
  mLastTime = targetTime;
  return ticked;
}

bool ProcessList::advanceClientTime(U32 timeDelta)
{
  compact();
  if (mDirty)
    orderList();
  const U32 targetTime = mLastTime + timeDelta;
  const U32 targetTick = (targetTime + TickMask) & ~TickMask;
  const U32 tickCount = (targetTick - mLastTick) >> TickShift;

  GameConnection *connection = GameConnection::getConnectionToServer();
  GameBase *control = nullptr;
  if (connection) {
    if (connection->isMoveListFull()) {
      mLastTime = targetTime;
      mLastTick = targetTick;
      return false;
    }
    if (connection->areMovesPending())
      control = connection->getControlObject();
  }

  if (tickCount) {
    while (mLastTick != targetTick) {
      if (connection) {
        SimObjectPtr<GameConnection> alive(connection);
        if (connection->isPlayingBack()) {
          do {
            if (!connection->playNextBlock()) {
              // The connection ended with the demo.
              return true;
            }
          } while (alive && !connection->lastBlockWasMove());
        }
        if (!alive)
          return true;
        connection->collectMove(mLastTick);
      }
      advanceObjects();
      mLastTick += TickMs;
    }
  } else if (control) {
    Move *moves = nullptr;
    U32 count = 0;
    connection->getMoveList(&moves, &count);
    SimObjectPtr<GameBase> alive(control);
    U32 done = 0;
    while (done < count && alive) {
      alive->processTick(&moves[done]);
      ++done;
    }
    connection->clearMoves(done);
  }

  mLastDelta = (TickMs - (targetTime & TickMask)) & TickMask;
  const F32 dt = F32(timeDelta) * 0.001f;
  const F32 delta = F32(mLastDelta) / F32(TickMs);
  // A member may delete the one after it.
  SimObjectPtr<GameBase> walk(getFirst());
  while (walk) {
    GameBase *object = walk;
    walk = getNext(object);
    SimObjectPtr<GameBase> alive(object);
    object->interpolateTick(delta);
    if (alive)
      object->advanceTime(dt);
  }
  mLastTime = targetTime;
  return tickCount > 0;
}
