/*
 * Gathers the frame's lights, ranks them for an object, point or box, and loads the winners into
 * GL. registerLights rebuilds the frame list from the light set; the choose calls add one object's
 * own lights, scoreLight rates the candidates and getBestLights fills mBestLights, which
 * installGLLights reads. Both light lists share a version counter that tells allLights when its
 * merged copy is stale. A draw sits between setupObjectLights and resetLights, because the object
 * sun is a single record rebuilt for each object. The rest binds preferences, hands the client's
 * light set between managers, sets texture environments, filters relit boxes and coarsens light
 * maps.
 */
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/lightMap.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "console/sim/simBase.h"
#include "console/sim/simObject.h"
#include "core/crc.h"
#include "lightingSystem/lightingModels.h"
#include "platform/platformGL.h"
#include "sim/netConnection.h"
#include "sim/sceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include "platform/hookList.h"

// Doubles as the mark for "no light set": callers compare the pointer from getSpecialLight with
// this address, so it must stay one shared object and not be copied.
LightInfo LightManager::smDefaultLight;
ColorF LightManager::smSelfIlluminationColor(0.0f, 0.0f, 0.0f, 1.0f);
bool LightManager::smAdaptiveSelfIllumination = false;
bool LightManager::smCustomAmbientLighting = false;
LightingStats gLightingStats;

LightingHooks &lightingHooks()
{
  // Built on first use, so that start-up code in another source file can fill slots whatever order
  // static objects are constructed in.
  static LightingHooks hooks;
  return hooks;
}

namespace {
// Scene objects take their default lighting category and their light groups from here.
const bool gSceneObjectHooksFilled = [] {
  // Runs during static initialisation; the constant exists only to trigger it.
  SceneObjectHooks &hooks = sceneObjectHooks();
  hooks.specialLight = [](LightManager *manager, U32 index) { return manager->getSpecialLight(index); };
  hooks.isLightObject = LightManager::isLightObject;
  return true;
}();

enum { InteriorObjectType = 0x80 };
} // namespace

// ---- the record ----------------------------------------------------------------

U32 LightInfo::hash() const
{
  // Fields are fed one at a time in a fixed order, so reordering these lines changes every hash.
  // mScore and mZoneLookups take part too: the same light can hash differently after another
  // best-light selection.
  U32 crc = InitialCRC;
  auto add = [&crc](const void *data, size_t size) { crc = calculateCrc(data, S32(size), crc); };
  auto addBool = [&add](bool b) {
    // A bool goes in as one byte holding 0 or 1, independent of how the compiler stores it.
    const U8 v = b ? 1 : 0;
    add(&v, 1);
  };
  const S32 type = mType;
  add(&type, sizeof(type));
  add(&mPos, sizeof(F32) * 3);
  add(&mDirection, sizeof(F32) * 3);
  add(&mColor, sizeof(F32) * 4);
  add(&mAmbient, sizeof(F32) * 4);
  add(&mRadius, sizeof(mRadius));
  add(&mScore, sizeof(mScore));
  addBool(mAffectTerrain);
  add(&mSpotAngle, sizeof(mSpotAngle));
  addBool(mAttachedToObject);
  addBool(mCastsShadows);
  addBool(mDiffuseRestrictZone);
  addBool(mAmbientRestrictZone);
  add(mZones, sizeof(mZones));
  add(&mLocalAmbientAmount, sizeof(mLocalAmbientAmount));
  addBool(mSmoothSpotLight);
  addBool(mDoubleSidedAmbient);
  addBool(mFromParticleSystem);
  // A null name and an empty one hash alike. The closing zero byte is included, so the end of the
  // name is marked and its text cannot run into the field that follows.
  const char *model = mLightingModelName ? mLightingModelName : "";
  add(model, std::strlen(model) + 1);
  addBool(mUseNormals);
  for (U32 i = 0; i < 16; ++i) {
    const F32 m = mLightingTransform.m[i];
    add(&m, sizeof(m));
  }
  const F32 plane[4] = {mSpotPlane.x, mSpotPlane.y, mSpotPlane.z, mSpotPlane.d};
  add(plane, sizeof(plane));
  add(&mZoneLookups, sizeof(mZoneLookups));
  addBool(mRegisteredByLightObject);
  return crc;
}

// ---- preferences -----------------------------------------------------------------

LightingPrefs gLightingPrefs;

namespace {
// Binds a variable to its field: the field takes its default, or the text a
// script gave the variable before it was bound, read as the field's type.
template <class T> void bindPreference(const char *name, S32 type, T &field, const T &value)
{
  // The text is copied before the field is overwritten, because each LightManager constructed
  // binds again and the variable may already be tied to this very field. Setting the text back
  // after addVariable lets the console convert it to the field's type.
  const char *text = Con::getVariable(name);
  const std::string before = text ? text : "";
  field = value;
  Con::addVariable(name, type, &field);
  if (!before.empty())
    Con::setVariable(name, before.c_str());
}

S32 maxBestLights() { return gLightingPrefs.maxBestLights; }
} // namespace

