// The fade colours of the terrain's batches: the bump fade toward the bump
// distance and the detail fade toward the detail distance, and that every
// vertex of a batch gets its colour (a batch of detail chunks alone too).
#include <gtest/gtest.h>

#include <vector>

#include "terrain/terrRender.h"

namespace {

TEST(TerrainFade, AlphaFollowsTheDistanceShare)
{
  struct Case {
    TerrainDraw::FadeKind kind;
    F32 distance, fadeDistance;
    U8 alpha;
  };
  const Case cases[] = {
      {TerrainDraw::BumpFade, 0.0f, 100.0f, 0},     {TerrainDraw::BumpFade, 75.0f, 100.0f, 0},
      {TerrainDraw::BumpFade, 87.5f, 100.0f, 128},  {TerrainDraw::BumpFade, 100.0f, 100.0f, 255},
      {TerrainDraw::BumpFade, 140.0f, 100.0f, 255}, {TerrainDraw::BumpFade, 5.0f, 0.0f, 255},
      {TerrainDraw::DetailFade, 0.0f, 60.0f, 255},  {TerrainDraw::DetailFade, 30.0f, 60.0f, 255},
      {TerrainDraw::DetailFade, 45.0f, 60.0f, 128}, {TerrainDraw::DetailFade, 60.0f, 60.0f, 0},
      {TerrainDraw::DetailFade, 90.0f, 60.0f, 0},   {TerrainDraw::DetailFade, 5.0f, -1.0f, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TerrainDraw::fadeAlpha(c.kind, c.distance, c.fadeDistance), c.alpha)
        << (c.kind == TerrainDraw::BumpFade ? "bump " : "detail ") << c.distance << " of " << c.fadeDistance;
}

TEST(TerrainFade, EveryVertexOfABatchGetsItsColourOverWhatTheBufferHeld)
{
  // Vertices of the renderer's layout: the distance sits in the t slot,
  // 20 bytes into each 32-byte vertex.
  struct Vertex {
    F32 x, y, z, spare, s, t, haze, height;
  };
  std::vector<Vertex> vertices(40);
  for (size_t i = 0; i < vertices.size(); ++i)
    vertices[i].t = F32(i) * 2.0f; // 0 to 78
  for (TerrainDraw::FadeKind kind : {TerrainDraw::DetailFade, TerrainDraw::BumpFade}) {
    std::vector<U8> colors(vertices.size() * 4, 0xAB); // last frame's leftovers
    TerrainDraw::fillBatchColors(kind, &vertices[0].t, sizeof(Vertex), S32(vertices.size()), 60.0f, colors.data());
    for (size_t i = 0; i < vertices.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(colors[4 * i], 127);
      EXPECT_EQ(colors[4 * i + 1], 127);
      EXPECT_EQ(colors[4 * i + 2], 127);
      EXPECT_EQ(colors[4 * i + 3], TerrainDraw::fadeAlpha(kind, vertices[i].t, 60.0f));
    }
  }
}

} // namespace
