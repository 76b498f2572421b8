// LightInfo: one light as the light manager and the lighting code see it.
// LightManager: the special lights (0 the sun, 1 the light for objects) with
// the built-in default light they fall back to, the frame's light list and
// the light set (objects asked for their lights every frame).
#pragma once

#include "math/mBox.h"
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
  bool mAttachedToObject = false;
  S32 mScore = 0; // of the last best-light selection
};

// The stock lighting model: a quadratic falloff of 1 / r^2 (no constant or
// linear part), directional and ambient lights unattenuated.
namespace LightingModel {
// The attenuation at the point (0.5 for directional and ambient lights).
F32 getAttenuation(const LightInfo &light, const Point3F &point);
// Where the attenuation falls to 1/10 (lowThreshold) or 1/255.
F32 getMaxRadius(const LightInfo &light, bool lowThreshold);
// The ambient and diffuse colours a GL light of the light gets (alpha 1).
void glColors(const LightInfo &light, F32 ambient[4], F32 diffuse[4]);
// Loads the light into GL light `index`.
void initGLLight(const LightInfo &light, U32 index);
} // namespace LightingModel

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
  void clearFrameLights() { mLights.clear(); }
  const std::vector<LightInfo *> &getLights() const { return mLights; }
  // Lights for the object now being set up only.
  void addObjectLight(LightInfo *light);

  // The frame's and the object's lights, each once, null dropped.
  void getAllLights(std::vector<LightInfo *> &out) const;
  // Scores the lights for the box and keeps those above 0, best first, at
  // most maxLights. Static mode ranks by distance within each light's reach
  // (the terrain's choice); dynamic mode by attenuation and colour.
  void getBestLights(const Box3F &box, U32 maxLights, bool staticMode);
  const std::vector<LightInfo *> &getBestLightList() const { return mBestLights; }
  // The best lights within radius of the point, in static mode; no GL light
  // is touched.
  void setupLightsForPoint(const Point3F &point, F32 radius, U32 maxLights);
  // Before an object draws: its sun (the object sun, special light 1) and
  // the frame's lights that reach its world box, at most
  // $pref::LightManager::lkMaxBestLights, loaded into GL lights 0-7. The
  // ground light under the object (SceneObject::sampleGroundLight) scales
  // the sun's ambient: grey 0.5 leaves it as it is, white doubles it,
  // black takes it away.
  void setupObjectLights(const Box3F &worldBox, const ColorF &groundLight = ColorF(0.5f, 0.5f, 0.5f, 1.0f));
  // The same choice into the best light list, with no GL light touched;
  // clearObjectLights drops it again.
  void chooseObjectLights(const Box3F &worldBox, const ColorF &groundLight);
  void clearObjectLights()
  {
    mObjectLights.clear();
    mBestLights.clear();
  }
  // After the draw: the object's lights go, GL lights and lighting off.
  // The frame's lights stay.
  void resetLights();
  // Loads the best lights (at most 8) into GL lights with lighting on.
  void installGLLights();
  void addToLightSet(LightSource *source);
  // Moves the other manager's light set and special lights into this one.
  void takeLightSet(LightManager &other);
  void removeFromLightSet(LightSource *source);
  // Clears the light list and asks every member of the light set.
  void registerLights(bool lightingPass);
  // The frame's lights, collected once per rendered frame by the client
  // scene graph after its traversal.
  void collectLights() { registerLights(false); }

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
  S32 scoreLight(const LightInfo &light, const Box3F &box, bool staticMode) const;

  LightInfo *mSpecialLights[SpecialLightCount] = {nullptr, nullptr, nullptr, nullptr};
  std::vector<LightInfo *> mLights;
  std::vector<LightInfo *> mObjectLights;
  std::vector<LightInfo *> mBestLights;
  LightInfo mObjectSunLight; // rebuilt for each object set up
  std::vector<LightSource *> mLightSet;
};

// The client's light manager: the one the client scene graph embeds while
// it exists (setClientLightManager), else a stand-alone one.
LightManager &gClientLightManager();
// The light set moves to the new manager, so that a source that joined
// before the change leaves the right set later.
void setClientLightManager(LightManager *manager);
