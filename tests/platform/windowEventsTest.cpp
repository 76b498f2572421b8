// SDL events through the window procedure and the pump into posted engine
// events.
#include <fcntl.h>
#include <unistd.h>

#include "console/core/console.h"
#include "platformTestUtil.h"
#include "platformLinux/winConsole.h"

using Records = std::vector<std::string>;

namespace {

std::vector<std::string> gCalls;
void callScript(const char *function) { gCalls.push_back(std::string("script:") + function); }
void inputActivate() { gCalls.push_back("input activate"); }
void videoReactivate() { gCalls.push_back("video reactivate"); }
void videoDeactivate() { gCalls.push_back("video deactivate"); }
// Dispatches what the platform posted so far, to see it in order with the call.
void inputDeactivate()
{
  // Whatever was posted before this hook reaches the game here. An event posted later would stay
  // queued and turn up in the test's closing drain() instead.
  Game->processEvents();
  gCalls.push_back("input deactivate");
}

// Tests push SDL events and then call round(), which hands back the engine events that came out as
// byte strings, in order. Comparing whole lists catches extra events as well as missing ones.
struct WindowEvents : PlatformFixture {
  void SetUp() override
  {
    PlatformFixture::SetUp();
    // Cleared after the base set-up, so anything logged up to this point is dropped and a test
    // sees its own calls alone.
    gCalls.clear();
  }
  // ASSERT_TRUE needs a function returning void, and a failure returns from this helper, not from
  // the test that called it.
  void activate()
  {
    push(sdlWindow(SDL_WINDOWEVENT_FOCUS_GAINED));
    round();
    ASSERT_TRUE(Platform::isWindowActive());
  }
};

} // namespace

// Uses plain TEST because the lookup is a static call that needs no fixture. Several expected
// codes are written as bare numbers, which pins the values themselves: F12 is 98 and F24 is 110,
// twelve keys further on, so renumbering the enum would show here.
TEST(KeyTable, ScanCodesNameTheEngineKeys)
{
  struct Case {
    SDL_Scancode scancode;
    U16 keyCode;
  } cases[] = {
      {SDL_SCANCODE_A, KeyCode::LetterA},       {SDL_SCANCODE_Z, KeyCode::LetterA + 25},
      {SDL_SCANCODE_0, KeyCode::Digit0},        {SDL_SCANCODE_1, KeyCode::Digit0 + 1},
      {SDL_SCANCODE_9, KeyCode::Digit0 + 9},    {SDL_SCANCODE_F1, KeyCode::F1},
      {SDL_SCANCODE_F12, 98},                   {SDL_SCANCODE_F24, 110},
      {SDL_SCANCODE_KP_0, KeyCode::Numpad0},    {SDL_SCANCODE_KP_9, 79},
      {SDL_SCANCODE_KP_ENTER, 86},              {SDL_SCANCODE_RETURN, KeyCode::Return},
      {SDL_SCANCODE_BACKSPACE, 1},              {SDL_SCANCODE_ESCAPE, 9},
      {SDL_SCANCODE_GRAVE, 59},                 {SDL_SCANCODE_SLASH, 69},
      {SDL_SCANCODE_LCTRL, 113},                {SDL_SCANCODE_RCTRL, 114},
      {SDL_SCANCODE_LALT, 115},                 {SDL_SCANCODE_RALT, 116},
      {SDL_SCANCODE_LSHIFT, 117},               {SDL_SCANCODE_RSHIFT, 118},
      {SDL_SCANCODE_NONUSBACKSLASH, 128},       {SDL_SCANCODE_CAPSLOCK, KeyCode::CapsLock},
      {SDL_SCANCODE_UNKNOWN, KeyCode::None},    {SDL_SCANCODE_VOLUMEUP, KeyCode::None},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LinuxWindow::scancodeToKeyCode(c.scancode), c.keyCode) << SDL_GetScancodeName(c.scancode);
  // One below the first index and one past the last. The lookup has to check both ends before it
  // reads its table, and a scan code without an engine key gives None too.
  EXPECT_EQ(LinuxWindow::scancodeToKeyCode(-1), KeyCode::None);
  EXPECT_EQ(LinuxWindow::scancodeToKeyCode(SDL_NUM_SCANCODES), KeyCode::None);
}

