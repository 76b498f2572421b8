// The bitmap timer drawn in a real OpenGL window (see CMakeLists.txt): the
// whole bitmap at the start, the left half at half time, read back and
// compared with data/bmptimer_reference.png. To make the image again:
//   KV_BMPTIMER_WRITE_REFERENCE=1 xvfb-run -a tests/gameDisasters/test_gameDisasters --gtest_filter='BmpTimerFrame.*'
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/Timer/kvBmpTimer.h"
#include "game/Timer/kvTimerManager.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "support/glFrame.h"

using KVG::KVBmpTimer;

namespace {

constexpr S32 c_width = 160, c_height = 120;

class BmpTimerFrame : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!glFrame::openWindow(c_width, c_height, "bitmap timer"))
      GTEST_SKIP() << "no display to open an OpenGL window on";
    TextureManager::create();
    mTimers = std::make_unique<KVG::KVTimerManager>();
  }
  void TearDown() override
  {
    mTimers.reset();
    if (TextureManager::isCreated())
      TextureManager::destroy();
    glFrame::closeWindow();
  }
  std::unique_ptr<KVG::KVTimerManager> mTimers;
};

// 64 x 32: orange with a white left column, so that the drawn half shows.
GBitmap *makeBitmap()
{
  GBitmap *bitmap = new GBitmap(64, 32, false, GBitmap::FormatRGBA32);
  for (U32 y = 0; y < 32; y++)
    for (U32 x = 0; x < 64; x++) {
      U8 *p = bitmap->getAddress(x, y);
      const bool edge = x < 4;
      p[0] = 255;
      p[1] = edge ? 255 : 140;
      p[2] = edge ? 255 : 0;
      p[3] = 255;
    }
  return bitmap;
}

} // namespace

TEST_F(BmpTimerFrame, DrawsTheRemainingTime)
{
  TextureHandle texture(nullptr, makeBitmap(), TexPlain, true);
  ASSERT_NE(texture.getGLTexture(), 0u);
  KVBmpTimer *start = new KVBmpTimer, *half = new KVBmpTimer;
  for (KVBmpTimer *timer : {start, half}) {
    timer->SetTotalTime(8.0f);
    timer->SetRenderExtent(64.0f, 32.0f);
    timer->SetTickDistance(4.0f);
    timer->SetTexture(texture);
    ASSERT_TRUE(timer->registerObject());
  }
  half->SetElapsedTime(4.0f);

  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, c_width, c_height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, c_width, c_height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0.1f, 0.1f, 0.15f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  start->Render(Point2I(20, 20));
  half->Render(Point2I(20, 70));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
  Video::swapBuffers();
  start->deleteObject();
  half->deleteObject();

  // Pixels that say what was drawn, whatever the stored image holds.
  struct Probe {
    U32 x, y;
    bool drawn;
  } probes[] = {
    {20 + 50, 20 + 8, true}, {20 + 10, 20 + 24, true},  // the whole bitmap at the start
    {20 + 10, 70 + 8, true}, {20 + 50, 70 + 8, false}, // only the left half at half time
    {100, 60, false},                                  // the background between
  };
  for (const Probe &p : probes) {
    ColorI c;
    ASSERT_TRUE(frame->getColor(p.x, p.y, c));
    EXPECT_EQ(c.red > 200 && c.green > 100, p.drawn) << p.x << "," << p.y;
  }
  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*frame, std::string(KV_TEST_DATA_DIR) + "/bmptimer_reference.png",
                                        ::testing::TempDir() + "bmptimer_frame.png", 24, 0.01,
                                        "KV_BMPTIMER_WRITE_REFERENCE", &wrote));
  delete frame;
  if (wrote)
    GTEST_SKIP() << "wrote the reference";
}
