// The fluid: area snapping, the liquid mask and its blocks, waves, the eye
// clamp and the distance morph.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "terrain/fluid.h"

namespace {

FluidInfo area(F32 x, F32 y, F32 w, F32 h, F32 z = 10.0f)
{
  FluidInfo info;
  info.x = x, info.y = y, info.width = w, info.height = h;
  info.surfaceHeight = z;
  info.worldSize = 2048;
  info.squareSize = 8;
  return info;
}

TEST(Fluid, TheAreaSnapsToSquaresAndBlocks)
{
  struct Case {
    F32 x, y, w, h;
    S32 cx, cy, n, m;
    bool large;
  };
  const Case cases[] = {
      {0, 0, 130 * 8, 10 * 8, 0, 0, 136, 16, true},
      {0, 0, 10 * 8, 10 * 8, 0, 0, 12, 12, false},
      {0, 0, 250 * 8, 3 * 8, 0, 0, 256, 8, true},
      {0, 0, 8, 8, 0, 0, 4, 4, false},
      {12, 19.9f, 40, 40, 2, 2, 8, 8, false},  // corner trunc(x / 8 + 0.5)
      {-50, 20000, 40, 40, 0, 2040, 8, 8, false}, // held to 0 and to the world size less a square
  };
  for (const Case &c : cases) {
    Fluid fluid;
    fluid.setInfo(area(c.x, c.y, c.w, c.h));
    EXPECT_EQ(fluid.getCornerX(), c.cx) << c.x;
    EXPECT_EQ(fluid.getCornerY(), c.cy) << c.y;
    EXPECT_EQ(fluid.getSquaresX(), c.n) << c.w;
    EXPECT_EQ(fluid.getSquaresY(), c.m) << c.h;
    EXPECT_EQ(fluid.usesLargeBlocks(), c.large);
    EXPECT_EQ(fluid.getBlocksX(), c.n / (c.large ? 8 : 4));
  }
}

// A 256 x 256 terrain: a basin (height 0) in squares 4-11, dry land (height
// 100) elsewhere, and a channel of low ground along row 0 out to the edge.
std::vector<U16> basin(bool channel)
{
  std::vector<U16> h(256 * 256, 100 * 32);
  for (S32 y = 4; y <= 11; ++y)
    for (S32 x = 4; x <= 11; ++x)
      h[y * 256 + x] = 0;
  if (channel)
    for (S32 y = 0; y <= 4; ++y)
      h[y * 256 + 6] = 0;
  return h;
}

TEST(Fluid, TheMaskMarksPointsBelowTheSurfaceAndItsBlocks)
{
  const std::vector<U16> heights = basin(false);
  Fluid fluid;
  fluid.setInfo(area(0, 0, 16 * 8, 16 * 8)); // squares 0-16, four blocks a side
  fluid.setHeightMap(heights.data());
  EXPECT_TRUE(fluid.isLiquidPoint(4, 4));
  EXPECT_FALSE(fluid.isLiquidPoint(3, 4));
  // Block (1, 1) spans points 4-8: all liquid; block (0, 0) points 0-4: some.
  EXPECT_TRUE(fluid.nodeAllLiquid(5, 1, 1));
  EXPECT_TRUE(fluid.nodeHasLiquid(5, 0, 0));
  EXPECT_FALSE(fluid.nodeAllLiquid(5, 0, 0));
  EXPECT_FALSE(fluid.nodeHasLiquid(5, 3, 3)); // points 12-16
  EXPECT_TRUE(fluid.nodeHasLiquid(0, 0, 0));
  EXPECT_TRUE(fluid.isInWater(6 * 8.0f, 6 * 8.0f));
  EXPECT_FALSE(fluid.isInWater(14 * 8.0f, 14 * 8.0f));
  fluid.setTiling(false);
  EXPECT_FALSE(fluid.isInWater(-8.0f, 6 * 8.0f));

  Fluid everywhere;
  everywhere.setInfo(area(0, 0, 16 * 8, 16 * 8));
  EXPECT_TRUE(everywhere.isInWater(14 * 8.0f, 14 * 8.0f)); // no height map: liquid everywhere
}

TEST(Fluid, RemovingWetEdgesDrainsLakesThatReachTheEdge)
{
  for (bool channel : {false, true}) {
    const std::vector<U16> heights = basin(channel);
    Fluid fluid;
    FluidInfo info = area(0, 0, 16 * 8, 16 * 8);
    info.removeWetEdges = true;
    fluid.setInfo(info);
    fluid.setHeightMap(heights.data());
    EXPECT_EQ(fluid.isLiquidPoint(8, 8), !channel) << channel;
  }
}

TEST(Fluid, WavesTheEyeClampAndTheMorphFollowTheirFormulas)
{
  Fluid fluid;
  fluid.setInfo(area(0, 0, 64, 64, 10.0f)); // wave magnitude 1: amplitude 0.25
  EXPECT_FLOAT_EQ(fluid.waveHeight(0, 0, 0), 10.0f);
  EXPECT_FLOAT_EQ(fluid.waveHeight(20, 0, 0), 10.0f + std::sin(1.0f) * 0.25f);

  // The eye under the waves at 9: vertices nearer than a block lie no lower than 9.25.
  EXPECT_FLOAT_EQ(fluid.clampToEye(9.0f, 4.0f, 9.0f, 10.0f, 8.0f), 9.25f);
  EXPECT_FLOAT_EQ(fluid.clampToEye(9.0f, 12.0f, 9.0f, 10.0f, 8.0f), 9.0f * 0.5f + 9.25f * 0.5f);
  EXPECT_FLOAT_EQ(fluid.clampToEye(9.0f, 16.0f, 9.0f, 10.0f, 8.0f), 9.0f);
  EXPECT_FLOAT_EQ(fluid.clampToEye(10.0f, 4.0f, 9.0f, 10.0f, 8.0f), 10.0f); // already above
  // The eye above at 10.1: vertices nearer are held to 9.85 at most.
  EXPECT_FLOAT_EQ(fluid.clampToEye(10.2f, 4.0f, 10.1f, 10.0f, 8.0f), 9.85f);

  const std::pair<F32, F32> morph[] = {{74.0f, 1.0f}, {75.0f, 1.0f}, {112.5f, 0.5f}, {150.0f, 0.0f}, {151.0f, 0.0f}};
  for (auto [d, m] : morph)
    EXPECT_NEAR(Fluid::morphFactor(d), m, 1e-5f) << d;

  EXPECT_TRUE(fluid.toggleWireFrame());
  EXPECT_FALSE(fluid.toggleWireFrame());
}

TEST(Fluid, FlowFollowsItsAngleWithTheDepthMaskAndDriftsWithout)
{
  Fluid fluid;
  FluidInfo info = area(0, 0, 64, 64);
  info.flowAngle = 90.0f;
  info.flowRate = 2.0f;
  fluid.setInfo(info);
  const Point2F flow = fluid.flowOffset(3.0f);
  EXPECT_NEAR(flow.x, 0.0f, 1e-5f);
  EXPECT_NEAR(flow.y, 6.0f, 1e-5f);
  info.useDepthMask = false;
  fluid.setInfo(info);
  const Point2F drift = fluid.flowOffset(4.0f);
  EXPECT_NEAR(drift.x, 0.08f, 1e-6f);
  EXPECT_NEAR(drift.y, std::cos(F32(M_PI)) * 0.03f, 1e-6f);
}

} // namespace
