// Profiles and the drawing helpers' arithmetic: bitmap arrays cut from
// generated PNG files, reference counting, tooltip placement, text
// wrapping, and the 3-D view's projection.
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/core/guiTSControl.h"
#include "gui/shiny/guiEffectCanvas.h"
#include "guiTestUtil.h"

namespace {

// Checks GUI code whose results can be judged by numbers alone, without looking at a drawn frame.
// A test either builds its input in C++ and hands it to one function, or creates profiles and
// controls by script through eval() and then inspects the C++ objects it finds by name. Several
// tests walk a table of cases, so new behaviour is usually covered by adding a row. Objects made
// by script outlive the eval() call that made them, so those tests delete them at the end,
// controls before the profiles they use.
class GuiProfileTest : public GuiTest {};

// A bitmap of the separator colour (its pixel 0, 0 says which) with the
// pieces painted in other colours; rows of pieces start in column 0.
std::string writePieces(const char *name, U32 width, U32 height, const std::vector<RectI> &pieces)
{
  GBitmap bitmap(width, height, false, GBitmap::FormatRGBA32);
  for (U32 y = 0; y < height; y++)
    for (U32 x = 0; x < width; x++) {
      U8 *p = bitmap.getAddress(x, y);
      p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
    }
  for (const RectI &r : pieces)
    for (S32 y = r.point.y; y < r.point.y + r.extent.y; y++)
      for (S32 x = r.point.x; x < r.point.x + r.extent.x; x++) {
        U8 *p = bitmap.getAddress(U32(x), U32(y));
        // The separator has blue 255 and a piece has blue 200, so no piece pixel can equal it,
        // even where red or green wraps in the U8 cast. Red follows x and green follows y, so
        // neighbouring pixels inside a piece differ and the cut cannot rely on flat colour.
        p[0] = U8(40 + x), p[1] = U8(80 + y), p[2] = 200, p[3] = 255;
      }
  // The process id keeps runs side by side from sharing a file, and hashing the name keeps the
  // blanks of the case names out of the path. The caller deletes the file.
  const std::string path =
      (std::filesystem::temp_directory_path() / (std::string("kv_gui_") + std::to_string(getpid()) + "_" + std::to_string(std::hash<std::string>()(name)) + ".png")).string();
  FileStream out;
  EXPECT_TRUE(out.open(path.c_str(), File::Write));
  EXPECT_TRUE(bitmap.writePNG(out));
  // Closed before the path is returned, because the caller loads the file straight away.
  out.close();
  return path;
}

TEST_F(GuiProfileTest, BitmapArraysAreCutRowByRowFromTheFile)
{
  struct Case {
    const char *name;
    U32 width, height;
    std::vector<RectI> pieces; // in the order the cut must give them
  };
  // In "three rows" the first row covers y 1 to 3, with pieces at x 0 to 2, 4 to 9 and 11 to 12;
  // columns 3 and 10 and the rows 0 and 4 stay separator. Pieces of one row share their height,
  // while widths vary freely.
  const Case cases[] = {
      {"three rows", 20, 14,
       {{0, 1, 3, 3}, {4, 1, 6, 3}, {11, 1, 2, 3}, {0, 5, 9, 2}, {0, 8, 4, 5}, {5, 8, 2, 5}}},
      // Pieces that touch the right and the bottom edge end there.
      {"to the edges", 10, 8, {{0, 1, 4, 7}, {5, 1, 5, 7}}},
      {"nothing but separator", 4, 4, {}},
  };
  for (const Case &c : cases) {
    const std::string path = writePieces(c.name, c.width, c.height, c.pieces);
    GBitmap *bitmap = GBitmap::loadFile(path.c_str());
    ASSERT_NE(bitmap, nullptr) << c.name;
    Vector<RectI> rects;
    // A bitmap of nothing but separator still succeeds, with an empty list; the false result is
    // checked below with a null bitmap.
    EXPECT_TRUE(GuiControlProfile::cutBitmapArray(bitmap, rects)) << c.name;
    // Fatal on a mismatch, because the loop below indexes rects by the expected count.
    ASSERT_EQ(U32(rects.size()), U32(c.pieces.size())) << c.name;
    for (U32 i = 0; i < c.pieces.size(); i++) {
      EXPECT_EQ(rects[i].point, c.pieces[i].point) << c.name << " piece " << i;
      EXPECT_EQ(rects[i].extent, c.pieces[i].extent) << c.name << " piece " << i;
    }
    delete bitmap;
    std::remove(path.c_str());
  }
  Vector<RectI> none;
  EXPECT_FALSE(GuiControlProfile::cutBitmapArray(nullptr, none));
}

TEST_F(GuiProfileTest, ReferencesCountOncePerHolder)
{
  eval("new GuiControlProfile(CountedProfile) { fontType = \"\"; };");
  GuiControlProfile *profile = find<GuiControlProfile>("CountedProfile");
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->getGroup(), Sim::getGuiDataGroup());
  // Brings the count to a known 0, so that the counts below come only from the control created
  // next.
  profile->decRefCount();
  EXPECT_EQ(profile->getRefCount(), 0u);

