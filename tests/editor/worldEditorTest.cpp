// The world editor: callbacks of the mouse rules, picking against object
// boxes, snapping, the gizmo's hit test, drags, undo and redo, copy and
// paste, drop types, deleting, labels and the script interface.
#include <cmath>
#include <cstring>

#include "console/core/consoleRegistration.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "editor/worldEditor.h"
#include "gui/controls/guiTreeViewCtrl.h"
#include "editorTestUtil.h"
#include "gameBaseTestEnv.h"

// A scene object with a 2 x 2 x 2 box round its origin.
class EdBox : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(EdBox);
  EdBox()
  {
    mTypeMask = 0x1000;
    mObjBox = Box3F(-1, -1, -1, 1, 1, 1);
  }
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
};
IMPLEMENT_CONOBJECT(EdBox);

// A world editor whose gizmo looks from a camera the case places.
class CamWorldEditor : public WorldEditor {
  typedef WorldEditor Parent;

public:
  DECLARE_CONOBJECT(CamWorldEditor);
  bool gizmoCamera(MatrixF *out) override
  {
    out->identity();
    out->setPosition(camera);
    return true;
  }
  static Point3F camera;
};
Point3F CamWorldEditor::camera(5, -50, 5);
IMPLEMENT_CONOBJECT(CamWorldEditor);

namespace {

class WorldEditorTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    // The picks see every object of the server container: a terrain another
    // case left there goes first.
    std::vector<SimObject *> left;
    for (SceneObject *o = gServerContainer.getFirstObject(); o; o = gServerContainer.getNextObject(o))
      if (o->isProperlyAdded())
        left.push_back(o);
    for (SimObject *o : left)
      o->deleteObject();
    if (!TextureManager::isCreated())
      TextureManager::create();
    for (const char *name : {"we/select", "we/default", "we/locked"})
      mHandles.emplace_back(name, new GBitmap(4, 4), TexPlain);
    eval("if (!isObject(GuiDefaultProfile)) new GuiControlProfile(GuiDefaultProfile);");
    for (const char *cursor : {"EditorHandCursor", "EditorRotateCursor", "EditorMoveCursor", "EditorArrowCursor",
                               "DefaultCursor"})
      eval(std::string("if (!isObject(") + cursor + ")) new GuiCursor(" + cursor + ");");
    Lines lines;
    eval("new WorldEditor(TestWE) { profile = GuiDefaultProfile; extent = \"400 300\";"
         "  selectHandle = \"we/select\"; defaultHandle = \"we/default\"; lockedHandle = \"we/locked\"; };"
         "$log = \"\";"
         "function TestWE::onSelect(%this, %o) { $log = $log @ \"select \" @ %o.getName() @ \";\"; }"
         "function TestWE::onUnSelect(%this, %o) { $log = $log @ \"unselect \" @ %o.getName() @ \";\"; }"
         "function TestWE::onClearSelection(%this) { $log = $log @ \"clear;\"; }"
         "function TestWE::onClick(%this, %o) { $log = $log @ \"click \" @ %o.getName() @ \";\"; }"
         "function TestWE::onDblClick(%this, %o) { $log = $log @ \"dbl \" @ %o.getName() @ \";\"; }"
         "function TestWE::onEndDrag(%this, %o) { $log = $log @ \"enddrag \" @ %o.getName() @ \";\"; }"
         "function TestWE::onPaste(%this, %o) { $log = $log @ \"paste;\"; }"
         "function LoadPortraitCamera(%id) { $portrait = %id; }");
    mEditor = dynamic_cast<WorldEditor *>(Sim::findObject("TestWE"));
    std::string said;
    for (const std::string &line : lines.lines())
      said += line + "\n";
    ASSERT_NE(mEditor, nullptr) << said;
  }
  void TearDown() override
  {
    if (mEditor)
      mEditor->deleteObject();
    // Every box a case made, named or not (pasted ones too).
    std::vector<SimObject *> boxes;
    for (SceneObject *o = gServerContainer.getFirstObject(); o; o = gServerContainer.getNextObject(o))
      if (dynamic_cast<EdBox *>(o))
        boxes.push_back(o);
    for (SimObject *o : boxes)
      o->deleteObject();
    mHandles.clear();
    GameSimTest::TearDown();
  }
  EdBox *box(const char *name, const Point3F &at)
  {
    EdBox *b = new EdBox;
    MatrixF mat(true);
    mat.setPosition(at);
    b->setTransform(mat);
    b->registerObjectWithName(name);
    return b;
  }
  // A ray straight down onto the point from 100 units above.
  Gui3DMouseEvent downAt(const Point3F &p, S32 x = 0, S32 y = 0, U8 modifier = 0, U8 clicks = 1)
  {
    Gui3DMouseEvent e;
    e.pos = p + Point3F(0, 0, 100);
    e.vec.set(0, 0, -1);
    e.mousePoint.set(x, y);
    e.modifier = modifier;
    e.mouseClickCount = clicks;
    return e;
  }
  std::string log() { return Con::getVariable("$log"); }
  void clearLog() { Con::setVariable("$log", ""); }

  WorldEditor *mEditor = nullptr;
  std::vector<TextureHandle> mHandles;
};

