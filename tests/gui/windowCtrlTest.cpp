// The window control: dragging, edge resizing, minimize slots, maximize and
// restore, the close button, hit testing while minimized and Ctrl+Tab.
#include "gui/containers/guiWindowCtrl.h"
#include "guiTestUtil.h"

class GuiWindowCtrlTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    // 23 pieces of 16 x 16 as if cut from a bitmap: the title bar is 20 high.
    eval("new GuiControlProfile(WindowProfile) { fontType = \"\"; modal = true; canKeyFocus = true; };");
    GuiControlProfile *profile = find<GuiControlProfile>("WindowProfile");
    for (int i = 0; i < GuiWindowCtrl::c_pieceCount; i++)
      profile->mBitmapArrayRects.push_back(RectI(i * 17, 0, 16, 16));
    eval("new GuiControl(Desk) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiControl(Room) { Profile = \"ModalProfile\"; Position = \"0 0\"; Extent = \"300 200\";"
         "    new GuiWindowCtrl(Win) { Profile = \"WindowProfile\"; Position = \"50 40\"; Extent = \"120 100\";"
         "      closeCommand = \"$closed++;\";"
         "      new GuiControl(Inside) { Profile = \"ModalProfile\"; Position = \"10 30\"; Extent = \"40 40\"; }; }; }; };"
         "$closed = 0;");
    mCanvas->setContent(find<GuiControl>("Desk"));
    win = find<GuiWindowCtrl>("Win");
    ASSERT_NE(win, nullptr);
  }
  void drag(Point2I from, Point2I to)
  {
    moveTo(from.x, from.y);
    button(0, InputAction::Make);
    moveTo(to.x, to.y);
    button(0, InputAction::Break);
  }
  void click(Point2I at) { drag(at, at); }
  // The centre of a button, in canvas coordinates.
  Point2I centre(const RectI &button) const
  {
    return win->localToGlobalCoord(button.point + Point2I(button.extent.x / 2, button.extent.y / 2));
  }
  GuiWindowCtrl *win = nullptr;
};

TEST_F(GuiWindowCtrlTest, WakingLaysOutTheTitleBarButtons)
{
  EXPECT_EQ(win->getTitleHeight(), 20);
  // Left-justified title: close at the right, then maximize, then minimize.
  EXPECT_EQ(win->getCloseButton(), RectI(104, 0, 16, 16));
  EXPECT_EQ(win->getMaximizeButton(), RectI(86, 0, 16, 16));
  EXPECT_EQ(win->getMinimizeButton(), RectI(68, 0, 16, 16));
  eval("WindowProfile.justify = \"center\";");
  win->positionButtons();
  EXPECT_EQ(win->getCloseButton(), RectI(0, 0, 16, 16));
  EXPECT_EQ(win->getMinimizeButton(), RectI(18, 0, 16, 16));
  EXPECT_EQ(win->getMaximizeButton(), RectI(36, 0, 16, 16));

  // Too few pieces: the window does not wake (and goes).
  eval("new GuiControlProfile(PlainProfile) { fontType = \"\"; };"
       "new GuiWindowCtrl(Bare) { Profile = \"PlainProfile\"; }; Room.addGuiControl(Bare);");
  EXPECT_FALSE(find<GuiWindowCtrl>("Bare") && find<GuiWindowCtrl>("Bare")->isAwake());
}

