// The event catch-all control: every mouse event goes on to a 3-D view
// parent, the very event record, and nothing goes on to any other parent.
#include "vfxChoreoEnv.h"

#include <string>
#include <vector>

#include "gui/core/guiControl.h"
#include "gui/core/guiTSControl.h"
#include "vfx/choreo/vfxEventCatchAll.h"

namespace {

// A view that notes what reached it.
class RecordingView : public GuiTSCtrl {
public:
  // Names in order of arrival. The first test compares the whole list, so a missing, doubled or
  // reordered event fails it.
  std::vector<std::string> seen;
  // Only the address is kept, not a copy, so it can be compared with the sender's event but is
  // valid only while that event lives.
  const GuiEvent *last = nullptr;
  // Both wheel handlers return this, so a test can tell the view's answer from a fixed one by
  // flipping it.
  bool wheelAnswer = true;
  void note(const char *name, const GuiEvent &e)
  {
    seen.push_back(name);
    last = &e;
  }
  void onMouseUp(const GuiEvent &e) override { note("up", e); }
  void onMouseDown(const GuiEvent &e) override { note("down", e); }
  void onMouseMove(const GuiEvent &e) override { note("move", e); }
  void onMouseDragged(const GuiEvent &e) override { note("dragged", e); }
  void onMouseEnter(const GuiEvent &e) override { note("enter", e); }
  void onMouseLeave(const GuiEvent &e) override { note("leave", e); }
  bool onMouseWheelUp(const GuiEvent &e) override
  {
    note("wheelUp", e);
    return wheelAnswer;
  }
  bool onMouseWheelDown(const GuiEvent &e) override
  {
    note("wheelDown", e);
    return wheelAnswer;
  }
  void onRightMouseDown(const GuiEvent &e) override { note("rightDown", e); }
  void onRightMouseUp(const GuiEvent &e) override { note("rightUp", e); }
  void onRightMouseDragged(const GuiEvent &e) override { note("rightDragged", e); }
};

// Calls each of the eleven handlers once in a fixed order, which the first test's expected list
// must repeat. The wheels array needs room for two answers: wheel up goes to index 0, wheel down
// to index 1.
void sendAll(vfxEventCatchAll &c, const GuiEvent &e, bool *wheels)
{
  c.onMouseUp(e);
  c.onMouseDown(e);
  c.onMouseMove(e);
  c.onMouseDragged(e);
  c.onMouseEnter(e);
  c.onMouseLeave(e);
  wheels[0] = c.onMouseWheelUp(e);
  wheels[1] = c.onMouseWheelDown(e);
  c.onRightMouseDown(e);
  c.onRightMouseUp(e);
  c.onRightMouseDragged(e);
}

class EventCatchAll : public VfxSimTest {};

TEST_F(EventCatchAll, ForwardsEveryMouseEventToItsViewParent)
{
  RecordingView &view = *new RecordingView;
  vfxEventCatchAll &catcher = *new vfxEventCatchAll;
  ASSERT_TRUE(view.registerObject() && catcher.registerObject());
  view.addObject(&catcher);
  GuiEvent e;
  e.mousePoint.set(123, 45);
  // Both start false, so a true afterwards can only have come back through the catcher.
  bool wheels[2] = {false, false};
  sendAll(catcher, e, wheels);
  const std::vector<std::string> expected = {"up",      "down",      "move",   "dragged", "enter",       "leave",
                                             "wheelUp", "wheelDown", "rightDown", "rightUp", "rightDragged"};
  EXPECT_EQ(view.seen, expected);
  // This compares addresses: a copy of the event with the same mouse point would fail.
  EXPECT_EQ(view.last, &e) << "the very event record";
  EXPECT_TRUE(wheels[0] && wheels[1]);
  // The same handler answered true a moment ago; with the view now refusing, a catcher that
  // returned a constant would be caught here.
  view.wheelAnswer = false;
  EXPECT_FALSE(catcher.onMouseWheelUp(e)) << "the wheel answers what the view answers";
  view.deleteObject();
}

TEST_F(EventCatchAll, APlainParentGetsNothing)
{
  GuiControl &parent = *new GuiControl;
  vfxEventCatchAll &catcher = *new vfxEventCatchAll;
  ASSERT_TRUE(parent.registerObject() && catcher.registerObject());
  parent.addObject(&catcher);
  GuiEvent e;
  // Both start true, the opposite of the view test, so the check below passes only if each wheel
  // call really returned false.
  bool wheels[2] = {true, true};
  sendAll(catcher, e, wheels);
  EXPECT_FALSE(wheels[0] || wheels[1]);
  parent.deleteObject();
}

} // namespace
