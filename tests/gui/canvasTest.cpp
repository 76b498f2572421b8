// The canvas: layer order, click counting on the virtual clock, key and
// wheel routing, Tab order and the accelerator table.
#include "guiTestUtil.h"

// Records the mouse and focus calls it gets.
class GuiProbeCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiProbeCtrl() { mActive = true; }
  DECLARE_CONOBJECT(GuiProbeCtrl);
  // Holds the calls in the order they arrive, so that tests can compare whole sequences, including
  // calls that should not be there.
  std::vector<std::string> calls;
  // Gets one entry for each left or right press; releases add none.
  std::vector<S32> clickCounts;
  // Like the other overrides here, it records without calling the Parent version, so the normal
  // handling of GuiControl does not run for these events.
  void onMouseDown(const GuiEvent &e) override
  {
    calls.push_back("down");
    clickCounts.push_back(e.mouseClickCount);
  }
  void onMouseUp(const GuiEvent &) override { calls.push_back("up"); }
  void onRightMouseDown(const GuiEvent &e) override
  {
    calls.push_back("rdown");
    clickCounts.push_back(e.mouseClickCount);
  }
  void onMouseEnter(const GuiEvent &) override { calls.push_back("enter"); }
  void onMouseLeave(const GuiEvent &) override { calls.push_back("leave"); }
  bool onMouseWheelUp(const GuiEvent &) override
  {
    calls.push_back("wheel");
    return true;
  }
};
IMPLEMENT_CONOBJECT(GuiProbeCtrl);

// Registers the control before setting its profile and bounds. A null name registers it unnamed;
// without a parent it is left for the caller to push or set as content.
static GuiProbeCtrl *probe(const char *name, const RectI &bounds, const char *profile = "ModalProfile",
                    GuiControl *parent = nullptr)
{
  GuiProbeCtrl *control = new GuiProbeCtrl;
  // The check also performs the registration, so it cannot be removed as a mere test.
  EXPECT_TRUE(name ? control->registerObjectWithName(name) : control->registerObject());
  control->setDataField(StringTable->insert("Profile"), nullptr, profile);
  control->setBoundsDirect(bounds);
  if (parent)
    parent->addObject(control);
  return control;
}

class GuiCanvasTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    content = probe("ProbeContent", RectI(0, 0, 800, 600));
    // Added before the content is set, so that target wakes along with it. It covers 100 to 300
    // across and 100 to 200 down; the rest of the canvas belongs to content.
    target = probe("ProbeTarget", RectI(100, 100, 200, 100), "ModalProfile", content);
    mCanvas->setContent(content);
  }
  GuiProbeCtrl *content = nullptr;
  GuiProbeCtrl *target = nullptr;
};

TEST_F(GuiCanvasTest, DialogsStackByLayerAboveTheContent)
{
  GuiControl *a = probe("LayerTwo", RectI(0, 0, 10, 10));
  GuiControl *b = probe("LayerOneFirst", RectI(0, 0, 10, 10));
  GuiControl *c = probe("LayerOneSecond", RectI(0, 0, 10, 10));
  // Pushed in the order 2, 1, 1 to show that the layer decides first and the push order only
  // within a layer: the result is content, b, c, a.
  mCanvas->pushDialog(a, 2);
  mCanvas->pushDialog(b, 1);
  mCanvas->pushDialog(c, 1);
  ASSERT_EQ(mCanvas->size(), 4u);
  EXPECT_EQ(mCanvas->at(0), content);
  EXPECT_EQ(mCanvas->at(1), b);
  EXPECT_EQ(mCanvas->at(2), c);
  EXPECT_EQ(mCanvas->at(3), a);

  mCanvas->popLayer(1); // the top-most of layer 1
  // A popped dialog is not deleted; it goes back to the GuiGroup, asleep, and can be pushed again.
  EXPECT_EQ(c->getGroup(), Sim::getGuiGroup());
  EXPECT_FALSE(c->isAwake());
  mCanvas->popDialog(nullptr); // the top-most child
  EXPECT_EQ(a->getGroup(), Sim::getGuiGroup());
  EXPECT_EQ(mCanvas->size(), 2u);
}

