// The graph control's samples, auto plots, scales and script errors.
#include "gui/editor/guiGraphCtrl.h"
#include "guiTestUtil.h"

// Drives a graph control through script calls and directly through its C++ methods, without making
// it the canvas's content, as nothing here is drawn. A plot is a history of fixed length with its
// newest sample at index 0 and a maximum of its own. Data raise that maximum, and matching scales
// overwrites it for several plots together. Auto plots take their data from a console variable, at
// times the test passes in, so no test waits for a clock.
class GuiGraphTest : public GuiTest {
protected:
  void SetUp() override
  {
    GuiTest::SetUp();
    eval("new GuiGraphCtrl(Graph) { Profile = \"GuiDefaultProfile\"; Extent = \"100 50\"; };");
    graph = find<GuiGraphCtrl>("Graph");
  }
  GuiGraphCtrl *graph = nullptr;
};

TEST_F(GuiGraphTest, DataGoInNewestFirstAndRaiseTheScale)
{
  for (S32 p = 0; p < GuiGraphCtrl::MaxPlots; p++) {
    EXPECT_EQ(graph->plot(p).samples.size(), 200u);
    EXPECT_FLOAT_EQ(graph->plot(p).maxValue, 1.0f);
    EXPECT_EQ(graph->plot(p).graphType, GuiGraphCtrl::Polyline);
  }
  eval("Graph.addDatum(2, 5); Graph.addDatum(2, 3);");
  EXPECT_EQ(eval("return Graph.getDatum(2, 0);"), "3");
  EXPECT_EQ(eval("return Graph.getDatum(2, 1);"), "5");
  EXPECT_FLOAT_EQ(graph->plot(2).maxValue, 5.0f);

  // These 199 move the 3 from index 0 to 199, the last place, and push the 5 out. The maximum
  // stays 5: it doesn't fall when its sample leaves.
  for (S32 i = 0; i < 199; i++)
    graph->addDatum(2, 1.0f);
  EXPECT_EQ(graph->plot(2).samples.size(), 200u);
  EXPECT_FLOAT_EQ(graph->getDatum(2, 199), 3.0f); // the 5 is gone
  EXPECT_FLOAT_EQ(graph->plot(2).maxValue, 5.0f);

  struct Case {
    const char *call, *result, *error;
  };
  // In the second row both arguments are wrong and the plot id is the one reported, so it is
  // checked first.
  const Case cases[] = {
      {"Graph.getDatum(6, 0)", "-1", "Invalid plotID."},
      {"Graph.getDatum(-1, 500)", "-1", "Invalid plotID."},
      {"Graph.getDatum(0, 200)", "-1", "Invalid sample."},
      {"Graph.getDatum(0, -1)", "-1", "Invalid sample."},
      {"Graph.addDatum(9, 1)", "", "Invalid plotID."},
  };
  for (const Case &c : cases) {
    mConsole.clear();
    EXPECT_EQ(eval(std::string("return ") + c.call + ";"), c.result) << c.call;
    EXPECT_TRUE(printed(c.error)) << c.call;
  }
}

TEST_F(GuiGraphTest, MatchScaleGivesTheListedPlotsTheirLargestMaximum)
{
  struct Case {
    const char *args;
    F32 want0, want1, want2;
  };
  // The maxima start as 2, 8 and 1. An invalid id voids the whole call: with "0, 7" plot 0 keeps
  // its 2.
  const Case cases[] = {
      {"0, 1", 8.0f, 8.0f, 1.0f},
      {"0, 7", 2.0f, 8.0f, 1.0f}, // an invalid id changes nothing
      {"0, 1, 2", 8.0f, 8.0f, 8.0f},
  };
  for (const Case &c : cases) {
    // Set again for each row, because the call before may have overwritten them.
    graph->plot(0).maxValue = 2.0f;
    graph->plot(1).maxValue = 8.0f;
    graph->plot(2).maxValue = 1.0f;
    eval(std::string("Graph.matchScale(") + c.args + ");");
    EXPECT_FLOAT_EQ(graph->plot(0).maxValue, c.want0) << c.args;
    EXPECT_FLOAT_EQ(graph->plot(1).maxValue, c.want1) << c.args;
    EXPECT_FLOAT_EQ(graph->plot(2).maxValue, c.want2) << c.args;
  }
}

TEST_F(GuiGraphTest, AnAutoPlotSamplesItsCounterOncePerIntervalAndResetsIt)
{
  eval("$counter = 7; Graph.addAutoPlot(1, \"$counter\", 1000);");
  EXPECT_EQ(eval("return $counter;"), "0");
  struct Case {
    U32 now;
    S32 counted;
    bool sampled;
  };
  // More than the interval must pass between samples: 2001 is exactly 1000 after the sample at
  // 1001 and takes none, while 2002 takes one of 2 + 3 + 1 = 6. The last row shows that a count of
  // 0 is sampled too.
  const Case cases[] = {{1001, 4, true}, {1500, 2, false}, {2001, 3, false}, {2002, 1, true}, {3100, 0, true}};
  S32 pending = 0;
  for (const Case &c : cases) {
    // Added, not assigned, so that counts from calls without a sample carry over, as pending does.
    Con::setIntVariable("$counter", Con::getIntVariable("$counter") + c.counted);
    pending += c.counted;
    graph->sampleAutoPlot(1, c.now);
    if (c.sampled) {
      EXPECT_FLOAT_EQ(graph->getDatum(1, 0), F32(pending)) << c.now;
      EXPECT_EQ(Con::getIntVariable("$counter"), 0);
      pending = 0;
    } else {
      EXPECT_EQ(Con::getIntVariable("$counter"), pending) << c.now;
    }
  }
  eval("Graph.removeAutoPlot(1); $counter = 5;");
  // The time is long past the interval, yet the counter keeps its 5, since the plot no longer
  // watches it.
  graph->sampleAutoPlot(1, 9000);
  EXPECT_EQ(Con::getIntVariable("$counter"), 5);
}

TEST_F(GuiGraphTest, GraphTypesParseInAnyCaseAndUnknownNamesChangeNothing)
{
  struct Case {
    const char *name;
    S32 want;
  };
  // "POINT" and "Line" both give type 0.
  const Case cases[] = {{"bar", 3}, {"POINT", 0}, {"Line", 0}, {"filled", 2}, {"Polyline", 1}};
  for (const Case &c : cases) {
    mConsole.clear();
    eval(std::string("Graph.setGraphType(4, \"") + c.name + "\");");
    EXPECT_EQ(graph->plot(4).graphType, c.want) << c.name;
    EXPECT_FALSE(printed("Invalid")) << c.name;
  }
  // Sample columns: one per pixel when narrower, stretched when wider.
  EXPECT_EQ(GuiGraphCtrl::sampleX(37, 200, 100), 37);
  // Stretched, sample 100 of 200 lands at 100 * 400 / 200 = 200; in the next check 1 * 300 / 200 =
  // 1.5 is cut to 1.
  EXPECT_EQ(GuiGraphCtrl::sampleX(100, 200, 400), 200);
  EXPECT_EQ(GuiGraphCtrl::sampleX(1, 200, 300), 1);
}
