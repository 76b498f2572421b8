// Controls that delete themselves (or their dialog) inside one of their own
// script callbacks: the control goes after the callback has returned, by a
// sim event, and nothing of it runs afterwards (no later callback, command
// or touch of freed memory, which the sanitizer build checks).
#include <functional>

#include "console/sim/simBase.h"
#include "gui/controls/guiTreeViewCtrl.h"
#include "guiTestUtil.h"

namespace {

// Builds a control named Victim in a dialog, triggers one callback that deletes it, and compares
// the log of what ran with the expected one. The using lines open the fixture's eval and key, so
// that the table's lambdas, which are not members, can drive it. State passes between script and
// C++ through the globals $events, $doomed, $victim and $aliveInside. These must be set before a
// case acts, and the deletion is only complete once simulated time has moved on.
class SelfDeletionTest : public GuiTest {
public:
  using GuiTest::eval;
  using GuiTest::key;
  // The pass before drawing a frame (there is no window to draw in).
  void prepareFrame() { mCanvas->preRender(); }
  // The move comes first so that the press lands on whatever lies under the point. The release is
  // sent even when the press already ran a callback that deletes, so a control waiting for its
  // deletion still gets the rest of the click.
  void click(S32 x, S32 y, U16 which = 0)
  {
    moveTo(x, y);
    button(which, InputAction::Make);
    button(which, InputAction::Break);
  }
};

// The helper every callback below calls: notes the callback, then deletes
// what $doomed names (the control itself or its dialog).
const char *const kHelpers = "function note(%what) { $events = $events @ %what @ \";\"; }"
                             "function doom(%what) { note(%what); $doomed.delete(); $aliveInside = isObject($victim); }";

// One row of the table. A row marks the deleting callback with doom() and the ones around it with
// note(), so the expected log shows both the order up to the deletion and the silence after it.
struct Case {
  const char *name;
  // The control named Victim, made inside the dialog DelDialog (at 100 100,
  // 200 x 100 on an 800 x 600 screen).
  const char *control;
  // Its callbacks: each calls note() or doom().
  const char *callbacks;
  // Runs once the control is built, awake and has its callbacks. The fixture is a parameter
  // because the lambdas capture nothing.
  std::function<void(SelfDeletionTest &)> act;
  // What ran, in order: nothing after the callback that deleted.
  const char *events;
  bool dialogGoes = false; // the callback deletes the dialog, not the control
};

// Each case builds a fresh screen, acts, checks the log and that the object is still alive, lets
// the deletion event run, then checks that the object is gone and the log has not grown.
TEST_F(SelfDeletionTest, AControlDeletedInItsOwnCallbackGoesAfterItAndRunsNothingMore)
{
  // Rows for the same control complement each other. For the button, note(onClick) with
  // doom(command) expects "onClick;command;", which fixes the order; doom(onClick) with
  // note(command) expects just "onClick;", so the later command must be dropped.
  const Case cases[] = {
      {"button command", "new GuiButtonCtrl(Victim) { Command = \"doom(command);\"; };",
       "function Victim::onClick(%this) { note(onClick); }", [](SelfDeletionTest &t) { t.click(150, 150); },
       "onClick;command;"},
      {"button onClick before its command", "new GuiButtonCtrl(Victim) { Command = \"note(command);\"; };",
       "function Victim::onClick(%this) { doom(onClick); }", [](SelfDeletionTest &t) { t.click(150, 150); },
       "onClick;"},
      {"button onClick deleting its dialog", "new GuiButtonCtrl(Victim) {};",
       "function Victim::onClick(%this) { doom(onClick); }", [](SelfDeletionTest &t) { t.click(150, 150); },
       "onClick;", true},
      {"button onRightClick", "new GuiButtonCtrl(Victim) { Command = \"note(command);\"; };",
       "function Victim::onRightClick(%this) { doom(onRightClick); }",
       [](SelfDeletionTest &t) { t.click(150, 150, 1); }, "onRightClick;"},
      {"check box onClick before its command", "new GuiCheckBoxCtrl(Victim) { Command = \"note(command);\"; };",
       "function Victim::onClick(%this) { doom(onClick); }", [](SelfDeletionTest &t) { t.click(150, 150); },
       "onClick;"},
      {"radio command", "new GuiRadioCtrl(Victim) { Command = \"doom(command);\"; };",
       "function Victim::onClick(%this) { note(onClick); }", [](SelfDeletionTest &t) { t.click(150, 150); },
       "onClick;command;"},
      {"text list onSelect before its command",
       "new GuiTextListCtrl(Victim) { Command = \"note(command);\"; }; Victim.addRow(1, \"one\"); Victim.addRow(2, \"two\");",
       "function Victim::onSelect(%this, %id, %text) { doom(onSelect); }",
       [](SelfDeletionTest &t) { t.eval("Victim.setSelectedRow(1);"); }, "onSelect;"},
      {"text list command", "new GuiTextListCtrl(Victim) { Command = \"doom(command);\"; }; Victim.addRow(1, \"one\");",
       "function Victim::onSelect(%this, %id, %text) { note(onSelect); }",
       [](SelfDeletionTest &t) { t.eval("Victim.setSelectedRow(0);"); }, "onSelect;command;"},
      {"pop-up onCancel before its command", "new GuiPopUpMenuCtrl(Victim) { Command = \"note(command);\"; };",
       "function Victim::onCancel(%this) { doom(onCancel); }",
       [](SelfDeletionTest &t) { t.eval("Victim.add(\"a\", 1); Victim.setSelected(99);"); }, "onCancel;"},
      {"pop-up onSelect", "new GuiPopUpMenuCtrl(Victim) { Command = \"note(command);\"; };",
       "function Victim::onSelect(%this, %id, %text) { doom(onSelect); }",
       [](SelfDeletionTest &t) { t.eval("Victim.add(\"a\", 1); Victim.setSelected(1);"); }, "onSelect;"},
      {"slider altCommand before onMouseDown", "new GuiSliderCtrl(Victim) { altCommand = \"doom(alt);\"; };",
       "function Victim::onMouseDown(%this) { note(onMouseDown); }", [](SelfDeletionTest &t) { t.click(150, 150); },
       "alt;"},
      {"slider onMouseDown before its command", "new GuiSliderCtrl(Victim) { Command = \"note(command);\"; };",
       "function Victim::onMouseDown(%this) { doom(onMouseDown); }", [](SelfDeletionTest &t) { t.click(150, 150); },
       "onMouseDown;"},
      {"tab book onTabSelected",
       "new GuiTabBookCtrl(Victim) { new GuiTabPageCtrl() { text = \"a\"; }; new GuiTabPageCtrl() { text = \"b\"; }; };",
       "function Victim::onTabSelected(%this, %text) { doom(onTabSelected); }",
       [](SelfDeletionTest &t) { t.eval("Victim.selectPage(1);"); }, "onTabSelected;"},
      {"tree view onSelect", "new GuiTreeViewCtrl(Victim) {}; Victim.insertItem(0, \"a\");",
       "function Victim::onSelect(%this, %id) { doom(onSelect); } function Victim::onInspect(%this, %id) { note(onInspect); }",
       [](SelfDeletionTest &t) { t.eval("Victim.selectItem(1);"); }, "onSelect;"},
      {"tree view deleting itself through deleteSelection",
       "new GuiTreeViewCtrl(Victim) {}; Victim.open(DelDialog); Victim.expandItem(1); Victim.buildVisibleTree(false);",
       "function Victim::onDeleteSelection(%this) { note(onDeleteSelection); }"
       "function Victim::onObjectDeleteCompleted(%this) { note(onObjectDeleteCompleted); }",
       [](SelfDeletionTest &t) {
         // Here the tree shows the dialog it lives in, selects its own item and deletes the
         // selection. No doom() is involved, so the script sets $aliveInside itself, right after
         // deleteSelection returns and before the deletion event can run. The completion callback
         // must stay out of the log.
         t.eval("Victim.selectItem(Victim.findItemByObjectId(Victim.getId())); Victim.deleteSelection();"
                "$aliveInside = isObject($victim);");
       },
       "onDeleteSelection;"},
      {"tree view onDeleteSelection", "new GuiTreeViewCtrl(Victim) {}; Victim.insertItem(0, \"a\");",
       "function Victim::onDeleteSelection(%this) { doom(onDeleteSelection); }"
       "function Victim::onObjectDeleteCompleted(%this) { note(onObjectDeleteCompleted); }",
       [](SelfDeletionTest &t) { t.eval("Victim.selectItem(1); Victim.deleteSelection();"); }, "onDeleteSelection;"},
      {"list box onSelect", "new GuiListBoxCtrl(Victim) {}; Victim.addItem(\"a\");",
       "function Victim::onSelect(%this, %index, %text) { doom(onSelect); }",
       [](SelfDeletionTest &t) { t.eval("Victim.setSelected(0);"); }, "onSelect;"},
      {"text edit altCommand before onReturn",
       "new GuiTextEditCtrl(Victim) { altCommand = \"doom(alt);\"; };",
       "function Victim::onReturn(%this) { note(onReturn); }",
       [](SelfDeletionTest &t) {
         // The click has to come before Return, because a key press goes to the control that has
         // the keyboard focus.
         t.click(150, 150);
         t.key(KeyCode::Return);
       },
       "alt;"},
      {"text edit validate command",
       "new GuiTextEditCtrl(Victim) { validate = \"doom(validate);\"; };",
       "function Victim::onValidate(%this) { note(onValidate); }",
       [](SelfDeletionTest &t) { t.eval("Victim.forceValidateText();"); }, "validate;"},
      {"fade-in bitmap click", "new GuiFadeinBitmapCtrl(Victim) {};", "function Victim::click(%this) { doom(click); }",
       [](SelfDeletionTest &t) { t.click(150, 150); }, "click;"},
      {"input control onInputEvent", "new GuiInputCtrl(Victim) {};",
       "function Victim::onInputEvent(%this, %device, %name, %make) { doom(onInputEvent); }",
       [](SelfDeletionTest &t) {
         // Makes the control the first responder explicitly, so that the following key reaches it.
         t.eval("Victim.makeFirstResponder(true);");
         t.key(KeyCode::LetterA);
       },
       "onInputEvent;"},
      {"console text expression while the frame is prepared",
       "new GuiConsoleTextCtrl(Victim) { expression = \"doom(expression)\"; };", "",
       [](SelfDeletionTest &t) { t.prepareFrame(); }, "expression;"},
  };
  // Defined once, as the helpers are the same for every case; they read $doomed and $victim at the
  // time of the call.
  eval(kHelpers);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Screen and dialog both start at 0 0, so Victim's position in the dialog is also its screen
    // position: a click at 150 150 lands 50 pixels inside it.
    eval("new GuiControl(DelScreen) { Profile = \"ModalProfile\"; Extent = \"800 600\";"
         "  new GuiControl(DelDialog) { Profile = \"ModalProfile\"; Extent = \"800 600\"; }; };");
    // Position, size and profile are set here, after creation, so that a row names just what is
    // special about its control. $victim keeps the id rather than the name, so the later checks
    // ask about this very object.
    eval(std::string(c.control) +
         " Victim.setProfile(TabProfile); Victim.position = \"100 100\"; Victim.extent = \"200 100\";"
         "DelDialog.add(Victim); $victim = Victim.getId();");
    // Must be set before the action, since doom() deletes whatever $doomed names at that moment.
    eval(c.dialogGoes ? "$doomed = DelDialog.getId();" : "$doomed = $victim;");
    // Kept on the C++ side as well, to ask after the deletion whether that id still exists.
    const std::string doomed = eval("return $doomed;");
    mCanvas->setContent(find<GuiControl>("DelScreen"));
    // The callbacks are defined only now, when the control is built and on screen, so that
    // callbacks triggered by building it, such as a tab book selecting each page as it is added,
    // neither log nor delete anything. The log is emptied last for the same reason.
    eval(std::string(c.callbacks) + "$events = \"\"; $aliveInside = \"\";");
    // Stops the test if building the control already lost it, because every later check would then
    // say nothing about the callback.
    ASSERT_EQ(eval("return isObject($victim);"), "1");
    c.act(*this);
    // The comparison ignores case, so what counts is which callbacks ran and in which order.
    EXPECT_STRCASEEQ(eval("return $events;").c_str(), c.events);
    // Still there inside the callback; gone once the deletion event has run.
    EXPECT_EQ(eval("return $aliveInside;"), "1");
    // The deletion waits in the sim's event queue; moving time on by one step runs it.
    Sim::advanceTime(1);
    EXPECT_EQ(eval("return isObject($victim);"), "0");
    // In most rows this is the same object as Victim. When the dialog is deleted, the two checks
    // differ: Victim has to go along with its dialog.
    EXPECT_EQ(eval("return isObject(" + doomed + ");"), "0");
    // The deletion must not reach further up than the object that was named.
    EXPECT_EQ(eval("return isObject(DelScreen);"), "1");
    // Nothing of it runs later either.
    moveTo(150, 150);
    // A mouse move over the old place and another frame would reach the control if the canvas
    // still held on to it.
    prepareFrame();
    EXPECT_STRCASEEQ(eval("return $events;").c_str(), c.events);
    eval("DelScreen.delete();");
    // Script functions belong to the name Victim, not to the object, so they outlive it and the
    // next case reuses the name. Without these empty bodies an onClick that calls doom() would
    // still be in force for a later row that defines no onClick of its own.
    for (const char *method : {"onClick", "onRightClick", "onSelect", "onCancel", "onMouseDown", "onTabSelected",
                               "onInspect", "onDeleteSelection", "onObjectDeleteCompleted", "onReturn", "onValidate",
                               "onURL", "click", "onInputEvent", "onAction"})
      eval(std::string("function Victim::") + method + "(%this) {}");
  }
}

// A deletion outside any callback is at once, as before.
TEST_F(SelfDeletionTest, ADeletionOutsideACallbackIsImmediate)
{
  // The id is read before the deletion, as the name can no longer be resolved to it afterwards.
  eval("new GuiButtonCtrl(Plain) {}; $plain = Plain.getId(); Plain.delete();");
  // No time passes between the deletion and this check, so an object still waiting for an event
  // would show up here.
  EXPECT_EQ(eval("return isObject($plain);"), "0");
}

} // namespace
