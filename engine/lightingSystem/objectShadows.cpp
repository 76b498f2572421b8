#include "lightingSystem/objectShadows.h"

#include <algorithm>
#include <cmath>

#include "console/core/console.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platform.h"

namespace {
std::vector<lkObjectShadows *> &allSets()
{
  static std::vector<lkObjectShadows *> sets;
  return sets;
}
U32 gLastPurge = 0;
} // namespace

lkShadowHooks &lkObjectShadows::hooks()
{
  static lkShadowHooks table;
  return table;
}

lkObjectShadows::lkObjectShadows() { allSets().push_back(this); }

lkObjectShadows::~lkObjectShadows()
{
  while (!mShadows.empty())
    dropShadow(mShadows.size() - 1);
  std::vector<lkObjectShadows *> &sets = allSets();
  sets.erase(std::remove(sets.begin(), sets.end(), this), sets.end());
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
  return c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
}

U32 lkObjectShadows::castingLights(LightManager &manager, const LightInfo **lights)
{
  U32 count = 0;
  const LightInfo *sun = manager.getSpecialLight(0);
  if (sun != &LightManager::smDefaultLight && sun->mCastsShadows && sun->mType == LightInfo::Vector)
    lights[count++] = sun;
  for (const LightInfo *light : manager.getLights()) {
    if (count >= MaxCastingLights)
      break;
    if (light == sun || !light->mCastsShadows || light->mType != LightInfo::Vector)
      continue;
    lights[count++] = light;
  }
  return count;
}

void lkObjectShadows::render(SceneObject *object, TSShapeInstance *instance, F32 dist, F32 fog, F32 simpleLevel,
                             F32 cutoffLevel, S32 nodeIndex, bool canMove, bool canAnimate)
{
  lkShadowHooks &h = hooks();
  if (!object || !instance || !h.create || !h.draw)
    return;
  if (!Con::getBoolVariable("$pref::LightManager::lkUseDynamicShadows", true))
    return;
  const F32 level = h.detailLevel ? h.detailLevel() : 1.0f;
  if (cutoffLevel > level)
    return;

  const LightInfo *lights[MaxCastingLights];
  const U32 count = castingLights(gClientLightManager(), lights);
  const U32 now = Platform::getVirtualMilliseconds();
  for (U32 i = 0; i < count; i++) {
    Point3F direction = lights[i]->mDirection;
    if (direction.lenSquared() < 1e-12f)
      continue;
    direction.normalize();
    Entry *entry = nullptr;
    for (Entry &e : mShadows)
      if (e.light == lights[i])
        entry = &e;
    if (!entry) {
      mShadows.push_back(Entry{lights[i], h.create(), now});
      entry = &mShadows.back();
    }
    entry->lastRender = now;
    lkShadowRequest request;
    request.object = object;
    request.instance = instance;
    request.lightDirection = direction;
    request.lightStrength = lightStrength(*lights[i]);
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
