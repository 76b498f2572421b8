// Buttons through the canvas: press, drag off and back, release; radio
// groups; toggles; keys on a focused button.
#include "gui/controls/guiButtonBaseCtrl.h"
#include "guiTestUtil.h"

// Drives buttons with simulated mouse events at canvas positions and reads the outcome from script
// variables. SetUp() builds one screen whose commands and callbacks count into those variables;
// the tests then move, press and release through the canvas and compare the counts. The
// coordinates in the tests have to agree with the positions in that script, so moving a control
// there means changing both.
class GuiButtonTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    // RadioA and RadioB share a parent and the default group. RadioOther differs from them by its
    // groupNum and RadioElsewhere by its parent, so each tests one half of what makes a group.
    eval("new GuiControl(ButtonScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiButtonCtrl(PushA) { Profile = \"ModalProfile\"; Position = \"100 100\"; Extent = \"100 40\";"
         "    Command = \"$pushed++;\"; };"
         "  new GuiButtonCtrl(ToggleA) { Profile = \"ModalProfile\"; buttonType = \"ToggleButton\";"
         "    Position = \"300 100\"; Extent = \"100 40\"; Variable = \"$toggleVar\"; Command = \"$toggled++;\"; };"
         "  new GuiRadioCtrl(RadioA) { Profile = \"ModalProfile\"; Position = \"100 200\"; Extent = \"100 20\"; };"
         "  new GuiRadioCtrl(RadioB) { Profile = \"ModalProfile\"; Position = \"100 230\"; Extent = \"100 20\"; };"
         "  new GuiRadioCtrl(RadioOther) { Profile = \"ModalProfile\"; Position = \"100 260\"; Extent = \"100 20\"; groupNum = 4; };"
         "  new GuiControl(OtherParent) { Profile = \"ModalProfile\"; Position = \"400 400\"; Extent = \"200 100\";"
         "    new GuiRadioCtrl(RadioElsewhere) { Profile = \"ModalProfile\"; Extent = \"100 20\"; }; };"
         "};"
         "$pushed = 0; $toggled = 0; $clicks = \"\";"
         "function PushA::onClick(%this) { $clicks = $clicks @ \"A\"; }"
         "function PushA::onRightClick(%this) { $rightClicks++; }");
    mCanvas->setContent(find<GuiControl>("ButtonScreen"));
  }
  // Moves first, because the press goes to the control under the mouse; the release follows at the
  // same point and therefore counts as a click.
  void click(S32 x, S32 y)
  {
    moveTo(x, y);
    button(0, InputAction::Make);
    button(0, InputAction::Break);
  }
  static S32 var(const char *name) { return Con::getIntVariable(name); }
};

TEST_F(GuiButtonTest, AReleaseActsOnlyOverTheButtonThatWasPressed)
{
  struct Case {
    const char *name;
    std::vector<Point2I> path; // after the press at 150, 120
    S32 actions;
  };
  // The last path ends at 350, 120, inside ToggleA, which spans 300 to 400 across. It was not the
  // button pressed, so $toggled has to stay 0 too.
  const Case cases[] = {
      {"press and release", {}, 1},
      {"drag off, release", {{500, 500}}, 0},
      {"drag off and back", {{500, 500}, {160, 125}}, 1},
      {"drag onto another button", {{350, 120}}, 0},
  };
  for (const Case &c : cases) {
    // The cases share one screen, so the counters start again for each. $toggled is left alone,
    // since no case may change it.
    eval("$pushed = 0; $clicks = \"\";");
    moveTo(150, 120);
    button(0, InputAction::Make);
    GuiButtonBaseCtrl *push = find<GuiButtonBaseCtrl>("PushA");
    EXPECT_TRUE(push->isDepressed()) << c.name;
    for (const Point2I &p : c.path)
      moveTo(p.x, p.y);
    button(0, InputAction::Break);
    EXPECT_EQ(var("$pushed"), c.actions) << c.name;
    // The Command and the onClick() callback run together or not at all.
    EXPECT_EQ(eval("return $clicks;"), c.actions ? "A" : "") << c.name;
    // Holds after a release elsewhere as well: the button must not stay drawn as pressed.
    EXPECT_FALSE(push->isDepressed()) << c.name;
    EXPECT_EQ(var("$toggled"), 0) << c.name;
  }
}

