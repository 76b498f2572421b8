// The tile grids over a 16 x 16 map (S = 4, origin (-512, -512)): cell
// conversions, the grids' life cycle, footprints, placement, marking and
// removal, texture painting and the saved section.
#include <gtest/gtest.h>

#include <cmath>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "gridTestObjects.h"
#include "terrain/clientGrid.h"
#include "terrain/placement.h"
#include "terrain/terGridSection.h"
#include "terrain/terrData.h"
#include "terrain/texFootprint.h"
#include "terrainTestUtil.h"

using namespace bf2terr;

namespace {

FakePathingGrid *gPathing = nullptr;

class TileGridTest : public TerrainTest {
protected:
  void SetUp() override
  {
    TerrainTest::SetUp();
    // Eight materials, the first everywhere.
    terrain = addTerrain([](TerrainFile &f) {
      f.sizeX = f.sizeY = 16;
      for (S32 k = 1; k < TerrainFile::MaterialSlots; ++k) {
        f.materialNames[k] = StringTable->insert(("ground" + std::to_string(k)).c_str());
        f.getMaterialAlphaMap(k)[TerrainFile::pointIndex(200 + k, 200)] = 1; // kept by the writer
      }
    });
    ASSERT_TRUE(terrain);
    gPathing = &pathing;
    gLandPathingGrid = []() -> PathingGridLink * { return gPathing; };
  }
  void TearDown() override
  {
    gLandPathingGrid = nullptr;
    gGridGameHooks = GridGameHooks();
    resetTextureFootprints();
    setLastPlacementResult(false);
    TerrainTest::TearDown();
    destroyTerrainGrid();
    destroyObjectGrid();
    destroyDetailGrid();
    destroyClientGrid();
  }

  // An object whose w x h footprint (every cell of value) lies from detail
  // cell (cx, cy).
  FakeGameObject *addObject(S32 cx, S32 cy, S32 w, S32 h, S32 value = 3)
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
  static detailTile *tile(S32 x, S32 y) { return getDetailGrid()->getTile(x, y); }

