// Helpers of the disaster tests: the console for the binary, test disaster
// kinds for any type id, and a fixture that gives each test a fresh set of
// kinds, world hooks and timers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "game/Disasters/kvDisaster.h"
#include "game/Disasters/kvDisasterManager.h"
#include "game/Timer/kvTimerManager.h"

// A disaster of any type, active until told otherwise.
class TestDisaster : public KVG::KVDisaster {
public:
  typedef KVG::KVDisaster Parent;
  DECLARE_CONOBJECT(TestDisaster);
  S32 GetType() const override { return mType; }
  bool CheckActive() override { return mActive; }
  S32 mType = KVG::DT_NONE;
  bool mActive = true;
  static S32 sNextType;
};

class DisasterTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Test kinds for the types (create and load).
  void UseTestKinds();
  std::string Eval(const std::string &script);
  // Ticks the game timers by seconds of game time.
  void Frame(F32 seconds);

  std::unique_ptr<KVG::KVTimerManager> mTimers;
  // The named sets Sim::init made, which no test deletes.
  std::set<SimObject *> mSimOwn;
  static F32 sProgress;
};

namespace KVG {
class KVMsgRouter;
class ObjectMan;
class AIMan;
} // namespace KVG

// The message router, object manager and AI manager a test needs, each
// made only when none exists yet; let go AI first, the router last.
struct TestManagers {
  TestManagers();
  ~TestManagers();
  std::unique_ptr<KVG::KVMsgRouter> router;
  std::unique_ptr<KVG::ObjectMan> objects;
  std::unique_ptr<KVG::AIMan> ai;
};

std::string ReadFileBytes(const std::string &path);
std::string TempPath(const char *name);