TEST_F(GuiCanvasTest, NewContentKeepsDialogsAboveLayerZero)
{
  GuiControl *upper = probe("KeptDialog", RectI(0, 0, 10, 10));
  GuiControl *lower = probe("DroppedDialog", RectI(0, 0, 10, 10));
  mCanvas->pushDialog(upper, 1);
  mCanvas->pushDialog(lower, 0);
  GuiControl *next = probe("NextContent", RectI(0, 0, 800, 600));
  // Everything on layer 0 makes way, which means the old content and the dialog pushed there. The
  // dialog on layer 1 stays, now above the new content.
  mCanvas->setContent(next);
  ASSERT_EQ(mCanvas->size(), 2u);
  EXPECT_EQ(mCanvas->at(0), next);
  EXPECT_EQ(mCanvas->at(1), upper);
  EXPECT_EQ(lower->getGroup(), Sim::getGuiGroup());
  EXPECT_EQ(content->getGroup(), Sim::getGuiGroup());
}

TEST_F(GuiCanvasTest, PoppingAMissingLayerPopsTheContent)
{
  mCanvas->pushDialog(probe(nullptr, RectI(0, 0, 10, 10)), 2);
  // There is no layer 5. The fallback takes the content and not the dialog on layer 2, although
  // that one is on top.
  mCanvas->popLayer(5);
  EXPECT_EQ(content->getGroup(), Sim::getGuiGroup());
  EXPECT_EQ(mCanvas->size(), 1u);
}

TEST_F(GuiCanvasTest, ClicksCountByButtonAndTime)
{
  struct Press {
    U16 button;   // 0 left, 1 right
    U32 waitFirst; // milliseconds before the press
    S32 count;
  };
  struct Case {
    const char *name;
    std::vector<Press> presses;
  };
  // A left press counts on after 400 ms but not after 600, a right press after 40 but not after
  // 60. In the last case each press changes the button, which starts the count at 1 again even 10
  // ms later. The 1000 ms at the head of each case separate it from the one before.
  const Case cases[] = {
      {"left 400 ms apart", {{0, 1000, 1}, {0, 400, 2}, {0, 400, 3}}},
      {"left 600 ms apart", {{0, 1000, 1}, {0, 600, 1}}},
      {"right 40 ms apart", {{1, 1000, 1}, {1, 40, 2}}},
      {"right 60 ms apart", {{1, 1000, 1}, {1, 60, 1}}},
      {"right after left", {{0, 1000, 1}, {1, 10, 1}, {0, 10, 1}}},
  };
  moveTo(150, 150);
  for (const Case &c : cases) {
    // All cases press the same probe, so counts of the previous case have to go first.
    target->clickCounts.clear();
    std::vector<S32> want;
    for (const Press &press : c.presses) {
      // Moves the virtual clock, so the gaps are exact and the test does not really wait.
      advance(press.waitFirst);
      button(press.button, InputAction::Make);
      button(press.button, InputAction::Break);
      want.push_back(press.count);
    }
    EXPECT_EQ(target->clickCounts, want) << c.name;
  }
}

TEST_F(GuiCanvasTest, TheMouseFindsItsControlWithEnterAndLeave)
{
  moveTo(150, 150);
  EXPECT_EQ(mCanvas->getMouseControl(), target);
  EXPECT_TRUE(button(0, InputAction::Make));
  EXPECT_TRUE(button(0, InputAction::Break));
  moveTo(500, 500);
  EXPECT_EQ(mCanvas->getMouseControl(), content);
  // There is one enter for the move onto the target and one leave for the move away; pressing and
  // releasing add neither.
  const std::vector<std::string> want = {"enter", "down", "up", "leave"};
  EXPECT_EQ(target->calls, want);

  // Locked: the press goes to the locked control wherever it happens.
  target->calls.clear();
  // The mouse is still at 500, 500, over content, so without the lock the press would not reach
  // target.
  target->mouseLock();
  EXPECT_EQ(mCanvas->getMouseLockedControl(), target);
  button(0, InputAction::Make);
  button(0, InputAction::Break);
  target->mouseUnlock();
  EXPECT_EQ(mCanvas->getMouseLockedControl(), nullptr);
  const std::vector<std::string> locked = {"down", "up"};
  // Compared after the unlock, so taking and dropping the lock must not record an enter or a leave
  // either.
  EXPECT_EQ(target->calls, locked);
}

