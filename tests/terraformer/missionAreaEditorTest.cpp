// The mission-area editor's snapping, hits and drags and centerWorld; the
// terrain preview's offsets.
#include "terrainCase.h"

#include "console/sim/simSet.h"
#include "dgl/gTexManager.h"
#include "editor/guiTerrPreviewCtrl.h"
#include "editor/missionAreaEditor.h"
#include "game/missionArea.h"
#include "gui/core/guiTypes.h"
#include "terrain/zone.h"

#include <string>

namespace {

// Runs a real mission-area editor and terrain preview through script calls and direct method
// calls, then checks the stored areas, hit flags, cursors and terrain layers. The fixture first
// creates the cursors and, if none exists, a texture manager. make() then builds the mission area
// and the editor over it, and at() supplies mouse events at chosen pixels. Cases that depend on
// squares make the terrain before the editor. The editor and area are found by their script names,
// so script and C++ act on the same objects.
class MissionAreaCase : public TerrainCase {
protected:
  void SetUp() override
  {
    TerrainCase::SetUp();
    // The editor looks these up by name when it is added, and a missing one makes the add fail, so
    // they must exist before make() runs.
    for (const char *name : {"DefaultCursor", "EditorHandCursor", "EditorMoveCursor", "EditorUpDownCursor",
                             "EditorLeftRightCursor", "EditorDiagRightCursor", "EditorDiagLeftCursor"})
      eval(std::string("new GuiCursor(") + name + ");");
    // The editor's terrain picture is a named texture: the manager is the
    // case's own, so that it goes with the case.
    mOwnTextures = !TextureManager::isCreated();
    if (mOwnTextures)
      TextureManager::create();
  }
  void TearDown() override
  {
    // The base tear-down comes first, so the texture manager outlasts whatever that releases. A
    // manager that was there before the case is left standing.
    TerrainCase::TearDown();
    if (mOwnTextures)
      TextureManager::destroy();
  }
  bool mOwnTextures = false;
  // A mission area, then the editor woken over it.
  MissionAreaEditor *make(const char *area)
  {
    eval(std::string("new MissionArea(MissionArea) { area = \"") + area + "\"; };");
    eval("new MissionAreaEditor(MAE) { extent = \"256 256\"; };");
    // The cast turns a failed creation into null, which make() passes on; callers assert on it
    // before use.
    MissionAreaEditor *e = dynamic_cast<MissionAreaEditor *>(Sim::findObject("MAE"));
    if (e) {
      e->onWake();
      e->updateMapping(Point2I(0, 0)); // one pixel a square
    }
    return e;
  }
  static GuiEvent at(S32 x, S32 y)
  {
    GuiEvent e;
    e.mousePoint.set(x, y);
    return e;
  }
};

} // namespace

TEST_F(MissionAreaCase, NearestAndSnapping)
{
  // Halves go away from zero on both sides: 0.5 gives 1 and -0.5 gives -1, where rounding half to
  // even would give 0 for both.
  const struct {
    F32 a;
    S32 n;
  } rounding[] = {{0.5f, 1}, {0.49f, 0}, {1.5f, 2}, {-0.5f, -1}, {-0.49f, 0}, {-1.5f, -2}, {-2.2f, -2}};
  for (const auto &r : rounding)
    EXPECT_EQ(MissionAreaEditor::nearest(r.a), r.n) << r.a;

  ASSERT_NE(makeTerrain(), nullptr);
  MissionAreaEditor *e = make("0 0 64 64");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(eval("return MAE.getArea();"), "0 0 64 64"); // waking keeps the mission's area
  // Square size 4: corners to 4, sizes to 8, halves away from zero.
  const struct {
    // Traced for "3 5 20 20": 3/4 = 0.75 and 5/4 = 1.25 both round to 1, so the corner is 4 4;
    // 20/8 = 2.5 rounds to 3, so the sizes are 24. A negative size keeps its sign: -12/8 = -1.5
    // gives -16.
    const char *set, *stored;
  } cases[] = {{"3 5 20 20", "4 4 24 24"},     {"2 2 12 12", "4 4 16 16"},    {"1 1 11 11", "0 0 8 8"},
               {"-2 -6 -12 4", "-4 -8 -16 8"}, {"-1 -1 3 3", "0 0 0 0"},      {"100 200 300 400", "100 200 304 400"},
               // Far past the world: held within what an integer holds.
               {"2147483647 1 1 1", "1000000000 0 0 0"}, {"-2147483647 1 1 1", "-1000000000 0 0 0"}};
  for (const auto &c : cases) {
    eval(std::string("MAE.setArea(\"") + c.set + "\");");
    EXPECT_EQ(eval("return MAE.getArea();"), c.stored) << c.set;
  }
  // Four separate arguments must store the same as one string. The last table row left a different
  // area, so a call that did nothing would show.
  eval("MAE.setArea(3, 5, 20, 20);");
  EXPECT_EQ(eval("return MAE.getArea();"), "4 4 24 24");
  Lines lines;
  eval("MAE.setArea(1, 2);");
  EXPECT_TRUE(lines.contains("MissionAreaEditor::cSetArea: invalid number of arguments!"));
  EXPECT_EQ(eval("return MAE.getArea();"), "4 4 24 24");
}

