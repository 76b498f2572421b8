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
  // its corners carried down to the terrain's lowest height), only those set
  // in limit when given; true when any.
  bool markShadowSquares(const Box3F &box, const Point3F &direction, const std::vector<bool> *limit = nullptr);
  // The object's light-facing polygons, moved by offset, as occluders of the tree.
  static void addShadowPolys(ShadowVolumeTree &tree, SceneObject *object, LightInfo *light, const Point3F &offset);
  // The shadow polygons of the interior proxies (the squares their boxes'
  // shadows reach, within limit, marked); true when there were any.
  bool addInteriorShadows(ShadowVolumeTree &tree, LightInfo *light, const Point3F &direction,
                          const std::vector<ObjectProxy *> &interiors, const std::vector<bool> *limit = nullptr);
  // The lit part (0..1) of a texel's quad on the terrain under the tree.
  F32 texelLitFraction(ShadowVolumeTree &tree, U32 texelX, U32 texelY);

  // One vector light added into buffer with the shadows of the interiors and
  // the static casters, the exact test only on squares set in limit.
  void lightVector(LightInfo *light, const std::vector<ObjectProxy *> &interiors, const std::vector<bool> *limit,
                   ColorF *buffer);
  // The static lights, all in one light map, on its lexels within the
  // rectangle (inclusive), blurred and added into buffer.
  void lightStatic(const std::vector<LightInfo *> &lights, S32 x0, S32 y0, S32 x1, S32 y1, ColorF *buffer);

  // Casters that change in a lit scene. A static caster placed, removed or
  // hidden (its world box noted) changes the light map only where its
  // shadows may fall: relightPending, run before each frame is drawn, lights
  // those squares again on every block whose light map the pass lit, with
  // the scene's lights, interiors and casters as they stand (SceneLighting::
  // hooks()); it waits while a pass runs, and while casters keep coming (a
  // call that finds new ones since the last waits for the next, up to a
  // second). Returns the squares relit.
  static void noteCasterChange(const Box3F &worldBox);
  // A client object's part in the light map (a shown, colliding shadow
  // caster on the client) before an update; noteCasterUpdate notes the box
  // it left and the one it takes when that part changed.
  struct CasterState {
    Box3F box;
    bool casts = false;
  };
  static CasterState casterState(const SceneObject *object);
  static void noteCasterUpdate(const SceneObject *object, const CasterState &before);
  // Notes at the end of its scope what changed in the object's part since
  // its start (an update unpacked).
  class CasterUpdate {
  public:
    explicit CasterUpdate(const SceneObject *object) : mObject(object), mBefore(casterState(object)) {}
    ~CasterUpdate() { noteCasterUpdate(mObject, mBefore); }
    CasterUpdate(const CasterUpdate &) = delete;
    CasterUpdate &operator=(const CasterUpdate &) = delete;

  private:
    const SceneObject *mObject;
    CasterState mBefore;
  };
  static S32 relightPending();
  static bool isLitByPass(const TerrainBlock *block);
  // The squares (index x + 256 y) whose texels a caster with that world box
  // may change under the lights.
  std::vector<bool> reachableSquares(const Box3F &box, const std::vector<LightInfo *> &lights);
  // The texels of the region's squares lit again as the pass lights them;
  // the rest of the light map is kept. False when the pass did not light
  // the block or the region is empty.
  bool relightRegion(const std::vector<bool> &region, const std::vector<LightInfo *> &lights,
                     const std::vector<ObjectProxy *> &interiors);

  std::vector<bool> mShadowSquares;
  std::vector<ColorF> mVectorLightBuffer;
  std::vector<ColorF> mStaticLightBuffer;
  std::vector<LightInfo *> mStaticLights;

private:
  const U16 *mLowestOf = nullptr; // the heights mLowest was taken from
  F32 mLowest = 0.0f;
};
