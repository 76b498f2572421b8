// Water tiles: the detail cells they restrict and give back, their kinds'
// shared colours with the script functions, and the saved water records;
// the tile grids' saved section through the save manager's handler.
#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "editor/terrainEditor.h"
#include "gameBaseTestEnv.h"
#include "game/Saving/saveHooks.h"
#include "game/missionArea.h"
#include "game/shapeImage.h"
#include "game/tsWater.h"
#include "gui/core/guiTypes.h"
#include "src/kvg/FileStream.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"
#include "terrain/zone.h"
#include "terrain/terrGameData.h"

namespace {

// Each test here makes the detail grid, either directly or by registering a terrain, and reaches
// it through the free function getDetailGrid(). It therefore belongs to no test object and is
// taken down in one place, whichever way it was made.
class WaterTileTest : public GameSimTest {
protected:
  void TearDown() override
  {
    // The grid goes before the base fixture's own teardown, so the next test starts without cells
    // left from this one.
    destroyDetailGrid();
    GameSimTest::TearDown();
  }
};

// A tile at "2 2 0" covers four cells each way, 2 to 5. Two of the cells are prepared before the
// pond exists, because both marking and giving back depend on what a cell already holds: a closed
// cell must stay closed and an occupied one must stay restricted.
TEST_F(WaterTileTest, TilesRestrictTheirCellsAndGiveThemBackOnRemoval)
{
  createDetailGrid(16, 16);
  detGrid *grid = getDetailGrid();
  grid->getTile(3, 3)->state = 0;                  // under a cliff
  grid->getTile(4, 4)->occupants.push_back({7, 1}); // someone stands here
  eval("new TSShallowWater(Pond) { position = \"2 2 0\"; };");
  TSWater *pond = dynamic_cast<TSWater *>(Sim::findObject("Pond"));
  ASSERT_NE(pond, nullptr);
  EXPECT_TRUE(pond->isClientObject());
  EXPECT_EQ(pond->getTypeMask() & 0x41u, 0x41u);
  EXPECT_EQ(pond->getRenderSortType(), 7);
  for (S32 y = 0; y < 16; ++y)
    for (S32 x = 0; x < 16; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      // The position is the tile's low corner: x = 2 and x = 5 are under it, x = 6 is not.
      const bool under = x >= 2 && x < 6 && y >= 2 && y < 6;
      const bf2terr::detailTile *t = grid->getTile(x, y);
      EXPECT_EQ(t->water, under ? 1 : 0);
      const bool closed = x == 3 && y == 3;
      // Three states can appear: 3 for an untouched cell, 1 for one restricted by water, and 0 for
      // the cell closed beforehand. Water marks the closed cell as wet but must not raise its
      // state to 1, which would open it.
      EXPECT_EQ(t->state, closed ? 0 : (under ? 1 : 3));
      EXPECT_EQ(t->walkOnly, under && !closed ? 1 : 0);
    }
  // At the grid's edge only the cells inside are marked.
  eval("new TSDeepWater(Edge) { position = \"14 14 0\"; };");
  // A tile at 14 would reach cells 14 to 17, but the grid ends at 15. The corner cell is marked,
  // and the two rows and columns beyond it have no cells to write to.
  EXPECT_EQ(grid->getTile(15, 15)->water, 1);

  // Removal has to undo the marks cell by cell. Cell (2, 2) returns to 3, while (3, 3) loses its
  // water and keeps state 0, so giving back is not a plain reset to 3.
  pond->deleteObject();
  EXPECT_EQ(grid->getTile(2, 2)->state, 3);
  EXPECT_EQ(grid->getTile(2, 2)->walkOnly, 0);
  EXPECT_EQ(grid->getTile(2, 2)->water, 0);
  EXPECT_EQ(grid->getTile(3, 3)->state, 0);
  EXPECT_EQ(grid->getTile(3, 3)->water, 0);
  EXPECT_EQ(grid->getTile(4, 4)->state, 1); // the occupant keeps it restricted
  EXPECT_EQ(grid->getTile(4, 4)->walkOnly, 1);
}

// Colour and alpha belong to the kind, not to a tile. The alpha is set while no tile of this test
// exists, and the tile made afterwards must not put a default back over it.
TEST_F(WaterTileTest, KindColoursOutliveNewTilesAndTakeScriptValues)
{
  eval("KVGSetWaterAlpha(1, 0.25);");
  eval("new TSShallowWater(Later) { position = \"40 40 0\"; };");
  EXPECT_EQ(callFunction({"KVGGetWaterAlpha", "1"}), "0.25");
  // With three colour values the alpha becomes 1; the call for kind 3 below passes a fourth value,
  // which is taken as the alpha.
  eval("KVGSetWaterColor(2, 0.1, 0.2, 0.3);");
  const TSWater::KindState *deep = TSWater::kindState(TSWater::Deep);
  EXPECT_FLOAT_EQ(deep->color.red, 0.1f);
  EXPECT_FLOAT_EQ(deep->color.alpha, 1.0f);
  eval("KVGSetWaterColor(3, 0.5, 0.5, 0.5, 0.75);");
  EXPECT_FLOAT_EQ(TSWater::kindState(TSWater::Free)->color.alpha, 0.75f);
  // Kind 4 does not exist: setting it has no effect, reading it gives "0", and kindState returns
  // null, so callers have to check the pointer before using it.
  eval("KVGSetWaterAlpha(4, 0.1);");
  EXPECT_EQ(callFunction({"KVGGetWaterAlpha", "4"}), "0");
  EXPECT_EQ(TSWater::kindState(4), nullptr);
}

TEST_F(WaterTileTest, SavedRecordsBringBackColourAndBaseName)
{
  // The process id in the name keeps test runs that share a working directory from writing to each
  // other's file.
  const std::string path = "water_" + std::to_string(::getpid()) + ".sav";
  eval("KVGSetWaterColor(3, 0.5, 0.25, 0.125, 0.5);");
  TSWater::KindState *free = TSWater::kindState(TSWater::Free);
  free->baseName = StringTable->insert("game/data/water/B_Water");
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(KVG::GetSaveSectionHandler(KVG::kSectionFreeWater).save(out));
    ASSERT_TRUE(out.Close());
  }
  // There are 16 bytes ahead of the name, and sizeof counts the terminating zero as well: 23
  // characters + 1 + 16 = 40 bytes.
  EXPECT_EQ(std::filesystem::file_size(path), 16u + sizeof("game/data/water/B_Water"));
  // Both values are overwritten before loading. Without this the checks below would pass on what
  // was still in memory, even if load did nothing.
  free->color.set(1.0f, 1.0f, 1.0f, 1.0f);
  free->baseName = nullptr;
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    ASSERT_TRUE(KVG::GetSaveSectionHandler(KVG::kSectionFreeWater).load(in, false));
  }
  EXPECT_FLOAT_EQ(free->color.green, 0.25f);
  EXPECT_FLOAT_EQ(free->color.alpha, 0.5f);
  EXPECT_STREQ(free->baseName, "game/data/water/B_Water");
  {
    // A record cut short is refused.
    KVG::FileStream cut(path.c_str(), KVG::FileStream::Write);
    // Four bytes stand where a full record needs at least the 16 ahead of the name. The stream is
    // closed by hand because it is still in scope when the same path is opened for reading.
    cut.WriteInt(0);
    cut.Close();
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    EXPECT_FALSE(KVG::GetSaveSectionHandler(KVG::kSectionFreeWater).load(in, false));
  }
  std::filesystem::remove(path);
}