TEST_F(MissionAreaCase, HandlesCursorsAndDrags)
{
  ASSERT_NE(makeTerrain(), nullptr);
  // The terrain's corner (-512, -512) is the control's: the area is on
  // screen at (40, 40, 80, 40), a pixel four world units.
  MissionAreaEditor *e = make("-352 -352 320 160");
  ASSERT_NE(e, nullptr);
  const RectI r = e->areaToControl(e->missionArea()->getArea());
  EXPECT_EQ(r, RectI(40, 40, 80, 40));
  // The flags add up: 1 left, 2 right, 4 top, 8 bottom, 16 inside, so the top left corner is 5.
  // The far edges are the last pixels inside, 40 + 80 - 1 = 119 and 40 + 40 - 1 = 79. Three pixels
  // off a corner still hits (43, 37); four do not (44, 36). Opposite corners share a cursor.
  const struct {
    S32 x, y;
    U32 flags;
    S32 cursor;
  } hits[] = {{40, 40, 5, 6},  {43, 37, 5, 6},  {79, 40, 4, 3},  {119, 40, 6, 5}, {40, 79, 9, 5}, {79, 79, 8, 3},
              {119, 79, 10, 6}, {40, 59, 1, 4}, {119, 59, 2, 4}, {60, 50, 16, 1}, {44, 36, 0, 0}, {200, 200, 0, 0}};
  for (const auto &h : hits) {
    e->onMouseMove(at(h.x, h.y));
    EXPECT_EQ(e->hitFlags(), h.flags) << h.x << "," << h.y;
    EXPECT_EQ(e->cursorIndex(), h.cursor) << h.x << "," << h.y;
  }
  e->onMouseDown(at(60, 50));
  EXPECT_EQ(e->cursorIndex(), 2);
  e->onMouseEnter(at(0, 0));
  EXPECT_EQ(e->cursorIndex(), 0);

  // The left edge dragged right by 10 pixels: 40 world units off the width.
  e->onMouseDown(at(40, 59));
  e->onMouseDragged(at(50, 59));
  // The right edge stays put: -352 + 320 and -312 + 280 are both -32.
  EXPECT_EQ(eval("return MAE.getArea();"), "-312 -352 280 160");
  // Dragged far past the right edge the width stays one pixel (rounded to
  // the snap: 4 units) wide.
  e->onMouseDragged(at(400, 59));
  const RectI narrow = e->missionArea()->getArea();
  EXPECT_GT(narrow.extent.x, 0);
  // The bound of 8 leaves room for a one-pixel width of 4 units being rounded up to the size step
  // of 8.
  EXPECT_LE(narrow.extent.x, 8);

  // With mirroring on nothing is a handle.
  e->mEnableMirroring = true;
  // The same point gave 5 before. The rectangle is passed in, so the drags above do not affect
  // this check.
  EXPECT_EQ(e->hitTest(Point2I(40, 40), r), 0u);
  Lines lines;
  e->onMouseDown(at(40, 40)); // moves the control object, and there is none
  EXPECT_TRUE(lines.contains("MissionAreaEditor::setControlObjPos: could not get a control object!"));
}