TEST_F(WindowEvents, KeysPostMakeRepeatAndBreakWithTheTypedCharacter)
{
  // SDL reports the key press first and the text it produced as a separate event, so the platform
  // has to join the two into one make record carrying 'a'.
  push(sdlKey(true, SDL_SCANCODE_A));
  push(sdlText("a"));
  push(sdlKey(true, SDL_SCANCODE_A, true));
  push(sdlText("a"));
  // The release has no text event of its own, yet its record carries 'a'. The character must
  // therefore be remembered from the press until the break.
  push(sdlKey(false, SDL_SCANCODE_A));
  EXPECT_EQ(round(), (Records{keyRecord(KeyCode::LetterA, InputAction::Make, 'a'),
                              keyRecord(KeyCode::LetterA, InputAction::Repeat, 'a'),
                              keyRecord(KeyCode::LetterA, InputAction::Break, 'a')}));
  // A key without text carries no character.
  push(sdlKey(true, SDL_SCANCODE_LEFT));
  push(sdlKey(false, SDL_SCANCODE_LEFT));
  EXPECT_EQ(round(),
            (Records{keyRecord(KeyCode::Left, InputAction::Make), keyRecord(KeyCode::Left, InputAction::Break)}));
}

// No text events are pushed here, so the character has to come from the key itself. Return and
// keypad Enter share character 13 but keep different key codes.
TEST_F(WindowEvents, ControlKeysCarryTheirControlCharacters)
{
  struct Case {
    SDL_Scancode scancode;
    U16 keyCode;
    U16 character;
  } cases[] = {
      {SDL_SCANCODE_BACKSPACE, KeyCode::Backspace, 8}, {SDL_SCANCODE_TAB, KeyCode::Tab, 9},
      {SDL_SCANCODE_RETURN, KeyCode::Return, 13},      {SDL_SCANCODE_KP_ENTER, KeyCode::NumpadEnter, 13},
      {SDL_SCANCODE_ESCAPE, KeyCode::Escape, 27},
  };
  for (const Case &c : cases) {
    // Press and release go into the same round, so no key is still held when the next case starts.
    push(sdlKey(true, c.scancode));
    push(sdlKey(false, c.scancode));
    EXPECT_EQ(round(), (Records{keyRecord(c.keyCode, InputAction::Make, c.character),
                                keyRecord(c.keyCode, InputAction::Break, c.character)}))
        << SDL_GetScancodeName(c.scancode);
  }
}

