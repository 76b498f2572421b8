// The GUI editor: selection, moving and resizing through the canvas's input
// routing, justify, the clipboard and the editor-mode switch.
#include <cstdio>

#include "gui/editor/guiEditCtrl.h"
#include "guiTestUtil.h"
#include "platform/platformFile.h"

class GuiEditorTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    eval("new GuiControl(EditScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiControl(Content) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "    new GuiControl(B1) { Profile = \"ModalProfile\"; Position = \"100 100\"; Extent = \"50 20\"; MinExtent = \"20 10\"; };"
         "    new GuiControl(B2) { Profile = \"ModalProfile\"; Position = \"200 100\"; Extent = \"40 40\"; };"
         "    new GuiControl(B3) { Profile = \"ModalProfile\"; Position = \"400 400\"; Extent = \"30 30\"; }; };"
         "  new GuiEditCtrl(Editor) { Profile = \"TabProfile\"; Extent = \"800 600\"; }; };"
         "$log = \"\";"
         "function Editor::onClearSelected(%this) { $log = $log @ \"clear;\"; }"
         "function Editor::onAddSelected(%this, %id) { $log = $log @ \"add \" @ %id.getName() @ \";\"; }"
         "function Editor::onRemoveSelected(%this, %id) { $log = $log @ \"remove \" @ %id.getName() @ \";\"; }"
         "function Editor::onSelect(%this, %id) { $log = $log @ \"select \" @ %id.getName() @ \";\"; }"
         "function Editor::onDelete(%this) { $log = $log @ \"delete;\"; }");
    mCanvas->setContent(find<GuiControl>("EditScreen"));
    editor = find<GuiEditCtrl>("Editor");
    eval("Editor.setRoot(Content); $log = \"\";");
  }
  std::string log()
  {
    std::string s = eval("return $log;");
    eval("$log = \"\";");
    return s;
  }
  void press(S32 x, S32 y, U8 modifier = 0)
  {
    moveTo(x, y);
    buttonWith(InputAction::Make, modifier);
  }
  // A mouse move with modifier keys held.
  void moveWith(S32 x, S32 y, U8 modifier)
  {
    InputEvent event;
    event.deviceType = InputDevice::Mouse;
    event.modifier = modifier;
    event.objectType = InputObject::XAxis;
    event.value = F32(x - mCanvas->getCursorPos().x);
    mCanvas->processInputEvent(&event);
    event.objectType = InputObject::YAxis;
    event.value = F32(y - mCanvas->getCursorPos().y);
    mCanvas->processInputEvent(&event);
  }
  void release(U8 modifier = 0) { buttonWith(InputAction::Break, modifier); }
  void buttonWith(U8 action, U8 modifier)
  {
    InputEvent event;
    event.deviceType = InputDevice::Mouse;
    event.objectType = InputObject::Button;
    event.objectInstance = U16(KeyCode::FirstButton);
    event.action = action;
    event.modifier = modifier;
    event.value = action == InputAction::Make ? 1.0f : 0.0f;
    mCanvas->processInputEvent(&event);
  }
  GuiControl *ctrl(const char *name) { return find<GuiControl>(name); }
  GuiEditCtrl *editor = nullptr;
};

TEST_F(GuiEditorTest, ClicksSelectShiftClicksAddAndRemove)
{
  struct Case {
    S32 x, y;
    U8 modifier;
    const char *log, *selected;
  };
  const Case cases[] = {
      {110, 110, 0, "clear;add B1;select B1;", "B1"},
      {210, 110, 1, "add B2;", "B1 B2"},   // shift adds a sibling
      {115, 105, 1, "remove B1;select B2;", "B2"}, // shift on a selected one removes it
      {410, 410, 0, "clear;add B3;select B3;", "B3"},
  };
  for (const Case &c : cases) {
    press(c.x, c.y, c.modifier);
    release(c.modifier);
    EXPECT_EQ(log(), c.log) << c.x << "," << c.y;
    std::string names;
    for (GuiControl *s : editor->getSelection())
      names += std::string(names.empty() ? "" : " ") + s->getName();
    EXPECT_EQ(names, c.selected);
  }
  // getSelected: ids in selection order, each with a trailing blank.
  eval("Editor.addSelection(B1);");
  EXPECT_EQ(eval("return Editor.getSelected();"),
            std::to_string(ctrl("B3")->getId()) + " " + std::to_string(ctrl("B1")->getId()) + " ");
}

