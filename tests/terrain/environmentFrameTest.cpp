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

  const std::string reference = std::string(KV_TERRAIN_TEST_DATA_DIR) + "/environment_frame_reference.png";
  if (std::getenv("KV_ENVIRONMENT_WRITE_REFERENCE")) {
    EXPECT_TRUE(writePng(*frame, reference));
    delete frame;
    GTEST_SKIP() << "wrote " << reference;
  }
  const std::string shot = outDir() + "/../environment_frame.png";
  writePng(*frame, shot);
  GBitmap *expected = GBitmap::loadFile(reference.c_str());
  ASSERT_NE(expected, nullptr) << reference;
  ASSERT_EQ(expected->getWidth(), U32(c_frameWidth));
  ASSERT_EQ(expected->getHeight(), U32(c_frameHeight));
  U64 differing = 0;
  for (S32 y = 0; y < c_frameHeight; y++)
    for (S32 x = 0; x < c_frameWidth; x++) {
      ColorI want, got;
      ASSERT_TRUE(expected->getColor(U32(x), U32(y), want));
      ASSERT_TRUE(frame->getColor(U32(x), U32(y), got));
      if (std::abs(want.red - got.red) > c_channelTolerance || std::abs(want.green - got.green) > c_channelTolerance ||
          std::abs(want.blue - got.blue) > c_channelTolerance)
        differing++;
    }
  EXPECT_LE(F64(differing) / (F64(c_frameWidth) * c_frameHeight), c_maxDiffering)
      << differing << " pixels differ; see " << shot;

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
  delete expected;
  delete frame;
}

} // namespace
