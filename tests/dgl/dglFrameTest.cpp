// One real frame of the drawing layer: a bitmap, the same bitmap stretched
// and flipped, filled and outlined rectangles, lines and text in DejaVu Sans,
// drawn in an OpenGL window (Mesa's software renderer under xvfb-run, see
// CMakeLists.txt), read back and compared with a stored image within a small
// tolerance. Without a display the test is skipped.
//
// The stored image is data/frame_reference.png. To make it again (after a
// deliberate change to what the frame draws), run from the build folder:
//   KV_DGL_WRITE_REFERENCE=1 xvfb-run -a tests/dgl/test_dgl --gtest_filter='DglFrame.*'
// which writes the frame over the stored image; check it by eye before
// committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "dglTestUtil.h"
#include "platform/platformFont.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "support/glFrame.h"

namespace {

constexpr S32 c_width = 800, c_height = 600;
// A pixel differs when a channel is off by more than this; at most
// c_maxDiffering of all pixels may differ (edges of lines and glyphs where
// another rasteriser version rounds otherwise). A line of text moved by one
// pixel makes some 1,400 pixels differ and a mean error of 0.35.
constexpr S32 c_channelTolerance = 24;
constexpr F64 c_maxDiffering = 0.001;
// Per channel, over the whole frame. 0.5: after some orders of the other cases in one process
// the reference as loaded reads 0.35 levels off though the frame written is the same file.
constexpr F64 c_maxMeanError = 0.5;

// 60 x 40, drawn into a 64 x 64 texture: colour ramps, a half-transparent
// band and a marked top-left corner, so that flips and stretches show.
GBitmap *makeBitmap()
{
  GBitmap *bitmap = new GBitmap(60, 40, false, GBitmap::FormatRGBA32);
  for (U32 y = 0; y < 40; y++) {
    for (U32 x = 0; x < 60; x++) {
      U8 *p = bitmap->getAddress(x, y);
      p[0] = U8(x * 4);
      p[1] = U8(y * 6);
      p[2] = U8(255 - x * 4);
      p[3] = y >= 26 && y < 32 ? 128 : 255;
      if (x < 10 && y < 10)
        p[0] = p[1] = p[2] = 255;
    }
  }
  return bitmap;
}

void drawFrame(GFont *font, GFont *bigFont, const TextureHandle &texture)
{
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.1f, 0.1f, 0.15f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  dglResetRenderState();
  dglSetClipRect(RectI(0, 0, c_width, c_height));
  dglClearBitmapModulation();

  dglDrawBitmap(texture, Point2I(20, 20));
  dglDrawBitmapStretch(texture, RectI(100, 20, 240, 160));
  dglDrawBitmapStretch(texture, RectI(360, 20, 120, 80), GFlip_X | GFlip_Y);
  dglSetBitmapModulation(ColorF(1.0f, 0.5f, 0.5f, 1.0f));
  dglDrawBitmapRegion(texture, Point2I(500, 20), RectI(0, 0, 30, 20));
  dglClearBitmapModulation();

  dglDrawRectFill(RectI(20, 220, 200, 100), ColorI(200, 40, 40));
  dglDrawRectFill(RectI(120, 260, 200, 100), ColorI(40, 200, 40, 128));
  dglDrawRect(RectI(360, 220, 200, 100), ColorI(255, 255, 0));
  dglDrawRect(RectI(370, 230, 180, 80), ColorI(0, 160, 255));
  dglDrawLine(20, 400, 380, 560, ColorI(255, 255, 255));
  dglDrawLine(20, 580, 780, 580, ColorI(0, 255, 255));
  dglDrawLine(780, 220, 780, 560, ColorI(255, 0, 255));

  const ColorI colors[10] = {ColorI(255, 80, 80), ColorI(80, 255, 80), ColorI(120, 160, 255), ColorI(255, 255, 0),
                             ColorI(0, 255, 255),  ColorI(255, 0, 255), ColorI(255, 160, 0),  ColorI(160, 160, 160),
                             ColorI(255, 255, 255), ColorI(0, 0, 0)};
  dglSetBitmapModulation(ColorF(1.0f, 1.0f, 1.0f, 1.0f));
  dglDrawText(font, Point2I(420, 400), "Brookfen dgl frame: AaBbWw 0123", colors);
  dglDrawText(font, Point2I(420, 430), "\x01red \x02green \x03" "blue\x0f white", colors);
  dglSetBitmapModulation(ColorF(1.0f, 0.9f, 0.3f, 1.0f));
  dglDrawText(bigFont, Point2I(420, 470), "Text in DejaVu", colors);
  dglClearBitmapModulation();
}

class DglFrame : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!glFrame::openWindow(c_width, c_height, "dgl frame"))
      GTEST_SKIP() << "no display to open an OpenGL window on";
    mOpened = true;
    TextureManager::create();
  }
  void TearDown() override
  {
    if (TextureManager::isCreated())
      TextureManager::destroy();
    glFrame::closeWindow();
  }

  bool mOpened = false;
};

