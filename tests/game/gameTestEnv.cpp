/*
 * Brings up the console, resources, sim and game managers once for the whole test binary and takes
 * them down after the last test. Beside that environment stand the helpers tests use one at a
 * time: script calls by argument list, a train update that throws on demand, and a scope that
 * swaps the exception handler's settings.
 */
#include "gameTestEnv.h"

#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "game/Main/installManagers.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/XMLSettings.h"
#include "game/Utilities/exceptionHandler.h"
#include "gameUtilities/xmlTestSupport.h"

#include <new>
#include "game/game.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "sim/netStringTable.h"

namespace {

class GameEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    Con::init();
    // The game folder is the folder the binary starts in, as in the game:
    // read before any case moves into a scratch folder of its own.
    Platform::getCurrentDirectory();
    NetStringTable::create();
    ResManager::create();
    Sim::init();
    GameInit::consoleInit();
    GameInterface::registerPrefs();
    KVG::InstallGameManagers();
  }
  void TearDown() override
  {
    // Runs against the order of SetUp: the console came first and goes last.
    Sim::shutdown();
    ResManager::destroy();
    NetStringTable::destroy();
    Con::shutdown();
  }
};
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new GameEnvironment);
} // namespace


std::string call(std::vector<std::string> args)
{
  // These pointers borrow the text of args, which must stay unchanged until the call returns.
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  return Con::executeFunction(static_cast<S32>(argv.size()), argv.data());
}

void StandInTrains::Update(F32)
{
  if (derail)
    throw KVG::NewException("KVG::TrainMan::Update", "trainMan.cpp", 1, "derailed", 3);
}

namespace {
void restartHandler()
{
  KVG::ExceptionHandler *handler = KVG::ExceptionHandler::GetSingleton();
  // Destroying and rebuilding in the same storage resets the handler's state while its address
  // stays the same, so pointers to the singleton keep working.
  handler->~ExceptionHandler();
  new (handler) KVG::ExceptionHandler;
}
} // namespace

ShownErrors::ShownErrors()
{
  restartHandler();
  RecordingSink sink;
  KVG::XMLSettings settings(&sink);
  auto document = ParseText("<application><exceptionhandler><final></final></exceptionhandler></application>", sink);
  EXPECT_TRUE(settings.AddDocument(*document));
  KVG::ExceptionHandler::GetSingleton()->LoadSettings(false);
}

ShownErrors::~ShownErrors() { restartHandler(); }