TEST_F(GuiEditorTest, ARubberBandSelectsOnlyChildrenWhollyInside)
{
  press(90, 90); // the add set's empty area
  EXPECT_EQ(editor->getMouseMode(), GuiEditCtrl::DragSelecting);
  moveTo(245, 135); // B1 inside, B2 reaches y 139: outside
  release();
  EXPECT_EQ(log(), "clear;add B1;select B1;");
  ASSERT_EQ(editor->getSelection().size(), 1u);
  EXPECT_EQ(editor->getMouseMode(), GuiEditCtrl::Selecting);
}

TEST_F(GuiEditorTest, DraggingMovesTheSelectionAndShiftKeepsItOnItsRow)
{
  press(110, 110);
  release();
  log();
  press(110, 110);
  EXPECT_EQ(editor->getMouseMode(), GuiEditCtrl::MovingSelection);
  moveTo(140, 130);
  EXPECT_EQ(ctrl("B1")->getPosition(), Point2I(130, 120));
  release();

  // Shift held while dragging, the pointer within 9 pixels of the press height: the y stays.
  press(140, 130);
  moveWith(190, 137, 1);
  EXPECT_EQ(ctrl("B1")->getPosition(), Point2I(180, 120));
  moveWith(190, 160, 1); // left the band: y follows from here
  EXPECT_EQ(ctrl("B1")->getPosition().x, 180);
  EXPECT_EQ(ctrl("B1")->getPosition().y, 150);
  release(1);
}

// A drag stops each control at its parent's edge, and the controls keep
// their place under the pointer when it comes back.
TEST_F(GuiEditorTest, DraggingStopsAtTheParentsEdge)
{
  press(110, 110);
  release();
  press(110, 110);
  moveTo(-40, 110);
  EXPECT_EQ(ctrl("B1")->getPosition(), Point2I(0, 100));
  moveTo(0, 110); // still left of where the pointer held it
  EXPECT_EQ(ctrl("B1")->getPosition(), Point2I(0, 100));
  moveTo(60, 80);
  EXPECT_EQ(ctrl("B1")->getPosition(), Point2I(50, 70));
  release();

  // With two selected the one nearer the edge stops both: B3 (30 wide) at 770.
  eval("Editor.addSelection(B3);");
  press(60, 80);
  moveTo(900, 80);
  EXPECT_EQ(ctrl("B3")->getPosition(), Point2I(770, 400));
  EXPECT_EQ(ctrl("B1")->getPosition(), Point2I(420, 70));
  release();
}

TEST_F(GuiEditorTest, KnobsResizeDownToTheMinimumExtent)
{
  // B1 is (100, 100, 50, 20), minimum (20, 10).
  struct Case {
    Point2I knob, to;
    RectI want;
  };
  const Case cases[] = {
      {{149, 109}, {170, 109}, {100, 100, 70, 20}}, // right edge
      {{100, 109}, {90, 109}, {90, 100, 60, 20}},   // left edge
      {{100, 109}, {140, 109}, {130, 100, 20, 20}}, // left edge past the minimum: the right edge stays
      {{100, 109}, {200, 109}, {130, 100, 20, 20}},
      {{124, 119}, {124, 150}, {100, 100, 50, 50}}, // bottom
      {{149, 119}, {101, 101}, {100, 100, 20, 10}}, // bottom-right, clamped both ways
  };
  for (const Case &c : cases) {
    ctrl("B1")->resize(Point2I(100, 100), Point2I(50, 20));
    eval("Editor.select(B1);");
    press(c.knob.x, c.knob.y);
    ASSERT_EQ(editor->getMouseMode(), GuiEditCtrl::SizingSelection) << c.knob.x << "," << c.knob.y;
    moveTo(c.to.x, c.to.y);
    release();
    EXPECT_EQ(ctrl("B1")->getPosition(), c.want.point) << c.to.x << "," << c.to.y;
    EXPECT_EQ(ctrl("B1")->getExtent(), c.want.extent) << c.to.x << "," << c.to.y;
  }
  EXPECT_EQ(GuiEditCtrl::knobHit(RectI(0, 0, 10, 10), Point2I(12, 12)), 10u);
  EXPECT_EQ(GuiEditCtrl::knobHit(RectI(0, 0, 10, 10), Point2I(13, 13)), 0u);
}

