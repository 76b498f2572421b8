// The terrain actions on a 256 x 256 terrain, and undo and redo of strokes.
#include <algorithm>
#include <cmath>
#include <string>

#include "editor/terrainActions.h"
#include "editorTestUtil.h"
#include "math/mRandom.h"
#include "terrain/terrFile.h"
#include "terrain/zone.h"

namespace {

// Drives the terrain editor by mouse strokes and script calls, then reads the terrain's own
// arrays, squares and zones to see what changed. A test makes a terrain first, and stroke() then
// picks the action, places the brush and runs one press, repeat and release sequence, which leaves
// one undo record when heights change. The editor object lives through a whole test, so a field,
// paint material or active zone set by one step still holds in the next, even after the terrain is
// deleted and another is made. That is why the order of table rows and strokes matters.
class TerrainActionTest : public TerrainEditorTest {
protected:
  // A stroke of the named action with a box brush of size n at (x, y):
  // press, `repeats` timed repeats, release.
  void stroke(const char *action, S32 n, S32 x, S32 y, S32 repeats = 0, U8 modifier = 0)
  {
    // A failed ASSERT in this void helper returns from stroke() alone. The calling test carries
    // on, so its later expectations then fail as well.
    ASSERT_TRUE(mEditor->setAction(action)) << action;
    mEditor->setBrushSize(n, n);
    mEditor->getBrush()->setPosition(Point2I(x, y));
    Gui3DMouseEvent event;
    event.modifier = modifier;
    mEditor->beginStroke(event);
    for (S32 i = 0; i < repeats; i++) {
      // The brush is rebuilt before each repeat and again before the release, while the press uses
      // it as setPosition left it. An action that works on every call therefore runs repeats + 2
      // times: with 3 repeats, five times.
      mEditor->getBrush()->rebuild();
      mEditor->updateStroke(event, false);
    }
    mEditor->getBrush()->rebuild();
    mEditor->endStroke(event);
  }
};

// Every action of the list on a slope (height = x / 4) with the brush 3 x 3
// at (20, 30); the expected heights of the centre, a brush point and a
// point outside the brush.
TEST_F(TerrainActionTest, HeightActionsGiveTheirHeights)
{
  // The brush covers x 19 to 21, so x = 22 is the first point past it and must keep its 5.5.
  // Before the stroke the centre is 20 / 4 = 5 and the left point is 4.75.
  struct Case {
    const char *action;
    S32 repeats;
    F32 centre, left, outside; // at (20, 30), (19, 30), (22, 30)
    // When a row has no field, the editor keeps the value it already holds. The setHeight row
    // expecting 100 must therefore stay ahead of the one that sets setHeightVal to 12.
    const char *field = nullptr, *value = nullptr;
  };
  // adjustHeightVal 7.5 gives steps of a quarter, which the 1/32 units of
  // the stored heights hold exactly.
  const Case cases[] = {
      // Each call moves the points a thirtieth of adjustHeightVal toward the
      // cap one step from the centre; press and release both act.
      {"raiseHeight", 0, 5.5f, 5.25f, 5.5f, "adjustHeightVal", "7.5"},
      {"raiseHeight", 3, 6.25f, 6.0f, 5.5f, "adjustHeightVal", "7.5"},
      {"lowerHeight", 1, 4.25f, 4.25f, 5.5f, "adjustHeightVal", "7.5"},
      {"setHeight", 0, 100.0f, 100.0f, 5.5f},
      {"setHeight", 0, 12.0f, 12.0f, 5.5f, "setHeightVal", "12"},
      {"scaleHeight", 0, 10.0f, 9.5f, 5.5f, "scaleVal", "2"},
      {"flattenHeight", 0, 5.0f, 5.0f, 5.5f},
      {"smoothHeight", 0, 5.0f, 4.875f, 5.5f, "smoothFactor", "0.5"},
      {"smoothHeight", 0, 5.0f, 5.0f, 5.5f, "smoothFactor", "1.5"},
  };
  // Worked example for lowerHeight with 1 repeat, three calls of 0.25: the caps are 4.75, 4.5 and
  // 4.25. The left point starts at 4.75, so the first call leaves it alone and the next two bring
  // it to 4.25, level with the centre.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << " x " << c.repeats << (c.field ? c.field : ""));
    // Each case gets a fresh slope, because the expected heights are counted from untouched
    // ground.
    ASSERT_NE(makeTerrain([](S32 x, S32) { return F32(x) / 4.0f; }), nullptr);
    if (c.field)
      mEditor->setDataField(StringTable->insert(c.field), nullptr, c.value);
    stroke(c.action, 3, 20, 30, c.repeats);
    EXPECT_NEAR(heightAt(20, 30), c.centre, 1e-3f);
    EXPECT_NEAR(heightAt(19, 30), c.left, 1e-3f);
    EXPECT_NEAR(heightAt(22, 30), c.outside, 1e-3f);
    // The editor outlives the terrain of each case, so a count of 1 on the later passes also shows
    // that records of the deleted terrains are not carried along.
    EXPECT_EQ(mEditor->getUndoCount(), 1);
    mTerrain->deleteObject();
  }
  // This rests on the last row, which sets smoothFactor to 1.5. Its left point goes the whole way
  // to 5.0, where a factor of 0.5 took it halfway, to 4.875.
  EXPECT_EQ(mEditor->mSmoothFactor, 1.0f) << "the clamped factor is stored back";
}

