// LightInfo: one light as the light manager and the lighting code see it.
// LightManager: the special lights (0 the sun, 1 the light for objects) with
// the built-in default light they fall back to, the frame's light list and
// the light set (objects asked for their lights every frame).
#pragma once

#include "math/mColor.h"
#include "math/mPoint.h"
#include "platform/types.h"

#include <vector>

class SimObject;

class LightInfo {
public:
  enum Type { Point = 0, Spot = 1, Vector = 2, Ambient = 3 };

  Type mType = Vector;
  Point3F mPos{0.0f, 0.0f, 0.0f};
  Point3F mDirection{0.0f, 0.0f, -1.0f};
  ColorF mColor{0.5f, 0.5f, 0.5f, 1.0f};
  ColorF mAmbient{0.3f, 0.3f, 0.3f, 1.0f};
  F32 mRadius = 1.0f;
  bool mCastsShadows = false;
  bool mAffectTerrain = false;
};

class LightManager;

// A member of the light set: adds its lights when the manager collects them.
class LightSource {
public:
  virtual ~LightSource() = default;
  // lightingPass: the mission lighting pass collects, not a frame.
  virtual void registerLights(LightManager *manager, bool lightingPass) = 0;
};

class LightManager {
public:
  enum { SpecialLightCount = 4 };

  // The special light at the index, or the default light when none is set.
  LightInfo *getSpecialLight(U32 index);
  void setSpecialLight(U32 index, LightInfo *light);
  // Whether the object is a light object (class lkLightObject or below).
  static bool isLightObject(SimObject *object);

  // The frame's lights (a null light is ignored).
  void addLight(LightInfo *light);
  void resetLights() { mLights.clear(); }
  const std::vector<LightInfo *> &getLights() const { return mLights; }
  void addToLightSet(LightSource *source);
  void removeFromLightSet(LightSource *source);
  // Clears the light list and asks every member of the light set.
  void registerLights(bool lightingPass);

  static LightInfo smDefaultLight;

  // Whether the terrain keeps its light map as a texture of its own:
  // $pref::LightManager::lkBlendedTerrainDynamicLighting with multitexture
  // there, not disabled, and more than 2 texture units.
  static bool isBlendedTerrainLighting();
  // The active unit's environment: texture x previous with an RGB scale of
  // 2 (when texture combine is there and allowed), and back to scale 1 and
  // replace.
  static void enableTexEnvScale2();
  static void disableTexEnvScale2();

private:
  LightInfo *mSpecialLights[SpecialLightCount] = {nullptr, nullptr, nullptr, nullptr};
  std::vector<LightInfo *> mLights;
  std::vector<LightSource *> mLightSet;
};

// The client's light manager.
LightManager &gClientLightManager();