LightManager::LightManager() { consoleInit(); }

void LightManager::consoleInit()
{
  // Until a later call finds the console active, the fields keep the defaults declared in
  // LightingPrefs.
  if (!Con::isActive())
    return; // no console yet
  const LightingPrefs d;
  LightingPrefs &p = gLightingPrefs;
  bindPreference("$pref::LightManager::lkDynamicParticleSystemLighting", TypeBool, p.dynamicParticleSystemLighting,
                 d.dynamicParticleSystemLighting);
  bindPreference("$pref::LightManager::lkBlendedTerrainDynamicLighting", TypeBool, p.blendedTerrainDynamicLighting,
                 d.blendedTerrainDynamicLighting);
  bindPreference("$pref::LightManager::lkMaxBestLights", TypeS32, p.maxBestLights, d.maxBestLights);
  bindPreference("$pref::LightManager::lkLightingProfileQuality", TypeS32, p.lightingProfileQuality,
                 d.lightingProfileQuality);
  bindPreference("$pref::LightManager::lkLightingProfileAllowShadows", TypeBool, p.lightingProfileAllowShadows,
                 d.lightingProfileAllowShadows);
  bindPreference("$pref::LightManager::lkUseDynamicShadows", TypeBool, p.useDynamicShadows, d.useDynamicShadows);
  bindPreference("$pref::LightManager::lkDynamicShadowQuality", TypeS32, p.dynamicShadowQuality,
                 d.dynamicShadowQuality);
  bindPreference("$pref::LightManager::lkMultipleDynamicShadows", TypeBool, p.multipleDynamicShadows,
                 d.multipleDynamicShadows);
  bindPreference("$LightManager::lkInGUIEditor", TypeBool, p.inGUIEditor, d.inGUIEditor);
  bindPreference("$pref::Interior::lkDetailMaps", TypeBool, p.detailMaps, d.detailMaps);
  RelightFilter::consoleInit();
}

void RelightFilter::consoleInit()
{
  if (!Con::isActive())
    return;
  const LightingPrefs d;
  LightingPrefs &p = gLightingPrefs;
  bindPreference("$SceneLighting::lkFilterRelight", TypeBool, p.filterRelight, d.filterRelight);
  bindPreference("$SceneLighting::lkFilterRelightVisible", TypeBool, p.filterRelightVisible, d.filterRelightVisible);
  bindPreference("$SceneLighting::lkFilterRelightByDistance", TypeBool, p.filterRelightByDistance,
                 d.filterRelightByDistance);
  bindPreference("$SceneLighting::lkFilterRelightByDistanceRadius", TypeF32, p.filterRelightByDistanceRadius,
                 d.filterRelightByDistanceRadius);
  bindPreference("$SceneLighting::lkFilterRelightByDistancePosition", TypePoint3F,
                 p.filterRelightByDistancePosition, d.filterRelightByDistancePosition);
}

// ---- special lights, lists and the light set ------------------------------------------

LightInfo *LightManager::getSpecialLight(U32 index)
{
  // The result is never null: an index of 4 or more and an empty slot both give the default light.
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
  // Walks from the object's own class up through its parents and compares names, so derived
  // classes match without their headers being needed here. A null object starts with a null rep
  // and gives false.
  for (AbstractClassRep *rep = object ? object->getClassRep() : nullptr; rep; rep = rep->getParentClass()) {
    if (std::strcmp(rep->getClassName(), "lkLightObject") == 0)
      return true;
  }
  return false;
}

void LightManager::addLight(LightInfo *light)
{
  if (light) {
    mLights.push_back(light);
    // Any change to the list must move the version on, or allLights keeps returning its old merged
    // copy.
    ++mLightsVersion;
  }
}

namespace {
// The sim set "LightSet" while the sim is up.
SimSet *simLightSet() { return Sim::getRootGroup() ? Sim::getLightSet() : nullptr; }
} // namespace

void LightManager::addToLightSet(LightSource *source)
{
  // Removing first keeps each source in the list once; adding a member again moves it to the end.
  // A source that is not yet registered with the sim joins mLightSet only, and registerLights
  // still reaches it in its second loop.
  removeFromLightSet(source);
  mLightSet.push_back(source);
  // Registered objects are members of the sim set too, which frames walk.
  if (SimObject *object = dynamic_cast<SimObject *>(source))
    if (SimSet *set = simLightSet(); set && object->isProperlyAdded())
      set->addObject(object);
}

void LightManager::removeFromLightSet(LightSource *source)
{
  // The source must still be a live object here, since dynamic_cast reads its runtime type.
  if (SimObject *object = dynamic_cast<SimObject *>(source))
    if (SimSet *set = simLightSet())
      set->removeObject(object);
  for (size_t i = 0; i < mLightSet.size(); ++i)
    if (mLightSet[i] == source) {
      mLightSet.erase(mLightSet.begin() + std::ptrdiff_t(i));
      return;
    }
}