TEST_F(TerrainActionTest, RaiseAndLowerStopAtTheirCaps)
{
  // Column 11 lies under the brush but far above the cap, which is one step over the centre point.
  ASSERT_NE(makeTerrain([](S32 x, S32) { return x == 11 ? 50.0f : 0.25f; }), nullptr);
  mEditor->setDataField(StringTable->insert("adjustHeightVal"), nullptr, "7.5");
  stroke("raiseHeight", 3, 10, 10, 10);
  // Ten repeats plus press and release make 12 steps of 0.25, so the point rises from 0.25 to
  // 3.25.
  EXPECT_NEAR(heightAt(10, 10), 0.25f + 12 * 0.25f, 1e-3f);
  EXPECT_EQ(heightAt(11, 10), 50.0f) << "a point above the cap is not lowered";
  mTerrain->deleteObject();
  ASSERT_NE(makeTerrain([](S32, S32) { return 0.25f; }), nullptr);
  // adjustHeightVal is still 7.5 here. Press and release would take 0.25 down to -0.25, but the
  // first call already reaches 0 and the second leaves it there.
  stroke("lowerHeight", 1, 10, 10);
  EXPECT_EQ(heightAt(10, 10), 0.0f) << "lowering caps at 0";
}

TEST_F(TerrainActionTest, CliffBoundPointsKeepTheirHeight)
{
  ASSERT_NE(makeTerrain([](S32, S32) { return 1.0f; }), nullptr);
  // A plain SimObject is enough, since the actions go by the object's name. The two groups of
  // three digits give the square (10, 10), and the point (11, 11) is that square's far corner.
  eval("new SimObject(cliff010010);");
  const char *kept[] = {"raiseHeight", "lowerHeight", "flattenHeight", "smoothHeight"};
  for (const char *action : kept) {
    // A brush of 5 at (10, 10) covers 8 to 12 both ways, so (11, 11) is well inside it and only
    // the cliff can hold it at 1.
    stroke(action, 5, 10, 10, 2);
    EXPECT_EQ(heightAt(11, 11), 1.0f) << action;
  }
  mEditor->setDataField(StringTable->insert("setHeightVal"), nullptr, "3");
  stroke("setHeight", 5, 10, 10);
  EXPECT_EQ(heightAt(11, 11), 3.0f) << "setHeight ignores cliffs";
  // The object is found by its name and not through the terrain, so it is removed here rather than
  // left for a later lookup.
  eval("cliff010010.delete();");
}

