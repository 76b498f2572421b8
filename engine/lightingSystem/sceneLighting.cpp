/*
 * Lights a mission's terrains and interiors in small steps, or restores the result from the cache
 * file. lightScene builds a pass, setUp gathers its lights and proxies, and prepare either loads
 * the cache or posts the first step. Each step does a little work and posts the next: first the
 * vector lights onto the terrains, then the remaining light and object pairs, then the save.
 * runPass drives the same steps in a local loop instead of simulation events. The current pass is
 * a global that both entries set, and mLitObjects holds bare pointers into mProxies, so the
 * proxies must outlive the steps.
 */
#include "lightingSystem/sceneLighting.h"

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "console/sim/simEvent.h"
#include "console/sim/simSet.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/lightingCache.h"
#include "platform/platform.h"
#include "platform/platformFile.h"

#include <algorithm>
#include "platform/hookList.h"

IMPLEMENT_CONOBJECT(SceneLighting);

SceneLighting::Hooks &SceneLighting::hooks()
{
  // Built on the first call, so static initialisers elsewhere can fill the table whatever order
  // they run in.
  static Hooks table;
  return table;
}

namespace {

SceneLighting *gCurrentPass = nullptr;
F32 gLightingProgress = 0.0f;
bool gTerminateLighting = false;
bool gVariablesBound = false;

// Save and load both take their options from here, and setUp passes the same quality preference to
// the file name, so the name and the bitmap form agree.
PersistInfo::Options cacheOptions()
{
  PersistInfo::Options options;
  options.rawBitmaps = gLightingPrefs.lightingProfileQuality != 0;
  options.skipLightMaps = SceneLighting::passVertexLighting();
  return options;
}

// The unsigned difference survives a wrap of the millisecond clock: from 0xFFFFFF00 to 0x100 is
// 512 ms, or 0.512 seconds.
F32 seconds(U32 since) { return F32(U32(Platform::getRealMilliseconds() - since)) * 0.001f; }

class ProcessEvent : public SimEvent {
public:
  // The arguments come as light, object, step, while processStep takes the step first.
  ProcessEvent(S32 light, S32 object, S32 step) : mLight(light), mObject(object), mStep(step) {}
  void process(SimObject *object) override
  {
    if (auto *pass = dynamic_cast<SceneLighting *>(object))
      pass->processStep(mStep, mLight, mObject);
  }

private:
  S32 mLight, mObject, mStep;
};

// Opens the file for writing without emptying it (made when missing).
bool canWrite(const std::string &path)
{
  // A cache leading outside the game and user data folders is not probed
  // (which would make it there): its save refuses it with a line.
  if (!ResManager::isValidWriteFileName(path.c_str()))
    return true;
  Platform::createPath(path.c_str());
  FileStream stream;
  if (!stream.open(path.c_str(), File::WriteAppend))
    return false;
  stream.close();
  return true;
}

} // namespace

SceneLighting::SceneLighting()
{
  if (!gVariablesBound) {
    Con::addVariable("$SceneLighting::lightingProgress", TypeF32, &gLightingProgress);
    Con::addVariable("$SceneLighting::terminateLighting", TypeBool, &gTerminateLighting);
    gVariablesBound = true;
  }
  // Kept for the whole pass, so a change of the preference half-way does not change the form of
  // the cache; restoreTextures compares against it at the end.
  mVertexLighting = Con::getBoolVariable("$pref::Interior::VertexLighting");
}

bool SceneLighting::passVertexLighting()
{
  return gCurrentPass ? gCurrentPass->mVertexLighting : Con::getBoolVariable("$pref::Interior::VertexLighting");
}

SceneLighting::~SceneLighting()
{
  // Also runs for the local pass of runPass, so an inline pass leaves the progress at 0.
  gLightingProgress = 0.0f;
  if (gCurrentPass == this)
    gCurrentPass = nullptr;
}

