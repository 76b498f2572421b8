// What game/Main and the components fill in for the disasters, and what the
// spawn points do directly: the local client's camera,
// the server resource object's counts and removal, the earned experience,
// and a made object's full health.
#include <gtest/gtest.h>

#include "game/Components/cCmpBuilding.h"
#include "game/Economy/kvResource.h"
#include "game/Economy/kvResourceCap.h"
#include "game/Economy/kvResourceStack.h"
#include "game/Disasters/kvDisaster.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Spawn/spawnLinks.h"
#include "../gamebase/gameBaseTestEnv.h"

using namespace KVG;

TEST(DisasterHooks, NoClientShakesNothing)
{
  DisasterWorldHooks &world = DisasterWorld();
  ASSERT_TRUE(world.shakeCamera && world.iconActive && world.setIconActive);
  // No local client: nothing is shaken.
  world.shakeCamera(1.0f, 0.5f);
}

class DisasterHooksTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    KVResourceStack::ResetAll();
    // Filled when the building component registers.
    LinkResourceHooks(DisasterWorld());
  }
  void TearDown() override
  {
    KVResourceStack::ResetAll();
    GameSimTest::TearDown();
  }
};

TEST_F(DisasterHooksTest, ResourcesComeFromTheServerResourceObject)
{
  DisasterWorldHooks &world = DisasterWorld();
  ASSERT_TRUE(world.resourceCount && world.removeResource && world.hasResourceObject && world.progress);
  S64 count = -1;
  EXPECT_FALSE(world.hasResourceObject());
  EXPECT_FALSE(world.resourceCount(1, &count)) << "no resource object";
  EXPECT_EQ(world.progress(), 0.0f);
  world.removeResource(1, 5);

  eval("datablock KVResourceData(HookTown) { goldCount = 30; goldMax = 500; foodCount = 12; foodMax = 500; };"
       "new KVResourceStack(HookStack) { dataBlock = HookTown; }; HookStack.initialize();");
  ASSERT_TRUE(world.hasResourceObject());
  KVResourceCap *food = KVResourceStack::GetServerResource()->GetCap(5);
  ASSERT_NE(food, nullptr);
  const struct {
    S32 type;
    S64 remove, left;
  } rows[] = {{1, 0, 30}, {1, 12, 18}, {5, 5, 7}, {5, -3, 7}};
  for (const auto &row : rows) {
    world.removeResource(row.type, row.remove);
    ASSERT_TRUE(world.resourceCount(row.type, &count)) << row.type;
    EXPECT_EQ(count, row.left) << "type " << row.type << " less " << row.remove;
  }
  // More than there is: down to the cap's minimum, no further.
  food->StoreMin(2);
  world.removeResource(5, 100);
  ASSERT_TRUE(world.resourceCount(5, &count));
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(world.resourceCount(99, &count)) << "no cap of that type";
}

TEST_F(DisasterHooksTest, SpawnedGameObjectsStartAtFullHealth)
{
  eval("datablock KVGameObjData(HookSettler) { category = \"test\"; healthMax = 50; };"
       "new KVGameObj(HookObject) { dataBlock = HookSettler; };");
  KVGameObj *object = dynamic_cast<KVGameObj *>(Sim::findObject("HookObject"));
  ASSERT_NE(object, nullptr);
  object->SetHealth(10.0f);
  SetFullHealth(object);
  EXPECT_EQ(object->GetHealth(), 50.0f);
  SetFullHealth(Sim::findObject("HookSettler")); // not a game object: nothing
}
