// The colour picker's selector and actions, the input-forwarding controls,
// the media controls' fade and chunk arithmetic and the vector field's
// swirl.
#include <cmath>

#include "gui/controls/guiColorPicker.h"
#include "gui/controls/guiMediaCtrls.h"
#include "gui/shiny/guiTheoraCtrl.h"
#include "gui/utility/guiInputCtrl.h"
#include "gui/utility/guiTransitionCtrl.h"
#include "guiTestUtil.h"

// Tests several small controls. The fixture puts a colour picker, a mouse event control and a
// bubble label on one screen, sends them input through the canvas and reads the outcome from
// script counters, a script log or the controls themselves. The plain tests at the end need no
// canvas: they call static functions for the fade, the image chunks and the swirl with fixed
// numbers. Within a fixture test the steps build on each other, since the counters are not reset
// between them.
class GuiSmallCtrlTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    // The picker starts at 100 100, so its selector position is the screen point minus 100 on both
    // axes. $actions counts Command and $alts counts AltCommand.
    eval("new GuiControl(SmallScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiColorPickerCtrl(Picker) { Profile = \"ModalProfile\"; Position = \"100 100\"; Extent = \"140 30\";"
         "    DisplayMode = \"HorizColor\"; Command = \"$actions++;\"; AltCommand = \"$alts++;\"; };"
         "  new GuiMouseEventCtrl(Mouse) { Profile = \"ModalProfile\"; Position = \"400 100\"; Extent = \"100 100\"; };"
         "  new GuiBubbleTextCtrl(Bubble) { Profile = \"ModalProfile\"; Position = \"100 300\"; Extent = \"100 20\";"
         "    text = \"Bubble text\"; }; };"
         "$actions = 0; $alts = 0; $events = \"\";");
    mCanvas->setContent(find<GuiControl>("SmallScreen"));
    picker = find<GuiColorPickerCtrl>("Picker");
  }
  GuiColorPickerCtrl *picker = nullptr;
};

// On the 140 x 30 picker HorizColor keeps the selector off the border, within 1..137 and 1..28, so
// 500 500 becomes 137 28. Dropper may use the whole area, 0..139 and 0..29. A point inside the
// limits passes through unchanged.
TEST_F(GuiSmallCtrlTest, TheSelectorIsClampedPerMode)
{
  struct Case {
    const char *mode;
    Point2I in, out;
  };
  const Case cases[] = {
      {"HorizColor", {500, 500}, {137, 28}}, {"HorizColor", {-5, -5}, {1, 1}}, {"Dropper", {500, 500}, {139, 29}},
      {"Dropper", {-5, -5}, {0, 0}},         {"BlendColor", {70, 15}, {70, 15}},
  };
  for (const Case &c : cases) {
    eval(std::string("Picker.DisplayMode = \"") + c.mode + "\";");
    eval("Picker.setSelectorPos(\"" + std::to_string(c.in.x) + " " + std::to_string(c.in.y) + "\");");
    EXPECT_EQ(eval("return Picker.getSelectorPos();"), std::to_string(c.out.x) + " " + std::to_string(c.out.y))
        << c.mode;
    // The change has to be flagged for clamped positions as well as for those taken as given.
    EXPECT_TRUE(picker->positionChanged());
  }
}

TEST_F(GuiSmallCtrlTest, PalletModeShowsTheBaseColourAndIgnoresClicks)
{
  eval("Picker.DisplayMode = \"Pallet\";");
  EXPECT_EQ(eval("return Picker.getValue();"), "1.000000 0.000000 1.000000 1.000000");
  eval("Picker.setValue(\"0.25 0.5 0.75 1\");");
  EXPECT_FLOAT_EQ(picker->getBaseColor().green, 0.5f);
  // A text that is no colour must leave the colour set before, so green stays at 0.5.
  eval("Picker.setValue(\"not a colour\");");
  EXPECT_FLOAT_EQ(picker->getBaseColor().green, 0.5f);
  const Point2I before = picker->getSelectorPos();
  moveTo(150, 110);
  button(0, InputAction::Make);
  moveTo(160, 112);
  button(0, InputAction::Break);
  EXPECT_EQ(picker->getSelectorPos(), before);
  EXPECT_EQ(Con::getIntVariable("$actions"), 1) << "the release still runs the action";
  // The base colour set above is not what comes back here: the mode decides which of the picker's
  // colours getValue reports.
  eval("Picker.DisplayMode = \"HorizColor\";");
  EXPECT_EQ(eval("return Picker.getValue();"), "0.000000 0.000000 0.000000 1.000000") << "PickColor elsewhere";
}

