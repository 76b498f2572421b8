// Scripts that a careless or hostile author could write: each ends in a
// console line naming what was refused, and the game goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/shadow.h"
#include "gameTestEnv.h"
#include "sim/pathManager.h"

namespace {

// Searches inside each line, so a case can give just the telling part of a message.
bool anyLineHas(const LineCapture &capture, const std::string &part)
{
  for (const std::string &line : capture.lines())
    if (line.find(part) != std::string::npos)
      return true;
  return false;
}

TEST(HostileScripts, EachIsRefusedWithAConsoleLineAndTheGameGoesOn)
{
  // The path manager is global and another test may have made it already. Only one created here is
  // destroyed at the end.
  const bool ownManagers = !gServerPathManager;
  if (ownManagers)
    PathManager::create();
  struct Case {
    const char *name;
    const char *script;
    const char *line; // part of a console line the script must print
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a path changed after clearServerPaths",
       "new SimGroup(MissionGroup) { new Path(HostilePath) { new Marker() { seqNum = 1; }; }; };"
       "pathOnMissionLoadDone(); clearServerPaths();"
       "HostilePath.add(new Marker() { seqNum = 2; }); MissionGroup.delete();",
       "no such path", [] { EXPECT_EQ(gServerPathManager->getPathCount(), 0u); }},
      {"a chase queue of two billion frames",
       "%c = new GameConnection(); $hostile = %c.chaseCam(2000000000); %c.delete();", "chaseCam: a queue of",
       [] {
         // The default of -1 would show that the script never reached the assignment; 0 is what
         // the refused call gave back.
         EXPECT_EQ(Con::getIntVariable("$hostile", -1), 0);
         // A small queue is still accepted after the refusal, and 0 marks the lower end of the
         // range.
         EXPECT_TRUE(GameConnection::setChaseQueueSize(3));
         EXPECT_FALSE(GameConnection::setChaseQueueSize(0));
       }},
      {"a shadow detail level that is not a number", "setShadowDetailLevel(\"0.5\"); setShadowDetailLevel(\"nan\");",
       "setShadowDetailLevel: nan", [] { EXPECT_FLOAT_EQ(Shadow::getGlobalShadowDetailLevel(), 0.5f); }},
      {"an infinite shadow detail level", "setShadowDetailLevel(\"0.5\"); setShadowDetailLevel(\"-inf\");",
       "setShadowDetailLevel: -inf", [] { EXPECT_FLOAT_EQ(Shadow::getGlobalShadowDetailLevel(), 0.5f); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case keeps a line printed by an earlier script from satisfying this
    // one.
    LineCapture capture;
    Con::evaluate(c.script, false);
    EXPECT_TRUE(anyLineHas(capture, c.line)) << "no line with \"" << c.line << "\"";
    // Runs after the script because it reads the global state left behind. The shadow cases first
    // set 0.5, so finding 0.5 here means the bad value changed nothing.
    c.check();
  }
  // Not a number as a field of view takes the smallest angle.
  call({"setFov", "nan"});
  EXPECT_FLOAT_EQ(getTargetCameraFov(), 1.0f);
  call({"setDefaultFov", "nan"});
  // The view angle and the shadow detail are shared by the whole binary. After the cases they
  // stand at 1 and 0.5, so ordinary values are set for the tests that follow.
  call({"setFov", "90"});
  call({"setShadowDetailLevel", "1"});
  if (ownManagers)
    PathManager::destroy();
}

} // namespace
