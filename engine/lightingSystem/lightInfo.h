// LightInfo: one light as the light manager and the lighting code see it.
// LightManager: the special lights (0 the sun, 1 the light for objects) with
// the built-in default light they fall back to, the frame's light list, the
// light set (objects asked for their lights every frame), the best-light
// choice for an object, a point or a box and the GL lights loaded from it.
#pragma once

#include "math/mBox.h"
#include "math/mColor.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

#include <utility>
#include <vector>

class SimObject;
class SceneObject;
class lkLightingModel;

class LightInfo {
public:
  enum Type { Point = 0, Spot = 1, Vector = 2, Ambient = 3, LKStaticPoint = 4, LKStaticSpot = 5 };

  Type mType = Vector;
  Point3F mPos{0.0f, 0.0f, 0.0f};
  // Vector lights: the way the light travels. Spot lights: minus the beam.
  Point3F mDirection{0.0f, 0.0f, 1.0f};
  ColorF mColor{0.0f, 0.0f, 0.0f, 1.0f};
  ColorF mAmbient{0.0f, 0.0f, 0.0f, 1.0f};
  F32 mRadius = 1.0f;
  S32 mScore = 0; // of the last best-light selection
  // Whether the light-map pass lights the terrain by it. Only the suns set
  // it (from their own field); every other light stays off the terrain.
  bool mAffectTerrain = false;
  F32 mSpotAngle = 90.0f; // full cone, degrees
  bool mAttachedToObject = false;
  bool mCastsShadows = true;
  bool mDiffuseRestrictZone = false;
  bool mAmbientRestrictZone = false;
  S32 mZones[2] = {-1, -1};
  F32 mLocalAmbientAmount = 0.0f;
  bool mSmoothSpotLight = false;
  bool mDoubleSidedAmbient = false;
  bool mFromParticleSystem = false;
  StringTableEntry mLightingModelName = nullptr; // null or "": the stock model
  bool mUseNormals = true;
  MatrixF mLightingTransform{true};
  PlaneF mSpotPlane{0.0f, 0.0f, 0.0f, 0.0f};
  S32 mZoneLookups = 0;
  bool mRegisteredByLightObject = false;

  bool isDirectional() const { return mType == Vector || mType == Ambient; }
  bool isSpot() const { return mType == Spot || mType == LKStaticSpot; }
  bool inZones(S32 zone) const { return zone == mZones[0] || zone == mZones[1]; }
  bool diffuseAllowedInZone(S32 zone) const { return !mDiffuseRestrictZone || inZones(zone); }
  // A hash of every declared field (the model name by its text), never of
  // padding or pointer bytes: equal records hash equal in every process.
  U32 hash() const;
};

namespace LightingModel {
// The diffuse and ambient colours (alpha 1) a GL light of the light gets
// from its lighting model.
void glColors(const LightInfo &light, F32 ambient[4], F32 diffuse[4]);
} // namespace LightingModel

class LightManager;

// A member of the light set: adds its lights when the manager collects them.
class LightSource {
public:
  virtual ~LightSource() = default;
  // lightingPass: the mission lighting pass collects, not a frame.
  virtual void registerLights(LightManager *manager, bool lightingPass) = 0;
};

// What the lighting asks of the areas above it; the scene graph, the editors
// and the game layer fill the slots at start-up. Empty slots answer "none".
struct LightingHooks {
  // The zone of the object's index-th zone reference, or -1.
  S32 (*objectZone)(SceneObject *object, U32 index) = nullptr;
  // The light record of an attached light object when it may light the
  // object it is attached to (data block there, static, on and enabled).
  LightInfo *(*attachedLight)(SimObject *object) = nullptr;
  // The world editor: awake, its view's last camera position.
  bool (*editorActive)() = nullptr;
  bool (*editorCameraPosition)(Point3F &out) = nullptr;
  // The editor's box drawing and its class ignore list.
  void (*editorDrawBox)(SimObject *editor, const Box3F &box, const ColorI &color) = nullptr;
  bool (*editorIgnoresClass)(SimObject *editor, SimObject *object) = nullptr;
  // The editor's outline of one object (its object box).
  void (*editorDrawObjectBox)(SimObject *editor, SceneObject *object, const ColorI &color) = nullptr;
};
LightingHooks &lightingHooks();

class LightManager {
public:
  enum { SpecialLightCount = 4 };

  LightManager();

  // The world editor's overlay: the boxes of the light objects of the server
  // container that the editor does not ignore and that pass the light filter
  // around the editor camera.
  static void renderEditorLightBoxes(SimObject *editor);

