// Bitmaps and squares of the drawing layer: the calls and vertices they give
// the recording OpenGL table, over textures of the texture manager.
#include <gtest/gtest.h>

#include <cmath>

#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "dglTestUtil.h"
#include "drawRecorder.h"
#include "fakeGL.h"

namespace {

// Draws bitmaps and squares through the dgl calls and compares the text lines the recorder kept
// for each OpenGL call. The fixture prepares one texture whose image covers only part of it, so
// wrong texture coordinates show up at once. The helper fan pairs every texture coordinate with
// the vertex that follows it, which lets most tests compare four corners as strings. Recorded
// calls pile up, so a test that draws more than once clears them in between.
struct DglBitmap : ::testing::Test {
  // Declared before the draw recorder, so it is constructed first and destroyed last.
  FakeGL textures;
  DrawRecorder gl; // over the texture recorder
  TextureHandle texture;

  void SetUp() override
  {
    TextureManager::create();
    // A 100 x 50 bitmap in a 128 x 64 texture.
    GBitmap *bitmap = new GBitmap(100, 50, false, GBitmap::FormatRGBA32);
    texture = TextureHandle(nullptr, bitmap, TexPlain, false);
    // OpenGL reserves texture name 0 for no texture. A fatal failure in SetUp also skips the test
    // body.
    ASSERT_NE(texture.getGLTexture(), 0u);
    dglClearBitmapModulation();
    // Creating the texture makes calls of its own; clearing here lets tests compare the list from
    // its first entry.
    gl.clear();
  }
  void TearDown() override
  {
    // The handle lets go of its texture while the manager still exists, so the order of these two
    // lines matters.
    texture = TextureHandle();
    TextureManager::destroy();
  }

  // The fan's four (texture coordinate, vertex) pairs as "u v : x y".
  std::vector<std::string> fan() const
  {
    std::vector<std::string> corners;
    std::string pending;
    for (const std::string &line : gl.calls) {
      // rfind with position 0 tests for a prefix. The 13 and 11 cut off the call name and its
      // space, leaving just the numbers.
      if (line.rfind("glTexCoord2f ", 0) == 0)
        pending = line.substr(13);
      else if (line.rfind("glVertex2f ", 0) == 0)
        corners.push_back(pending + " : " + line.substr(11));
    }
    return corners;
  }
};

TEST_F(DglBitmap, AWholeBitmapUsesItsPartOfTheTexture)
{
  dglDrawBitmap(texture, Point2I(10, 20));
  const std::vector<std::string> expectedCalls = {
      glLine("glDisable", {GL_LIGHTING}),
      glLine("glEnable", {GL_TEXTURE_2D}),
      glLine("glBindTexture", {GL_TEXTURE_2D, double(texture.getGLTexture())}),
      glLine("glTexEnvi", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE}),
      glLine("glEnable", {GL_BLEND}),
      glLine("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
      glLine("glColor4ub", {255, 255, 255, 255}),
      glLine("glBegin", {GL_TRIANGLE_FAN}),
  };
  // The range built on the next line would run past the end of a shorter list, so this check has
  // to be fatal.
  ASSERT_GE(gl.calls.size(), expectedCalls.size());
  EXPECT_EQ(std::vector<std::string>(gl.calls.begin(), gl.calls.begin() + expectedCalls.size()), expectedCalls);
  // 100 / 128 = 50 / 64 = 0.78125; lower left, lower right, upper right, upper left.
  EXPECT_EQ(fan(), (std::vector<std::string>{"0 0.78125 : 10 70", "0.78125 0.78125 : 110 70", "0.78125 0 : 110 20",
                                             "0 0 : 10 20"}));
  const std::vector<std::string> tail(gl.calls.end() - 3, gl.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"glEnd", glLine("glDisable", {GL_BLEND}),
                                            glLine("glDisable", {GL_TEXTURE_2D})}));
}

TEST_F(DglBitmap, FlipFlagsExchangeTheTextureEdges)
{
  struct Case {
    U32 flip;
    std::vector<std::string> fan;
  };
  // The four vertices keep their order and only texture coordinates change places. With GFlip_X
  // the lower left corner takes u 0.78125 instead of 0, which is the edge of the image and not of
  // the texture.
  const Case cases[] = {
      {GFlip_X, {"0.78125 0.78125 : 0 50", "0 0.78125 : 100 50", "0 0 : 100 0", "0.78125 0 : 0 0"}},
      {GFlip_Y, {"0 0 : 0 50", "0.78125 0 : 100 50", "0.78125 0.78125 : 100 0", "0 0.78125 : 0 0"}},
      // Both: the image turned by 180 degrees.
      {GFlip_X | GFlip_Y, {"0.78125 0 : 0 50", "0 0 : 100 50", "0 0.78125 : 100 0", "0.78125 0.78125 : 0 0"}},
  };
  for (const Case &c : cases) {
    gl.clear();
    dglDrawBitmap(texture, Point2I(0, 0), c.flip);
    EXPECT_EQ(fan(), c.fan) << c.flip;
  }
}

