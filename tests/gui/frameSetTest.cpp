// The frame set: frames laid out row by row, balancing and scaling on
// resize, divider drags within the frames' minimum extents and the frames
// that forbid them, and the script methods' errors.
#include "gui/containers/guiFrameCtrl.h"
#include "guiTestUtil.h"

class GuiFrameSetTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    eval("new GuiControl(FrameScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiFrameSetCtrl(Frames) { Profile = \"ModalProfile\"; Position = \"0 0\"; Extent = \"200 100\"; }; };");
    mCanvas->setContent(find<GuiControl>("FrameScreen"));
    frames = find<GuiFrameSetCtrl>("Frames");
  }
  void addChildren(int count, int first = 0)
  {
    for (int i = first; i < first + count; i++)
      eval("Frames.add(new GuiControl(F" + std::to_string(i) + ") { Profile = \"ModalProfile\"; MinExtent = \"0 0\"; });");
  }
  RectI bounds(int i) { return find<GuiControl>(("F" + std::to_string(i)).c_str())->getBounds(); }
  void drag(Point2I from, Point2I to)
  {
    moveTo(from.x, from.y);
    button(0, InputAction::Make);
    moveTo(to.x, to.y);
    button(0, InputAction::Break);
  }
  GuiFrameSetCtrl *frames = nullptr;
};

TEST_F(GuiFrameSetTest, ChildrenFillTheFramesRowByRow)
{
  eval("Frames.addColumn();");
  ASSERT_EQ(frames->getColumns().size(), 2);
  EXPECT_EQ(frames->getColumns()[1], 102);
  addChildren(2);
  EXPECT_EQ(bounds(0), RectI(0, 0, 98, 100));
  EXPECT_EQ(bounds(1), RectI(102, 0, 98, 100));
  eval("Frames.addRow();");
  addChildren(3, 2);
  // 2 x 2: rows at 0 and 52 (100 - 4 = 96, 48 + 4).
  EXPECT_EQ(bounds(0), RectI(0, 0, 98, 48));
  EXPECT_EQ(bounds(1), RectI(102, 0, 98, 48));
  EXPECT_EQ(bounds(2), RectI(0, 52, 98, 48));
  EXPECT_EQ(bounds(3), RectI(102, 52, 98, 48));
  EXPECT_EQ(bounds(4), RectI(200, 100, 64, 64)) << "a fifth child has no frame";

  // Resizing balances again, or with autoBalance scales the offsets.
  eval("Frames.setColumnOffset(1, 100);");
  frames->resize(Point2I(0, 0), Point2I(300, 100));
  EXPECT_EQ(frames->getColumns()[1], 152);
  eval("Frames.autoBalance = true; Frames.resize(0, 0, 200, 100); Frames.setColumnOffset(1, 100);");
  frames->resize(Point2I(0, 0), Point2I(300, 100));
  EXPECT_EQ(frames->getColumns()[1], 150);

  // Down to no columns: every child moves out of sight.
  eval("Frames.removeColumn(); Frames.removeColumn();");
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(bounds(i).point, Point2I(300, 100)) << i;
  mConsole.clear();
  eval("Frames.removeColumn();");
  EXPECT_TRUE(printed("No columns exist to remove"));
}

TEST_F(GuiFrameSetTest, ScriptMethodsCheckTheirArguments)
{
  eval("Frames.addColumn(); Frames.addColumn();"); // offsets 0, 68, 136
  struct Case {
    const char *script, *error, *result;
  };
  const Case cases[] = {
      {"return Frames.getColumnCount();", nullptr, "3"},
      {"return Frames.getColumnOffset(1);", nullptr, "68"},
      {"return Frames.getColumnOffset(3);", "Column index out of range", "0"},
      {"return Frames.getRowOffset(-1);", "Row index out of range", "0"},
      {"Frames.setColumnOffset(1, 20); return Frames.getColumnOffset(1);", nullptr, "20"},
      {"Frames.setColumnOffset(2, 10); return Frames.getColumnOffset(2);", "Invalid column offset", "136"},
      {"Frames.setColumnOffset(1, 150); return Frames.getColumnOffset(1);", "Invalid column offset", "20"},
      {"Frames.setRowOffset(1, 5);", "Row index out of range", ""},
      {"Frames.removeRow(); Frames.removeRow(); return Frames.getRowCount();", "No rows exist to remove", "0"},
  };
  for (const Case &c : cases) {
    mConsole.clear();
    EXPECT_EQ(eval(c.script), c.result) << c.script;
    if (c.error)
      EXPECT_TRUE(printed(c.error)) << c.script;
    else
      EXPECT_TRUE(mConsole.lines().empty()) << c.script << ": " << (mConsole.lines().empty() ? "" : mConsole.lines()[0]);
  }
}

