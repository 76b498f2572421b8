// The per-tick game update: advances every game manager once per time event,
// in a fixed order. The engine main calls it inside its frame guard, which
// hands any KVG::Exception to the exception handler; the update itself
// catches nothing, and every manager it names must exist.
#pragma once

#include "platform/types.h"

namespace KVG {

// Both steps in milliseconds: the game step (0 while the game is paused) and
// the frame step (never zeroed by the pause). While the game waits every
// manager gets a zero step and the timers are not advanced at all.
void UpdateGameManagers(F32 gameStep, F32 frameStep);

} // namespace KVG
