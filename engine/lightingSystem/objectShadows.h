// lkObjectShadows: the dynamic shadows of one shape-bearing object, one per
// directional light that casts shadows (the sun first). Each frame the owner
// asks it to render; it picks the casting lights and their strength and
// hands each (light, shadow) pair to the shadow drawer that the game layer
// installs in hooks(). Client side, main thread only.
#pragma once

#include "math/mPoint.h"
#include "platform/types.h"

#include <vector>

class LightInfo;
class LightManager;
class SceneObject;
class TSShapeInstance;

// One shadow to draw this frame.
struct lkShadowRequest {
  SceneObject *object = nullptr;
  TSShapeInstance *instance = nullptr;
  Point3F lightDirection{0.0f, 0.0f, -1.0f}; // unit, from the light toward the ground
  F32 lightStrength = 1.0f;                  // 0..1, darkens the shadow
  F32 distance = 0.0f, fog = 0.0f;
  bool simple = false;   // the reduced (generic) form is wanted
  bool canMove = false;  // the shadow follows movement
  bool canAnimate = false;
  S32 nodeIndex = -1;
};

struct lkShadowHooks {
  void *(*create)() = nullptr;
  void (*destroy)(void *shadow) = nullptr;
  // One frame of one shadow, in the shadow's own call order.
  void (*draw)(void *shadow, const lkShadowRequest &request) = nullptr;
  // The global shadow detail level (0..1).
  F32 (*detailLevel)() = nullptr;
  // Where an object's shadow starts (the centre of its box); none: the
  // point and spot lights cast nothing.
  Point3F (*centre)(SceneObject *object) = nullptr;
};

class lkObjectShadows {
public:
  enum { MaxCastingLights = 4, PurgeInterval = 2000 };

  lkObjectShadows();
  ~lkObjectShadows();
  lkObjectShadows(const lkObjectShadows &) = delete;
  lkObjectShadows &operator=(const lkObjectShadows &) = delete;

  // Draws the object's shadows; nothing while
  // $pref::LightManager::lkUseDynamicShadows is off or the
  // cutoff level exceeds the global shadow detail level. Below the simple
  // level the shadows take their reduced form.
  void render(SceneObject *object, TSShapeInstance *instance, F32 dist, F32 fog, F32 simpleLevel, F32 cutoffLevel,
              S32 nodeIndex, bool canMove, bool canAnimate);

  // The lights that cast shadows on an object at the position this frame:
  // the sun (special light 0) when it is set and casts, then the frame's
  // lights that cast and reach it (lightAt), at most MaxCastingLights.
  static U32 castingLights(LightManager &manager, const Point3F &position, const LightInfo **lights);
  // Whether render would draw any shadow of the object now, with the frame's
  // lights: the same choice, nothing drawn.
  bool drawsAny(SceneObject *object, F32 cutoffLevel);
  // A light's direction (unit, from the light toward the object) and
  // strength at the position; false when it casts nothing there: a point or
  // spot light farther than its radius, or not above the position.
  static bool lightAt(const LightInfo &light, const Point3F &position, Point3F &direction, F32 &strength);
  // A light's strength: how much of the light on a lit surface is its own,
  // 2c / (c + a) with c and a its brightest colour and ambient channels,
  // held to 0..1 (a shadow takes at most half the light away).
  static F32 lightStrength(const LightInfo &light);

  // Drops the shadows not drawn for PurgeInterval ms (checked at most every
  // PurgeInterval ms).
  static void purgeUnused();
  static lkShadowHooks &hooks();

  // The shadow casters (by id) whose sun and static-light shadows the last
  // lighting pass put into the light maps; only those skip the shadows of
  // those lights. A caster placed since casts them here until a relight.
  static void clearLightMapCasters();
  static void addLightMapCaster(const SceneObject *object);
  static bool isInLightMaps(const SceneObject *object);
  // isInLightMaps for a shadow caster, kept while the caster list stays.
  bool casterInLightMaps(const SceneObject *object);
  // Changes whenever the caster list does.
  static U32 lightMapCastersStamp();
  // Whether a shadow-casting light of the client's manager is one the light
  // maps do not hold (a point or spot light that is not static): without
  // one, a caster in the light maps draws no shadow.
  static bool lightsBesideLightMaps();

  U32 getShadowCount() const { return U32(mShadows.size()); }

private:
  // A light whose shadow render draws, with its direction and strength at
  // the object's centre.
  struct Cast {
    const LightInfo *light;
    Point3F direction;
    F32 strength;
  };
  // The lights render draws shadows for (at most MaxCastingLights).
  U32 shadowLights(SceneObject *object, F32 cutoffLevel, Cast *out);

  struct Entry {
    const LightInfo *light;
    void *shadow;
    U32 lastRender;
  };
  void dropShadow(size_t index);

  std::vector<Entry> mShadows;
  U32 mCastersStamp = 0, mCastersObject = 0;
  bool mInLightMaps = false;
  size_t mSetIndex; // in the list of every set, for an unordered removal
};
