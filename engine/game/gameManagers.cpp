/*
 * Keeps the single table of game callbacks; constant initialisation makes it ready before dynamic
 * initialisers run, and the pause query answers false for an empty slot.
 */
#include "game/gameManagers.h"
#include "platform/hookList.h"

namespace EngineMain {

namespace {
constinit GameManagerHooks gHooks;
} // namespace

GameManagerHooks &gameManagers() { return gHooks; }

bool isGamePaused() { return gHooks.isPaused && gHooks.isPaused(); }

} // namespace EngineMain

KV_DECLARE_HOOK_TABLE(EngineMain::gameManagers(), startUp, update, isPaused, hasGodCamera, beginShutdown, shutdown, releaseData, journalStarted);