TEST_F(GuiWindowCtrlTest, TheTitleBarMovesTheWindowInsideItsParent)
{
  struct Case {
    Point2I to;
    Point2I position;
  };
  const Case cases[] = {
      {{70, 60}, {60, 50}},    {{400, 45}, {180, 35}}, // stops at the right edge
      {{-50, -50}, {0, 0}},    {{300, 500}, {180, 100}},
  };
  for (const Case &c : cases) {
    win->resize(Point2I(50, 40), Point2I(120, 100));
    drag(Point2I(60, 50), c.to); // the title bar, left of the buttons
    EXPECT_EQ(win->getPosition(), c.position) << c.to.x << " " << c.to.y;
  }
  // A window wider than its parent stays at x = 0.
  win->resize(Point2I(0, 0), Point2I(300, 100));
  eval("Room.resize(0, 0, 200, 200);");
  drag(Point2I(10, 5), Point2I(60, 5));
  EXPECT_EQ(win->getPosition().x, 0);
  // canMove off: the title bar does nothing.
  eval("Room.resize(0, 0, 300, 200); Win.canMove = false;");
  win->resize(Point2I(50, 40), Point2I(120, 100));
  drag(Point2I(60, 50), Point2I(90, 80));
  EXPECT_EQ(win->getPosition(), Point2I(50, 40));
}

TEST_F(GuiWindowCtrlTest, EdgesResizeWithinMinSizeAndTheParent)
{
  struct Case {
    Point2I from, to;
    Point2I extent;
  };
  const Case cases[] = {
      {{165, 90}, {185, 90}, {140, 100}},   // right band
      {{100, 135}, {100, 120}, {120, 85}},  // bottom band
      {{165, 135}, {175, 145}, {130, 110}}, // the corner: both
      {{165, 90}, {20, 90}, {50, 100}},     // never below minSize
      {{165, 90}, {900, 90}, {300, 100}},   // never above the parent
      {{100, 90}, {150, 150}, {120, 100}},  // the middle: a press for the children
  };
  for (const Case &c : cases) {
    win->resize(Point2I(50, 40), Point2I(120, 100));
    drag(c.from, c.to);
    EXPECT_EQ(win->getExtent(), c.extent) << c.from.x << " " << c.from.y;
  }
  eval("Win.resizeWidth = false;");
  win->resize(Point2I(50, 40), Point2I(120, 100));
  drag(Point2I(165, 90), Point2I(185, 90));
  EXPECT_EQ(win->getExtent(), Point2I(120, 100));
}

TEST_F(GuiWindowCtrlTest, MaximizeMinimizeAndRestore)
{
  const RectI before = win->getBounds();
  click(centre(win->getMaximizeButton()));
  EXPECT_TRUE(win->isMaximized());
  EXPECT_EQ(win->getBounds(), RectI(0, 0, 300, 200));
  click(centre(win->getMinimizeButton()));
  S32 slot = -5;
  EXPECT_TRUE(win->isMinimized(slot));
  EXPECT_FALSE(win->isMaximized());
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(win->getBounds(), RectI(2, 200 - 22 - 2, 98, 20));
  // Minimized, the window takes every click itself.
  EXPECT_EQ(win->findHitControl(Point2I(15, 10)), win);
  click(centre(win->getMinimizeButton()));
  EXPECT_FALSE(win->isMinimized(slot));
  EXPECT_EQ(win->getBounds(), before) << "back to the bounds from before the maximize";
  EXPECT_EQ(win->findHitControl(Point2I(15, 35)), find<GuiControl>("Inside"));

  // Closing needs the press and the release on the close button.
  click(centre(win->getCloseButton()));
  EXPECT_EQ(Con::getIntVariable("$closed"), 1);
  drag(centre(win->getCloseButton()), Point2I(10, 150));
  EXPECT_EQ(Con::getIntVariable("$closed"), 1);
  // canClose off: a press there starts a move instead.
  eval("Win.canClose = false;");
  const Point2I at = centre(win->getCloseButton());
  drag(at, at + Point2I(-10, 10));
  EXPECT_EQ(Con::getIntVariable("$closed"), 1);
  EXPECT_EQ(win->getPosition(), before.point + Point2I(-10, 10));
}

