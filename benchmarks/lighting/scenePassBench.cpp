// The mission lighting pass over one terrain-sized proxy (a 256 x 256 height
// field of hills under the sun, its 512 x 512 light map kept in the cache):
// lit afresh and saved, against loaded from the cache file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lightingSystem/lightInfo.h"
#include "lightingSystem/sceneLighting.h"
#include "lightingSystem/terrainLighting.h"

namespace {

// Runs SceneLighting::runPass on one terrain proxy, either computing its light map or taking it
// from a file. Pass owns the hills, the sun and the file path, and gives each run a new proxy, so
// no light map carries over in memory. When lit, texels go from mBuffer, sized in initLighting and
// filled in applyLight, to the packed mLightMap in finishLighting, which storeToChunk copies out.
// When loaded, restoreFromChunk fills mLightMap directly and mBuffer is not needed.
struct Hills {
  std::vector<U16> heights = std::vector<U16>(65536);
  Hills()
  {
    for (U32 y = 0; y < 256; ++y)
      for (U32 x = 0; x < 256; ++x)
        heights[x + 256 * y] = U16((20.0 + 12.0 * std::sin(x * 0.07) * std::cos(y * 0.05)) * 32.0);
  }
};

class HillsProxy : public SceneLighting::ObjectProxy {
public:
  // The proxy keeps a reference to the hills, which must outlive it; Pass holds them as a member.
  HillsProxy(SimObject *object, const Hills &hills) : ObjectProxy(object), mHills(hills) { mIsTerrain = true; }
  U32 computeValidationCRC() override { return mChunkCRC = 0x1234; }
  void initLighting() override { mBuffer.assign(terrainLighting::TexelCount, ColorF(0, 0, 0, 0)); }
  bool acceptLight(LightInfo *light) override { return light->mType == LightInfo::Vector; }
  void applyLight(LightInfo *light) override
  {
    terrainLighting::HeightField field;
    field.heights = mHills.heights.data();
    field.squareSize = 2.0f;
    field.cornerNormal = [](U32, U32) { return Point3F(0, 0, 1); };
    terrainLighting::applyVectorLight(field, light->mDirection, light->mColor, light->mAmbient, {}, mBuffer.data());
  }
  void finishLighting(bool) override
  {
    mLightMap.resize(terrainLighting::TexelCount);
    for (U32 i = 0; i < terrainLighting::TexelCount; ++i)
      mLightMap[i] = terrainLighting::packTexel(mBuffer[i], ColorF(0, 0, 0, 0));
  }
  bool storeToChunk(PersistInfo::PersistChunk *chunk) override
  {
    // The cast is unchecked: the chunk must really be a TerrainChunk, here and in
    // restoreFromChunk.
    auto *terrain = static_cast<PersistInfo::TerrainChunk *>(chunk);
    terrain->mChunkCRC = mChunkCRC;
    terrain->mLightmap = std::make_unique<U16[]>(terrainLighting::TexelCount);
    std::copy(mLightMap.begin(), mLightMap.end(), terrain->mLightmap.get());
    return true;
  }
  bool restoreFromChunk(PersistInfo::PersistChunk *chunk) override
  {
    auto *terrain = static_cast<PersistInfo::TerrainChunk *>(chunk);
    mLightMap.assign(terrain->mLightmap.get(), terrain->mLightmap.get() + terrainLighting::TexelCount);
    return true;
  }

private:
  const Hills &mHills;
  std::vector<ColorF> mBuffer;
  std::vector<U16> mLightMap;
};

struct Pass {
  Hills hills;
  SimObject terrain;
  LightInfo sun;
  // Points at this object's own sun, so a copied Pass would still refer to the sun of the
  // original.
  std::vector<LightInfo *> lights{&sun};
  std::string file = (std::filesystem::temp_directory_path() / "bench_scenePass_1234.ml").string();
  Pass()
  {
    sun.mType = LightInfo::Vector;
    sun.mDirection.set(0.6f, 0.3f, -0.7f);
    sun.mColor.set(0.6f, 0.6f, 0.55f);
    sun.mAmbient.set(0.3f, 0.3f, 0.35f);
  }
  bool run(S32 mode)
  {
    SceneLighting::ProxyList proxies;
    proxies.push_back(std::make_unique<HillsProxy>(&terrain, hills));
    // Sets mChunkCRC before the pass, since storeToChunk writes that value into the chunk.
    proxies[0]->computeValidationCRC();
    return SceneLighting::runPass(lights, proxies, file, 7, mode);
  }
};

void BM_LitAfresh(benchmark::State &state)
{
  Pass pass;
  for (auto _ : state)
    benchmark::DoNotOptimize(pass.run(SceneLighting::ForceAlways));
  std::filesystem::remove(pass.file);
}
BENCHMARK(BM_LitAfresh)->Unit(benchmark::kMillisecond);

void BM_FromTheCache(benchmark::State &state)
{
  Pass pass;
  // An untimed forced run writes the file that the timed runs load. In the loop a true result
  // means the pass lit the scene again, which would spoil the row.
  pass.run(SceneLighting::ForceAlways);
  for (auto _ : state)
    if (pass.run(SceneLighting::Normal))
      state.SkipWithError("the cache was not loaded");
  std::filesystem::remove(pass.file);
}
BENCHMARK(BM_FromTheCache)->Unit(benchmark::kMillisecond);

} // namespace