void LightManager::addObjectLight(LightInfo *light)
{
  if (light) {
    mObjectLights.push_back(light);
    ++mLightsVersion;
  }
}

void LightManager::getAllLights(std::vector<LightInfo *> &out) const { out = allLights(); }

// Returns a reference to the cache, which the next call after a list change rewrites. The versions
// start at 1 and 0, so the first call builds it.
const std::vector<LightInfo *> &LightManager::allLights() const
{
  // The lists have not changed since the last call: its answer stands.
  if (mAllLightsVersion != mLightsVersion) {
    mAllLights = mLights;
    mAllLights.insert(mAllLights.end(), mObjectLights.begin(), mObjectLights.end());
    // Whole pointers, highest first: a light in both lists collapses into one.
    std::sort(mAllLights.begin(), mAllLights.end(), std::greater<LightInfo *>());
    // std::unique drops only neighbouring duplicates, which is why the sort by address has to come
    // first.
    mAllLights.erase(std::unique(mAllLights.begin(), mAllLights.end()), mAllLights.end());
    mAllLights.erase(std::remove(mAllLights.begin(), mAllLights.end(), nullptr), mAllLights.end());
    mAllLightsVersion = mLightsVersion;
  }
  return mAllLights;
}

void LightManager::registerLights(bool lightingPass)
{
  // The lists hold bare pointers, so last frame's entries go before the sources are asked again.
  // mBestLights is left alone; the next selection replaces it.
  clearFrameLights();
  if (!mObjectLights.empty())
    ++mLightsVersion;
  mObjectLights.clear();
  // The suns fill their slots again as they register.
  for (LightInfo *&special : mSpecialLights)
    special = nullptr;
  // The members of "LightSet" in set order, then sources that are no
  // member of it.
  std::vector<LightSource *> walked;
  if (SimSet *set = simLightSet()) {
    // The sim set is shared by all managers, so a member counts only if it is also in this
    // manager's mLightSet. The set supplies the order, mLightSet the membership.
    for (SimObject *member : *set)
      if (LightSource *source = dynamic_cast<LightSource *>(member))
        if (std::find(mLightSet.begin(), mLightSet.end(), source) != mLightSet.end())
          walked.push_back(source);
  }
  const size_t fromSet = walked.size();
  // Only the first fromSet entries are searched: mLightSet holds no source twice, so the ones
  // appended here need no check. The iterators are taken afresh on each pass because push_back may
  // move the storage.
  for (LightSource *source : mLightSet)
    if (std::find(walked.begin(), walked.begin() + std::ptrdiff_t(fromSet), source) ==
        walked.begin() + std::ptrdiff_t(fromSet))
      walked.push_back(source);
  // Sources are called from the separate copy, so one that joins or leaves the light set inside
  // registerLights does not upset a running loop.
  for (LightSource *source : walked)
    source->registerLights(this, lightingPass);
}

// ---- scoring and selection -----------------------------------------------------------

void LightManager::setZoneFilter(bool enable, SceneObject *object)
{
  // Starts from "inactive" so that each early return leaves a clean state. With the filter active
  // and both zones at -2, a light with mDiffuseRestrictZone scores 0 for this object.
  mZoneFilterActive = false;
  mZoneFilter[0] = mZoneFilter[1] = -2;
  if (!enable || !object || (object->getTypeMask() & InteriorObjectType))
    return;
  mZoneFilterActive = true;
  if (S32 (*zoneOf)(SceneObject *, U32) = lightingHooks().objectZone)
    for (U32 i = 0; i < 2 && i < object->getNumCurrZones(); ++i) {
      const S32 zone = zoneOf(object, i);
      // Negative zones become -2, which cannot equal the -1 of an unset LightInfo zone. An object
      // in zone 5 alone gives {5, -2}: a restricted light with zones {5, -1} stays, one with {3,
      // -1} drops out.
      mZoneFilter[i] = zone < 0 ? -2 : zone;
    }
}

S32 LightManager::scoreLight(LightInfo &light, const Box3F &box, bool staticMode) const
{
  // The box is turned into its enclosing sphere: centre and half diagonal. A box from (0,0,0) to
  // (2,2,2) gives centre (1,1,1) and radius about 1.73.
  const Point3F centre = box.getCenter();
  return scoreLight(light, box, centre, (box.max - centre).len(), lkLightingModels::find(light.mLightingModelName),
                    staticMode);
}

