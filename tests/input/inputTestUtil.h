// Helpers of the input tests: the console and the sim around each test, the
// platform on SDL's offscreen driver with the input layer's hooks, a game
// object that hands input events to the action maps, a record of the calls
// of a script function, and script calls through the registrations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "platform/gameInterface.h"
#include "sim/actionMap.h"
#include "support/consoleRecorder.h"

// The input events dispatched, and handed to the action maps.
struct DispatchGame : GameInterface {
  std::vector<InputEvent> events;
  void processInputEvent(InputEvent *event) override
  {
    events.push_back(*event);
    ActionMap::handleEvent(event);
    ActionMap::handleEventGlobal(event);
  }
};

// The arguments of every call of the script functions "onKey", "onAxis"
// and "onOther" (registered by the tests), as "name value".
std::vector<std::string> &calls();

class InputTest : public ::testing::Test {
public:
  DispatchGame game;
  void SetUp() override;
  void TearDown() override;
  // One platform step, its events dispatched.
  void round();
  static void push(SDL_Event e);
  // A registered map of the name, pushed on the active set.
  ActionMap *makeMap(const char *name);
};

// Records every console line while it lives (the shared recorder).
class LineCapture : public ConsoleRecorder {
public:
  bool contains(const std::string &line) const { return has(line); }
};

std::string callMethod(SimObject *object, std::vector<std::string> args);
std::string callFunction(std::vector<std::string> args);

SDL_Event sdlKey(bool down, SDL_Scancode scancode);
