// The terrain block's proxy in the mission lighting pass: vector lights (the
// sun) walked over the height field into one float buffer, packed into the
// block's light map when the pass finishes, and the light map kept in and
// restored from the cache file's terrain chunk.
#pragma once

#include "lightingSystem/sceneLighting.h"
#include "math/mColor.h"

#include <vector>

class TerrainBlock;

class TerrainLightingProxy : public SceneLighting::ObjectProxy {
public:
  explicit TerrainLightingProxy(TerrainBlock *terrain);

  void initLighting() override;
  bool acceptLight(LightInfo *light) override;
  void applyLight(LightInfo *light) override;
  void finishLighting(bool final) override;
  U32 computeValidationCRC() override;
  bool restoreFromChunk(PersistInfo::PersistChunk *chunk) override;
  bool storeToChunk(PersistInfo::PersistChunk *chunk) override;

  TerrainBlock *terrain() const;

  std::vector<bool> mShadowSquares;
  std::vector<ColorF> mVectorLightBuffer;
  std::vector<ColorF> mStaticLightBuffer;
  std::vector<LightInfo *> mStaticLights;
};
