#include "lightingSystem/lightInfo.h"

#include "console/core/console.h"
#include "console/sim/simObject.h"
#include "platform/platformGL.h"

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

bool LightManager::isBlendedTerrainLighting()
{
  return Con::getBoolVariable("$pref::LightManager::lkBlendedTerrainDynamicLighting") && gGLCaps.hasMultitexture &&
         !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture") && gGLCaps.maxTextureUnits > 2;
}

static bool combineAllowed()
{
  return gGLCaps.hasTexEnvCombine && !Con::getBoolVariable("$pref::OpenGL::disableEXTTexEnvCombine");
}

void LightManager::enableTexEnvScale2()
{
  if (!combineAllowed())
    return;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PREVIOUS);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
}

void LightManager::disableTexEnvScale2()
{
  if (!combineAllowed())
    return;
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}