TEST_F(TerrainActionTest, FlagAndPaintActions)
{
  ASSERT_NE(makeTerrain(), nullptr);
  TerrainFile *file = mTerrain->getFile();
  // Reads the flag byte afresh on each call. Bit 0x08 marks an empty square and bit 0x80 a
  // modified one.
  auto flags = [&](S32 x, S32 y) { return file->materialMap[TerrainFile::pointIndex(x, y)].flags; };
  stroke("setEmpty", 1, 5, 5);
  EXPECT_EQ(flags(5, 5) & 0x08, 0x08);
  EXPECT_TRUE(mEditor->mIsMissionDirty);
  EXPECT_FALSE(mEditor->emptySquaresChanged()) << "the masks were rebuilt after the stroke";
  stroke("clearEmpty", 1, 5, 5);
  EXPECT_EQ(flags(5, 5) & 0x08, 0);
  stroke("setModified", 1, 6, 6);
  EXPECT_EQ(flags(6, 6) & 0x80, 0x80);
  stroke("clearModified", 1, 6, 6);
  EXPECT_EQ(flags(6, 6) & 0x80, 0);

  // Material 1 everywhere under the brush, its detail index drawn from
  // the material's probabilities.
  for (S32 i = 0; i < 5; i++)
    file->tileProbabilities[1][i] = i == 3 ? 100 : 0;
  mEditor->setPaintMaterialIndex(1);
  // A brush of even size reaches from its position upward: size 2 at (40, 40) covers 40 and 41, so
  // (41, 41) is painted and (42, 42) is not.
  stroke("paintMaterial", 2, 40, 40);
  U8 alphas[TerrainFile::MaterialSlots];
  mTerrain->getMaterialAlphas(41, 41, alphas);
  EXPECT_EQ(alphas[0], 0);
  EXPECT_EQ(alphas[1], 255);
  // Index 3 holds the whole 100, which makes the random draw certain.
  EXPECT_EQ(file->findSquare(0, 41, 41)->tileVariant, 3);
  mTerrain->getMaterialAlphas(42, 42, alphas);
  EXPECT_EQ(alphas[0], 255) << "outside the brush";
  mEditor->setPaintMaterialIndex(-1);
  stroke("paintMaterial", 1, 60, 60);
  mTerrain->getMaterialAlphas(60, 60, alphas);
  EXPECT_EQ(alphas[0], 255) << "no paint material: nothing painted";
}

// The `paintMaterial` field names what is painted: a slot's name, a new
// name (which takes the first free slot) or nothing.
TEST_F(TerrainActionTest, ThePaintMaterialFieldChoosesTheMaterial)
{
  ASSERT_NE(makeTerrain(), nullptr);
  struct Case {
    const char *name;
    S32 slot; // painted at 255, or -1 for nothing painted
  };
  // One point painted over and over; each case finds the last one's
  // material there.
  const Case cases[] = {{"sand", 1}, {"GRASS", 0}, {"rock", 2}, {"", -1}};
  // Unpainted ground shows material 0, so a first case that painted nothing would still find slot
  // 0 there.
  S32 last = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mEditor->setDataField(StringTable->insert("paintMaterial"), nullptr, c.name);
    EXPECT_EQ(mEditor->getPaintMaterialIndex(), c.slot);
    stroke("paintMaterial", 1, 10, 10);
    U8 alphas[TerrainFile::MaterialSlots];
    mTerrain->getMaterialAlphas(10, 10, alphas);
    // A case that paints nothing must leave the point as the previous case did. The last row
    // therefore expects slot 2 from the row before it.
    const S32 shown = c.slot >= 0 ? c.slot : last;
    for (S32 k = 0; k < 3; k++)
      EXPECT_EQ(alphas[k], k == shown ? 255 : 0) << k;
    last = shown;
  }
  // Slots 0 and 1 were taken by grass and sand, so the new name went into slot 2. "GRASS" took no
  // slot of its own, because names match without regard to case.
  EXPECT_STREQ(mTerrain->getFile()->materialNames[2], "rock");
  mEditor->setPaintMaterialIndex(1);
  EXPECT_EQ(callMethod(mEditor, {"getFieldValue", "paintMaterial"}), "sand");
}

TEST_F(TerrainActionTest, PickDetailIndexFollowsTheProbabilities)
{
  ASSERT_NE(makeTerrain(), nullptr);
  // Points straight into the terrain's table, so each case below changes what the editor draws
  // from without going through the checked script call.
  U8 *p = mTerrain->getFile()->tileProbabilities[2];
  struct Case {
    U8 values[5];
    S32 always; // -1: spread over the indices
  };
  // With every probability at 0 the draw ends at the last index, 4.
  const Case cases[] = {{{0, 100, 0, 0, 0}, 1}, {{100, 0, 0, 0, 0}, 0}, {{0, 0, 0, 0, 100}, 4},
                        {{0, 0, 0, 0, 0}, 4}, {{20, 20, 20, 20, 20}, -1}};
  for (const Case &c : cases) {
    std::copy(c.values, c.values + 5, p);
    // The fixed seed makes the draws the same on every run. With five equal shares, 500 draws give
    // about 100 each, so the bound of 50 leaves wide room.
    gGlobalRandom.setSeed(1234);
    S32 seen[5] = {};
    for (S32 i = 0; i < 500; i++) {
      const U8 d = mEditor->pickDetailIndex(2);
      ASSERT_LT(d, 5);
      seen[d]++;
    }
    if (c.always >= 0)
      EXPECT_EQ(seen[c.always], 500);
    else
      for (S32 i = 0; i < 5; i++)
        EXPECT_GT(seen[i], 50) << i;
  }
  EXPECT_EQ(mEditor->pickDetailIndex(9), 0) << "a group outside 0..7";
}