TEST_F(GuiSmallCtrlTest, DragsRunAltCommandUnlessActionOnMove)
{
  moveTo(150, 110);
  button(0, InputAction::Make);
  EXPECT_EQ(picker->getSelectorPos(), Point2I(50, 10));
  // Two moves with the button down make two runs of AltCommand; the press itself adds none, and
  // the release adds the one Command.
  moveTo(160, 110); // one drag event each
  moveTo(170, 110);
  button(0, InputAction::Break);
  EXPECT_EQ(picker->getSelectorPos(), Point2I(70, 10));
  EXPECT_EQ(Con::getIntVariable("$alts"), 2);
  EXPECT_EQ(Con::getIntVariable("$actions"), 1);
  EXPECT_EQ(mCanvas->getMouseLockedControl(), nullptr);

  // Repeats the drag with a single move. $alts has to stay at 2, and the whole press, move and
  // release raises $actions by one.
  eval("Picker.ActionOnMove = true;");
  moveTo(150, 110);
  button(0, InputAction::Make);
  moveTo(160, 110);
  button(0, InputAction::Break);
  EXPECT_EQ(Con::getIntVariable("$alts"), 2) << "no AltCommand with ActionOnMove";
  EXPECT_EQ(Con::getIntVariable("$actions"), 2);

  // Dropper: moving picks, a press does nothing, the release runs AltCommand.
  eval("Picker.DisplayMode = \"Dropper\"; Picker.ActionOnMove = false;");
  // No button is down here: in this mode a plain move already places the selector, at 120 - 100
  // and 105 - 100.
  moveTo(120, 105);
  EXPECT_EQ(picker->getSelectorPos(), Point2I(20, 5));
  button(0, InputAction::Make);
  button(0, InputAction::Break);
  EXPECT_EQ(Con::getIntVariable("$alts"), 3);
  EXPECT_EQ(Con::getIntVariable("$actions"), 2);
}

TEST_F(GuiSmallCtrlTest, AnInputCtrlReportsPressesByDeviceAndName)
{
  // Logs each report as device:name:down, so one string comparison at the end checks the order,
  // the names and the absence of everything else.
  eval("function Catcher::onInputEvent(%this, %device, %action, %down) {"
       "  $events = $events @ %device @ \":\" @ %action @ \":\" @ %down @ \";\"; }"
       "new GuiInputCtrl(Catcher) { Profile = \"TabProfile\"; };"
       "SmallScreen.add(Catcher);");
  // Nothing asked for the focus: being added to the live screen is enough to make it the first
  // responder.
  EXPECT_EQ(mCanvas->getFirstResponder(), find<GuiControl>("Catcher"));
  // The return value tells whether the event was consumed. LetterA + 1 is the b key, reported as
  // "b", or as "ctrl b" with the modifier held.
  EXPECT_TRUE(key(KeyCode::LetterA + 1));
  EXPECT_TRUE(key(KeyCode::LetterA + 1, InputAction::Make, InputModifier::LCtrl));
  EXPECT_FALSE(key(KeyCode::LShift)) << "a modifier press goes on";
  EXPECT_TRUE(key(KeyCode::LShift, InputAction::Break));
  EXPECT_FALSE(key(KeyCode::LetterA + 1, InputAction::Break)) << "other releases go on";
  EXPECT_TRUE(key(KeyCode::LControl, InputAction::Break));
  EXPECT_TRUE(button(1, InputAction::Make));
  // Ordinary presses and modifier releases are logged. The Left Shift press and the release of b
  // returned false above and have left no entry.
  EXPECT_EQ(eval("return $events;"),
            "keyboard:b:1;keyboard:ctrl b:1;keyboard:lshift:0;keyboard:lcontrol:0;mouse0:button1:1;");
  eval("Catcher.delete();");
  EXPECT_FALSE(key(KeyCode::LetterA + 1)) << "asleep, it no longer captures";
}