  // Binds the lighting preferences (gLightingPrefs); a value a script set
  // before is kept, read as the preference's type.
  static void consoleInit();

  // The special light at the index, or the default light when none is set.
  LightInfo *getSpecialLight(U32 index);
  void setSpecialLight(U32 index, LightInfo *light);
  // Whether the object is a light object (class lkLightObject or below).
  static bool isLightObject(SimObject *object);

  // The frame's lights (a null light is ignored).
  void addLight(LightInfo *light);
  void clearFrameLights()
  {
    if (!mLights.empty())
      ++mLightsVersion;
    mLights.clear();
  }
  const std::vector<LightInfo *> &getLights() const { return mLights; }
  // Lights for the object now being set up only.
  void addObjectLight(LightInfo *light);

  // The frame's and the object's lights, each once, null dropped.
  void getAllLights(std::vector<LightInfo *> &out) const;
  // The score of one light for a box (see getBestLights).
  S32 scoreLight(LightInfo &light, const Box3F &box, bool staticMode) const;
  // Scores the lights for the box and keeps those above 0, best first, at
  // most maxLights. Static mode ranks by distance within each light's reach
  // (the terrain's choice); dynamic mode by attenuation and colour.
  void getBestLights(const Box3F &box, U32 maxLights, bool staticMode);
  const std::vector<LightInfo *> &getBestLightList() const { return mBestLights; }
  // Resets, filters by the object's zones and chooses in static mode; no GL
  // light is touched. The object may be null.
  void setupLightsForPoint(const Point3F &point, F32 radius, U32 maxLights, SceneObject *object = nullptr);
  void setupLightsForBox(SceneObject *object, const Box3F &box, U32 maxLights);
  // Before an object draws: its object sun from its lighting fields and its
  // ground sample (lit by its lighting category, special light 1, or by the
  // sun when no object sun is set), its attached lights and the frame's
  // lights, at most $pref::LightManager::lkMaxBestLights, loaded into GL
  // lights 0-7; the self-illumination colour and switch for its draw.
  void setupObjectLights(SceneObject *object);
  // The same choice into the best light list, with no GL light touched;
  // clearObjectLights drops it again.
  void chooseObjectLights(SceneObject *object);
  // For what has no lighting fields (debris, particles): the object sun
  // (special light 1, else 0) with its ambient scaled by the ground light
  // (grey 0.5 leaves it, white doubles it, black takes it away) and the
  // frame's lights reaching the world box, loaded into GL lights 0-7.
  void setupObjectLights(const Box3F &worldBox, const ColorF &groundLight = ColorF(0.5f, 0.5f, 0.5f, 1.0f));
  void chooseObjectLights(const Box3F &worldBox, const ColorF &groundLight);
  void clearObjectLights()
  {
    if (!mObjectLights.empty())
      ++mLightsVersion;
    mObjectLights.clear();
    mBestLights.clear();
  }
  // After the draw: the object's lights go, GL lights and lighting off.
  // The frame's lights stay.
  void resetLights();
  // Loads the best lights (at most 8) into GL lights with lighting on.
  void installGLLights();
  // Inactive with zones -2; enabled for a scene object that is no interior:
  // the zones of its first two zone references.
  void setZoneFilter(bool enable, SceneObject *object);
  bool zoneFilterActive() const { return mZoneFilterActive; }
  S32 zoneFilterZone(U32 i) const { return mZoneFilter[i & 1]; }

  void addToLightSet(LightSource *source);
  // Moves the other manager's light set and special lights into this one.
  void takeLightSet(LightManager &other);
  void removeFromLightSet(LightSource *source);
  // Clears the frame's and object lists and both special slots and asks
  // every member of the light set.
  void registerLights(bool lightingPass);
  // The frame's lights, collected once per rendered frame by the client
  // scene graph after its traversal.
  void collectLights(bool lightingScene = false) { registerLights(lightingScene); }

  static LightInfo smDefaultLight;
  // The self-illumination colour the shape renderer reads while adaptive
  // self-illumination is on for the object being drawn.
  static ColorF smSelfIlluminationColor;
  static bool smAdaptiveSelfIllumination;
  static bool smCustomAmbientLighting; // copy of the object's flag
  // Called by the lighting models while a Vector or Ambient light loads.
  static void setSelfIllumination(const LightInfo &light, const ColorF &diffuse, const ColorF &ambient);

