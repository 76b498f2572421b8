// The play view's snap targets from the building data: the first listed
// data block with an object in reach wins, then the object database's order,
// never the nearest object.
#include "buildingTestEnv.h"
#include "game/UI/uiGameQuery.h"

using namespace KVG;

namespace {

class BuildingSnapTest : public BuildingTest {
protected:
  TestObj *at(const char *data, F32 x, F32 y)
  {
    TestObj *object = makeOwned(data, OST_NEUTRAL);
    MatrixF mat(true);
    mat.setColumn(3, Point3F(x, y, 0.0f));
    object->setTransform(mat);
    return object;
  }
};

} // namespace

TEST_F(BuildingSnapTest, APreviewSnapsToTheFirstListedTargetInReach)
{
  evalScript("datablock KVGameObjData(Well) { healthMax = 1; };"
             "datablock KVGameObjData(Pump) { healthMax = 1; };"
             "datablock CCmpBuildingData(WellHouse) { snapPlacement = \"Pump Well\"; snapRadius = 3;"
             " snapRotation = true; };");
  TestObj *preview = makeOwned("House");
  makeBuilding(preview, "WellHouse");
  TestObj *nearWell = at("Well", 10.0f, 10.0f);
  TestObj *pump = at("Pump", 13.0f, 10.0f);
  TestObj *firstWell = at("Well", 41.0f, 10.0f);
  at("Well", 40.0f, 10.0f); // nearer to the third hit, listed later
  struct Case {
    const char *what;
    Point3F hit;
    TestObj *target;
  } cases[] = {
      {"the first listed block wins over a nearer object", {11.0f, 10.0f, 0.0f}, pump},
      {"the block listed next when the first has none in reach", {8.0f, 10.0f, 0.0f}, nearWell},
      {"the lower index wins over a nearer object", {40.2f, 10.0f, 0.0f}, firstWell},
      {"nothing out of reach", {70.0f, 10.0f, 0.0f}, nullptr},
  };
  for (const Case &c : cases) {
    F32 rotation = -1.0f;
    bool snapRotation = false;
    SceneObject *found = GameQuery::FindSnapTarget(preview, c.hit, &rotation, &snapRotation);
    EXPECT_EQ(found, static_cast<SceneObject *>(c.target)) << c.what;
    EXPECT_TRUE(snapRotation) << c.what;
    if (c.target) {
      EXPECT_FLOAT_EQ(rotation, 0.0f) << c.what;
    }
  }
  // A preview without building data has no snap targets.
  F32 rotation = 0.0f;
  bool snapRotation = false;
  EXPECT_EQ(GameQuery::FindSnapTarget(pump, Point3F(13.0f, 10.0f, 0.0f), &rotation, &snapRotation), nullptr);
}
