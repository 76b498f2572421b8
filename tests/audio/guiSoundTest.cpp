// What a person hears of the GUI: buttons and sliders play their profile's
// sounds (a press, the pointer coming over them), heard from OpenAL Soft's
// wave back end. The press sound is the 440 Hz tone, the hover sound the
// 660 Hz one; each case plays, waits until the layer has stopped every
// source and measures the tone written.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "audio/audioDataBlock.h"
#include "audio/audioInternal.h"
#include "audioTestUtil.h"
#include "gui/controls/guiButtonBaseCtrl.h"
#include "gui/controls/guiSliderCtrl.h"
#include "gui/core/guiCanvas.h"

namespace {

struct GuiSoundTest : AudioTest {
  void SetUp() override
  {
    AudioTest::SetUp();
    startAudio();
    const std::string script =
        "new AudioDescription(GuiSoundDescription) { volume = 1.0; is3D = false; type = 1; };"
        "new AudioProfile(GuiPressSound) { filename = \"" + sound("tone440.wav") +
        "\"; description = GuiSoundDescription; };"
        "new AudioProfile(GuiOverSound) { filename = \"" + sound("tone660_stereo.wav") +
        "\"; description = GuiSoundDescription; };"
        "new GuiControlProfile(GuiDefaultProfile) { fontType = \"\"; };"
        "new GuiControlProfile(GuiSoundProfile) { soundButtonDown = GuiPressSound; soundButtonOver = GuiOverSound; };"
        "new GuiCanvas(Canvas);"
        "new GuiControl(SoundScreen) { Extent = \"800 600\";"
        "  new GuiButtonCtrl(SoundButton) { Profile = \"GuiSoundProfile\"; Extent = \"100 20\"; };"
        "  new GuiSliderCtrl(SoundSlider) { Profile = \"GuiSoundProfile\"; Position = \"0 100\"; Extent = \"200 20\"; }; };";
    Con::evaluate(script.c_str());
    Canvas = dynamic_cast<GuiCanvas *>(Sim::findObject("Canvas"));
    ASSERT_NE(Canvas, nullptr);
    Canvas->setContent(dynamic_cast<GuiControl *>(Sim::findObject("SoundScreen")));
    button = dynamic_cast<GuiButtonBaseCtrl *>(Sim::findObject("SoundButton"));
    slider = dynamic_cast<GuiSliderCtrl *>(Sim::findObject("SoundSlider"));
    ASSERT_TRUE(button && slider);
    ASSERT_TRUE(button->isAwake() && slider->isAwake());
  }
  void TearDown() override
  {
    if (SimObject *canvas = Sim::findObject("Canvas"))
      canvas->deleteObject();
    AudioTest::TearDown();
  }

  // Waits (bounded) until no source of the layer plays, as the client
  // frame's update would see it.
  static bool waitUntilSilent(double timeoutSeconds)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
      bool playing = false;
      for (const AudioLayer::Slot &slot : AudioLayer::gSlots)
        playing = playing || (slot.handle != NULL_AUDIOHANDLE && alxSourceIsPlaying(slot.handle));
      if (!playing)
        return true;
      if (std::chrono::steady_clock::now() > end)
        return false;
      alxUpdate();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The tone heard (0 for silence) and how long it sounded.
  void listen(double &frequency, double &seconds)
  {
    EXPECT_TRUE(waitUntilSilent(5.0));
    const MixerOutput out = finishAudio();
    frequency = seconds = 0.0;
    size_t first = 0, last = 0;
    if (!out.activeRange(first, last))
      return;
    seconds = out.seconds(last - first);
    frequency = out.frequency(out.left, first, last);
  }

  GuiButtonBaseCtrl *button = nullptr;
  GuiSliderCtrl *slider = nullptr;
};

} // namespace