  // Whether the terrain keeps its light map as a texture of its own:
  // $pref::LightManager::lkBlendedTerrainDynamicLighting with multitexture
  // there, not disabled, and more than 2 texture units.
  static bool isBlendedTerrainLighting();
  static bool useBlendedTerrainDynamicLighting() { return isBlendedTerrainLighting(); }
  // $pref::Interior::lkDetailMaps and more than 3 texture units.
  static bool useDetailMaps();
  // The active unit's environment: texture x previous with an RGB scale of
  // 2 (when texture combine is there and allowed), and back to scale 1 and
  // replace.
  static void enableTexEnvScale2();
  static void disableTexEnvScale2();

private:
  // The light objects attached to the object (its light group's ghosts).
  void addAttachedLights(SceneObject *object);

  LightInfo *mSpecialLights[SpecialLightCount] = {nullptr, nullptr, nullptr, nullptr};
  std::vector<LightInfo *> mLights;
  std::vector<LightInfo *> mObjectLights;
  // scoreLight with the box's sphere and the light's model given.
  S32 scoreLight(LightInfo &light, const Box3F &box, const Point3F &centre, F32 radius, lkLightingModel *model,
                 bool staticMode) const;
  // getAllLights' answer, kept for the lists' version it was made from.
  const std::vector<LightInfo *> &allLights() const;
  // Moves on with every change of the two lists above; getAllLights keeps
  // its last answer for the version it was made from.
  U32 mLightsVersion = 1;
  mutable U32 mAllLightsVersion = 0;
  mutable std::vector<LightInfo *> mAllLights;
  std::vector<LightInfo *> mBestLights;
  std::vector<std::pair<S32, LightInfo *>> mRanked; // getBestLights' lights above 0
  LightInfo mObjectSunLight; // rebuilt for each object set up
  std::vector<LightSource *> mLightSet;
  bool mZoneFilterActive = false;
  S32 mZoneFilter[2] = {-1, -1};
};

// The lighting preferences and script variables, bound by
// LightManager::consoleInit and RelightFilter::consoleInit to these fields
// (a script reads back the value as its type holds it); the lighting code
// reads them here.
struct LightingPrefs {
  bool dynamicParticleSystemLighting = true; // $pref::LightManager::lkDynamicParticleSystemLighting
  bool blendedTerrainDynamicLighting = true; // ...::lkBlendedTerrainDynamicLighting
  S32 maxBestLights = 10;                    // ...::lkMaxBestLights
  S32 lightingProfileQuality = 0;            // ...::lkLightingProfileQuality
  bool lightingProfileAllowShadows = true;   // ...::lkLightingProfileAllowShadows
  bool useDynamicShadows = true;             // ...::lkUseDynamicShadows
  S32 dynamicShadowQuality = 0;              // ...::lkDynamicShadowQuality
  bool multipleDynamicShadows = true;        // ...::lkMultipleDynamicShadows
  bool inGUIEditor = false;                  // $LightManager::lkInGUIEditor
  bool detailMaps = true;                    // $pref::Interior::lkDetailMaps
  // $SceneLighting::lkFilterRelight...
  bool filterRelight = false;
  bool filterRelightVisible = true;
  bool filterRelightByDistance = true;
  F32 filterRelightByDistanceRadius = 60.0f;
  Point3F filterRelightByDistancePosition{0.0f, 0.0f, 0.0f};
};
extern LightingPrefs gLightingPrefs;

// The editor's relight filter: which objects a relight of the mission
// touches, and their outline in the world editor.
namespace RelightFilter {
void consoleInit();
bool isValid(const Box3F &box, bool force);
// Outlines every valid interior of the server container.
void renderObjects(SimObject *editor);
} // namespace RelightFilter

// What the lighting pass counts; it fills them, print lists them.
struct LightingStats {
  S32 interiorLexelCount = 0;
  F32 interiorLexelTime = 0.0f;
  S32 interiorObjectCount = 0, interiorObjectIncludedCount = 0, interiorObjectIlluminationCount = 0;
  S32 interiorSurfaceIncludedCount = 0, interiorSurfaceIlluminationCount = 0, interiorSurfaceIlluminatedCount = 0;
  S32 interiorOccluderCount = 0;
  S32 terrainLexelCount = 0;
  F32 terrainLexelTime = 0.0f;
  void reset() { *this = LightingStats(); }
  void print() const;
};
extern LightingStats gLightingStats;


// The client's light manager: the one the client scene graph embeds while
// it exists (setClientLightManager), else a stand-alone one.
LightManager &gClientLightManager();
// The light set moves to the new manager, so that a source that joined
// before the change leaves the right set later.
void setClientLightManager(LightManager *manager);