// For left shift the five records are: shift make without modifiers, B make and B break with the
// LShift bit, shift break without modifiers, and B make with none. A modifier's own records never
// show its bit, neither on the way down nor up.
TEST_F(WindowEvents, ModifierKeysCarryNoModifiersButMarkTheKeysAfterThem)
{
  struct Case {
    SDL_Scancode scancode;
    U16 keyCode;
    U8 bit;
  } cases[] = {
      {SDL_SCANCODE_LSHIFT, KeyCode::LShift, InputModifier::LShift},
      {SDL_SCANCODE_RSHIFT, KeyCode::RShift, InputModifier::RShift},
      {SDL_SCANCODE_LCTRL, KeyCode::LControl, InputModifier::LCtrl},
      {SDL_SCANCODE_RCTRL, KeyCode::RControl, InputModifier::RCtrl},
      {SDL_SCANCODE_LALT, KeyCode::LAlt, InputModifier::LAlt},
      {SDL_SCANCODE_RALT, KeyCode::RAlt, InputModifier::RAlt},
  };
  for (const Case &c : cases) {
    push(sdlKey(true, c.scancode));
    push(sdlKey(true, SDL_SCANCODE_B));
    push(sdlKey(false, SDL_SCANCODE_B));
    push(sdlKey(false, c.scancode));
    // This press comes after the modifier's release and shows that the bit is cleared again within
    // the same round.
    push(sdlKey(true, SDL_SCANCODE_B));
    const U16 b = KeyCode::LetterA + 1;
    EXPECT_EQ(round(), (Records{keyRecord(c.keyCode, InputAction::Make), keyRecord(b, InputAction::Make, 0, c.bit),
                                keyRecord(b, InputAction::Break, 0, c.bit), keyRecord(c.keyCode, InputAction::Break),
                                keyRecord(b, InputAction::Make)}))
        << SDL_GetScancodeName(c.scancode);
    // B is still down from the last press. Releasing it and discarding the record makes the next
    // case's first B a fresh make.
    push(sdlKey(false, SDL_SCANCODE_B));
    round();
  }
  // Two held modifiers add up, on mouse events too.
  push(sdlKey(true, SDL_SCANCODE_RSHIFT));
  push(sdlKey(true, SDL_SCANCODE_LCTRL));
  push(sdlButton(true, SDL_BUTTON_LEFT));
  const Records got = round();
  // Stops the test before got[2] is read from a shorter list. Entries 0 and 1 are the makes of the
  // two modifier keys.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], buttonRecord(0, true, InputModifier::RShift | InputModifier::LCtrl));
  // Neither key has been released, so the state outlasts the round, and the query agrees with the
  // bits on the button record.
  EXPECT_EQ(Platform::getModifierKeys(), U32(InputModifier::RShift | InputModifier::LCtrl));
}

TEST_F(WindowEvents, TextThatNoKeyCarriedBecomesCharacterPairs)
{
  // Five UTF-8 bytes for two characters: c3 a9 decodes to 0xE9 and e2 82 ac to 0x20AC. Each then
  // gives its own pair, in text order.
  push(sdlText("\xc3\xa9\xe2\x82\xac")); // e acute, euro sign
  Records expected = characterPair(0xE9);
  const Records euro = characterPair(0x20AC);
  expected.insert(expected.end(), euro.begin(), euro.end());
  EXPECT_EQ(round(), expected);

  // A key followed by more than one character leaves its text as pairs.
  push(sdlKey(true, SDL_SCANCODE_A));
  push(sdlText("ab"));
  // Two characters cannot both ride on one key record, so the make goes out without a character
  // and 'a' and 'b' follow as pairs.
  expected = {keyRecord(KeyCode::LetterA, InputAction::Make)};
  for (U16 c : {U16('a'), U16('b')}) {
    const Records pair = characterPair(c);
    expected.insert(expected.end(), pair.begin(), pair.end());
  }
  EXPECT_EQ(round(), expected);

  // Posts straight to the engine queue without an SDL event, so draining the queue is enough and
  // no pump round is needed.
  LinuxWindow::postCharacterPair(8);
  EXPECT_EQ(game.drain(), characterPair(8));
  // The check above only shows that the post matches the helper. This one decodes the helper's
  // first record and pins that character 8 names the Backspace key.
  EXPECT_EQ(recordAs<InputEvent>(characterPair(8)[0]).objectInstance, KeyCode::Backspace);
}

