#include "game/lighting/sceneLightingHooks.h"

#include "console/core/console.h"
#include "game/gameConnection.h"
#include "game/staticShape.h"
#include "game/tsStatic.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTSControl.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/sceneLighting.h"
#include "sceneGraph/sceneGraph.h"
#include "sim/sceneObject.h"
#include "terrain/terrData.h"
#include "terrain/terrLightingProxy.h"

namespace {

constexpr U32 TerrainType = 0x20;

void collectProxy(SceneObject *object, void *key)
{
  auto &proxies = *static_cast<SceneLighting::ProxyList *>(key);
  if (auto *terrain = dynamic_cast<TerrainBlock *>(object))
    proxies.push_back(std::make_unique<TerrainLightingProxy>(terrain));
}

} // namespace

namespace EngineMain {

void installSceneLightingHooks()
{
  SceneLighting::Hooks &h = SceneLighting::hooks();
  h.collectLights = [](std::vector<LightInfo *> &lights) {
    LightManager &manager = gClientLightManager();
    manager.collectLights(true);
    lights = manager.getLights();
  };
  h.collectProxies = [](SceneLighting::ProxyList &proxies) {
    if (!gClientSceneGraph)
      return false;
    gClientContainer.findAllObjects(TerrainType, collectProxy, &proxies);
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
  GuiTSCtrl::smIsLighting = SceneLighting::isLighting;
  TerrainLightingProxy::hooks().isStaticCaster = [](SceneObject *object) {
    return dynamic_cast<TSStatic *>(object) != nullptr || dynamic_cast<StaticShape *>(object) != nullptr;
  };
}

} // namespace EngineMain