TEST_F(WaterTileTest, TheTerrainMakesMarkedTilesOfEachKindInTheirGroup)
{
  eval("new SimGroup(MissionGroup);");
  // The block lives on the stack and is not registered, so no deleteObject call cleans up after
  // it; the data that TerrainGameData holds for it is dropped by the release call at the end.
  TerrainBlock block; // waterDepth 1, waterHeight 6
  struct Case {
    S32 kind;
    S32 type;
    F32 z;
  };
  // Kinds 1 and 2 lie at the height passed in plus the water depth, 2 + 1 = 3. Kind 3 disregards
  // the height passed in and lies at the block's water height, 6.
  const Case cases[] = {{1, TSWater::Shallow, 3.0f}, {2, TSWater::Deep, 3.0f}, {3, TSWater::Free, 6.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    // The tiles of all three kinds exist at once on the same grid point, so each needs its own
    // name for the lookup by name to find the right one.
    const std::string name = "water13013" + std::to_string(c.kind);
    SimObject *made = TerrainGameData::addWater(&block, Point2I(130, 131), 2.0f, c.kind, name.c_str(), true);
    TSWater *water = dynamic_cast<TSWater *>(made);
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->getWaterType(), c.type);
    EXPECT_TRUE(water->mark);
    EXPECT_EQ(water->getPosition(), Point3F(8.0f, 12.0f, c.z)); // -512 + 4 x 130, -512 + 4 x 131
    EXPECT_EQ(water->getGroup(), Sim::findObject("WaterGroup"));
    EXPECT_EQ(Sim::findObject(name.c_str()), water);
  }
  // Valid kinds run from 1 to 3. The values just outside on either side, 4 and 0, give null
  // instead of a tile.
  EXPECT_EQ(TerrainGameData::addWater(&block, Point2I(0, 0), 0.0f, 4, "water000000", true), nullptr);
  EXPECT_EQ(TerrainGameData::addWater(&block, Point2I(0, 0), 0.0f, 0, "water000000", true), nullptr);
  TerrainGameData::release(&block);
}

