#include "game/processList.h"

#include "console/sim/simBase.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/shapeBase.h"

ProcessList gServerProcessList(true);
ProcessList gClientProcessList(false);

// ---- links ------------------------------------------------------------------------------

void ProcessObject::plUnlink()
{
  mProcessNext->mProcessPrev = mProcessPrev;
  mProcessPrev->mProcessNext = mProcessNext;
  mProcessNext = mProcessPrev = this;
}

void ProcessObject::plLinkBefore(ProcessObject *entry)
{
  mProcessNext = entry;
  mProcessPrev = entry->mProcessPrev;
  entry->mProcessPrev = this;
  mProcessPrev->mProcessNext = this;
}

void ProcessObject::plJoin(ProcessObject *head)
{
  ProcessObject *tail = mProcessPrev;
  ProcessObject *headTail = head->mProcessPrev;
  headTail->mProcessNext = this;
  mProcessPrev = headTail;
  tail->mProcessNext = head;
  head->mProcessPrev = tail;
}

// ---- the list ---------------------------------------------------------------------------

ProcessList::ProcessList(bool isServer) : mIsServer(isServer) {}

void ProcessList::addObject(GameBase *object) { object->plLinkBefore(&mHead); }

GameBase *ProcessList::getFirst() { return mHead.plNext() == &mHead ? nullptr : mHead.plNext()->plGameBase(); }

GameBase *ProcessList::getNext(GameBase *object)
{
  ProcessObject *next = object->plNext();
  return next == &mHead ? nullptr : next->plGameBase();
}

void ProcessList::orderList()
{
  if (++mCurrentTag == 0)
    mCurrentTag = 1;

  ProcessObject list;
  list.plLinkBefore(mHead.plNext());
  mHead.plUnlink();

  while (list.plNext() != &list) {
    GameBase *object = list.plNext()->plGameBase();
    object->mProcessTag = mCurrentTag;
    object->plUnlink();
    if (!object->mAfterObject) {
      object->plLinkBefore(&mHead);
      continue;
    }
    // Deepest dependency first, the object itself last.
    GameBase *current = object;
    while (GameBase *after = current->mAfterObject) {
      if (after->mProcessTag == mCurrentTag)
        break;
      after->mProcessTag = mCurrentTag;
      after->plUnlink();
      after->plLinkBefore(current);
      current = after;
    }
    current->plJoin(&mHead);
  }
  mDirty = false;
}

void ProcessList::advanceObjects()
{
  ProcessObject list;
  list.plLinkBefore(mHead.plNext());
  mHead.plUnlink();

  while (list.plNext() != &list) {
    GameBase *object = list.plNext()->plGameBase();
    object->plUnlink();
    object->plLinkBefore(&mHead);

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
}

bool ProcessList::advanceServerTime(U32 timeDelta)
{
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