S32 LightManager::scoreLight(LightInfo &light, const Box3F &box, const Point3F &centre, F32 radius,
                             lkLightingModel *model, bool staticMode) const
{
  // Applies in both modes and comes first, so an excluded light costs no model call. Lights
  // without mDiffuseRestrictZone pass whatever their zones are.
  if (mZoneFilterActive && light.mDiffuseRestrictZone) {
    const bool first = mZoneFilter[0] >= 0 && light.inZones(mZoneFilter[0]);
    const bool second = mZoneFilter[1] >= 0 && light.inZones(mZoneFilter[1]);
    if (!first && !second)
      return 0;
  }
  F32 value = 0.0f, colorFactor = 1.0f, weight = 1.0f;
  if (staticMode) {
    // getMaxRadius takes no light, so setState has to name it first; resetState then releases the
    // model, which lights share. With box radius 10, light radius 30 and distance 10, reach is 40,
    // value 0.75 and the score 768. Colour and weight stay 1 in this mode.
    model->setState(&light);
    const F32 reach = radius + model->getMaxRadius(true, false);
    model->resetState();
    if (reach > 0.0f)
      value = mClampF(1.0f - (centre - light.mPos).len() / reach, 0.0f, 1.0f);
  } else {
    if (light.isSpot()) {
      bool inFront = false;
      // The three low bits of corner pick max or min per axis: 5 is max x, min y, max z. One
      // corner in front is enough. If all eight are behind, the whole box is, since a box is
      // convex.
      for (U32 corner = 0; corner < 8 && !inFront; ++corner) {
        const Point3F p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                        (corner & 4) ? box.max.z : box.min.z);
        inFront = light.mSpotPlane.distToPlane(p) > -0.005f;
      }
      if (!inFront)
        return 0;
    }
    if (light.isDirectional()) {
      // Distance plays no part for Vector and Ambient lights. Diffuse and ambient are added before
      // weighting, so white diffuse with black ambient gives 1.004 * 6 * 1024, a score of 6168.
      value = 1.0f;
      colorFactor = 0.346f * (light.mColor.red + light.mAmbient.red) +
                    0.588f * (light.mColor.green + light.mAmbient.green) + 0.07f * (light.mColor.blue + light.mAmbient.blue);
      weight = 6.0f;
    } else {
      // Point and spot lights count their plain colour average without ambient; particle lights
      // count a flat 0.5 whatever their colour.
      colorFactor = light.mFromParticleSystem ? 0.5f
                                              : 0.3333f * (light.mColor.red + light.mColor.green + light.mColor.blue);
      model->setState(&light);
      value = model->getAttenuation(&light, centre);
      model->resetState();
      // Attached lights outrank static ones, and those outrank the others, at equal brightness:
      // white light at attenuation 0.5 scores 3071, 2047 and 511 in turn.
      weight = light.mAttachedToObject ? 6.0f
               : (light.mType == LightInfo::LKStaticPoint || light.mType == LightInfo::LKStaticSpot) ? 4.0f
                                                                                                    : 1.0f;
    }
  }
  // The cut comes before the weight, so a high weight cannot rescue a faint light: 0.003 becomes 0
  // even for an attached one. Negative products go to 0 as well. The smallest score that survives
  // is 4.
  F32 product = value * colorFactor;
  if (product < 0.0039215f)
    product = 0.0f;
  // A light at the box's centre attenuates by 1 / 0.000001: keep the score
  // within range rather than let it wrap.
  const F32 score = product * weight * 1024.0f;
  // Converting a float of 2^31 or more to S32 is undefined, and 2147483520 is the largest float
  // below that. An attenuation of 1000000 with weight 4 gives about 4.1 billion and is held at the
  // maximum; several such lights then tie.
  return score >= 2147483520.0f ? 0x7FFFFFFF : S32(score);
}

void LightManager::getBestLights(const Box3F &box, U32 maxLights, bool staticMode)
{
  // The box's sphere once for all lights; lights naming one model in a row
  // share its lookup.
  const Point3F centre = box.getCenter();
  const F32 radius = (box.max - centre).len();
  // Starts with the model of the null name, so lights without a name need no further lookup. Names
  // are compared by pointer; a different pointer to equal text would only cost one more lookup.
  StringTableEntry modelName = nullptr;
  lkLightingModel *model = lkLightingModels::find(modelName);
  // Only lights above 0 are ranked, and only as far as the cut. Unless two
  // of the kept (or the last kept and the first left out) score the same,
  // the list is what the whole sort below makes of all of them.
  const std::vector<LightInfo *> &all = allLights();
  mRanked.clear();
  for (LightInfo *light : all) {
    if (light->mLightingModelName != modelName) {
      modelName = light->mLightingModelName;
      model = lkLightingModels::find(modelName);
    }
    // The score is stored in every light, zeros included, because the full sort further down reads
    // mScore and not mRanked.
    light->mScore = scoreLight(*light, box, centre, radius, model, staticMode);
    if (light->mScore > 0)
      mRanked.push_back({light->mScore, light});
  }
  // One light beyond the cut is ranked as well, to notice a tie across it. With maxLights 2 and
  // scores 900, 700, 700, keep is 2 and ranked 3, so the equal pair is found; with 900, 700, 300
  // the short list stands.
  const size_t keep = std::min<size_t>(mRanked.size(), maxLights);
  const size_t ranked = std::min(keep + 1, mRanked.size());
  std::partial_sort(mRanked.begin(), mRanked.begin() + std::ptrdiff_t(ranked), mRanked.end(),
                    [](const auto &a, const auto &b) { return a.first > b.first; });
  bool tied = false;
  // Written as i + 1 < ranked because ranked is unsigned and can be 0, where ranked - 1 would
  // wrap.
  for (size_t i = 0; i + 1 < ranked && !tied; ++i)
    tied = mRanked[i].first == mRanked[i + 1].first;
  if (!tied) {
    mBestLights.resize(keep);
    for (size_t i = 0; i < keep; ++i)
      mBestLights[i] = mRanked[i].second;
    return;
  }
  // Equal scores: their order is the whole sort's.
  mBestLights = all;
  // std::sort is not stable, so the order among equal scores depends on the whole input. That is
  // why all the lights go in here, even those at 0.
  std::sort(mBestLights.begin(), mBestLights.end(),
            [](const LightInfo *a, const LightInfo *b) { return a->mScore > b->mScore; });
  U32 kept = 0;
  // The lights at 0 sit at the tail after the sort, so the first of them ends the count.
  while (kept < mBestLights.size() && kept < maxLights && mBestLights[kept]->mScore > 0)
    ++kept;
  mBestLights.resize(kept);
}