TEST_F(TerrainActionTest, SelectionActions)
{
  ASSERT_NE(makeTerrain(), nullptr);
  // A reference to the editor's live selection, so the sizes read below follow each stroke.
  Selection &sel = mEditor->getSelection();
  stroke("select", 3, 10, 10);
  EXPECT_EQ(sel.size(), 9);
  stroke("select", 1, 10, 10, 0, 0x04); // Ctrl removes
  EXPECT_EQ(sel.size(), 8);
  EXPECT_EQ(sel.lookup(Point2I(10, 10)), -1);

  sel.reset();
  mEditor->setDataField(StringTable->insert("softSelectRadius"), nullptr, "0");
  stroke("softSelect", 1, 50, 50);
  EXPECT_EQ(sel.size(), 0) << "radius 0 changes nothing";
  // A radius of two squares.
  const std::string radius = std::to_string(2 * mTerrain->getSquareSizeField());
  mEditor->setDataField(StringTable->insert("softSelectRadius"), nullptr, radius.c_str());
  stroke("softSelect", 1, 50, 50);
  GridInfo centre, near, far;
  ASSERT_TRUE(sel.getInfo(Point2I(50, 50), centre));
  EXPECT_TRUE(centre.primarySelect);
  EXPECT_EQ(centre.weight, 1.0f);
  ASSERT_TRUE(sel.getInfo(Point2I(51, 50), near));
  EXPECT_FALSE(near.primarySelect);
  // The weight falls off with distance: one square out of a radius of two gives 0.5.
  EXPECT_NEAR(near.weight, 0.5f, 1e-4f);
  // The point is 2 squares over and 1 up, about 2.24 squares away, which is more than 2.
  EXPECT_FALSE(sel.getInfo(Point2I(52, 51), far)) << "beyond the radius";

  stroke("outlineSelect", 1, 0, 0, 0, 0x01); // Shift keeps the selection
  EXPECT_GT(sel.size(), 0);
  stroke("outlineSelect", 1, 0, 0);
  EXPECT_EQ(sel.size(), 0);

  // processAction runs on the selection.
  sel.add([&] {
    GridInfo g;
    mEditor->getGridInfo(Point2I(70, 70), g);
    return g;
  }());
  // The selection holds only (70, 70), and the brush was last placed at (0, 0). The new height at
  // (70, 70) can therefore come only from the selection.
  mEditor->setDataField(StringTable->insert("setHeightVal"), nullptr, "9");
  mEditor->setAction("setHeight");
  mEditor->processAction("");
  EXPECT_EQ(heightAt(70, 70), 9.0f);
}

// Strokes undone and redone give back the heights, flags, alphas and game
// words of before and after.
TEST_F(TerrainActionTest, UndoAndRedoRoundTrip)
{
  ASSERT_NE(makeTerrain([](S32 x, S32 y) { return F32(x + y) / 8.0f; }), nullptr);
  TerrainFile *file = mTerrain->getFile();
  // Written directly and not by a stroke, so no undo record is made for it. Undoing the strokes on
  // this square must still leave the word alone.
  file->findSquare(0, 30, 30)->editorWord = 0x4321;
  // The comparison uses the stored integer units, so the round trip must be exact, with no
  // rounding tolerance.
  const std::vector<U16> original(file->heightMap, file->heightMap + TerrainFile::PointCount);

  stroke("raiseHeight", 5, 30, 30, 4);
  const std::vector<U16> raised(file->heightMap, file->heightMap + TerrainFile::PointCount);
  // Without this check, a stroke that changed nothing would let the comparisons below pass for no
  // reason.
  ASSERT_NE(raised, original);
  stroke("setEmpty", 1, 30, 30);
  mEditor->setPaintMaterialIndex(1);
  stroke("paintMaterial", 1, 31, 31);
  EXPECT_EQ(mEditor->getUndoCount(), 3);

  struct Step {
    bool redo;
    bool done;
    S32 undos, redos;
  };
  // Three strokes allow three undos and a fourth returns false; the redos then run the same way.
  const Step steps[] = {{false, true, 2, 1}, {false, true, 1, 2}, {false, true, 0, 3}, {false, false, 0, 3},
                        {true, true, 1, 2},  {true, true, 2, 1},  {true, true, 3, 0},  {true, false, 3, 0}};
  for (const Step &s : steps)
    EXPECT_EQ(mEditor->processUndo(s.redo), s.done);
  // Back where the three strokes left it.
  EXPECT_EQ(std::vector<U16>(file->heightMap, file->heightMap + TerrainFile::PointCount), raised);
  U8 alphas[TerrainFile::MaterialSlots];
  mTerrain->getMaterialAlphas(31, 31, alphas);
  EXPECT_EQ(alphas[1], 255);
  EXPECT_EQ(file->materialMap[TerrainFile::pointIndex(30, 30)].flags & 0x08, 0x08);

  for (S32 i = 0; i < 3; i++)
    ASSERT_TRUE(mEditor->processUndo(false));
  EXPECT_EQ(std::vector<U16>(file->heightMap, file->heightMap + TerrainFile::PointCount), original);
  mTerrain->getMaterialAlphas(31, 31, alphas);
  EXPECT_EQ(alphas[0], 255);
  EXPECT_EQ(alphas[1], 0);
  EXPECT_EQ(file->materialMap[TerrainFile::pointIndex(30, 30)].flags & 0x08, 0);
  EXPECT_EQ(file->findSquare(0, 30, 30)->editorWord, 0x4321) << "undo keeps the game word";
  // The editor still counts as dirty although the ground is back to its first state.
  EXPECT_TRUE(mEditor->mIsDirty);

  // A new stroke drops the redo records.
  stroke("setHeight", 1, 5, 5);
  EXPECT_EQ(mEditor->getRedoCount(), 0);
}

