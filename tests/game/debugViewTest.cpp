// The debug view's text lines and segments as scripts fill them.
#include <gtest/gtest.h>

#include "console/sim/simBase.h"
#include "game/debugView.h"
#include "gameTestEnv.h"

namespace {

// Fills a debug view through script calls and reads it back through its C++ getters. Each test
// starts with a new view named Dbg, made by script and then looked up by that name; the helper
// puts the name in front of a method call and runs it as script. Text lines, their colours and the
// line segments are thus checked along the path a script takes.
class DebugViewTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Con::evaluate("new DebugView(Dbg);", false, nullptr);
    view = dynamic_cast<DebugView *>(Sim::findObject("Dbg"));
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override { view->deleteObject(); }
  std::string method(const std::string &script) { return Con::evaluate(("Dbg." + script).c_str(), false, nullptr); }
  DebugView *view = nullptr;
};

} // namespace

TEST_F(DebugViewTest, TextLinesTakeTheirColourAndStayInsideTheTable)
{
  method("setText(0, \"fps 60\", \"1 0.5 0\");");
  method("setText(63, \"last\", \"0 1\");"); // two numbers: the profile's colour
  method("setText(64, \"past the end\");");
  method("setText(-1, \"before the start\");");
  method("setText(5, \"" + std::string(300, 'x') + "\");");
  EXPECT_STREQ(view->getTextLine(0), "fps 60");
  EXPECT_EQ(view->getLineColor(0), ColorF(1, 0.5f, 0, 1));
  EXPECT_STREQ(view->getTextLine(63), "last");
  EXPECT_EQ(view->getLineColor(63).alpha, view->getLineColor(5).alpha);
  EXPECT_EQ(std::string(view->getTextLine(5)), std::string(255, 'x'));

  method("clearText(64);");
  EXPECT_STREQ(view->getTextLine(63), "last") << "above 63 clears nothing";
  method("clearText(0);");
  EXPECT_STREQ(view->getTextLine(0), "");
  EXPECT_STREQ(view->getTextLine(63), "last");
  method("clearText();");
  EXPECT_STREQ(view->getTextLine(63), "");
  method("setText(7, \"again\");");
  // A negative index empties the whole table, as no argument does, while 64 above left it alone.
  method("clearText(-3);");
  EXPECT_STREQ(view->getTextLine(7), "");
}

TEST_F(DebugViewTest, SegmentsAreCheckedInOrderAndKeepEightBitColours)
{
  struct Case {
    const char *args;
    const char *message;
  } cases[] = {
      {"\"0 0\", \"1 1 1\", \"1 0 0\"", "addLine() - invalid start point."},
      {"\"0 0 0\", \"1 x 1\", \"1 0\"", "addLine() - invalid end point."},
      {"\"0 0 0\", \"1 1 1\", \"red\"", "addLine() - invalid color."},
  };
  // The second case has a bad end and a bad colour; naming the end shows that it is checked before
  // the colour.
  for (const Case &c : cases) {
    LineCapture lines;
    method(std::string("addLine(") + c.args + ");");
    EXPECT_TRUE(lines.contains(c.message)) << c.args;
  }
  // None of the refused calls left a segment behind.
  EXPECT_EQ(view->getSegments().size(), 0);

  method("addLine(\"0 0 0\", \"1 2 3\", \"0.5 0.1 1\");");
  ASSERT_EQ(view->getSegments().size(), 1);
  const DebugView::Segment &segment = view->getSegments()[0];
  EXPECT_EQ(segment.end, Point3F(1, 2, 3));
  EXPECT_FLOAT_EQ(segment.color.red, 128.0f / 255.0f);  // 0.5 x 255 + 0.5 = 128
  EXPECT_FLOAT_EQ(segment.color.green, 26.0f / 255.0f); // 25.5 + 0.5 = 26
  EXPECT_FLOAT_EQ(segment.color.blue, 1.0f);
  EXPECT_FLOAT_EQ(segment.color.alpha, 1.0f);
  method("clearLines();");
  EXPECT_EQ(view->getSegments().size(), 0);
}