TEST_F(GuiCanvasTest, WheelsAndUnwantedKeysGoOnToTheActionMaps)
{
  moveTo(150, 150);
  // The probe's handler runs and returns true, yet the canvas reports the wheel as unused, so that
  // the action maps get it as well.
  EXPECT_FALSE(wheel(1.0f));
  EXPECT_EQ(target->calls.back(), "wheel");
  EXPECT_FALSE(key(KeyCode::LetterA, InputAction::Break));
  EXPECT_FALSE(key(KeyCode::LetterA, InputAction::Make));
  mCanvas->setCursorOn(false);
  // The mouse is still over target, but with the cursor off the canvas does not take presses.
  EXPECT_FALSE(button(0, InputAction::Make));
}

TEST_F(GuiCanvasTest, TabCyclesTheFocusBothWays)
{
  GuiControl *layer = probe("TabLayer", RectI(0, 0, 800, 600), "ModalProfile");
  GuiProbeCtrl *a = probe("TabA", RectI(0, 0, 10, 10), "TabProfile", layer);
  GuiProbeCtrl *b = probe("TabB", RectI(0, 20, 10, 10), "TabProfile", layer);
  GuiControl *group = probe(nullptr, RectI(0, 40, 50, 50), "ModalProfile", layer);
  // One level deeper than a and b, so the Tab order has to go down into the group. The layer and
  // the group have another profile and are no stops themselves.
  GuiProbeCtrl *c = probe("TabC", RectI(0, 0, 10, 10), "TabProfile", group);
  mCanvas->pushDialog(layer, 1);
  a->setFirstResponderSelf();
  ASSERT_EQ(mCanvas->getFirstResponder(), a);

  struct Step {
    U8 modifier;
    GuiControl *focus;
  };
  // Each step starts from the focus the previous one left: a to b, c and back to a, then with
  // Shift from a to c, b and a. Left and right Shift have to work alike.
  const Step steps[] = {
      {0, b}, {0, c}, {0, a}, // wraps to the first
      {InputModifier::LShift, c}, {InputModifier::RShift, b}, {InputModifier::LShift, a},
  };
  for (const Step &step : steps) {
    EXPECT_TRUE(key(KeyCode::Tab, InputAction::Make, step.modifier));
    EXPECT_EQ(mCanvas->getFirstResponder(), step.focus) << step.focus->getName();
  }

  // Shift-Tab from the first wraps to the last tabable control even when
  // it is inactive; Tab skips it.
  c->setActive(false);
  key(KeyCode::Tab, InputAction::Make, InputModifier::LShift);
  EXPECT_EQ(mCanvas->getFirstResponder(), c);
  key(KeyCode::Tab, InputAction::Make);
  EXPECT_EQ(mCanvas->getFirstResponder(), a);
}

TEST_F(GuiCanvasTest, OnlyControlsThatMayFocusTakeTheFocus)
{
  eval("new GuiControlProfile(TabNoFocusProfile) { tab = true; canKeyFocus = false; };");
  GuiProbeCtrl *shy = probe("Shy", RectI(0, 0, 10, 10), "TabNoFocusProfile", content);
  // The profile allows tabbing but no key focus, so the request is refused and the focus does not
  // move here.
  shy->setFirstResponderSelf();
  EXPECT_NE(mCanvas->getFirstResponder(), shy);
  EXPECT_EQ(content->findFirstTabable(), shy); // still found by the search
  find<GuiControlProfile>("TabNoFocusProfile")->deleteObject();
}

