#include <gtest/gtest.h>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "disasterTestEnv.h"
#include "game/World/Timer/kvTimerKinds.h"
#include "game/World/Timer/kvgPause.h"
#include "game/staticShape.h"

using namespace KVG;

namespace {

class TimerKindsTest : public DisasterTest {
protected:
  void TearDown() override
  {
    Eval("kvgUnpause();");
    PropOwners() = PropOwnerHooks();
    DisasterTest::TearDown();
  }
  // One frame with the game update's pause rule.
  void Tick(F32 seconds) { mTimers->Update(KVGIsPaused() ? 0.0f : seconds * 1000.0f, seconds * 1000.0f); }
};

SimObjectId gOwnedProp = 0;

} // namespace

TEST_F(TimerKindsTest, EndlessTimerRepeatsUntilEnded)
{
  Eval("function onEndless(%t) { $fires = $fires @ %t @ \" \"; } $fires = \"\";"
       "$endless = new KVEndlessTimer() { time = 5; }; $endless.NotifyOnFire(onEndless);");
  const SimObjectId id = dAtoi(Eval("return $endless;").c_str());
  for (int second = 1; second <= 12; second++)
    Tick(1.0f);
  EXPECT_EQ(Eval("return $fires;"), "5 10 ");
  Eval("$endless.EndTimer();");
  Tick(1.0f);
  EXPECT_EQ(Sim::findObjectById(id), nullptr) << "deleted at the next tick";
  for (int second = 0; second < 5; second++)
    Tick(1.0f);
  EXPECT_EQ(Eval("return $fires;"), "5 10 ") << "no fire at 15";
}

TEST_F(TimerKindsTest, ConstantTimerRunsWhileThePauseHoldsGameTimers)
{
  Eval("function onConstant() { $constant = 1; } function onGame() { $game = 1; } $constant = 0; $game = 0;"
       "kvgPause();"
       "%c = new KVConstantTimer() { time = 3; }; %c.NotifyOnFire(onConstant);"
       "%g = new KVTimer() { time = 3; }; %g.NotifyOnFire(onGame);");
  ASSERT_TRUE(KVGIsPaused());
  for (int i = 0; i < 4; i++)
    Tick(1.0f);
  EXPECT_EQ(Eval("return $constant;"), "1");
  EXPECT_EQ(Eval("return $game;"), "0");
  Eval("kvgUnpause();");
  for (int i = 0; i < 4; i++)
    Tick(1.0f);
  EXPECT_EQ(Eval("return $game;"), "1");
}

TEST_F(TimerKindsTest, PropTimersLetGoOfPropsAndOwnersThatGo)
{
  PropOwners().propCount = [](SimObject *) { return gOwnedProp ? 1 : 0; };
  PropOwners().propId = [](SimObject *, S32) { return S32(gOwnedProp); };
  if (!Sim::findObject("PropData"))
    Eval("datablock StaticShapeData(PropData) { idleTime = 4; };");
  auto makeProp = [&]() {
    StaticShape *prop = dynamic_cast<StaticShape *>(Sim::findObjectById(
      SimObjectId(dAtoi(Eval("return new StaticShape() { dataBlock = PropData; };").c_str()))));
    gOwnedProp = prop ? prop->getId() : 0;
    return prop;
  };
  struct Case {
    const char *what;
    int goes; // 0 nothing, 1 the prop, 2 the owner
  } cases[] = {{"prop and owner stay", 0}, {"the prop goes", 1}, {"the owner goes", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    StaticShape *prop = makeProp();
    ASSERT_NE(prop, nullptr);
    SimObject *owner = Sim::findObjectById(SimObjectId(dAtoi(Eval("return new ScriptObject();").c_str())));
    KVPropTimer *first = new KVPropTimer;
    first->SetTotalTime(2.0f);
    first->SetProp(prop);
    first->SetOwner(owner);
    ASSERT_TRUE(first->registerObject());
    first->AddNotify(KVTimer::kFireList, "IdleAnimateProp", first);
    const SimObjectId firstId = first->getId();
    if (c.goes == 1) {
      prop->deleteObject();
      gOwnedProp = 0;
    } else if (c.goes == 2) {
      owner->deleteObject();
    }
    Tick(2.5f);
    EXPECT_EQ(Sim::findObjectById(firstId), nullptr) << "the first timer goes at its fire";
    if (c.goes != 0) {
      EXPECT_EQ(mTimers->GetTimerCount(), 0) << "no idle timer for a prop that left";
      continue;
    }
    KVPropTimer *idle = dynamic_cast<KVPropTimer *>(Sim::findObjectById(SimObjectId(prop->getPropTimerId())));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->GetTotalTime(), 4.0f);
    const SimObjectId idleId = idle->getId();
    // The prop goes mid-idle: the idle timer deletes itself at its next update.
    prop->deleteObject();
    gOwnedProp = 0;
    Tick(0.5f);
    EXPECT_EQ(Sim::findObjectById(idleId), nullptr);
    owner->deleteObject();
  }
}