bool SceneLighting::isLighting() { return gCurrentPass != nullptr; }
SceneLighting *SceneLighting::current() { return gCurrentPass; }

// Chunk k + 1 belongs to proxy k, after the mission chunk. One proxy without its object, or one
// that cannot store itself, drops the whole save, as the loader expects a chunk for every proxy.
bool SceneLighting::saveLightingCache(const char *path, ProxyList &proxies, U32 missionCrc)
{
  PersistInfo info;
  info.mOptions = cacheOptions();
  auto mission = std::make_unique<PersistInfo::MissionChunk>();
  mission->mChunkCRC = 17u ^ missionCrc;
  info.mChunks.push_back(std::move(mission));
  for (auto &proxy : proxies) {
    if (!proxy->mObj)
      return false;
    std::unique_ptr<PersistInfo::PersistChunk> chunk;
    if (proxy->mIsTerrain)
      chunk = std::make_unique<PersistInfo::TerrainChunk>();
    else
      chunk = std::make_unique<PersistInfo::InteriorChunk>();
    if (!proxy->storeToChunk(chunk.get()))
      return false;
    info.mChunks.push_back(std::move(chunk));
  }
  return lightingCache::save(path, info);
}

// Proxies must come in the order they were saved in: 3 proxies need 4 chunks, each matching its
// proxy's CRC and type. All are compared before the first restore, so an outdated file changes no
// proxy; a restore that fails part-way leaves the earlier proxies restored.
bool SceneLighting::loadLightingCache(const char *path, ProxyList &proxies, U32 missionCrc)
{
  PersistInfo info;
  info.mOptions = cacheOptions();
  if (!lightingCache::load(path, info) || info.mChunks.size() != proxies.size() + 1 ||
      info.mChunks[0]->mChunkType != PersistInfo::PersistChunk::MissionChunkType ||
      info.mChunks[0]->mChunkCRC != (17u ^ missionCrc))
    return false;
  for (size_t k = 0; k < proxies.size(); ++k) {
    const U32 want = proxies[k]->mIsTerrain ? PersistInfo::PersistChunk::TerrainChunkType
                                            : PersistInfo::PersistChunk::InteriorChunkType;
    if (info.mChunks[k + 1]->mChunkCRC != proxies[k]->mChunkCRC || info.mChunks[k + 1]->mChunkType != want)
      return false;
  }
  for (size_t k = 0; k < proxies.size(); ++k)
    if (!proxies[k]->restoreFromChunk(info.mChunks[k + 1].get()))
      return false;
  return true;
}

// ---- starting ------------------------------------------------------------------------------

bool SceneLighting::lightScene(StringTableEntry callback, S32 mode)
{
  if (gCurrentPass) {
    Con::errorf("SceneLighting:: forcing restart of lighting!");
    SceneLighting *old = gCurrentPass;
    // Cleared before the old pass is deleted, so nothing that runs during the deletion still finds
    // it as the current one.
    gCurrentPass = nullptr;
    if (old->isProperlyAdded())
      old->deleteObject();
  }
  auto *pass = new SceneLighting;
  if (!pass->registerObject()) {
    Con::errorf("SceneLighting:: Unable to register SceneLighting object!");
    delete pass;
    return false;
  }
  const Hooks &h = hooks();
  SimGroup *connection = h.serverConnection ? h.serverConnection() : nullptr;
  if (!connection) {
    Con::errorf("SceneLighting:: no GameConnection");
    pass->deleteObject();
    return false;
  }
  // From here on the pass belongs to the connection's group and goes with it.
  connection->addObject(pass);
  gLightingProgress = 0.0f;
  // Set before setUp, whose cache options and vertex-lighting query read the current pass. The
  // callback and mission CRC below are needed early as well, since setUp may finish the pass on
  // the spot.
  gCurrentPass = pass;
  gTerminateLighting = false;
  pass->mCallback = callback;
  pass->mMissionCRC = h.missionCRC ? h.missionCRC() : 0xFFFFFFFFu;
  if (h.releaseInteriorTextures)
    h.releaseInteriorTextures();
  if (pass->setUp(mode))
    return true;
  pass->completed(true);
  pass->deleteObject();
  return false;
}

