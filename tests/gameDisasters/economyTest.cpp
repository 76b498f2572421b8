/*
 * Checks plague, famine and drought by what they do to the test town. Farms, staff and resource
 * counts are set as plain records, a disaster is started, and the tests read the production
 * factors, effects log and counts it leaves behind, partly through the script object KM. The last
 * test runs the three together across saves and loads.
 */
#include <gtest/gtest.h>

#include "../support/consoleRecorder.h"
#include "console/sim/simBase.h"
#include "game/Disasters/kvDrought.h"
#include "game/Disasters/kvFamine.h"
#include "game/Disasters/kvPlague.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "kindTestEnv.h"

using namespace KVG;

namespace {

class EconomyTest : public KindTest {
protected:
  std::string Id(SimObject *o) { return std::to_string(o->getId()); }
  // A staffed farm has one worker, which is enough for the plague to slow it; an unstaffed one is
  // listed but keeps its factor.
  KVGameObj *Farm(F32 x, const char *produce = "wheat", bool staffed = true)
  {
    KVGameObj *farm = mTown->AddBuilding(x, 0);
    mTown->B(farm).produce = produce;
    if (staffed)
      mTown->Employ(mTown->AddCharacter(x, 5), farm);
    return farm;
  }
};

} // namespace

TEST_F(EconomyTest, PlagueSlowsStaffedFarmsKeepsPestsAndKillsThemAtTheEnd)
{
  KVGameObj *a = Farm(0), *b = Farm(10), *idle = Farm(20, "wheat", false), *bakery = Farm(30, "bread");
  auto *plague = dynamic_cast<KVPlague *>(Start(DT_PLAGUE));
  ASSERT_NE(plague, nullptr);
  EXPECT_STREQ(plague->GetProduce(), "wheat");
  EXPECT_EQ(mTown->B(a).factor, 0.25f);
  EXPECT_EQ(mTown->B(b).factor, 0.25f);
  EXPECT_EQ(mTown->B(idle).factor, 1.0f) << "no employees: not slowed";
  EXPECT_EQ(mTown->B(bakery).factor, 1.0f);
  EXPECT_EQ(mEffects->log, (std::vector<std::string>{"start plague " + Id(a), "start plague " + Id(b)}));
  EXPECT_EQ(plague->GetAffectedCount(), 3) << "every farm of the produce, staffed or not";
  EXPECT_EQ(Start(DT_PLAGUE), nullptr) << "one plague per produce";

  const std::string p = Id(plague);
  // The rate goes by produce, so bread stays at 1 while wheat drops to 0.25. Asking for WHEAT
  // shows that case does not matter.
  EXPECT_EQ(Eval("return KM.getProductionRate(wheat) SPC KM.getProductionRate(bread) SPC KM.getPlague(WHEAT);"),
            "0.25 1 " + p);
  Eval(p + ".addPest(" + Id(a) + ", 901);" + p + ".addPest(" + Id(a) + ", 902);" + p + ".addPest(" + Id(b) +
       ", 903);");
  // Farm a holds 901 and 902. The idle farm was given no pests and answers -1 rather than 0.
  EXPECT_EQ(Eval("return " + p + ".getPestsLeft(" + Id(a) + ") SPC " + p + ".getPestsLeft(" + Id(idle) + ");"), "2 -1");
  Eval(p + ".removePest(902);");
  EXPECT_EQ(Eval("return " + p + ".getPestsLeft(" + Id(a) + ") SPC KM.getPlagueDisaster(901) SPC "
                 "KM.getPlagueDisaster(902) SPC KM.getPlagueDisaster(" + Id(a) + ");"),
            "1 " + p + " 0 0");
  // Freeing a building of another produce changes nothing.
  Eval(p + ".removeBuilding(" + Id(bakery) + ");" + p + ".removeBuilding(" + Id(b) + ");");
  EXPECT_EQ(mTown->B(b).factor, 1.0f);
  EXPECT_EQ(mEffects->log.back(), "stop plague " + Id(b));

  mEffects->log.clear();
  Manager()->DestroyDisaster(plague);
  // 902 was removed earlier and is spared, but 903 still dies although its farm b was freed before
  // the end.
  EXPECT_EQ(Eval("return $killed;"), " 901 903");
  for (KVGameObj *farm : {a, b, idle})
    EXPECT_EQ(mTown->B(farm).factor, 1.0f);
  // Farm b gets a second stop, and the idle farm gets one although its effect never started.
  EXPECT_EQ(mEffects->log.size(), 3u) << "the effect stops on every farm of the produce";
  EXPECT_EQ(Eval("return KM.getProductionRate(wheat);"), "1");
}

