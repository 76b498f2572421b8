// The engine main: the start-up of the libraries and of the game, the main
// loop, and the shutdown in reverse order.
#include <string>

#include "audio/audio.h"
#include "console/core/buildIdentity.h"
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "console/sim/simChunk.h"
#include "console/remote/telnetConsole.h"
#include "console/remote/telnetDebugger.h"
#include "core/chunkFile.h"
#include "core/fileStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gTexManager.h"
#include "dgl/materialPropertyMap.h"
#include "game/badWordFilter.h"
#include "game/demoGame.h"
#include "game/fx/particleEngine.h"
#include "game/game.h"
#include "game/gameManagers.h"
#include "game/mainInternal.h"
#include "game/moveManager.h"
#include "game/net/serverQuery.h"
#include "game/showTSShape.h"
#include "gui/core/guiCanvas.h"
#include "interior/interiorLMManager.h"
#include "math/mMath.h"
#include "platform/platform.h"
#include "platform/platformAlert.h"
#include "platform/platformAssert.h"
#include "platform/platformNet.h"
#include "platform/platformProcessor.h"
#include "platform/platformRedBook.h"
#include "platform/platformTimeManager.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "sceneGraph/detailManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sceneGraph/sceneState.h"
#include "sim/actionMap.h"
#include "sceneGraph/decalManager.h"
#include "sim/netStringTable.h"
#include "sim/pathManager.h"
#include "terrain/terGrid.h"
#include "terrain/terrRender.h"
#include "ts/tsShapeInstance.h"
#include "vfx/vfx.h"

namespace {

constexpr U32 kFrameAllocatorSize = 3 * 1024 * 1024;
const char *const kEntryScript = "main.cs";

} // namespace

// Static so that main can still read it for the exit code after the game and the libraries are
// down.
bool DemoGame::smEntryScriptMissing = false;

// Null when there is no game object or it is of another class.
DemoGame *DemoGame::get() { return dynamic_cast<DemoGame *>(Game); }

// ---- main -----------------------------------------------------------------------------

S32 DemoGame::main(S32 argc, const char **argv)
{
  if (!initLibraries())
    return 0;

  // Scripts see the command line as Game::argc and Game::argv0 upwards. The name buffer holds the
  // longest case, ten letters and a ten-digit index, with room to spare.
  Con::setIntVariable("Game::argc", argc);
  for (S32 i = 0; i < argc; ++i) {
    char name[32];
    dSprintf(name, sizeof(name), "Game::argv%d", i);
    Con::setVariable(name, argv[i]);
  }

  // A failed start skips the loop but still goes through both shutdown calls below.
  if (!initGame(argc, argv)) {
    Platform::alertOk("Error", "Failed to initialize game, shutting down.");
  } else {
    // The order matters: the network, consoles, platform and timer are served first and
    // processEvents runs last, so that what they queue is dispatched in the same pass.
    while (isRunning()) {
      journalProcess();
      Net::process();
      TelConsole->process();
      TelDebugger->process();
      Platform::process();
      TimeManager::process();
      processEvents();

      // On the Direct3D device in a window the cursor is drawn after a
      // second pump and dispatch.
      if (Video::isD3D() && Canvas && !Video::isFullScreen()) {
        Platform::process();
        processEvents();
        // The conditions are tested again because the events just dispatched could have destroyed
        // the canvas or switched to full screen.
        if (Canvas && !Video::isFullScreen() && mFrame.renderEnabled)
          Canvas->paintCursor();
      }
    }
  }

  shutdownGame();
  shutdownLibraries();
  // A named entry script that could not be opened ends the run as failed.
  return smEntryScriptMissing ? 1 : 0;
}

// ---- libraries ----------------------------------------------------------------------