TEST_F(GuiSmallCtrlTest, AMouseEventCtrlReportsEveryMouseEvent)
{
  // Defines one logging function for each event name, all writing name, modifier, point and click
  // count.
  for (const char *name : {"onMouseDown", "onMouseUp", "onMouseDragged", "onMouseEnter", "onMouseLeave", "onMouseMove"})
    eval(std::string("function Mouse::") + name + "(%this, %mod, %point, %clicks) { $events = $events @ \"" + name +
         " \" @ %mod @ \" \" @ %point @ \" \" @ %clicks @ \";\"; }");
  // Without the lock the move to 600 300, outside the control's 400..500 by 100..200, would not be
  // reported to it as a drag.
  eval("Mouse.lockMouse = true;");
  moveTo(410, 110);
  button(0, InputAction::Make);
  moveTo(600, 300); // outside: still reported while locked
  button(0, InputAction::Break);
  const std::string events = eval("return $events;");
  // Looks for parts of the log instead of the whole, because the moves also add enter and move
  // entries.
  EXPECT_NE(events.find("onMouseDown 0 410 110 1;"), std::string::npos) << events;
  EXPECT_NE(events.find("onMouseDragged 0 600 300"), std::string::npos) << events;
  EXPECT_NE(events.find("onMouseUp 0 600 300"), std::string::npos) << events;
  EXPECT_EQ(eval("return $EventModifier::CTRL;"), "12");
  EXPECT_EQ(eval("return $EventModifier::ALT;"), "48");
}

TEST_F(GuiSmallCtrlTest, ABubbleOpensAtTheClickAndClosesWithTheNextOrWithTheLabel)
{
  GuiBubbleTextCtrl *bubble = find<GuiBubbleTextCtrl>("Bubble");
  // The bubble is a canvas layer of its own, so the layer count shows whether it is open.
  const U32 layers = mCanvas->size();
  moveTo(120, 305);
  button(0, InputAction::Make);
  button(0, InputAction::Break);
  ASSERT_TRUE(bubble->isPopupOpen());
  EXPECT_EQ(mCanvas->size(), layers + 1);
  // The frame's corner is the point of the click, not the label's own corner at 100 300.
  EXPECT_EQ(bubble->getPopupFrame()->getBounds(), RectI(120, 305, 300, 55));
  EXPECT_EQ(std::string(bubble->getPopupText()->getDataField(StringTable->insert("text"), nullptr)), "Bubble text");
  moveTo(700, 500); // anywhere: the bubble has the mouse
  button(0, InputAction::Make);
  button(0, InputAction::Break);
  EXPECT_FALSE(bubble->isPopupOpen());
  EXPECT_EQ(mCanvas->size(), layers);

  // Deleting the label with its bubble open closes the layer too.
  moveTo(120, 305);
  button(0, InputAction::Make);
  button(0, InputAction::Break);
  ASSERT_EQ(mCanvas->size(), layers + 1);
  // Deletes the label while its layer is still on the canvas. The layer has to go with it and the
  // mouse lock has to be released, or the canvas would keep sending the mouse to a bubble without
  // an owner.
  bubble->deleteObject();
  EXPECT_EQ(mCanvas->size(), layers);
  EXPECT_EQ(mCanvas->getMouseLockedControl(), nullptr);
}

