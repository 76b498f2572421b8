// The slider's thumb arithmetic, snapping and commands; the progress bar.
#include "gui/controls/guiSliderCtrl.h"
#include "guiTestUtil.h"

// Drives a 200 x 20 slider at 100 100, partly through direct calls for the thumb and the snapping
// and partly through mouse events sent to the canvas. SetUp rebuilds the screen and zeroes two
// script counters: $alt counts runs of AltCommand and $released runs of Command, so a test can
// tell value changes from the release. The value is also mirrored in $sliderVar. A progress bar is
// added to the same screen in the last test.
class GuiSliderTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    eval("new GuiControl(SliderScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiSliderCtrl(Slider) { Profile = \"ModalProfile\"; Position = \"100 100\"; Extent = \"200 20\";"
         "    Variable = \"$sliderVar\"; AltCommand = \"$alt++;\"; Command = \"$released++;\"; }; };"
         "$alt = 0; $released = 0;");
    mCanvas->setContent(find<GuiControl>("SliderScreen"));
    slider = find<GuiSliderCtrl>("Slider");
  }
  GuiSliderCtrl *slider = nullptr;
};

TEST_F(GuiSliderTest, TheThumbSitsWhereTheValueSays)
{
  struct Case {
    Point2I extent;
    F32 value;
    // In the slider's own coordinates, centred on the value's point: at 0.5 half of 191 is 95, and
    // an 8 wide thumb starts at 95 - 4 = 91. At either end it sticks out, as -4 shows.
    RectI thumb;
  };
  const Case cases[] = {
      {{200, 20}, 0.5f, {91, 0, 8, 20}}, // w = 191, mx = 95, my = 10
      {{200, 20}, 0.0f, {-4, 0, 8, 20}},
      {{200, 20}, 1.0f, {187, 0, 8, 20}},
      {{200, 20}, 7.0f, {187, 0, 8, 20}}, // clamped to the range
      {{20, 200}, 0.5f, {-5, 96, 20, 8}}, // vertical: w = 11, my = 100
  };
  for (const Case &c : cases) {
    // The size has to be set first, because the thumb is worked out from the current extent.
    slider->resize(slider->getPosition(), c.extent);
    slider->updateThumb(c.value, true);
    EXPECT_EQ(slider->getThumb().point, c.thumb.point) << c.extent.x << " " << c.value;
    EXPECT_EQ(slider->getThumb().extent, c.thumb.extent) << c.extent.x << " " << c.value;
  }
  // The last row put the value at 0.5, so the variable follows updateThumb as well.
  EXPECT_EQ(eval("return $sliderVar;"), "0.5");
}

// N ticks divide the range into N + 1 steps, and the value goes to the nearest one. With 10 ticks
// 0.44 * 11 = 4.84 rounds to 5, giving 5/11; with 3 ticks 0.30 * 4 = 1.2 rounds to 1, giving 0.25.
// With 2 ticks the value is left as it is.
TEST_F(GuiSliderTest, ShiftDragsSnapToTheTicks)
{
  struct Case {
    S32 ticks;
    F32 value, want;
  };
  const Case cases[] = {
      {10, 0.50f, 6.0f / 11.0f}, {10, 0.44f, 5.0f / 11.0f}, {10, 0.04f, 0.0f}, {10, 0.96f, 1.0f}, {2, 0.37f, 0.37f}, {3, 0.30f, 0.25f},
  };
  for (const Case &c : cases) {
    slider->setDataField(StringTable->insert("ticks"), nullptr, std::to_string(c.ticks).c_str());
    EXPECT_NEAR(slider->snap(c.value), c.want, 1e-5) << c.ticks << " " << c.value;
  }
}

TEST_F(GuiSliderTest, PressDragAndReleaseRunTheCommandsQuietSetsDoNot)
{
  eval("Slider.setValue(0.25);");
  EXPECT_EQ(Con::getIntVariable("$alt"), 0);
  EXPECT_FLOAT_EQ(slider->getValue(), 0.25f);
  eval("Slider.setValue(0.75); Slider.setValue(\"0.75\");");
  EXPECT_EQ(Con::getIntVariable("$alt"), 0);
  eval("Slider.setValue(0.5);");
  // This path does run AltCommand, unlike the setValue calls above it, so the counter goes from 0
  // to exactly 1.
  slider->setScriptValue("0.6");
  EXPECT_EQ(Con::getIntVariable("$alt"), 1);

  moveTo(102, 110); // left of the rail start: below the minimum, clamped
  button(0, InputAction::Make);
  EXPECT_FLOAT_EQ(slider->getValue(), 0.0f);
  moveTo(200, 110); // (100 - 5) / 190 of the range
  EXPECT_NEAR(slider->getValue(), 95.0f / 190.0f, 1e-5);
  button(0, InputAction::Break);
  // One from setScriptValue, one from the press and one from the drag; the release adds none and
  // runs Command instead.
  EXPECT_EQ(Con::getIntVariable("$alt"), 3);
  EXPECT_EQ(Con::getIntVariable("$released"), 1);
  // The press locked the mouse to the slider, and the release has to give it back.
  EXPECT_EQ(mCanvas->getMouseLockedControl(), nullptr);
}

TEST_F(GuiSliderTest, AProgressBarFollowsItsVariable)
{
  eval("new GuiProgressCtrl(Progress) { Profile = \"ModalProfile\"; Extent = \"200 20\"; Variable = \"$progressVar\"; };"
       "SliderScreen.addGuiControl(Progress);");
  GuiProgressCtrl *progress = find<GuiProgressCtrl>("Progress");
  struct Case {
    const char *variable;
    F32 progress;
    S32 filled;
  };
  // The variable is read when the frame is prepared and clamped to 0..1. The filled width is cut
  // down to whole pixels: 0.004 * 200 = 0.8 gives 0.
  for (const Case &c : {Case{"0.5", 0.5f, 100}, Case{"2", 1.0f, 200}, Case{"-3", 0.0f, 0}, Case{"0.004", 0.004f, 0}}) {
    Con::setVariable("$progressVar", c.variable);
    mCanvas->preRender();
    EXPECT_FLOAT_EQ(progress->getProgress(), c.progress) << c.variable;
    EXPECT_EQ(GuiProgressCtrl::filledWidth(200, progress->getProgress()), c.filled) << c.variable;
  }
  progress->setScriptValue("0.25");
  EXPECT_EQ(eval("return Progress.getValue();"), "0.25");
}