TEST_F(GuiWindowCtrlTest, MinimizedWindowsFillSlotsRowByRowFromTheBottom)
{
  std::string script;
  for (int i = 1; i < 5; i++)
    script += "new GuiWindowCtrl(Win" + std::to_string(i) + ") { Profile = \"WindowProfile\"; Position = \"0 0\"; Extent = \"120 100\"; };"
              "Room.addGuiControl(Win" + std::to_string(i) + ");";
  eval(script);
  // Topmost first, so that each click reaches its window.
  const char *names[] = {"Win4", "Win3", "Win2", "Win1", "Win"};
  const Point2I want[] = {{2, 176}, {102, 176}, {202, 176}, {2, 154}, {102, 154}};
  for (int i = 0; i < 5; i++) {
    win = find<GuiWindowCtrl>(names[i]);
    click(centre(win->getMinimizeButton()));
    S32 slot = -1;
    ASSERT_TRUE(win->isMinimized(slot)) << names[i];
    EXPECT_EQ(slot, i);
    EXPECT_EQ(win->getPosition(), want[i]) << names[i];
  }
  // A parent narrower than 100 pixels refuses.
  eval("new GuiControl(Narrow) { Profile = \"ModalProfile\"; Position = \"400 0\"; Extent = \"90 200\";"
       "  new GuiWindowCtrl(Small) { Profile = \"WindowProfile\"; Extent = \"80 100\"; }; }; Desk.addGuiControl(Narrow);");
  win = find<GuiWindowCtrl>("Small");
  click(centre(win->getMinimizeButton()));
  S32 slot;
  EXPECT_FALSE(win->isMinimized(slot));
}

TEST_F(GuiWindowCtrlTest, CtrlTabCyclesWindowsAndTabStaysInside)
{
  eval("new GuiControlProfile(FieldProfile) { fontType = \"\"; modal = true; canKeyFocus = true; tab = true; };"
       "new GuiControl(Screen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
       "  new GuiWindowCtrl(WinA) { Profile = \"WindowProfile\"; Position = \"0 0\"; Extent = \"200 200\";"
       "    new GuiTextEditCtrl(A1) { Profile = \"FieldProfile\"; Position = \"10 30\"; };"
       "    new GuiTextEditCtrl(A2) { Profile = \"FieldProfile\"; Position = \"10 100\"; }; };"
       "  new GuiWindowCtrl(WinB) { Profile = \"WindowProfile\"; Position = \"300 0\"; Extent = \"200 200\";"
       "    new GuiTextEditCtrl(B1) { Profile = \"FieldProfile\"; Position = \"10 30\"; }; }; };");
  GuiControl *a1 = find<GuiControl>("A1"), *a2 = find<GuiControl>("A2"), *b1 = find<GuiControl>("B1");
  GuiWindowCtrl *winA = find<GuiWindowCtrl>("WinA"), *winB = find<GuiWindowCtrl>("WinB");
  // Each window remembers a focus control when it wakes: tab indexes 0, 1.
  mCanvas->setContent(find<GuiControl>("Screen"));
  EXPECT_EQ(winA->getTabIndex(), 0);
  EXPECT_EQ(winB->getTabIndex(), 1);

  a1->setFirstResponderSelf();
  key(KeyCode::Tab);
  EXPECT_EQ(mCanvas->getFirstResponder(), a2);
  key(KeyCode::Tab);
  EXPECT_EQ(mCanvas->getFirstResponder(), a1) << "Tab wraps inside the window";
  key(KeyCode::Tab, InputAction::Make, InputModifier::LShift);
  EXPECT_EQ(mCanvas->getFirstResponder(), a2) << "Shift+Tab wraps too";

  key(KeyCode::Tab, InputAction::Make, InputModifier::LCtrl);
  EXPECT_EQ(mCanvas->getFirstResponder(), b1);
  EXPECT_EQ(find<GuiControl>("Screen")->at(0), winB) << "the selected window goes to the front of the list";
  key(KeyCode::Tab, InputAction::Make, InputModifier::LCtrl);
  EXPECT_EQ(mCanvas->getFirstResponder(), a2) << "from the highest index back to 0";
}