void LightManager::setupLightsForPoint(const Point3F &point, F32 radius, U32 maxLights, SceneObject *object)
{
  // The point becomes a cube with half side radius, and scoring then takes the cube's enclosing
  // sphere: a radius of 10 is scored as about 17.3.
  const Point3F r(radius, radius, radius);
  setupLightsForBox(object, Box3F(point - r, point + r), maxLights);
}

void LightManager::setupLightsForBox(SceneObject *object, const Box3F &box, U32 maxLights)
{
  // The terrain and interiors read the best lists themselves; no GL light
  // is touched here.
  mZoneFilterActive = false;
  mZoneFilter[0] = mZoneFilter[1] = -2;
  // Drops the previous object's sun and attached lights, which would otherwise compete in this
  // selection.
  clearObjectLights();
  // Must come before getBestLights, which reads the filter through scoreLight. A null object
  // leaves it inactive.
  setZoneFilter(true, object);
  getBestLights(box, maxLights, true);
}

// ---- GL lights ------------------------------------------------------------------------

void LightManager::resetLights()
{
  mZoneFilterActive = false;
  mZoneFilter[0] = mZoneFilter[1] = -2;
  clearObjectLights();
  static const F32 black[4] = {0, 0, 0, 0}, white[4] = {1, 1, 1, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  // All eight are switched off, since the number installed is not remembered.
  for (S32 i = 7; i >= 0; --i)
    glDisable(GLenum(GL_LIGHT0 + i));
  glDisable(GL_LIGHTING);
}

void LightManager::installGLLights()
{
  // The list may be longer than the GL lights in use: with the default lkMaxBestLights of 10, the
  // two lowest ranked are not loaded. The list is best first, so GL light 0 gets the highest
  // score.
  const U32 count = std::min<U32>(U32(mBestLights.size()), 8);
  static const F32 none[4] = {0, 0, 0, 0}, white[4] = {1, 1, 1, 1};
  glEnable(GL_LIGHTING);
  // GL starts with a global ambient of 0.2, which would brighten everything on top of the chosen
  // lights.
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  // The lights' ambient reaches the object (resetLights takes it away).
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
  for (U32 i = 0; i < count; ++i) {
    lkLightingModel *model = lkLightingModels::find(mBestLights[i]->mLightingModelName);
    // initGLLight is given only the GL light's index, so the model must already hold the light.
    model->setState(mBestLights[i]);
    glEnable(GLenum(GL_LIGHT0 + i));
    model->initGLLight(i);
    model->resetState();
  }
}

void LightManager::setSelfIllumination(const LightInfo &light, const ColorF &diffuse, const ColorF &ambient)
{
  // The flag is a copy made by chooseObjectLights for the object being set up, so that call has to
  // come before the lights load. While it is set, the object's own colour is not replaced.
  if (smCustomAmbientLighting)
    return;
  if (light.mType == LightInfo::Vector)
    smSelfIlluminationColor.set(diffuse.red, diffuse.green, diffuse.blue, 1.0f);
  else if (light.mType == LightInfo::Ambient)
    smSelfIlluminationColor.set(ambient.red, ambient.green, ambient.blue, 1.0f);
}

void LightManager::addAttachedLights(SceneObject *object)
{
  LightInfo *(*attached)(SimObject *) = lightingHooks().attachedLight;
  NetConnection *server = NetConnection::getConnectionToServer();
  // The light ids are ghost ids, which mean something only on the connection to the server;
  // without it no attached light can be found.
  if (!attached || !server || !object)
    return;
  for (S32 ghost : object->getLightIds()) {
    if (LightInfo *light = attached(server->resolveGhost(ghost))) {
      // Has to be set before getBestLights runs, as scoreLight gives the weight of 6 by this flag.
      // If the light is also in the frame's list, allLights merges the two entries.
      light->mAttachedToObject = true;
      addObjectLight(light);
    }
  }
}

// Alpha is scaled along with the colour.
static ColorF scaled(const ColorF &c, F32 k) { return ColorF(c.red * k, c.green * k, c.blue * k, c.alpha * k); }

void LightManager::setupObjectLights(SceneObject *object)
{
  // Order matters: the reset switches off lights left from an earlier draw, and the install reads
  // the list that the choice has just filled.
  resetLights();
  chooseObjectLights(object);
  installGLLights();
}

void LightManager::chooseObjectLights(SceneObject *object)
{
  mZoneFilterActive = false;
  mZoneFilter[0] = mZoneFilter[1] = -2;
  clearObjectLights();
  S32 (*zoneOf)(SceneObject *, U32) = lightingHooks().objectZone;
  bool outdoors = false;
  // One reference to zone 0 is enough to count as outdoors. Without the objectZone hook the object
  // counts as indoors.
  for (U32 i = 0; zoneOf && i < object->getNumCurrZones(); ++i)
    outdoors = outdoors || zoneOf(object, i) == 0;
  const bool receiveSun = object->receiveSunLight;
  const bool customAmbient = object->useCustomAmbientLighting;
  const bool customForSelf = object->customAmbientSelfIllumination;
  // Copied to the static flag for setSelfIllumination, which has no access to the object.
  smCustomAmbientLighting = customAmbient;
  ColorF sample(0, 0, 0, 0);
  ColorF selfIllum = scaled(object->customAmbientLighting, 0.5f);
  const LightInfo *sun = object->getLightingCategory(this);
  // The fallbacks run from the category light to special light 1, then 0, and end at the default
  // light, so sun is never null below.
  if (!sun)
    sun = getSpecialLight(1);
  // A mission without an object sun lights its objects by the sun.
  if (sun == &smDefaultLight)
    sun = getSpecialLight(0);
  object->sampleGroundLight(sample);
  {
    // A member and not a local, because addObjectLight keeps the pointer and the lists use it
    // after this function returns.
    LightInfo &o = mObjectSunLight;
    o = LightInfo();
    // Black is the result when no branch below applies. Such a light scores 0 and getBestLights
    // leaves it out.
    o.mColor = o.mAmbient = ColorF(0, 0, 0, 0);
    o.mRadius = 0.0f;
    o.mSpotAngle = 0.0f;
    o.mUseNormals = false;
    o.mType = LightInfo::Ambient;
    o.mDirection.set(0, 0, -1);
    o.mCastsShadows = sun->mCastsShadows;
    o.mZones[0] = o.mZones[1] = 0;
    // The first match wins: ground sample, custom ambient, sun, light map alone. A ground sample
    // of 0.6 is split into 0.3 diffuse and 0.3 ambient, so a surface facing the light gets 0.6 and
    // one facing away 0.3.
    if (object->mDirectionalGroundLight) {
      if (outdoors) {
        o.mType = LightInfo::Vector;
        o.mDirection = sun->mDirection;
      }
      o.mColor = o.mAmbient = scaled(sample, 0.5f);
    } else if (customAmbient && !customForSelf) {
      // Reaching this test means the custom branch failed, so receiveSun decides. Indoors the
      // light stays a Vector light but keeps the straight-down direction set above.
      o.mColor = o.mAmbient = scaled(object->customAmbientLighting, 0.5f);
    } else if (receiveSun && (!customAmbient || customForSelf)) {
      o.mType = LightInfo::Vector;
      if (outdoors)
        o.mDirection = sun->mDirection;
      // The light-map sample replaces only the diffuse part; the ambient still comes from the sun.
      o.mColor = object->receiveLMLighting ? scaled(sample, 0.8f) : sun->mColor;
      o.mAmbient = sun->mAmbient;
    } else if (object->receiveLMLighting) {
      o.mColor = o.mAmbient = scaled(sample, 0.5f);
    }
    // A selected object, or the one under the mouse, stands out.
    if (object->getSelectionFlags() != 0) {
      // Added before self-illumination is worked out, so the highlight shows there too. It also
      // lifts an otherwise black light to a score of 1542, which brings it into the selection.
      o.mAmbient.red += 0.25f;
      o.mAmbient.green += 0.25f;
      o.mAmbient.blue += 0.25f;
    }
    // Otherwise selfIllum keeps half the custom ambient colour. The clamp is needed here because
    // the sum, with the highlight on top, can pass 1.
    if (!customAmbient)
      selfIllum.set(mClampF(o.mAmbient.red + o.mColor.red, 0, 1), mClampF(o.mAmbient.green + o.mColor.green, 0, 1),
                    mClampF(o.mAmbient.blue + o.mColor.blue, 0, 1), mClampF(o.mAmbient.alpha + o.mColor.alpha, 0, 1));
    // Needs the final direction: the light is placed 10000 units back along its travel, so (0, 0,
    // -1) gives a position of (0, 0, 10000).
    o.mPos = o.mDirection * -10000.0f;
    addObjectLight(&o);
  }
  addAttachedLights(object);
  smAdaptiveSelfIllumination = object->useAdaptiveSelfIllumination;
  // Set before the GL lights load. A model that calls setSelfIllumination while loading replaces
  // this colour, unless the object has custom ambient lighting.
  if (smAdaptiveSelfIllumination)
    smSelfIlluminationColor = selfIllum;
  setZoneFilter(true, object);
  const S32 maxLights = maxBestLights();
  // A negative preference counts as 0; cast directly, -1 would become 4294967295 and lift the
  // limit.
  getBestLights(object->getWorldBox(), maxLights > 0 ? U32(maxLights) : 0, false);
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
  // Uses the same member record as the object version, so the sun of the object set up before is
  // gone from here on.
  mObjectSunLight = LightInfo();
  mObjectSunLight.mType = LightInfo::Vector;
  mObjectSunLight.mDirection = sun->mDirection;
  mObjectSunLight.mColor = sun->mColor;
  auto lit = [](F32 ambient, F32 ground) {
    // Ambient 0.4 under ground light 1 gives 0.8, while 0.8 under 0.9 comes to 1.44 and is held at
    // 1. Alpha is taken from the sun unscaled.
    const F32 v = ambient * ground * 2.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  };
  mObjectSunLight.mAmbient.set(lit(sun->mAmbient.red, groundLight.red), lit(sun->mAmbient.green, groundLight.green),
                               lit(sun->mAmbient.blue, groundLight.blue), sun->mAmbient.alpha);
  mObjectSunLight.mCastsShadows = sun->mCastsShadows;
  mObjectSunLight.mPos = sun->mDirection * -10000.0f;
  addObjectLight(&mObjectSunLight);
  const S32 maxLights = maxBestLights();
  getBestLights(worldBox, maxLights > 0 ? U32(maxLights) : 0, false);
}

// ---- the client's manager ---------------------------------------------------------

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
  // Taking from itself would change mLightSet while the loop walks it, and then empty it.
  if (&other == this)
    return;
  for (LightSource *source : other.mLightSet)
    addToLightSet(source);
  // Cleared directly and not through removeFromLightSet, which would also take the objects out of
  // the shared sim set they were just added to.
  other.mLightSet.clear();
  other.clearFrameLights();
  for (U32 i = 0; i < SpecialLightCount; ++i) {
    // Empty slots in the other manager do not wipe lights already set here. The other's slots are
    // emptied, so each pointer has one holder after the move.
    if (other.mSpecialLights[i])
      mSpecialLights[i] = other.mSpecialLights[i];
    other.mSpecialLights[i] = nullptr;
  }
}

