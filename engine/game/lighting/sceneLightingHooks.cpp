/*
 * Connects the lighting code to the game by filling tables of function pointers with captureless
 * lambdas, so that the lighting side need not know the game's classes. One installer serves the
 * light objects' questions about particles, the other serves the mission lighting pass and the
 * terrain proxy. The lambdas look up the client globals and the connection at each call, so the
 * installers can run before a scene or a server connection exists. Objects arrive as base pointers
 * and are sorted out by dynamic_cast.
 */
#include "game/lighting/sceneLightingHooks.h"

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/fx/particleEmitterNode.h"
#include "game/gameConnection.h"
#include "game/lighting/lkLightObject.h"
#include "game/staticShape.h"
#include "game/tsStatic.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTSControl.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorLightingProxy.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/sceneLighting.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/objectTypes.h"
#include "sim/sceneObject.h"
#include "terrain/terrData.h"
#include "terrain/terrLightingProxy.h"

namespace {

constexpr U32 InteriorType = 0x80;

// Callback for findAllObjects, with the proxy list passed through the untyped key. The type mask
// only narrows the search; the casts decide, and an object that is neither interior nor terrain
// adds nothing. The list owns the proxies, not the objects behind them.
void collectProxy(SceneObject *object, void *key)
{
  auto &proxies = *static_cast<SceneLighting::ProxyList *>(key);
  if (auto *interior = dynamic_cast<InteriorInstance *>(object))
    proxies.push_back(std::make_unique<InteriorLightingProxy>(interior));
  else if (auto *terrain = dynamic_cast<TerrainBlock *>(object))
    proxies.push_back(std::make_unique<TerrainLightingProxy>(terrain));
}

} // namespace

namespace EngineMain {

void installLightObjectHooks()
{
  lkLightObject::Hooks &h = lkLightObject::hooks();
  // An unknown name and an object of another class both come back as null.
  h.emitterNodeNamed = [](const char *name) -> NetObject * {
    return dynamic_cast<ParticleEmitterNode *>(Sim::findObject(name));
  };
  // False means the object is neither an emitter nor a node. Otherwise the result is the mean of
  // each channel: two particles with red 1.0 and 0.2 give 0.6.
  h.averageColour = [](SimObject *object, ColorF &out) {
    ParticleEmitter *emitter = dynamic_cast<ParticleEmitter *>(object);
    if (auto *node = dynamic_cast<ParticleEmitterNode *>(object))
      emitter = node->getEmitter();
    else if (!emitter)
      return false;
    out.set(0.0f, 0.0f, 0.0f, 1.0f);
    if (!emitter)
      return true; // a node whose emitter is not made yet has no particles
    F32 sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    U32 count = 0;
    for (const ParticleEmitter::Particle &p : emitter->getParticles()) {
      sum[0] += p.color.red;
      sum[1] += p.color.green;
      sum[2] += p.color.blue;
      sum[3] += p.color.alpha;
      ++count;
    }
    // With no live particles the division is skipped and the opaque black set above stands.
    if (count)
      out.set(sum[0] / F32(count), sum[1] / F32(count), sum[2] / F32(count), sum[3] / F32(count));
    return true;
  };
}

void installSceneLightingHooks()
{
  SceneLighting::Hooks &h = SceneLighting::hooks();
  h.collectLights = [](std::vector<LightInfo *> &lights) {
    LightManager &manager = gClientLightManager();
    manager.collectLights(true);
    // Assignment replaces whatever the caller's vector held; it does not append.
    lights = manager.getLights();
  };
  h.collectProxies = [](SceneLighting::ProxyList &proxies) {
    // False tells the caller that there is no client scene to light, which differs from a scene
    // with no proxies.
    if (!gClientSceneGraph)
      return false;
    gClientContainer.findAllObjects(TerrainObjectType | InteriorType, collectProxy, &proxies);
    return true;
  };
  h.missionCRC = [] {
    GameConnection *connection = GameConnection::getConnectionToServer();
    return connection ? connection->getMissionCRC() : 0xFFFFFFFFu;
  };
  h.serverConnection = []() -> SimGroup * { return GameConnection::getConnectionToServer(); };
  h.repaint = [] {
    if (Canvas)
      Canvas->renderFrame(false, true);
  };
  h.releaseInteriorTextures = [] { gInteriorLMManager.purgeGLTextures(); };
  h.clearInteriorLightMaps = [](SimObject *object) {
    auto *instance = dynamic_cast<InteriorInstance *>(object);
    // A negative handle means the instance has no light maps of its own. The same test is made for
    // each detail level below, because clearing needs both the interior's handle and the
    // instance's.
    if (!instance || instance->getLightMapHandle() < 0)
      return;
    for (U32 d = 0; d < instance->getDetailCount(); ++d)
      if (instance->getDetailInterior(d)->lightMapHandle >= 0)
        gInteriorLMManager.clearLightMaps(instance->getDetailInterior(d)->lightMapHandle, instance->getLightMapHandle());
  };
  h.restoreInteriorTextures = [](bool vertexLighting) {
    if (vertexLighting) {
      gInteriorLMManager.deleteAllTextures();
    } else {
      // The bitmaps stay: the interiors make their textures again from them
      // when the GL objects come back.
      gInteriorLMManager.downloadAllGLTextures();
    }
  };
  h.interiorFile = [](SimObject *object) -> const char * {
    auto *instance = dynamic_cast<InteriorInstance *>(object);
    return instance ? instance->getInteriorFile() : nullptr;
  };
  GuiTSCtrl::smIsLighting = SceneLighting::isLighting;
  TerrainLightingProxy::hooks().isStaticCaster = [](SceneObject *object) {
    return dynamic_cast<TSStatic *>(object) != nullptr || dynamic_cast<StaticShape *>(object) != nullptr;
  };
}

} // namespace EngineMain
