// The fog of war and the object searches over a 16 x 16 map (object cells
// of 2 units, detail cells of 1, origin (-512, -512)).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "gridTestObjects.h"
#include "kvutil/assertCapture.h"
#include "terrain/objectSearch.h"
#include "terrain/placement.h"
#include "terrain/terrData.h"
#include "terrainTestUtil.h"

using namespace bf2terr;

namespace {

class FogSearchTest : public TerrainTest {
protected:
  void SetUp() override
  {
    TerrainTest::SetUp();
    terrain = addTerrain([](TerrainFile &f) { f.sizeX = f.sizeY = 16; });
    ASSERT_TRUE(terrain);
  }
  void TearDown() override
  {
    gGridGameHooks = GridGameHooks();
    TerrainTest::TearDown();
    destroyTerrainGrid();
    destroyObjectGrid();
    destroyDetailGrid();
  }
  // An object with a w x h footprint of value from detail cell (cx, cy),
  // standing in that cell.
  FakeGameObject *addObject(S32 cx, S32 cy, S32 value, S32 w = 1, S32 h = 1)
  {
    FakeGameObject *object = new FakeGameObject;
    const Point3F corner = detailCellToWorld(cx, cy);
    object->position.set(corner.x + 0.5f, corner.y + 0.5f, 0.0f);
    object->footprint.resize(w, h);
    for (footPrintCell &cell : object->footprint.cells)
      cell.value = value;
    EXPECT_TRUE(object->registerObject());
    Sim::getRootGroup()->addObject(object);
    return object;
  }
  static std::string run(const std::string &script) { return Con::evaluate(script.c_str()); }