TEST_F(TerrainActionTest, UndoKeepsAtMostNineteenRecords)
{
  ASSERT_NE(makeTerrain(), nullptr);
  // Each stroke is on a point of its own and makes one record, so 25 strokes pass the limit by 6.
  for (S32 i = 0; i < 25; i++)
    stroke("setHeight", 1, i, 0);
  EXPECT_EQ(mEditor->getUndoCount(), 19);
  // Scripts reach actions by index, so these lines pin the order of the list. An action put in
  // ahead of them would shift the numbers.
  EXPECT_EQ(callMethod(mEditor, {"getNumActions"}), "26");
  EXPECT_EQ(callMethod(mEditor, {"getActionName", "18"}), "deleteZone");
  EXPECT_EQ(callMethod(mEditor, {"getActionName", "10"}), "brushAdjustHeight");
  EXPECT_EQ(callMethod(mEditor, {"getActionName", "4"}), "raiseHeight");
}

// Dragging up along the plane facing the camera raises the brush points by
// the height gained; back at the press height they are as they were.
TEST_F(TerrainActionTest, BrushAdjustHeightFollowsTheMouse)
{
  ASSERT_NE(makeTerrain([](S32, S32) { return 10.0f; }), nullptr);
  // The camera matrix is static, shared state, and must be set before the press because the drag
  // plane faces the camera.
  EditTSCtrl::smCamMatrix.identity(); // looking along +y
  Point3F ground;
  ASSERT_TRUE(mEditor->gridToWorld(Point2I(20, 20), ground));
  Gui3DMouseEvent press;
  // The ray starts 50 above the ground, slightly off the grid point, and looks straight down, so
  // it meets the flat terrain at height 10.
  press.pos = ground + Point3F(0.1f, 0.1f, 50.0f);
  press.vec.set(0, 0, -1);
  Point3F hit;
  ASSERT_TRUE(mEditor->collide(press, hit));
  EXPECT_NEAR(hit.z, 10.0f, 1e-3f);

  ASSERT_TRUE(mEditor->setAction("brushAdjustHeight"));
  mEditor->setBrushSize(3, 3);
  mEditor->getBrush()->setPosition(Point2I(20, 20));
  mEditor->beginStroke(press);
  EXPECT_TRUE(mEditor->mBrushLocked);
  struct Step {
    F32 rise, expected;
  };
  // Each rise counts from the press height and not from the previous step. After -20, where 10 -
  // 20 is held at 0, a rise of 0 gives 10 again.
  const Step steps[] = {{5.0f, 15.0f}, {-20.0f, 0.0f}, {0.0f, 10.0f}, {2.5f, 12.5f}};
  for (const Step &s : steps) {
    Gui3DMouseEvent drag;
    // The ray starts 30 behind the press point and runs level along +y, so it crosses the plane at
    // exactly the press height plus the rise.
    drag.pos = hit + Point3F(0.0f, -30.0f, s.rise);
    drag.vec.set(0, 1, 0);
    mEditor->updateStroke(drag, true);
    EXPECT_NEAR(heightAt(21, 19), s.expected, 1e-3f) << s.rise;
    EXPECT_EQ(heightAt(22, 20), 10.0f) << "outside the brush";
  }
  mEditor->endStroke(press);
  // One undo takes back the whole drag, all four updates together.
  ASSERT_TRUE(mEditor->processUndo(false));
  EXPECT_EQ(heightAt(21, 19), 10.0f);
}

