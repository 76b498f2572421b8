// The text edit: typing, caret and selection keys, undo, the clipboard,
// history, password mode, maxLength, numbers-only fields, Return and the
// validation flow, the mouse and scrolling; the numeric edit's range,
// arrows, drag rate and format checks.
#include <SDL2/SDL.h>

#include "console/core/consoleRegistration.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiConsole.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/controls/guiTextEditSliderCtrl.h"
#include "guiTestUtil.h"
#include "platform/platformInput.h"

namespace {
// The refused-input sounds asked for since the test's start.
U32 gSoundsAtStart = 0;
// The sound counter keeps running across tests, so only the difference from a remembered start
// means anything. A test that counts per case has to move gSoundsAtStart itself.
S32 deniedCount() { return S32(getGuiSoundRequests() - gSoundsAtStart); }

constexpr U8 c_shift = InputModifier::LShift;
constexpr U8 c_ctrl = InputModifier::LCtrl;
// Takes lower case letters only and relies on the letter codes following each other: letter('c')
// is LetterA + 2.
U16 letter(char c) { return U16(KeyCode::LetterA + (c - 'a')); }
} // namespace

// Puts two text edits on a screen, with Edit holding the focus, so that typed keys go to it. Other
// is mostly there to take the focus away, which starts Edit's validation flow. $edits counts runs
// of Edit's Command and $editVar mirrors its text.
class GuiTextEditTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    gSoundsAtStart = getGuiSoundRequests();
    // Sounds and profiles are made only when absent, so they can be shared between tests, while
    // the screen and the two edits are built anew for each test.
    eval("if (!isObject(GuiTestSound)) new AudioDescription(GuiTestSound);"
         "if (!isObject(InputDeniedSound)) new AudioProfile(InputDeniedSound) { description = GuiTestSound; };"
         "if (!isObject(EditProfile)) new GuiControlProfile(EditProfile) { fontType = \"\"; canKeyFocus = true; modal = true; tab = true; };"
         "if (!isObject(NumberProfile)) new GuiControlProfile(NumberProfile) { fontType = \"\"; canKeyFocus = true; modal = true; numbersOnly = true; };"
         "if (!isObject(ReturnTabProfile)) new GuiControlProfile(ReturnTabProfile) { fontType = \"\"; canKeyFocus = true; modal = true; tab = true; returnTab = true; };"
         "new GuiControl(EditScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiTextEditCtrl(Other) { Profile = \"EditProfile\"; Position = \"100 200\"; Extent = \"200 20\"; };"
         "  new GuiTextEditCtrl(Edit) { Profile = \"EditProfile\"; Position = \"100 100\"; Extent = \"200 20\";"
         "    Variable = \"$editVar\"; Command = \"$edits++;\"; historySize = 3; }; };"
         "$edits = 0; $editVar = \"\";");
    mCanvas->setContent(find<GuiControl>("EditScreen"));
    edit = find<GuiTextEditCtrl>("Edit");
    // Needed for every test that types: the canvas hands keys to the first responder.
    edit->setFirstResponderSelf();
  }
  void TearDown() override
  {
    GuiTest::TearDown();
  }

  // A key press carrying a character, as the window layer posts it.
  bool type(U16 character, U16 code = KeyCode::None, U8 modifier = 0, U8 action = InputAction::Make)
  {
    // Fills in the event by hand because a text edit looks at two things, the character and the
    // key code. Pure keys such as Home carry character 0, and plain typing leaves the code at
    // None.
    InputEvent event;
    event.deviceType = InputDevice::Keyboard;
    event.objectType = InputObject::Key;
    event.objectInstance = code;
    event.character = character;
    event.action = action;
    event.modifier = modifier;
    event.value = 1.0f;
    return mCanvas->processInputEvent(&event);
  }
  void typeText(const std::string &text)
  {
    // The cast to U8 comes first so that a char above 127 is not sign-extended: byte 0xE9 becomes
    // 0x00E9 and not 0xFFE9 where char is signed.
    for (char c : text)
      type(U16(U8(c)));
  }
  // The limit is far above the longest text used here, 10001 characters, so nothing is cut off.
  std::string text() const { return edit->getEditText(100000); }

  GuiTextEditCtrl *edit = nullptr;
};

// A key in a sequence: a character, or a key code with modifiers.
struct Stroke {
  // 0 for a key that produces no character.
  U16 character;
  U16 code;
  U8 modifier;
};