  eval("new GuiControl(CountedCtrl) { Profile = \"CountedProfile\"; };");
  EXPECT_EQ(profile->getRefCount(), 1u);
  eval("CountedCtrl.Profile = \"CountedProfile\";");
  EXPECT_EQ(profile->getRefCount(), 1u) << "the same profile twice";
  mCanvas->setContent(find<GuiControl>("CountedCtrl"));
  EXPECT_EQ(profile->getRefCount(), 2u) << "the field and the awake control";
  // An unknown name does not leave the field without a profile: the control falls back to
  // GuiDefaultProfile.
  eval("CountedCtrl.Profile = \"NoSuchProfile\";");
  EXPECT_EQ(eval("return CountedCtrl.Profile;"), "GuiDefaultProfile");
  find<GuiControl>("CountedCtrl")->deleteObject();
  profile->deleteObject();
}

TEST_F(GuiProfileTest, NewProfilesStartFromTheDefaultProfile)
{
  // The body of the definition is applied after the copy, so border ends as 5 rather than the
  // copied 3, while the fill colour, which the body does not mention, keeps blue 3 from "1 2 3 4".
  eval("GuiDefaultProfile.fillColor = \"1 2 3 4\"; GuiDefaultProfile.border = 3;"
       "new GuiControlProfile(CopyProfile) { border = 5; };");
  GuiControlProfile *copy = find<GuiControlProfile>("CopyProfile");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->mFillColor.blue, 3);
  EXPECT_EQ(copy->mBorder, 5);
  EXPECT_FALSE(copy->mTextWrap); // not copied
  // Resets the two fields, so the values set for this test do not stay behind in the default
  // profile.
  eval("GuiDefaultProfile.fillColor = \"0 0 0 0\"; GuiDefaultProfile.border = 0;");
  copy->deleteObject();
}

