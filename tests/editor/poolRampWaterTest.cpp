// Pools dug and filled, ramps painted and removed, the three kinds of water,
// and the editor control's strokes, checks and messages.
#include "support/consoleRecorder.h"
#include "collision/abstractPolyList.h"
#include "editor/terrainCliffActions.h"
#include "editorTestUtil.h"
#include "game/tsCliff.h"
#include "game/tsWater.h"
#include "gui/core/guiTypes.h"
#include "terrain/terrFile.h"

#include <string>

// An interior's stand-in: its world box is its only polygon.
class EmptyTestInterior : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(EmptyTestInterior);
  EmptyTestInterior() { mTypeMask = 0x80; }
  bool onAdd() override
  {
    if (!Parent::onAdd())
      return false;
    resetWorldBox();
    addToScene();
    return true;
  }
  void onRemove() override
  {
    removeFromScene();
    Parent::onRemove();
  }
  bool buildPolyList(AbstractPolyList *list, const Box3F &box, const SphereF &) override
  {
    if (!box.isOverlapped(getWorldBox()))
      return false;
    const Box3F &w = getWorldBox();
    const U32 a = list->addPoint(w.min), b = list->addPoint(Point3F(w.max.x, w.min.y, w.min.z)),
              c = list->addPoint(Point3F(w.max.x, w.max.y, w.min.z));
    list->begin(0, 0);
    list->vertex(a);
    list->vertex(b);
    list->vertex(c);
    list->setPlaneFromVertices(a, b, c);
    list->end();
    return true;
  }
};
IMPLEMENT_CONOBJECT(EmptyTestInterior);

