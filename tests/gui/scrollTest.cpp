// The scroll control: content sizes with and without bars, scrolling and
// its limits, arrow and page repeat on the virtual clock, the wheel.
#include "gui/containers/guiScrollCtrl.h"
#include "guiTestUtil.h"

class GuiScrollTest : public GuiTest {
protected:
  // A 200 x 200 scroll control at 100, 100 with one child of that extent.
  GuiScrollCtrl *make(const char *hBar, const char *vBar, Point2I child)
  {
    eval(std::string("if (isObject(ScrollScreen)) ScrollScreen.delete();"
                     "new GuiControl(ScrollScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
                     "  new GuiScrollCtrl(Scroll) { Profile = \"ModalProfile\"; Position = \"100 100\"; Extent = \"200 200\";"
                     "    hScrollBar = \"") + hBar + "\"; vScrollBar = \"" + vBar + "\";"
                     "    new GuiControl(ScrollChild) { Profile = \"ModalProfile\"; Position = \"1 1\"; Extent = \"" +
         std::to_string(child.x) + " " + std::to_string(child.y) + "\"; }; }; };");
    mCanvas->setContent(find<GuiControl>("ScrollScreen"));
    return find<GuiScrollCtrl>("Scroll");
  }
};

TEST_F(GuiScrollTest, BarsShowAsTheirModesAndTheContentSay)
{
  struct Case {
    const char *h, *v;
    Point2I child;
    bool hBar, vBar;
    Point2I content; // border 1 on each side, bars 16 thick
  };
  const Case cases[] = {
      {"dynamic", "dynamic", {100, 100}, false, false, {198, 198}},
      {"dynamic", "dynamic", {198, 400}, true, true, {182, 182}}, // the vertical bar makes it too wide
      {"dynamic", "dynamic", {400, 100}, true, false, {198, 182}},
      {"alwaysOn", "alwaysOn", {10, 10}, true, true, {182, 182}},
      {"alwaysOff", "alwaysOff", {400, 400}, false, false, {198, 198}},
  };
  for (const Case &c : cases) {
    GuiScrollCtrl *scroll = make(c.h, c.v, c.child);
    EXPECT_EQ(scroll->hasHScrollBar(), c.hBar) << c.child.x << " x " << c.child.y;
    EXPECT_EQ(scroll->hasVScrollBar(), c.vBar) << c.child.x << " x " << c.child.y;
    EXPECT_EQ(scroll->getContentExtent(), c.content) << c.child.x << " x " << c.child.y;
    EXPECT_FALSE(scroll->drawsBars()) << "the profile has no bitmap array";
  }
}

TEST_F(GuiScrollTest, ScrollingStopsAtTheContentsEnds)
{
  GuiScrollCtrl *scroll = make("dynamic", "dynamic", {100, 1000});
  GuiControl *child = find<GuiControl>("ScrollChild");
  eval("Scroll.scrollToBottom();");
  EXPECT_EQ(eval("return Scroll.getScrollPositionY();"), std::to_string(1000 - 198));
  EXPECT_EQ(child->getPosition().y, 1 - (1000 - 198));
  eval("Scroll.setScrollPosition(0, -50);");
  EXPECT_EQ(scroll->getChildRelPos(), Point2I(0, 0));
  // A rectangle below the view comes into view at the bottom.
  scroll->scrollRectVisible(RectI(0, 500, 10, 30));
  EXPECT_EQ(scroll->getChildRelPos().y, 530 - 198);
  scroll->scrollRectVisible(RectI(0, 10, 10, 30));
  EXPECT_EQ(scroll->getChildRelPos().y, 10);

  // Content that fits scrolls nowhere, and scrolled content shrunk moves back.
  make("dynamic", "dynamic", {100, 100});
  eval("Scroll.scrollToBottom();");
  EXPECT_EQ(eval("return Scroll.getScrollPositionY();"), "0");
}

TEST_F(GuiScrollTest, HeldArrowsRepeatAfterHalfASecond)
{
  GuiScrollCtrl *scroll = make("alwaysOff", "alwaysOn", {100, 10000});
  // The down arrow: 16 x 16 at the bottom right of the bar.
  moveTo(100 + 200 - 1 - 8, 100 + 200 - 1 - 8);
  button(0, InputAction::Make);
  EXPECT_EQ(scroll->getChildRelPos().y, 30) << "one step at once";
  struct Step {
    U32 wait;
    S32 position;
  };
  // More than 20 ms after the last step; the first 500 ms after the press.
  const Step steps[] = {{300, 30}, {220, 30}, {1, 60}, {15, 60}, {6, 90}};
  for (const Step &step : steps) {
    advance(step.wait);
    mCanvas->preRender();
    EXPECT_EQ(scroll->getChildRelPos().y, step.position) << "after " << step.wait;
  }
  button(0, InputAction::Break);
  advance(100);
  mCanvas->preRender();
  EXPECT_EQ(scroll->getChildRelPos().y, 90);

  // A page press repeats every 200 ms.
  const S32 page = 198 - 30;
  moveTo(100 + 200 - 1 - 8, 100 + 200 - 40);
  button(0, InputAction::Make);
  EXPECT_EQ(scroll->getChildRelPos().y, 90 + page);
  advance(600);
  mCanvas->preRender();
  advance(150);
  mCanvas->preRender();
  EXPECT_EQ(scroll->getChildRelPos().y, 90 + 2 * page);
  advance(200); // exactly 200 ms: not yet
  mCanvas->preRender();
  EXPECT_EQ(scroll->getChildRelPos().y, 90 + 2 * page);
  advance(1);
  mCanvas->preRender();
  EXPECT_EQ(scroll->getChildRelPos().y, 90 + 3 * page);
  button(0, InputAction::Break);
}

TEST_F(GuiScrollTest, TheWheelGoesToTheParentOnlyAtTheEnd)
{
  GuiScrollCtrl *scroll = make("alwaysOff", "dynamic", {100, 1000});
  GuiEvent event;
  EXPECT_FALSE(scroll->onMouseWheelUp(event)) << "at the top: the parent's answer";
  EXPECT_TRUE(scroll->onMouseWheelDown(event));
  EXPECT_EQ(scroll->getChildRelPos().y, 30);
  event.modifier = InputModifier::LCtrl | InputModifier::RCtrl;
  EXPECT_TRUE(scroll->onMouseWheelDown(event));
  EXPECT_EQ(scroll->getChildRelPos().y, 30 + 198 - 30) << "a page with ctrl";
}
