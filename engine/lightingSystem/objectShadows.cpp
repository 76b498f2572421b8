/*
 * Decides which lights throw a shadow from an object and keeps one shadow per light for drawing
 * it. shadowLights() turns the object's best lights into casts, each with a direction and a
 * strength; drawsAny() can keep that list for the render() of the same pass, which finds or
 * creates the entry for each cast and draws it through the hooks. The objects held by the light
 * maps and the list of living sets are shared by all sets, and purgeUnused() walks that list to
 * drop shadows not drawn lately.
 */
#include "lightingSystem/objectShadows.h"

#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/lightingModels.h"
#include "platform/platform.h"
#include "sim/sceneObject.h"

#include <unordered_set>
#include "platform/hookList.h"

namespace {
std::vector<lkObjectShadows *> &allSets()
{
  static std::vector<lkObjectShadows *> sets;
  return sets;
}
U32 gLastPurge = 0;
// Ids are kept instead of pointers, so an entry never refers to a deleted object.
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
  // Adding an object twice leaves the stamp alone, so the cached answers stay good.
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

// The set remembers its place in the list so that its destructor can leave without a search.
lkObjectShadows::lkObjectShadows() : mSetIndex(allSets().size()) { allSets().push_back(this); }

lkObjectShadows::~lkObjectShadows()
{
  while (!mShadows.empty())
    dropShadow(mShadows.size() - 1);
  std::vector<lkObjectShadows *> &sets = allSets();
  // The last set moves into the gap and learns its new index. When this set is itself the last,
  // both assignments change nothing and pop_back() removes it.
  sets[mSetIndex] = sets.back();
  sets[mSetIndex]->mSetIndex = mSetIndex;
  sets.pop_back();
}

// Later entries move down by one, so a caller dropping several has to go from the back.
void lkObjectShadows::dropShadow(size_t index)
{
  if (hooks().destroy)
    hooks().destroy(mShadows[index].shadow);
  mShadows.erase(mShadows.begin() + std::ptrdiff_t(index));
}

// The brightest channel counts, and the result is capped at 1: s = 3 with a channel of 0.2 gives
// 0.9, while s = 1 with 0.8 gives 1.2 and so 1. A particle light counts as 0.5 whatever its
// colour.
F32 lkObjectShadows::lightStrength(const LightInfo &light, F32 s)
{
  const F32 c = light.mFromParticleSystem ? 0.5f
                                          : std::max(light.mColor.red, std::max(light.mColor.green, light.mColor.blue));
  return std::min(1.0f, s * c * 1.5f);
}

// Mixes the directions of the two lights with the highest weights, in proportion to those weights.
// The result is not of unit length and can vanish when the two oppose each other, so the caller
// has to normalize it and check for zero.
Point3F lkObjectShadows::blendedDirection(const LightInfo *const *lights, const S32 *scores, U32 count,
                                          const Point3F &position, bool outdoors)
{
  S32 best = -1, second = -1, bestWeight = 0, secondWeight = 0;
  for (U32 i = 0; i < count; ++i) {
    const LightInfo &light = *lights[i];
    // Directional and static lights count for less, by integer division: a directional score of
    // 600 weighs 100, less than a moving light's 300.
    const S32 weight = light.isDirectional() ? scores[i] / 6
                       : (light.mType == LightInfo::LKStaticPoint || light.mType == LightInfo::LKStaticSpot)
                           ? scores[i] / 4
                           : scores[i];
    if (best < 0 || weight > bestWeight) {
      // The old best becomes the second, or it would be lost when a stronger light follows. Equal
      // weights keep the earlier light first.
      second = best, secondWeight = bestWeight;
      best = S32(i), bestWeight = weight;
    } else if (second < 0 || weight > secondWeight) {
      second = S32(i), secondWeight = weight;
    }
  }
  auto directionOf = [&](const LightInfo &light) {
    if (light.isDirectional())
      return outdoors ? light.mDirection : Point3F(0.0f, 0.0f, -1.0f);
    Point3F d = position - light.mPos;
    if (d.lenSquared() > 1e-12f)
      d.normalize();
    return d;
  };
  if (best < 0)
    return Point3F(0.0f, 0.0f, -1.0f);
  const Point3F first = directionOf(*lights[best]);
  // Also keeps the division below from a zero sum. Weights 300 and 100 give x = 0.75, three parts
  // of the first direction to one of the second.
  if (second < 0 || bestWeight + secondWeight <= 0)
    return first;
  const F32 x = F32(bestWeight) / F32(bestWeight + secondWeight);
  return directionOf(*lights[second]) * (1.0f - x) + first * x;
}

// Direction and strength may already be written when this returns false, so they count only on
// true.
bool lkObjectShadows::lightAt(const LightInfo &light, const Point3F &position, Point3F &direction, F32 &strength)
{
  if (light.mType == LightInfo::Vector) {
    direction = light.mDirection;
    strength = 3.0f;
  } else if (light.mType == LightInfo::Point || light.mType == LightInfo::LKStaticPoint || light.isSpot()) {
    direction = position - light.mPos;
    const F32 d = direction.len();
    if (d < 1e-6f)
      return false;
    // The models are shared instances, so the state set for this light is taken back right after
    // the one query. An unknown name gives the stock model.
    lkLightingModel &model = *lkLightingModels::find(light.mLightingModelName);
    model.setState(const_cast<LightInfo *>(&light));
    strength = model.getAttenuation(&light, position);
    model.resetState();
  } else {
    return false;
  }
  if (direction.lenSquared() < 1e-12f || strength <= 0.0f)
    return false;
  // Unit length makes the height test one of slope: a light 10 units aside and 0.05 above gives z
  // of about -0.005 and is refused, however strong it is.
  direction.normalize();
  // A light level with the object or below it throws no shadow to the ground.
  return light.mType == LightInfo::Vector || direction.z < -0.01f;
}

void lkObjectShadows::castingLights(const std::vector<LightInfo *> &best, std::vector<const LightInfo *> &lights)
{
  lights.assign(best.begin(), best.end());
  // The first directional light casts last.
  for (size_t i = 0; i + 1 < lights.size(); i++)
    if (lights[i]->isDirectional()) {
      std::swap(lights[i], lights.back());
      break;
    }
}

bool lkObjectShadows::casterInLightMaps(const SceneObject *object)
{
  if (!(object->getTypeMask() & ShadowCasterType))
    return false;
  // One answer is cached, for one object and one state of the caster list; a change of either asks
  // the set again.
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

// Fills out with the casts and returns their number, 0 when shadows are off or a needed hook is
// absent. With multiple shadows each suitable light casts its own; otherwise a single directional
// light casts along the blend of all the best lights. The static work lists make this unfit for
// nested or concurrent calls.
U32 lkObjectShadows::shadowLights(SceneObject *object, F32 cutoffLevel, std::vector<Cast> &out)
{
  out.clear();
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
  // The object's own best lights, as its draw sets them up.
  static std::vector<const LightInfo *> lights;
  manager.chooseObjectLights(object);
  // The best list is copied before clearObjectLights() gives up the choice.
  castingLights(manager.getBestLightList(), lights);
  manager.clearObjectLights();
  // Without a centre only the directional lights can be placed.
  const bool placed = h.centre != nullptr;
  const Point3F centre = placed ? h.centre(object) : Point3F(0.0f, 0.0f, 0.0f);
  const bool multiple = gLightingPrefs.multipleDynamicShadows;
  S32 (*zoneOf)(SceneObject *, U32) = lightingHooks().objectZone;
  // Outdoors: in zone 0 (or in none).
  const bool outdoors = !zoneOf || zoneOf(object, 0) <= 0;
  Point3F blended(0.0f, 0.0f, -1.0f);
  if (!multiple) {
    static std::vector<S32> scores;
    scores.clear();
    // Lights that cast no shadow still take part in the blend.
    for (const LightInfo *light : lights)
      scores.push_back(light->mScore);
    blended = blendedDirection(lights.data(), scores.data(), U32(lights.size()), centre, outdoors);
  }
  for (const LightInfo *light : lights) {
    if (!light->mCastsShadows || (!multiple && !light->isDirectional()))
      continue;
    if (inLightMaps && (light->mType == LightInfo::Vector || light->mType == LightInfo::LKStaticPoint ||
                        light->mType == LightInfo::LKStaticSpot))
      continue;
    Cast cast;
    F32 s = 3.0f;
    // The attenuation at the centre replaces the 3.0 that directional lights start from.
    if (!light->isDirectional() && (!placed || !lightAt(*light, centre, cast.direction, s)))
      continue;
    cast.smoothed = !multiple || light->isDirectional();
    if (!multiple)
      cast.direction = blended;
    else if (light->isDirectional()) {
      // Outdoors the special light's direction is used, unless that light is the default one,
      // which says nothing about the scene's sun; then the light's own direction serves.
      const LightInfo *sun = manager.getSpecialLight(0);
      cast.direction = !outdoors                              ? Point3F(0.0f, 0.0f, -1.0f)
                       : sun == &LightManager::smDefaultLight ? light->mDirection
                                                              : sun->mDirection;
      if (!out.empty())
        s = 3.0f / F32(out.size() + 1);
    }
    if (cast.direction.lenSquared() < 1e-12f)
      continue;
    cast.direction.normalize();
    cast.strength = lightStrength(*light, s);
    // A cast this faint is left out and does not count toward the weakening of the directional
    // one.
    if (cast.strength <= 0.1f)
      continue;
    cast.light = light;
    out.push_back(cast);
    if (!multiple)
      break;
  }
  return U32(out.size());
}

// A nonzero pass keeps the list with its time and cutoff for render(); pass 0 only asks and leaves
// a kept list untouched.
bool lkObjectShadows::drawsAny(SceneObject *object, F32 cutoffLevel, U64 pass)
{
  if (!pass) {
    static std::vector<Cast> casts;
    return shadowLights(object, cutoffLevel, casts) > 0;
  }
  mChosenPass = pass;
  mChosenTime = Platform::getVirtualMilliseconds();
  mChosenCutoff = cutoffLevel;
  return shadowLights(object, cutoffLevel, mChosen) > 0;
}

void lkObjectShadows::render(SceneObject *object, TSShapeInstance *instance, F32 dist, F32 fog, F32 simpleLevel,
                             F32 cutoffLevel, S32 nodeIndex, bool canMove, bool canAnimate, U64 pass)
{
  if (!instance)
    return;
  static std::vector<Cast> fresh;
  // The kept list serves only the same pass, millisecond and cutoff. It is used once: clearing
  // mChosenPass makes a second render() work out its own.
  const bool chosen = pass && pass == mChosenPass && mChosenTime == Platform::getVirtualMilliseconds() &&
                      cutoffLevel == mChosenCutoff;
  mChosenPass = 0;
  const std::vector<Cast> &casts = chosen ? mChosen : fresh;
  const U32 count = chosen ? U32(mChosen.size()) : shadowLights(object, cutoffLevel, fresh);
  if (count == 0)
    return;
  lkShadowHooks &h = hooks();
  const F32 level = h.detailLevel ? h.detailLevel() : 1.0f;
  const U32 now = Platform::getVirtualMilliseconds();
  for (U32 i = 0; i < count; i++) {
    Entry *entry = nullptr;
    // Entries are matched by the light's address alone. The pointer is looked up anew for each
    // cast because push_back() can move the entries.
    for (Entry &e : mShadows)
      if (e.light == casts[i].light)
        entry = &e;
    if (!entry) {
      mShadows.push_back(Entry{casts[i].light, h.create(), now});
      entry = &mShadows.back();
    }
    entry->lastRender = now;
    Point3F direction = casts[i].direction;
    if (casts[i].smoothed) {
      // At most once per interval the direction goes a fifth of the way to its goal, so a change
      // of lights does not make the shadow jump. From (0, 0, -1) toward (1, 0, 0) one step gives
      // (0.2, 0, -0.8), normalized to about (0.24, 0, -0.97). Between steps the last direction is
      // drawn again.
      if (!entry->directionSet || U32(now - entry->lastDirection) >= DirectionInterval) {
        entry->smoothed += (direction - entry->smoothed) * 0.2f;
        if (entry->smoothed.lenSquared() > 1e-12f)
          entry->smoothed.normalize();
        entry->lastDirection = now;
        entry->directionSet = true;
      }
      direction = entry->smoothed;
    }
    lkShadowRequest request;
    request.object = object;
    request.instance = instance;
    request.lightDirection = direction;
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
  // The unsigned difference stays right when the millisecond clock wraps round.
  if (now - gLastPurge < PurgeInterval)
    return;
  gLastPurge = now;
  for (lkObjectShadows *set : allSets())
    for (size_t i = set->mShadows.size(); i-- > 0;)
      if (now - set->mShadows[i].lastRender >= UnusedTime)
        set->dropShadow(i);
}

KV_DECLARE_HOOK_TABLE(lkObjectShadows::hooks(), create, destroy, draw, detailLevel, centre);