// A registered terrain named "Terrain" on a file of that map size, in a
// folder of this process.
TerrainBlock *makeTerrain(const std::string &folder, S32 size, U16 (*height)(S32 x, S32 y) = nullptr)
{
  std::filesystem::create_directories(folder);
  const char *paths[] = {folder.c_str()};
  ResourceManager->setModPaths(1, paths);
  // The loader for ".ter" has to be known before the block is registered below, since the terrain
  // gets its file through the resource manager.
  ResourceManager->registerExtension(".ter", loadTerrainFile);
  const std::string path = folder + "/map.ter";
  {
    TerrainFile file;
    file.zones = new ZoneList;
    file.sizeX = file.sizeY = size;
    file.materialNames[0] = StringTable->insert("grass");
    // The first material covers every point fully, which gives tests a known ground to paint over.
    dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
    // Without a height function the map keeps the heights of a new file. The array is always 256
    // points wide, whatever the map size, so the row step is 256 and not size.
    if (height)
      for (S32 y = 0; y < 256; y++)
        for (S32 x = 0; x < 256; x++)
          file.heightMap[x + y * 256] = height(x, y);
    // The square tree holds each square's lowest and highest point, so it is built after the
    // heights are in place.
    file.buildSquareTree();
    if (!file.save(path.c_str()))
      return nullptr;
  }
  TerrainBlock *terrain = new TerrainBlock;
  terrain->assignName("Terrain");
  terrain->setDataField(StringTable->insert("terrainFile"), nullptr, path.c_str());
  // Name and file are set before registration, which is when the block needs them. If registration
  // fails the block still belongs to this function and is deleted here; otherwise the caller ends
  // its life with deleteObject.
  if (!terrain->registerObject()) {
    delete terrain;
    return nullptr;
  }
  return terrain;
}

