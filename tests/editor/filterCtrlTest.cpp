// The filter control's values from script, its point picking and the point
// count it keeps.
#include "editor/guiFilterCtrl.h"
#include "gameBaseTestEnv.h"

namespace {

class GuiFilterCtrlTest : public GameSimTest {
protected:
  GuiFilterCtrl *make()
  {
    eval("new GuiFilterCtrl(TestFilter) { extent = \"104 50\"; };");
    return dynamic_cast<GuiFilterCtrl *>(Sim::findObject("TestFilter"));
  }
};

TEST_F(GuiFilterCtrlTest, ValuesFromScript)
{
  GuiFilterCtrl *ctrl = make();
  ASSERT_NE(ctrl, nullptr);
  // The default curve is a ramp of seven points, each i / 6, so the second is 0.16667.
  EXPECT_EQ(callMethod(ctrl, {"getValue"}), "0.00000 0.16667 0.33333 0.50000 0.66667 0.83333 1.00000 ");
  struct Case {
    std::vector<std::string> args;
    const char *value, *points;
  };
  // One string of words and separate arguments give the same curve. Extra spaces are skipped, and
  // a word that is no number, like x, reads as 0. The point count follows the number of words.
  const Case cases[] = {
      {{"1 0.5 0"}, "1.00000 0.50000 0.00000 ", "3"},
      {{"1", "0.5", "0"}, "1.00000 0.50000 0.00000 ", "3"},
      {{"  0.25   x 1 "}, "0.25000 0.00000 1.00000 ", "3"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args{"setValue"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    callMethod(ctrl, args);
    EXPECT_EQ(callMethod(ctrl, {"getValue"}), c.value) << c.args[0];
    EXPECT_EQ(callMethod(ctrl, {"getFieldValue", "controlPoints"}), c.points);
  }
  // A changed point count resets the curve to the ramp before the next
  // render; fewer than two points become two.
  ctrl->setDataField(StringTable->insert("controlPoints"), nullptr, "5");
  // Nothing renders in this case, so the step before a render is called by hand; five points give
  // steps of 1 / 4.
  ctrl->onPreRender();
  EXPECT_EQ(callMethod(ctrl, {"getValue"}), "0.00000 0.25000 0.50000 0.75000 1.00000 ");
  ctrl->setDataField(StringTable->insert("controlPoints"), nullptr, "1");
  ctrl->onPreRender();
  EXPECT_EQ(callMethod(ctrl, {"getValue"}), "0.00000 1.00000 ");
  ctrl->deleteObject();
}

TEST_F(GuiFilterCtrlTest, PickingIsClampedToTheValues)
{
  GuiFilterCtrl *ctrl = make();
  ASSERT_NE(ctrl, nullptr);
  callMethod(ctrl, {"identity"});
  ctrl->setExtent(Point2I(104, 50)); // step (104 - 4) / 6
  struct Case {
    S32 x, picked;
  };
  // Picking rounds x / 16.67 to the nearest point: 8 gives 0.48 and picks 0, 9 gives 0.54 and
  // picks 1. Beyond either end the first or last point is picked.
  const Case cases[] = {{0, 0}, {8, 0}, {9, 1}, {100, 6}, {500, 6}, {-500, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(ctrl->pickPoint(c.x), c.picked) << c.x;
  // Values fall from 1 at the top edge to 0 at the height of 50, so 25 gives 0.5; positions
  // outside are clamped to that range.
  EXPECT_EQ(ctrl->valueAt(0), 1.0f);
  EXPECT_EQ(ctrl->valueAt(50), 0.0f);
  EXPECT_EQ(ctrl->valueAt(80), 0.0f);
  EXPECT_EQ(ctrl->valueAt(-3), 1.0f);
  EXPECT_EQ(ctrl->valueAt(25), 0.5f);
  ctrl->deleteObject();
}

} // namespace
