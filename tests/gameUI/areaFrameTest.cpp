// The area-selection frame as the player sees it: eight tiled pieces round
// the dragged rectangle, drawn in a real OpenGL window.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gamebase/gameBaseTestEnv.h"

#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "game/UI/kvControl.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "support/glFrame.h"

using KVG::KVControl;

namespace {

// The size the game layer's test set-up gives the window.
constexpr S32 c_width = 800, c_height = 600;

// Each piece 4 x 4 pixels of its own colour.
const ColorI c_pieceColours[KVControl::FramePieces] = {
    {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {255, 128, 0}, {128, 0, 255}};

// Holds the window, the texture manager and a folder for the piece images. TearDown also runs
// after a skipped SetUp, so mOpened records whether these three were made and have to be undone.
class AreaFrameTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    // An area selection another case left open is not this one's.
    KVControl::smAreaSelecting = false;
    // The skip returns from SetUp at once, leaving mOpened false and no texture manager or folder
    // behind.
    if (!glFrame::openWindow(c_width, c_height, "area frame"))
      GTEST_SKIP() << "no display to open an OpenGL window on";
    mOpened = true;
    TextureManager::create();
    // The process id in the name keeps parallel runs from sharing, and later deleting, one folder.
    mFolder = std::filesystem::temp_directory_path() / ("kv_areaframe_" + std::to_string(::getpid()));
    std::filesystem::create_directories(mFolder);
  }
  void TearDown() override
  {
    // The images are static and would outlive the test; their handles are let go while the texture
    // manager still exists.
    for (TextureHandle &piece : KVControl::smAreaSelectImages)
      piece = TextureHandle();
    KVControl::smAreaSelecting = false;
    if (mOpened) {
      // Textures go before the window, since freeing them needs its OpenGL context.
      TextureManager::destroy();
      glFrame::closeWindow();
      std::filesystem::remove_all(mFolder);
    }
    GameSimTest::TearDown();
  }
  // Writes piece i as a PNG of one flat colour and returns its path, so that a pixel read back
  // from the screen tells which piece was drawn there.
  std::string piece(U32 i)
  {
    GBitmap bitmap(4, 4);
    for (U32 y = 0; y < 4; ++y)
      for (U32 x = 0; x < 4; ++x)
        bitmap.setColor(x, y, c_pieceColours[i]);
    const std::string path = (mFolder / ("piece" + std::to_string(i) + ".png")).string();
    EXPECT_TRUE(glFrame::writePng(bitmap, path));
    return path;
  }

  bool mOpened = false;
  std::filesystem::path mFolder;
};

} // namespace

// Sets the camera matrices by hand, drags from (200, 160) to (600, 440), draws the frame and reads
// the pixels back. One probe per piece checks its place by colour, then the whole picture is held
// against a stored one.
TEST_F(AreaFrameTest, TheFrameRunsRoundTheDraggedRectangle)
{
  KVControl view;
  view.resize(Point2I(0, 0), Point2I(c_width, c_height));
  // Straight down from 100 with a 90 degree view.
  const F64 n = 1.0, f = 1000.0, aspect = F64(c_width) / c_height;
  // Both matrices are in OpenGL's column order, so the -100 in the fourth column moves the world
  // away from the camera. On the plane z = 0 the view then spans 200 units over 600 pixels, 3
  // pixels to a unit.
  const F64 modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -100, 1};
  const F64 projection[16] = {1 / aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
  // The negative height turns y over: the top of the view maps to 0, as in mouse coordinates.
  const S32 viewport[4] = {0, c_height, c_width, -c_height};
  view.setSavedState(modelview, projection, viewport);

  const Point3F camera(0, 0, 100);
  for (U32 i = 0; i < KVControl::FramePieces; ++i)
    ASSERT_TRUE(KVControl::LoadAreaSelectImage(i, piece(i).c_str())) << i;
  // A failed load must leave the piece already loaded in its slot, because the probes below still
  // expect the colours of the full set.
  EXPECT_FALSE(KVControl::LoadAreaSelectImage(0, (mFolder / "missing.png").string().c_str()));
  EXPECT_FALSE(KVControl::AreaFrameReady()); // not selecting yet

  // The start is taken from the ray current at AreaSelectStart, so this update has to come first.
  // Pixel (200, 160) meets the plane near (-66.7, 46.7); the second update only moves the far
  // corner.
  view.UpdateMouseRay(Point2I(200, 160), &camera);
  view.AreaSelectStart(); // over no ground: on the plane z = 0
  view.UpdateMouseRay(Point2I(600, 440), &camera);
  ASSERT_TRUE(KVControl::AreaFrameReady());

  // Neither depth nor scissor state left from before may hide a piece, and the black clear gives
  // the inside probe a known colour.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  dglResetRenderState();
  dglSetClipRect(RectI(0, 0, c_width, c_height));
  F32 screen[16];
  // Read after the clip rectangle is set, so the matrix handed over is the one in force for the
  // drawing.
  glGetFloatv(GL_PROJECTION_MATRIX, screen);
  view.DrawAreaFrame(screen);
  // Read before the swap, after which the back buffer's contents are undefined.
  GBitmap *frame = glFrame::readBackBuffer(c_width, c_height);
  Video::swapBuffers();
  ASSERT_NE(frame, nullptr);

  Point3F start;
  view.project(KVControl::smAreaStart, &start);
  const S32 sx = S32(start.x), sy = S32(start.y);
  // left and top lie one piece outside the rectangle, right and bottom at
  // its far edge.
  const S32 left = sx - 4, top = sy - 4, right = 600 + 4, bottom = 440 + 4;
  // With the start at (200, 160), left and top are 196 and 156, right and bottom 604 and 444. The
  // corner probes land at 197 or 605 across and 157 or 445 down, one pixel into a 4-pixel piece;
  // the edge probes use the midpoints 400 and 300.
  struct Probe {
    const char *what;
    S32 x, y;
    U32 piece;
  } probes[] = {
      {"upper-left corner", left + 1, top + 1, KVControl::FrameUL},
      {"top edge", (left + right) / 2, top + 1, KVControl::FrameTop},
      {"upper-right corner", right + 1, top + 1, KVControl::FrameUR},
      {"right edge", right + 1, (top + bottom) / 2, KVControl::FrameRight},
      {"lower-right corner", right + 1, bottom + 1, KVControl::FrameLR},
      {"bottom edge", (left + right) / 2, bottom + 1, KVControl::FrameBottom},
      {"lower-left corner", left + 1, bottom + 1, KVControl::FrameLL},
      {"left edge", left + 1, (top + bottom) / 2, KVControl::FrameLeft},
  };
  for (const Probe &p : probes) {
    ColorI got;
    ASSERT_TRUE(frame->getColor(U32(p.x), U32(p.y), got)) << p.what;
    EXPECT_EQ(got, c_pieceColours[p.piece]) << p.what << " at " << p.x << " " << p.y;
  }
  ColorI inside;
  // The middle of the rectangle must still show the clear colour: the frame runs round the
  // selection and doesn't fill it.
  ASSERT_TRUE(frame->getColor(400, 300, inside));
  EXPECT_EQ(inside, ColorI(0, 0, 0));

  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*frame, std::string(KV_TEST_DATA_DIR) + "/area_frame.png",
                                        (mFolder / "area_frame_shot.png").string(), 8, 0.001,
                                        "KV_GAMEUI_WRITE_REFERENCE", &wrote));
  delete frame;
}
