#include "lightingSystem/objectShadows.h"

#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platform.h"
#include "sim/sceneObject.h"

#include <unordered_set>

namespace {
std::vector<lkObjectShadows *> &allSets()
{
  static std::vector<lkObjectShadows *> sets;
  return sets;
}
U32 gLastPurge = 0;
std::unordered_set<U32> gLightMapCasters;
// Changes with the caster list; a set's cached answer is good while it holds.
U32 gLightMapCastersStamp = 1;
constexpr U32 ShadowCasterType = 0x400;
} // namespace

void lkObjectShadows::clearLightMapCasters()
{
  gLightMapCasters.clear();
  gLightMapCastersStamp++;
}
void lkObjectShadows::addLightMapCaster(const SceneObject *object)
{
  if (object && gLightMapCasters.insert(object->getId()).second)
    gLightMapCastersStamp++;
}
bool lkObjectShadows::isInLightMaps(const SceneObject *object)
{
  return object && gLightMapCasters.count(object->getId()) != 0;
}

lkShadowHooks &lkObjectShadows::hooks()
{
  static lkShadowHooks table;
  return table;
}

lkObjectShadows::lkObjectShadows() : mSetIndex(allSets().size()) { allSets().push_back(this); }

lkObjectShadows::~lkObjectShadows()
{
  while (!mShadows.empty())
    dropShadow(mShadows.size() - 1);
  std::vector<lkObjectShadows *> &sets = allSets();
  sets[mSetIndex] = sets.back();
  sets[mSetIndex]->mSetIndex = mSetIndex;
  sets.pop_back();
}

void lkObjectShadows::dropShadow(size_t index)
{
  if (hooks().destroy)
    hooks().destroy(mShadows[index].shadow);
  mShadows.erase(mShadows.begin() + std::ptrdiff_t(index));
}

F32 lkObjectShadows::lightStrength(const LightInfo &light)
{
  const F32 c = std::max(light.mColor.red, std::max(light.mColor.green, light.mColor.blue));
  const F32 a = std::max(0.0f, std::max(light.mAmbient.red, std::max(light.mAmbient.green, light.mAmbient.blue)));
  if (c <= 0.0f)
    return 0.0f;
  const F32 s = 2.0f * c / (c + a);
  return s > 1.0f ? 1.0f : s;
}

bool lkObjectShadows::lightAt(const LightInfo &light, const Point3F &position, Point3F &direction, F32 &strength)
{
  strength = lightStrength(light);
  if (light.mType == LightInfo::Vector) {
    direction = light.mDirection;
  } else if (light.mType == LightInfo::Point || light.mType == LightInfo::LKStaticPoint || light.isSpot()) {
    direction = position - light.mPos;
    const F32 d = direction.len();
    if (d >= light.mRadius || d < 1e-6f)
      return false;
    strength *= 1.0f - d / light.mRadius;
  } else {
    return false;
  }
  if (direction.lenSquared() < 1e-12f || strength <= 0.0f)
    return false;
  direction.normalize();
  // A light level with the object or below it throws no shadow to the ground.
  return light.mType == LightInfo::Vector || direction.z < -0.01f;
}

U32 lkObjectShadows::castingLights(LightManager &manager, const Point3F &position, const LightInfo **lights)
{
  U32 count = 0;
  Point3F direction;
  F32 strength;
  const LightInfo *sun = manager.getSpecialLight(0);
  if (sun != &LightManager::smDefaultLight && sun->mCastsShadows && lightAt(*sun, position, direction, strength))
    lights[count++] = sun;
  for (const LightInfo *light : manager.getLights()) {
    if (count >= MaxCastingLights)
      break;
    if (light == sun || !light->mCastsShadows || !lightAt(*light, position, direction, strength))
      continue;
    lights[count++] = light;
  }
  return count;
}

bool lkObjectShadows::casterInLightMaps(const SceneObject *object)
{
  if (!(object->getTypeMask() & ShadowCasterType))
    return false;
  if (mCastersStamp != gLightMapCastersStamp || mCastersObject != object->getId()) {
    mCastersStamp = gLightMapCastersStamp;
    mCastersObject = object->getId();
    mInLightMaps = isInLightMaps(object);
  }
  return mInLightMaps;
}

