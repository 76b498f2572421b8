// Input from SDL events to script calls: the window layer's keys, the
// keyboard, mouse and joystick devices of the input manager, and the
// character table, clipboard and buffered records of the devices.
#include <SDL2/SDL.h>

#include "inputTestUtil.h"
#include "platform/platformInput.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxInput.h"
#include "platformLinux/linuxWindow.h"

using Calls = std::vector<std::string>;

namespace {

void pressCtrlShiftA()
{
  for (SDL_Scancode s : {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_A})
    InputTest::push(sdlKey(true, s));
  for (SDL_Scancode s : {SDL_SCANCODE_A, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL})
    InputTest::push(sdlKey(false, s));
}

bool gFullScreen = false;
bool fullScreen() { return gFullScreen; }

// Activates the input layer with the given kinds enabled.
void activateInput(bool mouse, bool joystick)
{
  Con::setBoolVariable("$enableDirectInput", true);
  Con::setBoolVariable("$pref::Input::KeyboardEnabled", true);
  Con::setBoolVariable("$pref::Input::MouseEnabled", mouse);
  Con::setBoolVariable("$pref::Input::JoystickEnabled", joystick);
  Input::activate();
  ASSERT_TRUE(Input::isActive());
}

} // namespace

TEST_F(InputTest, AKeyOfTheGlobalMapCallsItsFunctionFromSDLEvents)
{
  ActionMap *global = makeMap("GlobalActionMap");
  callMethod(global, {"bind", "keyboard", "ctrl-shift a", "onKey"});
  callMethod(global, {"bind", "keyboard", "f1", "onOther"});

  // The window layer translates the keys while the input layer is inactive.
  pressCtrlShiftA();
  round();
  EXPECT_EQ(calls(), (Calls{"onKey 1", "onKey 0"}));
  ASSERT_EQ(game.events.size(), 6u);
  EXPECT_EQ(game.events[2].objectInstance, KeyCode::LetterA);
  EXPECT_EQ(game.events[2].modifier, InputModifier::LCtrl | InputModifier::RShift);

  // Without the modifiers the a key is bound to nothing.
  calls().clear();
  push(sdlKey(true, SDL_SCANCODE_A));
  push(sdlKey(false, SDL_SCANCODE_A));
  push(sdlKey(true, SDL_SCANCODE_F1));
  round();
  EXPECT_EQ(calls(), (Calls{"onOther 1"}));
}

TEST_F(InputTest, TheKeyboardDeviceReadsTheKeysWhileInputIsActive)
{
  ActionMap *global = makeMap("GlobalActionMap");
  callMethod(global, {"bind", "keyboard", "ctrl-shift a", "onKey"});
  activateInput(false, false);
  SDLInputManager *manager = LinuxInput::manager();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->keyboardAcquired());
  EXPECT_FALSE(manager->mouseAcquired()) << "windowed: the window layer keeps the mouse";

  pressCtrlShiftA();
  round();
  EXPECT_EQ(calls(), (Calls{"onKey 1", "onKey 0"}));
  // Once each: the window layer left the keys to the device.
  ASSERT_EQ(game.events.size(), 6u);
  const InputEvent &a = game.events[2];
  EXPECT_EQ(a.deviceType, InputDevice::Keyboard);
  EXPECT_EQ(a.objectInstance, KeyCode::LetterA);
  EXPECT_EQ(a.modifier, InputModifier::LCtrl | InputModifier::RShift);
  EXPECT_EQ(a.character, 'A') << "a shift bit chooses the upper state";
  EXPECT_EQ(game.events[0].modifier, 0) << "a modifier key carries no modifiers itself";

  // Shift alone gives the upper-case character.
  game.events.clear();
  push(sdlKey(true, SDL_SCANCODE_LSHIFT));
  push(sdlKey(true, SDL_SCANCODE_B));
  round();
  ASSERT_EQ(game.events.size(), 2u);
  EXPECT_EQ(game.events[1].character, 'B');
  EXPECT_EQ(game.events[1].modifier, InputModifier::LShift);
  push(sdlKey(false, SDL_SCANCODE_B));
  push(sdlKey(false, SDL_SCANCODE_LSHIFT));
  round();

  Input::deactivate();
  EXPECT_FALSE(Input::isActive());
  EXPECT_FALSE(manager->keyboardAcquired());
}

