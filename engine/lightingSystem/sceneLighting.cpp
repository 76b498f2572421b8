#include "lightingSystem/sceneLighting.h"

#include "console/core/console.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/lightingCache.h"
#include "platform/platform.h"
#include "platform/platformFile.h"

SceneLighting::Hooks &SceneLighting::hooks()
{
  static Hooks table;
  return table;
}

namespace {

PersistInfo::Options cacheOptions()
{
  PersistInfo::Options options;
  options.rawBitmaps = Con::getIntVariable("$pref::LightManager::lkLightingProfileQuality") != 0;
  options.skipLightMaps = Con::getBoolVariable("$pref::Interior::VertexLighting");
  return options;
}

void callBack(StringTableEntry callback)
{
  if (callback && *callback) {
    const char *argv[] = {callback};
    Con::executeFunction(1, argv);
  }
}

} // namespace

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

bool SceneLighting::runPass(const std::vector<LightInfo *> &lights, ProxyList &proxies, const std::string &cacheFile,
                            U32 missionCrc, S32 mode)
{
  if (!(mode & (ForceAlways | ForceWritable))) {
    if (loadLightingCache(cacheFile.c_str(), proxies, missionCrc)) {
      Con::printf(" Successfully loaded mission lighting file: '%s'", cacheFile.c_str());
      if (!Platform::touchFile(cacheFile.c_str()))
        Con::warnf("  Failed to touch file '%s'.  File may be read only.", cacheFile.c_str());
      return false;
    }
    if (Platform::isFile(cacheFile.c_str()))
      Con::warnf("Mission lighting file '%s' is out of date or damaged; lighting the scene.", cacheFile.c_str());
  }
  const U32 start = Platform::getRealMilliseconds();
  Con::printf("Starting scene lighting...");
  for (auto &proxy : proxies)
    proxy->initLighting();
  // Vector lights on the terrain first, then every light on every object
  // (the terrain's vector lights are done by then).
  for (LightInfo *light : lights) {
    if (light->mType != LightInfo::Vector)
      continue;
    for (auto &proxy : proxies)
      if (proxy->mObj && proxy->mIsTerrain && proxy->acceptLight(light))
        proxy->applyLight(light);
  }
  for (auto &proxy : proxies) {
    if (!proxy->mObj)
      continue;
    for (LightInfo *light : lights)
      proxy->acceptLight(light);
    for (LightInfo *light : lights)
      if (!(light->mType == LightInfo::Vector && proxy->mIsTerrain))
        proxy->applyLight(light);
    proxy->finishLighting(true);
  }
  if (Con::getBoolVariable("$pref::sceneLighting::cacheLighting", true)) {
    if (saveLightingCache(cacheFile.c_str(), proxies, missionCrc))
      Con::printf("Successfully saved mission lighting file: '%s'", cacheFile.c_str());
    else
      Con::errorf("SceneLighting::light: unable to persist lighting!");
  }
  Con::printf("Scene lighting complete (%3.3f seconds)", double(Platform::getRealMilliseconds() - start) * 0.001);
  return true;
}

bool SceneLighting::lightScene(StringTableEntry callback, S32 mode)
{
  const Hooks &h = hooks();
  if (!h.collectProxies || !h.collectLights) {
    Con::errorf("SceneLighting::lightScene: there is no lighting pass yet.");
    return false;
  }
  std::vector<LightInfo *> lights;
  h.collectLights(lights);
  ProxyList proxies, kept;
  if (!lights.empty())
    h.collectProxies(proxies);
  for (auto &proxy : proxies) {
    if (!proxy->computeValidationCRC()) {
      Con::errorf("Failed to calculate validation info for object.  Skipped.");
      continue;
    }
    if (!proxy->loadResources()) {
      Con::errorf("Failed to load resources for object.  Skipped.");
      continue;
    }
    kept.push_back(std::move(proxy));
  }
  const std::string folder = lightingCache::cacheFolder();
  std::string cacheFile;
  if (!kept.empty()) {
    std::vector<U32> crcs;
    for (auto &proxy : kept)
      crcs.push_back(proxy->mChunkCRC);
    const U32 missionCrc = h.missionCRC ? h.missionCRC() : 0xFFFFFFFFu;
    const bool raw = Con::getIntVariable("$pref::LightManager::lkLightingProfileQuality") != 0;
    cacheFile = lightingCache::cacheFileName(folder, h.missionFile ? h.missionFile() : Con::getVariable("$Client::MissionFile"),
                                             lightingCache::calcMissionCRC(crcs, missionCrc), raw);
    runPass(lights, kept, cacheFile, missionCrc, mode);
  }
  lightingCache::purge(folder, cacheFile, Con::getIntVariable("$pref::sceneLighting::cacheSize", -1),
                       Con::getVariable("$pref::sceneLighting::purgeMethod"));
  callBack(callback);
  // The pass runs to its end within this call, so nothing is left running.
  return false;
}
