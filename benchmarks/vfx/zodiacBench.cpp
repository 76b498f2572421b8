// 1,000 zodiacs a frame over a 256 x 256 terrain block: the renderer's
// per-frame list, the block preparation and the per-square culling with the
// 32-word masks, carried down the block's quadtree as the terrain renderer
// does (a child is visited only while its mask keeps a bit). The row with 0
// zodiacs is the quadtree walk alone.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/frameAllocator.h"
#include "dgl/textureHandle.h"
#include "math/mRandom.h"
#include "vfx/vfxZodiac.h"

namespace {

constexpr S32 kSquares = 256;
constexpr S32 kSquareSize = 8;
constexpr U32 kWords = vfxZodiacRenderer::MaskWords;

// Squares reached at level 0; the masks of every visited square narrowed.
U32 descend(U32 level, S32 x, S32 y, const U32 *parentMask, bool cull)
{
  U32 mask[kWords];
  std::memcpy(mask, parentMask, sizeof(mask));
  if (cull)
    vfxZodiacRenderer::cullTerrainSquare(level, x, y, mask);
  bool any = false;
  for (U32 w = 0; w < kWords && !any; ++w)
    any = mask[w] != 0;
  if (!any)
    return 0;
  if (level == 0)
    return 1;
  const S32 half = 1 << (level - 1);
  return descend(level - 1, x, y, mask, cull) + descend(level - 1, x + half, y, mask, cull) +
         descend(level - 1, x, y + half, mask, cull) + descend(level - 1, x + half, y + half, mask, cull);
}

void BM_ZodiacFrame(benchmark::State &state)
{
  const U32 count = U32(state.range(0));
  const TextureHandle texture;
  MRandomLCG random(7);
  std::vector<Point3F> centres;
  for (U32 i = 0; i < count; ++i)
    centres.emplace_back(random.randF() * kSquares * kSquareSize, random.randF() * kSquares * kSquareSize, 0);
  U32 squares = 0;
  for (auto _ : state) {
    vfxZodiacRenderer::clearZodiacs();
    for (const Point3F &c : centres)
      vfxZodiacRenderer::addZodiac(c, 1.5f, ColorF(1, 1, 1, 0.5f), 0.0f, texture, vfxZodiacRenderer::ShowOnTerrain);
    vfxZodiacRenderer::prepTerrainBlock(MatrixF(true), kSquareSize, Point2F(0, 0));
    U32 mask[kWords] = {};
    for (U32 i = 0; i < vfxZodiacRenderer::getTerrainZodiacCount(); ++i)
      mask[i >> 5] |= 1u << (i & 31);
    if (count == 0)
      mask[0] = 1; // the walk alone: every square visited, nothing culled
    squares = descend(8, 0, 0, mask, count != 0);
    benchmark::DoNotOptimize(squares);
  }
  state.counters["squares"] = F64(squares);
  if (count)
    state.counters["perZodiac"] =
      benchmark::Counter(F64(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZodiacFrame)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