TEST_F(GuiFrameSetTest, DividersMoveWithinTheFramesMinimumExtents)
{
  eval("Frames.addColumn(); Frames.addRow();");
  addChildren(4); // columns 0, 102; rows 0, 52
  struct Case {
    const char *setup;
    Point2I from, to;
    S32 column, row;
  };
  const Case cases[] = {
      {"", {100, 20}, {140, 20}, 142, 52},               // the vertical divider follows the mouse
      {"", {100, 20}, {0, 20}, 4, 52},                   // stops a border width in
      {"", {100, 20}, {400, 20}, 200, 52},               // and at the far edge
      {"Frames.frameMinExtent(0, 60, 0);", {100, 20}, {10, 20}, 64, 52},
      {"Frames.frameMinExtent(1, 70, 0);", {100, 20}, {190, 20}, 130, 52},
      {"", {20, 50}, {20, 80}, 102, 82},                 // the horizontal divider
      {"", {100, 50}, {150, 30}, 152, 32},               // the intersection moves both
      {"Frames.frameMovable(0, \"alwaysOff\");", {100, 20}, {140, 20}, 102, 52},
      {"Frames.frameMovable(0, \"alwaysOff\");", {20, 50}, {20, 80}, 102, 52},
      // In a 2 x 2 grid every frame touches both dividers of the
      // intersection: a fixed one blocks the whole drag.
      {"Frames.frameMovable(1, \"alwaysOff\");", {100, 50}, {150, 80}, 102, 52},
      {"Frames.frameMovable(1, \"AlwaysOff\");", {100, 20}, {140, 20}, 142, 52}, // case counts: ignored
      {"Frames.borderMovable = \"alwaysOff\";", {100, 20}, {140, 20}, 102, 52},
  };
  for (const Case &c : cases) {
    eval("Frames.borderMovable = \"dynamic\"; Frames.setColumnOffset(1, 102); Frames.setRowOffset(1, 52);"
         "for ($i = 0; $i < 4; $i++) { Frames.frameMovable($i); Frames.frameMinExtent($i, 0, 0); }");
    eval(c.setup);
    drag(c.from, c.to);
    EXPECT_EQ(frames->getColumns()[1], c.column) << c.setup << " " << c.to.x << "," << c.to.y;
    EXPECT_EQ(frames->getRows()[1], c.row) << c.setup << " " << c.to.x << "," << c.to.y;
    EXPECT_EQ(mCanvas->getMouseLockedControl(), nullptr);
  }
  EXPECT_EQ(bounds(1), RectI(102, 0, 98, 48));
}

TEST_F(GuiFrameSetTest, AFixedFrameAtAnIntersectionBlocksOnlyTheDividerAlongIt)
{
  eval("Frames.addColumn(); Frames.addColumn(); Frames.addRow();"); // columns 0, 68, 136; rows 0, 52
  addChildren(6);
  // Frame 0 lies in the upper row but not beside the second vertical
  // divider: the intersection drag goes on as a vertical one.
  eval("Frames.frameMovable(0, \"alwaysOff\");");
  drag(Point2I(134, 50), Point2I(154, 70));
  EXPECT_EQ(frames->getColumns()[2], 156);
  EXPECT_EQ(frames->getRows()[1], 52);
  EXPECT_EQ(bounds(2), RectI(156, 0, 44, 48));
}
