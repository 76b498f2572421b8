// Action maps: event texts, binding rules, running events and saving.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "inputTestUtil.h"
#include "platform/platformInput.h"

using Calls = std::vector<std::string>;

namespace {
// A negative value, the default, means "take it from the action": 1 for a make, 0 for anything
// else. An explicit value must therefore be 0 or more.
InputEvent keyEvent(U16 code, U8 action, U8 modifiers = 0, F32 value = -1.0f)
{
  InputEvent e;
  e.deviceType = InputDevice::Keyboard;
  e.objectType = InputObject::Key;
  e.objectInstance = code;
  e.action = action;
  e.modifier = modifiers;
  e.value = value >= 0.0f ? value : (action == InputAction::Make ? 1.0f : 0.0f);
  return e;
}
} // namespace

// Each text is parsed, printed and parsed again. Several spellings share one code ("enter" and
// "return" are both 3), so the printed form may differ from the input but has to lead back to the
// same key.
TEST_F(InputTest, EventTextsParseAndPrintBack)
{
  struct Case {
    const char *text;
    U8 modifiers;
    U16 code;
    const char *printed; // what getKeyString and the modifier text give back
  } cases[] = {
      {"a", 0, 33, "a"},
      {"A", 0, 33, "a"},
      {"0", 0, 23, "0"},
      {"ctrl-shift a", 0x0F, 33, "shift-ctrl a"},
      {"alt x", 0x30, 56, "alt x"},
      {"cmd x", 0x30, 56, "alt x"},
      {"opt f1", 0xC0, 87, "opt f1"},
      {"space", 0, 10, "space"},
      {"return", 0, 3, "return"},
      {"enter", 0, 3, "return"},
      {"tilde", 0, 59, "grave"},
      {"grave", 0, 59, "grave"},
      {";", 0, 65, ";"},
      {"numpad5", 0, 75, "numpad5"},
      {"button3", 0, 259, "button3"},
      {"xaxis", 0, 523, "xaxis"},
      {"upov2", 0, 532, "upov2"},
      {"anykey", 0, 0xFFFE, "anykey"},
  };
  for (const Case &c : cases) {
    ActionMap::EventKey key;
    ASSERT_TRUE(ActionMap::parseEventDescriptor(c.text, key)) << c.text;
    EXPECT_EQ(key.modifiers, c.modifiers) << c.text;
    EXPECT_EQ(key.code, c.code) << c.text;
    char name[64];
    ASSERT_TRUE(ActionMap::getKeyString(key.code, name)) << c.text;
    // The modifier text brings its own separating space: 0x0F gives "shift-ctrl " and the key name
    // "a" follows directly.
    EXPECT_EQ(std::string(ActionMap::modifierText(key.modifiers)) + name, c.printed) << c.text;
    ActionMap::EventKey again;
    ASSERT_TRUE(ActionMap::parseEventDescriptor(c.printed, again)) << c.printed;
    EXPECT_EQ(again.code, key.code) << c.printed;
    // Modifiers are compared in canonical form, while the codes have to match exactly.
    EXPECT_EQ(ActionMap::canonicalModifiers(again.modifiers), ActionMap::canonicalModifiers(key.modifiers));
  }
  ActionMap::EventKey key;
  // Modifiers are joined by a hyphen, so "shift ctrl a" is refused where "ctrl-shift a" parses.
  for (const char *bad : {" ", "shift ctrl a", "nosuchkey", ""})
    EXPECT_FALSE(ActionMap::parseEventDescriptor(bad, key)) << '"' << bad << '"';
  LineCapture lines;
  char name[64];
  EXPECT_FALSE(ActionMap::getKeyString(300, name));
  EXPECT_TRUE(lines.contains("ActionMap::getKeyString: no string for action 300"));
}