TEST_F(TerrainActionTest, ZonesFromScriptAndTheZoneActions)
{
  ASSERT_NE(makeTerrain(), nullptr);
  const std::string a = callMethod(mEditor, {"newZone", "meadow"});
  // A zone may be made without a name and still gets an id of its own.
  const std::string b = callMethod(mEditor, {"newZone"});
  EXPECT_NE(a, b);
  EXPECT_EQ(callMethod(mEditor, {"getZoneNum"}), "2");
  EXPECT_EQ(callMethod(mEditor, {"getZoneName", "0"}), "meadow");
  EXPECT_EQ(callMethod(mEditor, {"getZoneName", "2"}), "-1");
  EXPECT_EQ(callMethod(mEditor, {"getZoneId", "1"}), b);
  EXPECT_EQ(callMethod(mEditor, {"getActiveZone"}), "-1");

  stroke("paintZone", 2, 10, 10); // no active zone: nothing
  Zone *meadow = mTerrain->getFile()->zones->findByName("meadow");
  ASSERT_NE(meadow, nullptr);
  EXPECT_EQ(meadow->tiles.size(), 0);

  callMethod(mEditor, {"setActiveZone", "meadow"});
  EXPECT_EQ(callMethod(mEditor, {"getActiveZone"}), a);
  stroke("paintZone", 2, 10, 10);
  stroke("paintZone", 2, 10, 10); // painting twice adds nothing
  EXPECT_EQ(meadow->tiles.size(), 4);
  // Membership is kept on both sides, in the zone's tiles and in the square's zoneList, so
  // painting twice must not add a second entry to either.
  EXPECT_EQ(mTerrain->getFile()->findSquare(0, 11, 11)->zoneList.size(), 1);
  // This takes a single square out of the active zone and leaves the zone itself in place.
  stroke("deleteZone", 1, 11, 11);
  EXPECT_EQ(meadow->tiles.size(), 3);
  EXPECT_FALSE(meadow->contains(11, 11));
  EXPECT_EQ(mTerrain->getFile()->findSquare(0, 11, 11)->zoneList.size(), 0);

  EXPECT_EQ(callMethod(mEditor, {"getZoneVisible"}), "1");
  callMethod(mEditor, {"hideAllZones"});
  EXPECT_EQ(callMethod(mEditor, {"getZoneVisible", b}), "0");
  callMethod(mEditor, {"setZoneVisible", "true", b});
  EXPECT_EQ(callMethod(mEditor, {"getZoneVisible", b}), "1");

  // setActiveZone takes a name or an id. An unknown id does not keep the old choice but leaves no
  // zone active, so the zone must be chosen again before deleteActiveZone.
  callMethod(mEditor, {"setActiveZone", "999"});
  EXPECT_EQ(callMethod(mEditor, {"getActiveZone"}), "-1") << "no zone of that id";
  callMethod(mEditor, {"setActiveZone", a});
  callMethod(mEditor, {"deleteActiveZone"});
  EXPECT_EQ(callMethod(mEditor, {"getZoneNum"}), "1");
  EXPECT_EQ(callMethod(mEditor, {"getActiveZone"}), "-1");
  EXPECT_EQ(mTerrain->getFile()->findSquare(0, 10, 10)->zoneList.size(), 0) << "the squares forget the zone";
}

// What reaches the terrain is the modified bit; the base material is not
// written.
TEST_F(TerrainActionTest, SetMaterialGroupMarksTheSquaresModified)
{
  ASSERT_NE(makeTerrain(), nullptr);
  TerrainFile *file = mTerrain->getFile();
  mEditor->setDataField(StringTable->insert("materialGroup"), nullptr, "3");
  stroke("setMaterialGroup", 1, 12, 12);
  // The group was set to 3, so the 0 here shows that the stroke did not write it.
  EXPECT_EQ(file->baseMaterialMap[TerrainFile::pointIndex(12, 12)], 0);
  EXPECT_EQ(file->materialMap[TerrainFile::pointIndex(12, 12)].flags & 0x80, 0x80);
  ASSERT_TRUE(mEditor->processUndo(false));
  EXPECT_EQ(file->materialMap[TerrainFile::pointIndex(12, 12)].flags & 0x80, 0);
}