TEST_F(WaterTileTest, BorderAndListFieldsTakeEffectWhenSet)
{
  const std::string folder = "border_" + std::to_string(::getpid());
  TerrainBlock *terrain = makeTerrain(folder, 64);
  ASSERT_NE(terrain, nullptr);
  // The reference is taken once and read after every field change below, so the border must be
  // rebuilt inside the same container, not replaced by another.
  const auto &pieces = TerrainGameData::getBorderPieces(terrain);
  EXPECT_EQ(pieces.size(), 157u); // radius 250, spacing 10
  struct Case {
    const char *field, *value;
    size_t count;
  };
  // The cases build on each other. The count is the circumference over the spacing, rounded: 2 x
  // pi x 250 / 25 = 62.8 gives 63, then radius 100 at that spacing gives 25.1, so 25. A spacing of
  // 0 counts as 1 (1570.8, so 1571), which avoids a division by zero.
  const Case cases[] = {
      {"borderDiff", "0", 1571}, {"borderDiff", "25", 63}, {"borderRadius", "100", 25}, {"borderRadius", "0", 0},
      {"borderRadius", "50", 13},
  };
  // The map starts at -512 and has 64 squares of 4 units, so its centre is at -512 + 128 = -384 on
  // both axes.
  const F32 cx = -512.0f + 4.0f * 32.0f, cy = cx;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " = " << c.value);
    terrain->setDataField(StringTable->insert(c.field), nullptr, c.value);
    ASSERT_EQ(pieces.size(), c.count);
    if (c.count) {
      const F32 radius = terrain->getBorderRadius();
      // The first piece stands at angle 0, straight along +x from the centre; the last is checked
      // for its distance alone.
      EXPECT_NEAR(pieces[0].x, cx + radius, 0.01f);
      EXPECT_NEAR(pieces[0].y, cy, 0.01f);
      EXPECT_NEAR(std::hypot(pieces.back().x - cx, pieces.back().y - cy), radius, 0.01f);
    }
  }
  // Without random turns piece i turns (i + 1) x 360 / count.
  terrain->setDataField(StringTable->insert("borderRandomRotate"), nullptr, "0");
  // The last case left 13 pieces, so the first turns 27.7 degrees and the last a full 360.
  for (size_t i = 0; i < pieces.size(); i++)
    EXPECT_FLOAT_EQ(pieces[i].turn, F32(i + 1) * 360.0f / 13.0f) << i;

  // The border data block must be an image data block.
  ShapeBaseImageData *image = new ShapeBaseImageData;
  ASSERT_TRUE(image->registerObjectWithName("BorderImage"));
  eval("datablock AudioDescription(NotAnImage) {};");
  terrain->setDataField(StringTable->insert("borderDatablock"), nullptr, "BorderImage");
  EXPECT_EQ(TerrainGameData::getBorderDatablock(terrain), image);
  // A block of the wrong class clears the field instead of leaving the earlier image in place.
  terrain->setDataField(StringTable->insert("borderDatablock"), nullptr, "NotAnImage");
  EXPECT_EQ(TerrainGameData::getBorderDatablock(terrain), nullptr);
  terrain->setDataField(StringTable->insert("borderDatablock"), nullptr, "BorderImage");
  // Deleting the image must also clear the terrain's reference to it, or the getter would hand out
  // a pointer to a dead object.
  image->deleteObject();
  EXPECT_EQ(TerrainGameData::getBorderDatablock(terrain), nullptr);

  // The list fields parse what they are given.
  terrain->setDataField(StringTable->insert("nativePropSkin"), nullptr, "rock grey 1 tree autumn 2");
  // Entries are groups of three with the weight last: shape, skin, weight. With a single entry for
  // "tree" the weighted choice has one possible result.
  ASSERT_EQ(TerrainGameData::getNativePropSkins(terrain).size(), 2u);
  EXPECT_EQ(callMethod(terrain, {"chooseNativePropSkin", "tree"}), "autumn");
  EXPECT_EQ(callMethod(terrain, {"chooseNativeTree"}), "");
  // Tree entries put the weight first. The second entry joins the list with weight 0 and so cannot
  // be drawn, which keeps the result certain with two entries present.
  terrain->setDataField(StringTable->insert("nativeTreeData"), nullptr, "1 oak tall");
  EXPECT_EQ(callMethod(terrain, {"chooseNativeTree"}), "oak tall");
  terrain->setDataField(StringTable->insert("nativeTreeData"), nullptr, "0 pine small");
  EXPECT_EQ(callMethod(terrain, {"chooseNativeTree"}), "oak tall"); // appended, weight 0
  // Reading the field gives back the last text set, not the whole list gathered so far.
  EXPECT_STREQ(terrain->getDataField(StringTable->insert("nativeTreeData"), nullptr), "0 pine small");
  terrain->deleteObject();
  std::filesystem::remove_all(folder);
}

