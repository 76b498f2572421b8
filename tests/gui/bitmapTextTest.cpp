// Text labels and bitmap controls: long texts, the bound variable, the
// scroll start of tiled bitmaps, the tiles drawn, bitmap-button files.
#include <set>

#include "gui/controls/guiBitmapCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "guiTestUtil.h"

// Checks text labels, bitmap tiling, bitmap-button file lookup and a bare border against small
// tables of cases. The labels and the border are created by script through eval(), then put on the
// canvas, because waking and preRender() are what the checks depend on. The tiling and file lookup
// checks call their methods directly and need neither canvas nor image files.
class GuiTextBitmapTest : public GuiTest {};

TEST_F(GuiTextBitmapTest, LongTextsShowTheirStartAndReadBackWhole)
{
  eval("new GuiTextCtrl(LongLabel) { Profile = \"GuiDefaultProfile\"; Variable = \"$labelVar\"; };");
  GuiTextCtrl *label = find<GuiTextCtrl>("LongLabel");
  mCanvas->setContent(label);
  struct Case {
    U32 length;
    bool longText;
  };
  // The last case sets a short text after the 5000 letters, so hasLongText() has to fall back to
  // false and no rest of the long text may remain.
  for (const Case &c : {Case{1024, false}, Case{1025, true}, Case{5000, true}, Case{3, false}}) {
    std::string text(c.length, 'x');
    // Marks the end: at length 1025 the label shows 1024 x's without the e, while the script value
    // still ends in it.
    text.back() = 'e';
    label->setText(text.c_str());
    EXPECT_EQ(label->hasLongText(), c.longText) << c.length;
    EXPECT_EQ(std::string(label->getText()), text.substr(0, 1024)) << c.length;
    EXPECT_EQ(eval("return LongLabel.getValue();"), text) << c.length;
    EXPECT_EQ(eval("return LongLabel.text;"), text) << c.length;
    EXPECT_EQ(eval("return $labelVar;"), text) << c.length;
  }
}

TEST_F(GuiTextBitmapTest, ABoundVariableIsCutToMaxLengthOnWakeOnly)
{
  eval("$cutVar = \"abcdefghij\"; new GuiTextCtrl(CutLabel) { Profile = \"GuiDefaultProfile\"; Variable = \"$cutVar\"; maxLength = 4; };");
  GuiTextCtrl *label = find<GuiTextCtrl>("CutLabel");
  mCanvas->setContent(label);
  // Waking reads the variable and cuts it to maxLength, so ten letters become four.
  EXPECT_STREQ(label->getText(), "abcd");
  eval("$cutVar = \"klmnopqrst\";");
  // preRender() brings the changed variable into the label; maxLength is not applied here, so all
  // ten letters arrive.
  mCanvas->preRender();
  EXPECT_STREQ(label->getText(), "klmnopqrst");
  eval("$cutVar = \"KLMNOPQRST\";"); // only the letter case differs: kept
  mCanvas->preRender();
  EXPECT_STREQ(label->getText(), "klmnopqrst");
  // A negative maximum keeps nothing rather than overrunning.
  eval("new GuiTextCtrl(NegLabel) { Profile = \"GuiDefaultProfile\"; Variable = \"$cutVar\"; maxLength = -5; };"
       "Canvas.getContent().addGuiControl(NegLabel);");
  EXPECT_STREQ(find<GuiTextCtrl>("NegLabel")->getText(), "");
}

TEST_F(GuiTextBitmapTest, TheScrollStartStaysWithinOneTile)
{
  GuiBitmapCtrl bitmap;
  struct Case {
    S32 x, y;
    Point2I want;
  };
  // The results wrap at 256 and are not negative: -1 gives 255, 511 gives 511 - 256 = 255, and
  // -257 gives 255 as well.
  for (const Case &c : {Case{-1, 0, {255, 0}}, Case{256, 511, {0, 255}}, Case{-257, -512, {255, 0}}, Case{10, 20, {10, 20}}}) {
    bitmap.setValue(c.x, c.y);
    EXPECT_EQ(bitmap.getStartPoint(), c.want) << c.x << ", " << c.y;
  }
}

TEST_F(GuiTextBitmapTest, WrappedBitmapsCoverTheControlWithWholeTiles)
{
  struct Case {
    Point2I extent;
    S32 w, h, columns, rows;
  };
  // One tile more than the extent needs: 100 over 64 takes two tiles and gets 3, and 128 fits
  // exactly two and still gets 3. Tiles that start part-way through the first one need the extra
  // one to reach the far edge.
  for (const Case &c : {Case{{100, 50}, 64, 64, 3, 2}, Case{{128, 64}, 64, 64, 3, 2}, Case{{10, 10}, 64, 64, 2, 2}}) {
    S32 columns, rows;
    GuiBitmapCtrl::tileCounts(c.extent, c.w, c.h, &columns, &rows);
    EXPECT_EQ(columns, c.columns) << c.extent.x;
    EXPECT_EQ(rows, c.rows) << c.extent.y;
  }
}

TEST_F(GuiTextBitmapTest, BitmapButtonStatesFallBackThroughTheirSuffixes)
{
  struct Case {
    const char *name;
    std::set<std::string> files;
    const char *want[4]; // normal, highlight, depressed, inactive
  };
  // With only B_n and B_d, highlight and inactive both use B_n. With only B and B_h, depressed
  // takes the highlight file, while inactive goes back to the plain one.
  const Case cases[] = {
      {"all four", {"B", "B_h", "B_d", "B_i"}, {"B", "B_h", "B_d", "B_i"}},
      {"normal and depressed", {"B_n", "B_d"}, {"B_n", "B_n", "B_d", "B_n"}},
      {"plain and highlight", {"B", "B_h"}, {"B", "B_h", "B_h", "B"}},
      {"nothing", {}, {"", "", "", ""}},
  };
  for (const Case &c : cases) {
    std::string names[GuiBitmapButtonCtrl::StateCount];
    // The lookup asks this callback whether a file exists, so the set alone decides.
    GuiBitmapButtonCtrl::stateNames("B", [&](const char *file) { return c.files.count(file) != 0; }, names);
    for (U32 i = 0; i < GuiBitmapButtonCtrl::StateCount; i++)
      EXPECT_EQ(names[i], c.want[i]) << c.name << " state " << i;
  }
  // A base name longer than any fixed buffer keeps its suffixes.
  const std::string longName(3000, 'p');
  std::string names[GuiBitmapButtonCtrl::StateCount];
  GuiBitmapButtonCtrl::stateNames(longName.c_str(), [&](const char *file) { return std::string(file) == longName + "_d"; },
                                  names);
  // Only the _d file exists, so Depressed finds its 3002-letter name, and Normal stays empty
  // instead of borrowing it.
  EXPECT_EQ(names[GuiBitmapButtonCtrl::Depressed], longName + "_d");
  EXPECT_EQ(names[GuiBitmapButtonCtrl::Normal], "");
}

TEST_F(GuiTextBitmapTest, ABorderWithoutItsPiecesStillWakesWithItsChildren)
{
  eval("new GuiBitmapBorderCtrl(BareBorder) { Profile = \"GuiDefaultProfile\"; new GuiTextCtrl(BorderChild); };");
  GuiBitmapBorderCtrl *border = find<GuiBitmapBorderCtrl>("BareBorder");
  mCanvas->setContent(border);
  EXPECT_TRUE(border->isAwake());
  EXPECT_FALSE(border->hasFrame());
  // The child wakes only if the border's own wake goes through without a frame.
  EXPECT_TRUE(find<GuiTextCtrl>("BorderChild")->isAwake());
}
