#include "lightingSystem/lightInfo.h"

#include "console/simObject.h"

#include <cstring>

LightInfo LightManager::smDefaultLight;

LightInfo *LightManager::getSpecialLight(U32 index)
{
  if (index < SpecialLightCount && mSpecialLights[index])
    return mSpecialLights[index];
  return &smDefaultLight;
}

void LightManager::setSpecialLight(U32 index, LightInfo *light)
{
  if (index < SpecialLightCount)
    mSpecialLights[index] = light;
}

bool LightManager::isLightObject(SimObject *object)
{
  for (AbstractClassRep *rep = object ? object->getClassRep() : nullptr; rep; rep = rep->getParentClass()) {
    if (std::strcmp(rep->getClassName(), "lkLightObject") == 0)
      return true;
  }
  return false;
}

void LightManager::addLight(LightInfo *light)
{
  if (light)
    mLights.push_back(light);
}

void LightManager::addToLightSet(LightSource *source)
{
  removeFromLightSet(source);
  mLightSet.push_back(source);
}

void LightManager::removeFromLightSet(LightSource *source)
{
  for (size_t i = 0; i < mLightSet.size(); ++i)
    if (mLightSet[i] == source) {
      mLightSet.erase(mLightSet.begin() + std::ptrdiff_t(i));
      return;
    }
}

void LightManager::registerLights(bool lightingPass)
{
  resetLights();
  for (LightSource *source : mLightSet)
    source->registerLights(this, lightingPass);
}

LightManager &gClientLightManager()
{
  static LightManager manager;
  return manager;
}