TEST_F(WaterTileTest, ANewMapSizeReachesTheAreaFileGridsBorderAndDropsTilesOutside)
{
  eval("new SimGroup(MissionGroup);");
  eval("new MissionArea(MissionArea) { area = \"-512 -512 256 256\"; };");
  const std::string folder = "mapsize_" + std::to_string(::getpid());
  TerrainBlock *terrain = makeTerrain(folder, 64);
  ASSERT_NE(terrain, nullptr);
  struct Case {
    S32 sizeX, sizeY;
    const char *area;
    bool keepNear, keepFar;
  };
  // Free water tiles at grid x 70 (inside 80 columns) and 100 (outside both).
  const Case cases[] = {
      {80, 64, "-512 -512 320 256", true, false},
      {128, 128, "-512 -512 512 512", true, true},
      {40, 40, "-512 -512 160 160", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.sizeX << " x " << c.sizeY);
    // Both tiles may lie outside the current map when they are made, as x = 70 does on the first
    // 64 columns; tiles are dropped when the size is applied, not when they are added.
    SimObject *nearTile = TerrainGameData::addWater(terrain, Point2I(70, 10), 0.0f, 3, "nearTile", false);
    SimObject *farTile = TerrainGameData::addWater(terrain, Point2I(100, 10), 0.0f, 3, "farTile", false);
    ASSERT_TRUE(nearTile && farTile);
    // Writing the two fields changes nothing else by itself; applyMapSize carries the new size to
    // the file, area, grid, tiles and border.
    terrain->mapSizeX = c.sizeX;
    terrain->mapSizeY = c.sizeY;
    TerrainGameData::applyMapSize(terrain);
    EXPECT_EQ(terrain->getFile()->sizeX, c.sizeX);
    EXPECT_EQ(terrain->getFile()->sizeY, c.sizeY);
    EXPECT_EQ(callMethod(Sim::findObject("MissionArea"), {"getArea"}), c.area);
    EXPECT_EQ(getDetailGridRect(), RectI(0, 0, c.sizeX * 4, c.sizeY * 4));
    EXPECT_EQ(Sim::findObject("nearTile") != nullptr, c.keepNear);
    EXPECT_EQ(Sim::findObject("farTile") != nullptr, c.keepFar);
    // Tiles that survived are removed so the next case can use the same names and not find an old
    // tile.
    for (const char *name : {"nearTile", "farTile"})
      if (SimObject *left = Sim::findObject(name))
        left->deleteObject();
    // The border is laid round the new map's centre.
    const auto &pieces = TerrainGameData::getBorderPieces(terrain);
    ASSERT_EQ(pieces.size(), 157u);
    // For 80 columns the centre is at -512 + 160 = -352, and the first piece stands 250 further
    // along x, at -102. The count stays 157 because it depends on radius and spacing, not on map
    // size.
    EXPECT_NEAR(pieces[0].x, -512.0f + 2.0f * F32(c.sizeX) + 250.0f, 0.01f);
    EXPECT_NEAR(pieces[0].y, -512.0f + 2.0f * F32(c.sizeY), 0.01f);
  }
  // Sizes the block cannot hold are refused.
  Lines lines;
  // A block has 256 points a side, so 300 cannot fit. The file keeps 40 from the last case, and a
  // message is logged.
  terrain->mapSizeX = 300;
  TerrainGameData::applyMapSize(terrain);
  EXPECT_EQ(terrain->getFile()->sizeX, 40);
  EXPECT_TRUE(lines.mentions("does not fit"));
  terrain->deleteObject();
  std::filesystem::remove_all(folder);
}

