// The game's pause counter and wait flag. The pause commands change the
// counter; kvgWait sets the wait flag to 1 and kvgPlay sets it back to 0.
// The game update reads the wait flag directly.
#pragma once

#include "platform/types.h"

namespace KVG {
extern S32 gPauseCounter;
extern U8 gWaitFlag;
} // namespace KVG

// The counter is not zero.
bool KVGIsPaused();
// The wait flag is set.
bool KVGIsWaiting();