TEST_F(DglBitmap, RegionsStretchesAndEmptyDestinations)
{
  // Coordinates are divided by the texture size, not the bitmap size: 32 / 128 = 0.25 and (32 +
  // 64) / 128 = 0.75 across, 16 / 64 = 0.25 and 48 / 64 = 0.75 down. The drawn size is that of the
  // region, so x ends at 5 + 64 = 69.
  dglDrawBitmapRegion(texture, Point2I(5, 5), RectI(32, 16, 64, 32));
  EXPECT_EQ(fan(), (std::vector<std::string>{"0.25 0.75 : 5 37", "0.75 0.75 : 69 37", "0.75 0.25 : 69 5",
                                             "0.25 0.25 : 5 5"}));
  gl.clear();
  dglDrawBitmapStretch(texture, RectI(0, 0, 400, 10));
  EXPECT_EQ(fan(), (std::vector<std::string>{"0 0.78125 : 0 10", "0.78125 0.78125 : 400 10", "0.78125 0 : 400 0",
                                             "0 0 : 0 0"}));

  gl.clear();
  // Zero width, negative height and an empty handle each return before any OpenGL call, so not
  // even the blend or texture state is touched.
  dglDrawBitmapStretchRegion(texture, RectI(0, 0, 0, 10), RectI(0, 0, 100, 50));
  dglDrawBitmapStretchRegion(texture, RectI(0, 0, 10, -1), RectI(0, 0, 100, 50));
  dglDrawBitmap(TextureHandle(), Point2I(0, 0));
  EXPECT_TRUE(gl.calls.empty());
}

TEST_F(DglBitmap, TheEnvironmentFlagBlendsTowardsTheModulationColour)
{
  dglSetBitmapModulation(ColorF(1.0f, 0.0f, 0.0f, 0.5f));
  dglDrawBitmapStretch(texture, RectI(0, 0, 10, 10), GFlip_None, 0.0f, true);
  // The modulation is kept as bytes: 0.5 becomes 128, and the environment colour is therefore 128
  // / 255 rather than exactly 0.5.
  EXPECT_TRUE(gl.has(glLine("glTexEnvfv", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 1, 0, 0, 128.0f / 255.0f})));
  EXPECT_TRUE(gl.has(glLine("glTexEnvi", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND})));
  EXPECT_TRUE(gl.has(glLine("glColor4ub", {255, 0, 0, 128})));
  // The last environment colour call puts it back to zero, so the tint does not carry over into
  // later drawing.
  EXPECT_EQ(gl.starting("glTexEnvfv").back(), glLine("glTexEnvfv", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 0, 0, 0, 0}));
  dglClearBitmapModulation();
}

TEST_F(DglBitmap, ATurnedBitmapTurnsAboutItsCentre)
{
  // 100 x 50 at (0, 0) turned a quarter: 50 wide and 100 high about (50, 25),
  // corners truncated to whole pixels.
  dglDrawBitmapStretch(texture, RectI(0, 0, 100, 50), GFlip_None, 90.0f);
  std::vector<F32> xs, ys;
  for (const std::string &line : gl.starting("glVertex2f ")) {
    F32 x, y;
    ASSERT_EQ(std::sscanf(line.c_str(), "glVertex2f %f %f", &x, &y), 2);
    EXPECT_EQ(x, std::trunc(x));
    xs.push_back(x), ys.push_back(y);
  }
  ASSERT_EQ(xs.size(), 4u);
  for (U32 i = 0; i < 4; i++) {
    // After the quarter turn each corner is 25 from the centre in x and 50 in y. Sine and cosine
    // are not exact and the corners are truncated, which can cost a pixel.
    EXPECT_NEAR(std::fabs(xs[i] - 50.0f), 25.0f, 1.0f) << i;
    EXPECT_NEAR(std::fabs(ys[i] - 25.0f), 50.0f, 1.0f) << i;
  }
  // Opposite corners of the fan stay opposite.
  EXPECT_NEAR(xs[0] + xs[2], 100.0f, 2.0f);
  // Corners 0 and 2 lie across from each other, so their sum is twice the centre, 2 * 25 = 50. Two
  // truncated values allow an error of 2.
  EXPECT_NEAR(ys[0] + ys[2], 50.0f, 2.0f);
}

TEST_F(DglBitmap, SquaresInTheScreenAndFacingTheCamera)
{
  // The size is the full side: 20 about (100, 50) gives 90 to 110 and 40 to 60. Unlike the bitmap
  // fan, this one starts at the upper left and goes down first.
  dglDrawScreenSquare(Point2F(100, 50), 20.0f, 0.0f);
  EXPECT_EQ(fan(), (std::vector<std::string>{"0 0 : 90 40", "0 1 : 90 60", "1 1 : 110 60", "1 0 : 110 40"}));

  // With the identity model-view the square stands in the x-z plane.
  gl.clear();
  dglDrawCameraFacingSquare(Point3F(1, 2, 3), 2.0f, 0.0f);
  EXPECT_EQ(gl.starting("glVertex3f"), (std::vector<std::string>{"glVertex3f 0 2 2", "glVertex3f 0 2 4",
                                                                 "glVertex3f 2 2 4", "glVertex3f 2 2 2"}));
  // A model-view turned a quarter about z turns the square back with it.
  gl.clear();
  for (F32 &v : gl.modelview)
    v = 0.0f;
  // The array is in column order, so this is x to y and y to -x. The camera's right is row 0, (0,
  // -1, 0), and its up is (0, 0, 1). The first corner is minus right minus up, which is (0, 1,
  // -1).
  gl.modelview[1] = 1.0f, gl.modelview[4] = -1.0f, gl.modelview[10] = 1.0f, gl.modelview[15] = 1.0f;
  dglDrawCameraFacingSquare(Point3F(0, 0, 0), 2.0f, 0.0f);
  EXPECT_EQ(gl.starting("glVertex3f").front(), "glVertex3f 0 1 -1");
}

} // namespace