namespace {
// Whether a shadow-casting light of the manager is one the light maps do
// not hold (a point or spot light that is not static).
bool castsBesideLightMaps(LightManager &manager)
{
  auto beside = [](const LightInfo *light) {
    return light->mCastsShadows && (light->mType == LightInfo::Point || light->mType == LightInfo::Spot);
  };
  if (beside(manager.getSpecialLight(0)))
    return true;
  for (const LightInfo *light : manager.getLights())
    if (beside(light))
      return true;
  return false;
}
} // namespace

U32 lkObjectShadows::lightMapCastersStamp() { return gLightMapCastersStamp; }

bool lkObjectShadows::lightsBesideLightMaps() { return castsBesideLightMaps(gClientLightManager()); }

U32 lkObjectShadows::shadowLights(SceneObject *object, F32 cutoffLevel, Cast *out)
{
  lkShadowHooks &h = hooks();
  if (!object || !h.create || !h.draw)
    return 0;
  if (!gLightingPrefs.useDynamicShadows)
    return 0;
  const F32 level = h.detailLevel ? h.detailLevel() : 1.0f;
  if (cutoffLevel > level)
    return 0;

  // A shadow caster's shadows from the sun and the static lights are in the
  // light maps of the lighting pass: with no other light casting, none
  // is left to place.
  LightManager &manager = gClientLightManager();
  const bool inLightMaps = casterInLightMaps(object);
  if (inLightMaps && !castsBesideLightMaps(manager))
    return 0;
  // Without a centre only the directional lights can be placed.
  const bool placed = h.centre != nullptr;
  const Point3F centre = placed ? h.centre(object) : Point3F(0.0f, 0.0f, 0.0f);
  const LightInfo *lights[MaxCastingLights];
  const U32 count = castingLights(manager, centre, lights);
  U32 casts = 0;
  for (U32 i = 0; i < count; i++) {
    Cast &cast = out[casts];
    if ((!placed && lights[i]->mType != LightInfo::Vector) ||
        !lightAt(*lights[i], centre, cast.direction, cast.strength))
      continue;
    if (inLightMaps && (lights[i]->mType == LightInfo::Vector || lights[i]->mType == LightInfo::LKStaticPoint ||
                        lights[i]->mType == LightInfo::LKStaticSpot))
      continue;
    cast.light = lights[i];
    casts++;
  }
  return casts;
}

bool lkObjectShadows::drawsAny(SceneObject *object, F32 cutoffLevel)
{
  Cast casts[MaxCastingLights];
  return shadowLights(object, cutoffLevel, casts) > 0;
}

void lkObjectShadows::render(SceneObject *object, TSShapeInstance *instance, F32 dist, F32 fog, F32 simpleLevel,
                             F32 cutoffLevel, S32 nodeIndex, bool canMove, bool canAnimate)
{
  if (!instance)
    return;
  Cast casts[MaxCastingLights];
  const U32 count = shadowLights(object, cutoffLevel, casts);
  if (count == 0)
    return;
  lkShadowHooks &h = hooks();
  const F32 level = h.detailLevel ? h.detailLevel() : 1.0f;
  const U32 now = Platform::getVirtualMilliseconds();
  for (U32 i = 0; i < count; i++) {
    Entry *entry = nullptr;
    for (Entry &e : mShadows)
      if (e.light == casts[i].light)
        entry = &e;
    if (!entry) {
      mShadows.push_back(Entry{casts[i].light, h.create(), now});
      entry = &mShadows.back();
    }
    entry->lastRender = now;
    lkShadowRequest request;
    request.object = object;
    request.instance = instance;
    request.lightDirection = casts[i].direction;
    request.lightStrength = casts[i].strength;
    request.distance = dist;
    request.fog = fog;
    request.simple = simpleLevel > level;
    request.canMove = canMove;
    request.canAnimate = canAnimate;
    request.nodeIndex = nodeIndex;
    h.draw(entry->shadow, request);
  }
}

void lkObjectShadows::purgeUnused()
{
  const U32 now = Platform::getVirtualMilliseconds();
  if (now - gLastPurge < PurgeInterval)
    return;
  gLastPurge = now;
  for (lkObjectShadows *set : allSets())
    for (size_t i = set->mShadows.size(); i-- > 0;)
      if (now - set->mShadows[i].lastRender >= PurgeInterval)
        set->dropShadow(i);
}
