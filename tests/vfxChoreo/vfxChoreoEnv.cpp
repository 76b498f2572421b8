/*
 * Carries the choreographed effect tests on two levels of setup. Services that are costly or
 * global, such as the console and the resource manager, come up once through a registered test
 * environment, while VfxSimTest builds and tears down the sim, the net interface and the effect
 * framework for each case. Cases then drive time by hand through frame, which moves platform,
 * server, sim and client on by the same step and handles packets only when a process list's
 * advance returns true.
 */
#include "vfxChoreoEnv.h"

#include "console/core/console.h"
#include "console/sim/simDatablock.h"
#include "core/resManager.h"
#include "game/game.h"
#include "game/moveManager.h"
#include "game/processList.h"
#include "platform/platform.h"
#include "sim/netStringTable.h"
#include "vfx/vfx.h"

namespace {
class Environment : public ::testing::Environment {
public:
  void SetUp() override
  {
    Con::init();
    NetStringTable::create();
    ResManager::create();
    GameInit::consoleInit();
    initMoveVariables();
  }
  void TearDown() override
  {
    // Taken down in the reverse order of SetUp, with the console last.
    ResManager::destroy();
    NetStringTable::destroy();
    Con::shutdown();
  }
};
// Registered during static initialization, before the tests run; the test framework takes
// ownership of the object and deletes it.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);
} // namespace

void VfxSimTest::SetUp()
{
  Sim::init();
  mNet = new NetInterface;
  gServerProcessList.resetClocks();
  gClientProcessList.resetClocks();
  vfx::init();
}

void VfxSimTest::TearDown()
{
  // The sim's objects go first, while the framework, the data blocks and the net interface they
  // may refer to still exist.
  Sim::shutdown();
  vfx::shutdown();
  SimDataBlock::deleteAll();
  delete mNet;
  mNet = nullptr;
}

GameConnection *VfxSimTest::connectLocal()
{
  GameConnection *client = new GameConnection;
  EXPECT_TRUE(client->registerObject());
  Sim::getRootGroup()->addObject(client);
  // An empty string means success; otherwise the expectation prints the error text.
  EXPECT_STREQ(client->connectLocal(), "");
  return client;
}

void VfxSimTest::frame(U32 ms)
{
  Platform::advanceTime(ms);
  if (gServerProcessList.advanceServerTime(ms))
    mNet->processServerConnections();
  Sim::advanceToTime(Sim::getCurrentTime() + ms);
  vfx::advanceClient();
  if (gClientProcessList.advanceClientTime(ms))
    mNet->processClientConnections();
}

std::string eval(const std::string &script) { return Con::evaluate(script.c_str(), false, nullptr); }
