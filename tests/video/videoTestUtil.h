// Helpers of the display tests: the console for the whole binary, a slice
// of recorded console lines, script calls through their registrations, and a game
// object that counts texture kills and resurrections.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/console.h"
#include "platform/gameInterface.h"
#include "support/consoleRecorder.h"

// The recorded lines from the first equal to `from` up to (not including)
// the first after it equal to `to`.
std::vector<std::string> linesBetween(const ConsoleRecorder &console, const std::string &from, const std::string &to);

// Calls a global script function; the result as a string.
std::string call(std::vector<std::string> args);

struct TextureGame : GameInterface {
  std::vector<std::string> calls;
  void textureKill() override { calls.push_back("kill"); }
  void textureResurrect() override { calls.push_back("resurrect"); }
};

// Gives the named variables empty values.
void clearVariables(std::initializer_list<const char *> names);