TEST_F(GuiSoundTest, ButtonAndSliderPressesAndHoversSoundTheirProfile)
{
  GuiEvent event;
  event.mousePoint.set(50, 110);
  struct Case {
    const char *what;
    std::function<void()> act;
    double frequency; // 0: nothing may sound
  } cases[] = {
      {"button press", [&] { button->onMouseDown(event); }, 440.0},
      {"button hover", [&] { button->onMouseEnter(event); }, 660.0},
      {"Return on the button", [&] {
         GuiEvent key;
         key.keyCode = KeyCode::Return;
         button->onKeyDown(key);
       }, 440.0},
      {"inactive button hover", [&] {
         button->setActive(false);
         button->onMouseEnter(event);
       }, 0.0},
      {"slider press", [&] { slider->onMouseDown(event); }, 440.0},
      {"slider hover", [&] { slider->onMouseEnter(event); }, 660.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    startAudio();
    button->setActive(true);
    // A press locks the mouse, and a locked control's hover is silent.
    for (GuiControl *control : {static_cast<GuiControl *>(button), static_cast<GuiControl *>(slider)})
      if (control->isMouseLocked())
        control->mouseUnlock();
    c.act();
    double frequency = 0.0, seconds = 0.0;
    listen(frequency, seconds);
    if (c.frequency == 0.0) {
      EXPECT_EQ(seconds, 0.0);
      continue;
    }
    EXPECT_NEAR(seconds, 0.6, 0.08);
    EXPECT_NEAR(frequency, c.frequency, c.frequency * 0.01);
  }
}

// The slider's release sounds the press sound again, after its command,
// even when the command deletes the slider.
TEST_F(GuiSoundTest, ASliderReleaseSoundsAfterACommandThatDeletesIt)
{
  Con::evaluate("$released = 0; SoundSlider.command = \"$released++; SoundSlider.delete();\";");
  GuiEvent event;
  event.mousePoint.set(50, 110);
  slider->onMouseUp(event);
  EXPECT_EQ(Con::getIntVariable("$released"), 1);
  double frequency = 0.0, seconds = 0.0;
  listen(frequency, seconds);
  EXPECT_NEAR(seconds, 0.6, 0.08);
  EXPECT_NEAR(frequency, 440.0, 4.4);
}

// A sound profile that goes is dropped from the profiles that named it:
// the next press is silent, not a read of the deleted object.
TEST_F(GuiSoundTest, ADeletedSoundProfileLeavesTheProfileSilent)
{
  GuiControlProfile *profile = dynamic_cast<GuiControlProfile *>(Sim::findObject("GuiSoundProfile"));
  ASSERT_NE(profile, nullptr);
  Con::evaluate("GuiPressSound.delete();");
  EXPECT_EQ(profile->mSoundButtonDown, nullptr);
  EXPECT_STREQ(Con::evaluate("return GuiSoundProfile.soundButtonDown;"), "");
  GuiEvent event;
  button->onMouseDown(event);
  double frequency = 0.0, seconds = 0.0;
  listen(frequency, seconds);
  EXPECT_EQ(seconds, 0.0);
}

// The rich-text edit refuses a character that does not fit under maxChars
// with its refused-input sound, the audio profile "InputDeniedSound".
TEST_F(GuiSoundTest, ARichTextEditSoundsTheRefusedInput)
{
  const std::string script = "new AudioProfile(InputDeniedSound) { filename = \"" + sound("tone660_stereo.wav") +
                             "\"; description = GuiSoundDescription; };"
                             "new GuiMLTextEditCtrl(SoundEdit) { Profile = \"GuiSoundProfile\"; maxChars = 10;"
                             " text = \"123456789\"; };"
                             "SoundScreen.add(SoundEdit);";
  Con::evaluate(script.c_str());
  GuiControl *edit = dynamic_cast<GuiControl *>(Sim::findObject("SoundEdit"));
  ASSERT_NE(edit, nullptr);
  GuiEvent key;
  key.ascii = 'x';
  key.keyCode = U8(KeyCode::LetterA + ('x' - 'a'));
  edit->onKeyDown(key);
  EXPECT_STREQ(edit->getScriptValue(), "123456789");
  double frequency = 0.0, seconds = 0.0;
  listen(frequency, seconds);
  EXPECT_NEAR(seconds, 0.6, 0.08);
  EXPECT_NEAR(frequency, 660.0, 6.6);
}
