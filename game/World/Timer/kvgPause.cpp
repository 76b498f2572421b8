/*
 * Holds the pause counter and wait flag; any nonzero value reads as set.
 */
#include "game/World/Timer/kvgPause.h"

namespace KVG {
S32 gPauseCounter = 0;
U8 gWaitFlag = 0;
} // namespace KVG

bool KVGIsPaused() { return KVG::gPauseCounter != 0; }
bool KVGIsWaiting() { return KVG::gWaitFlag != 0; }