// A glyph sheet is 256 pixels high and a row is full at 255: no font cell
// taller than that fits, and a script's larger size must not reach the font
// maker (a size of 2000000000 asked it for glyphs of that many pixels).
TEST_F(GuiProfileTest, FontSizesOutsideOneTo255AreRefusedWithAConsoleLine)
{
  eval("new GuiControlProfile(SizedProfile) { fontType = \"DejaVu Sans\"; fontSize = 14; };"
       "new GuiControl(SizedCtrl) { Profile = \"SizedProfile\"; };");
  GuiControlProfile *profile = find<GuiControlProfile>("SizedProfile");
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(profile->mFont.isValid());
  struct Case {
    const char *value;
    bool taken;
  };
  // Both limits are tried from each side: 1 and 255 pass, 0 and 256 do not. "12x" is accepted as
  // its leading number, 12.
  const Case cases[] = {{"1", true},          {"255", true}, {"20", true},  {"256", false}, {"2000000000", false},
                        {"99999999999", false}, {"0", false},  {"-14", false}, {"nan", false},  {"12x", true}};
  for (const Case &c : cases) {
    for (const char *form : {"field", "dynamicTextSize"}) {
      // Starting each try from 14 makes a refusal visible as an unchanged 14. The console is
      // cleared after this call, so only the tried value can account for a "font size" line.
      eval("SizedProfile.dynamicTextSize(14);");
      mConsole.clear();
      if (std::string(form) == "field")
        eval(std::string("SizedProfile.fontSize = \"") + c.value + "\";");
      else
        eval(std::string("SizedProfile.dynamicTextSize(\"") + c.value + "\");");
      const S32 want = c.taken ? dAtoi(c.value) : 14;
      EXPECT_EQ(profile->mFontSize, want) << form << " " << c.value;
      EXPECT_EQ(mConsole.mentions("font size"), !c.taken) << form << " " << c.value;
      if (std::string(form) == "dynamicTextSize") {
        ASSERT_TRUE(profile->mFont.isValid()) << c.value;
        // The live font must agree with the field: after "255" it has point size 255, after a
        // refused "256" it is still the one of size 14.
        EXPECT_EQ(S32(profile->mFont->getPointSize()), want) << c.value;
      }
    }
  }
  // In a definition: the copied size stays.
  mConsole.clear();
  eval("SizedProfile.fontSize = 14; new GuiControlProfile(HugeProfile : SizedProfile) { fontSize = 2000000000; };");
  GuiControlProfile *huge = find<GuiControlProfile>("HugeProfile");
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->mFontSize, 14);
  EXPECT_TRUE(mConsole.mentions("font size 2000000000"));
  huge->deleteObject();
  find<GuiControl>("SizedCtrl")->deleteObject();
  profile->deleteObject();
}

TEST_F(GuiProfileTest, TooltipsStayOnTheScreen)
{
  struct Case {
    Point2I cursor, box;
    Point2I want;
  };
  const Point2I screen(800, 600);
  // With a 60 x 20 box, x 780 would end at 840, so the box moves to 800 - 60 - 5 = 735. At y 590
  // it would start at 606, below the screen, so it goes to 590 - 20 - 5 = 565. The last row needs
  // both corrections at once.
  const Case cases[] = {
      {{100, 100}, {60, 20}, {100, 116}}, // under the cursor (16 pixels high)
      {{780, 100}, {60, 20}, {735, 116}}, // ends 5 pixels before the right edge
      {{100, 590}, {60, 20}, {100, 565}}, // above the cursor near the bottom
      {{790, 590}, {60, 20}, {735, 565}},
  };
  for (const Case &c : cases) {
    const RectI place = GuiCanvas::placeTooltip(c.cursor, c.box, 16, screen);
    EXPECT_EQ(place.point, c.want) << c.cursor.x << ", " << c.cursor.y;
    EXPECT_EQ(place.extent, c.box);
  }
}

TEST_F(GuiProfileTest, TextWrapsAtBlanksAndAfterHyphens)
{
  // Every character 10 pixels wide.
  auto width = [](const char *, U32 n) { return S32(n * 10); };
  struct Case {
    const char *text;
    S32 limit;
    std::vector<std::string> lines;
  };
  // At a limit of 80, "one two " is exactly 8 characters and still fits, with its trailing blank
  // kept in the line. Newlines belong to no line, and the empty line between two of them yields no
  // entry.
  const Case cases[] = {
      {"one two three", 80, {"one two ", "three"}},
      {"one-two", 60, {"one-", "two"}},
      {"one--two", 60, {"one--", "two"}},
      {"unbreakable word", 50, {"unbreakable ", "word"}}, // a lone long word overflows
      {"a\nb\n\nc", 100, {"a", "b", "c"}},
      {"fits", 40, {"fits"}},
  };
  for (const Case &c : cases) {
    Vector<TextLine> lines;
    breakTextLines(c.text, c.limit, width, lines);
    std::vector<std::string> got;
    for (const TextLine &line : lines)
      got.push_back(std::string(c.text + line.start, line.length));
    EXPECT_EQ(got, c.lines) << c.text;
  }
}

