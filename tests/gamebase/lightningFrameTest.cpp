// A lightning strike drawn in a real OpenGL window (Mesa's software renderer,
// SDL's offscreen driver) far out in black fog: with useFog its bolts take
// the fog amount of their distance and all but vanish; without it they
// shine at full strength. Without a display the test is skipped.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "game/fx/lightning.h"
#include "math/mRandom.h"
#include "shapeFrameFixture.h"

namespace {

class LightningFrame : public ShapeFrameTest {
protected:
  LightningFrame() : ShapeFrameTest("lightning", 800, 600) {}

  void SetUp() override
  {
    ShapeFrameTest::SetUp();
    if (IsSkipped())
      return;
    namespace fs = std::filesystem;
    fs::copy_file(fs::path(KV_SHAPES_DIR).parent_path() / "common/lighting/whiteNoAlpha.png",
                  "common/lighting/whiteNoAlpha.png");
  }
};

// The light a frame adds to another: the sum of its channels above it.
U64 lightAdded(const GBitmap &base, const GBitmap &frame)
{
  U64 sum = 0;
  for (U32 y = 0; y < base.getHeight(); ++y)
    for (U32 x = 0; x < base.getWidth(); ++x) {
      ColorI p, q;
      base.getColor(x, y, p);
      frame.getColor(x, y, q);
      sum += U64(std::max(0, q.red - p.red) + std::max(0, q.green - p.green) + std::max(0, q.blue - p.blue));
    }
  return sum;
}

TEST_F(LightningFrame, FogTakesTheBoltsByTheirDistance)
{
  eval("datablock LightningData(FrameStorm) { strikeTextures[0] = \"common/lighting/whiteNoAlpha\"; };");
  auto *data = dynamic_cast<LightningData *>(Sim::findObject("FrameStorm"));
  char error[256] = {};
  ASSERT_TRUE(data && data->preload(false, error)) << error;
  gClientSceneGraph->setVisibleDistance(200);
  gClientSceneGraph->setFogDistance(10);
  gClientSceneGraph->setFogColor(ColorF(0, 0, 0, 1));
  // A storm 150 m north of the camera, its bolts from 30 m down to the ground.
  Lightning *storm = new Lightning;
  storm->addNetFlags(NetObject::IsGhost);
  storm->strikeWidth = 6;
  storm->boltStartRadius = 0;
  ASSERT_TRUE(storm->setDataBlock(data));
  ASSERT_TRUE(storm->registerObject());
  storm->setScale(Point3F(10, 10, 60));
  storm->setPosition(Point3F(0, 150, 0));
  const Point3F eye(0, -7, 10);
  GBitmap *empty = renderSceneFrom(eye, EulerF(0, 0, 0));
  mSeedGlobalRandom(3);
  storm->applyStrike(0.5f, 0.5f, 0.0f, nullptr);
  storm->advanceTime(0.3f); // every bolt shown, none fading yet

  storm->useFog = false;
  GBitmap *clear = renderSceneFrom(eye, EulerF(0, 0, 0));
  storm->useFog = true;
  GBitmap *fogged = renderSceneFrom(eye, EulerF(0, 0, 0));
  storm->deleteObject();
  ASSERT_TRUE(empty && clear && fogged);
  const U64 shining = lightAdded(*empty, *clear), through = lightAdded(*empty, *fogged);
  delete empty;
  delete clear;
  delete fogged;
  EXPECT_GT(shining, 100u * 765) << "the bolts show without fog";
  EXPECT_GT(through, 0u) << "a trace of them shows through";
  EXPECT_LT(through, shining / 5) << "fog at 157 m leaves a twentieth of each bolt's light";
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

} // namespace
