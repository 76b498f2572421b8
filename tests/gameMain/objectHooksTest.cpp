// What game/Main fills in for the object system: the chains' path regions
// on the AI's grid "land" and the upgrades' AI swap and building state.
#include <gtest/gtest.h>

#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiMan.h"
#include "game/Components/cCmpBuilding.h"
#include "game/World/ObjectSystem/kvChainObj.h"
#include "game/World/ObjectSystem/kvGameObj.h"
#include "game/World/ObjectSystem/kvUpgrade.h"
#include "../gameAI/xmlTestSupport.h"

using namespace KVG;

TEST(ObjectHooks, ChainRegionsReachTheLandGridOfTheAI)
{
  ASSERT_TRUE(gChainPathHooks.hasLandGrid && gChainPathHooks.setCell && gChainPathHooks.rebuildRegions &&
              gChainPathHooks.scatter);
  // Without the AI there is no grid, and the writes do nothing.
  EXPECT_FALSE(gChainPathHooks.hasLandGrid());
  gChainPathHooks.setCell(3, 4, 0.0f, true);
  gChainPathHooks.rebuildRegions(RectI(0, 0, 8, 8));
  gChainPathHooks.scatter(RectI(0, 0, 8, 8), Point2I(4, 4), true, false);

  AIMan ai;
  RecordingSink sink;
  auto document = ParseText("<ai_manager><states/><state_machines/><pathing_grids><g>land</g></pathing_grids>"
                            "<actions/><components/></ai_manager>",
                            sink);
  ai.LoadFromXML(document->GetTopElement());
  ASSERT_TRUE(sink.errors.empty());
  AIPathingGrid *land = ai.GetPathingGrid("land");
  ASSERT_NE(land, nullptr);
  ASSERT_TRUE(gChainPathHooks.hasLandGrid());

  gChainPathHooks.setCell(3, 4, 0.0f, true);
  EXPECT_TRUE(land->IsCellBlocked(3, 4));
  gChainPathHooks.setCell(3, 4, 50.0f, false);
  EXPECT_FALSE(land->IsCellBlocked(3, 4));
  EXPECT_FLOAT_EQ(land->GetCellWeight(3, 4), 0.0f);
  land->BuildRegions();
  const S32 open = land->GetRegionId(3, 5);
  gChainPathHooks.setCell(3, 5, 0.0f, true);
  gChainPathHooks.rebuildRegions(RectI(0, 0, 10, 10));
  EXPECT_NE(land->GetRegionId(3, 5), open);
  // An empty rectangle scatters nobody.
  gChainPathHooks.scatter(RectI(2, 2, 0, 0), Point2I(2, 2), true, true);
}

TEST(ObjectHooks, UpgradesQueueAISwapsAndAskTheBuilding)
{
  ASSERT_TRUE(gUpgradeHooks.swapAI && gUpgradeHooks.buildingState && gUpgradeHooks.prepareComponent &&
              gUpgradeHooks.moveActiveProps);
  KVGameObj object;
  // No AI: nothing is queued, and nothing fails.
  gUpgradeHooks.swapAI(&object, "com_soldier");
  AIMan ai;
  gUpgradeHooks.swapAI(&object, "com_soldier");
  EXPECT_TRUE(ai.IsComponentSwapQueued(S32(object.getId()), "com_soldier"));
  // An object without a building component has no building state.
  EXPECT_EQ(gUpgradeHooks.buildingState(&object), -1);
  EXPECT_EQ(gUpgradeHooks.buildingState(nullptr), -1);
  gUpgradeHooks.moveActiveProps(&object, Point3F(1.0f, 0.0f, 0.0f));

  // A replacing building takes the object's building state as both states.
  object.mBuildingState = 2;
  CCmpBuilding building;
  gUpgradeHooks.prepareComponent(&object, &building);
  EXPECT_EQ(building.GetState(), 2);
  EXPECT_EQ(building.GetCurrentState(), 2);
}