TEST_F(GuiProfileTest, ThreeDViewsProjectAndUnprojectThroughTheSavedMatrices)
{
  // A frustum of near 1, far 100, 90 degrees each way, column-major as
  // OpenGL keeps it; the camera looks down -z.
  const F64 n = 1.0, f = 100.0;
  // Element 11 makes the clip w equal to -z, the distance in front of the camera. Elements 10 and
  // 14 then map z = -1 to depth -1 and z = -100 to depth 1 after the division by w.
  F64 projection[16] = {};
  projection[0] = n, projection[5] = n;
  projection[10] = -(f + n) / (f - n);
  projection[11] = -1.0;
  projection[14] = -2.0 * f * n / (f - n);
  F64 modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The origin is the bottom edge and the height is negative, so y = 600 - 600 * (ndc + 1) / 2.
  // For (5, 5, -10) both ndc values are 5 / 10 = 0.5, giving x = 800 * 0.75 = 600 and y = 600 -
  // 450 = 150.
  const S32 viewport[4] = {0, 600, 800, -600}; // y grows downwards
  GuiTSCtrl view;
  view.setSavedState(modelview, projection, viewport);

  Point3F screen;
  ASSERT_TRUE(view.project(Point3F(0, 0, -10), &screen));
  EXPECT_NEAR(screen.x, 400.0f, 1e-3);
  EXPECT_NEAR(screen.y, 300.0f, 1e-3);
  ASSERT_TRUE(view.project(Point3F(5, 5, -10), &screen)); // up and right
  EXPECT_NEAR(screen.x, 600.0f, 1e-3);
  EXPECT_NEAR(screen.y, 150.0f, 1e-3);

  // (-7, 4, -2) lies outside the sides of the frustum and must still project. Depth is far from
  // linear: z = -50 already gives about 0.99 and z = -99 about 0.9999, which is why the way back
  // is compared with a wider tolerance.
  const Point3F points[] = {{0, 0, -10}, {3, -2, -50}, {-7, 4, -2}, {0.5f, 0.25f, -99}};
  for (const Point3F &p : points) {
    Point3F s, back;
    ASSERT_TRUE(view.project(p, &s));
    EXPECT_GE(s.z, 0.0f);
    EXPECT_LE(s.z, 1.0f);
    ASSERT_TRUE(view.unproject(s, &back));
    EXPECT_NEAR(back.x, p.x, 1e-2);
    EXPECT_NEAR(back.y, p.y, 1e-2);
    EXPECT_NEAR(back.z, p.z, 1e-2);
  }
  // Behind the camera: false, with the point still filled in.
  screen.set(-1, -1, -1);
  EXPECT_FALSE(view.project(Point3F(0, 0, 10), &screen));
  EXPECT_NE(screen.z, -1.0f);
}

TEST_F(GuiProfileTest, TheEffectRunsForOneHundredAndOneCaptures)
{
  GuiEffectCanvas effect;
  effect.processTick();
  EXPECT_FALSE(effect.isCaptureThisTick()) << "not running";
  effect.setEffectRunning(true);
  U32 captures = 0;
  // The bound of 200 ends the loop even if the effect never stops by itself.
  for (U32 tick = 0; tick < 200 && effect.isEffectRunning(); tick++) {
    effect.processTick();
    // Asked again after the tick, because the tick that ends the effect makes no capture. That
    // last tick still counts, hence CaptureTicks + 1 below.
    if (effect.isEffectRunning())
      captures++;
  }
  EXPECT_EQ(captures, GuiEffectCanvas::CaptureTicks);
  EXPECT_EQ(effect.getTickCount(), GuiEffectCanvas::CaptureTicks + 1);
}

} // namespace