TEST_F(InputTest, DeviceNamesParseByPrefix)
{
  // Kind 1 is the mouse, 2 the keyboard and 3 the joystick. Case does not matter, and a negative
  // number becomes 0, as "mouse-2" shows.
  struct Case {
    const char *text;
    U32 kind, number;
  } cases[] = {{"keyboard", 2, 0}, {"Keyboard1", 2, 1}, {"mouse0", 1, 0}, {"joystick3", 3, 3}, {"mouse-2", 1, 0}};
  for (const Case &c : cases) {
    // 99 is no expected result, so an output the parser leaves unwritten fails the checks below.
    U32 kind = 99, number = 99;
    ASSERT_TRUE(ActionMap::parseDeviceName(c.text, kind, number)) << c.text;
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
  }
  U32 kind, number;
  EXPECT_FALSE(ActionMap::parseDeviceName("gamepad0", kind, number));
  char name[16];
  // A keyboard's number is dropped when its name is printed, a joystick's is kept.
  ASSERT_TRUE(ActionMap::getDeviceName(2, 1, name));
  EXPECT_STREQ(name, "keyboard");
  ASSERT_TRUE(ActionMap::getDeviceName(3, 2, name));
  EXPECT_STREQ(name, "joystick2");
}

TEST_F(InputTest, BindingsFallBackWithoutModifiersAndReleaseWhatMadeThem)
{
  makeMap("GlobalActionMap");
  ActionMap *map = makeMap("moveMap");
  callMethod(map, {"bind", "keyboard", "w", "onKey"});
  // Letters are numbered from LetterA, so adding 22 gives w. The cast lets the address of the
  // temporary be taken; it lives until the call returns. No break follows, so this make is still
  // running when the next one arrives.
  ActionMap::handleEvent(&(const InputEvent &)keyEvent(KeyCode::LetterA + 22, InputAction::Make, InputModifier::LShift));
  EXPECT_EQ(calls(), (Calls{"onKey 1"})) << "shift+w runs the w binding";

  calls().clear();
  callMethod(map, {"bind", "keyboard", "shift w", "onOther"});
  // "shift w" accepts either shift key, so the right one alone is enough. Now that an exact
  // binding exists, it wins over the plain w binding used before.
  InputEvent make = keyEvent(KeyCode::LetterA + 22, InputAction::Make, InputModifier::RShift);
  EXPECT_TRUE(ActionMap::handleEvent(&make));
  // The modifier goes up first; the break still runs the binding of the make.
  InputEvent brk = keyEvent(KeyCode::LetterA + 22, InputAction::Break, 0);
  EXPECT_TRUE(ActionMap::handleEvent(&brk));
  EXPECT_EQ(calls(), (Calls{"onOther 1", "onOther 0"}));
  // Two makes of w were sent but a single break uses up the release: the second make did not leave
  // the first one's entry behind.
  EXPECT_FALSE(ActionMap::handleEvent(&brk)) << "no release left";

  // An inverted button calls with 0 on make and 1 on break.
  calls().clear();
  // The flags stand between the event and the function name. "I" turns a button value v into 1 -
  // v, whereas the mouse axis test expects an inverted axis to be negated.
  callMethod(map, {"bind", "mouse0", "button0", "I", "onKey"});
  InputEvent button;
  button.deviceType = InputDevice::Mouse;
  button.objectType = InputObject::Button;
  button.objectInstance = KeyCode::FirstButton;
  button.action = InputAction::Make;
  button.value = 1.0f;
  ActionMap::handleEvent(&button);
  button.action = InputAction::Break;
  button.value = 0.0f;
  ActionMap::handleEvent(&button);
  EXPECT_EQ(calls(), (Calls{"onKey 0", "onKey 1"}));

  // "anykey" answers the letters and f1, not the digits or space.
  calls().clear();
  callMethod(map, {"bind", "keyboard", "anykey", "onAxis"});
  // The codes are a, f1, the digit 1 and space, in that order. Only the first two may reach
  // onAxis, which gives two calls.
  for (U16 code : {U16(33), U16(87), U16(24), U16(10)}) {
    InputEvent e = keyEvent(code, InputAction::Make);
    ActionMap::handleEvent(&e);
  }
  EXPECT_EQ(calls(), (Calls{"onAxis 1", "onAxis 1"}));
  // The makes of a and f1 got no break, so their running entries are dropped here.
  ActionMap::clearReleases();
}