namespace {

class PoolRampTest : public TerrainEditorTest {
protected:
  // A terrain of square size 4 (the cliff step) at cliff level `level`,
  // standing on its terrace 97 - 4 x (2 - level).
  void makeTerraced(S32 level)
  {
    ASSERT_NE(makeTerrain([level](S32, S32) { return 97.0f - 4.0f * F32(2 - level); }), nullptr);
    mTerrain->setDataField(StringTable->insert("squareSize"), nullptr, "4");
    ASSERT_EQ(mTerrain->getScaledSquareSize(), 4.0f);
    for (S32 x = 0; x < 256; x++)
      for (S32 y = 0; y < 256; y++)
        mTerrain->getFile()->findSquare(0, x, y)->cliffLevel = U16(level);
  }
  void strokeOn(const char *action, S32 x, S32 y, S32 size = 1)
  {
    ASSERT_TRUE(mEditor->setAction(action));
    ASSERT_TRUE(mEditor->setBrushSize(size, size));
    mEditor->getBrush()->setPosition(Point2I(x, y));
    Gui3DMouseEvent event;
    mEditor->beginStroke(event);
    mEditor->getBrush()->rebuild();
    mEditor->updateStroke(event, true);
    mEditor->endStroke(event);
  }
  U16 word(S32 x, S32 y) const { return mTerrain->getFile()->findSquare(0, x, y)->cliffLevel; }
  bool empty(S32 x, S32 y) const
  {
    return (mTerrain->getFile()->materialMap[TerrainFile::pointIndex(x, y)].flags & 0x08) != 0;
  }
  static TSWater *water(S32 x, S32 y)
  {
    char name[32];
    std::snprintf(name, sizeof(name), "water%.3d%.3d", x, y);
    return dynamic_cast<TSWater *>(Sim::findObject(name));
  }
  static TSCliff *cliff(S32 x, S32 y)
  {
    char name[32];
    std::snprintf(name, sizeof(name), "cliff%.3d%.3d", x, y);
    return dynamic_cast<TSCliff *>(Sim::findObject(name));
  }
  static S32 countPoint(const TSWater *w, const Point2I &p)
  {
    S32 n = 0;
    for (const Point2I &q : w->points)
      n += q == p;
    return n;
  }
  void TearDown() override
  {
    for (S32 x = 40; x < 60; x++)
      for (S32 y = 40; y < 60; y++) {
        while (TSWater *w = water(x, y))
          w->deleteObject();
      }
    TerrainEditorTest::TearDown();
  }
};

TEST_F(PoolRampTest, TheListHoldsTheTwentySixActionsInOrder)
{
  const char *names[] = {"select",        "softSelect",       "outlineSelect",  "paintMaterial",   "raiseHeight",
                         "lowerHeight",   "setHeight",        "setEmpty",       "clearEmpty",      "scaleHeight",
                         "brushAdjustHeight", "adjustHeight", "flattenHeight",  "smoothHeight",    "setMaterialGroup",
                         "setModified",   "clearModified",    "paintZone",      "deleteZone",      "raiseCliff",
                         "lowerCliff",    "paintRamp",        "paintDeepWater", "paintShallowWater", "paintFreeWater",
                         "deleteWater"};
  ASSERT_EQ(mEditor->getActionCount(), 26);
  for (S32 i = 0; i < 26; i++)
    EXPECT_STREQ(mEditor->getActionName(i), names[i]) << i;
  EXPECT_STREQ(mEditor->getActionName(26), "");
  EXPECT_STREQ(mEditor->getActionName(-1), "");
  EXPECT_EQ(TerrainCliffs::waterTerrace(97.5f), 97.0f);
  EXPECT_EQ(TerrainCliffs::waterTerrace(96.9f), 93.0f);
}

// Dry flat level-2 ground sinks one level under the brush and stops at the
// points round it; the bottom of a pool does not sink again.
TEST_F(PoolRampTest, DigPoolLowersTheBrushAreaOnceAndStopsAtWater)
{
  makeTerraced(2);
  std::unique_ptr<TerrainAction> dig = TerrainCliffs::makePoolAction(mEditor, "digPool");
  ASSERT_NE(dig, nullptr);
  EXPECT_EQ(TerrainCliffs::makePoolAction(mEditor, "raiseCliff"), nullptr);
  mEditor->setBrushSize(3, 3);
  mEditor->getBrush()->setPosition(Point2I(50, 50));
  Selection sel;
  for (S32 i = 0; i < mEditor->getBrush()->size(); i++)
    sel.add((*mEditor->getBrush())[i]);
  Gui3DMouseEvent event;
  dig->process(&sel, event, true, TerrainAction::Begin);
  dig->process(&sel, event, true, TerrainAction::Update);
  for (S32 x = 48; x <= 52; x++)
    for (S32 y = 48; y <= 52; y++) {
      const bool inside = x >= 49 && x <= 51 && y >= 49 && y <= 51;
      EXPECT_EQ(word(x, y), inside ? 1 : 2) << x << " " << y;
      EXPECT_EQ(heightAt(x, y), inside ? 93.0f : 97.0f) << x << " " << y;
    }
  EXPECT_EQ(sel.size(), 9) << "the selection holds the dug points";

  // Water on every square round the dug points: the pool's bottom stays.
  for (S32 x = 47; x <= 52; x++)
    for (S32 y = 47; y <= 52; y++) {
      char name[32];
      std::snprintf(name, sizeof(name), "water%.3d%.3d", x, y);
      TerrainGameData::addWater(mTerrain, Point2I(x, y), 93.0f, 1, name, true);
      ASSERT_NE(water(x, y), nullptr);
    }
  for (S32 i = 0; i < sel.size(); i++)
    ASSERT_TRUE(mEditor->getGridInfo(sel[i].gridPoint, sel[i]));
  EXPECT_EQ(sel[0].waterType, 1) << "marked water gives its kind";
  dig->process(&sel, event, true, TerrainAction::Begin);
  dig->process(&sel, event, true, TerrainAction::Update);
  EXPECT_EQ(word(50, 50), 1);
  EXPECT_EQ(heightAt(50, 50), 93.0f);
}

// Shallow water digs its pool, marks the painted square and adds unmarked
// squares on its low sides; a second stroke lists the point once. Deep
// water over it keeps the points; deleting the water fills the pool.
TEST_F(PoolRampTest, ShallowDeepAndDeletedWater)
{
  makeTerraced(2);
  strokeOn("paintShallowWater", 50, 50);
  EXPECT_EQ(word(50, 50), 1);
  EXPECT_EQ(heightAt(50, 50), 93.0f);
  ASSERT_NE(water(50, 50), nullptr);
  EXPECT_EQ(water(50, 50)->getWaterType(), TSWater::Shallow);
  EXPECT_TRUE(water(50, 50)->mark);
  for (const Point2I &s : {Point2I(49, 50), Point2I(49, 49), Point2I(50, 49)}) {
    ASSERT_NE(water(s.x, s.y), nullptr) << s.x << " " << s.y;
    EXPECT_FALSE(water(s.x, s.y)->mark);
    EXPECT_EQ(countPoint(water(s.x, s.y), Point2I(50, 50)), 1);
  }
  EXPECT_EQ(water(51, 50), nullptr);
  EXPECT_EQ(water(50, 50)->getPosition().z, 93.0f + 1.0f) << "the terrace plus the water depth";
  EXPECT_TRUE(mEditor->mIsMissionDirty);

  strokeOn("paintShallowWater", 50, 50);
  EXPECT_EQ(countPoint(water(50, 50), Point2I(50, 50)), 1) << "a point is listed once";
  EXPECT_EQ(word(50, 50), 1) << "the pool is not dug deeper";

  // A deep stroke whose press never reached the action paints without
  // digging; the replaced tile keeps its points.
  TerrainAction *deep = mEditor->findAction("paintDeepWater");
  ASSERT_NE(deep, nullptr);
  mEditor->getBrush()->setPosition(Point2I(50, 50));
  Gui3DMouseEvent event;
  deep->process(mEditor->getBrush(), event, true, TerrainAction::Update);
  ASSERT_NE(water(50, 50), nullptr);
  EXPECT_EQ(water(50, 50)->getWaterType(), TSWater::Deep);
  EXPECT_TRUE(water(50, 50)->mark);
  EXPECT_EQ(water(50, 50)->getPosition().z, 93.0f + 1.0f);
  EXPECT_EQ(countPoint(water(50, 50), Point2I(50, 50)), 1) << "the replaced tile keeps its points";
  EXPECT_EQ(word(50, 50), 1);
}

TEST_F(PoolRampTest, DeleteWaterFillsThePoolAndFreeWaterGoes)
{
  makeTerraced(2);
  strokeOn("paintShallowWater", 50, 50);
  ASSERT_EQ(word(50, 50), 1);
  strokeOn("deleteWater", 50, 50);
  EXPECT_EQ(word(50, 50), 2);
  EXPECT_EQ(heightAt(50, 50), 97.0f);
  for (S32 x = 49; x <= 50; x++)
    for (S32 y = 49; y <= 50; y++)
      EXPECT_EQ(water(x, y), nullptr) << x << " " << y;

  strokeOn("paintFreeWater", 45, 45);
  ASSERT_NE(water(45, 45), nullptr);
  EXPECT_EQ(water(45, 45)->getWaterType(), TSWater::Free);
  EXPECT_EQ(water(45, 45)->getPosition().z, 6.0f) << "free water stands at the terrain's water height";
  EXPECT_EQ(word(45, 45), 2) << "free water digs nothing";
  strokeOn("deleteWater", 45, 45);
  EXPECT_EQ(water(45, 45), nullptr);
  EXPECT_EQ(water(44, 44), nullptr);
}

// An object of another class under a water name is not taken for water.
TEST_F(PoolRampTest, AnotherClassUnderAWaterNameIsNotWater)
{
  makeTerraced(2);
  eval("new ScriptObject(water050050);");
  GridInfo info;
  ASSERT_TRUE(mEditor->getGridInfo(Point2I(50, 50), info));
  EXPECT_EQ(info.waterType, 0);
  strokeOn("paintFreeWater", 50, 50);
  strokeOn("deleteWater", 50, 50);
  EXPECT_NE(Sim::findObject("water050050"), nullptr) << "deleteWater leaves it alone";
  eval("water050050.delete();");
}

// A ramp three points wide toward -x: middles 0.375 squares above the new
// bottom, pieces only on the outer squares; removing it clears all nine
// stages and lowers the middles by the drop.
TEST_F(PoolRampTest, RampsArePaintedSideBySideAndRemovedWhole)
{
  makeTerraced(0); // level 0 at 89
  for (S32 x = 0; x < 30; x++)
    for (S32 y = 0; y < 256; y++) {
      mTerrain->getFile()->findSquare(0, x, y)->cliffLevel = 1;
      mEditor->setGridHeight(Point2I(x, y), 93.0f);
    }
  mEditor->rebuildDirtyRegion();
  strokeOn("paintRamp", 30, 49);
  EXPECT_EQ(word(30, 49), 0x20);
  EXPECT_EQ(word(29, 49), 0x31);
  EXPECT_EQ(word(31, 49), 0x10);
  EXPECT_EQ(heightAt(31, 49), 89.0f);
  EXPECT_EQ(heightAt(30, 49), 90.5f);
  for (S32 i = 0; i < 4; i++) {
    const Point2I squares[4] = {{29, 48}, {30, 48}, {29, 49}, {30, 49}};
    EXPECT_TRUE(empty(squares[i].x, squares[i].y)) << i;
  }
  strokeOn("paintRamp", 30, 50);
  strokeOn("paintRamp", 30, 51);
  for (S32 y = 49; y <= 51; y++) {
    EXPECT_EQ(word(30, y), 0x20) << y;
    EXPECT_EQ(word(29, y), 0x31) << y;
    EXPECT_EQ(word(31, y), 0x10) << y;
    EXPECT_EQ(heightAt(30, y), 90.5f) << y;
  }
  // The squares between two ramp points carry no piece and are not empty.
  EXPECT_FALSE(empty(29, 49));
  EXPECT_FALSE(empty(30, 50));
  EXPECT_EQ(cliff(29, 49), nullptr);
  EXPECT_TRUE(empty(29, 51));

  TerrainCliffs::removeRamp(mEditor, Point2I(31, 50));
  for (S32 y = 49; y <= 51; y++) {
    EXPECT_EQ(word(29, y), 1) << y;
    EXPECT_EQ(word(30, y), 0) << y;
    EXPECT_EQ(word(31, y), 0) << y;
    EXPECT_EQ(heightAt(30, y), 89.0f) << "the middle sinks by the drop";
    EXPECT_EQ(heightAt(31, y), 89.0f);
  }
}

// A higher row toward -y makes a ramp toward -y; a point in a corner of two
// higher sides gets none, since only the first side that qualifies is
// checked.
TEST_F(PoolRampTest, RampDirectionFollowsTheFirstQualifyingSide)
{
  makeTerraced(0);
  for (S32 x = 0; x < 256; x++)
    for (S32 y = 0; y < 60; y++) {
      mTerrain->getFile()->findSquare(0, x, y)->cliffLevel = 1;
      mEditor->setGridHeight(Point2I(x, y), 93.0f);
    }
  for (S32 x = 0; x < 30; x++)
    for (S32 y = 60; y < 256; y++) {
      mTerrain->getFile()->findSquare(0, x, y)->cliffLevel = 1;
      mEditor->setGridHeight(Point2I(x, y), 93.0f);
    }
  mEditor->rebuildDirtyRegion();
  strokeOn("paintRamp", 50, 60);
  EXPECT_EQ(word(50, 60), 0x20);
  EXPECT_EQ(word(50, 59), 0x31) << "the top lies toward -y";
  EXPECT_EQ(word(50, 61), 0x10);
  EXPECT_EQ(heightAt(50, 60), 90.5f);
  strokeOn("paintRamp", 30, 60);
  EXPECT_EQ(word(30, 60), 0) << "the corner";
  EXPECT_EQ(word(30, 59), 1);
}

// ---- the control ----

TEST_F(PoolRampTest, BrushChecksAndMessages)
{
  ConsoleRecorder log;
  Brush *before = mEditor->getBrush();
  EXPECT_FALSE(mEditor->setBrushSize(0, 5));
  EXPECT_FALSE(mEditor->setBrushSize(41, 1));
  EXPECT_EQ(log.containing("TerrainEditor::cSetBrushSize: invalid brush dimension. [1-40].").size(), 2u);
  EXPECT_TRUE(mEditor->setBrushSize(40, 40));
  EXPECT_EQ(mEditor->getBrush()->getSize(), Point2I(40, 40));
  callMethod(mEditor, {"setBrushType", "circle"});
  EXPECT_EQ(mEditor->getBrush(), before);
  callMethod(mEditor, {"setBrushType", "BOX"});
  EXPECT_NE(mEditor->getBrush(), before);
  EXPECT_EQ(mEditor->getBrush()->getSize(), Point2I(40, 40));
  callMethod(mEditor, {"setBrushPos", "12", "34"});
  EXPECT_EQ(callMethod(mEditor, {"getBrushPos"}), "12 34");
  // Far past the block the brush is held where its corners fit an integer.
  callMethod(mEditor, {"setBrushPos", "2147483647", "-2147483647"});
  EXPECT_EQ(callMethod(mEditor, {"getBrushPos"}), "65536 -65536");

  callMethod(mEditor, {"processAction"});
  EXPECT_TRUE(log.has("TerrainEditor::processAction: not attached to a terrain block!"));
  makeTerraced(2);
  callMethod(mEditor, {"processAction", "dig"});
  EXPECT_TRUE(log.has("TerrainEditor::cProcessAction: invalid action name 'dig'."));
  callMethod(mEditor, {"processAction", "setHeight"});
  EXPECT_EQ(mEditor->getUndoCount(), 0) << "an empty selection does nothing";
  mEditor->mProcessUsesBrush = true;
  mEditor->setBrushSize(1, 1);
  mEditor->getBrush()->setPosition(Point2I(20, 20));
  callMethod(mEditor, {"processAction", "setHeight"});
  EXPECT_EQ(heightAt(20, 20), 100.0f) << "processUsesBrush works on the brush";
  EXPECT_EQ(mEditor->getUndoCount(), 1);
}

TEST_F(PoolRampTest, AttachTerrainNeedsTheMissionGroupAndAServerBlock)
{
  ConsoleRecorder log;
  makeTerraced(0);
  callMethod(mEditor, {"attachTerrain"});
  EXPECT_TRUE(log.has("TerrainEditor::attach: no mission group found"));
  EXPECT_EQ(mEditor->getTerrainBlock(), nullptr);
  eval("new SimGroup(MissionGroup) { new SimGroup(Inner); };");
  callMethod(mEditor, {"attachTerrain"});
  EXPECT_TRUE(log.has("TerrainEditor::attach: no TerrainBlock objects found!"));
  callMethod(mEditor, {"attachTerrain", "Inner"});
  EXPECT_TRUE(log.has("TerrainEditor::attach: failed to attach to object 'Inner'"));
  eval("Inner.add(Terrain);");
  callMethod(mEditor, {"attachTerrain"});
  EXPECT_EQ(mEditor->getTerrainBlock(), mTerrain) << "found in a nested group";
  eval("MissionGroup.remove(Inner); Inner.remove(Terrain); Inner.delete(); MissionGroup.delete();");
}

// A held stroke repeats every 30 ms of sim time; a repeat of an old stroke
// does nothing.
TEST_F(PoolRampTest, AHeldStrokeRepeatsEveryThirtyMilliseconds)
{
  makeTerraced(2);
  ASSERT_TRUE(mEditor->setAction("raiseHeight"));
  mEditor->mAdjustHeightVal = 30.0f;
  mEditor->getBrush()->setPosition(Point2I(20, 20));
  Gui3DMouseEvent event;
  mEditor->beginStroke(event);
  const F32 pressed = heightAt(20, 20);
  Sim::advanceTime(95);
  const F32 held = heightAt(20, 20);
  EXPECT_GT(held, pressed);
  const S32 stroke = mEditor->getActionSequence();
  mEditor->processActionTick(stroke - 1);
  EXPECT_EQ(heightAt(20, 20), held) << "a stale repeat";
  mEditor->endStroke(event);
  const F32 released = heightAt(20, 20);
  mEditor->processActionTick(stroke);
  Sim::advanceTime(100);
  EXPECT_EQ(heightAt(20, 20), released) << "no repeats after the release";
  EXPECT_EQ(mEditor->getUndoCount(), 1);
}

TEST_F(PoolRampTest, GuiUpdateCursorAndEmptySquares)
{
  ConsoleRecorder log;
  makeTerraced(2);
  eval("function TerrainEditor::onGuiUpdate(%this, %text) { $TerrainEditorTest::update = %text; }");
  mEditor->getBrush()->setPosition(Point2I(20, 20));
  mEditor->updateGuiInfo();
  EXPECT_EQ(eval("return $TerrainEditorTest::update;"), "1 97 0 0");

  // A painted hole stays, other squares are not empty; no interiors, no lines.
  strokeOn("setEmpty", 10, 10);
  ASSERT_TRUE(empty(10, 10));
  log.clear();
  callMethod(mEditor, {"markEmptySquares"});
  EXPECT_TRUE(empty(10, 10));
  EXPECT_FALSE(empty(11, 10));
  EXPECT_TRUE(log.lines().empty());

  // An interior over two squares marks those two and no others, with
  // squares of 2 (the town's).
  mTerrain->setDataField(StringTable->insert("squareSize"), nullptr, "2");
  auto *interior = new EmptyTestInterior;
  interior->setObjBox(Box3F(-512.0f + 2.0f * 100 + 0.5f, -512.0f + 2.0f * 50 + 0.5f, 90.0f,
                            -512.0f + 2.0f * 102 - 0.5f, -512.0f + 2.0f * 51 - 0.5f, 100.0f));
  ASSERT_TRUE(interior->registerObject());
  log.clear();
  callMethod(mEditor, {"markEmptySquares"});
  interior->deleteObject();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"100 50", "101 50"}));
  EXPECT_TRUE(empty(100, 50));
  EXPECT_TRUE(empty(101, 50));
  EXPECT_FALSE(empty(102, 50));
  EXPECT_FALSE(empty(100, 51));
  EXPECT_TRUE(empty(10, 10));

  // Without the arrow cursor the control is not added.
  SimObject *cursor = Sim::findObject("EditorArrowCursor");
  ASSERT_NE(cursor, nullptr);
  cursor->assignName("");
  auto *other = new TerrainEditor;
  EXPECT_FALSE(other->registerObject());
  delete other;
  cursor->assignName("EditorArrowCursor");
  EXPECT_TRUE(log.has("TerrainEditor::onAdd: failed to load cursor"));
}

} // namespace