// With the terrain editor attached, a grown map's new columns and rows take
// the old far corner's grid information; a smaller map writes nothing, and
// nothing wraps round onto the map's first columns.
TEST_F(WaterTileTest, AGrownMapFillsItsNewPointsFromTheOldCorner)
{
  eval("new SimGroup(MissionGroup);");
  struct Case {
    S32 oldSize, newX, newY;
  };
  // Growth in x, in y and in both, then a shrink, then growth to 255, where the copied range would
  // end at column 256 and has to stop at the array's edge instead of running on into column 0.
  const Case cases[] = {{64, 80, 64}, {64, 64, 72}, {64, 80, 72}, {64, 40, 40}, {200, 255, 200}};
  U32 index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.oldSize << " -> " << c.newX << " x " << c.newY);
    const std::string folder = "corner_" + std::to_string(::getpid()) + "_" + std::to_string(index++);
    TerrainBlock *terrain = makeTerrain(folder, c.oldSize, [](S32, S32) { return U16(7 * 32); });
    ASSERT_NE(terrain, nullptr);
    // The cursor stays registered from one case to the next, so it is made once, before the first
    // editor.
    if (!Sim::findObject("EditorArrowCursor")) {
      ASSERT_TRUE((new GuiCursor)->registerObjectWithName("EditorArrowCursor"));
    }
    TerrainEditor *editor = new TerrainEditor;
    ASSERT_TRUE(editor->registerObject());
    editor->attachTerrain(terrain);
    // The far corner: higher, painted with a second material, marked.
    TerrainGridInfo corner;
    ASSERT_TRUE(editor->getGridInfo(Point2I(c.oldSize, c.oldSize), corner));
    corner.height = 40 * 32;
    corner.alphas[0] = 0;
    corner.alphas[1] = 255;
    corner.tileVariant = 3;
    corner.cliffLevel = 2;
    corner.editorWord = 0x1234;
    editor->setGridInfo(corner);
    // Rebuilding here empties the editor's dirty region, so the check after applyMapSize speaks
    // for that call alone.
    editor->rebuildDirtyRegion();

    terrain->mapSizeX = c.newX;
    terrain->mapSizeY = c.newY;
    TerrainGameData::applyMapSize(terrain);
    EXPECT_FALSE(editor->hasDirtyRegion()) << "the editor rebuilt what was written";
    const S32 old = c.oldSize;
    for (S32 y = 0; y < 256; y++)
      for (S32 x = 0; x < 256; x++) {
        // The new columns run one point past the new size. Going from 64 to 80 x 64 copies x 65 to
        // 81 and y 0 to 65.
        const bool column = c.newX > old && x > old && x <= c.newX + 1 && y <= c.newY + 1;
        // Rows fill what lies below the old map, as far as x = old + 1. When both sizes grow, rows
        // and columns together form an L round the old map.
        const bool row = c.newY > old && y > old && y <= c.newY + 1 && x <= old + 1;
        const bool copied = (column || row) || (x == old && y == old);
        TerrainGridInfo at;
        ASSERT_TRUE(editor->getGridInfo(Point2I(x, y), at));
        // (A file keeps only the points of its map.)
        const U16 height = copied ? corner.height : (x <= old && y <= old ? 7 * 32 : 0);
        if (at.height != height || at.tileVariant != (copied ? 3 : 0) ||
            at.cliffLevel != (copied ? 2 : 0) || at.editorWord != (copied ? 0x1234 : 0) ||
            at.alphas[1] != (copied ? 255 : 0)) {
          // The test stops at the first wrong point, since one mistake could otherwise report up
          // to 65536 of them.
          ADD_FAILURE() << "point " << x << ", " << y << (copied ? " missed the corner" : " was written");
          return;
        }
      }
    // The rebuilt squares know their new heights and materials.
    if (c.newX > old) {
      // For an old size of 64 this is the square at x = 68, well inside the copied columns. All
      // its corners have the copied height, so lowest and highest agree, and it carries the second
      // material's flag and not the first's.
      const TerrainSquare *square = terrain->getFile()->findSquare(0, old + 4, 10);
      EXPECT_EQ(square->maxHeight, corner.height);
      EXPECT_EQ(square->minHeight, corner.height);
      EXPECT_TRUE(square->flags & (TerrainSquare::SquareMaterial0 << 1));
      EXPECT_FALSE(square->flags & TerrainSquare::SquareMaterial0);
    }
    // The editor goes first while the terrain lives on, and the terrain must then no longer point
    // to it.
    editor->deleteObject();
    EXPECT_EQ(TerrainGameData::getAttachedEditor(terrain), nullptr);
    terrain->deleteObject();
    std::filesystem::remove_all(folder);
  }
}

