// Helpers of the engine main's tests: the console, the sim and the game's
// variables for the whole binary, a record of console lines, script calls,
// and the game's managers as stand-ins that record their steps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/console.h"
#include "game/AI/aiMan.h"
#include "game/AI/aiStimulusList.h"
#include "game/AI/combatMan.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Task/taskManager.h"
#include "game/Command/cmdManager.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimerManager.h"
#include "game/Trains/trainMan.h"
#include "support/consoleRecorder.h"

// Records every console line while it lives (the shared recorder).
class LineCapture : public ConsoleRecorder {
public:
  bool contains(const std::string &line) const { return has(line); }
};

// Calls a global script function; the result as a string.
std::string call(std::vector<std::string> args);

// The timer manager sees both steps of every game update.
struct RecordingTimers : KVG::KVTimerManager {
  struct Steps {
    F32 game;
    F32 frame;
  };
  std::vector<Steps> steps;
  void Update(F32 gameStep, F32 frameStep) override { steps.push_back({gameStep, frameStep}); }
};

// While it lives, the game's exception handler shows every error (as a
// console line, without a display); afterwards it is as at start-up.
class ShownErrors {
public:
  ShownErrors();
  ~ShownErrors();
};

// The train manager can throw from its update, as a failing manager would.
struct StandInTrains : KVG::TrainMan {
  bool derail = false;
  void Update(F32 step) override;
};

// Every manager the game update and the game shutdown reach.
struct StandInManagers {
  KVG::KVMsgRouter router;
  KVG::ObjectMan objects;
  KVG::KVObjectDatabase database;
  KVG::TaskManager tasks;
  KVG::CmdManager commands;
  KVG::AIMan ai;
  KVG::CombatMan combat;
  KVG::AIStimulusList stimuli;
  StandInTrains trains;
  RecordingTimers timers;
};