void setClientLightManager(LightManager *manager)
{
  // The old manager has to be fetched before the pointer changes, and must still be alive for the
  // move. Passing null returns the light set to the stand-alone manager.
  LightManager &previous = gClientLightManager();
  gEmbeddedClientManager = manager;
  gClientLightManager().takeLightSet(previous);
}

LightManager &gClientLightManager()
{
  return gEmbeddedClientManager ? *gEmbeddedClientManager : standAloneClientManager();
}

// ---- capability tests and texture environments ----------------------------------------

static bool multitextureAllowed(S32 moreUnitsThan)
{
  // The comparison is strict: blended terrain passes 2 and so needs at least 3 texture units,
  // detail maps pass 3 and need 4.
  return gGLCaps.hasMultitexture && !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture") &&
         gGLCaps.maxTextureUnits > moreUnitsThan;
}

bool LightManager::isBlendedTerrainLighting()
{
  return gLightingPrefs.blendedTerrainDynamicLighting && multitextureAllowed(2);
}

bool LightManager::useDetailMaps()
{
  return gLightingPrefs.detailMaps && multitextureAllowed(3);
}

static bool combineAllowed()
{
  return gGLCaps.hasTexEnvCombine && !Con::getBoolVariable("$pref::OpenGL::disableEXTTexEnvCombine");
}

