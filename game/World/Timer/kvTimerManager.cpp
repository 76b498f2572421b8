/*
 * Gives the timer manager an update that ignores both steps and advances nothing.
 */
#include "game/World/Timer/kvTimerManager.h"

namespace KVG {

KVTimerManager::~KVTimerManager() = default;

void KVTimerManager::Update(F32, F32) {}

} // namespace KVG