TEST_F(InputTest, MouseAxesArriveAsRelativeCountsAndThroughTheBindings)
{
  ActionMap *global = makeMap("GlobalActionMap");
  callMethod(global, {"bind", "mouse0", "xaxis", "SI", "2", "onAxis"});
  callMethod(global, {"bind", "mouse0", "yaxis", "D", "-5 5", "onOther"});
  gFullScreen = true;
  Platform::windowHooks().isFullScreen = fullScreen;
  activateInput(true, false);
  gFullScreen = false;
  ASSERT_TRUE(LinuxInput::manager()->mouseAcquired());

  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.xrel = 3;
  motion.motion.yrel = -2;
  push(motion);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -1;
  push(wheel);
  round();
  ASSERT_EQ(game.events.size(), 3u) << "no mouse-move record from the window layer";
  EXPECT_EQ(game.events[0].objectType, InputObject::XAxis);
  EXPECT_FLOAT_EQ(game.events[0].value, 3.0f);
  EXPECT_EQ(game.events[1].objectType, InputObject::YAxis);
  EXPECT_FLOAT_EQ(game.events[1].value, -2.0f);
  EXPECT_EQ(game.events[2].objectType, InputObject::ZAxis);
  EXPECT_FLOAT_EQ(game.events[2].value, -120.0f);
  // Inverted (negated) and scaled; a mouse axis is never zeroed by a dead zone.
  EXPECT_EQ(calls(), (Calls{"onAxis -6", "onOther -2"}));
}

TEST_F(InputTest, JoystickAxesArriveNormalisedAndHatsAsDirections)
{
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 2, 1);
  ASSERT_GE(index, 0) << SDL_GetError();
  Input::init();
  EXPECT_EQ(callFunction({"isJoystickDetected"}), "1");
  EXPECT_EQ(callFunction({"getJoystickAxes", "0"}), "3\tX\tY\tZ");
  EXPECT_EQ(callFunction({"getJoystickAxes", "5"}), "");

  ActionMap *global = makeMap("GlobalActionMap");
  callMethod(global, {"bind", "joystick0", "xaxis", "onAxis"});
  callMethod(global, {"bind", "joystick0", "yaxis", "D", "-0.1 0.1", "onOther"});
  activateInput(false, true);
  ASSERT_TRUE(LinuxInput::manager()->joystickAcquired());

  SDL_Joystick *stick = SDL_JoystickOpen(index);
  ASSERT_NE(stick, nullptr);
  SDL_JoystickSetVirtualAxis(stick, 0, 32767);
  SDL_JoystickSetVirtualAxis(stick, 1, 1000);
  SDL_JoystickSetVirtualAxis(stick, 2, -32768);
  SDL_JoystickSetVirtualButton(stick, 1, 1);
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_UP);
  round();
  // The first read posts the axes only: buttons and hats need a state before.
  ASSERT_EQ(game.events.size(), 3u);
  EXPECT_EQ(game.events[0].deviceType, 3);
  EXPECT_FLOAT_EQ(game.events[0].value, 1.0f);
  EXPECT_FLOAT_EQ(game.events[1].value, 2001.0f / 65535.0f);
  EXPECT_FLOAT_EQ(game.events[2].value, -1.0f);
  // 2001 / 65535 lies inside the dead zone.
  EXPECT_EQ(calls(), (Calls{"onAxis 1", "onOther 0"}));

  game.events.clear();
  SDL_JoystickSetVirtualButton(stick, 1, 0);
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
  round();
  // Every axis again (unchanged or not), then the button's break and the
  // hat's break of up and make of right.
  ASSERT_EQ(game.events.size(), 6u);
  SDL_JoystickSetVirtualButton(stick, 1, 1);
  round();
  game.events.clear();
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_DOWN);
  round();
  ASSERT_EQ(game.events.size(), 5u);
  EXPECT_EQ(game.events[3].objectInstance, 521) << "break of right";
  EXPECT_EQ(game.events[3].action, InputAction::Break);
  EXPECT_EQ(game.events[4].objectInstance, 519) << "make of down";
  EXPECT_EQ(game.events[4].action, InputAction::Make);

  SDL_JoystickClose(stick);
  Input::destroy();
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST_F(InputTest, ABufferedRecordOfNoKnownObjectIsSkipped)
{
  SDLInputDevice keyboard(SDLInputDevice::KeyboardKind);
  ASSERT_TRUE(keyboard.open());
  ASSERT_TRUE(keyboard.acquire());
  keyboard.process(); // the resynchronisation of the key state
  game.events.clear();
  keyboard.bufferRecord(100000, 0x80);
  keyboard.bufferRecord(SDL_SCANCODE_Q, 0x80);
  keyboard.bufferRecord(SDL_SCANCODE_Q, 0);
  EXPECT_TRUE(keyboard.process());
  game.processEvents();
  ASSERT_EQ(game.events.size(), 2u);
  EXPECT_EQ(game.events[0].objectInstance, KeyCode::LetterA + ('q' - 'a'));
  EXPECT_EQ(game.events[0].character, 'q');
  EXPECT_EQ(game.events[1].action, InputAction::Break);
  keyboard.unacquire();
  EXPECT_FALSE(keyboard.process()) << "not acquired";
}

