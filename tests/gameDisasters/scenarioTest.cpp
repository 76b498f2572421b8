/*
 * Scenarios are built from script and asked through their script methods, so the console's view of
 * the fields is what counts. The tests cover resource numbers with a forward and a backward part,
 * the disaster scenario objects a scenario holds, and nodes listed by manager. They also cover
 * carry-over defaults, which are shared by the whole process and copied into scenarios created
 * later, and the fixed numbers of the disaster kinds.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "console/sim/simBase.h"
#include "disasterTestEnv.h"
#include "game/Disasters/kvFire.h"
#include "game/Disasters/kvMagicCurse.h"
#include "game/Disasters/kvCaveIn.h"
#include "game/Disasters/kvDisasterKinds.h"
#include "game/Disasters/kvScenario.h"

using namespace KVG;

namespace {
class ScenarioTest : public DisasterTest {
protected:
  void TearDown() override
  {
    // The defaults outlive a test, so they are put back here; otherwise the 500 set for resource 1
    // would show up in scenarios of later tests.
    KVScenario::CarryOverDefaults() = KVScenario::CarryOver();
    DisasterTest::TearDown();
  }
};
} // namespace

TEST_F(ScenarioTest, ResourceFieldsSetForwardAndBackward)
{
  // A string holds the forward part and then the backward part. With "150" alone, resource 2
  // answers 150 forward and keeps 1 backward, while "150 0" sets both for resource 1.
  Eval("new KVScenario(Map) { resourcegold = \"150 0\"; resourcewood = \"150\"; resourcehappiness = \"0.5 1\";"
       "  resourcedynamite = \"3 0\"; resourcestoneMax = 40; resourcestoneLimit = 30; };");
  struct Case {
    const char *call, *answer;
  } cases[] = {
    {"GetResourceForward(1)", "150"}, {"GetResourceBackward(1)", "0"},  {"GetResourceForward(2)", "150"},
    {"GetResourceBackward(2)", "1"},  {"GetResourceForward(9)", "0.5"}, {"GetResourceMax(9)", "-1"},
    {"GetResourceForward(30)", "-1"}, {"GetResourceBackward(30)", "0"}, {"GetResourceForward(22)", "3"},
    {"GetResourceBackward(22)", "0"}, {"GetResourceMax(3)", "40"},      {"GetResourceLimit(3)", "30"},
    {"GetResourceMax(10)", "-1"},     {"GetResourceForward(10)", "-1"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Eval(std::string("return Map.") + c.call + ";"), c.answer) << c.call;
  Eval("Map.resourcehappinessForward = 0.75;");
  EXPECT_EQ(Eval("return Map.GetResourceForward(9);"), "0.75");
}

TEST_F(ScenarioTest, DisasterFieldsTakeOnlyTheirKindsObjectsAndNodesGoByManager)
{
  Eval("new KVMagicCurseScenario(CurseA); new KVCaveInScenario(CaveA); new KVFireScenario(FireA);"
       "new KVDisasterManager(DMA); new KVScenario(Map) { disasterCaveinScenario = CaveA; };");
  Eval("Map.disasterMagicCurseScenario = CurseA;");
  EXPECT_EQ(Eval("return Map.hasCaveInScenario() SPC Map.hasMagicCurseScenario();"), "1 1");
  EXPECT_EQ(Eval("return Map.getCaveInScenario() == CaveA.getId();"), "1");
  // The fire field refuses CaveA, but the assignment still drops FireA. FireA is therefore no
  // longer held, and it outlives the scenario at the end.
  Eval("Map.disasterFireScenario = FireA; Map.disasterFireScenario = CaveA;");
  EXPECT_EQ(Eval("return Map.hasFireScenario() SPC Map.getFireScenario();"), "0 0") << "another class clears it";
  // Each assignment to addDisasterNode adds a node: the first word names the manager and the other
  // three are the node's text.
  Eval("Map.addDisasterNode = \"DMA 0 120 1\"; Map.addDisasterNode = \"DMA 1000 30 3\";"
       "Map.addDisasterNode = \"NoSuchManager 5 5 5\"; Map.missionCounter = \"gold\"; Map.missionResource = \"ore\";");
  EXPECT_EQ(Eval("return Map.getDisasterNodeCount(DMA) SPC Map.hasDisasterNode(DMA) SPC "
                 "Map.getDisasterNodeCount(NoSuchManager);"),
            "2 1 0");
  EXPECT_EQ(Eval("return Map.getDisasterNode(DMA, 1);"), "1000 30 3");
  EXPECT_EQ(Eval("return Map.getDisasterNode(DMA, 2);"), "");
  EXPECT_EQ(Eval("return Map.GetMissionCounter(0) SPC Map.GetMissionresource(0) SPC Map.GetMissionCounterCount();"),
            "gold ore 1");
  // The scenario owns its disaster scenario objects.
  Eval("Map.delete();");
  EXPECT_EQ(Eval("return isObject(CaveA) SPC isObject(CurseA) SPC isObject(FireA);"), "0 0 1");
}

TEST_F(ScenarioTest, CarryOverDefaultsReachOnlyLaterScenarios)
{
  // Created before the defaults change, so it must keep the unset answers, -1 forward and 1
  // backward.
  Eval("new KVScenario(Before);");
  Eval("SetScenarioCarryOverDefault(1, 500, 0); SetScenarioCarryOverDefault(9, 0.25, 1);"
       "SetScenarioCarryOverDefault(40, 9, 0);");
  Eval("new KVScenario(After);");
  EXPECT_EQ(Eval("return After.GetResourceForward(1) SPC After.GetResourceBackward(1) SPC "
                 "After.GetResourceForward(9);"),
            "500 0 0.25");
  EXPECT_EQ(Eval("return Before.GetResourceForward(1) SPC Before.GetResourceBackward(1);"), "-1 1");
}

// The kinds' numbers and names, as saved games and scripts know them.
TEST_F(ScenarioTest, EveryKindKeepsItsScriptNumberAndScenarioMethods)
{
  RegisterDisasterConstants();
  EXPECT_EQ(Eval("return $Disaster::None;"), "14");
  const char *const names[] = {"Plague", "Famine",  "Drought",    "Bandit",  "Animal",     "Tornado",   "Fire",
                               "Earthquake", "Illness", "MagicCurse", "CaveIn", "TrainHeist", "RepairRail"};
  // The place in the list is the kind's number, so a new kind needs its name at the matching
  // place.
  static_assert(std::size(names) == DT_COUNT);
  Eval("new KVScenario(Map);");
  for (S32 type = 0; type < DT_COUNT; type++) {
    const std::string name = names[type];
    EXPECT_EQ(Eval("return $Disaster::" + name + ";"), std::to_string(type)) << name;
    EXPECT_EQ(Eval("return Map.has" + name + "Scenario() SPC Map.get" + name + "Scenario();"), "0 0") << name;
  }
  Eval("Map.delete();");
}