  TerrainBlock *terrain = nullptr;
  FakePathingGrid pathing;
};

TEST_F(TileGridTest, WorldPointsMapToCellsOfAllThreeGridsByTruncation)
{
  struct Case {
    F32 dx, dy; // from the terrain origin
    Point2I detail, object, terrainCell;
  };
  const Case cases[] = {
      {0.99f, 0.0f, {0, 0}, {0, 0}, {0, 0}},   {1.0f, 0.0f, {1, 0}, {0, 0}, {0, 0}},
      {-0.5f, 0.0f, {0, 0}, {0, 0}, {0, 0}},   {-1.5f, 0.0f, {-1, 0}, {0, 0}, {0, 0}},
      {5.5f, 9.2f, {5, 9}, {2, 4}, {1, 2}},    {-4.5f, -9.0f, {-4, -9}, {-2, -4}, {-1, -2}},
      {63.9f, 64.0f, {63, 64}, {31, 32}, {15, 16}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    const F32 x = -512.0f + c.dx, y = -512.0f + c.dy;
    EXPECT_EQ(worldToDetailCell(x, y), c.detail);
    EXPECT_EQ(worldToObjectCell(x, y), c.object);
    EXPECT_EQ(worldToTerrainCell(x, y), c.terrainCell);
  }
  EXPECT_EQ(detailCellToTerrainCell(5, 6), Point2I(1, 2));
  EXPECT_EQ(detailCellToTerrainCell(2, 2), Point2I(1, 1));
  EXPECT_EQ(detailCellToObjectCell(5, 6), Point2I(2, 3));
  EXPECT_EQ(objectCellToGridPoint(3, 3), Point2I(2, 2));
  EXPECT_EQ(evenObjectCell(3, 4), Point2I(2, 4));
  Point2I around[16];
  detailCellsAroundGridPoint(0, 0, around);
  EXPECT_EQ(around[0], Point2I(-2, -2));
  EXPECT_EQ(around[3], Point2I(-1, -1));
  EXPECT_EQ(around[15], Point2I(1, 1));
  // Cell to world gives the low corner.
  EXPECT_EQ(detailCellToWorld(3, 5), Point3F(-509.0f, -507.0f, 0.0f));
  EXPECT_EQ(objectCellToWorld(3, 5), Point3F(-506.0f, -502.0f, 0.0f));
  EXPECT_EQ(terrainCellToWorld(3, 5), Point3F(-500.0f, -492.0f, 0.0f));
  const Point3F centre = getWorldCenterPoint();
  EXPECT_FLOAT_EQ(centre.x, -480.0f);
  EXPECT_FLOAT_EQ(centre.y, -480.0f);
}

// For every square size (the town's is 2, whose detail edge is below one
// unit; 6 gives edges of no power of two) a cell's low corner maps back to
// the cell, and a point lies in the cell whose corner is at or below it.
TEST_F(TileGridTest, CellToWorldAndWorldToCellAreInverseForEverySquareSize)
{
  struct Grid {
    const char *name;
    Point2I (*toCell)(F32, F32);
    Point3F (*toWorld)(S32, S32);
  };
  const Grid grids[] = {{"detail", worldToDetailCell, detailCellToWorld},
                        {"object", worldToObjectCell, objectCellToWorld},
                        {"terrain", worldToTerrainCell, terrainCellToWorld}};
  const Point2I cells[] = {{0, 0}, {1, 0}, {3, 5}, {17, 2}, {63, 40}};
  for (const char *size : {"1", "2", "4", "6", "8"}) {
    terrain->setDataField(StringTable->insert("squareSize"), nullptr, size);
    for (const Grid &grid : grids)
      for (const Point2I &c : cells) {
        SCOPED_TRACE(testing::Message() << "square size " << size << ", " << grid.name << " cell " << c.x << " "
                                        << c.y);
        const Point3F corner = grid.toWorld(c.x, c.y);
        const Point3F next = grid.toWorld(c.x + 1, c.y + 1);
        ASSERT_GT(next.x, corner.x);
        ASSERT_GT(next.y, corner.y);
        EXPECT_EQ(grid.toCell(corner.x, corner.y), c);
        EXPECT_EQ(grid.toCell((corner.x + next.x) / 2.0f, (corner.y + next.y) / 2.0f), c);
      }
  }
  terrain->setDataField(StringTable->insert("squareSize"), nullptr, "4");
}

TEST_F(TileGridTest, GridsFollowTheMapSizeAndResizingKeepsTheLowCorner)
{
  ASSERT_TRUE(getTerrainGrid() && getObjectGrid() && getDetailGrid());
  EXPECT_EQ(getTerrainGrid()->width, 16);
  EXPECT_EQ(getObjectGridRect(), RectI(0, 0, 32, 32));
  EXPECT_EQ(getDetailGridRect(), RectI(0, 0, 64, 64));
  EXPECT_EQ(getTerrainGrid()->getTile(3, 3)->textureIndex, -1);
  tile(1, 1)->state = 0;
  tile(1, 1)->searchMark = 1;
  tile(63, 63)->state = 0;
  resizeTerrainGrids(8, 8);
  EXPECT_EQ(getDetailGridRect(), RectI(0, 0, 32, 32));
  EXPECT_EQ(tile(1, 1)->state, 0);
  EXPECT_EQ(tile(1, 1)->searchMark, 0); // the mark is the cell's, not copied
  resizeTerrainGrids(16, 16);
  EXPECT_EQ(tile(63, 63)->state, 3);
  setObjectCellFogMark(2, 2, 2);
  Con::evaluate("ResetGrids();");
  EXPECT_EQ(tile(1, 1)->state, 3);
  EXPECT_EQ(getObjectCellFogMark(2, 2), 0);
  EXPECT_STREQ(Con::evaluate("getWorldCenter();"), "-480.000 -480.000");

  destroyDetailGrid();
  destroyObjectGrid();
  EXPECT_EQ(getDetailGridRect(), RectI(0, 0, 0, 0));
  EXPECT_EQ(getDetailCellWeight(0, 0), 0.0f);
  EXPECT_EQ(getObjectCellFogMark(0, 0), 0);
}

TEST_F(TileGridTest, RectanglesWalkRowByRowAndClampIntoTheGrid)
{
  GridRectangle rect;
  rect.setFromBounds(Point2I(1, 2), Point2I(3, 4));
  rect.reset();
  std::vector<Point2I> seen;
  for (Point2I p; rect.next(p);)
    seen.push_back(p);
  const std::vector<Point2I> expected = {{1, 2}, {2, 2}, {1, 3}, {2, 3}};
  EXPECT_EQ(seen, expected);

  rect.setFromCircle(Point2F(-700.0f, -480.0f), 10.0f, worldToDetailCell, getDetailGridRect());
  EXPECT_EQ(rect.minX, 0);
  EXPECT_EQ(rect.maxX, 0);
  rect.reset();
  Point2I p;
  EXPECT_FALSE(rect.next(p));
}

TEST(FootPrint, QuarterTurnsOfATwoByThreeFootprint)
{
  struct Case {
    F32 angle;
    S32 width, height;
    S32 first, last; // values of new cells (0, 0) and (width - 1, height - 1)
    Point2F center;
  };
  const F32 pi = 3.14159265f;
  const Case cases[] = {
      {pi / 2, 3, 2, 20, 1, {2.0f, 0.5f}},
      {pi, 2, 3, 21, 0, {1.5f, 2.0f}},
      {3 * pi / 2, 3, 2, 1, 20, {1.0f, 1.5f}},
      {-pi / 2, 3, 2, 1, 20, {1.0f, 1.5f}},
      {pi / 4, 2, 3, 0, 21, {0.5f, 1.0f}},
      {2 * pi, 2, 3, 0, 21, {0.5f, 1.0f}},
      // Far past 2^25 radians a quarter turn no longer changes a float: the
      // turns are counted in one step (2e9 rad is 1273239485 quarter turns,
      // one more than a multiple of four).
      {2e9f, 3, 2, 20, 1, {2.0f, 0.5f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.angle);
    footPrint f;
    f.resize(2, 3);
    for (S32 y = 0; y < 3; ++y)
      for (S32 x = 0; x < 2; ++x)
        f.getCell(x, y)->value = x + 10 * y; // cell (x, y) holds x + 10 y
    f.center.set(0.5f, 1.0f);
    f.rotate(c.angle);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.getCell(0, 0)->value, c.first);
    EXPECT_EQ(f.getCell(f.width - 1, f.height - 1)->value, c.last);
    EXPECT_FLOAT_EQ(f.center.x, c.center.x);
    EXPECT_FLOAT_EQ(f.center.y, c.center.y);
    EXPECT_FLOAT_EQ(f.rotation, c.angle);
  }
  // An angle that is no number changes nothing.
  {
    footPrint g;
    g.resize(2, 3);
    g.rotate(std::nanf(""));
    g.rotate(INFINITY);
    EXPECT_EQ(g.width, 2);
    EXPECT_FLOAT_EQ(g.rotation, 0.0f);
  }
  // A quarter turn: new (nx, ny) is old (ny, 2 - nx).
  footPrint f;
  f.resize(2, 3);
  for (S32 y = 0; y < 3; ++y)
    for (S32 x = 0; x < 2; ++x)
      f.getCell(x, y)->value = x + 10 * y;
  f.rotate(pi / 2);
  EXPECT_EQ(f.getCell(1, 0)->value, 10);
  EXPECT_EQ(f.getCell(0, 1)->value, 21);
}

TEST(FootPrint, ResizeScalesTheCentreAndKeepsTheCellsAroundIt)
{
  footPrint f;
  f.resize(2, 2);
  f.getCell(0, 0)->value = 0;
  f.center.set(1.0f, 1.0f);
  f.resize(4, 4);
  EXPECT_FLOAT_EQ(f.center.x, 2.0f);
  EXPECT_EQ(f.getCell(1, 1)->value, 0); // shifted by ceil(1) - ceil(2)
  EXPECT_EQ(f.getCell(0, 0)->value, 3);
  footPrint copy;
  copy = f;
  EXPECT_EQ(copy.getCell(1, 1)->value, 0);
  EXPECT_EQ(copy.width, 4);
}

TEST_F(TileGridTest, PlacementTestByStateModeAndValue)
{
  struct Case {
    S32 state, mode, value;
    bool passes;
  };
  const Case cases[] = {
      {3, 2, 0, true},  {0, 2, 3, true},  {0, 2, 7, true},  {0, 1, 11, true}, {0, 2, -1, false},
      {0, 2, 2, false}, {1, 1, 0, true},  {1, 2, 0, false}, {1, 2, 1, true},  {2, 2, 0, true},
      {2, 1, 0, false}, {2, 1, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " " << c.mode << " " << c.value);
    footPrint f;
    f.resize(1, 1);
    f.getCell(0, 0)->value = c.value;
    tile(5, 5)->state = c.state;
    EXPECT_EQ(testFootprintOnDetailGrid(5, 5, f, c.mode), c.passes);
  }
  footPrint f;
  f.resize(2, 2);
  EXPECT_TRUE(testFootprintOnDetailGrid(62, 62, f, 2));
  EXPECT_FALSE(testFootprintOnDetailGrid(63, 62, f, 2)); // a cell over the edge fails
  EXPECT_FALSE(testFootprintOnDetailGrid(-1, 0, f, 2));
  f.getCell(1, 1)->active = 0;
  EXPECT_FALSE(testFootprintOnDetailGrid(10, 10, f, 2));
}

TEST_F(TileGridTest, CanPlaceObjectAsksEachKindItsOwnQuestion)
{
  FakeGameObject *settler = addObject(10, 10, 1, 1, 0);
  settler->character = true;
  tile(10, 10)->state = 1;
  EXPECT_TRUE(canPlaceObject(settler));
  settler->character = false; // a prop may not stand on a passable-only cell
  EXPECT_FALSE(canPlaceObject(settler));
  settler->gameData = false;
  EXPECT_FALSE(canPlaceObject(settler));

  // A building over a closed cell fails whatever the preview said last.
  FakeGameObject *house = addObject(20, 20, 2, 2, 0);
  house->building = true;
  setLastPlacementResult(true);
  EXPECT_TRUE(canPlaceObject(house));
  tile(21, 21)->state = 0;
  EXPECT_FALSE(canPlaceObject(house));
  tile(21, 21)->state = 3;
  house->snaps = 1; // snapping buildings need the preview's snap object
  EXPECT_FALSE(canPlaceObject(house));
  static FakeGameObject *snap = house;
  gGridGameHooks.snapObject = []() -> SimObject * { return snap; };
  EXPECT_TRUE(canPlaceObject(house));

  house->textureChanges = true; // texture-changing objects take the preview's answer
  tile(21, 21)->state = 0;
  EXPECT_TRUE(canPlaceObject(house));
  setLastPlacementResult(false);
  EXPECT_FALSE(canPlaceObject(house));
  EXPECT_STREQ(Con::evaluate("return KVGCanPlaceObject();"), "0");

  house->chain = true;
  house->chainCanPlace = true;
  EXPECT_TRUE(canPlaceObject(house));
  EXPECT_FALSE(canPlaceObject(nullptr));
  EXPECT_STREQ(Con::evaluate("return CanPlaceObject(123456);"), "0");
}

TEST_F(TileGridTest, MarkingOneFootprintByValueAndBinding)
{
  struct Case {
    S32 value, texture;
    bool builtOver;
    S32 state;
    F32 weight;
    U8 onRoad;
  };
  const Case cases[] = {
      {0, -1, false, 0, 0.0f, 0}, {1, -1, false, 1, 1.0f, 0}, {2, -1, false, 2, 0.0f, 0},
      {3, -1, false, 3, 1.0f, 0}, {0, 2, false, 1, 40.0f, 1}, {0, -1, true, 2, 0.0f, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.texture << " " << c.builtOver);
    getDetailGrid()->reset();
    FakeGameObject *object = addObject(8, 8, 1, 1, c.value);
    if (c.texture >= 0)
      object->bindings[c.value] = c.texture;
    object->builtOver = c.builtOver;
    placeObjectOnGrids(object, false);
    EXPECT_TRUE(object->placed);
    EXPECT_EQ(tile(8, 8)->state, c.state);
    EXPECT_FLOAT_EQ(tile(8, 8)->weight, c.weight);
    EXPECT_EQ(tile(8, 8)->onRoad, c.onRoad);
    EXPECT_FLOAT_EQ(pathing.weight(8, 8), c.weight);
    EXPECT_EQ(pathing.isBlocked(8, 8), c.weight == 0.0f);
    object->deleteObject();
  }
}

TEST_F(TileGridTest, MarkingAndRemovingTwoOverlappingFootprints)
{
  // A covers x 4-6, B x 5-7, both rows 4-5; A is placeable only, B passable only.
  FakeGameObject *a = addObject(4, 4, 3, 2, 2);
  FakeGameObject *b = addObject(5, 4, 3, 2, 1);
  struct Expect {
    S32 x;
    S32 state;
    F32 weight;
    size_t occupants;
  };
  auto check = [&](const char *step, std::initializer_list<Expect> cells) {
    SCOPED_TRACE(step);
    for (const Expect &e : cells)
      for (S32 y = 4; y <= 5; ++y) {
        SCOPED_TRACE(testing::Message() << e.x << ", " << y);
        EXPECT_EQ(tile(e.x, y)->state, e.state);
        EXPECT_FLOAT_EQ(tile(e.x, y)->weight, e.weight);
        EXPECT_EQ(tile(e.x, y)->occupants.size(), e.occupants);
        EXPECT_FLOAT_EQ(pathing.weight(e.x, y, 1.0f), e.weight);
      }
  };
  placeObjectOnGrids(a, false);
  placeObjectOnGrids(b, false);
  check("both", {{3, 3, 1.0f, 0}, {4, 2, 0.0f, 1}, {5, 0, 0.0f, 2}, {6, 0, 0.0f, 2}, {7, 1, 1.0f, 1}});
  EXPECT_EQ(tile(5, 4)->occupants[0].objectId, S32(b->getId())); // the newest first
  const std::vector<S32> &ids = getObjectGrid()->getTile(2, 2)->objectIds;
  EXPECT_EQ(ids.size(), 2u);

  removeObjectFromGrids(a, false);
  EXPECT_FALSE(a->placed);
  check("B left", {{4, 3, 1.0f, 0}, {5, 1, 1.0f, 1}, {6, 1, 1.0f, 1}, {7, 1, 1.0f, 1}});
  EXPECT_EQ(getObjectGrid()->getTile(2, 2)->objectIds, std::vector<S32>{S32(b->getId())});

  Con::evaluate(("RemoveObject(" + std::to_string(b->getId()) + ");").c_str());
  check("none", {{5, 3, 1.0f, 0}, {6, 3, 1.0f, 0}, {7, 3, 1.0f, 0}});
  EXPECT_TRUE(getObjectGrid()->getTile(2, 2)->objectIds.empty());
  EXPECT_GT(pathing.rebuilds, 0);
}

TEST_F(TileGridTest, RemovalKeepsWhatCliffsAndWaterPutInTheCells)
{
  tile(10, 10)->water = 1;
  tile(10, 10)->walkOnly = 1;
  tile(10, 10)->state = 1;
  tile(11, 10)->blocked = 1;
  tile(11, 10)->state = 0;
  tile(11, 10)->weight = 0.0f;
  FakeGameObject *object = addObject(10, 10, 2, 1, 3);
  placeObjectOnGrids(object, false);
  removeObjectFromGrids(object, false);
  EXPECT_EQ(tile(10, 10)->water, 1);
  EXPECT_EQ(tile(10, 10)->walkOnly, 1);
  EXPECT_EQ(tile(10, 10)->state, 1);
  EXPECT_EQ(tile(11, 10)->blocked, 1);
  EXPECT_EQ(tile(11, 10)->state, 0);
  EXPECT_FLOAT_EQ(tile(11, 10)->weight, 0.0f);
}

// The client's own grid (a joined game has no other): the cells its copies
// of placed footprints, water tiles and cliffs hold, each taken off with its
// copy, kept when the grid is made again, and never the server's grid.
TEST_F(TileGridTest, TheClientGridHoldsWhatItsCopiesMark)
{
  createClientGrid(terrain);
  detGrid *own = getClientDetailGrid();
  ASSERT_NE(own, nullptr);
  ASSERT_NE(own, getDetailGrid());
  EXPECT_EQ(own->width, getDetailGrid()->width);
  auto at = [&](S32 x, S32 y) { return own->getTile(x, y); };
  EXPECT_EQ(getPreviewDetailGrid(), getDetailGrid()); // the server's, where there is one

  // Held: a 2 x 2 footprint of value 0 closes its cells; one of value 1 leaves them passable.
  FakeGameObject *house = addObject(10, 10, 2, 2, 0);
  FakeGameObject *path = addObject(20, 10, 1, 1, 1);
  markClientFootprint(house);
  markClientFootprint(path);
  EXPECT_TRUE(isOnClientGrid(S32(house->getId())));
  EXPECT_EQ(at(11, 11)->state, 0);
  EXPECT_FLOAT_EQ(at(11, 11)->weight, 0.0f);
  EXPECT_TRUE(at(11, 11)->hasOccupant(S32(house->getId())));
  EXPECT_EQ(at(20, 10)->state, 1);
  EXPECT_EQ(at(12, 10)->state, 3);
  EXPECT_EQ(tile(11, 11)->state, 3); // the server's grid is not touched

  // Water: passable only while any copy holds the cell; a cliff closes it.
  markClientCells(900001, ClientCells::Water, RectI(30, 30, 4, 4));
  markClientCells(900002, ClientCells::Water, RectI(32, 30, 4, 4));
  markClientCells(900003, ClientCells::Cliff, RectI(40, 40, 2, 2));
  markClientCells(900004, ClientCells::Cliff, RectI(-2, 62, 4, 4)); // clipped to the grid
  EXPECT_EQ(at(33, 31)->state, 1);
  EXPECT_EQ(at(33, 31)->water, 1);
  EXPECT_EQ(at(33, 31)->walkOnly, 1);
  EXPECT_EQ(at(41, 41)->state, 0);
  EXPECT_EQ(at(41, 41)->blocked, 1);
  EXPECT_EQ(at(0, 63)->blocked, 1);
  clearClientCells(900001);
  EXPECT_EQ(at(30, 31)->state, 3);
  EXPECT_EQ(at(30, 31)->water, 0);
  EXPECT_EQ(at(33, 31)->water, 1); // still under the other tile

  // A footprint on a cliff: the cell stays closed when the footprint goes.
  FakeGameObject *shed = addObject(40, 40, 1, 1, 3);
  markClientFootprint(shed);
  clearClientFootprint(S32(shed->getId()));
  EXPECT_EQ(at(40, 40)->state, 0);

  // Made again (a new terrain copy): held where the house stands now, the
  // water and the cliff kept.
  house->position = house->position + Point3F(4.0f, 0.0f, 0.0f);
  createClientGrid(terrain);
  own = getClientDetailGrid();
  EXPECT_EQ(at(11, 11)->state, 3);
  EXPECT_EQ(at(15, 11)->state, 0);
  EXPECT_EQ(at(33, 31)->state, 1);
  EXPECT_EQ(at(41, 41)->state, 0);

  // Taken off: free again; clearing twice is harmless.
  clearClientFootprint(S32(house->getId()));
  clearClientFootprint(S32(house->getId()));
  EXPECT_FALSE(isOnClientGrid(S32(house->getId())));
  EXPECT_EQ(at(15, 11)->state, 3);
  EXPECT_FALSE(at(15, 11)->hasOccupant(S32(house->getId())));

  // Without the server's grids the preview reads the client's.
  destroyDetailGrid();
  EXPECT_EQ(getPreviewDetailGrid(), own);
  for (S32 id : {900002, 900003, 900004})
    clearClientCells(id);
  clearClientFootprint(S32(path->getId()));
  EXPECT_EQ(at(41, 41)->state, 3);
  // The ground's kind comes from the client's terrain copy.
  setTextureFootprint(0, 1);
  createClientGrid(terrain);
  EXPECT_EQ(getClientDetailGrid()->getTile(5, 5)->groundKind, 1);
  EXPECT_EQ(getClientDetailGrid()->getTile(5, 5)->state, 1);
}

TEST_F(TileGridTest, ANegativeCentreIsTestedMarkedAndRemovedOnTheSameCells)
{
  FakeGameObject *object = addObject(20, 20, 2, 2, 0);
  object->footprint.center.set(-0.5f, -0.5f);
  const Point2I origin = footprintOrigin(object->position, object->footprint);
  tile(origin.x + 1, origin.y + 1)->state = 0;
  EXPECT_FALSE(canPlaceObject(object));
  tile(origin.x + 1, origin.y + 1)->state = 3;
  EXPECT_TRUE(canPlaceObject(object));
  placeObjectOnGrids(object, false);
  EXPECT_EQ(tile(origin.x, origin.y)->occupants.size(), 1u);
  removeObjectFromGrids(object, false);
  for (const detailTile &t : getDetailGrid()->cells) {
    EXPECT_TRUE(t.occupants.empty());
    EXPECT_EQ(t.state, 3);
  }
}

TEST_F(TileGridTest, PlacingOverABuildOverObjectRemovesAndDeletesIt)
{
  FakeGameObject *bush = addObject(30, 30, 1, 1, 2);
  bush->builtOver = true;
  const SimObjectId bushId = bush->getId();
  placeObjectOnGrids(bush, false);
  FakeGameObject *house = addObject(29, 29, 3, 3, 0);
  static Point2I scatteredFrom;
  gGridGameHooks.scatterFromRect = [](const RectI &, const Point2I &from, S32, S32, S32) { scatteredFrom = from; };
  placeObjectOnGrids(house, true);
  EXPECT_EQ(Sim::findObjectById(bushId), nullptr);
  EXPECT_EQ(tile(30, 30)->occupants.size(), 1u);
  EXPECT_EQ(scatteredFrom, Point2I(29, 29));

  // Not while a mission loads.
  FakeGameObject *stone = addObject(40, 40, 1, 1, 2);
  stone->builtOver = true;
  placeObjectOnGrids(stone, false);
  gGridGameHooks.missionLoading = []() { return true; };
  placeObjectOnGrids(addObject(40, 40, 1, 1, 0), false);
  EXPECT_EQ(tile(40, 40)->occupants.size(), 2u);
}

TEST_F(TileGridTest, PaintingAGridPointSetsItsTextureAtFullStrength)
{
  struct Case {
    std::vector<U8> before;
    S32 texture;
    std::vector<U8> after;
  };
  const Case cases[] = {
      {{255, 0, 0, 0, 0, 0, 0, 0}, 3, {0, 0, 0, 255, 0, 0, 0, 0}},
      {{100, 50, 0, 0, 0, 0, 0, 105}, 2, {0, 0, 255, 0, 0, 0, 0, 0}},
      {{0, 0, 0, 255, 0, 0, 0, 0}, 3, {0, 0, 0, 255, 0, 0, 0, 0}},
      {{128, 0, 0, 127, 0, 0, 0, 0}, -1, {128, 0, 0, 127, 0, 0, 0, 0}}, // -1 paints nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.texture);
    terrain->setMaterialAlphas(5, 6, c.before.data());
    paintGridPoint(5, 6, c.texture);
    U8 alphas[8];
    terrain->getMaterialAlphas(5, 6, alphas);
    EXPECT_EQ(std::vector<U8>(alphas, alphas + 8), c.after);
    EXPECT_EQ(getTerrainGrid()->getTile(5, 6)->textureIndex, c.texture >= 0 ? c.texture : 3);
    if (c.texture >= 0) {
      EXPECT_GE(terrain->getTileVariant(5, 6), 1);
      EXPECT_LE(terrain->getTileVariant(5, 6), 4);
    }
  }
  // A marked water tile keeps its ground; outside the grid nothing changes.
  SimObject *water = new SimObject;
  water->assignName("water007007");
  ASSERT_TRUE(water->registerObject());
  Sim::getRootGroup()->addObject(water);
  water->setDataField(StringTable->insert("mark"), nullptr, "1");
  const U8 grass[8] = {255, 0, 0, 0, 0, 0, 0, 0};
  terrain->setMaterialAlphas(7, 7, grass);
  paintGridPoint(7, 7, 4);
  U8 alphas[8];
  terrain->getMaterialAlphas(7, 7, alphas);
  EXPECT_EQ(alphas[0], 255);
  EXPECT_EQ(getTerrainGrid()->getTile(7, 7)->textureIndex, 4);
  paintGridPoint(16, 0, 4);
  paintGridPoint(-1, 0, 4);
}

TEST_F(TileGridTest, TextureKindsLimitTheDetailCellsAroundEachGridPoint)
{
  EXPECT_STREQ(Con::evaluate("return KVGSetTextureFootprint(-1, 2);"), "0");
  EXPECT_STREQ(Con::evaluate("return KVGSetTextureFootprint(8, 2);"), "0");
  EXPECT_STREQ(Con::evaluate("return KVGSetTextureFootprint(0, 4);"), "0");
  EXPECT_STREQ(Con::evaluate("return KVGSetTextureFootprint(0, 2);"), "1");
  EXPECT_STREQ(Con::evaluate("return KVGSetTextureReplacement(9, false);"), "0");
  tile(10, 10)->blocked = 1;
  tile(10, 10)->state = 0;
  applyTextureFootprints();
  EXPECT_EQ(tile(20, 20)->state, 2);
  EXPECT_FLOAT_EQ(tile(20, 20)->weight, 0.0f);
  EXPECT_EQ(tile(20, 20)->groundKind, 2);
  EXPECT_FLOAT_EQ(pathing.weight(20, 20), 0.0f);
  EXPECT_EQ(tile(10, 10)->groundKind, 2); // a cliff cell takes the kind and nothing else
  EXPECT_FLOAT_EQ(tile(10, 10)->weight, 1.0f);

  // The road texture makes passable cells roads.
  setTextureFootprint(0, 3);
  Con::setVariable("$Texture::Road", "0");
  Con::evaluate("KVGUpdateRoadTexture();");
  getDetailGrid()->reset();
  applyTextureFootprints();
  EXPECT_EQ(tile(20, 20)->onRoad, 1);
  EXPECT_FLOAT_EQ(tile(20, 20)->weight, 40.0f);
}

TEST_F(TileGridTest, FootprintTexturesPaintBoundCellsAndRemovalRestoresTheGround)
{
  FakeGameObject *field = addObject(8, 8, 4, 4, 3);
  field->bindings[3] = 1;
  field->textureChanges = true;
  field->restoreTexture = 0;
  paintObjectTexture(field, 1);
  EXPECT_EQ(getTerrainTextureAt(2, 2), 1);
  EXPECT_EQ(getTerrainTextureAt(3, 3), 1);
  EXPECT_EQ(getTerrainTextureAt(4, 4), 0);
  setTextureFootprint(1, 2);
  placeObjectOnGrids(field, false);
  removeObjectFromGrids(field, true);
  EXPECT_EQ(getTerrainTextureAt(2, 2), 0);
  EXPECT_EQ(tile(9, 9)->groundKind, 3);
  EXPECT_EQ(tile(9, 9)->state, 3);
}

TEST_F(TileGridTest, SavedSectionHasItsSizeAndADamagedOneLeavesTheMapAlone)
{
  std::vector<U8> bytes;
  ASSERT_TRUE(writeTerrainGridSection(bytes));
  EXPECT_EQ(bytes.size(), size_t(8 + 16 * 16 * 24 + 64 * 64 * 4));
  EXPECT_EQ(terrainGridSectionSize(), bytes.size());

  // Change the live map, then bring the saved state back.
  const U8 painted[8] = {0, 0, 255, 0, 0, 0, 0, 0};
  terrain->setMaterialAlphas(3, 4, painted);
  tile(9, 9)->weight = 40.0f;
  TerrainGridSection section;
  const U8 *body = bytes.data() + 8;
  const U32 size = U32(bytes.size() - 8);
  ASSERT_TRUE(parseTerrainGridSection(16, 16, body, size, section));
  EXPECT_FLOAT_EQ(tile(9, 9)->weight, 40.0f); // parsed, not applied
  applyTerrainGridSection(section);
  U8 alphas[8];
  terrain->getMaterialAlphas(3, 4, alphas);
  EXPECT_EQ(alphas[0], 255);
  EXPECT_FLOAT_EQ(tile(9, 9)->weight, 1.0f);
  EXPECT_FLOAT_EQ(pathing.weight(9, 9), 1.0f);

  // A size that is not the map's, or a short body, is refused.
  tile(9, 9)->weight = 40.0f;
  U32 expected = 0;
  EXPECT_FALSE(terrainGridSectionBodySize(255, 255, expected));
  EXPECT_TRUE(printed("Terrain grid section: its size 255 x 255 is not the map's 16 x 16.", ConsoleLogEntry::Error));
  EXPECT_FALSE(parseTerrainGridSection(16, 16, body, size - 4, section));
  EXPECT_FLOAT_EQ(tile(9, 9)->weight, 40.0f);
}

} // namespace
