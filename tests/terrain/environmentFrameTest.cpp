// One frame of a small world in a real OpenGL window (Mesa's software
// renderer; SDL's offscreen driver, see CMakeLists.txt): a kvterrain-made
// terrain lit by the sun, a lake over its hollows and the sky's backdrop
// and haze, made on the server and drawn from their client ghosts through
// SceneGraph::renderScene from a fixed camera. The picture is compared with
// a stored image within a tolerance. Without a display the test is skipped.
//
// The stored image is data/environment_frame_reference.png. To make it again
// (after a deliberate change to what the frame draws), from the build folder:
//   KV_ENVIRONMENT_WRITE_REFERENCE=1 SDL_VIDEODRIVER=offscreen tests/terrain/test_terrain
//     --gtest_filter='EnvironmentFrame.*'
// which writes the frame over the stored image; check it by eye first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "environmentFrame.h"
#include "support/glFrame.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/sky.h"
#include "terrain/sun.h"
#include "terrain/terrData.h"
#include "terrain/terrTexCache.h"
#include "terrain/waterBlock.h"

namespace {

// A pixel differs when a channel is off by more than this; at most
// c_maxDiffering of the pixels may differ (edges, rounding of the software
// rasteriser).
constexpr S32 c_channelTolerance = 16;
constexpr F64 c_maxDiffering = 0.01;

class EnvironmentFrame : public EnvironmentFrameTest {};

TEST_F(EnvironmentFrame, MatchesTheStoredImage)
{
  ASSERT_TRUE(buildScene());
  GBitmap *frame = renderFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_GT(TerrainDraw::getDynamicCount() + TerrainDraw::getStaticCount(), 0) << "terrain textures were drawn";

  bool wrote = false;
  EXPECT_TRUE(glFrame::matchesReference(*frame, std::string(KV_TERRAIN_TEST_DATA_DIR) + "/environment_frame_reference.png",
                                        outDir() + "/../environment_frame.png", c_channelTolerance, c_maxDiffering,
                                        "KV_ENVIRONMENT_WRITE_REFERENCE", &wrote));
  if (wrote) {
    delete frame;
    GTEST_SKIP();
  }

  // What the frame must show whatever the stored image holds: the backdrop
  // in the sky's fog colour at the top, terrain and water below it.
  ColorI top;
  ASSERT_TRUE(frame->getColor(400, 5, top));
  EXPECT_NEAR(top.red, 153, 3);
  EXPECT_NEAR(top.green, 179, 3);
  EXPECT_NEAR(top.blue, 204, 3);
  U64 notSky = 0;
  for (U32 y = 400; y < 600; y += 4)
    for (U32 x = 0; x < 800; x += 4) {
      ColorI c;
      ASSERT_TRUE(frame->getColor(x, y, c));
      if (std::abs(c.red - top.red) + std::abs(c.green - top.green) + std::abs(c.blue - top.blue) > 30)
        ++notSky;
    }
  EXPECT_GT(notSky, 200u * 50u * 9 / 10) << "the lower part of the frame is ground";
  delete frame;
}

TEST_F(EnvironmentFrame, HolesDropTheirTrianglesAndShowTheBackdrop)
{
  ASSERT_TRUE(buildScene(false));
  auto frameOf = [&](U32 &triangles, U64 &backdrop) {
    GBitmap *frame = renderFrame();
    ASSERT_NE(frame, nullptr);
    triangles = gGLCaps.triCount[1];
    backdrop = 0;
    for (U32 y = 300; y < 600; ++y)
      for (U32 x = 0; x < 800; ++x) {
        ColorI c;
        frame->getColor(x, y, c);
        backdrop += c.red == 153 && c.green == 179 && c.blue == 204;
      }
    delete frame;
  };
  auto setHoles = [&](S32 x0, S32 y0, S32 x1, S32 y1) {
    TerrainFile *file = mTerrain->getFile();
    for (S32 p = 0; p < TerrainFile::PointCount; ++p)
      file->materialMap[p].flags &= ~MaterialMapEntry::MaterialEmpty;
    for (S32 y = y0; y < y1; ++y)
      for (S32 x = x0; x < x1; ++x)
        file->materialMap[TerrainFile::pointIndex(x, y)].flags |= MaterialMapEntry::MaterialEmpty;
    mTerrain->packEmptySquares(); // the runs reach the client's copy
    tick(4);
  };
  U32 whole = 0, oneSquare = 0, oneChunk = 0, bigHole = 0;
  U64 wholeBackdrop = 0, ignored = 0, bigBackdrop = 0;
  frameOf(whole, wholeBackdrop);
  ASSERT_GT(whole, 0u);
  // One square of a chunk in view: its quadrant turns from a fan of 8
  // triangles into three squares of 2.
  setHoles(117, 62, 118, 63);
  frameOf(oneSquare, ignored);
  EXPECT_EQ(oneSquare, whole - 2);
  // The whole chunk: its 32 triangles go.
  setHoles(116, 60, 120, 64);
  frameOf(oneChunk, ignored);
  EXPECT_EQ(oneChunk, whole - 32);
  // A wide hole before the camera shows the backdrop through the ground.
  setHoles(96, 52, 144, 100);
  frameOf(bigHole, bigBackdrop);
  EXPECT_LT(bigHole, oneChunk);
  EXPECT_GT(bigBackdrop, wholeBackdrop + 2000);
}

} // namespace
