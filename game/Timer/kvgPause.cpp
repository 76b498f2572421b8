/*
 * Keeps the pause counter and the wait flag, and gives scripts these and the timer manager's
 * switches. The stack commands nest and call the script hooks only on the way from 0 to 1 and back
 * to 0, while kvgPause and kvgUnpause set the counter outright and call their hook each time.
 * Pause, wait and halted timer updates are separate states: no command here sets more than one of
 * them itself.
 */
#include "game/Timer/kvgPause.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/Timer/kvTimer.h"
#include "game/Timer/kvTimerManager.h"

namespace KVG {
S32 gPauseCounter = 0;
U8 gWaitFlag = 0;
} // namespace KVG

bool KVGIsPaused() { return KVG::gPauseCounter != 0; }
bool KVGIsWaiting() { return KVG::gWaitFlag != 0; }

using KVG::gPauseCounter;
using KVG::KVTimerManager;

namespace {
void Call(const char *function)
{
  if (Con::isFunction(function))
    Con::executeFunctionV(1, function);
}
} // namespace

ConsoleFunction(kvgStackPause, void, 1, 1, "")
{
  // The counter changes before the hook runs, so the hook already sees the new state.
  if (++gPauseCounter == 1)
    Call("OnGamePause");
}

ConsoleFunction(kvgStackUnpause, void, 1, 1, "")
{
  // An unpause at 0 is ignored, so the counter cannot go negative.
  if (gPauseCounter > 0 && --gPauseCounter == 0)
    Call("OnGameUnpause");
}

ConsoleFunction(kvgPause, void, 1, 1, "")
{
  // Drops the nesting: after three stacked pauses the counter is 1, and a single kvgStackUnpause
  // resumes the game.
  gPauseCounter = 1;
  Call("OnGamePause");
}

ConsoleFunction(kvgUnpause, void, 1, 1, "")
{
  gPauseCounter = 0;
  Call("OnGameUnpause");
}

ConsoleFunction(kvgWait, void, 1, 1, "") { KVG::gWaitFlag = 1; }
ConsoleFunction(kvgPlay, void, 1, 1, "") { KVG::gWaitFlag = 0; }
ConsoleFunction(KVGIsPaused, bool, 1, 1, "") { return KVGIsPaused(); }
ConsoleFunction(KVGIsWaiting, bool, 1, 1, "") { return KVGIsWaiting(); }

ConsoleFunction(KVGTimerExists, bool, 2, 2, "")
{
  return dynamic_cast<KVG::KVTimer *>(Sim::findObject(argv[1])) != nullptr;
}

ConsoleFunction(KVGResumeTimerUpdates, void, 1, 1, "") { KVTimerManager::GetSingleton()->SetUpdatesEnabled(true); }
// Constant timers keep running, since the manager ticks them before it looks at this switch.
ConsoleFunction(KVGHaltTimerUpdates, void, 1, 1, "") { KVTimerManager::GetSingleton()->SetUpdatesEnabled(false); }

ConsoleFunction(KVGGetTimerFireMessage, S32, 2, 2, "")
{
  // The name is interned because the manager compares name pointers, not text.
  KVG::KVTimer *timer = KVTimerManager::GetSingleton()->FindNamedTimer(StringTable->insert(argv[1], false));
  return timer ? S32(timer->getId()) : 0;
}

ConsoleFunction(KVGClearTimerFireMessages, void, 1, 1, "") { KVTimerManager::GetSingleton()->ClearNamedTimers(); }