TEST_F(TerrainActionTest, TileSetsAreBoundedByIndexAndName)
{
  // The arguments are name, property, weight and index, with the index last.
  callMethod(mEditor, {"setTileSet", "grassy", "3", "0.5", "7"});
  EXPECT_EQ(callMethod(mEditor, {"getTSName", "7"}), "grassy");
  EXPECT_EQ(callMethod(mEditor, {"getTSProp", "7"}), "3");
  callMethod(mEditor, {"setTSWeight", "7", "2.5"});
  EXPECT_EQ(callMethod(mEditor, {"getTSWeight", "7"}), "2.5");
  callMethod(mEditor, {"setTileSet", "far", "1", "1", "8"}); // outside 0..7: nothing
  callMethod(mEditor, {"setTileSet", "neg", "1", "1", "-1"});
  EXPECT_EQ(callMethod(mEditor, {"getTSName", "8"}), "-1");
  const std::string longName(400, 'n');
  callMethod(mEditor, {"setTileSet", longName, "1", "1", "6"});
  // A name is cut to 255 characters, so 400 letters come back as the first 255.
  EXPECT_EQ(callMethod(mEditor, {"getTSName", "6"}), std::string(255, 'n'));
}

// A terrain that is added fills the entries of its named materials.
TEST_F(TerrainActionTest, AnAddedTerrainFillsTheTileSetsOfItsMaterials)
{
  // This must come before makeTerrain: the point is that adding the terrain replaces an entry that
  // is already filled, not just an unset one.
  callMethod(mEditor, {"setTileSet", "old", "7", "0.25", "0"});
  ASSERT_NE(makeTerrain(), nullptr);
  EXPECT_EQ(callMethod(mEditor, {"getTSName", "0"}), "grass");
  EXPECT_EQ(callMethod(mEditor, {"getTSProp", "0"}), "3");
  EXPECT_EQ(callMethod(mEditor, {"getTSWeight", "0"}), "1");
}

