// Layout containers: stacks, control arrays and collapsible panes.
#include "gui/containers/guiStackCtrl.h"
#include "guiTestUtil.h"

class GuiLayoutTest : public GuiTest {
protected:
  // The base SetUp must come first: it creates mCanvas and defines ModalProfile, which the screen
  // uses.
  void SetUp() override
  {
    GuiTest::SetUp();
    eval("new GuiControl(LayoutScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\"; };");
    mCanvas->setContent(find<GuiControl>("LayoutScreen"));
  }
  // The name must belong to a live GuiControl, since the result is dereferenced unchecked.
  static Point2I pos(const char *name) { return find<GuiControl>(name)->getPosition(); }
  static Point2I ext(const char *name) { return find<GuiControl>(name)->getExtent(); }
};

TEST_F(GuiLayoutTest, AVerticalStackPlacesItsVisibleChildrenAndFitsThem)
{
  eval("new GuiStackControl(Stack) { Profile = \"ModalProfile\"; Extent = \"100 300\"; Padding = 5;"
       "  new GuiControl(StackA) { Extent = \"40 20\"; }; new GuiControl(StackHidden) { Extent = \"40 50\"; Visible = 0; };"
       "  new GuiControl(StackB) { Extent = \"40 30\"; }; };"
       "LayoutScreen.addGuiControl(Stack);");
  EXPECT_EQ(pos("StackA"), Point2I(0, 0));
  // StackA's height of 20 plus the padding of 5. The hidden child adds neither height nor padding.
  EXPECT_EQ(pos("StackB"), Point2I(0, 25));
  EXPECT_EQ(ext("StackB"), Point2I(100, 30)) << "the stack's width";
  // Padding also follows the last child: 20 + 5 + 30 + 5 = 60, down from the 300 given.
  EXPECT_EQ(ext("Stack"), Point2I(100, 60));
  eval("StackHidden.setVisible(true);");
  // The shown child now counts: 20 + 5 + 50 + 5 = 80.
  EXPECT_EQ(pos("StackB"), Point2I(0, 80)) << "showing a child restacks at once";
  EXPECT_EQ(ext("Stack"), Point2I(100, 115));
}

TEST_F(GuiLayoutTest, HorizontalAndSquareDynamicStacks)
{
  eval("new GuiStackControl(Row) { Profile = \"ModalProfile\"; StackingType = \"Horizontal\"; Extent = \"300 40\";"
       "  new GuiControl(RowA) { Extent = \"50 10\"; }; new GuiControl(RowB) { Extent = \"60 10\"; }; };"
       "new GuiStackControl(Square) { Profile = \"ModalProfile\"; StackingType = \"Dynamic\"; Extent = \"100 100\";"
       "  new GuiControl(SquareA) { Position = \"7 9\"; Extent = \"50 10\"; }; };"
       "LayoutScreen.addGuiControl(Row); LayoutScreen.addGuiControl(Square);");
  EXPECT_EQ(pos("RowB"), Point2I(50, 0));
  // A horizontal stack keeps the child's width and stretches its height to the row's 40.
  EXPECT_EQ(ext("RowB"), Point2I(60, 40));
  // The children take only 50 + 60 = 110 of the 300.
  EXPECT_EQ(ext("Row"), Point2I(300, 40)) << "wider than its children: kept";
  EXPECT_EQ(pos("SquareA"), Point2I(7, 9)) << "a square dynamic stack lays out nothing";
}

TEST_F(GuiLayoutTest, AControlArrayFillsItsTableRowByRow)
{
  eval("new GuiControlArrayControl(Table) { Profile = \"ModalProfile\"; colCount = 2; colSizes = \"100 -1\";"
       "  colSpacing = 4; Extent = \"300 200\";"
       "  new GuiControl(Cell0); new GuiControl(Cell1); new GuiControl(Cell2); new GuiControl(Cell3); };"
       "LayoutScreen.addGuiControl(Table); Table.resize(0, 0, 300, 200);");
  // The first column's 100 plus the spacing of 4.
  EXPECT_EQ(pos("Cell1"), Point2I(104, 0));
  // A column size of -1 takes what is left: 300 - 100 - 4 = 196.
  EXPECT_EQ(ext("Cell1"), Point2I(196, 30));
  // Third child, second row: the row height of 30 and a gap of 2, both defaults here since the
  // script sets neither.
  EXPECT_EQ(pos("Cell2"), Point2I(0, 32));
  EXPECT_EQ(ext("Cell2"), Point2I(100, 30));
  EXPECT_EQ(pos("Cell3"), Point2I(104, 32));
}

TEST_F(GuiLayoutTest, APaneCollapsesFromItsHeaderAndComesBackAtItsSize)
{
  eval("new GuiPaneControl(Pane) { Profile = \"ModalProfile\"; Position = \"100 100\"; Extent = \"200 150\";"
       "  new GuiControl(PaneChild); };"
       "LayoutScreen.addGuiControl(Pane);");
  GuiPaneControl *pane = find<GuiPaneControl>("Pane");
  // The click heights below rely on this: with the pane at y 100, a header of 20 ends at 120, so
  // 105 and 110 hit it and 130 misses.
  ASSERT_EQ(pane->getHeaderSize(), Point2I(20, 20));
  // Press and release heights are separate so that a click can start on the header and end off it.
  auto clickFrom = [&](S32 downY, S32 upY) {
    moveTo(150, downY);
    button(0, InputAction::Make);
    moveTo(150, upY);
    button(0, InputAction::Break);
  };
  clickFrom(105, 130); // released below the header: nothing
  EXPECT_FALSE(pane->isCollapsed());
  clickFrom(105, 110);
  EXPECT_TRUE(pane->isCollapsed());
  // The width stays and only the header's height remains.
  EXPECT_EQ(pane->getExtent(), Point2I(200, 20));
  EXPECT_FALSE(find<GuiControl>("PaneChild")->isVisible());
  eval("Pane.setCollapsed(false);");
  // The height of 150 from before the collapse is restored, this time by script instead of a
  // click.
  EXPECT_EQ(pane->getExtent(), Point2I(200, 150));
  EXPECT_TRUE(find<GuiControl>("PaneChild")->isVisible());
}
