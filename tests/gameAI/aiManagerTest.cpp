/*
 * Feeds the AI manager small XML texts and checks the error each broken one gives, the tables a
 * good one fills, and what a resize or a script call does to them. Settings assembles the text;
 * Load parses it, hands its root to the manager and turns a thrown exception into a plain value
 * the tests can compare. The manager is one singleton shared by all the tests, so whatever a test
 * loads has to be dropped before the next one starts.
 */
#include <gtest/gtest.h>

#include <string>

#include "aiTestSupport.h"
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/State/aiStructures.h"
#include "game/AI/aiMan.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLSettings.h"
#include "support/consoleRecorder.h"
#include "xmlTestSupport.h"

using KVG::AIMan;

namespace {

// The order is part of the contract: Settings leaves a block out by its index, and the cases in
// LoadErrorCodes count on 0 being states and 4 being components. The machine's node Idle is
// defined by the first block.
const std::string kBlocks[] = {"<states><Idle/></states>",
                               "<state_machines><m><state node=\"Idle\" exit=\"STATE COMPLETE\"/></m></state_machines>",
                               "<pathing_grids><g>land</g></pathing_grids>", "<actions><move/></actions>",
                               "<components><settler/></components>"};

// The default -1 matches no index, so all five blocks stay; Settings(3) drops the actions. The
// extra text lands after the blocks but still inside the root element.
std::string Settings(int without = -1, const std::string &extra = "")
{
  std::string text = "<ai_manager>";
  for (int i = 0; i < 5; i++)
    if (i != without)
      text += kBlocks[i];
  return text + extra + "</ai_manager>";
}

struct LoadError {
  S32 code;
  std::string message;
  std::string chain;
};

// The innermost failure of a load, or code 0.
LoadError Load(const char *text)
{
  // Declared before the document so that it outlives it.
  RecordingSink sink;
  std::unique_ptr<KVG::XMLDocument> doc;
  // With a null text the document stays null and the manager is given a null root, which is the
  // "no root" case.
  if (text)
    doc = ParseText(text, sink);
  try {
    AIMan::GetSingleton()->LoadFromXML(doc ? doc->GetTopElement() : nullptr);
  } catch (KVG::Exception *e) {
    // The texts are copied into strings here because the exception, thrown by pointer and owned by
    // the catcher, is deleted on the next line.
    LoadError error{e->GetCode(), e->GetInnermostMessage().CStr(), e->GetCallStack().CStr()};
    delete e;
    return error;
  }
  return {0, "", ""};
}

class AIManagerTest : public ::testing::Test {
protected:
  void TearDown() override
  {
    // Runs even after a failed assertion, so a test that stops halfway leaves no tables for the
    // next.
    AIMan::GetSingleton()->Destroy();
    AIMan::GetSingleton()->Clear();
  }
};

} // namespace