TEST_F(WorldEditorTest, FieldsAndModes)
{
  EXPECT_EQ(eval("return TestWE.dropType;"), "screenCenter");
  EXPECT_EQ(eval("return TestWE.objTextFormat;"), "$id$: $name$");
  EXPECT_EQ(eval("return TestWE.gridSize;"), "10 10 10");
  EXPECT_EQ(eval("return TestWE.undoLimit;"), "40");
  eval("TestWE.setMode(ROTATE);");
  EXPECT_EQ(eval("return TestWE.getMode();"), "rotate");
  Lines lines;
  eval("TestWE.setMode(spin);");
  EXPECT_TRUE(lines.contains("worldEditor.setMode: invalid mode 'spin'"));
  EXPECT_EQ(eval("return TestWE.getMode();"), "rotate");
  // The next mouse move sets the mode from the modifier keys again.
  mEditor->on3DMouseMove(downAt(Point3F(500, 500, 0), 0, 0, 0x30 | 0x0C));
  EXPECT_EQ(eval("return TestWE.getMode();"), "scale");
  mEditor->on3DMouseMove(downAt(Point3F(500, 500, 0)));
  EXPECT_EQ(eval("return TestWE.getMode();"), "move");
}

TEST_F(WorldEditorTest, PressRulesCallTheScripts)
{
  box("WeA", Point3F(10, 10, 0));
  box("WeB", Point3F(20, 10, 0));
  // A press on A selects it, then clicks it.
  mEditor->on3DMouseDown(downAt(Point3F(10, 10, 0)));
  mEditor->on3DMouseUp(downAt(Point3F(10, 10, 0)));
  EXPECT_EQ(log(), "select WeA;click WeA;");
  EXPECT_EQ(Con::getVariable("$portrait"), std::string("0"));
  // Shift adds B; a plain press on selected A keeps both and clicks again.
  clearLog();
  mEditor->on3DMouseDown(downAt(Point3F(20, 10, 0), 0, 0, 0x01));
  mEditor->on3DMouseUp(downAt(Point3F(20, 10, 0)));
  mEditor->on3DMouseDown(downAt(Point3F(10, 10, 0), 0, 0, 0, 2));
  mEditor->on3DMouseUp(downAt(Point3F(10, 10, 0)));
  EXPECT_EQ(log(), "select WeB;click WeB;dbl WeA;");
  EXPECT_EQ(mEditor->selection().size(), 2);
  // Shift on a selected object removes it.
  clearLog();
  mEditor->on3DMouseDown(downAt(Point3F(20, 10, 0), 0, 0, 0x01));
  mEditor->on3DMouseUp(downAt(Point3F(20, 10, 0)));
  EXPECT_EQ(log(), "unselect WeB;click WeB;");
  // A press on B alone: every selected object is unselected first.
  clearLog();
  mEditor->on3DMouseDown(downAt(Point3F(20, 10, 0)));
  mEditor->on3DMouseUp(downAt(Point3F(20, 10, 0)));
  EXPECT_EQ(log(), "unselect WeA;select WeB;click WeB;");
  // Empty space clears without callbacks and starts a rectangle; its release
  // clears with "onClearSelection" and keeps no plain scene object.
  clearLog();
  mEditor->on3DMouseDown(downAt(Point3F(500, 500, 0)));
  EXPECT_TRUE(mEditor->isDragSelecting());
  EXPECT_EQ(mEditor->selection().size(), 0);
  mEditor->dragSelection().addObject(static_cast<SceneObject *>(Sim::findObject("WeA")));
  mEditor->on3DMouseUp(downAt(Point3F(500, 500, 0)));
  EXPECT_EQ(log(), "clear;");
  EXPECT_EQ(mEditor->selection().size(), 0);
  // A locked selection refuses changes but still clicks.
  clearLog();
  eval("TestWE.selectionLocked = true;");
  mEditor->on3DMouseDown(downAt(Point3F(10, 10, 0)));
  mEditor->on3DMouseUp(downAt(Point3F(10, 10, 0)));
  EXPECT_EQ(log(), "click WeA;");
  EXPECT_EQ(mEditor->selection().size(), 0);
}

TEST_F(WorldEditorTest, PickingAndTheIgnoreList)
{
  EdBox *a = box("WeA", Point3F(0, 0, 0));
  box("WeB", Point3F(0, 0, 5));
  WorldEditor::HitInfo hit;
  // The nearest box wins: B lies above A.
  ASSERT_TRUE(mEditor->collide(downAt(Point3F(0.5f, 0, 0)), hit));
  EXPECT_STREQ(hit.obj->getName(), "WeB");
  EXPECT_NEAR(hit.pos.z, 6.0f, 1e-4f);
  EXPECT_FALSE(mEditor->collide(downAt(Point3F(3, 0, 0)), hit));
  // A shorter ray misses.
  eval("TestWE.projectDistance = 50;");
  EXPECT_FALSE(mEditor->collide(downAt(Point3F(0, 0, 0)), hit));
  eval("TestWE.projectDistance = 2000;");
  // Ignored classes cannot be selected by press or by script.
  eval("TestWE.ignoreObjClass(EdBox);");
  EXPECT_TRUE(mEditor->objClassIgnored(a));
  mEditor->on3DMouseDown(downAt(Point3F(0, 0, 0)));
  mEditor->on3DMouseUp(downAt(Point3F(0, 0, 0)));
  eval("TestWE.selectObject(WeA);");
  EXPECT_EQ(mEditor->selection().size(), 0);
  eval("TestWE.clearIgnoreList();");
  EXPECT_FALSE(mEditor->objClassIgnored(a));
  // Inverted with no record: every object is ignored.
  eval("TestWE.toggleIgnoreList = true; TestWE.clearIgnoreList();");
  EXPECT_TRUE(mEditor->objClassIgnored(a));
}

