// The drawing layer's colour state, primitives, views and matrices against
// the recording OpenGL table.
#include <gtest/gtest.h>

#include "dgl/dgl.h"
#include "dglTestUtil.h"
#include "drawRecorder.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"

namespace {

// Runs the drawing layer's lines, fills, colours, clip rectangle, projections and matrices against
// a recorder and compares the exact calls made. Expected numbers depend on the 800 x 600 window
// that the fixture sets, because OpenGL counts y from the bottom and the layer from the top.
// Colours, card abilities and console preferences are global, so the fixture resets the colours
// and the tests set the switches they depend on. Where a test checks the whole call list, it
// clears the recorder after any earlier drawing.
struct DglDraw : ::testing::Test {
  DrawRecorder gl;
  void SetUp() override
  {
    Platform::setWindowSize(800, 600);
    dglClearBitmapModulation();
    dglSetTextColor(ColorF(1, 1, 1, 1));
  }
};

// Lines, outlines and fills all begin with these three calls, in this order, and the expected
// lists below are built on them.
const std::vector<std::string> c_untextured = {glLine("glEnable", {GL_BLEND}),
                                               glLine("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
                                               glLine("glDisable", {GL_TEXTURE_2D})};

// The first list is taken by value and extended, so the shared constant passed in stays as it is.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string> &b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(DglDraw, LinesAndOutlinesRunThroughPixelCentres)
{
  // Half a pixel is added to both coordinates, so the line passes through pixel centres and not
  // along the edges between pixels.
  dglDrawLine(1, 2, 30, 4, ColorI(10, 20, 30, 40));
  EXPECT_EQ(gl.calls, concat(c_untextured, {glLine("glColor4ub", {10, 20, 30, 40}), glLine("glBegin", {GL_LINES}),
                                            glLine("glVertex2f", {1.5, 2.5}), glLine("glVertex2f", {30.5, 4.5}),
                                            glLine("glEnd")}));
  gl.clear();
  dglDrawLinePoints(Point2I(1, 2), Point2I(30, 4), ColorI(10, 20, 30, 40));
  EXPECT_EQ(gl.starting("glVertex2f"), (std::vector<std::string>{"glVertex2f 1.5 2.5", "glVertex2f 30.5 4.5"}));

  // (10, 10, 5, 5) outlines pixels 10 to 14.
  gl.clear();
  // The last outlined pixel is 10 + 5 - 1 = 14, and with the half pixel the far corner is 14.5.
  // Using 15.5 would draw a rectangle one pixel too large.
  dglDrawRect(RectI(10, 10, 5, 5), ColorI(1, 2, 3));
  EXPECT_EQ(gl.calls, concat(c_untextured, {glLine("glColor4ub", {1, 2, 3, 255}), glLine("glBegin", {GL_LINE_LOOP}),
                                            "glVertex2f 10.5 10.5", "glVertex2f 14.5 10.5", "glVertex2f 14.5 14.5",
                                            "glVertex2f 10.5 14.5", "glEnd"}));
}

TEST_F(DglDraw, FillsEndAtTheFirstPixelOutside)
{
  // (10, 10, 5, 5) fills from 10 to 15, pixels 10 to 14.
  dglDrawRectFill(RectI(10, 10, 5, 5), ColorI(9, 8, 7, 6));
  EXPECT_EQ(gl.calls, concat(c_untextured, {glLine("glColor4ub", {9, 8, 7, 6}), "glRecti 10 10 15 15"}));
  gl.clear();
  // In the two-point form the second point is already the exclusive end and is passed on
  // unchanged, whereas the rectangle form adds the extent to get it.
  dglDrawRectFillPoints(Point2I(3, 4), Point2I(5, 6), ColorI(9, 8, 7, 6));
  EXPECT_TRUE(gl.has("glRecti 3 4 5 6"));
}

TEST_F(DglDraw, ColoursAreClampedBytes)
{
  // Values are clamped to 0 to 1 and then rounded to a byte: 2.0 gives 255, -1.0 gives 0, and 0.5
  // gives 127.5, stored as 128.
  dglSetBitmapModulation(ColorF(2.0f, -1.0f, 0.5f, 1.0f));
  ColorI modulation, anchor;
  dglGetBitmapModulationI(&modulation);
  EXPECT_EQ(modulation, ColorI(255, 0, 128, 255));
  ColorF asFloats;
  dglGetBitmapModulationF(&asFloats);
  // The float getter converts the stored byte back, so 0.5 returns as 128 / 255, about 0.502.
  EXPECT_FLOAT_EQ(asFloats.blue, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(asFloats.red, 1.0f);

  dglClearBitmapModulation();
  dglGetBitmapModulationI(&modulation);
  EXPECT_EQ(modulation, ColorI(255, 255, 255, 255));

  dglSetTextAnchorColor(ColorF(0.0f, 1.0f, 0.0f, 0.5f));
  dglGetTextAnchorColor(&anchor);
  EXPECT_EQ(anchor, ColorI(0, 255, 0, 128));
}

TEST_F(DglDraw, TheClipRectangleIsClampedToTheWindow)
{
  struct Case {
    RectI asked, stored;
  };
  // A negative corner moves to 0 without shortening the extent, so 100 stays 100. On the right,
  // 800 - 750 leaves 50. A rectangle wholly outside shrinks to the last pixel of the window, so
  // the extent does not fall to zero.
  const Case cases[] = {
      {RectI(-5, 20, 100, 100), RectI(0, 20, 100, 100)},
      {RectI(750, 580, 100, 100), RectI(750, 580, 50, 20)},
      {RectI(900, 700, 10, 10), RectI(799, 599, 1, 1)},
      {RectI(0, 0, 800, 600), RectI(0, 0, 800, 600)},
  };
  for (const Case &c : cases) {
    gl.clear();
    dglSetClipRect(c.asked);
    const RectI &r = dglGetClipRect();
    EXPECT_EQ(r, c.stored) << r.point.x << " " << r.point.y << " " << r.extent.x << " " << r.extent.y;
  }
  gl.clear();
  // The projection spans only the clip extent with y downwards, and the translation by -20 keeps
  // window coordinates valid for drawing. The viewport counts from the bottom: 600 - 20 - 100 =
  // 480.
  dglSetClipRect(RectI(-5, 20, 100, 100));
  EXPECT_EQ(gl.calls, (std::vector<std::string>{
                          glLine("glMatrixMode", {GL_PROJECTION}), "glLoadIdentity", "glOrtho 0 100 100 0 0 1",
                          "glTranslatef 0 -20 0", glLine("glMatrixMode", {GL_MODELVIEW}), "glLoadIdentity",
                          "glViewport 0 480 100 100"}));
}

TEST_F(DglDraw, ViewportFrustumAndScales)
{
  // The scale follows the width here: 1600 gives 2 and 800 gives 1, while heights of 900 and 400
  // leave no trace in it.
  dglSetViewport(RectI(0, 0, 1600, 900));
  EXPECT_FLOAT_EQ(dglGetPixelScale(), 2.0f);
  dglSetViewport(RectI(10, 20, 800, 400));
  // The bottom edge in OpenGL terms is 600 - 20 - 400 = 180, while the getter returns the
  // rectangle as it was given.
  EXPECT_TRUE(gl.has("glViewport 10 180 800 400"));
  RectI viewport;
  dglGetViewport(&viewport);
  EXPECT_EQ(viewport, RectI(10, 20, 800, 400));
  EXPECT_FLOAT_EQ(dglGetPixelScale(), 1.0f);

  gl.clear();
  // The matrix multiplied in after the frustum turns the axes: y, the forward direction, becomes
  // OpenGL's -z, and z becomes its y. It has to follow glFrustum so that it acts on points before
  // the projection does.
  dglSetFrustum(-1.0, 1.0, -0.75, 0.75, 0.5, 100.0, false);
  EXPECT_EQ(gl.calls, (std::vector<std::string>{"glFrustum -1 1 -0.75 0.75 0.5 100",
                                                "glMultMatrixf 1 0 0 0 0 0 -1 0 0 1 0 0 0 0 0 1"}));
  EXPECT_FALSE(dglIsOrtho());
  F64 l, r, b, t, n, f;
  dglGetFrustum(&l, &r, &b, &t, &n, &f);
  EXPECT_EQ(l, -1.0);
  EXPECT_EQ(t, 0.75);
  EXPECT_EQ(f, 100.0);
  // 800 pixels across 2 units at distance 0.5.
  EXPECT_FLOAT_EQ(dglProjectRadius(10.0f, 2.0f), 2.0f / 10.0f * 200.0f);

  // Orthographic: far before near; the scale needs no distance.
  gl.clear();
  dglSetFrustum(-100.0, 100.0, -50.0, 50.0, 0.0, 10.0, true);
  EXPECT_EQ(gl.calls[0], "glOrtho -100 100 -50 50 10 0");
  EXPECT_TRUE(dglIsOrtho());
  // 800 pixels across 200 units is 4 pixels a unit, so a radius of 5 gives 20 at whatever
  // distance.
  EXPECT_FLOAT_EQ(dglProjectRadius(1.0f, 5.0f), 5.0f * 4.0f);
  // A new viewport keeps the orthographic rule.
  dglSetViewport(RectI(0, 0, 400, 300));
  // The frustum is not set again; the new width alone brings the scale to 400 / 200 = 2, so it has
  // to be worked out anew when the viewport changes.
  EXPECT_FLOAT_EQ(dglProjectRadius(1.0f, 5.0f), 5.0f * 2.0f);
}

TEST_F(DglDraw, PointsProjectWithYFromTheTop)
{
  dglSetViewport(RectI(10, 20, 300, 200));
  Point3F screen;
  EXPECT_TRUE(dglPointToScreen(Point3F(1, 2, 3), screen));
  // gluProject gets the lower edge, 20 + 200 = 220, as its origin and a negative height, which
  // makes the resulting y grow downwards from the top.
  EXPECT_TRUE(gl.has("gluProject 1 2 3 10 220 300 -200"));
  EXPECT_EQ(screen, Point3F(2, 4, 6));
  // When the projection fails, the result is false. The contents of the point are not checked in
  // that case.
  gl.projectSucceeds = false;
  EXPECT_FALSE(dglPointToScreen(Point3F(1, 2, 3), screen));
}

TEST_F(DglDraw, MatricesCrossBetweenRowAndColumnOrder)
{
  MatrixF m(true);
  m.setPosition(Point3F(5, 6, 7));
  // MatrixF keeps its translation in the last column of each row, and OpenGL expects it in
  // elements 12 to 14, so the matrix is transposed on the way.
  dglLoadMatrix(&m);
  dglMultMatrix(&m);
  EXPECT_EQ(gl.calls, (std::vector<std::string>{"glLoadMatrixf 1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1",
                                                "glMultMatrixf 1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1"}));
  // Loading must leave the caller's matrix as it was, so a transpose left behind in it would fail
  // here.
  EXPECT_EQ(m.getPosition(), Point3F(5, 6, 7));

  // An element's index is column * 4 + row: 12 is column 3, row 0, and 14 in the projection is
  // column 3, row 2.
  gl.modelview[12] = 8, gl.modelview[1] = 3; // column 3 row 0; column 0 row 1
  gl.projection[14] = -2;
  MatrixF view, projection;
  dglGetModelview(&view);
  dglGetProjection(&projection);
  EXPECT_EQ(view(0, 3), 8.0f);
  EXPECT_EQ(view(1, 0), 3.0f);
  EXPECT_EQ(projection(2, 3), -2.0f);
}

TEST_F(DglDraw, TheResetTouchesUnitOneAndFogOnlyWhereUsable)
{
  const std::vector<std::string> base = {
      glLine("glDisable", {GL_BLEND}),         glLine("glDisable", {GL_CULL_FACE}),
      glLine("glDisable", {GL_LIGHTING}),      glLine("glDisable", {GL_TEXTURE_2D}),
      glLine("glBlendFunc", {GL_ONE, GL_ZERO}), glLine("glTexEnvi", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE}),
      glLine("glDisableClientState", {GL_COLOR_ARRAY}), glLine("glDisableClientState", {GL_VERTEX_ARRAY}),
      glLine("glDisableClientState", {GL_NORMAL_ARRAY}), glLine("glDisableClientState", {GL_TEXTURE_COORD_ARRAY})};
  // A real context opened by an earlier case may have left the extensions on.
  gGLCaps.hasMultitexture = false;
  gGLCaps.hasFogCoord = false;
  dglResetRenderState();
  EXPECT_EQ(gl.calls, base);

  // Both conditions are now met: the card has the extensions and the preferences do not disable
  // them.
  gGLCaps.hasMultitexture = true;
  gGLCaps.hasFogCoord = true;
  Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", false);
  Con::setBoolVariable("$pref::OpenGL::disableEXTFogCoord", false);
  gl.clear();
  dglResetRenderState();
  // Unit 1 is selected for its reset and unit 0 is selected again afterwards. Without the second
  // call, later texture state would go to unit 1.
  const std::vector<std::string> units = {glLine("glActiveTextureARB", {GL_TEXTURE1_ARB}),
                                           glLine("glActiveTextureARB", {GL_TEXTURE0_ARB})};
  EXPECT_EQ(gl.starting("glActiveTextureARB"), units);
  // One environment call for each of the two texture units.
  EXPECT_EQ(gl.starting("glTexEnvi").size(), 2u);
  EXPECT_EQ(gl.calls.back(), glLine("glDisableClientState", {GL_FOG_COORDINATE_ARRAY_EXT}));

  // The card's abilities stay on, so the return to the base list comes from the preferences alone.
  Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", true);
  Con::setBoolVariable("$pref::OpenGL::disableEXTFogCoord", true);
  gl.clear();
  dglResetRenderState();
  EXPECT_EQ(gl.calls, base);
  // Console variables outlive the test, so they are put back to not disabling anything.
  Con::setBoolVariable("$pref::OpenGL::disableARBMultitexture", false);
  Con::setBoolVariable("$pref::OpenGL::disableEXTFogCoord", false);
}

// Inside a frame of the world the switches hold what they read at its start
// (nested frames included); outside one a change counts at once.
TEST_F(DglDraw, ThePreferenceSwitchesAreReadOnceAFrame)
{
  // Every ability is switched on first, so that in the loop only the preference decides the
  // result.
  gGLCaps.hasMultitexture = gGLCaps.hasTexEnvCombine = gGLCaps.hasCompiledVertexArray = gGLCaps.hasFogCoord = true;
  const char *const names[] = {"$pref::OpenGL::disableARBMultitexture", "$pref::OpenGL::disableEXTTexEnvCombine",
                               "$pref::OpenGL::disableEXTCompiledVertexArray", "$pref::OpenGL::disableEXTFogCoord"};
  // The members run parallel to the names above and are read through the same index. The senses
  // are opposite: a preference of true disables, while a field of true means usable.
  bool DglGLPrefs::*const fields[] = {&DglGLPrefs::multitexture, &DglGLPrefs::texEnvCombine,
                                      &DglGLPrefs::compiledVertexArray, &DglGLPrefs::fogCoord};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(names[i]);
    Con::setBoolVariable(names[i], false);
    EXPECT_TRUE(dglGLPrefs().*fields[i]);
    Con::setBoolVariable(names[i], true);
    EXPECT_FALSE(dglGLPrefs().*fields[i]) << "outside a frame";

    // The outer frame takes its reading here, while the preference says disabled. The change on
    // the next line must stay unseen until this frame ends.
    dglBeginPrefsFrame();
    Con::setBoolVariable(names[i], false);
    dglBeginPrefsFrame();
    EXPECT_FALSE(dglGLPrefs().*fields[i]) << "a nested frame keeps the outer reading";
    dglEndPrefsFrame();
    // The inner end only closes the nested frame. Reading the preference afresh at this point
    // would change the answer halfway through the outer one.
    EXPECT_FALSE(dglGLPrefs().*fields[i]);
    dglEndPrefsFrame();
    EXPECT_TRUE(dglGLPrefs().*fields[i]) << "after the frame";
  }
  dglEndPrefsFrame(); // one end too many is harmless
  // An extra end that pushed the nesting count below zero could upset the reading of later
  // changes, so a change outside a frame is tried again and has to count at once.
  Con::setBoolVariable(names[0], true);
  EXPECT_FALSE(dglGLPrefs().multitexture);
  Con::setBoolVariable(names[0], false);
  gGLCaps.hasMultitexture = false;
  EXPECT_FALSE(dglGLPrefs().multitexture) << "the card's ability counts too";
  // The abilities are global, so the remaining three are switched off again for the tests that
  // follow; multitexture was already cleared above.
  gGLCaps.hasTexEnvCombine = gGLCaps.hasCompiledVertexArray = gGLCaps.hasFogCoord = false;
}

} // namespace