TEST_F(AIManagerTest, LoadErrorCodes)
{
  // A code of -1 accepts any code but 0, and a null message skips the comparison of the text. The
  // chain only has to occur somewhere within the call stack.
  struct Case {
    const char *what;
    std::string text;
    S32 code;
    const char *message;
    const char *chain;
  };
  const Case cases[] = {
      {"no root", "", 18, "XML root supplied was NULL. AIMan is uninitialized.", "KVG::AIMan::LoadFromXML"},
      {"another element", "<ai_managers/>", 14, "Unexpected XML block: ai_managers, Expected: ai_manager", ""},
      {"no states", Settings(0), 2, "NULL pointer", "KVG::AIMan::LoadFromXML"},
      {"no state_machines", Settings(1), 2, "NULL pointer", ""},
      {"no pathing_grids", Settings(2), 2, "NULL pointer", ""},
      {"no actions", Settings(3), 2, "NULL pointer", ""},
      {"no components", Settings(4), 2, "NULL pointer", ""},
      {"simobj of an unknown prototype", Settings(-1, "<simobj>ghost</simobj>"), 17,
       "pCmpFrom was NULL. Apparently 'ghost' doesn't exit.", "KVG::AIMan::LoadFromXML->KVG::AIMan::CloneComponent"},
      {"a machine of an unknown node",
       "<ai_manager><states/><state_machines><m><state node=\"Nobody\" exit=\"STATE COMPLETE\"/></m>"
       "</state_machines><pathing_grids/><actions/><components/></ai_manager>",
       -1, nullptr, "KVG::AIMan::LoadFromXML->KVG::AIMan::LoadStateMachines"},
      {"a grid without a name",
       "<ai_manager><states/><state_machines/><pathing_grids><g/></pathing_grids><actions/><components/>"
       "</ai_manager>",
       1, nullptr, "KVG::AIMan::LoadPathingGrids"},
      {"everything", Settings(-1, "<happy_interval>4.5</happy_interval><runsim>1</runsim><simobj>settler</simobj>"), 0,
       "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const LoadError error = Load(c.text.empty() ? nullptr : c.text.c_str());
    if (c.code >= 0) {
      EXPECT_EQ(error.code, c.code) << error.message;
    } else {
      EXPECT_NE(error.code, 0);
    }
    if (c.message) {
      EXPECT_EQ(error.message, c.message);
    }
    EXPECT_NE(error.chain.find(c.chain), std::string::npos) << error.chain;
    EXPECT_EQ(AIMan::GetSingleton()->IsLoaded(), c.code == 0);
    // TearDown runs once per test, not once per case, so each round must drop its own tables.
    AIMan::GetSingleton()->Clear();
  }
}

TEST_F(AIManagerTest, LoadedTables)
{
  // An element the manager doesn't know is no error. The three values checked next are the
  // defaults, as this text sets none of them.
  ASSERT_EQ(Load(Settings(-1, "<ignored/>").c_str()).code, 0);
  AIMan *ai = AIMan::GetSingleton();
  EXPECT_EQ(ai->GetHappyInterval(), 10.0f);
  EXPECT_FALSE(ai->GetRunSimulation());
  EXPECT_TRUE(ai->GetSimulationPrototype().empty());
  ASSERT_TRUE(ai->GetStateMachine("m"));
  EXPECT_EQ(ai->GetStateMachine(""), nullptr);
  EXPECT_TRUE(ai->GetState("Idle"));
  // A node is also a sim object, named AISMN_ plus its element name, and Clear below has to remove
  // that object too.
  EXPECT_TRUE(Sim::findObject("AISMN_Idle"));
  KVG::AIPathingGrid *grid = ai->GetPathingGrid("land");
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->GetCellsX(), 500);
  EXPECT_EQ(grid->GetCellsY(), 500);
  EXPECT_TRUE(ai->HasComponent("settler"));
  // The unary plus turns both lambdas into the same function pointer type, which the braced list
  // needs. Unlike GetStateMachine above, these two look-ups throw for an empty name instead of
  // returning null.
  for (auto lookup : {+[] { AIMan::GetSingleton()->GetState(""); }, +[] { AIMan::GetSingleton()->HasComponent(""); }}) {
    try {
      lookup();
      ADD_FAILURE() << "an empty name is refused";
    } catch (KVG::Exception *e) {
      EXPECT_EQ(e->GetCode(), 1);
      delete e;
    }
  }
  ai->Clear();
  EXPECT_EQ(Sim::findObject("AISMN_Idle"), nullptr);
  EXPECT_EQ(ai->GetPathingGrid("land"), nullptr);
}

// The name child changes only the key for GetState: the node is found as Walking and no longer as
// Walk, while its sim object is still called AISMN_Walk.
TEST_F(AIManagerTest, RenamedNodeKeepsItsScriptName)
{
  ASSERT_EQ(Load("<ai_manager><states><Walk><name>Walking</name></Walk></states><state_machines/>"
                 "<pathing_grids/><actions/><components/></ai_manager>")
                .code,
            0);
  KVG::AIStateMachineNode *node = AIMan::GetSingleton()->GetState("Walking");
  ASSERT_TRUE(node);
  EXPECT_STREQ(node->getName(), "AISMN_Walk");
  EXPECT_EQ(AIMan::GetSingleton()->GetState("Walk"), nullptr);
}

