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
