// What the HUD reads of the components: a character's progress to its next
// level (the experience bar) and a building's repair needs (the cursor
// highlight panel); objects without those components have none.
#include "buildingTestEnv.h"
#include "game/HUD/kvCursorHighlight.h"
#include "game/HUD/kvHudStates.h"

using namespace KVG;

TEST_F(BuildingTest, TheHudReadsLevelProgressAndRepairNeedsOfTheComponents)
{
  evalScript("datablock CCmpCharacterData(RankedData) { initPeople = 1; maxExperienceLevel = 2;"
             "  experienceLevel1MaxXp = 200; experienceLevel2MaxXp = 400; };"
             "datablock CCmpBuildingData(MendedData) { repairAmount = 8; repairwood = 2.5; repairgold = 1; };");
  F32 progress = -1.0f, amount = -1.0f, costs[RESOURCE_COUNT] = {};
  bool top = true;
  TestObj *plain = makeOwned("House");
  for (KVGameObj *none : {static_cast<KVGameObj *>(nullptr), static_cast<KVGameObj *>(plain)}) {
    EXPECT_FALSE(KVExperienceBarState::TargetProgress(none, &progress, &top));
    EXPECT_FALSE(KVCursorHighlight::RepairNeeds(none, &amount, costs));
  }
  EXPECT_EQ(progress, -1.0f);
  EXPECT_EQ(amount, -1.0f);

  TestObj *owner = makeOwned("Settler");
  ICmpCharacter *ranked = makeSettler(owner, "RankedData");
  ASSERT_NE(ranked, nullptr);
  ranked->SetExperience(50);
  ASSERT_TRUE(KVExperienceBarState::TargetProgress(owner, &progress, &top));
  EXPECT_FLOAT_EQ(progress, 0.25f);
  EXPECT_FALSE(top);
  ASSERT_TRUE(ranked->SetLevel(2));
  ranked->SetExperience(100);
  ASSERT_TRUE(KVExperienceBarState::TargetProgress(owner, &progress, &top));
  EXPECT_FLOAT_EQ(progress, 0.25f);
  EXPECT_TRUE(top);

  // Only a building in its working state (2) is repaired; a target building
  // answers as well.
  ICmpBuilding *mended = makeBuilding(makeOwned("House"), "MendedData");
  for (S32 state : {0, 1, 3}) {
    mended->ForceState(state);
    EXPECT_FALSE(KVCursorHighlight::RepairNeeds(mended->GetOwner(), &amount, costs)) << state;
  }
  mended->ForceState(2);
  ASSERT_TRUE(KVCursorHighlight::RepairNeeds(mended->GetOwner(), &amount, costs));
  EXPECT_FLOAT_EQ(amount, 8.0f);
  EXPECT_FLOAT_EQ(costs[RESOURCE_WOOD], 2.5f);
  EXPECT_FLOAT_EQ(costs[RESOURCE_GOLD], 1.0f);
  ICmpBuilding *cutter = producing("CutterData", "Woodcutter");
  EXPECT_TRUE(KVCursorHighlight::RepairNeeds(cutter->GetOwner(), &amount, costs));
}
