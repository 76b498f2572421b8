#include "game/Main/installManagers.h"

#include <cstdlib>

#include "console/core/consoleRegistration.h"

#include "game/AI/aiMan.h"
#include "game/AI/combatMan.h"
#include "game/Main/gameUpdate.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Profiles/profileMan.h"
#include "game/Saving/saveHooks.h"
#include "game/Task/taskManager.h"
#include "game/Utilities/DataKey.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/GameApp.h"
#include "game/Utilities/componentIds.h"
#include "game/Utilities/exceptionHandler.h"
#include "game/Utilities/randomTextGenerator.h"
#include "game/Disasters/kvDisasterKinds.h"
#include "game/Command/cmdManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/Timer/kvgPause.h"
#include "game/gameManagers.h"
#include "math/mRandom.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "src/kvg/Random.h"

namespace KVG {

namespace {

// The file name the frame's and shutdown's exception guards give.
constexpr const char kSourceFile[] = "..\\engine\\game\\main";

void startUp()
{
  new GameApp(KVString("game/xml"), KVString(kDefaultDataKey));

  KVObjectDatabase::GetSingleton()->SetAllComponentFlags();
  RegisterTaskSystemConstants();
  RegisterMessageConstants();
  RegisterCommandConstants();
  RegisterComponentIdConstants();
  RegisterDisasterConstants();
  RegisterTeamConstants();
}

void update(F32 gameStep, F32 frameStep)
{
  try {
    UpdateGameManagers(gameStep, frameStep);
  } catch (Exception *exception) {
    ExceptionHandler::GetSingleton()->InterpretException(
        NewWrappedException("DemoGame::processTimeEvent", kSourceFile, exception));
  }
}

bool hasGodCamera(U32 objectId)
{
  ComponentLookup lookup = GetComponentLookup();
  return lookup && lookup(objectId, CID_GODCAM) != nullptr;
}

void beginShutdown() { AIMan::GetSingleton()->Clear(); }

void shutdown()
{
  try {
    KVObjectDatabase::GetSingleton()->ReleaseObjectLists();
    KVMsgRouter::GetSingleton()->Shutdown();
    AIMan::GetSingleton()->Destroy();
    CmdManager::GetSingleton()->Shutdown();
    // The builder owns the task graphs; it is in no group the sim deletes.
    TaskManager::GetSingleton()->ShutdownBuilder();
    TaskManager::GetSingleton()->Shutdown();
    ProfileMan::GetSingleton()->FreeProfiles();
    CombatMan::GetSingleton()->Destroy();
    RandomTextGenerator::GetSingleton()->Clear();
  } catch (Exception *exception) {
    ExceptionHandler::GetSingleton()->InterpretException(
        NewWrappedException("shutdownGame", kSourceFile, exception));
  }
}

void releaseData() { delete gGameApp; }

// The game's generator was seeded from the clock at start-up, before any
// journal: it is seeded again with a value the journal keeps, so that a
// playback draws what the recording drew.
void journalStarted()
{
  U32 seed = U32(Platform::getTime());
  const GameInterface::JournalMode mode = Game->getJournalMode();
  if (mode == GameInterface::JournalPlay)
    Game->journalReadU32(&seed);
  else if (mode == GameInterface::JournalSave)
    Game->journalWriteU32(seed);
  SeedStdRandom(seed);
}

} // namespace

// Every generator the game draws from (the scripts', the C library's and the
// game's own) from one seed: two runs from the same town then draw alike.
ConsoleFunction(kvgSeedRandom, void, 2, 2, "kvgSeedRandom(seed)")
{
  const U32 seed = U32(dAtoi(argv[1]));
  mSeedGlobalRandom(S32(seed));
  std::srand(seed);
  SeedStdRandom(seed);
}

void InstallGameManagers()
{
  EngineMain::GameManagerHooks &hooks = EngineMain::gameManagers();
  hooks.startUp = startUp;
  hooks.update = update;
  hooks.isPaused = KVGIsPaused;
  hooks.hasGodCamera = hasGodCamera;
  hooks.beginShutdown = beginShutdown;
  hooks.shutdown = shutdown;
  hooks.releaseData = releaseData;
  hooks.journalStarted = journalStarted;
  InstallEffectBackend();
  InstallWorldEditorHooks();
}

} // namespace KVG
