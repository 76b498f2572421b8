/*
 * Drives one frame of the game's manager update against recorders and checks who ran, in what
 * order and with which step. Each recorder derives from a real manager and overrides its update so
 * that it appends a line to one shared log, which the tests compare with a list built by hand. The
 * log, the name of the manager that should throw and the global wait flag are shared, so they are
 * reset around each fixture test. The remaining tests cover singleton registration, component id
 * constants and reseeding of the random generators.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "game/AI/aiMan.h"
#include "game/AI/aiStimulusList.h"
#include "game/AI/combatMan.h"
#include "game/Main/installManagers.h"
#include "game/Main/gameUpdate.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Task/taskManager.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/componentIds.h"
#include "game/Command/cmdManager.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Timer/kvTimerManager.h"
#include "game/Timer/kvgPause.h"
#include "game/Trains/trainMan.h"
#include "kvutil/assertCapture.h"
#include "math/mRandom.h"
#include "src/kvg/Random.h"

namespace {

class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Con::init(); }
  void TearDown() override { Con::shutdown(); }
};
// The variable exists so that the registration runs during static initialisation, before any test
// starts. GoogleTest takes ownership of the environment, so nothing here deletes it.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

std::vector<std::string> gCalls;
// The manager whose update throws, if any.
std::string gThrower;

// The call is logged before the throw, so a manager that fails still appears as the last entry.
// The exception is a heap pointer which the catcher must delete.
void Record(const char *name, const char *steps)
{
  gCalls.push_back(std::string(name) + steps);
  if (gThrower == name)
    throw KVG::NewException(name, "test", 1, "failed", 3);
}

// The leading space separates the step from the label or from a previous step. With %g the float
// 0.032f prints as "0.032", without the rounding noise of a float, so the logs can be compared as
// text.
std::string Step(F32 value)
{
  char text[64];
  std::snprintf(text, sizeof(text), " %g", static_cast<double>(value));
  return text;
}

// Makes one recorder per manager whose Update takes a single step: RECORDING(AIMan, "ai") logs "ai
// 0.032" for a step of 0.032. The override keyword stops the build if the base signature changes,
// where a silent mismatch would leave the real update running.
#define RECORDING(Base, label)                                                                   \
  struct Recording##Base : KVG::Base {                                                           \
    void Update(F32 step) override { Record(label, Step(step).c_str()); }                       \
  }
RECORDING(ObjectMan, "objects");
RECORDING(AIMan, "ai");
RECORDING(CombatMan, "combat");
RECORDING(AIStimulusList, "stimuli");
RECORDING(TaskManager, "tasks");
RECORDING(CmdManager, "commands");
RECORDING(TrainMan, "trains");
#undef RECORDING

struct RecordingRouter : KVG::KVMsgRouter {
  void DispatchPostedMsgs() override { Record("router", ""); }
};
// Logs under two labels because the update calls it twice: "database" comes third, "cells" only
// after the trains.
struct RecordingDatabase : KVG::KVObjectDatabase {
  void Update(F32 step) override { Record("database", Step(step).c_str()); }
  void RebuildObjectCells() override { Record("cells", ""); }
};
struct RecordingTimers : KVG::KVTimerManager {
  void Update(F32 gameStep, F32 frameStep) override
  {
    Record("timers", (Step(gameStep) + Step(frameStep)).c_str());
  }
};

// Every manager the update needs, as recorders, for the length of a test.
class GameUpdateTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    gCalls.clear();
    gThrower.clear();
    KVG::gWaitFlag = 0;
  }
  void TearDown() override { KVG::gWaitFlag = 0; }

  // GoogleTest builds a new fixture for each test, so these recorders are gone before the next one
  // starts. The singleton test depends on that, since it expects no TrainMan to be registered when
  // it begins.
  RecordingRouter router;
  RecordingObjectMan objects;
  RecordingDatabase database;
  RecordingTaskManager tasks;
  RecordingCmdManager commands;
  RecordingAIMan ai;
  RecordingCombatMan combat;
  RecordingAIStimulusList stimuli;
  RecordingTrainMan trains;
  RecordingTimers timers;
};

// The order of the managers, given the step in seconds and in milliseconds.
std::vector<std::string> Expected(const char *seconds, const char *ms, const char *timerSteps)
{
  std::vector<std::string> calls = {
      "router",
      std::string("objects ") + seconds,
      std::string("database ") + seconds,
      std::string("tasks ") + ms,
      std::string("commands ") + ms,
      std::string("ai ") + seconds,
      std::string("combat ") + seconds,
      std::string("stimuli ") + seconds,
      std::string("trains ") + seconds,
      "cells",
  };
  // A null timerSteps means that the timers must not be called at all, which differs from a call
  // with zero steps.
  if (timerSteps)
    calls.push_back(std::string("timers ") + timerSteps);
  return calls;
}

} // namespace

TEST_F(GameUpdateTest, ManagersRunInOrderWithTheirSteps)
{
  // Steps go in as milliseconds. A game step of 32 reaches the objects as 0.032 but the tasks and
  // commands as 32, and the timers get both steps in milliseconds. The last row shows that 1024
  // passes through unchanged.
  struct Case {
    const char *what;
    U8 waitFlag;
    F32 gameStep, frameStep;
    std::vector<std::string> calls;
  } cases[] = {
      {"running", 0, 32.0f, 32.0f, Expected("0.032", "32", "32 32")},
      // The engine main gives a zero game step while paused: real-time
      // timers go on with the frame step.
      {"paused", 0, 0.0f, 16.0f, Expected("0", "0", "0 16")},
      // While waiting every manager gets a zero step and no timer runs.
      {"waiting", 1, 16.0f, 16.0f, Expected("0", "0", nullptr)},
      {"waiting and paused", 1, 0.0f, 16.0f, Expected("0", "0", nullptr)},
      {"capped frame", 0, 1024.0f, 1024.0f, Expected("1.024", "1024", "1024 1024")},
  };
  for (const Case &c : cases) {
    // SetUp runs once for the whole table, so each row has to empty the log itself.
    gCalls.clear();
    KVG::gWaitFlag = c.waitFlag;
    KVG::UpdateGameManagers(c.gameStep, c.frameStep);
    EXPECT_EQ(gCalls, c.calls) << c.what;
  }
}

TEST_F(GameUpdateTest, ExceptionEndsTheUpdateAtItsStep)
{
  gThrower = "combat";
  try {
    KVG::UpdateGameManagers(16.0f, 16.0f);
    FAIL() << "nothing thrown";
  } catch (KVG::Exception *e) {
    EXPECT_STREQ(e->GetFunction().CStr(), "combat");
    delete e;
  }
  // Cuts the ten expected entries to the first seven, router to combat. Combat is included because
  // its call is logged before it throws; stimuli, trains and cells must be absent.
  std::vector<std::string> upToCombat = Expected("0.016", "16", nullptr);
  upToCombat.resize(7);
  EXPECT_EQ(gCalls, upToCombat);

  // The next frame runs the whole update again.
  gThrower.clear();
  gCalls.clear();
  KVG::UpdateGameManagers(16.0f, 16.0f);
  EXPECT_EQ(gCalls, Expected("0.016", "16", "16 16"));
}

TEST(Singleton, OneInstanceAtATime)
{
  {
    ScopedAssertCapture asserts;
    EXPECT_EQ(KVG::TrainMan::GetSingleton(), nullptr);
    ASSERT_EQ(asserts.messages().size(), 1u);
    EXPECT_EQ(asserts.messages()[0], "m_pSingleton");
  }

  auto first = std::make_unique<KVG::TrainMan>();
  EXPECT_EQ(KVG::TrainMan::GetSingleton(), first.get());
  {
    ScopedAssertCapture asserts;
    // The second instance asserts but must not take over the registration, and its destructor at
    // the end of this block must not clear the pointer to the first.
    KVG::TrainMan second;
    ASSERT_EQ(asserts.messages().size(), 1u);
    EXPECT_EQ(asserts.messages()[0], "!m_pSingleton");
    EXPECT_EQ(KVG::TrainMan::GetSingleton(), first.get());
  }
  // The failed second instance left the first in place.
  EXPECT_EQ(KVG::TrainMan::GetSingleton(), first.get());
  first.reset();

  KVG::TrainMan again;
  EXPECT_EQ(KVG::TrainMan::GetSingleton(), &again);
}

TEST(ComponentIds, ScriptConstantsAndCameraModes)
{
  KVG::RegisterComponentIdConstants();
  struct Var {
    const char *name;
    S32 value;
  } vars[] = {
      {"$CID_AI", 0},         {"$CID_GODCAM", 1},     {"$CID_PORTCAM", 2},   {"$CID_MINIMAPCAM", 3},
      {"$CID_BUILDING", 4},   {"$CID_TARGETBUILDING", 5}, {"$CID_CHARACTER", 6}, {"$CID_PROP", 7},
      {"$CID_COMBAT", 8},     {"$CID_COMMAND", 9},    {"$CID_INVENTORY", 10}, {"$NUM_COMPONENT_IDS", 11},
      {"$CID_INVALID", 12},
  };
  for (const Var &v : vars)
    EXPECT_STREQ(Con::getVariable(v.name), std::to_string(v.value).c_str()) << v.name;

  // Only modes 2 to 4 have a component, with the id one below the mode. The neighbours on both
  // sides and a negative mode give 12, the invalid id.
  struct Mode {
    S32 mode, id;
  } modes[] = {{2, 1}, {3, 2}, {4, 3}, {0, 12}, {1, 12}, {5, 12}, {-2, 12}};
  for (const Mode &m : modes)
    EXPECT_EQ(KVG::CameraModeToComponentId(m.mode), m.id) << m.mode;
}

// One seed for every generator the game draws from: the scripts', the C
// library's and the game's own.
TEST(SeedRandom, EveryGeneratorDrawsAgainFromTheSeed)
{
  // The script function sits beside the managers' table.
  ASSERT_NE(&KVG::InstallGameManagers, nullptr);
  // The braced list evaluates from left to right, so both calls draw from the three generators in
  // the same order.
  auto draws = [] {
    Con::evaluate("kvgSeedRandom(7);");
    return std::vector<S64>{gGlobalRandom.randI(), std::rand(), KVG::StdRandom()};
  };
  const std::vector<S64> first = draws();
  // Moves each generator on by one, so the second set can match only if reseeding really resets
  // all three.
  gGlobalRandom.randI();
  std::rand();
  KVG::StdRandom();
  EXPECT_EQ(draws(), first);
}