TEST_F(GuiCanvasTest, AcceleratorsParseAndRunTheirCommand)
{
  struct Case {
    const char *descriptor;
    U32 keyCode, modifier; // 0 0: no entry
  };
  // Key codes run on from the first of their kind: s is 18 letters after a, and F4 is 3 keys after
  // F1. An empty descriptor and an unknown key both leave the map without an entry, even when the
  // modifier is valid.
  const Case cases[] = {
      {"ctrl a", KeyCode::LetterA, 12},
      {"shift s", KeyCode::LetterA + 18, 3},
      {"alt f4", KeyCode::F1 + 3, 48},
      {"space", KeyCode::Space, 0},
      {"", 0, 0},
      {"ctrl nosuchkey", 0, 0},
  };
  for (const Case &c : cases) {
    GuiControl *layer = probe(nullptr, RectI(0, 0, 800, 600), "ModalProfile");
    GuiControl *item = probe(nullptr, RectI(0, 0, 10, 10), "ModalProfile", layer);
    // Set while the item is not yet on the canvas; its entry is expected in the map once the layer
    // is pushed.
    item->setDataField(StringTable->insert("Accelerator"), nullptr, c.descriptor);
    mCanvas->pushDialog(layer, 1);
    const Vector<GuiCanvas::AccKeyMap> &map = mCanvas->getAcceleratorMap();
    if (c.keyCode == 0) {
      EXPECT_EQ(map.size(), 0) << c.descriptor;
    } else {
      ASSERT_EQ(map.size(), 1) << c.descriptor;
      EXPECT_EQ(map[0].ctrl, item);
      EXPECT_EQ(map[0].keyCode, c.keyCode) << c.descriptor;
      EXPECT_EQ(map[0].modifier, c.modifier) << c.descriptor;
    }
    // Popping has to take the entry out again, or the map would hold two in the second case.
    mCanvas->popDialog(layer);
  }

  GuiControl *layer = probe(nullptr, RectI(0, 0, 800, 600), "ModalProfile");
  GuiControl *item = probe("AccelItem", RectI(0, 0, 10, 10), "ModalProfile", layer);
  item->setDataField(StringTable->insert("Accelerator"), nullptr, "ctrl a");
  // $ThisControl names the control whose command is running, which the id check below confirms.
  item->setDataField(StringTable->insert("Command"), nullptr, "$accelRan = $ThisControl;");
  mCanvas->pushDialog(layer, 1);
  // Right Ctrl alone is enough for an entry made from "ctrl".
  EXPECT_TRUE(key(KeyCode::LetterA, InputAction::Make, InputModifier::RCtrl));
  EXPECT_EQ(eval("return $accelRan;"), std::to_string(item->getId()));
  EXPECT_FALSE(key(KeyCode::LetterA, InputAction::Make)); // without ctrl
}

TEST_F(GuiCanvasTest, ScriptMethodsReportUnknownControlsAndChangeNothing)
{
  eval("Canvas.setContent(NoSuchGui); Canvas.pushDialog(NoSuchDialog, 2); Canvas.setCursor(NoSuchCursor);");
  EXPECT_TRUE(printed("setContent(): Invalid control: NoSuchGui"));
  EXPECT_TRUE(printed("pushDialog(): Invalid control: NoSuchDialog"));
  EXPECT_TRUE(printed("NoSuchCursor is not a valid cursor."));
  // Neither failed call may leave a trace: the canvas still holds the old content alone.
  EXPECT_EQ(mCanvas->size(), 1u);
  EXPECT_EQ(eval("return Canvas.getContent();"), std::to_string(content->getId()));
  // Without an argument popDialog() takes the top-most dialog, here ScriptDialog, and leaves the
  // content.
  eval("new GuiControl(ScriptDialog); Canvas.pushDialog(ScriptDialog, 3); Canvas.popDialog();");
  EXPECT_EQ(mCanvas->size(), 1u);
}