TEST_F(DglFrame, MatchesTheStoredImage)
{
  S32 width = 0, height = 0;
  Platform::getWindowSize(width, height);
  ASSERT_EQ(width, c_width);
  ASSERT_EQ(height, c_height);

  GFont *font = GFont::createWithPlatformFont(PlatformFont::create("DejaVu Sans", 18, 0), "DejaVu Sans", 18, 0);
  GFont *bigFont = GFont::createWithPlatformFont(PlatformFont::create("DejaVu Sans", 32, 0), "DejaVu Sans", 32, 0);
  ASSERT_NE(font->getPlatformFont(), nullptr) << "DejaVu Sans is missing (fonts-dejavu-core)";
  ASSERT_NE(bigFont->getPlatformFont(), nullptr);
  {
    TextureHandle texture(nullptr, makeBitmap(), TexPlain, true);
    ASSERT_NE(texture.getGLTexture(), 0u);
    drawFrame(font, bigFont, texture);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
  Video::swapBuffers();
  delete font;
  delete bigFont;

  const std::string shot = testFilePath(".png");
  EXPECT_TRUE(glFrame::writePng(*frame, shot));
  const std::string reference = std::string(KV_TEST_DATA_DIR) + "/frame_reference.png";
  if (std::getenv("KV_DGL_WRITE_REFERENCE")) {
    EXPECT_TRUE(glFrame::writePng(*frame, reference));
    delete frame;
    GTEST_SKIP() << "wrote " << reference;
  }

  GBitmap *expected = GBitmap::loadFile(reference.c_str());
  ASSERT_NE(expected, nullptr) << reference;
  ASSERT_EQ(expected->getWidth(), U32(c_width));
  ASSERT_EQ(expected->getHeight(), U32(c_height));
  U64 differing = 0, errorSum = 0;
  for (S32 y = 0; y < c_height; y++) {
    for (S32 x = 0; x < c_width; x++) {
      ColorI want, got;
      ASSERT_TRUE(expected->getColor(U32(x), U32(y), want));
      ASSERT_TRUE(frame->getColor(U32(x), U32(y), got));
      const S32 d[3] = {std::abs(want.red - got.red), std::abs(want.green - got.green),
                        std::abs(want.blue - got.blue)};
      errorSum += U64(d[0] + d[1] + d[2]);
      if (d[0] > c_channelTolerance || d[1] > c_channelTolerance || d[2] > c_channelTolerance)
        differing++;
    }
  }
  const F64 pixels = F64(c_width) * c_height;
  EXPECT_LE(F64(differing) / pixels, c_maxDiffering) << differing << " pixels differ; the frame is " << shot;
  EXPECT_LE(F64(errorSum) / (pixels * 3), c_maxMeanError) << "the frame is " << shot;

  // Pixels that say what was drawn where, whatever the stored image holds.
  struct Probe {
    U32 x, y;
    ColorI color;
  };
  const Probe probes[] = {
      {25, 25, ColorI(255, 255, 255)},   // the bitmap's marked corner, top left
      {110, 30, ColorI(255, 255, 255)},  // stretched, the corner is 40 pixels wide
      {470, 90, ColorI(255, 255, 255)},  // flipped both ways, it is at the bottom right
      {90, 100, ColorI(26, 26, 38)},     // the cleared background
      {50, 240, ColorI(200, 40, 40)},    // the red fill
      {170, 300, ColorI(120, 120, 40)},  // half-transparent green over it
      {360, 270, ColorI(255, 255, 0)},   // the yellow outline's left edge
      {400, 580, ColorI(0, 255, 255)},   // the long line
      {780, 400, ColorI(255, 0, 255)},   // the upright line
  };
  for (const Probe &probe : probes) {
    ColorI got;
    ASSERT_TRUE(frame->getColor(probe.x, probe.y, got));
    EXPECT_NEAR(got.red, probe.color.red, c_channelTolerance) << probe.x << ", " << probe.y;
    EXPECT_NEAR(got.green, probe.color.green, c_channelTolerance) << probe.x << ", " << probe.y;
    EXPECT_NEAR(got.blue, probe.color.blue, c_channelTolerance) << probe.x << ", " << probe.y;
  }
  delete expected;
  delete frame;
}

} // namespace
