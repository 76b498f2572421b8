#include <gtest/gtest.h>

#include <algorithm>

#include "console/sim/simBase.h"
#include "game/Disasters/kvFire.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "kindTestEnv.h"

using namespace KVG;

namespace {

class FireTest : public KindTest {
protected:
  // Null when the manager made no fire, so callers check the result before using it.
  KVFire *StartFire(KVGameObj *at) { return dynamic_cast<KVFire *>(Start(DT_FIRE, at)); }
  std::string Id(KVGameObj *o) { return std::to_string(o->getId()); }
};

} // namespace

TEST_F(FireTest, SpreadStepSharesItsBudgetAndSkipsWeakAndNewFires)
{
  struct Case {
    const char *what;
    S32 spreadCount;
    F32 startStrength;
    bool chain; // the candidates stand in a line, each only near the next
    // Both counts include the two buildings set alight before the first step.
    size_t burningAfterOne, burningAfterTwo;
  } cases[] = {
    {"two sources share a budget of 2", 2, 5, false, 4, 6},
    {"a budget of 0 never spreads", 0, 5, false, 2, 2},
    {"fires below the spread strength do not spread", 2, 3, false, 2, 2},
    {"buildings lit in a step wait for the next", 5, 5, true, 3, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh town and reset parameters for each case. TearDown also forgets the manager, so the
    // next one is made after the Eval below and takes this case's values.
    TearDown();
    SetUp();
    Eval("KFire.spreadCount = " + std::to_string(c.spreadCount) +
         "; KFire.startStrength = " + std::to_string(c.startStrength) + ";");
    KVGameObj *first = mTown->AddBuilding(0, 0);
    KVGameObj *second = mTown->AddBuilding(c.chain ? 200 : 5, 0);
    if (c.chain) {
      // With a spread radius of 30, the first step reaches 25 but not 50. The building at 50 is 25
      // away from the newly lit one, so it catches in the second step: 3 burning, then 4.
      mTown->AddBuilding(25, 0); // near the first only
      mTown->AddBuilding(50, 0); // near the one above only
    } else {
      // Five candidates in reach of both sources, one more than two steps with a budget of 2 can
      // light, so the budget is what limits the count.
      for (int i = 0; i < 5; i++)
        mTown->AddBuilding(10 + i, 10);
    }
    mTown->AddBuilding(500, 500); // out of reach
    KVFire *fire = StartFire(first);
    ASSERT_NE(fire, nullptr);
    const std::string component = mTown->Component(second, CID_BUILDING);
    EXPECT_EQ(Eval("return " + std::to_string(fire->getId()) + ".applyFire(" + component + ");"), "1");
    EXPECT_EQ(Eval("return $added;"), "") << "neither the first building nor applyFire is reported";
    Eval(std::to_string(fire->getId()) + ".onFireSpread(1);");
    EXPECT_EQ(fire->GetBurning().size(), c.burningAfterOne);
    Eval(std::to_string(fire->getId()) + ".onFireSpread();");
    EXPECT_EQ(fire->GetBurning().size(), c.burningAfterTwo);
    // Every spread was reported once, with the building's id.
    const std::string added = Eval("return $added;");
    // The callback puts one space before each id, so counting spaces counts reports.
    const S32 reported = S32(std::count(added.begin(), added.end(), ' '));
    EXPECT_EQ(size_t(reported), c.burningAfterTwo - 2);
  }
}

TEST_F(FireTest, BurningBuildingsLoseHealthLeaveAtZeroAndTheEndPutsFiresOut)
{
  Eval("KFire.spreadCount = 0;");
  KVGameObj *house = mTown->AddBuilding(0, 0);
  KVFire *fire = StartFire(house);
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(mTown->log, std::vector<std::string>{"catch " + Id(house)});
  const SimObjectId spread = fire->GetSpreadTimer()->getId(), damage = fire->GetDamageTimer()->getId();
  // Two damage periods of 2.5 s at 10 health each: 100 falls to 80.
  Run(5.0f);
  EXPECT_FLOAT_EQ(house->GetHealth(), 80.0f);
  EXPECT_EQ(Manager()->GetDisasterCount(), 1);
  // Ten damage periods take the last health; the next check drops it.
  Run(20.0f);
  EXPECT_FLOAT_EQ(house->GetHealth(), 0.0f);
  EXPECT_EQ(Eval("return $removed;"), " " + Id(house));
  EXPECT_EQ(Manager()->GetDisasterCount(), 0) << "nothing burns: the manager ended the fire";
  EXPECT_EQ(Sim::findObjectById(spread), nullptr);
  EXPECT_EQ(Sim::findObjectById(damage), nullptr);

  // Ending a fire early puts out whatever still burns.
  KVGameObj *a = mTown->AddBuilding(100, 0), *b = mTown->AddBuilding(110, 0);
  KVFire *second = StartFire(a);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(second->ApplyFire(b));
  EXPECT_FALSE(second->ApplyFire(b)) << "a burning building does not catch fire twice";
  Run(1.0f);
  // Drops the "catch" entries, so that the log compared below holds only what the ending wrote, in
  // the order the buildings caught fire.
  mTown->log.clear();
  Manager()->DestroyDisaster(second);
  EXPECT_EQ(mTown->B(a).fire, 0.0f);
  EXPECT_EQ(mTown->B(b).fire, 0.0f);
  EXPECT_EQ(mTown->log, (std::vector<std::string>{"out " + Id(a), "out " + Id(b)}));
}

TEST_F(FireTest, TargetsMustBeStandingFlammablePlayerBuildings)
{
  KVGameObj *enemy = mTown->AddBuilding(0, 0, "TownHouse", 2);
  KVGameObj *stone = mTown->AddBuilding(5, 0);
  mTown->B(stone).flammable = false;
  KVGameObj *site = mTown->AddBuilding(10, 0);
  mTown->B(site).state = 1;
  KVFireData *data = dynamic_cast<KVFireData *>(Sim::findObject("KFire"));
  for (KVGameObj *o : {enemy, stone, site})
    EXPECT_EQ(PickFireTarget(data, o), nullptr);
  EXPECT_EQ(Start(DT_FIRE), nullptr) << "no building can burn";
  KVGameObj *house = mTown->AddBuilding(15, 0);
  EXPECT_EQ(PickFireTarget(data, nullptr), house);
}

TEST_F(FireTest, SavedMidRunContinuesUnbroken)
{
  // The settings' record leaves out "startStrength": a load gives the
  // datablock the default, so the run uses it throughout.
  Eval("KFire.spreadChance = 60; KFire.spreadCount = 1; KFire.startStrength = 1; KFire.spreadStrength = 1;");
  KVGameObj *first = mTown->AddBuilding(0, 0);
  for (int i = 0; i < 8; i++)
    mTown->AddBuilding(F32(8 * (i % 4)), F32(8 * (i / 4)) + 8);
  ASSERT_NE(StartFire(first), nullptr);
  // Spread steps come every 4 s, so the save falls between the first and the second, and the
  // loaded fire must resume partway through a period.
  ExpectUnbrokenRun(5.0f, 14.0f);
  EXPECT_GE(Disaster()->GetAffectedCount(), 1);
}