TEST_F(InputTest, ImproperBindsAreRefused)
{
  ActionMap *map = makeMap("moveMap");
  LineCapture lines;
  // "S" announces a scale before the function name, as in "SI", "0.5", "yaw" of the saving test.
  // With one argument after it, one of the two is missing and the bind is refused.
  callMethod(map, {"bind", "keyboard", "a", "S", "onKey"});
  EXPECT_TRUE(lines.contains("Improperly specified bind for key: a"));
  callMethod(map, {"bind", "gamepad", "a", "onKey"});
  EXPECT_TRUE(lines.contains("processBind: unknown device: gamepad"));
  callMethod(map, {"bind", "keyboard", "shift ctrl a", "onKey"});
  EXPECT_TRUE(lines.contains("Could not create a description for binding: shift ctrl a"));
  // Two of the refused binds named a valid keyboard, so a device entry may appear only once the
  // whole bind is accepted.
  EXPECT_TRUE(map->getDevices().empty());

  EXPECT_EQ(callMethod(map, {"getDeadZone", "keyboard", "a"}), "");
  EXPECT_TRUE(lines.contains("The input event specified by keyboard a is not in this action map!"));
  callMethod(map, {"bind", "keyboard", "a", "onKey"});
  // A plain bind has a dead zone of "0 0", which tells it apart from the empty answer for an
  // unbound key.
  EXPECT_EQ(callMethod(map, {"getDeadZone", "keyboard", "a"}), "0 0");
  EXPECT_EQ(callMethod(map, {"getCommand", "keyboard", "a"}), "onKey");
  callMethod(map, {"unbind", "keyboard", "a"});
  EXPECT_EQ(callMethod(map, {"getCommand", "keyboard", "a"}), "");
}

TEST_F(InputTest, AMapSavesAsScriptText)
{
  ActionMap *map = makeMap("moveMap");
  // The number of keyboard1 is lost on the way: the saved line below says keyboard, while mouse0
  // and joystick0 keep theirs.
  callMethod(map, {"bind", "keyboard1", "shift w", "moveForward"});
  callMethod(map, {"bind", "mouse0", "xaxis", "SI", "0.5", "yaw"});
  callMethod(map, {"bind", "joystick0", "yaxis", "D", "-0.1 0.1", "pitch"});
  callMethod(map, {"bindCmd", "keyboard", "ctrl f2", "echo(\"down\");", ""});
  EXPECT_EQ(callMethod(map, {"getBinding", "yaw"}), "mouse0\txaxis");
  EXPECT_EQ(callMethod(map, {"getScale", "mouse0", "xaxis"}), "0.5");
  EXPECT_EQ(callMethod(map, {"isInverted", "mouse0", "xaxis"}), "1");

  char path[] = "/tmp/kv_actionmap_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // mkstemp is used for a unique name only. Its descriptor is closed because save opens the path
  // itself.
  close(fd);
  callMethod(map, {"save", path});
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // The text must run as a script that replaces an existing map of the name, so quotes inside a
  // command are escaped. This check does not end the test on failure, so the file is still
  // removed.
  EXPECT_EQ(text.str(), "// Mireth Input Map File\n"
                        "if (isObject(moveMap)) moveMap.delete();\n"
                        "new ActionMap(moveMap);\n"
                        "moveMap.bind(keyboard, \"shift w\", moveForward);\n"
                        "moveMap.bind(mouse0, \"xaxis\", SI, 0.5, yaw);\n"
                        "moveMap.bind(joystick0, \"yaxis\", D, \"-0.1 0.1\", pitch);\n"
                        "moveMap.bindCmd(keyboard, \"ctrl f2\", \"echo(\\\"down\\\");\", \"\");\n");
  std::remove(path);

  // Without a file the lines go to the console, commands as they are.
  LineCapture lines;
  callMethod(map, {"save"});
  EXPECT_TRUE(lines.contains("moveMap.bindCmd(keyboard, \"ctrl f2\", \"echo(\"down\");\", \"\");"));
  EXPECT_TRUE(lines.contains("moveMap.bind(keyboard, \"shift w\", moveForward);"));
}