TEST_F(EconomyTest, FamineTakesItsShareAndCarriesTheFractions)
{
  // The rows run in order on one datablock whose carry passes from each to the next, so they
  // cannot be reordered. In the last, 7 * 0.5 = 3.5 takes 3, leaves 4 and carries 0.5.
  struct Case {
    S64 food;
    F32 cost;
    bool requirementStands;
    S64 left;
    F32 carry;
  } cases[] = {
    {10, 0.25f, true, 8, 0.5f}, // 2.5: takes 2, keeps 0.5
    {10, 0.25f, true, 7, 0.0f}, // 2.5 + 0.5: takes 3
    {10, 0.25f, false, 10, 0.0f}, // the required building is gone
    {7, 0.5f, true, 4, 0.5f},
  };
  Eval("datablock KVGameObjData(Granary) { healthMax = 10; };");
  auto *data = dynamic_cast<KVFamineData *>(Sim::findObject("KFamine"));
  // Resource type 99 serves as a switch here: while it has an entry, the required building stands.
  DisasterWorld().hasStandingObjectOf = [](SimObject *) { return DisasterTown::sTown->resources.count(99) > 0; };
  Eval("KFamine.addRequirement = Granary;");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.food) + (c.requirementStands ? "" : " without the requirement"));
    mTown->resources[5] = c.food;
    data->mKind.mCost = c.cost;
    mTown->resources[99] = 1; // the required building stands at the start
    KVDisaster *famine = Start(DT_FAMINE);
    ASSERT_NE(famine, nullptr);
    // The building is taken away once the famine runs and put back unless the row wants it gone,
    // which shows that the requirement is judged again at the end.
    mTown->resources.erase(99);
    if (c.requirementStands)
      mTown->resources[99] = 1;
    EXPECT_EQ(mTown->resources[5], c.food) << "nothing is taken before the end";
    Run(10.5f);
    EXPECT_EQ(Manager()->GetDisasterCount(), 0);
    EXPECT_EQ(mTown->resources[5], c.left);
    EXPECT_FLOAT_EQ(data->mKind.mCarry, c.carry);
    mTown->resources.erase(99);
  }
  // The fixture's clean-up leaves datablocks in place, so the requirement is taken off again for
  // later tests.
  Eval("KFamine.removeRequirement = Granary;");
}

TEST_F(EconomyTest, DroughtListsThePlayersStandingBuildingsAndNeedsTheResourceObject)
{
  KVGameObj *a = mTown->AddBuilding(0, 0), *b = mTown->AddBuilding(5, 0);
  mTown->AddBuilding(10, 0, "TownHouse", 2);
  mTown->B(b).state = 1;
  mTown->hasResourceObject = false;
  EXPECT_EQ(Start(DT_DROUGHT), nullptr);
  mTown->hasResourceObject = true;
  KVDisaster *drought = Start(DT_DROUGHT);
  ASSERT_NE(drought, nullptr);
  // Of the three buildings only a counts: b has state 1 instead of the default 2, and the third
  // belongs to team 2. An index past the end gives 0.
  EXPECT_EQ(drought->GetAffectedCount(), 1);
  EXPECT_EQ(drought->GetAffectedObject(0), S32(a->getId()));
  EXPECT_EQ(drought->GetAffectedObject(1), 0);
}

TEST_F(EconomyTest, EachKindSavedMidRunContinuesUnbroken)
{
  // The famine's record is the timer record: a game saved during a famine
  // loads, and the famine still strikes at its end.
  Farm(0);
  Farm(10);
  mTown->resources[5] = 10;
  mTown->resources[1] = 100;
  auto *plague = dynamic_cast<KVPlague *>(Start(DT_PLAGUE));
  ASSERT_NE(plague, nullptr);
  // Pests are game objects: the record holds their save ids.
  const std::string pest = Eval("return new KVGameObj() { dataBlock = TownRubble; };");
  plague->AddPest(S32(mTown->buildingOrder[0]), dAtoi(pest.c_str()));
  ASSERT_NE(Start(DT_FAMINE), nullptr);
  ASSERT_NE(Start(DT_DROUGHT), nullptr);
  // After 4 + 8 = 12 seconds the famine has struck, and 10 * 0.25 = 2.5 takes 2 and leaves 8.
  // Plague and drought are still running.
  ExpectUnbrokenRun(4.0f, 8.0f);
  EXPECT_EQ(Manager()->GetDisasterCount(), 2) << "the famine ended";
  EXPECT_EQ(mTown->resources[5], 8);
  // Another 30 seconds end the other two as well, and the plague's end kills the pest, whose id
  // has to come through the saves for that.
  ExpectUnbrokenRun(0.0f, 30.0f);
  EXPECT_EQ(Manager()->GetDisasterCount(), 0);
  EXPECT_EQ(Eval("return $killed;"), " " + pest);
}