TEST_F(GuiButtonTest, AToggleRunsItsCommandOncePerClick)
{
  click(350, 120);
  EXPECT_EQ(var("$toggled"), 1);
  // The variable follows the state, 1 and then 0, while the command count rises with both clicks.
  EXPECT_EQ(eval("return $toggleVar;"), "1");
  EXPECT_EQ(eval("return ToggleA.getValue();"), "1");
  click(350, 120);
  EXPECT_EQ(var("$toggled"), 2);
  EXPECT_EQ(eval("return $toggleVar;"), "0");
}

TEST_F(GuiButtonTest, RadioButtonsSwitchTheirGroupOff)
{
  // Gives one digit per radio button in the order listed, so a single comparison also catches a
  // button that changed by mistake.
  auto states = [&] {
    std::string s;
    for (const char *name : {"RadioA", "RadioB", "RadioOther", "RadioElsewhere"})
      s += find<GuiButtonBaseCtrl>(name)->getStateOn() ? "1" : "0";
    return s;
  };
  // Both stay on together, as neither is in the other's group.
  eval("RadioOther.setStateOn(1); RadioElsewhere.setStateOn(1);");
  EXPECT_EQ(states(), "0011");
  // Hits RadioA. The two buttons already on keep their state, one for its group number and one for
  // its parent.
  click(150, 210);
  EXPECT_EQ(states(), "1011");
  click(150, 240);
  EXPECT_EQ(states(), "0111") << "a click switches the other of its group off";
  eval("RadioB.setStateOn(0);");
  EXPECT_EQ(states(), "0011") << "switching one off switches the group off";
}

TEST_F(GuiButtonTest, InactiveButtonsSwallowKeysAndStillHearRightClicks)
{
  eval("$rightClicks = 0; PushA.setActive(false);");
  moveTo(150, 120);
  button(1, InputAction::Make);
  button(1, InputAction::Break);
  EXPECT_EQ(var("$rightClicks"), 1);
  click(150, 120);
  EXPECT_EQ(var("$pushed"), 0);

  GuiEvent event;
  event.keyCode = KeyCode::LetterA;
  GuiButtonBaseCtrl *push = find<GuiButtonBaseCtrl>("PushA");
  // Called on the button itself, so no focus is needed. True means the key was taken, even a
  // letter the button has no use for.
  EXPECT_TRUE(push->onKeyDown(event));
  EXPECT_TRUE(push->onKeyUp(event));
  // Has to come before the Space checks, as an inactive button returns true for the release too.
  push->setActive(true);
  event.keyCode = KeyCode::Space;
  EXPECT_TRUE(push->onKeyDown(event));
  EXPECT_FALSE(push->onKeyUp(event)) << "not held down: Space alone does not act";
  EXPECT_EQ(var("$pushed"), 0);
}

TEST_F(GuiButtonTest, ACheckBoxWithAnInactiveStateCyclesThroughThree)
{
  eval("new GuiCheckBoxCtrl(TriBox) { Profile = \"ModalProfile\"; Position = \"500 100\"; Extent = \"100 20\";"
       "  useInactiveState = true; Command = \"$tri++;\"; }; ButtonScreen.addGuiControl(TriBox); $tri = 0;");
  std::vector<std::string> values;
  for (int i = 0; i < 3; i++) {
    click(550, 110);
    values.push_back(eval("return TriBox.getValue();"));
  }
  // From off, the clicks lead to the inactive state -1, then on, then off again.
  const std::vector<std::string> want = {"-1", "1", "0"};
  EXPECT_EQ(values, want);
  EXPECT_EQ(var("$tri"), 3) << "once per click";
}