TEST_F(AIManagerTest, ResizeKeepsTheOverlap)
{
  ASSERT_EQ(Load(Settings().c_str()).code, 0);
  AIMan *ai = AIMan::GetSingleton();
  KVG::AIPathingGrid *grid = ai->GetPathingGrid("land");
  // Going from 500x500 to 600x400, cell (499, 399) is the far corner of the area both sizes share.
  grid->SetCellBlocked(499, 399, true);
  grid->SetCellWeight(10, 20, 50.0f);
  grid->SetCellBlocked(10, 450, true);
  ai->ResizePathingGrids(600, 400);
  // The resize replaces the grid object, so the old pointer must not be used after it.
  grid = ai->GetPathingGrid("land");
  EXPECT_EQ(grid->GetCellsX(), 600);
  EXPECT_TRUE(grid->IsCellBlocked(499, 399));
  // The blocked flag is carried over but the weight of 50 is not. Column 550 exists only in the
  // new grid and starts unblocked.
  EXPECT_EQ(grid->GetCellWeight(10, 20), 0.0f);
  EXPECT_EQ(grid->GetCellWeight(550, 10), 62.0f);
  EXPECT_FALSE(grid->IsCellBlocked(550, 10));
  // A zero on either side alone is enough for a refusal.
  for (auto [x, y] : {std::pair{0, 1}, std::pair{1, 0}}) {
    try {
      ai->ResizePathingGrids(x, y);
      ADD_FAILURE();
    } catch (KVG::Exception *e) {
      EXPECT_EQ(e->GetCode(), 1);
      EXPECT_NE(std::string(e->GetInnermostMessage().CStr()).find("an invalid size"), std::string::npos);
      delete e;
    }
  }
}

TEST_F(AIManagerTest, BuildFromSettingsReportsOnTheConsole)
{
  // Without "ai_manager" nothing loads.
  {
    RecordingSink sink;
    // The script call takes no argument, so the settings object has to exist, and hold its
    // document, before the call is made.
    KVG::XMLSettings settings(&sink);
    ConsoleRecorder console;
    Con::evaluate("kvgBuildAISystem();");
    EXPECT_FALSE(AIMan::GetSingleton()->IsLoaded());
    EXPECT_FALSE(console.hasError());
  }
  // A bad one is one console error with its code, and the game goes on.
  {
    RecordingSink sink;
    KVG::XMLSettings settings(&sink);
    auto doc = ParseText(Settings(3), sink);
    ASSERT_TRUE(settings.AddDocument(*doc));
    ConsoleRecorder console;
    Con::evaluate("kvgBuildAISystem();");
    EXPECT_FALSE(AIMan::GetSingleton()->IsLoaded());
    // Settings(3) lacks the actions, which is the code 2 failure from LoadErrorCodes. Here it ends
    // as console text instead of an exception reaching the caller.
    const auto errors = console.containing("kvgBuildAISystem: NULL pointer (code 2");
    EXPECT_EQ(errors.size(), 1u);
    // A later good settings tree loads on the next build.
  }
  {
    RecordingSink sink;
    KVG::XMLSettings settings(&sink);
    auto doc = ParseText(Settings(), sink);
    ASSERT_TRUE(settings.AddDocument(*doc));
    Con::evaluate("kvgBuildAISystem();");
    EXPECT_TRUE(AIMan::GetSingleton()->IsLoaded());
    EXPECT_TRUE(AIMan::GetSingleton()->GetPathingGrid("land"));
    Con::evaluate("kvgDestroyAISystem();");
    // Destroying the system from script leaves the loaded tables in place; dropping them takes a
    // Clear.
    EXPECT_TRUE(AIMan::GetSingleton()->GetPathingGrid("land"));
  }
}
