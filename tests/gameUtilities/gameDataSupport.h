// Shared pieces of the game data tests: a scratch folder that is the current
// folder while it lives, file helpers, the archive packer, an application
// that records its reports, console line capture and a text dump of the
// settings tree.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "game/Utilities/GameApp.h"
#include "game/Utilities/XMLElement.h"
#include "support/consoleRecorder.h"

namespace gamedata {

namespace fs = std::filesystem;

// A fresh folder under the test temp folder, made current; the old current
// folder comes back and the folder goes away at the end.
class ScratchFolder {
public:
  ScratchFolder();
  ~ScratchFolder();
  const fs::path &path() const { return mPath; }

private:
  fs::path mPath;
  fs::path mPrevious;
};

void WriteFile(const fs::path &path, const std::string &bytes);
std::string ReadFile(const fs::path &path);
// Copies a folder of the test data into the scratch folder.
void CopyTree(const fs::path &from, const fs::path &to);
fs::path TestData(const std::string &relative);

// Runs kvdatapack with the arguments; its exit code.
int RunPacker(const std::vector<std::string> &arguments);

// Little-endian archive bytes, by hand, for the damaged cases.
struct RawEntry {
  std::string name;
  U32 offset;
  U32 size;
};
std::string ArchiveIndex(const std::vector<RawEntry> &entries, S32 count = -1);
void PutU32(std::string &out, U32 value);

// Everything a stream gives from its position on (the stream is closed).
std::string Drain(KVG::DataStream *stream);

// Records the reports instead of printing them and showing boxes. Reports
// made while the base class is being built go the base class's way.
class RecordingApp : public KVG::GameApp {
public:
  RecordingApp(const char *dataFolder = "game/xml", const char *key = "kv7q2m9x4t1r8b6w3n5c")
      : GameApp(dataFolder, key)
  {
  }
  void Error(const KVG::KVString &text) override
  {
    errors.push_back(text.CStr());
    OnFatalError();
  }
  void Alert(const KVG::KVString &text) override { alerts.push_back(text.CStr()); }

  std::vector<std::string> errors;
  std::vector<std::string> alerts;
};

// The console lines printed while it lives (the shared recorder).
class ConsoleCapture : public ConsoleRecorder {
public:
  // Some line holds the text.
  bool Contains(const std::string &text) const { return mentions(text); }
};

// Calls a script function through the console.
const char *Call(std::initializer_list<const char *> argv);

// Runs kvgLoadXML until kvgXMLLoadCurrent reaches kvgXMLLoadCount, then once
// more; the number of calls.
int LoadAllXML();

// One line per element below `root`: indentation, the name, "^" for an
// inherited child, then " = " and the 16-bit text (escaped) unless it is all
// white space.
std::string DumpTree(const KVG::XMLElement *root);

} // namespace gamedata