TEST_F(MissionAreaCase, CenterWorldKeepsEveryLayerInStep)
{
  // One square along x changes the height by 7 and one along y by 13, modulo 97, so a shift off by
  // one or with its axes swapped shows up.
  auto height = [](S32 x, S32 y) { return F32((x * 7 + y * 13) % 97); };
  ASSERT_NE(makeTerrain(height), nullptr);
  TerrainFile *file = mTerrain->getFile();
  // Per-square layers with values that tell every square apart.
  U8 *alpha1 = file->getMaterialAlphaMap(1);
  for (S32 y = 0; y < 256; ++y)
    for (S32 x = 0; x < 256; ++x) {
      const S32 i = TerrainFile::pointIndex(x, y);
      file->baseMaterialMap[i] = U8((x + y) % 3);
      file->materialMap[i].flags = U8((x * y) % 2 ? MaterialMapEntry::MaterialKeep : 0);
      alpha1[i] = U8((x * 3 + y) & 255);
      TerrainSquare *sq = file->findSquare(0, x, y);
      sq->cliffLevel = U16((x + 2 * y) % 15);
      sq->waterKind = (x * y) % 4;
      // The largest value, 255 * 256 + 255 = 65535, just fits 16 bits, so this word alone
      // identifies its square; the smaller fields repeat.
      sq->editorWord = U16(x * 256 + y);
      sq->tileVariant = U8((x + y) % 5);
    }
  ASSERT_NE(file->zones, nullptr);
  Zone *zone = file->zones->addNamedZone("meadow");
  const Point2I zoneSquare(20, 30);
  zone->addTile(zoneSquare.x, zoneSquare.y);
  // Membership is held twice, in the zone's tiles and in the square's list, and both have to move
  // together.
  file->findSquare(0, zoneSquare.x, zoneSquare.y)->zoneList.push_back(zone);
  // A copy, because centerWorld rewrites the height map; the other layers are recomputed from
  // their formulas.
  std::vector<U16> heights(file->heightMap, file->heightMap + TerrainFile::PointCount);

  eval("new SimGroup(MissionGroup); new SimGroup(CliffGroup); new SimGroup(WaterGroup); MissionGroup.add(CliffGroup);"
       "MissionGroup.add(WaterGroup); MissionGroup.add(Terrain);");
  ShapeBaseData *data = makeDataBlock("CentreData");
  TickObject *tree = makeObject("Tree", data);
  TickObject *cliff = makeObject("cliff010020", data);
  TickObject *water = makeObject("water250003", data);
  tree->setPosition(Point3F(100.0f, 50.0f, 7.0f));
  eval("MissionGroup.add(Tree); CliffGroup.add(cliff010020); WaterGroup.add(water250003);");
  eval("function MAE::onWorldOffset(%this, %offset) { $T::offset = %offset; }");

  MissionAreaEditor *e = make("40 80 64 32");
  ASSERT_NE(e, nullptr);
  e->centerWorld();
  // Centre (72, 96): 18 and 24 squares.
  const S32 sx = 18, sy = 24;
  EXPECT_EQ(eval("return $T::offset;"), "-72 -96 0");
  EXPECT_EQ(eval("return MAE.getArea();"), "-32 -16 64 32");
  for (S32 y = 0; y < 256; ++y)
    for (S32 x = 0; x < 256; ++x) {
      // Square (x, y) now holds what was 18 and 24 squares further on, wrapped at 256: (250, 240)
      // takes from (12, 8).
      const S32 ox = (x + sx) & 255, oy = (y + sy) & 255, i = TerrainFile::pointIndex(x, y);
      ASSERT_EQ(file->heightMap[i], heights[size_t(TerrainFile::pointIndex(ox, oy))]) << x << "," << y;
      ASSERT_EQ(file->baseMaterialMap[i], U8((ox + oy) % 3)) << x << "," << y;
      ASSERT_EQ(file->materialMap[i].flags & MaterialMapEntry::MaterialKeep,
                (ox * oy) % 2 ? MaterialMapEntry::MaterialKeep : 0)
          << x << "," << y;
      ASSERT_EQ(alpha1[i], U8((ox * 3 + oy) & 255)) << x << "," << y;
      const TerrainSquare *sq = file->findSquare(0, x, y);
      ASSERT_EQ(sq->cliffLevel, U16((ox + 2 * oy) % 15)) << x << "," << y;
      ASSERT_EQ(sq->waterKind, (ox * oy) % 4) << x << "," << y;
      ASSERT_EQ(sq->editorWord, U16(ox * 256 + oy)) << x << "," << y;
      // Written through the file's square but read through the terrain object, so both views have
      // to agree.
      ASSERT_EQ(mTerrain->getTileVariant(x, y), U8((ox + oy) % 5)) << x << "," << y;
    }
  const Point2I movedZone((zoneSquare.x - sx) & 255, (zoneSquare.y - sy) & 255);
  EXPECT_TRUE(zone->contains(movedZone.x, movedZone.y));
  EXPECT_FALSE(zone->contains(zoneSquare.x, zoneSquare.y));
  ASSERT_EQ(file->findSquare(0, movedZone.x, movedZone.y)->zoneList.size(), 1);
  EXPECT_TRUE(file->findSquare(0, zoneSquare.x, zoneSquare.y)->zoneList.empty());
  EXPECT_EQ(tree->getPosition(), Point3F(28.0f, -46.0f, 7.0f));
  // The digits are the square, three for each axis: 10 - 18 wraps to 248 and 20 - 24 to 252. For
  // the water, 250 - 18 = 232 and 3 - 24 wraps to 235.
  EXPECT_EQ(Sim::findObject("cliff248252"), cliff); // renamed to its new square
  EXPECT_EQ(Sim::findObject("cliff010020"), nullptr);
  EXPECT_EQ(Sim::findObject("water232235"), water);

  // Centred on x = 0 only: it still moves along y.
  eval("MAE.setArea(-32, 0, 64, 32);");
  e->centerWorld();
  // The centre is (-32 + 32, 0 + 16) = (0, 16), so only y shifts, by four squares.
  EXPECT_EQ(eval("return $T::offset;"), "0 -16 0");
  EXPECT_EQ(tree->getPosition(), Point3F(28.0f, -62.0f, 7.0f));
  // Centred on both: nothing more.
  eval("$T::offset = \"\";");
  e->centerWorld();
  EXPECT_EQ(eval("return $T::offset;"), "");
  EXPECT_EQ(tree->getPosition(), Point3F(28.0f, -62.0f, 7.0f));
}