// SDL numbers the middle button 2 and the right one 3, while the engine counts left 0, right 1,
// middle 2. Seven button events give six records, because the X1 press posts nothing.
TEST_F(WindowEvents, MouseButtonsWheelAndMovement)
{
  push(sdlButton(true, SDL_BUTTON_LEFT));
  push(sdlButton(true, SDL_BUTTON_RIGHT));
  push(sdlButton(true, SDL_BUTTON_MIDDLE));
  push(sdlButton(true, SDL_BUTTON_X1));
  push(sdlButton(false, SDL_BUTTON_MIDDLE));
  push(sdlButton(false, SDL_BUTTON_RIGHT));
  push(sdlButton(false, SDL_BUTTON_LEFT));
  EXPECT_EQ(round(), (Records{buttonRecord(0, true), buttonRecord(1, true), buttonRecord(2, true),
                              buttonRecord(2, false), buttonRecord(1, false), buttonRecord(0, false)}));

  // One notch is worth 120 and a flipped wheel negates it, so -2 gives -240 and a flipped 1 gives
  // -120. Half a notch posts nothing. The two halves cancel each other, so the 120 expected next
  // holds whether or not fractions are kept between rounds.
  struct Wheel {
    float notches;
    bool flipped;
    S32 value; // 0: nothing posted
  } wheels[] = {{0.5f, false, 0}, {-0.5f, false, 0}, {1.0f, false, 120}, {-2.0f, false, -240}, {1.0f, true, -120}};
  for (const Wheel &w : wheels) {
    push(sdlWheel(w.notches, w.flipped));
    const Records got = round();
    if (w.value == 0) {
      EXPECT_TRUE(got.empty()) << w.notches;
    } else {
      EXPECT_EQ(got, Records{mouseRecord(InputObject::ZAxis, 0, InputAction::Move, F32(w.value))}) << w.notches;
    }
  }

  push(sdlMotion(12, -3));
  EXPECT_EQ(round(), Records{moveRecord(12, -3)});
}

// Keys, buttons, movement and wheel are interleaved on purpose: a pump that posted one kind of
// event after another would put the B break ahead of the mouse records and fail here.
TEST_F(WindowEvents, EventsOfOneRoundArriveInTheOrderTheyHappened)
{
  push(sdlKey(true, SDL_SCANCODE_B));
  push(sdlButton(true, SDL_BUTTON_LEFT));
  push(sdlMotion(40, 50));
  push(sdlWheel(1.0f));
  push(sdlKey(false, SDL_SCANCODE_B));
  push(sdlButton(false, SDL_BUTTON_LEFT));
  const U16 b = KeyCode::LetterA + 1;
  EXPECT_EQ(round(), (Records{keyRecord(b, InputAction::Make), buttonRecord(0, true), moveRecord(40, 50),
                              mouseRecord(InputObject::ZAxis, 0, InputAction::Move, 120.0f),
                              keyRecord(b, InputAction::Break), buttonRecord(0, false)}));
}

TEST_F(WindowEvents, NothingIsRecordedWhileRecordingIsOff)
{
  gWindowState.recording = false;
  // Calls the window procedure and the drain directly instead of going through the pump, so the
  // result depends on the recording flag at the procedure.
  LinuxWindow::windowProc(sdlKey(true, SDL_SCANCODE_A));
  LinuxWindow::drainRecordedEvents();
  EXPECT_TRUE(game.drain().empty());
}

TEST_F(WindowEvents, ClosingTheWindowQuitsUnlessTheQuitScreenIsOn)
{
  Platform::windowHooks().callScript = callScript;
  const Records quit{bytesOf(QuitEvent())};
  push(sdlWindow(SDL_WINDOWEVENT_CLOSE));
  EXPECT_EQ(round(), quit);
  EXPECT_TRUE(gCalls.empty());

  // With the quit screen on, closing the window runs the MenuExitGame script function and posts no
  // quit event. The game then decides what happens.
  gWindowState.quitScreen = true;
  push(sdlWindow(SDL_WINDOWEVENT_CLOSE));
  EXPECT_TRUE(round().empty());
  EXPECT_EQ(gCalls, std::vector<std::string>{"script:MenuExitGame"});

  SDL_Event sdlQuit{};
  // The quit screen is still on at this point, yet a quit request from the system goes through as
  // a quit event and does not run the script.
  sdlQuit.type = SDL_QUIT;
  push(sdlQuit);
  EXPECT_EQ(round(), quit) << "the system's quit request";

  Platform::postQuitMessage(0);
  EXPECT_EQ(round(), quit);
  EXPECT_TRUE(round().empty()) << "the quit message is consumed";
}