// With 1000, 2000 and 1000 the overlay goes from 255 to 127 at 500 (half of 255, cut down), stays
// at 0 from 1000 to 2999, is back at 127 at 3500 and reaches 255 at 4000, where done is set.
TEST(GuiMediaArithmetic, TheFadeRunsInBlackOutBlack)
{
  struct Case {
    U32 e, a, b, d;
    U8 alpha;
    bool done;
  };
  const Case cases[] = {
      {0, 1000, 2000, 1000, 255, false},    {500, 1000, 2000, 1000, 127, false}, {1000, 1000, 2000, 1000, 0, false},
      {2999, 1000, 2000, 1000, 0, false},   {3500, 1000, 2000, 1000, 127, false}, {4000, 1000, 2000, 1000, 255, true},
      {3000, 1000, 2000, 0, 0, true},       // no fade-out: the overlay vanishes and done at once
      {0, 0, 2000, 1000, 0, false},         // no fade-in: the wait starts at once
  };
  for (const Case &c : cases) {
    // Reset for each row, so that a true can only come from the call under test.
    bool done = false;
    EXPECT_EQ(GuiFadeinBitmapCtrl::overlayAlpha(c.e, c.a, c.b, c.d, done), c.alpha) << c.e;
    EXPECT_EQ(done, c.done) << c.e;
  }
}

TEST(GuiMediaArithmetic, ChunksStretchAndTilesRepeat)
{
  // 700 x 300 in 3 x 2 chunks stretched into 350 x 300.
  const RectI target(0, 0, 350, 300);
  // Across, 700 is squeezed into 350, so a 256 wide chunk becomes 128; down, 300 stays 300. The
  // last chunk holds the rest, 700 - 512 = 188 by 300 - 256 = 44, and lands at 256 256 as 94 x 44.
  EXPECT_EQ(GuiChunkedBitmapCtrl::chunkRect(target, 700, 300, 3, 2, 0, 0, 256, 256), RectI(0, 0, 128, 256));
  EXPECT_EQ(GuiChunkedBitmapCtrl::chunkRect(target, 700, 300, 3, 2, 1, 0, 256, 256), RectI(128, 0, 128, 256));
  EXPECT_EQ(GuiChunkedBitmapCtrl::chunkRect(target, 700, 300, 3, 2, 2, 1, 188, 44), RectI(256, 256, 94, 44));
  // A 640 x 480 image tiled over 1000 x 600: 2 x 2 copies.
  const Vector<Point2I> tiles = GuiChunkedBitmapCtrl::tileOrigins(Point2I(10, 20), Point2I(1000, 600), Point2I(640, 480));
  ASSERT_EQ(tiles.size(), 4);
  // The last copy is one image to the right and one down: 10 + 640 and 20 + 480. Partly covered
  // tiles count, as 1000 / 640 rounds up to 2.
  EXPECT_EQ(tiles[3], Point2I(650, 500));
}

TEST(GuiVectorField, TheSwirlTurnsAroundTheCentre)
{
  // A point at the centre has no distance to turn, so whatever angle the grid position gives, it
  // stays put. The values run from the first to the last column and row of the 16 x 21 grid.
  for (S32 i : {0, 5, 8, 15})
    for (S32 j : {0, 10, 20}) {
      const Point2F p = GuiVectorFieldCtrl::swirlAt(i, j, 16, 21, Point2F(0.5f, 0.5f));
      EXPECT_FLOAT_EQ(p.x, 0.5f);
      EXPECT_FLOAT_EQ(p.y, 0.5f);
    }
  // At (8, 10) the angle is 0.5 * pi / 64.
  const F64 a = 0.5 * 3.14159265358979323846 / 64.0;
  const Point2F p = GuiVectorFieldCtrl::swirlAt(8, 10, 16, 21, Point2F(1.0f, 0.5f));
  // The point starts 0.5 to the right of the centre. The y offset builds on the already turned x
  // offset, hence 0.5 * cos(a) * sin(a) below.
  const F64 ru = 0.5 * std::cos(a);
  EXPECT_NEAR(p.x, ru + 0.5, 1e-6);
  EXPECT_NEAR(p.y, ru * std::sin(a) + 0.5, 1e-6);
}