TEST_F(TerrainActionTest, DetailProbabilitiesAreChecked)
{
  EXPECT_EQ(callMethod(mEditor, {"getDetailProbabilities", "0"}), "100 0 0 0 0") << "before attaching";
  ASSERT_NE(makeTerrain(), nullptr);
  struct Case {
    std::vector<std::string> args;
    const char *after; // group 2
  };
  // The rows build on each other: a refused call leaves the values of the last accepted one. Five
  // whole numbers from 0 to 100 with a sum of 100 are accepted. The -10 and 110 row has the right
  // sum and fails on range alone.
  const Case cases[] = {
      {{"2", "10", "20", "30", "40", "0"}, "10 20 30 40 0"},
      {{"2", "50", "50", "1", "0", "0"}, "10 20 30 40 0"},   // sums to 101
      {{"2", "101", "0", "0", "0", "0"}, "10 20 30 40 0"},
      {{"2", "-10", "110", "0", "0", "0"}, "10 20 30 40 0"},
      {{"2", "50.5", "49.5", "0", "0", "0"}, "10 20 30 40 0"}, // not integers
      {{"2", "0", "0", "0", "0", "100"}, "0 0 0 0 100"},
      {{"8", "100", "0", "0", "0", "0"}, "0 0 0 0 100"},
      {{"-1", "100", "0", "0", "0", "0"}, "0 0 0 0 100"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args{"setDetailProbabilities"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    callMethod(mEditor, args);
    EXPECT_EQ(callMethod(mEditor, {"getDetailProbabilities", "2"}), c.after) << c.args[1];
  }
  EXPECT_EQ(mTerrain->getFile()->tileProbabilities[2][4], 100) << "the terrain holds the table";
  EXPECT_EQ(callMethod(mEditor, {"getDetailProbabilities", "8"}), "");
}

// Each mirror kind: a destination point takes its source's height, a point
// of the source half keeps its own, and undo gives the grid back.
TEST_F(TerrainActionTest, MirrorTerrainKinds)
{
  // On a map of 255 squares the last column and row follow the ones before.
  auto original = [](S32 x, S32 y) { return F32(std::min(x, 254)) + F32(std::min(y, 254)) / 256.0f * 8.0f; };
  // Heights are x + y / 32, or 32x + y in stored units, so a step in either direction shows.
  // Mirror 0 must turn the 340 at (10, 20) into the 555 of (10, 235).
  ASSERT_NE(makeTerrain(original), nullptr);
  TerrainFile *file = mTerrain->getFile();
  const std::vector<U16> before(file->heightMap, file->heightMap + TerrainFile::PointCount);
  auto raw = [&](S32 x, S32 y) { return before[size_t(TerrainFile::pointIndex(x, y))]; };
  struct Case {
    S32 index;
    Point2I dest, src; // dest takes src's height
    Point2I kept;      // a point of the source side
  };
  // A plain flip takes a coordinate c from 255 - c, as with 20 and 235. Kinds 1 and 5 swap x and
  // y, 3 does both, and 7 flips both axes. Kinds 4 to 7 copy the opposite way to 0 to 3.
  const Case cases[] = {
      {0, {10, 20}, {10, 235}, {10, 200}},  {1, {20, 10}, {10, 20}, {10, 20}},
      {2, {250, 7}, {5, 7}, {5, 7}},        {3, {200, 100}, {155, 55}, {10, 10}},
      {4, {10, 235}, {10, 20}, {10, 20}},   {5, {10, 20}, {20, 10}, {20, 10}},
      {6, {5, 7}, {250, 7}, {250, 7}},      {7, {10, 10}, {245, 245}, {200, 100}},
      {8, {10, 20}, {10, 235}, {10, 200}},  // as 0
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mirror " << c.index);
    callMethod(mEditor, {"mirrorTerrain", std::to_string(c.index)});
    EXPECT_EQ(file->heightMap[TerrainFile::pointIndex(c.dest.x, c.dest.y)], raw(c.src.x, c.src.y));
    EXPECT_EQ(file->heightMap[TerrainFile::pointIndex(c.kept.x, c.kept.y)], raw(c.kept.x, c.kept.y));
    // The undo that ends the previous case leaves a redo record, so from the second case on this
    // shows that a mirror drops it.
    EXPECT_EQ(mEditor->getRedoCount(), 0);
    // Undoing at once gives every case the same starting grid, which the heights saved in `before`
    // rely on.
    ASSERT_TRUE(mEditor->processUndo(false));
    EXPECT_EQ(std::vector<U16>(file->heightMap, file->heightMap + TerrainFile::PointCount), before);
  }
}

TEST_F(TerrainActionTest, MaterialNamesAndTheBaseMaterialStack)
{
  ASSERT_NE(makeTerrain(), nullptr);
  TerrainFile *file = mTerrain->getFile();
  callMethod(mEditor, {"setTerrainMaterials", "rock\nsnow"});
  // All eight slots are listed, each ended by a newline, so the unnamed ones show as bare
  // newlines.
  EXPECT_EQ(callMethod(mEditor, {"getTerrainMaterials"}), "rock\nsnow\n\n\n\n\n\n\n");
  EXPECT_EQ(callMethod(mEditor, {"getNumTextures"}), "2");
  callMethod(mEditor, {"setTerrainMaterials", "\nsnow"});
  EXPECT_EQ(callMethod(mEditor, {"getTextureName", "0"}), "snow") << "the first slot holding a name";
  EXPECT_EQ(callMethod(mEditor, {"getTextureName", "8"}), "");

  file->baseMaterialMap[77] = 3;
  // The push saves both the base material map and the slot names. The call after it overwrites the
  // map with 0 and slot 0 with the new name but leaves slot 1 alone.
  callMethod(mEditor, {"pushBaseMaterialInfo"});
  callMethod(mEditor, {"setLoneBaseMaterial", "mud"});
  EXPECT_EQ(file->baseMaterialMap[77], 0);
  EXPECT_STREQ(file->materialNames[0], "mud");
  EXPECT_STREQ(file->materialNames[1], "snow");
  callMethod(mEditor, {"popBaseMaterialInfo"});
  EXPECT_EQ(file->baseMaterialMap[77], 3);
  // Slot 0 had no name at the time of the push, so the pop must clear "mud" and not only put names
  // back.
  EXPECT_EQ(file->materialNames[0], nullptr);
  callMethod(mEditor, {"popBaseMaterialInfo"}); // an empty stack does nothing
  EXPECT_EQ(file->baseMaterialMap[77], 3);

  stroke("setModified", 3, 9, 9);
  callMethod(mEditor, {"clearModifiedFlags"});
  EXPECT_EQ(file->materialMap[TerrainFile::pointIndex(9, 9)].flags & 0x80, 0);
}

} // namespace
