// The terrain block's proxy in the mission lighting pass: vector lights (the
// sun) walked over the height field into one float buffer, packed into the
// block's light map when the pass finishes, and the light map kept in and
// restored from the cache file's terrain chunk.
#pragma once

#include "lightingSystem/sceneLighting.h"
#include "math/mBox.h"
#include "math/mColor.h"

#include <vector>

class SceneObject;
class ShadowVolumeTree;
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

  // Which shadow casters (type bit 0x400) throw their sun shadows into the
  // light map; filled above (static shapes); unset: every caster.
  struct Hooks {
    bool (*isStaticCaster)(SceneObject *object) = nullptr;
  };
  static Hooks &hooks();

  // Marks the squares the object box's shadow along d may reach (the box and
  // its corners carried down to the terrain's lowest height); true when any.
  bool markShadowSquares(const Box3F &box, const Point3F &direction);
  // The object's light-facing polygons, moved by offset, as occluders of the tree.
  static void addShadowPolys(ShadowVolumeTree &tree, SceneObject *object, LightInfo *light, const Point3F &offset);
  // The shadow polygons of the interiors in the running pass's working set
  // (every square then marked); true when there were any.
  bool addInteriorShadows(ShadowVolumeTree &tree, LightInfo *light, const Point3F &direction);
  // The lit part (0..1) of a texel's quad on the terrain under the tree.
  F32 texelLitFraction(ShadowVolumeTree &tree, U32 texelX, U32 texelY);

  std::vector<bool> mShadowSquares;
  std::vector<ColorF> mVectorLightBuffer;
  std::vector<ColorF> mStaticLightBuffer;
  std::vector<LightInfo *> mStaticLights;
};
