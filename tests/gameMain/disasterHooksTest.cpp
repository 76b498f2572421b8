// What game/Main fills in for the disasters: the train manager's types and
// the local client's camera and ghosts.
#include <gtest/gtest.h>

#include "game/World/Disasters/kvDisaster.h"
#include "game/World/ObjectSystem/kvGameObj.h"
#include "game/World/Trains/trainMan.h"

using namespace KVG;

TEST(DisasterHooks, TrainTypesComeFromTheStationTrainsAndNoClientShakesOrSeesNothing)
{
  DisasterWorldHooks &world = DisasterWorld();
  ASSERT_TRUE(world.trainTypeEnabled && world.shakeCamera && world.terrainArea && world.terrainHeight &&
              world.placeOnGrids && world.isGhostedLocally && world.iconActive && world.setIconActive);
  TrainMan trains;
  EXPECT_FALSE(world.trainTypeEnabled("HeistSkin"));
  ASSERT_TRUE(trains.EnableStationTrain("HeistSkin", "HeistTrain"));
  EXPECT_TRUE(world.trainTypeEnabled("HeistSkin"));
  EXPECT_FALSE(world.trainTypeEnabled("OtherSkin"));
  trains.Clear();
  EXPECT_FALSE(world.trainTypeEnabled("HeistSkin"));

  // No local client: nothing is shaken and nothing is ghosted.
  world.shakeCamera(1.0f, 0.5f);
  KVGameObj object;
  EXPECT_FALSE(world.isGhostedLocally(&object));
  EXPECT_FALSE(world.isGhostedLocally(nullptr));
}