TEST_F(WindowEvents, FocusChangesActivateTheApplicationInTheSameStep)
{
  Platform::WindowHooks &hooks = Platform::windowHooks();
  hooks.inputActivate = inputActivate;
  hooks.inputDeactivate = inputDeactivate;
  hooks.videoReactivate = videoReactivate;
  hooks.videoDeactivate = videoDeactivate;

  push(sdlWindow(SDL_WINDOWEVENT_FOCUS_GAINED));
  round();
  EXPECT_TRUE(Platform::isWindowActive());
  // Video comes before input, both when the application is activated here and when it is
  // deactivated below.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"video reactivate", "input activate"}));
  EXPECT_EQ(game.refreshes, 1);

  // Buttons still down when the focus goes are released first.
  gCalls.clear();
  push(sdlButton(true, SDL_BUTTON_LEFT));
  push(sdlButton(true, SDL_BUTTON_MIDDLE));
  push(sdlWindow(SDL_WINDOWEVENT_FOCUS_LOST));
  // The pump is called on its own here rather than through round(), so take() and the drain() at
  // the end can tell apart what was dispatched during the hook and what was left over.
  Platform::process();
  EXPECT_FALSE(Platform::isWindowActive());
  EXPECT_EQ(gCalls, (std::vector<std::string>{"video deactivate", "input deactivate"}));
  EXPECT_EQ(game.take(), (Records{buttonRecord(0, true), buttonRecord(2, true), buttonRecord(0, false),
                                  buttonRecord(2, false)}))
      << "the breaks come before the input layer goes";
  EXPECT_TRUE(game.drain().empty());
}

TEST_F(WindowEvents, ALockedMouseMovesByAxisEventsOnly)
{
  activate();
  Platform::setMouseLock(true);
  // The first pair is the absolute position, the second the relative movement. While locked the
  // movements add up: 5 + 2 = 7 on x and -3 + 0 = -3 on y.
  push(sdlMotion(100, 100, 5, -3));
  push(sdlMotion(101, 101, 2, 0));
  EXPECT_TRUE(round().empty()) << "no mouse-move events while locked";
  // Movement gathered in one round is posted at the next, as one event per axis. An axis whose sum
  // is zero gets none.
  EXPECT_EQ(round(), (Records{mouseRecord(InputObject::XAxis, 0, InputAction::Move, 7.0f),
                              mouseRecord(InputObject::YAxis, 0, InputAction::Move, -3.0f)}));
  EXPECT_TRUE(round().empty()) << "no movement, no axis events";

  // A button takes the movement before it along.
  push(sdlMotion(0, 0, 0, 4));
  push(sdlButton(true, SDL_BUTTON_RIGHT));
  // The button brings the pending movement out in the same round and ahead of itself, so the press
  // applies after the mouse has moved. X did not change and has no record.
  EXPECT_EQ(round(),
            (Records{mouseRecord(InputObject::YAxis, 0, InputAction::Move, 4.0f), buttonRecord(1, true)}));

  Platform::setMouseLock(false);
  // Unlocked again, the absolute position 9,8 is reported and the relative 1,1 is not used.
  push(sdlMotion(9, 8, 1, 1));
  EXPECT_EQ(round(), Records{moveRecord(9, 8)});
}