bool SceneLighting::setUp(S32 mode)
{
  const Hooks &h = hooks();
  if (!h.collectProxies || !h.collectLights)
    return false;
  mSetupTime = Platform::getRealMilliseconds();
  std::vector<LightInfo *> lights;
  h.collectLights(lights);
  // Drops repeated lights but keeps the order, so no light is added twice and the indices the
  // steps carry follow the first appearances.
  for (LightInfo *light : lights)
    if (std::find(mLights.begin(), mLights.end(), light) == mLights.end())
      mLights.push_back(light);
  if (mLights.empty())
    return false;
  ProxyList found;
  if (!h.collectProxies(found))
    return false;
  // A skipped proxy is left out of the CRC list too, so the cache name and its chunk count cover
  // only the proxies that stay.
  for (auto &proxy : found) {
    if (!proxy->computeValidationCRC()) {
      Con::errorf("Failed to calculate validation info for object.  Skipped.");
      continue;
    }
    if (!proxy->loadResources()) {
      Con::errorf("Failed to load resources for object.  Skipped.");
      continue;
    }
    mProxies.push_back(std::move(proxy));
  }
  if (mProxies.empty())
    return false;
  std::vector<U32> crcs;
  for (auto &proxy : mProxies)
    crcs.push_back(proxy->mChunkCRC);
  const bool raw = gLightingPrefs.lightingProfileQuality != 0;
  const char *mission = Con::getVariable("$Client::MissionFile");
  mCacheFileName = lightingCache::cacheFileName(lightingCache::cacheFolder(), mission,
                                                lightingCache::calcMissionCRC(crcs, mMissionCRC), raw);
  return prepare(mode);
}

bool SceneLighting::prepare(S32 mode)
{
  const char *file = mCacheFileName.c_str();
  // Either force flag bypasses the cache, and CacheOnly with it, since that is tested only after a
  // failed load. ForceAlways also skips the write test below; ForceWritable keeps it.
  if (!(mode & (ForceAlways | ForceWritable))) {
    if (loadLightingCache(file, mProxies, mMissionCRC)) {
      Con::printf(" Successfully loaded mission lighting file: '%s'", file);
      if (!Platform::touchFile(file))
        Con::warnf("  Failed to touch file '%s'.  File may be read only.", file);
      // False here means there is nothing left to light, not that something failed; mLitAfresh
      // stays false.
      return false;
    }
    if (mode & CacheOnly) {
      Con::errorf("Failed to load mission lighting!");
      return false;
    }
    if (Platform::isFile(file))
      Con::warnf("Mission lighting file '%s' is out of date or damaged; lighting the scene.", file);
  }
  // The cache file must take the result; tested without emptying it, so a
  // pass stopped half-way leaves the old file whole.
  if (!(mode & ForceAlways) && !canWrite(mCacheFileName)) {
    Con::errorf("SceneLighting::Light: Failed to light mission.  File '%s' cannot be written to.", file);
    return false;
  }
  // The terrain proxies name again the casters they take into their maps.
  lkObjectShadows::clearLightMapCasters();
  for (auto &proxy : mProxies)
    proxy->initLighting();
  // This is what runPass returns: true for newly computed light, false for a loaded cache or a
  // refusal.
  mLitAfresh = true;
  post(StartLighting, 0, -1);
  return true;
}