// Each case starts from "abcde" with the caret at the end, sends its keys and compares the text,
// the caret and the selection. The expected values are the state after the last key.
TEST_F(GuiTextEditTest, KeysMoveTheCaretAndTheSelection)
{
  const Stroke home{0, KeyCode::Home, 0}, left{0, KeyCode::Left, 0},
      right{0, KeyCode::Right, 0}, sLeft{0, KeyCode::Left, c_shift}, sRight{0, KeyCode::Right, c_shift},
      sHome{0, KeyCode::Home, c_shift}, sEnd{0, KeyCode::End, c_shift}, bs{0, KeyCode::Backspace, 0},
      del{0, KeyCode::Delete, 0}, ins{0, KeyCode::Insert, 0}, x{'x', letter('x'), 0}, cZ{0, letter('z'), c_ctrl},
      cU{0, letter('u'), c_ctrl}, cA{0, letter('a'), c_ctrl}, cE{0, letter('e'), c_ctrl}, cB{0, letter('b'), c_ctrl},
      cD{0, letter('d'), c_ctrl};
  struct Case {
    const char *name;
    std::vector<Stroke> keys;
    std::string text;
    // The selection runs from selStart up to, but not including, selEnd, whichever way it was
    // made, and is 0, 0 when there is none. Shift+Left twice from the end gives caret 3 and
    // selection 3..5.
    S32 cursor, selStart, selEnd;
  };
  // The control keys can be followed from the last rows: Ctrl+A goes to the start, Ctrl+E to the
  // end and Ctrl+B back one to 4, so x lands before the e and the caret ends at 5. A second Ctrl+Z
  // brings the edit back, so undo goes back and forth between two states.
  const Case cases[] = {
      {"typed at the end", {}, "abcde", 5, 0, 0},
      {"home then type", {home, x}, "xabcde", 1, 0, 0},
      {"left twice then type", {left, left, x}, "abcxde", 4, 0, 0},
      {"right at the end stays", {right, right}, "abcde", 5, 0, 0},
      {"shift+left at the start does nothing", {home, sLeft}, "abcde", 0, 0, 0},
      {"shift+right from a fresh caret selects one", {home, sRight}, "abcde", 1, 0, 1},
      {"shift+right then shift+left clears", {home, sRight, sLeft}, "abcde", 0, 0, 0},
      {"shift+left twice from the end", {sLeft, sLeft}, "abcde", 3, 3, 5},
      {"shift+home selects to the start", {left, sHome}, "abcde", 0, 0, 4},
      {"shift+end selects to the end", {home, right, sEnd}, "abcde", 5, 1, 5},
      {"typing over a selection", {sLeft, sLeft, x}, "abcx", 4, 0, 0},
      {"backspace removes the selection", {home, sRight, sRight, bs}, "cde", 0, 0, 0},
      {"backspace at the start does nothing", {home, bs}, "abcde", 0, 0, 0},
      {"delete at the caret", {home, del}, "bcde", 0, 0, 0},
      {"delete at the end does nothing", {del}, "abcde", 5, 0, 0},
      {"overwrite replaces", {ins, home, x, x}, "xxcde", 2, 0, 0},
      {"overwrite at the end appends", {ins, x}, "abcdex", 6, 0, 0},
      {"ctrl+u clears", {cU}, "", 0, 0, 0},
      {"ctrl+z undoes the last edit", {x, cZ}, "abcde", 5, 0, 0},
      {"a second ctrl+z redoes", {x, cZ, cZ}, "abcdex", 6, 0, 0},
      {"ctrl+a, ctrl+e, ctrl+b", {cA, cE, cB, x}, "abcdxe", 5, 0, 0},
      {"ctrl+d deletes", {cA, cD}, "bcde", 0, 0, 0},
  };
  for (const Case &c : cases) {
    eval("Edit.setText(\"abcde\");");
    type(0, KeyCode::End); // no selection left from the case before
    // Insert is a toggle that setText does not reset, so an overwrite case would otherwise leave
    // its mode to the next one.
    if (!edit->isInsertMode())
      type(0, KeyCode::Insert);
    for (const Stroke &s : c.keys)
      type(s.character, s.code, s.modifier);
    EXPECT_EQ(text(), c.text) << c.name;
    EXPECT_EQ(edit->getCursorPos(), c.cursor) << c.name;
    EXPECT_EQ(edit->getSelectionStart(), c.selStart) << c.name;
    EXPECT_EQ(edit->getSelectionEnd(), c.selEnd) << c.name;
  }
}

TEST_F(GuiTextEditTest, EditsRunTheCommandAndSetTheVariableMovesDoNot)
{
  typeText("ab");
  // One run of Command for each character typed.
  EXPECT_EQ(Con::getIntVariable("$edits"), 2);
  EXPECT_EQ(eval("return $editVar;"), "ab");
  EXPECT_EQ(eval("return Edit.getText();"), "ab");
  type(0, KeyCode::Left);
  type(0, KeyCode::Home);
  // The undo does change the text, yet the counter has to stay at 2.
  type(0, letter('z'), c_ctrl); // undo notifies nothing
  EXPECT_EQ(Con::getIntVariable("$edits"), 2);
  type(0, KeyCode::Home);
  type(0, KeyCode::Backspace); // nothing to remove before the caret
  EXPECT_EQ(Con::getIntVariable("$edits"), 2);
  // An empty setText empties the field and keeps the variable's value.
  eval("$editVar = \"kept\"; Edit.setText(\"\");");
  EXPECT_EQ(text(), "");
  EXPECT_EQ(eval("return $editVar;"), "kept");
  // A negative position ends up at the start instead of being refused.
  eval("Edit.setCursorPos(-4);");
  EXPECT_EQ(eval("return Edit.getCursorPos();"), "0");
  // Assigning the field from script changes the text being edited, just as setText does.
  eval("Edit.text = \"from a field\";");
  EXPECT_EQ(text(), "from a field");
}