TEST_F(GuiEditorTest, JustifyModes)
{
  struct Case {
    S32 mode;
    Point2I a, b, c;
  };
  // A (0, 0, 10, 10), B (20, 0, 5, 5), C (50, 30, 10, 20).
  const Case cases[] = {
      {0, {0, 0}, {0, 0}, {0, 30}},       {1, {25, 0}, {27, 0}, {25, 30}},  {2, {51, 0}, {56, 0}, {51, 30}},
      {3, {0, 0}, {20, 0}, {50, 0}},      {4, {0, 41}, {20, 46}, {50, 31}}, {5, {0, 0}, {20, 17}, {50, 29}},
      {6, {0, 0}, {27, 0}, {49, 30}},     {7, {0, 0}, {20, 0}, {50, 30}},
  };
  eval("new GuiControl(JA) { Position = \"0 0\"; Extent = \"10 10\"; MinExtent = \"1 1\"; };"
       "new GuiControl(JB) { Position = \"20 0\"; Extent = \"5 5\"; MinExtent = \"1 1\"; };"
       "new GuiControl(JC) { Position = \"50 30\"; Extent = \"10 20\"; MinExtent = \"1 1\"; };"
       "Content.add(JA); Content.add(JB); Content.add(JC);");
  for (const Case &c : cases) {
    ctrl("JA")->resize(Point2I(0, 0), Point2I(10, 10));
    ctrl("JB")->resize(Point2I(20, 0), Point2I(5, 5));
    ctrl("JC")->resize(Point2I(50, 30), Point2I(10, 20));
    eval("Editor.clearSelection(); Editor.addSelection(JA); Editor.addSelection(JB); Editor.addSelection(JC);");
    eval("Editor.justify(" + std::to_string(c.mode) + ");");
    EXPECT_EQ(ctrl("JA")->getPosition(), c.a) << c.mode;
    EXPECT_EQ(ctrl("JB")->getPosition(), c.b) << c.mode;
    EXPECT_EQ(ctrl("JC")->getPosition(), c.c) << c.mode;
  }
  // Two controls, mode 2; one control: nothing.
  ctrl("JA")->resize(Point2I(0, 0), Point2I(10, 10));
  ctrl("JB")->resize(Point2I(20, 0), Point2I(5, 5));
  eval("Editor.clearSelection(); Editor.addSelection(JA); Editor.addSelection(JB); Editor.justify(2);");
  EXPECT_EQ(ctrl("JA")->getPosition().x, 16);
  EXPECT_EQ(ctrl("JB")->getPosition().x, 21);
  eval("Editor.clearSelection(); Editor.addSelection(JA); Editor.justify(0);");
  EXPECT_EQ(ctrl("JA")->getPosition().x, 16);
}

TEST_F(GuiEditorTest, TheClipboardRoundTripsAndRefusesForeignFiles)
{
  // Writes stay inside the game folder: a relative name.
  const std::string file = "guiEditorClip" + std::to_string(Platform::getProcessId()) + ".gui";
  eval("Editor.select(B2); Editor.saveSelection(\"" + file + "\"); Editor.deleteSelection();");
  EXPECT_EQ(ctrl("B2"), nullptr);
  log();
  eval("Editor.loadSelection(\"" + file + "\");");
  GuiControl *copy = ctrl("B2");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getParent(), ctrl("Content"));
  EXPECT_EQ(copy->getPosition(), Point2I(200, 100));
  EXPECT_EQ(log(), "clear;add B2;");
  EXPECT_EQ(Sim::findObject("guiClipboard"), nullptr);
  std::remove(file.c_str());

  // A script that did not come from the editor's save is not run.
  // Below the working folder: a name outside the game's folders is not read at all.
  const std::string foreign = "guiEditorForeign.cs";
  FILE *f = std::fopen(foreign.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("$ranForeign = 1;\n", f);
  std::fclose(f);
  eval("$ranForeign = 0; Editor.loadSelection(\"" + foreign + "\");");
  EXPECT_EQ(Con::getIntVariable("$ranForeign"), 0);
  EXPECT_TRUE(printed("was not saved by the GUI editor"));
  std::remove(foreign.c_str());
}

TEST_F(GuiEditorTest, DeleteKeysDeleteTheSelectionCtrlDeleteDoesNot)
{
  eval("Editor.select(B1);");
  editor->setFirstResponderSelf();
  log();
  key(21, InputAction::Make, 4); // ctrl
  EXPECT_NE(ctrl("B1"), nullptr);
  key(21);
  EXPECT_EQ(ctrl("B1"), nullptr);
  EXPECT_EQ(log(), "delete;");
  EXPECT_TRUE(editor->getSelection().empty());

  // A selected control deleted by a script leaves the selection.
  eval("Editor.select(B2); B2.delete();");
  EXPECT_TRUE(editor->getSelection().empty());
  EXPECT_EQ(eval("return Editor.getSelected();"), "");

  eval("EditorOn();");
  EXPECT_TRUE(GuiEditCtrl::isEditorMode());
  eval("EditorOff();");
  EXPECT_FALSE(GuiEditCtrl::isEditorMode());
}
