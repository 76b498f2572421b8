// An interior instance's proxy in the mission lighting pass: every surface
// of every detail level lit by the static lights that reach the instance, one
// planar light map each, added into the instance's own light maps; the
// batches follow the pass's calls so it can yield; the cache chunk keeps each
// own light map as its bytes' difference from the interior's, and the
// instance's vertex colours of every level.
#pragma once

#include "lightingSystem/sceneLighting.h"

#include <vector>

class GBitmap;
class Interior;
class InteriorInstance;

class InteriorLightingProxy : public SceneLighting::ObjectProxy {
public:
  explicit InteriorLightingProxy(InteriorInstance *instance);

  bool loadResources() override;
  void initLighting() override;
  bool acceptLight(LightInfo *light) override;
  void applyLight(LightInfo *light) override;
  // The instance's vertex colours made again from its lit light maps.
  void finishLighting(bool final) override;
  U32 computeValidationCRC() override;
  // Only an instance in the outside zone casts: the surfaces vector lights
  // reach, of its lowest detail level, that face the light.
  void getShadowPolygons(const Point3F &direction, std::vector<ShadowPolygon> &out) override;
  bool storeToChunk(PersistInfo::PersistChunk *chunk) override;
  bool restoreFromChunk(PersistInfo::PersistChunk *chunk) override;

  InteriorInstance *instance() const;

  // How many surfaces the call for the light lights, from the cursor: the
  // batch, or every one left for the last accepted light.
  static U32 batchSize(U32 surfaceCount, U32 cursor, U32 perLight, bool lastLight);
  // Channel bytes stored as instance minus base and restored as base plus
  // stored, both modulo 256.
  static void storeDifference(const GBitmap &base, const GBitmap &own, GBitmap &out);
  static void restoreDifference(const GBitmap &base, const GBitmap &stored, GBitmap &own);

  struct SurfaceEntry {
    Interior *interior;
    U32 surface;
  };
  std::vector<LightInfo *> mAcceptedLights;
  std::vector<SurfaceEntry> mSurfaces;
  U32 mSurfaceCursor = 0;
  U32 mSurfacesPerLight = 0;

private:
  void lightSurface(const SurfaceEntry &entry);
};
