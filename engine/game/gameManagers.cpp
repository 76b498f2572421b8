#include "game/gameManagers.h"

namespace EngineMain {

namespace {
constinit GameManagerHooks gHooks;
} // namespace

GameManagerHooks &gameManagers() { return gHooks; }

bool isGamePaused() { return gHooks.isPaused && gHooks.isPaused(); }

} // namespace EngineMain