TEST_F(GuiTextEditTest, MaxLengthRefusesWithTheDeniedSound)
{
  eval("Edit.maxLength = 3; Edit.setText(\"abc\");");
  type('d');
  EXPECT_EQ(text(), "abc");
  EXPECT_EQ(deniedCount(), 1);
  // Typing over a selection in a full field removes the selection and
  // still refuses the character.
  type(0, KeyCode::Left, c_shift);
  // Shift+Left has selected the c. Typing removes it first, leaving "ab", and the d is then
  // refused with a second sound, although there would be room for it by now.
  type('d');
  EXPECT_EQ(text(), "ab");
  EXPECT_EQ(deniedCount(), 2);
  // Overwrite mode counts the caret, not the length.
  type(0, KeyCode::Insert);
  type(0, KeyCode::Home);
  // The caret is at 0, below the limit of 3, so x replaces the a and "ab" becomes "xb".
  type('x');
  EXPECT_EQ(text(), "xb");

  // A negative maximum accepts nothing and breaks nothing.
  for (const char *max : {"-1", "-1000", "0"}) {
    // Uses the other edit, emptied first, so that any character that got in would be visible.
    eval(std::string("Other.maxLength = ") + max + "; Other.setText(\"\");");
    GuiTextEditCtrl *other = find<GuiTextEditCtrl>("Other");
    other->setFirstResponderSelf();
    type('a');
    EXPECT_EQ(other->getEditText(100), "") << max;
    // Pasting is tried as well as typing, because both have to respect the limit.
    Platform::setClipboard("pasted");
    type(0, letter('v'), c_ctrl);
    EXPECT_EQ(other->getEditText(100), "") << max;
    EXPECT_EQ(eval("return Other.getText();"), "") << max;
  }
}

TEST_F(GuiTextEditTest, NumbersOnlyTakesDigitsAndOneLeadingMinus)
{
  // The numbers-only rule comes from the profile, not from a field of the control.
  eval("Edit.setProfile(NumberProfile);");
  struct Case {
    const char *start;
    bool insert;
    S32 cursor;
    U16 ch;
    const char *want;
    bool denied;
  };
  // A minus is taken at position 0 only, and only if the result has no second one: "12" becomes
  // "-12", while "-12" in insert mode refuses it. In overwrite mode the first character goes away,
  // so "-12" stays "-12" and "12" becomes "-2". A decimal point is refused like a letter.
  const Case cases[] = {
      {"12", true, 0, '-', "-12", false},  {"12", true, 1, '-', "12", true},  {"-12", true, 0, '-', "-12", true},
      {"-12", false, 0, '-', "-12", false}, // overwrite at 0 replaces the first character
      {"12", false, 0, '-', "-2", false},   {"12", true, 2, '7', "127", false}, {"12", true, 2, 'a', "12", true},
      {"12", true, 2, '.', "12", true},
  };
  for (const Case &c : cases) {
    // Starts the count anew, so that each row expects exactly 0 or 1 refusals of its own.
    gSoundsAtStart = getGuiSoundRequests();
    eval(std::string("Edit.setText(\"") + c.start + "\");");
    // The key toggles, so it is pressed only when the mode differs from the one the row wants.
    if (edit->isInsertMode() != c.insert)
      type(0, KeyCode::Insert);
    eval("Edit.setCursorPos(" + std::to_string(c.cursor) + ");");
    type(c.ch);
    EXPECT_EQ(text(), c.want) << c.start << " " << char(c.ch);
    EXPECT_EQ(deniedCount(), c.denied ? 1 : 0) << c.start << " " << char(c.ch);
  }
}