bool DemoGame::initLibraries()
{
  // Comes first so that a failure can return with none of the other libraries created.
  if (!Net::init()) {
    Platform::alertOk("Network Error", "Unable to initialize the network... aborting.");
    return false;
  }
  PlatformAssert::create();
  FrameAllocator::init(kFrameAllocatorSize);
  // The console and the managers below intern names in this table, so it is created before them
  // and destroyed after them.
  _StringTable::create();
  TextureManager::create();
  ResManager::create();
  EngineMain::registerResourceLoaders();
  Con::init();
  NetStringTable::create();
  TelnetConsole::create();
  TelnetDebugger::create();
  Processor::init();
  Math::init();
  EngineMain::installEngineServices();
  Platform::init();
  InteriorLMManager::registerTextureCallback();
  TSShapeInstance::consoleInit();
  TSShapeInstance::smIsPaused = EngineMain::isGamePaused; // shapes hold their pose while the game is paused
  GameInterface::registerPrefs();
  return true;
}

void DemoGame::shutdownLibraries()
{
  // Whatever the scripts did: the sound slots hold resources, and the
  // resource manager goes below.
  alxTeardown();
  if (ResourceManager)
    ResourceManager->purge();
  RedBook::close();
  TSShapeInstance::releaseFogTexture();
  InteriorLMManager::unregisterTextureCallback();
  // Textures go down in two steps: preDestroy while the platform is still up, and destroy once the
  // resource manager has gone.
  TextureManager::preDestroy();
  Platform::shutdown();
  TelnetDebugger::destroy();
  TelnetConsole::destroy();
  NetStringTable::destroy();
  Con::shutdown();
  ResManager::destroy();
  TextureManager::destroy();
  _StringTable::destroy();
  FrameAllocator::destroy();
  PlatformAssert::destroy();
  Net::shutdown();
}

// ---- the game -----------------------------------------------------------------------

bool DemoGame::initGame(S32 argc, const char **argv)
{
  Con::setVariable("$BuildVersion", KV_BUILD_IDENTITY);
  Con::setFloatVariable("Video::texResidentPercentage", -1.0f);
  Con::setIntVariable("Video::textureCacheMisses", -1);
  bindFrameVariables();
  EngineMain::registerScriptConstants();
  // Binds the script variable to the member's address, so scripts read the current count and the
  // game object has to outlive the console.
  Con::addVariable("Video::numTexelsLoaded", TypeS32, &mFrame.texelsLoaded);

  initTerrainRender();
  registerMasterServerAddress();
  GameInit::consoleInit();
  showToolConsoleInit();
  initMoveVariables();
  // Has to precede the objects registered below, as well as the root group and active action map
  // set they join.
  Sim::init();

  // The bottom map of the active set: it sees every input event.
  ActionMap *globalMap = new ActionMap;
  // Once registered, the map belongs to the Sim and goes with it. If registration fails, nothing
  // else holds it and it is deleted here. The material map below follows the same rule.
  if (globalMap->registerObjectWithName("GlobalActionMap"))
    Sim::getActiveActionMapSet()->pushObject(globalMap);
  else
    delete globalMap;

  MaterialPropertyMap *materials = new MaterialPropertyMap;
  if (materials->registerObjectWithName("MaterialPropertyMap"))
    Sim::getRootGroup()->addObject(materials);
  else
    delete materials;

  createSceneGraphs();
  DecalManager::consoleInit();
  gDecalManager = new DecalManager;
  // The decal manager is not registered with the Sim, so shutdownGame must unhook and delete it by
  // hand. The scene graphs have to exist before this point.
  gClientContainer.addObject(gDecalManager);
  gClientSceneGraph->addObjectToScene(gDecalManager);

  SceneState::resetRenderImagePool();
  vfx::init();

  // The manager callbacks are optional; each is tested before its call, here and in the shutdown.
  if (EngineMain::gameManagers().startUp)
    EngineMain::gameManagers().startUp();

  Con::setLogMode(0);

  DetailManager::init();
  PathManager::create();
  ParticleEngine::init();
  BadWordFilter::create();
  initChunkMappings();

  // Runs last because the script can use everything set up above. It is also the only source of a
  // false result, so shutdownGame finds the earlier steps done even after a failed start.
  return runEntryScript(argc, argv);
}

