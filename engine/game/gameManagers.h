// What the engine main asks of the game's managers. The game fills the table
// at start-up (before the window entry point runs); an empty slot does
// nothing and an empty query answers false.
#pragma once

#include "platform/types.h"

namespace EngineMain {

struct GameManagerHooks {
  // After the sim and the scene graphs exist: the game data application,
  // the component flags and the game's script constants.
  void (*startUp)() = nullptr;
  // Once per time event, in milliseconds: the game step (0 while paused)
  // and the frame step. The game's own exceptions stay inside the slot.
  void (*update)(F32 gameStep, F32 frameStep) = nullptr;
  // The game is paused: game objects, effects, water and shapes hold still.
  bool (*isPaused)() = nullptr;
  // The object has a god camera (the 3-D view draws the world through it).
  bool (*hasGodCamera)(U32 objectId) = nullptr;
  // Before the scripts' "onExit".
  void (*beginShutdown)() = nullptr;
  // The managers' shutdown in order, inside one guard: an exception skips
  // the rest and goes to the game's exception handler.
  void (*shutdown)() = nullptr;
  // After the tile grids are gone: the game data application.
  void (*releaseData)() = nullptr;
  // A journal was started (recording or playback): the game's own values
  // that no event carries, such as its generator's seed, go through it.
  void (*journalStarted)() = nullptr;
};

GameManagerHooks &gameManagers();

bool isGamePaused();

} // namespace EngineMain
