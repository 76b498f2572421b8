#include "lightingSystem/lightInfo.h"

#include "console/core/console.h"
#include "console/sim/simObject.h"
#include "platform/platformGL.h"
#include "sim/sceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

LightInfo LightManager::smDefaultLight;

namespace {
// Scene objects take their default lighting category and their light groups from here.
const bool gSceneObjectHooksFilled = [] {
  SceneObjectHooks &hooks = sceneObjectHooks();
  hooks.specialLight = [](LightManager *manager, U32 index) { return manager->getSpecialLight(index); };
  hooks.isLightObject = LightManager::isLightObject;
  return true;
}();
} // namespace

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

void LightManager::addObjectLight(LightInfo *light)
{
  if (light)
    mObjectLights.push_back(light);
}

void LightManager::getAllLights(std::vector<LightInfo *> &out) const
{
  out = mLights;
  out.insert(out.end(), mObjectLights.begin(), mObjectLights.end());
  std::sort(out.begin(), out.end(), std::greater<LightInfo *>());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  out.erase(std::remove(out.begin(), out.end(), nullptr), out.end());
}

static bool isDirectional(const LightInfo &light)
{
  return light.mType == LightInfo::Vector || light.mType == LightInfo::Ambient;
}

S32 LightManager::scoreLight(const LightInfo &light, const Box3F &box, bool staticMode) const
{
  const Point3F centre = box.getCenter();
  const F32 radius = (box.max - centre).len();
  F32 value = 0.0f, colorFactor = 1.0f, weight = 1.0f;
  if (staticMode) {
    const F32 reach = radius + LightingModel::getMaxRadius(light, true);
    if (reach > 0.0f)
      value = mClampF(1.0f - (centre - light.mPos).len() / reach, 0.0f, 1.0f);
  } else if (isDirectional(light)) {
    value = 1.0f;
    colorFactor = 0.346f * (light.mColor.red + light.mAmbient.red) + 0.588f * (light.mColor.green + light.mAmbient.green) +
                  0.07f * (light.mColor.blue + light.mAmbient.blue);
    weight = 6.0f;
  } else {
    colorFactor = 0.3333f * (light.mColor.red + light.mColor.green + light.mColor.blue);
    value = LightingModel::getAttenuation(light, centre);
    weight = light.mAttachedToObject ? 6.0f : 1.0f;
  }
  F32 product = value * colorFactor;
  if (product < 0.0039215f)
    product = 0.0f;
  // A light at the box's centre attenuates by 1 / 0.000001: keep the score
  // within range rather than let it wrap.
  const F32 score = product * weight * 1024.0f;
  return score >= 2147483520.0f ? 0x7FFFFFFF : S32(score);
}

void LightManager::getBestLights(const Box3F &box, U32 maxLights, bool staticMode)
{
  getAllLights(mBestLights);
  for (LightInfo *light : mBestLights)
    light->mScore = scoreLight(*light, box, staticMode);
  std::sort(mBestLights.begin(), mBestLights.end(),
            [](const LightInfo *a, const LightInfo *b) { return a->mScore > b->mScore; });
  U32 kept = 0;
  while (kept < mBestLights.size() && kept < maxLights && mBestLights[kept]->mScore > 0)
    ++kept;
  mBestLights.resize(kept);
}

void LightManager::setupLightsForPoint(const Point3F &point, F32 radius, U32 maxLights)
{
  mObjectLights.clear();
  mBestLights.clear();
  const Point3F r(radius, radius, radius);
  getBestLights(Box3F(point - r, point + r), maxLights, true);
}