// Adds SDL's video subsystem around the text edit fixture, because SDL's clipboard belongs to it.
class GuiTextEditClipboardTest : public GuiTextEditTest {
protected:
  void SetUp() override
  {
    // Has to be set before the subsystem starts, which is when SDL picks its driver. The offscreen
    // driver needs no display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    GuiTextEditTest::SetUp();
  }
  void TearDown() override
  {
    // Undone in reverse order: the controls go first, while the subsystem they were used with is
    // still running.
    GuiTextEditTest::TearDown();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

TEST_F(GuiTextEditClipboardTest, CopyCutAndPasteGoThroughTheSystemClipboard)
{
  eval("Edit.setText(\"hello world\");");
  type(0, KeyCode::Home);
  // Five steps with Shift held select "hello", characters 0 to 4.
  for (int i = 0; i < 5; i++)
    type(0, KeyCode::Right, c_shift);
  type(0, letter('c'), c_ctrl);
  EXPECT_STREQ(Platform::getClipboard(), "hello");
  EXPECT_EQ(edit->getSelectionEnd(), 0) << "copy clears the selection";
  // Remembered here because the count so far is of no interest; the paste has to add exactly one,
  // however many characters it brings.
  const S32 edits = Con::getIntVariable("$edits");
  type(0, KeyCode::End);
  type(0, letter('v'), c_ctrl);
  EXPECT_EQ(text(), "hello worldhello");
  EXPECT_EQ(Con::getIntVariable("$edits"), edits + 1);

  type(0, KeyCode::Home);
  type(0, KeyCode::End, c_shift);
  type(0, letter('x'), c_ctrl);
  EXPECT_EQ(text(), "");
  EXPECT_STREQ(Platform::getClipboard(), "hello worldhello");

  // Mark-up and control characters are stripped; the rest is inserted at
  // the caret.
  eval("Edit.setText(\"ab\");");
  type(0, KeyCode::Left);
  // The tags, the tab and the newline go, which leaves "xyz". Inserted after the a, it gives
  // "axyzb" with the caret at 1 + 3 = 4.
  Platform::setClipboard("<font:Arial:12>x\ty\n<spush>z<spop>");
  type(0, letter('v'), c_ctrl);
  EXPECT_EQ(text(), "axyzb");
  EXPECT_EQ(edit->getCursorPos(), 4);

  // maxLength cuts a paste to the room left.
  eval("Edit.maxLength = 6; Edit.setText(\"abcd\");");
  // The limit of 6 leaves room for two more characters after "abcd", so "01" is taken and the rest
  // dropped.
  Platform::setClipboard("0123456789");
  type(0, letter('v'), c_ctrl);
  EXPECT_EQ(text(), "abcd01");
}

TEST_F(GuiTextEditClipboardTest, ALongPasteSurvivesWhole)
{
  std::string longText;
  // The letters run through the alphabet, so a lost, repeated or swapped piece of the paste would
  // change the text and not just its length.
  for (int i = 0; i < 10000; i++)
    longText += char('a' + i % 26);
  // The bracket in front shows that the paste is added to the text. The caret then ends at 1 +
  // 10000, well below the limit.
  eval("Edit.maxLength = 20000; Edit.setText(\"[\");");
  ASSERT_TRUE(Platform::setClipboard(longText.c_str()));
  type(0, letter('v'), c_ctrl);
  EXPECT_EQ(text(), "[" + longText);
  EXPECT_EQ(edit->getCursorPos(), 10001);
}

TEST_F(GuiTextEditClipboardTest, PasswordModeCopiesNothingAndRecallsNothing)
{
  eval("Edit.password = true; Edit.setText(\"secret\");");
  EXPECT_EQ(eval("return $editVar;"), "") << "setText mirrors no password";
  // A known clipboard text, which must still be there after the attempts to copy and cut.
  Platform::setClipboard("before");
  type(0, KeyCode::Home);
  type(0, KeyCode::End, c_shift);
  type(0, letter('c'), c_ctrl);
  type(0, letter('x'), c_ctrl);
  EXPECT_STREQ(Platform::getClipboard(), "before");
  // The cut is refused as a whole: it neither fills the clipboard nor removes the selected text.
  EXPECT_EQ(text(), "secret");
  type(0, KeyCode::End);
  type('!');
  type(0, KeyCode::Return);
  // Return and the loss of focus are the two moments when a text could enter the history, so both
  // happen before the history is checked.
  find<GuiTextEditCtrl>("Other")->setFirstResponderSelf(); // the validation flow
  EXPECT_TRUE(edit->getHistory().empty());
  // Typing the exclamation mark was a real edit, and even that must not put the password into the
  // variable.
  EXPECT_EQ(eval("return $editVar;"), "");
  edit->setFirstResponderSelf();
  type(0, KeyCode::Up);
  EXPECT_EQ(text(), "secret!") << "nothing to recall";
  EXPECT_EQ(eval("return Edit.getText();"), "secret!") << "the script still reads its text";
}

TEST_F(GuiTextEditTest, TheHistoryRingRecallsAndDropsTheOldest)
{
  // Empties the field, types the text and presses Return, which is what stores it in the history.
  auto enter = [&](const std::string &t) {
    eval("Edit.setText(\"\");");
    typeText(t);
    type(0, KeyCode::Return);
  };
  enter("one"); // the same text twice keeps one entry
  EXPECT_EQ(edit->getHistory(), (std::vector<std::string>{"one"}));
  enter("two");
  enter("three");
  // SetUp gave Edit a historySize of 3, so the fourth text pushes out "one".
  enter("four"); // the ring holds three
  EXPECT_EQ(edit->getHistory(), (std::vector<std::string>{"two", "three", "four"}));
  eval("Edit.setText(\"\");");
  // Up walks from the newest entry to the oldest: four, three, two, and then stays at two.
  type(0, KeyCode::Up);
  EXPECT_EQ(text(), "four");
  type(0, KeyCode::Up);
  type(0, KeyCode::Up);
  type(0, KeyCode::Up); // stops at the oldest
  EXPECT_EQ(text(), "two");
  type(0, KeyCode::Down);
  EXPECT_EQ(text(), "three");
  // From "three" the first Down shows "four", and the second one leaves the ring.
  type(0, KeyCode::Down);
  type(0, KeyCode::Down);
  EXPECT_EQ(text(), "") << "past the newest the field empties";
  // An edited text is stored before stepping away from it.
  typeText("draft");
  // Leaving the typed text with Up adds it as the newest entry, so it can be reached again.
  type(0, KeyCode::Up);
  EXPECT_EQ(edit->getHistory().back(), "draft");

  // Without history Down empties the field and Up changes nothing.
  GuiTextEditCtrl *other = find<GuiTextEditCtrl>("Other");
  other->setFirstResponderSelf();
  eval("Other.setText(\"stay\");");
  type(0, KeyCode::Up);
  EXPECT_EQ(other->getEditText(100), "stay");
  type(0, KeyCode::Down);
  EXPECT_EQ(other->getEditText(100), "");
}

TEST_F(GuiTextEditTest, ReturnEscapeAndValidationRunTheirScripts)
{
  // Each script appends its own word to $log, so the log shows order as well as occurrence. The
  // validate command also records $ThisControl, to show for which control it ran.
  eval("$log = \"\";"
       "function Edit::onReturn(%this) { $log = $log @ \"return \"; }"
       "function Edit::onValidate(%this) { $log = $log @ \"onValidate \"; }"
       "Edit.validate = \"$log = $log @ \\\"validate:\\\" @ $ThisControl.getName() @ \\\" \\\";\";"
       "Edit.altCommand = \"$log = $log @ \\\"alt \\\";\";"
       "Edit.escapeCommand = \"$log = $log @ \\\"escape \\\";\";");
  type(0, KeyCode::Return);
  // altCommand runs before the onReturn callback.
  EXPECT_EQ(eval("return $log;"), "alt return ");
  eval("$log = \"\";");
  type(0, KeyCode::Return, 0, InputAction::Repeat);
  EXPECT_EQ(eval("return $log;"), "") << "Return repeats are ignored";
  type(0, KeyCode::Escape);
  EXPECT_EQ(eval("return $log;"), "escape ");
  eval("$log = \"\";");
  // Moving the focus away validates the edit that loses it: $ThisControl is Edit, although Other
  // is the one being focused. The command runs before onValidate.
  find<GuiTextEditCtrl>("Other")->setFirstResponderSelf();
  EXPECT_EQ(eval("return $log;"), "validate:Edit onValidate ");
  // Forcing the validation runs the validate command alone, without the onValidate callback.
  eval("$log = \"\"; Edit.forceValidateText();");
  EXPECT_EQ(eval("return $log;"), "validate:Edit ");

  // returnTab: the validation flow, then onReturn, then the focus moves on.
  eval("Edit.setProfile(ReturnTabProfile); $log = \"\";");
  // Other still has the focus from above, so it has to come back before Return is sent.
  edit->setFirstResponderSelf();
  type(0, KeyCode::Return);
  // The focus change runs the validation flow once more.
  EXPECT_EQ(eval("return $log;"), "validate:Edit onValidate alt return validate:Edit onValidate ");
  EXPECT_NE(mCanvas->getFirstResponder(), edit);
}

TEST_F(GuiTextEditTest, TabCompleteCallsBackWithTheDirection)
{
  eval("$tabs = \"\"; Edit.tabComplete = true;"
       "function Edit::onTabComplete(%this, %back) { $tabs = $tabs @ %back; }");
  type(0, KeyCode::Tab);
  type(0, KeyCode::Tab, c_shift);
  // The callback's argument is 0 for Tab and 1 for Shift+Tab, joined here into one string.
  EXPECT_EQ(eval("return $tabs;"), "01");
  // With tabComplete set, Tab must not move the focus, even though the profile has tab on.
  EXPECT_EQ(mCanvas->getFirstResponder(), edit);
}

TEST_F(GuiTextEditTest, TheConsoleInputCompletesNamesAndPagesTheLogBesideIt)
{
  // LogScroll and ConsoleInput share a parent, so the input can find a scroll control beside it.
  // LoneInput sits in a parent of its own without one, for the last check.
  eval("function zzCompleteAlpha() {} function zzCompleteBeta() {}"
       "if (!isObject(LogProfile)) new GuiControlProfile(LogProfile) { fontType = \"DejaVu Sans Mono\"; fontSize = 14; };"
       "new GuiControl(ConsoleDlg) { Profile = \"ModalProfile\"; Extent = \"400 300\";"
       "  new GuiScrollCtrl(LogScroll) { Profile = \"ModalProfile\"; Extent = \"400 100\"; willFirstRespond = true;"
       "    vScrollBar = \"alwaysOff\"; hScrollBar = \"alwaysOff\";"
       "    new GuiConsole(LogView) { Profile = \"LogProfile\"; }; };"
       "  new GuiConsoleEditCtrl(ConsoleInput) { Profile = \"EditProfile\"; Position = \"0 280\"; Extent = \"400 20\"; }; };"
       "EditScreen.add(ConsoleDlg);"
       "new GuiControl(Lone) { Profile = \"ModalProfile\"; Extent = \"400 20\";"
       "  new GuiConsoleEditCtrl(LoneInput) { Profile = \"EditProfile\"; Extent = \"400 20\"; }; };"
       "EditScreen.add(Lone);");
  GuiConsoleEditCtrl *input = find<GuiConsoleEditCtrl>("ConsoleInput");
  ASSERT_NE(input, nullptr);
  input->setFirstResponderSelf();
  // Fills the log with more lines than the 100 pixel high pane can show, so that there is
  // something to scroll.
  for (int i = 0; i < 40; i++)
    Con::printf("log line %d", i);
  GuiConsole *view = find<GuiConsole>("LogView");
  GuiScrollCtrl *scroll = find<GuiScrollCtrl>("LogScroll");
  // Lets the view take in the new lines before the scroll; otherwise its height would not yet
  // include them.
  view->preRender();
  // A target far beyond the end stops at the lowest position, which serves as the reference for
  // the page keys.
  scroll->scrollTo(0, 1 << 30);
  const S32 bottom = scroll->getChildRelPos().y;
  // If the log could not scroll at all, the page key checks below would have nothing to compare.
  ASSERT_GT(bottom, 0);

  // Tab completes forwards, Shift+Tab backwards; the caret ends the name.
  typeText("zzComp");
  struct Step {
    U8 modifier;
    const char *want;
  } const steps[] = {{0, "zzCompleteAlpha"}, {0, "zzCompleteBeta"}, {c_shift, "zzCompleteAlpha"}};
  // The steps depend on each other: each Tab goes on from the name the previous one filled in, so
  // Shift+Tab returns from Beta to Alpha.
  for (const Step &step : steps) {
    EXPECT_TRUE(type(0, KeyCode::Tab, step.modifier));
    EXPECT_EQ(input->getEditText(100), step.want);
    EXPECT_EQ(input->getCursorPos(), S32(dStrlen(step.want)));
  }
  EXPECT_EQ(mCanvas->getFirstResponder(), input) << "Tab does not move the focus";

  // Page keys scroll the log beside the input.
  EXPECT_TRUE(type(0, KeyCode::PageUp));
  // One page up leaves the bottom, and one page down must come back to exactly the same place.
  EXPECT_LT(scroll->getChildRelPos().y, bottom);
  EXPECT_TRUE(type(0, KeyCode::PageDown));
  EXPECT_EQ(scroll->getChildRelPos().y, bottom);
  EXPECT_TRUE(input->usesSiblingScroller());
  // A key without a character is kept by the input line.
  EXPECT_TRUE(type(0, KeyCode::F1));

  // With no scroll control beside it the page keys stay with the text edit.
  GuiConsoleEditCtrl *lone = find<GuiConsoleEditCtrl>("LoneInput");
  lone->setFirstResponderSelf();
  type(0, KeyCode::PageUp);
  EXPECT_FALSE(lone->usesSiblingScroller());
  // The log in the other dialog must not move: only a scroll control beside the input counts.
  EXPECT_EQ(scroll->getChildRelPos().y, bottom);
}

TEST_F(GuiTextEditTest, ADoubleClickSelectsAllAndADragOutsideScrollsTheCaret)
{
  eval("Edit.setText(\"abcdef\");");
  moveTo(150, 110); // with no font every character lies left of the point
  button(0, InputAction::Make);
  // Since every character counts as left of the click, the caret goes behind the last one, to 6.
  EXPECT_EQ(edit->getCursorPos(), 6);
  EXPECT_EQ(mCanvas->getMouseLockedControl(), edit);
  moveTo(90, 110); // left of the control: the caret walks back one a frame
  // The walk is driven by frames, not by further mouse events: three frames without a move take
  // the caret from 6 to 3.
  for (int i = 0; i < 3; i++)
    mCanvas->preRender();
  EXPECT_EQ(edit->getCursorPos(), 3);
  button(0, InputAction::Break);
  EXPECT_EQ(mCanvas->getMouseLockedControl(), nullptr);
  mCanvas->preRender();
  EXPECT_EQ(edit->getCursorPos(), 3) << "the walk stops with the release";

  // Press, release and a second press at the same place make the double click. The selection is
  // checked before the button goes up again.
  moveTo(150, 110);
  button(0, InputAction::Make);
  button(0, InputAction::Break);
  button(0, InputAction::Make); // the second click of a double click
  EXPECT_EQ(edit->getSelectionStart(), 0);
  EXPECT_EQ(edit->getSelectionEnd(), 6);
  EXPECT_EQ(edit->getCursorPos(), 6) << "the caret goes under the mouse";
  button(0, InputAction::Break);
}

// Replaces Edit's profile with one that has a real font, since pixel positions cannot be tested
// without glyph widths.
class GuiTextEditFontTest : public GuiTextEditTest {
protected:
  void SetUp() override
  {
    GuiTextEditTest::SetUp();
    eval("if (!isObject(FontEditProfile)) new GuiControlProfile(FontEditProfile) {"
         "  fontType = \"DejaVu Sans Mono\"; fontSize = 14; canKeyFocus = true; modal = true; };"
         "if (!isObject(RightEditProfile)) new GuiControlProfile(RightEditProfile) {"
         "  fontType = \"DejaVu Sans Mono\"; fontSize = 14; canKeyFocus = true; modal = true; justify = \"right\"; };"
         "Edit.setProfile(FontEditProfile);");
    font = edit->getControlProfile()->mFont;
    // Skips the test where the font is not installed. This has to happen before the next line
    // reads a glyph from it.
    if (!font)
      GTEST_SKIP() << "no DejaVu Sans Mono";
    // The font is monospaced, so the width of one character serves for all position sums in the
    // tests.
    advance = S32(font->getCharInfo('m').advance);
  }
  GFont *font = nullptr;
  S32 advance = 0;
};

TEST_F(GuiTextEditFontTest, TheCaretScrollsTheTextByAQuarterOfTheWidth)
{
  // The same rectangle as Edit's own place on the screen, so positions from layoutText and from
  // the mouse agree.
  const RectI rect(100, 100, 200, 20);
  eval("Edit.setText(\"\");");
  edit->layoutText(rect, true);
  EXPECT_EQ(edit->getScrollPosition(), 103) << "the text starts 3 pixels in";
  // Type until the caret passes the right edge: the text jumps left.
  std::string typed;
  // Types one character at a time and lays the text out after each. The bound of 60 ends the loop
  // even if the text never jumps.
  while (typed.size() < 60) {
    typed += 'm';
    type('m');
    // Taken after typing and before the layout, so that the comparison shows what this one layout
    // did.
    const S32 before = edit->getScrollPosition();
    edit->layoutText(rect, true);
    if (edit->getScrollPosition() != before) {
      const S32 width = S32(typed.size()) * advance;
      const S32 jumped = before - edit->getScrollPosition();
      // A quarter of the width, or the text's end placed at the edge.
      EXPECT_TRUE(jumped == 50 || edit->getScrollPosition() == 297 - width) << jumped;
      break;
    }
  }
  // Reaching 60 would mean that the loop ran out without seeing a jump.
  ASSERT_LT(typed.size(), 60u);
  // The caret back at the start brings the text back to its place.
  type(0, KeyCode::Home);
  edit->layoutText(rect, true);
  EXPECT_EQ(edit->getScrollPosition(), 103);

  // A right-justified text that becomes narrower jumps back to its place.
  eval("Edit.setProfile(RightEditProfile); Edit.setText(\"mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm\");");
  // The long text is laid out first, so that there is an old scroll position which the short text
  // has to give up.
  edit->layoutText(rect, true);
  eval("Edit.setText(\"mm\");");
  edit->layoutText(rect, true);
  // The text ends 3 pixels before the right edge. With an advance of 8, say, two characters would
  // start at 297 - 16 = 281.
  EXPECT_EQ(edit->getScrollPosition(), 100 + 200 - 3 - 2 * advance);
}

TEST_F(GuiTextEditFontTest, TheMousePicksTheCharacterUnderIt)
{
  const RectI rect(100, 100, 200, 20);
  eval("Edit.setText(\"mmmmm\");");
  edit->layoutText(rect, true);
  struct Case {
    S32 x, want;
  };
  // Left of the rectangle gives -1, and its right edge at 300, already outside, gives -2. Inside,
  // the text starts at 103 and each character takes one advance; a point behind the fifth
  // character gives the text's length, 5.
  const Case cases[] = {{99, -1}, {300, -2}, {103, 0}, {103 + advance, 1}, {103 + 2 * advance + 1, 2}, {290, 5}};
  for (const Case &c : cases)
    EXPECT_EQ(edit->characterAt(c.x), c.want) << c.x;
  // A drag from the second character to the fourth selects [1, 4).
  moveTo(103 + advance + 1, 110);
  button(0, InputAction::Make);
  // This point lies on character 4. The selection ends in front of it, so characters 1, 2 and 3
  // are selected.
  moveTo(103 + 4 * advance + 1, 110);
  EXPECT_EQ(edit->getSelectionStart(), 1);
  EXPECT_EQ(edit->getSelectionEnd(), 4);
  button(0, InputAction::Break);
  // A selection made while the control has no focus goes at the next draw.
  find<GuiTextEditCtrl>("Other")->setFirstResponderSelf();
  // The second argument says whether the control has the focus; without it the layout drops the
  // selection.
  edit->layoutText(rect, false);
  EXPECT_EQ(edit->getSelectionEnd(), 0);
}

// ---- the numeric edit ----------------------------------------------------------------------

class GuiNumberEditTest : public GuiTest {
protected:
  // Number covers -5 to 5 in steps of 0.5 and counts its changes in $changed. TopNumber sits at
  // the very top of the screen, where there is no room above it to drag into.
  void SetUp() override
  {
    GuiTest::SetUp();
    // A profile of its own: the text edit cases' profile tabs on.
    eval("if (!isObject(NumberEditProfile)) new GuiControlProfile(NumberEditProfile) { fontType = \"\"; canKeyFocus = true; modal = true; };"
         "new GuiControl(NumberScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiTextEditSliderCtrl(Number) { Profile = \"NumberEditProfile\"; Position = \"100 300\"; Extent = \"100 20\";"
         "    range = \"-5 5\"; increment = 0.5; Command = \"$changed++;\"; };"
         "  new GuiTextEditSliderCtrl(TopNumber) { Profile = \"NumberEditProfile\"; Position = \"100 0\"; Extent = \"100 20\"; }; };"
         "$changed = 0;");
    mCanvas->setContent(find<GuiControl>("NumberScreen"));
    number = find<GuiTextEditSliderCtrl>("Number");
  }
  GuiTextEditSliderCtrl *number = nullptr;
};

TEST_F(GuiNumberEditTest, TextsAreReadClampedAndFormatted)
{
  struct Case {
    const char *text, *format, *shown;
  };
  // Values outside the range go to its nearest end, and a text without a number reads as 0. In
  // "%%%+08.3f" the first two signs print a plain percent sign, followed by 2 with a sign and
  // zeros up to 8 places: +002.000.
  const Case cases[] = {
      {"1.25", "%3.2f", "1.25"}, {"9", "%3.2f", "5.00"}, {"-12", "%3.2f", "-5.00"}, {"abc", "%3.2f", "0.00"},
      {"2", "%g units", "2 units"}, {"2", "%%%+08.3f", "%+002.000"}, {"1", "%-5.1e|", "1.0e+00|"},
      // A longer result is cut to 19 characters.
      {"1", "%.18f and more", "1.00000000000000000"},
  };
  for (const Case &c : cases) {
    // The format is set first, because setText uses it to build the shown text.
    number->setDataField(StringTable->insert("format"), nullptr, c.format);
    number->setText(c.text);
    EXPECT_EQ(number->getEditText(100), c.shown) << c.text << " " << c.format;
  }
}

TEST_F(GuiNumberEditTest, HostileFormatsAreRefused)
{
  // Accepted is a format with exactly one plain floating-point conversion. These have another
  // type, a second conversion, a width taken from an argument, a length modifier, no conversion,
  // an unfinished one or a huge width. There is one number to print, so any further or different
  // conversion would find no matching argument.
  for (const char *format : {"%s", "%n", "%f %f", "%d", "%x", "%p", "%*f", "%.*f", "%Lf", "%lf", "plain", "",
                             "%", "%5", "%999999f", "%f%n", "%c"}) {
    // Cleared for each format, so that the message found below belongs to this one.
    mConsole.clear();
    // Sets a known good format first; the refused one must leave it in place, both in the field
    // and in what is shown.
    number->setDataField(StringTable->insert("format"), nullptr, "%4.1f");
    number->setDataField(StringTable->insert("format"), nullptr, format);
    EXPECT_TRUE(printed("GuiTextEditSliderCtrl::format")) << format;
    EXPECT_STREQ(number->getDataField(StringTable->insert("format"), nullptr), "%4.1f") << format;
    number->setText("2");
    // Width 4 with one decimal puts a space in front of "2.0".
    EXPECT_EQ(number->getEditText(100), " 2.0") << format;
  }
  EXPECT_TRUE(GuiTextEditSliderCtrl::isValidFormat("%3.2f"));
}

TEST_F(GuiNumberEditTest, ArrowClicksStepAndHeldArrowsSpeedUp)
{
  number->setText("4");
  // The arrow column is the last 14 pixels: 186..200 x 300..320.
  moveTo(190, 302);
  // Local point 90 2: inside the arrow column and in its upper half, so the value goes up by one
  // increment as soon as the button is down.
  button(0, InputAction::Make);
  EXPECT_FLOAT_EQ(number->getValue(), 4.5f);
  EXPECT_EQ(number->getHitArea(), GuiTextEditSliderCtrl::ArrowUp);
  button(0, InputAction::Break);
  EXPECT_EQ(Con::getIntVariable("$changed"), 1);
  moveTo(190, 302);
  button(0, InputAction::Make);
  EXPECT_FLOAT_EQ(number->getValue(), 5.0f) << "clamped to the range";
  button(0, InputAction::Break);
  moveTo(190, 318);
  // The button stays down from here until the end of the test, because the timed steps need a held
  // arrow.
  button(0, InputAction::Make);
  EXPECT_FLOAT_EQ(number->getValue(), 4.5f);
  EXPECT_EQ(number->getHitArea(), GuiTextEditSliderCtrl::ArrowDown);

  // Held: nothing before 750 ms, then a step every seventh frame, faster
  // each 750 ms, every frame from 5.25 s.
  Sim::advanceTime(700);
  // Each call stands for one frame. At 700 ms ten of them must change nothing.
  for (int i = 0; i < 10; i++)
    number->stepTimed();
  EXPECT_FLOAT_EQ(number->getValue(), 4.5f);
  Sim::advanceTime(100); // n = 1: rate -0.15
  // Now 800 ms have passed. Six frames at 0.15 add up to 0.90, the seventh to 1.05, which is past
  // 1 and makes one step of 0.5 down.
  for (int i = 0; i < 7; i++)
    number->stepTimed();
  EXPECT_FLOAT_EQ(number->getValue(), 4.0f);
  Sim::advanceTime(5250);
  // The rate is worked out in stepTimed and not by the passing of time, so the old one is still
  // there until the next call.
  EXPECT_FLOAT_EQ(number->getStepRate(), -0.15f);
  number->stepTimed();
  EXPECT_FLOAT_EQ(number->getStepRate(), -1.0f);
  // Read only after that call, which may itself have stepped. From here one frame has to make
  // exactly one step.
  const F32 before = number->getValue();
  number->stepTimed();
  EXPECT_FLOAT_EQ(number->getValue(), before - 0.5f);
  button(0, InputAction::Break);
  EXPECT_EQ(number->getHitArea(), GuiTextEditSliderCtrl::None);
  // The release also clears the rate, so that later frames do not go on stepping.
  EXPECT_FLOAT_EQ(number->getStepRate(), 0.0f);
}

TEST_F(GuiNumberEditTest, DragsAboveOrBelowSetTheRate)
{
  struct Case {
    const char *control;
    S32 y;
    F32 rate;
  };
  // Number covers 300 to 320 down the screen. Each pixel above or below it counts 0.01, up to a
  // full 1: 250 is 50 above and gives 0.5, 370 is 50 below and gives -0.5, and 150 and 590 are far
  // enough to reach the limit.
  const Case cases[] = {
      {"Number", 250, 0.5f},  {"Number", 150, 1.0f},  {"Number", 299, 0.01f}, {"Number", 370, -0.5f},
      {"Number", 590, -1.0f}, {"TopNumber", -1, 0.0f}, // the canvas clamps the cursor at 0: level
  };
  for (const Case &c : cases) {
    GuiTextEditSliderCtrl *ctrl = find<GuiTextEditSliderCtrl>(c.control);
    const S32 top = ctrl->getPosition().y;
    // Presses inside the field but left of the arrow column, so that a drag begins and no arrow is
    // held.
    moveTo(120, top + 10);
    button(0, InputAction::Make);
    moveTo(120, c.y);
    EXPECT_NEAR(ctrl->getStepRate(), c.rate, 1e-4) << c.control << " " << c.y;
    // Ends the drag, so that the next row starts without a locked mouse.
    button(0, InputAction::Break);
  }
  // A control at the very top: any point above it gives the full rate.
  GuiTextEditSliderCtrl *top = find<GuiTextEditSliderCtrl>("TopNumber");
  // The event is made by hand and passed straight to the control, as a point above the screen
  // cannot come through the canvas.
  GuiEvent drag;
  drag.mousePoint.set(120, -30);
  top->onMouseDragged(drag);
  EXPECT_FLOAT_EQ(top->getStepRate(), 1.0f);
}