// The icon scale is the window size over 800 x 600: 1600 / 800 = 2 and 900 / 600 = 1.5. The move
// counts as the second refresh but leaves the size alone.
TEST_F(WindowEvents, SizeAndMoveRefreshTheWindow)
{
  push(sdlWindow(SDL_WINDOWEVENT_SIZE_CHANGED, 1600, 900));
  push(sdlWindow(SDL_WINDOWEVENT_MOVED, 10, 10));
  EXPECT_TRUE(round().empty());
  S32 width = 0, height = 0;
  Platform::getWindowSize(width, height);
  EXPECT_EQ(width, 1600);
  EXPECT_EQ(height, 900);
  EXPECT_EQ(game.refreshes, 2);
  EXPECT_FLOAT_EQ(Platform::getIconScaleX(), 2.0f);
  EXPECT_FLOAT_EQ(Platform::getIconScaleY(), 1.5f);
}

TEST_F(WindowEvents, TheCursorTimerReportsTheCursorOutsideTheClientArea)
{
  Platform::setWindowSize(200, 100);
  // The test for being outside counts 200 and 100 as inside, but clamping goes to the last pixel:
  // 250,120 becomes 199,99 and -5 becomes 0. Without clamping the raw position is posted.
  struct Case {
    S32 x, y;
    bool clamp;
    bool posted;
    S32 postedX, postedY;
  } cases[] = {
      {0, 0, false, false, 0, 0},         {200, 100, false, false, 0, 0}, // the edges belong to the area
      {-5, 50, false, true, -5, 50},      {250, 120, false, true, 250, 120},
      {-5, 50, true, true, 0, 50},        {250, 120, true, true, 199, 99},
  };
  for (const Case &c : cases) {
    Platform::setCursorClamp(c.clamp);
    LinuxWindow::cursorTimerTick(c.x, c.y);
    const Records got = game.drain();
    if (c.posted) {
      EXPECT_EQ(got, Records{moveRecord(c.postedX, c.postedY)}) << c.x << "," << c.y;
    } else {
      EXPECT_TRUE(got.empty()) << c.x << "," << c.y;
    }
  }
}

TEST_F(WindowEvents, TypedConsoleLinesBecomeConsoleEvents)
{
  // For both pipes, index 0 is the reading end and 1 the writing end. The test types into
  // input[1], and what the console prints goes to output[1] instead of the test log.
  int input[2], output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  fcntl(output[0], F_SETFL, O_NONBLOCK);
  // Text still buffered in stdout belongs to the test log. It has to go out before descriptor 1 is
  // pointed at the pipe.
  std::fflush(stdout);
  const int savedIn = dup(STDIN_FILENO), savedOut = dup(STDOUT_FILENO);
  dup2(input[0], STDIN_FILENO);
  dup2(output[1], STDOUT_FILENO);

  WindowsConsole->enable(true);
  // A script line of a few thousand characters comes whole, in one event.
  const std::string script = "$t = \"" + std::string(3000, 'x') + "\";";
  const std::string typed = "echo(1);\n" + script + "\n";
  ASSERT_EQ(write(input[1], typed.data(), typed.size()), ssize_t(typed.size()));
  Records got;
  // The line may be taken in pieces over several rounds, so the loop runs until both events are
  // there. The input is 3018 characters long, which allows 160 rounds before a lost event ends the
  // wait.
  for (size_t i = 0; i < typed.size() / 20 + 10 && got.size() < 2; ++i)
    for (const auto &record : round())
      got.push_back(record);
  WindowsConsole->enable(false);

  // Flushed while descriptor 1 is still the pipe, so leftover console output does not land in the
  // restored stdout.
  std::fflush(stdout);
  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  for (int fd : {savedIn, savedOut, input[0], input[1], output[0], output[1]})
    close(fd);

  ConsoleEvent expected, whole;
  std::strcpy(expected.data, "echo(1);");
  // The size counts four bytes beyond the text, then the 8 characters of "echo(1);" and the
  // terminating zero. setLine works this out itself: 4 + 3008 + 1 for the long script.
  expected.header.size = 4 + 9;
  whole.setLine(script.c_str());
  ASSERT_EQ(whole.header.size, 4 + script.size() + 1);
  EXPECT_EQ(got, (Records{bytesOf(expected), bytesOf(whole)}));
}