void LightManager::resetLights()
{
  clearObjectLights();
  static const F32 black[4] = {0, 0, 0, 0}, white[4] = {1, 1, 1, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  for (S32 i = 7; i >= 0; --i)
    glDisable(GLenum(GL_LIGHT0 + i));
  glDisable(GL_LIGHTING);
}

void LightManager::installGLLights()
{
  const U32 count = std::min<U32>(U32(mBestLights.size()), 8);
  static const F32 none[4] = {0, 0, 0, 0}, white[4] = {1, 1, 1, 1};
  glEnable(GL_LIGHTING);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  // The lights' ambient reaches the object (resetLights takes it away).
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
  for (U32 i = 0; i < count; ++i) {
    glEnable(GLenum(GL_LIGHT0 + i));
    LightingModel::initGLLight(*mBestLights[i], i);
  }
}

void LightManager::setupObjectLights(const Box3F &worldBox, const ColorF &groundLight)
{
  resetLights();
  chooseObjectLights(worldBox, groundLight);
  installGLLights();
}

void LightManager::chooseObjectLights(const Box3F &worldBox, const ColorF &groundLight)
{
  clearObjectLights();
  // A mission without an object sun lights its objects by the sun.
  const LightInfo *sun = getSpecialLight(1);
  if (sun == &smDefaultLight)
    sun = getSpecialLight(0);
  mObjectSunLight = LightInfo();
  mObjectSunLight.mType = LightInfo::Vector;
  mObjectSunLight.mDirection = sun->mDirection;
  mObjectSunLight.mColor = sun->mColor;
  auto lit = [](F32 ambient, F32 ground) {
    const F32 v = ambient * ground * 2.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  };
  mObjectSunLight.mAmbient.set(lit(sun->mAmbient.red, groundLight.red), lit(sun->mAmbient.green, groundLight.green),
                               lit(sun->mAmbient.blue, groundLight.blue), sun->mAmbient.alpha);
  mObjectSunLight.mCastsShadows = sun->mCastsShadows;
  mObjectSunLight.mPos = sun->mDirection * -10000.0f;
  addObjectLight(&mObjectSunLight);
  const S32 maxLights = Con::getIntVariable("$pref::LightManager::lkMaxBestLights", 10);
  getBestLights(worldBox, maxLights > 0 ? U32(maxLights) : 0, false);
}

void LightManager::registerLights(bool lightingPass)
{
  clearFrameLights();
  for (LightSource *source : mLightSet)
    source->registerLights(this, lightingPass);
}

namespace {
LightManager *gEmbeddedClientManager = nullptr;

LightManager &standAloneClientManager()
{
  static LightManager manager;
  return manager;
}
} // namespace

void LightManager::takeLightSet(LightManager &other)
{
  if (&other == this)
    return;
  for (LightSource *source : other.mLightSet)
    addToLightSet(source);
  other.mLightSet.clear();
  other.clearFrameLights();
  for (U32 i = 0; i < SpecialLightCount; ++i) {
    if (other.mSpecialLights[i])
      mSpecialLights[i] = other.mSpecialLights[i];
    other.mSpecialLights[i] = nullptr;
  }
}

void setClientLightManager(LightManager *manager)
{
  LightManager &previous = gClientLightManager();
  gEmbeddedClientManager = manager;
  gClientLightManager().takeLightSet(previous);
}

LightManager &gClientLightManager()
{
  return gEmbeddedClientManager ? *gEmbeddedClientManager : standAloneClientManager();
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

namespace LightingModel {

static F32 quadratic(const LightInfo &light)
{
  return light.mRadius > 0.0f ? 1.0f / (light.mRadius * light.mRadius) : 0.0f;
}

F32 getAttenuation(const LightInfo &light, const Point3F &point)
{
  if (isDirectional(light))
    return 0.5f;
  F32 denominator = quadratic(light) * (point - light.mPos).lenSquared();
  if (!(denominator > 0.000001f))
    denominator = 0.000001f;
  return 1.0f / denominator;
}

F32 getMaxRadius(const LightInfo &light, bool lowThreshold)
{
  if (isDirectional(light))
    return 1000000.0f;
  const F32 x = lowThreshold ? 10.0f : 255.00447f;
  const F32 q = quadratic(light);
  return q > 0.0f ? std::sqrt(x / q) : 0.0f;
}

void glColors(const LightInfo &light, F32 ambient[4], F32 diffuse[4])
{
  diffuse[0] = light.mColor.red, diffuse[1] = light.mColor.green, diffuse[2] = light.mColor.blue, diffuse[3] = 1.0f;
  ambient[0] = light.mAmbient.red, ambient[1] = light.mAmbient.green, ambient[2] = light.mAmbient.blue;
  ambient[3] = 1.0f;
  if (!isDirectional(light)) {
    ambient[0] = ambient[1] = ambient[2] = ambient[3] = 0.0f;
    return;
  }
  // The ambient takes its share of the diffuse.
  const F32 f = mClampF(1.0f - (ambient[0] + ambient[1] + ambient[2]) * 0.33333334f, 0.0f, 1.0f);
  for (U32 i = 0; i < 3; ++i)
    diffuse[i] *= f;
}

void initGLLight(const LightInfo &light, U32 index)
{
  const GLenum gl = GLenum(GL_LIGHT0 + index);
  static const F32 none[4] = {0, 0, 0, 0};
  F32 ambient[4], diffuse[4];
  glColors(light, ambient, diffuse);
  if (isDirectional(light)) {
    const F32 position[4] = {-light.mDirection.x, -light.mDirection.y, -light.mDirection.z, 0.0f};
    glLightfv(gl, GL_POSITION, position);
    glLightfv(gl, GL_DIFFUSE, diffuse);
    glLightfv(gl, GL_AMBIENT, ambient);
    glLightfv(gl, GL_SPECULAR, none);
    glLightf(gl, GL_SPOT_CUTOFF, 180.0f);
    glLightf(gl, GL_CONSTANT_ATTENUATION, 0.0f);
    glLightf(gl, GL_QUADRATIC_ATTENUATION, 0.0f);
    glLightf(gl, GL_LINEAR_ATTENUATION, 1.0f);
    return;
  }
  const F32 position[4] = {light.mPos.x, light.mPos.y, light.mPos.z, 1.0f};
  glLightfv(gl, GL_POSITION, position);
  if (light.mType == LightInfo::Spot) {
    const F32 direction[4] = {-light.mDirection.x, -light.mDirection.y, -light.mDirection.z, 0.0f};
    glLightfv(gl, GL_SPOT_DIRECTION, direction);
  }
  glLightfv(gl, GL_DIFFUSE, diffuse);
  glLightfv(gl, GL_AMBIENT, ambient);
  glLightfv(gl, GL_SPECULAR, none);
  glLightf(gl, GL_SPOT_CUTOFF, light.mType == LightInfo::Spot ? 45.0f : 180.0f);
  glLightf(gl, GL_CONSTANT_ATTENUATION, 0.0f);
  glLightf(gl, GL_QUADRATIC_ATTENUATION, quadratic(light));
  glLightf(gl, GL_LINEAR_ATTENUATION, 0.0f);
}

} // namespace LightingModel