// The overlay holds every selected object inside the mission area; what the
// area cannot hold on an axis (the terrain's endless box, a wide sea) keeps
// its place on that axis.
TEST_F(WorldEditorTest, TheMissionAreaHoldsOnlyWhatFitsInIt)
{
  eval("new ScriptObject(MissionArea) { area = \"-100 -100 200 200\"; };");
  struct Case {
    const char *what;
    Box3F box;
    Point3F at, after;
  };
  const Case cases[] = {
      {"inside", Box3F(-1, -1, -1, 1, 1, 1), Point3F(10, 20, 3), Point3F(10, 20, 3)},
      {"beyond +x", Box3F(-1, -1, -1, 1, 1, 1), Point3F(150, 0, 0), Point3F(99, 0, 0)},
      {"beyond -y", Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, -150, 0), Point3F(0, -99, 0)},
      {"endless", Box3F(-1e10f, -1e10f, -1e10f, 1e10f, 1e10f, 1e10f), Point3F(-512, -512, 0), Point3F(-512, -512, 0)},
      {"wide in x", Box3F(-150, -5, -1, 150, 5, 1), Point3F(30, 150, 0), Point3F(30, 95, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EdBox *b = box("WeClamp", c.at);
    b->setObjBox(c.box);
    b->resetWorldBox();
    b->clampToMissionArea();
    EXPECT_NEAR((b->getPosition() - c.after).len(), 0.0f, 1e-3f);
    b->deleteObject();
  }
  eval("MissionArea.delete();");
}

// An onSelect that deletes the object, or the editor itself, leaves no
// freed object in the selection, by script or by a press.
TEST_F(WorldEditorTest, AnOnSelectThatDeletesLeavesNothingBehind)
{
  eval("function TestWE::onSelect(%this, %o) { %o.delete(); }");
  box("WeA", Point3F(0, 0, 0));
  eval("TestWE.selectObject(WeA);");
  EXPECT_EQ(eval("return isObject(WeA) @ TestWE.getSelectionSize();"), "00");
  eval("TestWE.copySelection();");
  box("WeB", Point3F(10, 10, 0));
  mEditor->on3DMouseDown(downAt(Point3F(10, 10, 0)));
  mEditor->on3DMouseDragged(downAt(Point3F(12, 10, 0), 10, 0));
  mEditor->on3DMouseUp(downAt(Point3F(12, 10, 0), 10, 0));
  EXPECT_EQ(eval("return isObject(WeB) @ TestWE.getSelectionSize();"), "00");

  eval("function TestWE::onSelect(%this, %o) { %this.delete(); }");
  box("WeC", Point3F(0, 0, 0));
  eval("TestWE.selectObject(WeC);");
  EXPECT_EQ(eval("return isObject(TestWE) @ isObject(WeC);"), "01");
  mEditor = nullptr;
  eval("WeC.delete();");
}

TEST_F(WorldEditorTest, SnappingTable)
{
  struct Case {
    F32 value, step, expected;
  };
  const Case cases[] = {{12, 10, 10}, {16, 10, 20}, {15, 10, 10},  {-16, 10, -20},
                        {-14, 10, -10}, {7, 0, 7},  {22.9f, 15, 30}, {-15, 10, -10}};
  for (const Case &c : cases)
    EXPECT_NEAR(WorldEditor::snapFloat(c.value, c.step), c.expected, 1e-4f) << c.value << " by " << c.step;
  EXPECT_EQ(mEditor->snapToGrid(Point3F(12, 16, 3)), Point3F(12, 16, 3));
  eval("TestWE.snapToGrid = true; TestWE.gridSize = \"10 5 0\";");
  EXPECT_EQ(mEditor->snapToGrid(Point3F(12, 16, 3)), Point3F(10, 15, 3));
}

TEST_F(WorldEditorTest, PlanarAndVerticalDragsWithUndoAndRedo)
{
  EdBox *a = box("WeA", Point3F(10, 10, 0));
  mEditor->on3DMouseDown(downAt(Point3F(10, 10, 0)));
  mEditor->on3DMouseUp(downAt(Point3F(10, 10, 0)));
  clearLog();
  // A press on the selected object drags it on the plane at the hit height
  // (the top of its box): a grab of an already selected object keeps no
  // offset.
  mEditor->on3DMouseDown(downAt(Point3F(10, 10, 0), 100, 100));
  mEditor->on3DMouseDragged(downAt(Point3F(14, 13, 0), 110, 100));
  mEditor->on3DMouseUp(downAt(Point3F(14, 13, 0), 110, 100));
  EXPECT_NEAR((a->getPosition() - Point3F(14, 13, 1)).len(), 0.0f, 1e-3f);
  EXPECT_EQ(log(), "click WeA;enddrag WeA;");
  EXPECT_EQ(mEditor->undoList().size(), 1u);
  // Ctrl drags lift: 10 pixels to the left is 2 units up.
  mEditor->on3DMouseDown(downAt(Point3F(14, 13, 0), 100, 100, 0x04));
  mEditor->on3DMouseDragged(downAt(Point3F(14, 13, 0), 90, 100, 0x04));
  mEditor->on3DMouseUp(downAt(Point3F(14, 13, 0), 90, 100));
  EXPECT_NEAR(a->getPosition().z, 3.0f, 1e-3f);
  // Undo restores the state before each drag; redo the state after it.
  eval("TestWE.undo();");
  EXPECT_NEAR((a->getPosition() - Point3F(14, 13, 1)).len(), 0.0f, 1e-3f);
  eval("TestWE.undo();");
  EXPECT_NEAR((a->getPosition() - Point3F(10, 10, 0)).len(), 0.0f, 1e-3f);
  eval("TestWE.undo();"); // empty: nothing
  EXPECT_NEAR((a->getPosition() - Point3F(10, 10, 0)).len(), 0.0f, 1e-3f);
  eval("TestWE.redo();");
  EXPECT_NEAR((a->getPosition() - Point3F(14, 13, 1)).len(), 0.0f, 1e-3f);
  eval("TestWE.redo();");
  EXPECT_NEAR((a->getPosition() - Point3F(14, 13, 3)).len(), 0.0f, 1e-3f);
  eval("TestWE.undo();");
  EXPECT_NEAR((a->getPosition() - Point3F(14, 13, 1)).len(), 0.0f, 1e-3f);
  EXPECT_EQ(eval("return TestWE.isDirty;"), "1");
}

TEST_F(WorldEditorTest, APressThatChangesTheSelectionDoesNotDrag)
{
  EdBox *a = box("WeA", Point3F(10, 10, 0));
  mEditor->on3DMouseDown(downAt(Point3F(10, 10, 0), 100, 100));
  mEditor->on3DMouseDragged(downAt(Point3F(14, 13, 0), 110, 100));
  mEditor->on3DMouseUp(downAt(Point3F(14, 13, 0), 110, 100));
  EXPECT_NEAR((a->getPosition() - Point3F(10, 10, 0)).len(), 0.0f, 1e-4f);
  // A locked object blocks the drag of the whole selection.
  eval("TestWE.lockSelection(true);");
  mEditor->on3DMouseDown(downAt(Point3F(10, 10, 0), 100, 100));
  mEditor->on3DMouseDragged(downAt(Point3F(14, 13, 0), 110, 100));
  mEditor->on3DMouseUp(downAt(Point3F(14, 13, 0), 110, 100));
  EXPECT_NEAR((a->getPosition() - Point3F(10, 10, 0)).len(), 0.0f, 1e-4f);
  EXPECT_TRUE(a->isLocked());
}

TEST_F(WorldEditorTest, RotateAndScaleDrags)
{
  EdBox *a = box("WeA", Point3F(10, 10, 0));
  eval("TestWE.selectObject(WeA);");
  // Alt: rotate about z by 0.01 rad a pixel; snapped to 15 degrees.
  eval("TestWE.snapRotations = true;");
  mEditor->on3DMouseDown(downAt(Point3F(10, 10, 0), 100, 100, 0x10));
  mEditor->on3DMouseDragged(downAt(Point3F(10, 10, 0), 140, 100, 0x10));
  mEditor->on3DMouseUp(downAt(Point3F(10, 10, 0), 140, 100));
  EXPECT_NEAR(WorldEditor::eulerOf(a->getTransform()).z, F32(M_PI) / 6.0f, 1e-3f);
  EXPECT_NEAR((a->getPosition() - Point3F(10, 10, 0)).len(), 0.0f, 1e-3f);
  EXPECT_EQ(eval("return TestWE.getSelectionCentroid();"), "10 10 0");
}

TEST_F(WorldEditorTest, GizmoHitTestAndAxisMove)
{
  EdBox *a = box("WeA", Point3F(0, 0, 0));
  EdBox *b = box("WeB", Point3F(10, 0, 0));
  eval("TestWE.axisGizmoActive = true; TestWE.selectObject(WeA); TestWE.selectObject(WeB);");
  // No camera: no hit.
  EXPECT_FALSE(mEditor->collideAxisGizmo(downAt(Point3F(7, 0, 0)), 3));
  // Two objects: the gizmo shows the world axes at the box centre.
  mEditor->updateGizmo();
  EXPECT_EQ(mEditor->getGizmoCenter(), Point3F(5, 0, 0));
  EXPECT_EQ(mEditor->getGizmoAxisVector(0), Point3F(1, 0, 0));
  EXPECT_EQ(mEditor->getGizmoAxisVector(2), Point3F(0, 0, 1));
  // getSelectionCentroid is the position centroid.
  EXPECT_EQ(eval("return TestWE.getSelectionCentroid();"), "5 0 0");
  (void)a;
  (void)b;
}

TEST_F(WorldEditorTest, GizmoHitTestMoveSnapAndScale)
{
  eval("new CamWorldEditor(CamWE) { profile = GuiDefaultProfile; extent = \"400 300\"; axisGizmoActive = true;"
       "  selectHandle = \"we/select\"; defaultHandle = \"we/default\"; lockedHandle = \"we/locked\"; };");
  CamWorldEditor *ed = dynamic_cast<CamWorldEditor *>(Sim::findObject("CamWE"));
  ASSERT_NE(ed, nullptr);
  EdBox *a = box("WeA", Point3F(0, 0, 0));
  eval("CamWE.selectObject(WeA);");
  const Point3F cam = CamWorldEditor::camera;
  auto rayTo = [&](const Point3F &p, S32 x, U8 modifier = 0) {
    Gui3DMouseEvent e;
    e.pos = cam;
    e.vec = p - cam;
    e.vec.normalize();
    e.mousePoint.set(x, 100);
    e.modifier = modifier;
    e.mouseClickCount = 1;
    return e;
  };
  // The arrows are |camera - centre| x 200 / 400 long; halfway along each
  // the ray finds that axis, beside them nothing.
  const F32 length = (cam - Point3F(0, 0, 0)).len() * 200.0f / 400.0f;
  struct Case {
    Point3F aim;
    S32 axis;
  };
  // The y arrow points away from this camera: the ray to its middle crosses
  // the x arrow's plane by the centre, where the stem is the object's. Near
  // the centre no arrow is hit, so a press there drags the object.
  const Case cases[] = {{{length / 2, 0, 0}, 0},
                        {{0, length / 2, 0}, 1},
                        {{length / 10, 0, 0}, -1},
                        {{0, 0, length / 2}, 2},
                        {{length / 2, 0, length / 2}, -1},
                        {{-length / 2, 0, 0}, -1}};
  for (const Case &c : cases) {
    EXPECT_EQ(ed->collideAxisGizmo(rayTo(c.aim, 0), 3), c.axis >= 0) << c.axis;
    EXPECT_EQ(ed->getGizmoAxis(), c.axis);
  }
  // A building or character has no vertical arrow.
  WorldEditor::Hooks saved = WorldEditor::hooks();
  WorldEditor::hooks().isBuildingOrCharacter = [](SimObject *) { return true; };
  EXPECT_EQ(ed->gizmoAxisCount(), 2);
  EXPECT_FALSE(ed->collideAxisGizmo(rayTo(Point3F(0, 0, length / 2), 0), ed->gizmoAxisCount()));
  WorldEditor::hooks() = saved;

  // A drag on the x arrow: 10 pixels right is 2 units along x.
  EditTSCtrl::smCamMatrix.identity();
  const Point3F onX(length / 2, 0, 0);
  ed->on3DMouseDown(rayTo(onX, 100));
  ed->on3DMouseDragged(rayTo(onX, 110));
  ed->on3DMouseUp(rayTo(onX, 110));
  EXPECT_NEAR((a->getPosition() - Point3F(2, 0, 0)).len(), 0.0f, 1e-3f);
  // With the grid on (10) the drag snaps x only: 2 + 2 = 4 goes to 0.
  eval("CamWE.snapToGrid = true;");
  MatrixF at(true);
  at.setPosition(Point3F(2, 0, 3));
  a->setTransform(at);
  ed->on3DMouseDown(rayTo(Point3F(2 + length / 2, 0, 3), 100));
  ed->on3DMouseDragged(rayTo(Point3F(2 + length / 2, 0, 3), 110));
  ed->on3DMouseUp(rayTo(Point3F(2 + length / 2, 0, 3), 110));
  EXPECT_NEAR((a->getPosition() - Point3F(0, 0, 3)).len(), 0.0f, 1e-3f);
  eval("CamWE.snapToGrid = false;");
  a->setTransform(MatrixF(true));
  // Scale (Ctrl and Alt) on the x arrow: 50 pixels left is 1.5 times; the
  // factors keep every component within 0.1 .. 4000.
  const U8 scale = 0x04 | 0x10;
  ed->on3DMouseDown(rayTo(onX, 100, scale));
  ed->on3DMouseDragged(rayTo(onX, 50, scale));
  ed->on3DMouseUp(rayTo(onX, 50));
  EXPECT_NEAR(a->getScale().x, 1.5f, 1e-3f);
  EXPECT_NEAR(a->getScale().y, 1.0f, 1e-4f);
  ed->on3DMouseDown(rayTo(Point3F(length / 2 * 1.0f, 0, 0), 100, scale));
  ed->on3DMouseDragged(rayTo(onX, 100000, scale));
  ed->on3DMouseUp(rayTo(onX, 100000));
  EXPECT_NEAR(a->getScale().x, 0.1f, 1e-4f);
  ed->deleteObject();
}

TEST_F(WorldEditorTest, UndoLimitKeepsOneFewerStates)
{
  box("WeA", Point3F(0, 0, 0));
  eval("TestWE.selectObject(WeA); TestWE.undoLimit = 3;");
  for (S32 i = 0; i < 4; i++)
    eval("TestWE.addUndoState();");
  EXPECT_EQ(mEditor->undoList().size(), 2u);
  // A limit of 1 keeps the state just pushed.
  eval("TestWE.undoLimit = 1; TestWE.addUndoState();");
  EXPECT_EQ(mEditor->undoList().size(), 1u);
}

TEST_F(WorldEditorTest, CopyAndPasteRoundTrip)
{
  box("WeA", Point3F(3, 4, 5));
  eval("WeA.note = \"a \\\"quoted\\\"; value\"; TestWE.selectObject(WeA); TestWE.copySelection();"
       "TestWE.dropType = atCentroid;");
  EXPECT_EQ(eval("return TestWE.canPasteSelection();"), "1");
  ASSERT_EQ(mEditor->copyBuffer().size(), 1u);
  EXPECT_EQ(mEditor->copyBuffer()[0].rfind("return new EdBox(WeA) {", 0), 0u) << mEditor->copyBuffer()[0];
  // The copy keeps its name, so the paste is renamed by the test's group.
  eval("WeA.setName(\"\");");
  clearLog();
  eval("TestWE.pasteSelection();");
  EXPECT_EQ(log(), "paste;click WeA;");
  ASSERT_EQ(mEditor->selection().size(), 1);
  SceneObject *pasted = mEditor->selection()[0];
  EXPECT_STREQ(pasted->getName(), "WeA");
  EXPECT_NEAR((pasted->getPosition() - Point3F(3, 4, 5)).len(), 0.0f, 1e-4f);
  EXPECT_EQ(eval("return WeA.note;"), "a \"quoted\"; value");
}

TEST_F(WorldEditorTest, PasteRefusesAnythingButADeclaration)
{
  struct Case {
    const char *text;
    bool accepted;
  };
  const Case cases[] = {
      {"return new EdBox(A) {\n   position = \"1 2 3\";\n};\n", true},
      {"return new EdBox() {\n};\n", true},
      {"return new EdBox(A) {\n   note = \"x\\\";quit();//\";\n};\n", true},
      {"return new EdBox(A) {\n   new EdBox(B) {\n   };\n};\n", true},
      {"return new EdBox(A) {\n   position = \"1 2 3\";\n};\nquit();\n", false},
      {"return new EdBox(A) {\n   position = quit();\n};\n", false},
      {"return new EdBox(A) {\n   x;quit();// = \"1\";\n};\n", false},
      {"quit();", false},
      {"return new EdBox(A) {\n   position = \"1\" @ quit();\n};\n", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(WorldEditor::isPasteText(c.text), c.accepted) << c.text;
}

TEST_F(WorldEditorTest, DropTypes)
{
  EdBox *a = box("WeA", Point3F(10, 10, 10));
  eval("TestWE.selectObject(WeA);");
  EditTSCtrl::smCamPos.set(100, 200, 50);
  struct Case {
    const char *type;
    Point3F expected;
  };
  const Case cases[] = {{"atOrigin", {0, 0, 0}},
                        {"atCamera", {100, 200, 50}},
                        {"belowCamera", {100, 200, 35}},
                        {"atCentroid", {100, 200, 35}},
                        // No terrain below: the object goes to the camera.
                        {"toGround", {100, 200, 50}}};
  for (const Case &c : cases) {
    eval(std::string("TestWE.dropType = ") + c.type + "; TestWE.dropSelection();");
    EXPECT_NEAR((a->getPosition() - c.expected).len(), 0.0f, 1e-3f) << c.type;
  }
}

TEST_F(WorldEditorTest, ToGroundMovesOnlyTheObjectWhoseRayMissed)
{
  EdBox *ground = new EdBox;
  ground->setTypeMask(0x20);
  ground->registerObjectWithName("WeC");
  EdBox *a = box("WeA", Point3F(0, 0, 10));
  EdBox *b = box("WeB", Point3F(50, 0, 10));
  EditTSCtrl::smCamPos.set(0, 0, 100);
  eval("TestWE.dropType = toGround; TestWE.selectObject(WeA); TestWE.selectObject(WeB); TestWE.dropSelection();");
  // A meets the ground box's underside on the upward ray; B (over nothing) is offset towards the
  // camera, A is not moved again.
  EXPECT_NEAR((a->getPosition() - Point3F(0, 0, -1)).len(), 0.0f, 1e-3f);
  EXPECT_NEAR((b->getPosition() - Point3F(25, 0, 100)).len(), 0.0f, 1e-3f);
}

TEST_F(WorldEditorTest, DeleteHideAndScriptQueries)
{
  box("WeA", Point3F(0, 0, 0));
  box("WeB", Point3F(5, 0, 0));
  eval("TestWE.selectObject(WeA); TestWE.selectObject(WeB);");
  EXPECT_EQ(eval("return TestWE.getSelectionSize();"), "2");
  EXPECT_EQ(eval("return TestWE.getSelectedObject(1) == WeB.getId();"), "1");
  Lines lines;
  EXPECT_EQ(eval("return TestWE.getSelectedObject(2);"), "-1");
  EXPECT_EQ(eval("return TestWE.getSelectedObject(-1);"), "-1");
  EXPECT_TRUE(lines.contains("WorldEditor::getSelectedObject: invalid object index"));
  // Without client ghosts hiding changes nothing.
  eval("TestWE.hideSelection(true);");
  EXPECT_FALSE(Sim::findObject("WeA")->isHidden());
  // The god camera rule: an object the hook keeps stays selected.
  WorldEditor::Hooks saved = WorldEditor::hooks();
  WorldEditor::hooks().isGodCamera = [](SimObject *o) { return o->getName() && !std::strcmp(o->getName(), "WeA"); };
  eval("TestWE.deleteSelection();");
  WorldEditor::hooks() = saved;
  EXPECT_EQ(eval("return isObject(WeA) @ isObject(WeB);"), "10");
  EXPECT_EQ(eval("return TestWE.getSelectionSize();"), "1");
  eval("TestWE.unselectObject(WeA);");
  EXPECT_EQ(eval("return TestWE.getSelectionSize();"), "0");
}

// A chain of three pieces, WeA the first: picking any piece selects the
// first, and deleting hands the chain to its own removal after every piece
// left the grids.
TEST_F(WorldEditorTest, ChainsSelectAndDeleteAsAWhole)
{
  static std::string calls;
  calls.clear();
  box("WeA", Point3F(0, 0, 0));
  box("WeB", Point3F(5, 0, 0));
  box("WeC", Point3F(10, 0, 0));
  WorldEditor::Hooks saved = WorldEditor::hooks();
  WorldEditor::Hooks &h = WorldEditor::hooks();
  h.isGameObj = [](SimObject *) { return true; };
  h.isChainObj = [](SimObject *o) { return o->getName() && o->getName()[0] == 'W'; };
  h.firstPiece = [](SimObject *) { return static_cast<SceneObject *>(Sim::findObject("WeA")); };
  h.nextPiece = [](SimObject *o) -> SceneObject * {
    const std::string name = o->getName();
    return static_cast<SceneObject *>(Sim::findObject(name == "WeA" ? "WeB" : name == "WeB" ? "WeC" : "none"));
  };
  h.removeFromGrids = [](SimObject *o) { calls += std::string("off ") + o->getName() + ";"; };
  h.deleteChain = [](SimObject *o) {
    calls += std::string("chain ") + o->getName() + ";";
    for (const char *name : {"WeA", "WeB", "WeC"})
      if (SimObject *piece = Sim::findObject(name))
        piece->deleteObject();
  };
  mEditor->on3DMouseDown(downAt(Point3F(10, 0, 0)));
  mEditor->on3DMouseUp(downAt(Point3F(10, 0, 0)));
  EXPECT_EQ(log(), "select WeA;click WeC;");
  ASSERT_EQ(mEditor->selection().size(), 1);
  eval("TestWE.deleteSelection();");
  WorldEditor::hooks() = saved;
  EXPECT_EQ(calls, "off WeA;off WeB;off WeC;chain WeA;");
  EXPECT_EQ(eval("return isObject(WeA) @ isObject(WeB) @ isObject(WeC);"), "000");
  EXPECT_EQ(mEditor->selection().size(), 0);
}

TEST_F(WorldEditorTest, JustCreatedObjectsIgnorePresses)
{
  box("WeA", Point3F(0, 0, 0));
  eval("TestWE.onCreateMyObj(WeA);");
  EXPECT_FALSE(mEditor->isJustCreated()); // not a game object
  WorldEditor::Hooks saved = WorldEditor::hooks();
  WorldEditor::hooks().isGameObj = [](SimObject *) { return true; };
  eval("TestWE.onCreateMyObj(WeA); TestWE.selectObject(WeA);");
  EXPECT_TRUE(mEditor->isJustCreated());
  clearLog();
  mEditor->on3DMouseDown(downAt(Point3F(0, 0, 0)));
  EXPECT_EQ(log(), "");
  eval("TestWE.deleteSelection();");
  WorldEditor::hooks() = saved;
  EXPECT_FALSE(mEditor->isJustCreated());
  EXPECT_EQ(eval("return isObject(WeA);"), "0");
}

// A just-created object follows the terrain point under the mouse; a press
// on the terrain sets it down there and ends the placing, so later moves
// leave it and later presses select as usual.
class WorldEditorPlacingTest : public TerrainEditorTest {
protected:
  void SetUp() override
  {
    TerrainEditorTest::SetUp();
    if (!TextureManager::isCreated())
      TextureManager::create();
    for (const char *name : {"we/select", "we/default", "we/locked"})
      mHandles.emplace_back(name, new GBitmap(4, 4), TexPlain);
  }
  void TearDown() override
  {
    mHandles.clear();
    TerrainEditorTest::TearDown();
  }
  std::vector<TextureHandle> mHandles;
};

TEST_F(WorldEditorPlacingTest, ANewObjectFollowsTheMouseUntilAPressSetsItDown)
{
  ASSERT_NE(makeTerrain([](S32 x, S32 y) { return F32(x) / 8.0f + F32(y) / 16.0f; }), nullptr);
  eval("if (!isObject(GuiDefaultProfile)) new GuiControlProfile(GuiDefaultProfile);");
  for (const char *cursor : {"EditorHandCursor", "EditorRotateCursor", "EditorMoveCursor", "DefaultCursor"})
    eval(std::string("if (!isObject(") + cursor + ")) new GuiCursor(" + cursor + ");");
  eval("new WorldEditor(PlaceWE) { profile = GuiDefaultProfile; extent = \"400 300\";"
       "  selectHandle = \"we/select\"; defaultHandle = \"we/default\"; lockedHandle = \"we/locked\"; };"
       "$log = \"\";"
       "function PlaceWE::onPlaceMyObj(%this, %o) { $log = $log @ \"placed \" @ %o.getName() @ \";\"; }"
       "function PlaceWE::onClick(%this, %o) { $log = $log @ \"click \" @ %o.getName() @ \";\"; }"
       "function PlaceWE::onEndDrag(%this, %o) { $log = $log @ \"enddrag \" @ %o.getName() @ \";\"; }");
  auto *editor = dynamic_cast<WorldEditor *>(Sim::findObject("PlaceWE"));
  ASSERT_NE(editor, nullptr);
  // A rectangle dragged on the ground first: its stroke leaves no drag for
  // the press that sets the new object down.
  eval("PlaceWE.ignoreObjClass(TerrainBlock);");
  {
    Gui3DMouseEvent event;
    ASSERT_TRUE(mEditor->gridToWorld(Point2I(5, 5), event.pos));
    event.pos.z += 100;
    event.vec.set(0, 0, -1);
    editor->on3DMouseDown(event);
    event.mousePoint.set(40, 30);
    editor->on3DMouseDragged(event);
    editor->on3DMouseUp(event);
  }
  eval("PlaceWE.clearIgnoreList();");
  EdBox *house = new EdBox;
  ASSERT_TRUE(house->registerObjectWithName("WeHouse"));
  WorldEditor::Hooks saved = WorldEditor::hooks();
  WorldEditor::hooks().isGameObj = [](SimObject *) { return true; };
  eval("PlaceWE.selectObject(WeHouse); PlaceWE.onCreateMyObj(WeHouse);");
  ASSERT_TRUE(editor->isJustCreated());

  struct Step {
    bool press;
    Point2I over;    // the grid point under the mouse
    Point2I at;      // where the object stands after
    bool placing;    // still following the mouse
    const char *log; // callbacks of the step
  };
  const Step steps[] = {
      {false, {10, 20}, {10, 20}, true, ""},
      {false, {30, 44}, {30, 44}, true, ""},
      {true, {50, 60}, {50, 60}, false, "placed WeHouse;"},
      {false, {70, 80}, {50, 60}, false, ""},
      {true, {50, 60}, {50, 60}, false, "click "}, // the terrain or the house, as picked
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << (s.press ? "press" : "move") << " over " << s.over.x << " " << s.over.y);
    Point3F over, at;
    ASSERT_TRUE(mEditor->gridToWorld(s.over, over));
    ASSERT_TRUE(mEditor->gridToWorld(s.at, at));
    Gui3DMouseEvent event;
    event.pos = over + Point3F(0, 0, 100);
    event.vec.set(0, 0, -1);
    event.mouseClickCount = 1;
    Con::setVariable("$log", "");
    if (s.press) {
      editor->on3DMouseDown(event);
      editor->on3DMouseUp(event);
    } else
      editor->on3DMouseMove(event);
    EXPECT_NEAR((house->getPosition() - at).len(), 0.0f, 1e-3f);
    EXPECT_EQ(editor->isJustCreated(), s.placing);
    const std::string log = Con::getVariable("$log");
    // The last press picks the terrain or the house: only its start is fixed.
    const bool picked = !std::strcmp(s.log, "click ");
    EXPECT_EQ(picked ? log.substr(0, std::strlen(s.log)) : log, s.log);
  }
  WorldEditor::hooks() = saved;
  editor->deleteObject();
  house->deleteObject();
}

TEST_F(WorldEditorTest, PortraitCameraFromPressesAndTheTreeView)
{
  box("WeA", Point3F(0, 0, 0));
  WorldEditor::Hooks saved = WorldEditor::hooks();
  WorldEditor::hooks().isPortraitCamera = [](SimObject *o) { return o->getName() && !std::strcmp(o->getName(), "WeA"); };
  eval("TestWE.selectObject(WeA); $portrait = \"\";");
  // A tree view inside the editor tells it when an item is clicked.
  ASSERT_NE(GuiTreeViewCtrl::smLoadPortraitCamera, nullptr);
  GuiTreeViewCtrl::smLoadPortraitCamera(mEditor);
  EXPECT_EQ(eval("return $portrait == WeA.getId();"), "1");
  // Nothing selected: a release still loads "0".
  eval("TestWE.clearSelection();");
  mEditor->on3DMouseUp(downAt(Point3F(500, 500, 0)));
  WorldEditor::hooks() = saved;
  EXPECT_EQ(Con::getVariable("$portrait"), std::string("0"));
}

TEST_F(WorldEditorTest, LabelExpansion)
{
  EdBox *a = box("Tower", Point3F(0, 0, 0));
  struct Case {
    const char *format;
    std::string expected;
  };
  const std::string id = std::to_string(a->getId());
  const Case cases[] = {{"$id$/$name$", id + "/Tower"}, {"$bogus$x", "x"}, {"a$id", "a"},
                        {"$class$", "EdBox"},          {"plain", "plain"}};
  for (const Case &c : cases)
    EXPECT_EQ(WorldEditor::expandObjectText(a, c.format), c.expected) << c.format;
  a->deleteObject();
}

} // namespace