TEST_F(MissionAreaCase, ErrorsWithoutAreaOrTerrain)
{
  eval("new MissionAreaEditor(MAE) { extent = \"256 256\"; };");
  Lines lines;
  EXPECT_EQ(eval("return MAE.getArea();"), "");
  // Each call only reports its error, so the script runs on to the next one.
  eval("MAE.setArea(1, 2, 3, 4); MAE.centerWorld(); MAE.updateTerrain();");
  for (const char *line : {"MissionAreaEditor::cGetArea: no MissionArea obj!", "MissionAreaEditor::cSetArea: no MissionArea obj!",
                           "MissionAreaEditor::cCenterWorld: no MissionArea obj!",
                           "MissionAreaEditor::cUpdateTerrain: no terrain found!"})
    EXPECT_TRUE(lines.contains(line)) << line;
  // A missing cursor fails the add.
  eval("DefaultCursor.delete();");
  EXPECT_EQ(eval("return isObject(new MissionAreaEditor(MAE2));"), "0");
  EXPECT_TRUE(lines.contains("MissionAreaEditor::grabCursors: failed to find cursor 'DefaultCursor'."));
}

TEST_F(TerrainCase, PreviewOffsetsAndTerrainSize)
{
  eval("new GuiTerrPreviewCtrl(TP) { extent = \"256 256\"; };");
  GuiTerrPreviewCtrl *p = dynamic_cast<GuiTerrPreviewCtrl *>(Sim::findObject("TP"));
  ASSERT_NE(p, nullptr);
  eval("TP.setValue(\"10 20 30 40\");");
  EXPECT_EQ(eval("return TP.getValue();"), "10 20 30 40");
  eval("TP.setRoot();");
  // setRoot adds the origin to the root and clears the origin: 10 + 30 = 40 and 20 + 40 = 60.
  EXPECT_EQ(eval("return TP.getRoot();"), "40 60");
  EXPECT_EQ(eval("return TP.getOrigin();"), "0 0");
  eval("TP.setOrigin(5, 7);");
  EXPECT_EQ(eval("return TP.getOrigin();"), "5 7");
  eval("TP.reset();");
  EXPECT_EQ(eval("return TP.getValue();"), "0 0 0 0");
  p->updateView();
  EXPECT_EQ(p->terrainSize(), 2048.0f);
  // With no terrain the size is 2048: -10 + 2048 = 2038 and 5000 - 2 * 2048 = 904.
  EXPECT_EQ(p->wrap(Point2F(-10.0f, 5000.0f)), Point2F(2038.0f, 904.0f));
  ASSERT_NE(makeTerrain(), nullptr);
  p->updateView();
  // 256 squares of 4 units; the size changes only once updateView has run with the terrain
  // present.
  EXPECT_EQ(p->terrainSize(), 1024.0f);
  // The texture's corner follows root + camera, wrapped to 0..1.
  EXPECT_EQ(p->textureOrigin(Point2F(512.0f, -256.0f)), Point2F(0.5f, 0.75f));
}