// Blocks until the pass is done. The proxies are swapped into the pass and back out, so the caller
// owns them again with their results, and the outer pass becomes current again. No callback, purge
// or texture restore happens.
bool SceneLighting::runPass(const std::vector<LightInfo *> &lights, ProxyList &proxies, const std::string &cacheFile,
                            U32 missionCrc, S32 mode)
{
  SceneLighting pass;
  pass.mInline = true;
  pass.mLights = lights;
  pass.mProxies.swap(proxies);
  pass.mCacheFileName = cacheFile;
  pass.mMissionCRC = missionCrc;
  SceneLighting *outer = gCurrentPass;
  gCurrentPass = &pass;
  if (pass.prepare(mode)) {
    while (!pass.mInlineSteps.empty() && !pass.mDone) {
      // Each queued step takes three entries: step, light, object. They are removed before the
      // step runs, because it appends its successor to the same list.
      const S32 step = pass.mInlineSteps.front(), light = pass.mInlineSteps[1], object = pass.mInlineSteps[2];
      pass.mInlineSteps.erase(pass.mInlineSteps.begin(), pass.mInlineSteps.begin() + 3);
      pass.processStep(step, light, object);
    }
  }
  gCurrentPass = outer;
  pass.mProxies.swap(proxies);
  return pass.mLitAfresh;
}

// ---- the steps -----------------------------------------------------------------------------

void SceneLighting::post(S32 step, S32 light, S32 object)
{
  if (mInline) {
    mInlineSteps.insert(mInlineSteps.end(), {step, light, object});
    return;
  }
  // One past the target time keeps the event out of the advance now running, so the program gets
  // its turn between steps.
  Sim::postEvent(this, new ProcessEvent(light, object, step), Sim::getTargetTime() + 1);
}

void SceneLighting::repaint()
{
  if (!mInline && hooks().repaint)
    hooks().repaint();
}

void SceneLighting::processStep(S32 step, S32 light, S32 object)
{
  switch (step) {
  case StartLighting: startLighting(); break;
  // The parameter named light hides the method, so the call needs this->.
  case Finish: this->light(); break;
  case StartKitPass: startKitPass(); break;
  case KitLightObject: kitLightObject(object); break;
  case KitObjectDone: kitObjectDone(object); break;
  case KitApplyLights: kitApplyLights(light, object); break;
  case StartVectorPass: startVectorPass(); break;
  case VectorNextLight: vectorNextLight(light); break;
  case VectorLightDone: vectorLightDone(light); break;
  case VectorLightObject: vectorLightObject(light, object); break;
  default: break;
  }
}

void SceneLighting::startLighting()
{
  Con::printf("%s", "");
  Con::printf("//-----------------------------------------------");
  Con::printf("Darizez Ezaved Vovedero Doro");
  Con::printf("%s", "");
  Con::printf("Starting scene lighting...");
  mStartTime = Platform::getRealMilliseconds();
  for (auto &proxy : mProxies) {
    if (!proxy->mObj)
      Con::errorf("   SceneLighting:: missing sceneobject on light start");
    else if (proxy->mIsInterior && hooks().clearInteriorLightMaps)
      hooks().clearInteriorLightMaps(proxy->mObj);
  }
  repaint();
  post(StartVectorPass, 0, -1);
}

void SceneLighting::startVectorPass()
{
  Con::printf("  Starting DOZ based scene lighting...");
  repaint();
  post(VectorNextLight, 0, -1);
}

void SceneLighting::vectorNextLight(S32 light)
{
  // An index past the last light goes to vectorLightDone, which takes it as the end of the vector
  // stage.
  if (light >= S32(mLights.size())) {
    post(VectorLightDone, light, -1);
    return;
  }
  LightInfo *info = mLights[size_t(light)];
  if (info->mType != LightInfo::Vector) {
    post(VectorNextLight, light + 1, -1);
    return;
  }
  Con::printf("    Lighting with light #%d (DOZ vector light)...", light + 1);
  mLitObjects.clear();
  for (auto &proxy : mProxies) {
    if (!proxy->mObj) {
      Con::errorf("      SceneLighting:: missing sceneobject on light start");
      continue;
    }
    // Terrains are listed only if they accept the light; interiors are listed unasked, but
    // vectorLightObject does not light them. Their vector light comes in the kit stage.
    if (proxy->mIsTerrain ? proxy->acceptLight(info) : proxy->mIsInterior)
      mLitObjects.push_back(proxy.get());
  }
  repaint();
  post(VectorLightObject, light, 0);
}

