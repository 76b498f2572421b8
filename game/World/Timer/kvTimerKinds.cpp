/*
 * Registers both timer kinds with the console and starts an endless timer's next period when the
 * base tick reports the end of the current one.
 */
#include "game/World/Timer/kvTimerKinds.h"

#include "console/core/consoleRegistration.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVEndlessTimer);
IMPLEMENT_CONOBJECT(KVConstantTimer);

bool KVEndlessTimer::Tick(F32 step)
{
  if (mEnded)
    return false;
  SimObjectPtr<SimObject> self(this);
  if (!Parent::Tick(step)) {
    // A null self means the timer was deleted during the base tick, so it is tested before any
    // member is read.
    if (self.isNull() || !IsLive() || mEnded)
      return false;
    const F32 length = mEnd - mStart;
    mStart = mEnd;
    mEnd += length;
  }
  return !mEnded;
}

} // namespace KVG

using KVG::KVEndlessTimer;

ConsoleMethod(KVEndlessTimer, EndTimer, void, 2, 2, "") { object->EndTimer(); }