  TerrainBlock *terrain = nullptr;
  FogScene scene;
};

F32 vertexZ(S32 x, S32 y) { return FogScene::GetSingleton()->layer->getVertex(x, y)->point.z; }

TEST_F(FogSearchTest, FogLiftsWhereAPlayerObjectLooksAndNeverSinksAgain)
{
  run("fogCreate();");
  ASSERT_TRUE(scene.layer);
  EXPECT_EQ(scene.layer->vertices.size(), 32u * 32u);
  EXPECT_EQ(scene.layer->rowWidth, 32);
  SightGrid sight(2);
  sight.parseRow("1 0.5");
  sight.parseRow("1   0.5  ");
  // Object cell (10, 10) is x 20-22 of the local map; a range of 2 covers cells 9-10.
  FakeGameObject *scout = addObject(21, 21, 3);
  scout->team = 1;
  scout->sightRange = 2.0f;
  scout->sight = &sight;
  run("UnfogObject(" + std::to_string(scout->getId()) + ");");
  EXPECT_FLOAT_EQ(vertexZ(9, 9), 50.0f);
  EXPECT_FLOAT_EQ(vertexZ(10, 9), 25.0f);
  EXPECT_FLOAT_EQ(vertexZ(9, 10), 50.0f);
  EXPECT_FLOAT_EQ(vertexZ(11, 9), 0.0f); // the max column is outside
  EXPECT_FLOAT_EQ(vertexZ(8, 8), 0.0f);
  EXPECT_EQ(getObjectCellFogMark(9, 9), 2);
  EXPECT_EQ(getObjectCellFogMark(10, 9), 0);

  // A weaker look keeps what a stronger one lifted; a row too short gives 0.
  SightGrid weak(3);
  weak.parseRow("0.2");
  ASSERT_EQ(weak.rows[0].size(), 3u);
  EXPECT_FLOAT_EQ(weak.rows[0][1], 0.0f);
  scout->sight = &weak;
  unfogGameObject(scout);
  EXPECT_FLOAT_EQ(vertexZ(9, 9), 50.0f);
  EXPECT_FLOAT_EQ(vertexZ(10, 9), 25.0f);

  // Only team 1 reveals, and only with a range.
  FakeGameObject *other = addObject(41, 41, 3);
  other->sightRange = 2.0f;
  other->sight = &sight;
  other->team = 2;
  unfogGameObject(other);
  other->team = 1;
  other->sightRange = 0.0f;
  unfogGameObject(other);
  EXPECT_FLOAT_EQ(vertexZ(19, 19), 0.0f);
}

TEST_F(FogSearchTest, FogHeightsMoveOnlyTheVerticesAtTheOldHeight)
{
  run("fogCreate();");
  SightGrid sight(2);
  sight.parseRow("1 1");
  sight.parseRow("1 1");
  // From the middle of object cell (4, 4): cells 3-4 on each axis.
  scene.layer->reveal(objectCellToWorld(4, 4) + Point3F(1.0f, 1.0f, 0.0f), 1.5f, sight);
  EXPECT_FLOAT_EQ(vertexZ(4, 4), 50.0f);
  run("fogSetVertexMin(5);");
  EXPECT_FLOAT_EQ(vertexZ(0, 0), 5.0f);
  EXPECT_FLOAT_EQ(vertexZ(4, 4), 50.0f);
  run("fogSetVertexMax(60);");
  EXPECT_FLOAT_EQ(vertexZ(4, 4), 60.0f);
  EXPECT_FLOAT_EQ(vertexZ(0, 0), 5.0f);

  run("fogUseObjGrid(true);"); // already so: nothing rebuilt
  EXPECT_FLOAT_EQ(vertexZ(4, 4), 60.0f);
  run("fogUseObjGrid(false);");
  EXPECT_EQ(scene.layer->vertices.size(), 64u * 64u);
  EXPECT_EQ(scene.layer->resolution, FogLayer::DetailResolution);
  EXPECT_FLOAT_EQ(vertexZ(8, 8), 5.0f);
  run("fogDestroy();");
  EXPECT_EQ(scene.layer, nullptr);
}

TEST_F(FogSearchTest, SphereSearchLooksAtTheObjectCellsBelowItsMaxCorner)
{
  FakeGameObject *near = addObject(20, 20, 2); // object cell (10, 10)
  FakeGameObject *edge = addObject(24, 20, 2); // object cell (12, 10)
  edge->boundsRadius = 10.0f;
  placeObjectOnGrids(near, false);
  placeObjectOnGrids(edge, false);
  FakeObjectList *list = new FakeObjectList;
  list->assignName("Found");
  ASSERT_TRUE(list->registerObject());
  Sim::getRootGroup()->addObject(list);
  // Centre in object cell 10 (local x 21): x - 3 is cell 9, x + 3 cell 12.
  const Point3F centre = detailCellToWorld(21, 21);
  run("GetObjects(\"" + std::to_string(centre.x) + " " + std::to_string(centre.y) + " 0\", 3, Found);");
  EXPECT_EQ(list->ids, std::vector<S32>{S32(near->getId())});
  getObjectsInSphere(centre, -1.0f, list);
  EXPECT_EQ(list->ids.size(), 1u);
}

TEST_F(FogSearchTest, TargetSearchReachesObjectsOverWalkableGround)
{
  FakeGameObject *mill = addObject(20, 20, 0);
  mill->target = true;
  FakeGameObject *field = addObject(23, 20, 1); // passable: reached
  field->prop = true;
  FakeGameObject *walled = addObject(17, 20, 0); // its own cell blocks the way in
  walled->building = true;
  FakeGameObject *far = addObject(20, 30, 1);
  far->building = true;
  for (FakeGameObject *o : {mill, field, walled, far})
    placeObjectOnGrids(o, false);
  FakeObjectList *list = new FakeObjectList;
  ASSERT_TRUE(list->registerObject());
  Sim::getRootGroup()->addObject(list);
  getTargetObjectsInRadius(mill, 4.0f, list);
  EXPECT_EQ(list->ids, std::vector<S32>{S32(field->getId())});

  // Below one cell the search finds nothing (and reads no row outside its table).
  FakeObjectList *none = new FakeObjectList;
  ASSERT_TRUE(none->registerObject());
  Sim::getRootGroup()->addObject(none);
  getTargetObjectsInRadius(mill, 0.5f, none);
  getTargetObjectsInRadius(mill, 0.0f, none);
  EXPECT_TRUE(none->ids.empty());
  mill->target = false;
  getTargetObjectsInRadius(mill, 4.0f, none);
  EXPECT_TRUE(none->ids.empty());
}

TEST_F(FogSearchTest, BorderRingClosesTheOutsideAndBoundsTheWorld)
{
  terrain->setDataField(StringTable->insert("borderRadius"), nullptr, "10");
  FakePathingGrid pathing;
  static FakePathingGrid *watched = &pathing;
  gLandPathingGrid = []() -> PathingGridLink * { return watched; };
  markWorldBorderRing(5.0f);
  gLandPathingGrid = nullptr;
  // The centre of the map is detail cell (32, 32).
  detGrid *grid = getDetailGrid();
  EXPECT_EQ(grid->getTile(42, 32)->state, 3);
  EXPECT_EQ(grid->getTile(44, 32)->state, 1);
  EXPECT_EQ(grid->getTile(48, 32)->state, 0);
  EXPECT_FLOAT_EQ(grid->getTile(48, 32)->weight, 0.0f);
  EXPECT_TRUE(pathing.weights.empty()); // the pathing grid keeps its weights
  const Point3F centre = getWorldCenterPoint();
  EXPECT_TRUE(isInWorld(centre + Point3F(14.0f, 0.0f, 0.0f)));
  EXPECT_FALSE(isInWorld(centre + Point3F(16.0f, 0.0f, 0.0f)));
}

TEST_F(FogSearchTest, ChainAreasAndBuildingCells)
{
  FakeGameObject *piece = addObject(10, 10, 3, 2, 2);
  EXPECT_TRUE(isChainAreaFree(piece));
  static std::vector<Point2I> standing;
  standing = {Point2I(11, 11)};
  gGridGameHooks.characterCells = []() -> const std::vector<Point2I> * { return &standing; };
  EXPECT_FALSE(isChainAreaFree(piece));
  standing[0] = Point2I(12, 11);
  EXPECT_TRUE(isChainAreaFree(piece));
  piece->gameData = false;
  EXPECT_FALSE(isChainAreaFree(piece));

  EXPECT_EQ(getBuildingGhostAtPoint(5, 5), -1);
  EXPECT_EQ(getBuildingGhostAtPoint(-1, 5), -1);
  EXPECT_FLOAT_EQ(getGroundHeightAt(-480.0f, -480.0f), 0.0f);
}

} // namespace

TEST(FogSceneInstance, OneSceneAtATime)
{
  {
    ScopedAssertCapture asserts;
    EXPECT_EQ(FogScene::GetSingleton(), nullptr);
    EXPECT_EQ(asserts.messages(), (std::vector<std::string>{"FogScene: no scene"}));
  }
  auto first = std::make_unique<FogScene>();
  EXPECT_EQ(FogScene::GetSingleton(), first.get());
  {
    ScopedAssertCapture asserts;
    {
      FogScene second;
    }
    EXPECT_EQ(asserts.messages(), (std::vector<std::string>{"FogScene: a second scene"}));
  }
  // The refused second scene left the first in place.
  EXPECT_EQ(FogScene::GetSingleton(), first.get());
  first.reset();
  FogScene again;
  EXPECT_EQ(FogScene::GetSingleton(), &again);
}