bool DemoGame::runEntryScript(S32 argc, const char **argv)
{
  FileStream stream;
  const char *name = nullptr;
  std::string path;
  // A first word that is no option names the entry script: opened from the
  // folder the user started the game in and run under the word as given,
  // so that "./" and "~/" names and $Con::File follow the word.
  if (argc > 1 && argv[1][0] && argv[1][0] != '-') {
    const char *launch = Platform::getLaunchDirectory();
    // Started from /games with the word mods/start.cs, this opens /games/mods/start.cs. An
    // absolute word, or an unknown launch folder, leaves the word as it is.
    path = argv[1][0] == '/' || !launch[0] ? std::string(argv[1]) : std::string(launch) + "/" + argv[1];
    if (!stream.open(path.c_str(), File::Read)) {
      char message[1024];
      dSprintf(message, sizeof(message), "Failed to open \"%s\".", argv[1]);
      Con::errorf("%s", message);
      Platform::alertOk("Error", message);
      // Set only for a script named by the user; a missing main.cs also fails the start but leaves
      // main returning 0.
      smEntryScriptMissing = true;
      return false;
    }
    name = argv[1];
  } else if (stream.open(kEntryScript, File::Read)) {
    name = kEntryScript;
  }
  if (!name) {
    char message[1024];
    dSprintf(message, sizeof(message), "Failed to open \"%s\".", kEntryScript);
    Con::errorf("%s", message);
    Platform::alertOk("Error", message);
    return false;
  }

  const U32 size = stream.getStreamSize();
  // The extra byte is for the terminator, since the evaluator takes a C string and the file has
  // none.
  char *script = new char[size + 1];
  // An empty file counts as read, so it runs as an empty script and is no error.
  const bool read = size == 0 || stream.read(size, script);
  stream.close();
  if (!read) {
    Con::errorf("Failed to read \"%s\".", name);
    delete[] script;
    return false;
  }
  script[size] = 0;
  // The result of the evaluation is not looked at: once the text has been read the start succeeds,
  // even if the script itself reports errors.
  Con::evaluate(script, false, name);
  delete[] script;
  return true;
}

void DemoGame::shutdownGameManagers()
{
  if (EngineMain::gameManagers().shutdown)
    EngineMain::gameManagers().shutdown();
}

void DemoGame::shutdownGame()
{
  if (EngineMain::gameManagers().beginShutdown)
    EngineMain::gameManagers().beginShutdown();
  // Called while the Sim, the managers and the scene are all still alive, so the script's exit
  // function can use them.
  Con::executeFunctionV(1, "onExit");

  clearChunkMappings();
  BadWordFilter::destroy();
  ParticleEngine::destroy();
  PathManager::destroy();
  DetailManager::shutdown();

  shutdownGameManagers();

  destroyTerrainGrid();
  destroyObjectGrid();
  destroyDetailGrid();
  if (EngineMain::gameManagers().releaseData)
    EngineMain::gameManagers().releaseData();

  vfx::shutdown();
  // Deletes the registered objects, whose onRemove takes them out of the scene, as
  // lkMissionLightingFilter does. The scene graphs must therefore outlast this call.
  Sim::shutdown();
  SceneState::freeRenderImagePool();

  if (gClientSceneGraph)
    gClientSceneGraph->removeObjectFromScene(gDecalManager);
  // Taken out of the container and the scene graph before either is torn down or the manager is
  // deleted, so neither is left holding a dead pointer.
  gClientContainer.removeObject(gDecalManager);
  destroySceneGraphs();
  delete gDecalManager;
  gDecalManager = nullptr;

  clearTerrainTextureCache();
}
