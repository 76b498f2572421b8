#include "game/gameBase.h"

IMPLEMENT_CONOBJECT(GameBase);

ProcessList gServerProcessList(true);
ProcessList gClientProcessList(false);

GameBase::GameBase() { mTypeMask = 2; } // $TypeMasks::GameBaseObjectType

ProcessList::ProcessList(bool isServer) : mIsServer(isServer) {}

bool ProcessList::advanceTime(U32 timeDelta)
{
  mLastTime += timeDelta;
  bool ticked = false;
  while (mLastTime - mLastTick >= TickMs) {
    mLastTick += TickMs;
    ticked = true;
  }
  return ticked;
}

bool ProcessList::advanceServerTime(U32 timeDelta) { return advanceTime(timeDelta); }
bool ProcessList::advanceClientTime(U32 timeDelta) { return advanceTime(timeDelta); }