TEST_F(InputTest, TheCharacterTableFollowsTheLayout)
{
  EXPECT_EQ(Input::keyToChar(KeyCode::LetterA, Input::LowerState), 'a');
  EXPECT_EQ(Input::keyToChar(KeyCode::LetterA, Input::UpperState), 'A');
  EXPECT_EQ(Input::keyToChar(KeyCode::Digit0 + 1, Input::UpperState), '!');
  EXPECT_EQ(Input::keyToChar(KeyCode::Tilde, Input::LowerState), '`');
  EXPECT_EQ(Input::keyToChar(200, Input::LowerState), 0);
  EXPECT_EQ(Input::keyToChar(KeyCode::LetterA, 3), 0);
  EXPECT_EQ(Input::charToKey('a'), KeyCode::LetterA);
  EXPECT_EQ(Input::charToKey('A'), KeyCode::LetterA) << "found through the upper column";
  EXPECT_EQ(Input::charToKey(' '), KeyCode::Space);
  EXPECT_EQ(Input::charToKey(0x263A), 0);
}

namespace {

SDL_Event sdlKeyWith(bool down, SDL_Scancode scancode, U16 mod)
{
  SDL_Event e = sdlKey(down, scancode);
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event sdlText(const char *utf8)
{
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
  return e;
}

// A key pressed with the modifiers and released, typing the text (none when null).
void type(SDL_Scancode scancode, U16 mod, const char *utf8)
{
  InputTest::push(sdlKeyWith(true, scancode, mod));
  if (utf8)
    InputTest::push(sdlText(utf8));
  InputTest::push(sdlKeyWith(false, scancode, mod));
}

} // namespace

// SDL tells only the lower level of the layout: the rest is learned from the
// text that key presses type (here a German layout's keys).
TEST_F(InputTest, TheCharacterTableLearnsWhatTheLayoutTypes)
{
  activateInput(false, false);
  const U16 two = KeyCode::Digit0 + 2;
  const U16 q = KeyCode::LetterA + ('q' - 'a');
  const U16 e = KeyCode::LetterA + ('e' - 'a');
  const U16 acute = LinuxWindow::scancodeToKeyCode(SDL_SCANCODE_EQUALS);

  // Shift 2 types a double quote, and the key event carries it at once.
  push(sdlKeyWith(true, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
  type(SDL_SCANCODE_2, KMOD_LSHIFT, "\"");
  push(sdlKeyWith(false, SDL_SCANCODE_LSHIFT, 0));
  round();
  EXPECT_EQ(Input::keyToChar(two, Input::UpperState), '"');
  ASSERT_GE(game.events.size(), 2u);
  EXPECT_EQ(game.events[1].objectInstance, two);
  EXPECT_EQ(game.events[1].character, '"');

  // AltGr q types the at sign: the alternate state.
  type(SDL_SCANCODE_Q, KMOD_RALT, "@");
  round();
  EXPECT_EQ(Input::keyToChar(q, Input::AlternateState), '@');
  EXPECT_EQ(Input::charToKey('@'), q);

  // The acute key types nothing; the e after it types a composed e: the
  // acute key is dead and the e key keeps its own character.
  type(SDL_SCANCODE_EQUALS, 0, nullptr);
  type(SDL_SCANCODE_E, 0, "\xC3\xA9");
  // Shifted, through a shift key press between them.
  push(sdlKeyWith(true, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
  type(SDL_SCANCODE_EQUALS, KMOD_LSHIFT, nullptr);
  type(SDL_SCANCODE_E, KMOD_LSHIFT, "\xC3\x89");
  push(sdlKeyWith(false, SDL_SCANCODE_LSHIFT, 0));
  round();
  EXPECT_TRUE(Input::isDeadKey(acute, Input::LowerState));
  EXPECT_TRUE(Input::isDeadKey(acute, Input::UpperState));
  EXPECT_EQ(Input::keyToChar(e, Input::LowerState), 'e');
  EXPECT_EQ(Input::keyToChar(e, Input::UpperState), 'E');

  // With space after it the dead key types its accent.
  type(SDL_SCANCODE_EQUALS, 0, nullptr);
  type(SDL_SCANCODE_SPACE, 0, "\xC2\xB4");
  round();
  EXPECT_EQ(Input::keyToChar(acute, Input::LowerState), 0x00B4);
  EXPECT_EQ(Input::keyToChar(KeyCode::Space, Input::LowerState), ' ');

  // Keys that type nothing (return) or come with caps lock or control alone
  // teach nothing, and text no key brought is no key's.
  type(SDL_SCANCODE_RETURN, 0, nullptr);
  type(SDL_SCANCODE_A, KMOD_LSHIFT | KMOD_CAPS, "a");
  type(SDL_SCANCODE_B, KMOD_LCTRL, "x");
  push(sdlText("z"));
  round();
  EXPECT_EQ(Input::keyToChar(KeyCode::LetterA, Input::UpperState), 'A');
  EXPECT_EQ(Input::keyToChar(KeyCode::LetterA + 1, Input::AlternateState), 0);
  EXPECT_FALSE(Input::isDeadKey(KeyCode::Return, Input::LowerState));
  EXPECT_FALSE(Input::isDeadKey(two, Input::UpperState));

  // A new table starts from the layout again.
  Input::buildCharTable();
  EXPECT_EQ(Input::keyToChar(two, Input::UpperState), '@');
  EXPECT_FALSE(Input::isDeadKey(acute, Input::LowerState));
  Input::deactivate();
}

TEST_F(InputTest, TheClipboardKeepsText)
{
  EXPECT_FALSE(Platform::setClipboard(nullptr));
  ASSERT_TRUE(Platform::setClipboard("Brookfen \xc3\xa9"));
  EXPECT_STREQ(Platform::getClipboard(), "Brookfen \xc3\xa9");
}

TEST_F(InputTest, EchoInputStateTellsWhatIsAcquired)
{
  activateInput(false, false);
  LineCapture lines;
  callFunction({"echoInputState"});
  EXPECT_EQ(lines.lines(), (Calls{"DirectInput is enabled and active.", "- Keyboard is enabled and active.",
                                  "- Mouse is disabled and inactive.", "- Joystick is disabled and inactive."}));
}