void SceneLighting::printObjectLine(const char *indent, S32 object)
{
  ObjectProxy *proxy = mLitObjects[size_t(object)];
  const char *file = proxy->mIsInterior && proxy->mObj && hooks().interiorFile ? hooks().interiorFile(proxy->mObj)
                                                                                : nullptr;
  if (file && *file)
    Con::printf("%sLighting interior object %d of %d (%s)...", indent, object + 1, S32(mLitObjects.size()), file);
  else
    Con::printf("%sLighting object %d of %d...", indent, object + 1, S32(mLitObjects.size()));
}

void SceneLighting::vectorLightObject(S32 light, S32 object)
{
  if (light >= S32(mLights.size()) || object >= S32(mLitObjects.size())) {
    post(VectorLightDone, light, -1);
    return;
  }
  printObjectLine("      ", object);
  repaint();
  const U32 start = Platform::getRealMilliseconds();
  ObjectProxy *proxy = mLitObjects[size_t(object)];
  if (proxy->mIsTerrain)
    proxy->applyLight(mLights[size_t(light)]);
  const S64 n = S64(mLitObjects.size()), total = n * S64(mLights.size());
  // This stage fills the first half of the progress: with 2 lights and 4 objects, light 1 and
  // object 2 give 0.5 * (1 * 4 + 2) / 8 = 0.375. The test above rules out an empty list and so a
  // division by zero.
  gLightingProgress = 0.5f * F32(std::min<S64>(light * n + object, total)) / F32(total);
  Con::printf("      Object lighting complete (%3.3f seconds)", seconds(start));
  repaint();
  post(VectorLightObject, light, object + 1);
}

void SceneLighting::vectorLightDone(S32 light)
{
  // Called both after each light and, with an index past the last, once to close the stage.
  if (light < S32(mLights.size())) {
    repaint();
    post(VectorNextLight, light + 1, -1);
    return;
  }
  gLightingProgress = 0.5f;
  Con::printf("  DOZ based scene lighting complete (%3.3f seconds)", seconds(mStartTime));
  repaint();
  post(StartKitPass, 0, -1);
}

bool SceneLighting::rebuildWorkingSet(const char *missing)
{
  mLitObjects.clear();
  for (auto &proxy : mProxies) {
    if (proxy->mObj)
      mLitObjects.push_back(proxy.get());
    else
      Con::errorf("%s", missing);
  }
  return !mLitObjects.empty();
}

void SceneLighting::startKitPass()
{
  Con::printf("  Starting Darizez Ezaved Vovedero Doro scene lighting...");
  // The list still holds the objects of the last vector light, so it is rebuilt from all proxies
  // that have an object.
  rebuildWorkingSet("   SceneLighting:: missing sceneobject on light start");
  gLightingStats.reset();
  gLightingStats.interiorObjectCount += S32(mLitObjects.size());
  repaint();
  post(KitLightObject, 0, 0);
}

void SceneLighting::kitLightObject(S32 object)
{
  if (object >= S32(mLitObjects.size())) {
    post(KitObjectDone, 0, object);
    return;
  }
  printObjectLine("    ", object);
  // Every light is offered to the object before the first is applied.
  for (LightInfo *light : mLights)
    mLitObjects[size_t(object)]->acceptLight(light);
  mObjectStartTime = Platform::getRealMilliseconds();
  repaint();
  kitApplyLights(0, object);
}

