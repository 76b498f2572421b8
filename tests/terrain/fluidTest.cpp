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

// The walk over a 16 x 16-square area (four blocks of 32 units a side) in
// a world of 2048: liquid blocks only, the plane tests, the repeats around
// the eye, and the detail of each block from its corners' distances.
TEST(Fluid, TheWalkDrawsTheLiquidBlocksInViewAtTheirDetail)
{
  const std::vector<U16> heights = basin(false);
  auto walk = [](Fluid &fluid, const Point3F &eye, std::vector<PlaneF> planes) {
    Fluid::View view;
    view.eye = eye;
    view.planeCount = S32(planes.size());
    for (size_t i = 0; i < planes.size(); ++i)
      view.planes[i] = planes[i];
    Vector<Fluid::Block> blocks;
    fluid.collectBlocks(view, blocks);
    return blocks;
  };
  Fluid everywhere;
  everywhere.setInfo(area(0, 0, 16 * 8, 16 * 8));
  everywhere.setTiling(false);
  const Point3F above(64, 64, 40);
  EXPECT_EQ(walk(everywhere, above, {}).size(), 16u);
  // x >= 40: the blocks starting at 0 end at 32, outside; the rest cross or lie inside.
  EXPECT_EQ(walk(everywhere, above, {PlaneF(1, 0, 0, -40)}).size(), 12u);
  EXPECT_EQ(walk(everywhere, above, {PlaneF(1, 0, 0, -40), PlaneF(0, -1, 0, 90)}).size(), 9u);
  EXPECT_EQ(walk(everywhere, above, {PlaneF(0, 0, 1, -20)}).size(), 0u) << "the surface at 10 is below the plane";
  everywhere.setTiling(true);
  EXPECT_EQ(walk(everywhere, above, {}).size(), 9u * 16u) << "the repeats around the eye's";

  Fluid lake;
  lake.setInfo(area(0, 0, 16 * 8, 16 * 8));
  lake.setHeightMap(heights.data());
  lake.setTiling(false);
  // Liquid in points 4-11: blocks (0-2, 0-2) hold some.
  const Vector<Fluid::Block> blocks = walk(lake, above, {});
  EXPECT_EQ(blocks.size(), 9u);
  for (const Fluid::Block &b : blocks) {
    EXPECT_LT(b.x, 96.0f);
    EXPECT_LT(b.y, 96.0f);
    EXPECT_EQ(b.edge, 32.0f);
  }

  struct Case {
    const char *name;
    Point3F eye;
    S32 samples;
    bool full;
  } cases[] = {
      {"near corner 74 units away: full detail", Point3F(-74, 0, 10), 25, true},
      {"every corner beyond 150: one quad", Point3F(-200, 0, 10), 5, false},
      {"between: a morphed patch", Point3F(-100, 0, 10), 25, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Vector<Fluid::Block> all = walk(everywhere, c.eye, {});
    const Fluid::Block *first = nullptr;
    for (const Fluid::Block &b : all)
      if (b.x == 0.0f && b.y == 0.0f)
        first = &b;
    ASSERT_NE(first, nullptr);
    Fluid::View view;
    view.eye = c.eye;
    Fluid::Sample samples[25];
    EXPECT_EQ(everywhere.blockSamples(view, *first, samples), c.samples);
    EXPECT_EQ(first->factor[0] == 1.0f, c.full);
    if (c.samples == 5) {
      EXPECT_FLOAT_EQ(samples[4].x, 16.0f) << "the centre last";
      EXPECT_FLOAT_EQ(samples[4].y, 16.0f);
    }
  }
}

TEST(Fluid, AMorphedEdgeBlendsTowardItsCornersLine)
{
  Fluid fluid;
  FluidInfo info = area(0, 0, 16 * 8, 16 * 8);
  info.waveMagnitude = 8.0f; // amplitude 2
  fluid.setInfo(info);
  Fluid::View view;
  view.eye.set(1000, 1000, 500); // far: no eye clamp
  view.time = 0.7f;
  Fluid::Block block{0, 0, 32, {1, 0, 1, 0}}; // full at x = 0, coarse at x = 32
  Fluid::Sample morphed[25], own[25];
  ASSERT_EQ(fluid.blockSamples(view, block, morphed), 25);
  Fluid::Block full{0, 0, 32, {1, 1, 1, 1}};
  ASSERT_EQ(fluid.blockSamples(view, full, own), 25);
  // Along the bottom edge the factor falls from 1 to 0: the vertex k
  // quarters along keeps 1 - k / 4 of its own height.
  for (S32 k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const F32 m = 1.0f - F32(k) * 0.25f;
    const F32 line = own[0].h + (own[4].h - own[0].h) * F32(k) * 0.25f;
    EXPECT_NEAR(morphed[k].h, m * own[k].h + (1 - m) * line, 1e-4f);
  }
  // The left edge is full on both ends: unchanged; so are the corners.
  for (S32 j = 0; j < 5; ++j)
    EXPECT_FLOAT_EQ(morphed[j * 5].h, own[j * 5].h) << j;
  EXPECT_FLOAT_EQ(morphed[4].h, own[4].h);
  // Inner vertices with the smallest factor 0 lie on the coarse surface.
  EXPECT_NEAR(morphed[6].h, (own[0].h + own[12].h) * 0.5f, 1e-4f);
}

// A frame of more vertices than 16-bit indices reach: a whole 256-square
// world of liquid around a low eye, tiled, so the 3 x 3 repeats give some
// 9,000 blocks, a thousand of them as full patches. Every block is drawn and
// every triangle joins corners of one block.
TEST(Fluid, AFrameOfManyBlocksDrawsThemAllInBatchesItsIndicesReach)
{
  Fluid fluid;
  FluidInfo info = area(0, 0, 256, 256, 10.0f);
  info.worldSize = 256;
  info.squareSize = 1;
  fluid.setInfo(info);
  ASSERT_TRUE(fluid.usesLargeBlocks());
  Fluid::View view;
  view.eye.set(128, 128, 20);
  Vector<Fluid::Block> blocks;
  fluid.collectBlocks(view, blocks);
  U32 wanted = 0;
  for (const Fluid::Block &b : blocks) {
    Fluid::Sample samples[25];
    wanted += U32(fluid.blockSamples(view, b, samples));
  }
  ASSERT_GT(wanted, 65536u) << "the frame must pass what one batch can index";

  fluid.buildGeometry(view);
  EXPECT_EQ(fluid.getDrawnBlocks(), S32(blocks.size()));
  const Vector<Fluid::Vertex> &vertices = Fluid::poolVertices();
  const Vector<U16> &indices = Fluid::poolIndices();
  const Vector<Fluid::Batch> &batches = Fluid::poolBatches();
  EXPECT_EQ(U32(vertices.size()), wanted);
  ASSERT_GE(batches.size(), 2u);
  U32 nextVertex = 0, nextIndex = 0;
  for (const Fluid::Batch &batch : batches) {
    EXPECT_EQ(batch.firstVertex, nextVertex);
    EXPECT_EQ(batch.firstIndex, nextIndex);
    EXPECT_LE(batch.vertexCount, 65536u);
    nextVertex += batch.vertexCount;
    nextIndex += batch.indexCount;
    for (U32 i = batch.firstIndex; i < batch.firstIndex + batch.indexCount; i += 3) {
      const Fluid::Vertex *corner[3];
      for (U32 k = 0; k < 3; ++k) {
        ASSERT_LT(indices[i + k], batch.vertexCount);
        corner[k] = &vertices[batch.firstVertex + indices[i + k]];
      }
      for (U32 k = 0; k < 3; ++k) {
        const F32 dx = corner[k]->x - corner[(k + 1) % 3]->x, dy = corner[k]->y - corner[(k + 1) % 3]->y;
        ASSERT_LE(dx * dx + dy * dy, 2.0f * 8.0f * 8.0f + 0.01f) << "a triangle reaches outside its block";
      }
    }
  }
  EXPECT_EQ(nextVertex, U32(vertices.size()));
  EXPECT_EQ(nextIndex, U32(indices.size()));
}

} // namespace