TEST_F(WaterTileTest, DetailGridNormalsFollowTheSlopeAndFlattenUnderCliffs)
{
  struct Case {
    const char *name;
    U16 (*height)(S32, S32);
    std::vector<Point2I> blocked;
    // A square is cut along one of its two diagonals, and with a blocked cell the result depends
    // on which; the test reads the cut from the file and picks the matching normal.
    Point3F split, plain; // by the square's cut
  };
  // Heights rise a quarter unit per unit (one per grid point of 4 units).
  auto alongX = [](S32 x, S32) { return U16(x * 32); };
  auto alongY = [](S32, S32 y) { return U16(y * 32); };
  auto level = [](S32, S32) { return U16(5 * 32); };
  const Case cases[] = {
      {"level", level, {}, {0, 0, 4}, {0, 0, 4}},
      {"along x", alongX, {}, {-0.5f, 0, 4}, {-0.5f, 0, 4}},
      {"along y", alongY, {}, {0, -0.5f, 4}, {0, -0.5f, 4}},
      // One cliff cell takes the centre's height.
      {"one cliff cell", alongX, {{41, 43}}, {-0.25f, -0.25f, 4}, {-0.25f, 0, 4}},
      // A second one makes the normal straight up.
      {"two cliff cells", alongX, {{41, 43}, {43, 41}}, {0, 0, 1}, {0, 0, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = "normal_" + std::to_string(::getpid());
    TerrainBlock *terrain = makeTerrain(folder, 64, c.height);
    ASSERT_NE(terrain, nullptr);
    // Cells are blocked after the terrain is made, because registering it is what builds the
    // detail grid.
    for (const Point2I &cell : c.blocked)
      getDetailGrid()->getTile(cell.x, cell.y)->blocked = 1;
    const bool split = terrain->getFile()->findSquare(0, 10, 10)->flags & TerrainSquare::SquareSplit;
    Point3F expected = split ? c.split : c.plain;
    // Position 42 is the middle of square 10, which spans 40 to 44. Cells 41 and 43 differ by 2 x
    // 0.25 = 0.5 in height, the 0.5 seen in the table; one cliff cell halves that to 0.25.
    const Point3F raw = TerrainGameData::getNormalFromDetailGrid(terrain, 42.0f, 42.0f, false);
    EXPECT_NEAR(raw.x, expected.x, 1e-4f);
    EXPECT_NEAR(raw.y, expected.y, 1e-4f);
    EXPECT_NEAR(raw.z, expected.z, 1e-4f);
    expected.normalize();
    const Point3F unit = TerrainGameData::getNormalFromDetailGrid(terrain, 42.0f, 42.0f, true);
    EXPECT_NEAR((unit - expected).len(), 0.0f, 1e-4f);
    terrain->deleteObject();
    std::filesystem::remove_all(folder);
  }
}

TEST_F(WaterTileTest, TheGridSectionIsTakenInWholeAndAppliedOnlyWhenAccepted)
{
  const std::string folder = "grid_" + std::to_string(::getpid()), base = folder + "/map";
  std::filesystem::create_directories(folder);
  const char *paths[] = {folder.c_str()};
  ResourceManager->setModPaths(1, paths);
  ResourceManager->registerExtension(".ter", loadTerrainFile);
  {
    TerrainFile file;
    file.zones = new ZoneList;
    file.sizeX = file.sizeY = 8;
    file.materialNames[0] = StringTable->insert("grass");
    dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
    file.buildSquareTree();
    ASSERT_TRUE(file.save((base + ".ter").c_str()));
  }
  TerrainBlock *terrain = new TerrainBlock;
  terrain->assignName("Terrain");
  terrain->setDataField(StringTable->insert("terrainFile"), nullptr, (base + ".ter").c_str());
  ASSERT_TRUE(terrain->registerObject());
  ASSERT_EQ(getDetailGridRect(), RectI(0, 0, 32, 32));
  const KVG::SaveSectionHandler &handler = KVG::GetSaveSectionHandler(KVG::kSectionTerrainGrid);
  const std::string path = base + ".sav";
  {
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    ASSERT_TRUE(handler.save(out));
    ASSERT_TRUE(out.Close());
  }
  // Two 4-byte sizes, then 24 bytes for each of the 8 x 8 squares and 4 for each of the 32 x 32
  // cells: 8 + 1536 + 4096 = 5640.
  EXPECT_EQ(std::filesystem::file_size(path), 8u + 8 * 8 * 24 + 32 * 32 * 4);

  detGrid *grid = getDetailGrid();
  // Loading has two steps: load reads the section and holds it, and finish applies or drops it.
  // The weight 40 differs from the saved 1, so the moment the saved value arrives can be seen.
  auto load = [&](bool accepted) {
    grid->getTile(5, 5)->weight = 40.0f;
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    EXPECT_TRUE(handler.load(in, false));
    EXPECT_FLOAT_EQ(grid->getTile(5, 5)->weight, 40.0f); // nothing applied yet
    handler.finish(accepted);
  };
  load(false);
  EXPECT_FLOAT_EQ(grid->getTile(5, 5)->weight, 40.0f);
  load(true);
  EXPECT_FLOAT_EQ(grid->getTile(5, 5)->weight, 1.0f);

  // A section for another map size is refused before its body is read.
  {
    // The file now holds just the two sizes. A load that went on to the body would fail as well,
    // so the logged message is what shows that the size check refused it.
    KVG::FileStream out(path.c_str(), KVG::FileStream::Write);
    out.WriteInt(255);
    out.WriteInt(255);
    out.Close();
  }
  Lines lines;
  KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
  EXPECT_FALSE(handler.load(in, false));
  EXPECT_TRUE(lines.mentions("is not the map's 8 x 8"));
  terrain->deleteObject();
  std::filesystem::remove_all(folder);
}

} // namespace
