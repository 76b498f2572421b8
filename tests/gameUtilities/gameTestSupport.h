// Shared pieces of the game foundation tests: a recorder of console lines, a
// temporary working folder, and a settings tree made from text. The console
// runs for the whole binary (the environment of gameDataSupport.cpp).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/Utilities/XMLSettings.h"
#include "support/consoleRecorder.h"
#include "xmlTestSupport.h"

// Records every console line while it lives.
using ConsoleLines = ConsoleRecorder;

// Makes a fresh temporary folder the current folder while it lives.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path &path() const { return mPath; }
  std::string read(const std::string &name) const;
  void write(const std::string &name, const std::string &bytes) const;
  bool exists(const std::string &name) const;

private:
  std::filesystem::path mPath;
  std::filesystem::path mPrevious;
};

// A settings tree (the global one while it lives) holding the given files.
class TextSettings {
public:
  explicit TextSettings(const std::vector<std::string> &files);
  RecordingSink sink;
  KVG::XMLSettings settings{&sink};
};

// Calls a global script function; the result text.
std::string CallFunction(std::vector<std::string> args);