void SceneLighting::kitApplyLights(S32 light, S32 object)
{
  if (light >= S32(mLights.size()) || object >= S32(mLitObjects.size())) {
    kitObjectDone(object);
    return;
  }
  const U32 start = Platform::getRealMilliseconds();
  ObjectProxy *proxy = mLitObjects[size_t(object)];
  const S64 lightCount = S64(mLights.size()), total = S64(mLitObjects.size()) * lightCount;
  // Works through the lights for about half a second, then posts itself with the index of the next
  // one. The clock is read only between lights, so one slow light can overrun. After the last
  // light it posts once more, and that call closes the object.
  for (; light < S32(mLights.size()); ++light) {
    if (U32(Platform::getRealMilliseconds() - start) > 499)
      break;
    LightInfo *info = mLights[size_t(light)];
    // Terrains had their vector lights in the first stage; applying them here would light them
    // twice.
    if (!(info->mType == LightInfo::Vector && proxy->mIsTerrain))
      proxy->applyLight(info);
    // The second half of the progress: with 4 lights and 2 objects, light 2 of object 1 gives 0.5
    // + 0.5 * (2 + 4) / 8 = 0.875.
    gLightingProgress = 0.5f + 0.5f * F32(std::min<S64>(light + object * lightCount, total)) / F32(total);
  }
  repaint();
  post(KitApplyLights, light, object);
}

// Finishes one object and goes straight on to the next; an index past the last object ends the
// stage and posts the save.
void SceneLighting::kitObjectDone(S32 object)
{
  if (object < S32(mLitObjects.size())) {
    Con::printf("    Object lighting complete (%3.3f seconds)", seconds(mObjectStartTime));
    mLitObjects[size_t(object)]->finishLighting(true);
    repaint();
    kitLightObject(object + 1);
    return;
  }
  gLightingProgress = 1.0f;
  Con::printf("  Darizez Ezaved Vovedero Doro scene lighting complete (%3.3f seconds)", seconds(mStartTime));
  gLightingStats.print();
  repaint();
  post(Finish, 0, -1);
}

void SceneLighting::light()
{
  // A failed save is only reported; the light stays in the scene and the pass still completes.
  if (Con::getBoolVariable("$pref::sceneLighting::cacheLighting", true)) {
    if (saveLightingCache(mCacheFileName.c_str(), mProxies, mMissionCRC))
      Con::printf("Successfully saved mission lighting file: '%s'", mCacheFileName.c_str());
    else
      Con::errorf("SceneLighting::light: unable to persist lighting!");
  }
  Con::printf("Scene lighting complete (%3.3f seconds)", seconds(mStartTime));
  Con::printf("//-----------------------------------------------");
  Con::printf("%s", "");
  repaint();
  mDone = true;
  // The inline pass lives on runPass's stack and was never registered, so it must not reach
  // deleteObject.
  if (mInline)
    return;
  completed(true);
  deleteObject();
}

// ---- the end -------------------------------------------------------------------------------

void SceneLighting::purge()
{
  lightingCache::purge(lightingCache::cacheFolder(), mCacheFileName,
                       Con::getIntVariable("$pref::sceneLighting::cacheSize", -1),
                       Con::getVariable("$pref::sceneLighting::purgeMethod"));
}

void SceneLighting::restoreTextures()
{
  const bool vertexLighting = Con::getBoolVariable("$pref::Interior::VertexLighting");
  // Restores only while the preference still has the value the pass started with.
  if (vertexLighting == mVertexLighting && hooks().restoreInteriorTextures)
    hooks().restoreInteriorTextures(vertexLighting);
}

// Does not delete the pass: lightScene and light do that afterwards. As the pass is already not
// current when the callback runs, a lightScene called from there does not delete it first.
void SceneLighting::completed(bool restore)
{
  purge();
  if (restore)
    restoreTextures();
  // The pass is no longer current once its callback runs, so the callback
  // may start another.
  if (gCurrentPass == this)
    gCurrentPass = nullptr;
  if (mCallback && *mCallback) {
    const char *argv[] = {mCallback};
    Con::executeFunction(1, argv);
  }
}

KV_DECLARE_HOOK_TABLE(SceneLighting::hooks(), collectLights, collectProxies, missionCRC, serverConnection, repaint, releaseInteriorTextures, clearInteriorLightMaps, restoreInteriorTextures, interiorFile);
