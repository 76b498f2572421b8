// lkObjectShadows: the dynamic shadows of one shape-bearing object, one per
// light among its best lights that casts shadows (the directional one
// last), or with multiple shadows off one whose direction blends the two
// strongest lights. Each frame the owner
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
  // A shadow not drawn for UnusedTime ms goes at the next purge; purges run
  // at most every PurgeInterval ms. Directions are smoothed at most every
  // DirectionInterval ms.
  enum { PurgeInterval = 2000, UnusedTime = 6000, DirectionInterval = 20 };

  lkObjectShadows();
  ~lkObjectShadows();
  lkObjectShadows(const lkObjectShadows &) = delete;
  lkObjectShadows &operator=(const lkObjectShadows &) = delete;

  // Draws the object's shadows; nothing while
  // $pref::LightManager::lkUseDynamicShadows is off or the
  // cutoff level exceeds the global shadow detail level. Below the simple
  // level the shadows take their reduced form.
  // A pass (not 0) that drawsAny was asked with just before, at the same
  // time, takes the lights it chose in place of choosing them again.
  void render(SceneObject *object, TSShapeInstance *instance, F32 dist, F32 fog, F32 simpleLevel, F32 cutoffLevel,
              S32 nodeIndex, bool canMove, bool canAnimate, U64 pass = 0);

  // The lights that may cast an object's shadows: its best lights (as
  // LightManager::chooseObjectLights leaves them), the first directional
  // one swapped with the last.
  static void castingLights(const std::vector<LightInfo *> &best, std::vector<const LightInfo *> &lights);
  // Whether render would draw any shadow of the object now, with the frame's
  // lights: the same choice, nothing drawn.
  // A pass other than 0 keeps the choice for render in the same pass.
  bool drawsAny(SceneObject *object, F32 cutoffLevel, U64 pass = 0);
  // A light's direction (unit, from the light toward the object) and
  // strength at the position; false when it casts nothing there: a point or
  // spot light at the position or not above it.
  static bool lightAt(const LightInfo &light, const Point3F &position, Point3F &direction, F32 &strength);
  // A shadow's strength from its light: s x the brightest of its colour's
  // red, green and blue (0.5 for a light fed by particles) x 1.5, at most 1;
  // s is 3 for a directional light (3 / (n + 1) when n shadows came before
  // it), the light's attenuation at the object for the others. A strength of
  // 0.1 or less casts nothing.
  static F32 lightStrength(const LightInfo &light, F32 s);
  // With $pref::LightManager::lkMultipleDynamicShadows off, the one shadow's
  // direction: the two lights of the highest weighted score (the score / 6
  // for a directional light, / 4 for a static one) blended by their weights,
  // x = best / (best + second) towards the best. A directional light's own
  // direction is straight down for an object indoors.
  static Point3F blendedDirection(const LightInfo *const *lights, const S32 *scores, U32 count, const Point3F &position,
                                  bool outdoors);

  // Drops the shadows not drawn for UnusedTime ms (checked at most every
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
    bool smoothed; // the direction is smoothed per shadow
  };
  // The lights render draws shadows for.
  U32 shadowLights(SceneObject *object, F32 cutoffLevel, std::vector<Cast> &out);

  struct Entry {
    const LightInfo *light;
    void *shadow;
    U32 lastRender;
    Point3F smoothed{0.0f, 0.0f, 0.0f}; // moves 0.2 of the way each interval
    U32 lastDirection = 0;
    bool directionSet = false;
  };
  void dropShadow(size_t index);

  std::vector<Entry> mShadows;
  // drawsAny's last choice, kept for one render of its pass and time.
  std::vector<Cast> mChosen;
  U64 mChosenPass = 0;
  U32 mChosenTime = 0;
  F32 mChosenCutoff = 0.0f;
  U32 mCastersStamp = 0, mCastersObject = 0;
  bool mInLightMaps = false;
  size_t mSetIndex; // in the list of every set, for an unordered removal
};
