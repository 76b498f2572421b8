// Helpers of the console tests: a recorder of console lines, and a small
// stand-in for the sim that answers the console's object hooks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleInternal.h"
#include "console/core/simHooks.h"
#include "support/consoleRecorder.h"

// Records every console line while it lives (the shared recorder).
class LineCapture : public ConsoleRecorder {
public:
  bool contains(const std::string &text) const { return has(text); }
};

// Objects of the stand-in sim; the console sees them as SimObject pointers.
struct FakeObject {
  U32 id = 0;
  StringTableEntry name = nullptr;
  Namespace *ns = nullptr;
  AbstractClassRep *rep = nullptr;
  std::map<std::string, std::string> fields; // lower-case field names
};

class FakeSim {
public:
  FakeSim();
  ~FakeSim();
  FakeObject &add(U32 id, const char *name, const char *nsName = nullptr);
  static SimObject *asSim(FakeObject &obj) { return reinterpret_cast<SimObject *>(&obj); }
  // By name (the newest first) or id text.
  SimObject *find(const char *path) const;
  // Hook of calls from other threads; records the call and answers "posted".
  static std::vector<std::string> threadCalls;

private:
  std::vector<FakeObject *> mObjects;
};

// Evaluation state and settings restored around a test.
class ConsoleStateGuard {
public:
  ConsoleStateGuard();
  ~ConsoleStateGuard();

private:
  bool mWarnUndefined;
  S32 mLogMode;
};
