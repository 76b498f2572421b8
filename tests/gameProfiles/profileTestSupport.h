// Shared pieces of the profile and saving tests: the console for the whole
// binary, a recorder of console lines and of the scripts' callbacks, a
// temporary save root with a game data application and settings made from
// text, and file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/Utilities/GameApp.h"
#include "support/consoleRecorder.h"

namespace fs = std::filesystem;

// Records every console line while it lives.
using ConsoleLines = ConsoleRecorder;

// The script functions the profile and save code calls, as the tests set
// them up: each call is recorded by name; the results are settable.
struct ScriptCallbacks {
  std::vector<std::string> calls;
  std::string saveProfilePath;   // "kvgGetSaveProfilePath"
  bool disasterSaveResult = true; // "SaveDisasterManager"
  bool disasterLoadResult = true; // "LoadDisasterManager"
};
ScriptCallbacks &Scripts();

// A game data application that records its alerts and boxes instead of
// showing them.
class QuietApp : public KVG::GameApp {
public:
  QuietApp() : GameApp("game/xml", "") {}
  void Error(const KVG::KVString &text) override { errors.push_back(text.CStr()); }
  void Alert(const KVG::KVString &text) override { alerts.push_back(text.CStr()); }
  std::vector<std::string> errors;
  std::vector<std::string> alerts;
};

// The settings of the profile manager used by the tests; `extra` goes
// inside "application/profileman".
std::string ProfileSettings(int maxProfiles = 6, const std::string &extra = "");

// A fresh temporary folder below the game folder (the current folder while the fixture lives)
// holding the save root "Saved Games"; a game data application whose
// settings tree holds the given documents; the profile manager pointed at
// the save root.
class SaveRootTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Adds an XML document to the settings tree.
  void AddSettings(const std::string &xml);
  // Runs the manager's LoadSettings (the part of kvgBuildProfileManager
  // that reads the disk).
  bool LoadProfiles();

  fs::path root() const { return mFolder / "Saved Games"; }
  fs::path profiles() const { return root() / "Profiles"; }
  fs::path folder() const { return mFolder; }

  QuietApp *app = nullptr;

private:
  fs::path mFolder;
  fs::path mPrevious;
};

// Calls a global script function; the result text.
std::string Call(std::vector<std::string> args);

std::string ReadBytes(const fs::path &path);
void WriteBytes(const fs::path &path, const std::string &bytes);

// Little-endian pieces of the game's binary files.
void PutInt(std::string &out, S32 value);
void PutWide(std::string &out, const std::u16string &text);

// A profile file as the game writes it.
std::string ProfileFileBytes(S32 version, const std::u16string &name, S32 lastSlot = -1,
                             const std::vector<std::string> &slotNames = {},
                             const std::string &unlocks = std::string(4, '\0'));