void LightManager::enableTexEnvScale2()
{
  if (!combineAllowed())
    return;
  // The unit multiplies its texture with the colour from the unit before. With the scale of 2, a
  // texel of 0.5 leaves that colour as it was: 0.5 * 0.8 * 2 is 0.8. Results above 1 are clamped
  // by GL, and alpha is not doubled.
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
  // The scale is stored apart from the environment mode, so changing the mode alone would leave 2
  // waiting for the next use of GL_COMBINE.
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// ---- the relight filter, statistics and lexel spreading ---------------------------------

bool RelightFilter::isValid(const Box3F &box, bool force)
{
  const LightingPrefs &p = gLightingPrefs;
  // With force the two switches are ignored and the distance test is made anyway; the outline
  // drawing uses that to show the filter's range while the filter is off.
  if (!(p.filterRelight && p.filterRelightByDistance) && !force)
    return true;
  if (!p.filterRelightVisible)
    return false;
  // The camera stays at the origin if no hook is there or the hook writes nothing.
  Point3F camera(0, 0, 0);
  if (lightingHooks().editorCameraPosition)
    lightingHooks().editorCameraPosition(camera);
  const F32 r = p.filterRelightByDistanceRadius;
  // The range is a cube and not a sphere: with a radius of 60, a box near (59, 59, 59) from the
  // camera still passes at a distance of about 102.
  const Box3F around(camera - Point3F(r, r, r), camera + Point3F(r, r, r));
  return box.isOverlapped(around);
}

void RelightFilter::renderObjects(SimObject *editor)
{
  // The callback captures nothing, so that it can convert to a plain function pointer; the editor
  // travels through the void pointer instead. The key lives on this stack frame and is valid only
  // until this function returns.
  struct Key {
    SimObject *editor;
  } key{editor};
  gServerContainer.findAllObjects(
      InteriorObjectType,
      [](SceneObject *object, void *k) {
        SimObject *ed = static_cast<Key *>(k)->editor;
        const LightingHooks &hooks = lightingHooks();
        if (hooks.editorIgnoresClass && hooks.editorIgnoresClass(ed, object))
          return;
        if (RelightFilter::isValid(object->getWorldBox(), true) && hooks.editorDrawBox)
          hooks.editorDrawBox(ed, object->getWorldBox(), ColorI(255, 0, 255, 255));
      },
      &key);
}

void LightManager::renderEditorLightBoxes(SimObject *editor)
{
  struct Key {
    SimObject *editor;
  } key{editor};
  // The same walk as RelightFilter::renderObjects, except that the drawing hook gets the object
  // itself and not its world box.
  gServerContainer.findAllObjects(
      0x80,
      [](SceneObject *object, void *k) {
        SimObject *ed = static_cast<Key *>(k)->editor;
        const LightingHooks &hooks = lightingHooks();
        if (hooks.editorIgnoresClass && hooks.editorIgnoresClass(ed, object))
          return;
        if (RelightFilter::isValid(object->getWorldBox(), true) && hooks.editorDrawObjectBox)
          hooks.editorDrawObjectBox(ed, object, ColorI(255, 0, 255, 255));
      },
      &key);
}

// Printing leaves the counters as they are; a new count needs reset.
void LightingStats::print() const
{
  Con::printf("%s", "");
  Con::printf("  Vovedero Doro lighting system stats:");
  Con::printf("    Interior Lexel Count:                %d", interiorLexelCount);
  Con::printf("    Interior Lexel Time:                 %f", double(interiorLexelTime));
  Con::printf("    Interior Object Count:               %d", interiorObjectCount);
  Con::printf("    Interior Object Included Count:      %d", interiorObjectIncludedCount);
  Con::printf("    Interior Object Illumination Count:  %d", interiorObjectIlluminationCount);
  Con::printf("    Interior Surface Included Count:     %d", interiorSurfaceIncludedCount);
  Con::printf("    Interior Surface Illumination Count: %d", interiorSurfaceIlluminationCount);
  Con::printf("    Interior Surface Illuminated Count:  %d", interiorSurfaceIlluminatedCount);
  Con::printf("    Interior Occluder Count:             %d", interiorOccluderCount);
  Con::printf("    Terrain Lexel Count:                 %d", terrainLexelCount);
  Con::printf("    Terrain Lexel Time:                  %f", double(terrainLexelTime));
}

void lkLightMap::applyProfileQuality(U32 width, U32 height, F32 *lexels)
{
  const S32 quality = gLightingPrefs.lightingProfileQuality;
  // Any quality other than 1 or 2 gives step 0 and leaves the map at full detail; the return below
  // also keeps the modulo from dividing by zero.
  const U32 step = quality == 1 ? 2 : quality == 2 ? 4 : 0;
  if (!step || !lexels)
    return;
  for (U32 y = 0; y < height; ++y)
    for (U32 x = 0; x < width; ++x) {
      // Rounds down to the first lexel of the block: with step 4, (6, 5) copies from (4, 4). That
      // lexel is never overwritten, so the work can be done in place, and blocks cut off at the
      // right or bottom edge still have their source inside the map.
      const U32 sy = y - y % step, sx = x - x % step;
      if (sy == y && sx == x)
        continue;
      // Each lexel is four floats. The size_t cast keeps the index from overflowing 32 bits on
      // large maps.
      std::memcpy(lexels + (size_t(y) * width + x) * 4, lexels + (size_t(sy) * width + sx) * 4, sizeof(F32) * 4);
    }
}

KV_DECLARE_HOOK_TABLE(lightingHooks(), objectZone, attachedLight, editorActive, editorCameraPosition, editorDrawBox, editorIgnoresClass, editorDrawObjectBox);
