/*
 * Runs several timer kinds on simulated time and checks when they fire, hold, draw and delete
 * themselves. Timers are made in script through Eval or directly in C++, and Tick then hands
 * mTimers two spans in milliseconds, game time and real time, with game time zero during a pause.
 * Results come back through script globals or object lookups. A timer can delete itself inside a
 * Tick, so the tests keep its id and look that up instead of using the old pointer.
 */
#include <gtest/gtest.h>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "disasterTestEnv.h"
#include "game/Timer/kvTimerKinds.h"
#include "game/Timer/kvgPause.h"
#include "game/staticShape.h"

using namespace KVG;

namespace {

class TimerKindsTest : public DisasterTest {
protected:
  void TearDown() override
  {
    // The pause and the prop hooks outlive the fixture, so without these two resets they would
    // carry over into the next test.
    Eval("kvgUnpause();");
    PropOwners() = PropOwnerHooks();
    DisasterTest::TearDown();
  }
  // One frame with the game update's pause rule.
  void Tick(F32 seconds) { mTimers->Update(KVGIsPaused() ? 0.0f : seconds * 1000.0f, seconds * 1000.0f); }
};

// The prop id that the hooks report, 0 for none. It sits at namespace scope because the hook
// lambdas capture nothing.
SimObjectId gOwnedProp = 0;

} // namespace

TEST_F(TimerKindsTest, EndlessTimerRepeatsUntilEnded)
{
  // The callback logs its argument, which is the running time at the fire: two fires give 5 and
  // 10, not 5 twice.
  Eval("function onEndless(%t) { $fires = $fires @ %t @ \" \"; } $fires = \"\";"
       "$endless = new KVEndlessTimer() { time = 5; }; $endless.NotifyOnFire(onEndless);");
  const SimObjectId id = dAtoi(Eval("return $endless;").c_str());
  // Twelve seconds pass the fires at 5 and 10 but stop short of 15, so the timer is ended between
  // two fires.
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
  // The pause comes before both timers are made, so the game timer gets no game time until the
  // unpause.
  Eval("function onConstant() { $constant = 1; } function onGame() { $game = 1; } $constant = 0; $game = 0;"
       "kvgPause();"
       "%c = new KVConstantTimer() { time = 3; }; %c.NotifyOnFire(onConstant);"
       "%g = new KVTimer() { time = 3; }; %g.NotifyOnFire(onGame);");
  ASSERT_TRUE(KVGIsPaused());
  // Four paused ticks add up to 4000 ms of real time and 0 ms of game time, enough for the
  // constant timer's 3 seconds only.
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
  // The hooks ignore which owner is asked about and answer from gOwnedProp.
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
    // The timer is its own notify target, so its fire leads to its own IdleAnimateProp, which
    // starts the idle timer checked below.
    first->AddNotify(KVTimer::kFireList, "IdleAnimateProp", first);
    // Taken now because the timer is deleted at its fire and the pointer is dead after the Tick.
    const SimObjectId firstId = first->getId();
    if (c.goes == 1) {
      prop->deleteObject();
      // Cleared by hand, or the hooks would go on naming a deleted prop.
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
    // Half a second is far below the 4 second idle time, so the deletion can't come from a normal
    // fire.
    Tick(0.5f);
    EXPECT_EQ(Sim::findObjectById(idleId), nullptr);
    owner->deleteObject();
  }
}

#include <cmath>

#include "game/Timer/kvBmpTimer.h"

namespace {
// Sums the areas of a triangle list, three vertices each, as half the cross product of two edges.
// The absolute value makes the winding irrelevant. (0,0), (64,0), (0,32) gives 64 * 32 / 2 = 1024;
// an empty list gives 0.
F32 WipeArea(const std::vector<KVBmpTimer::Vertex> &t)
{
  F32 area = 0.0f;
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    const Point2F &a = t[i].point, &b = t[i + 1].point, &c = t[i + 2].point;
    area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
  }
  return area;
}
} // namespace

TEST_F(TimerKindsTest, BitmapTimerGeometryFor64By32)
{
  Eval("$bmp = new KVBmpTimer() { time = 8; renderExt = \"64 32\"; tickDistance = 4; };");
  KVBmpTimer *timer = dynamic_cast<KVBmpTimer *>(Sim::findObject(Eval("return $bmp;").c_str()));
  ASSERT_NE(timer, nullptr);
  // The field reads back both numbers it was given.
  EXPECT_EQ(Eval("return $bmp.renderExt;"), "64 32");
  EXPECT_FLOAT_EQ(timer->GetCentre().x, 32.0f);
  EXPECT_FLOAT_EQ(timer->GetCentre().y, 16.0f);
  // Half the diagonal: sqrt(32 * 32 + 16 * 16) = 35.78.
  EXPECT_NEAR(timer->GetRadius(), 35.78f, 0.01f);
  const auto &xs = timer->GetXTicks(), &ys = timer->GetYTicks();
  ASSERT_GE(xs.size(), 3u);
  EXPECT_EQ(*xs.begin(), 0.0f);
  EXPECT_EQ(*xs.rbegin(), 64.0f);
  EXPECT_EQ(*ys.begin(), 0.0f);
  EXPECT_EQ(*ys.rbegin(), 32.0f);
  EXPECT_TRUE(xs.count(32.0f));
  // Ticks mirror about the centre: an x of 0 needs a partner at 64.
  for (F32 x : xs)
    EXPECT_TRUE(xs.count(64.0f - x)) << x;
  // The hand: up at the start, right at a quarter, down at half, left at three quarters.
  struct Case {
    F32 fraction;
    F32 x, y;
  } hands[] = {{0.0f, 32, 0}, {0.25f, 64, 16}, {0.5f, 32, 32}, {0.75f, 0, 16}, {1.0f, 32, 0}};
  for (const Case &c : hands) {
    SCOPED_TRACE(c.fraction);
    // PointAt takes seconds, so a fraction of 0.25 becomes 2 of the 8 seconds.
    const Point2F p = timer->PointAt(c.fraction * 8.0f);
    EXPECT_NEAR(p.x, c.x, 2.5f);
    EXPECT_NEAR(p.y, c.y, 2.5f);
  }
  // The walk runs clockwise: right along the top, down the right edge.
  EXPECT_GT(timer->StepTick(Point2F(32, 0)).x, 32.0f);
  EXPECT_GT(timer->StepTick(Point2F(64, 0)).y, 0.0f);
  EXPECT_LT(timer->StepTick(Point2F(64, 32)).x, 64.0f);
  EXPECT_LT(timer->StepTick(Point2F(0, 32)).y, 32.0f);
  // The wipe: all of it at the start, the left half at half time, a sliver at the end.
  std::vector<KVBmpTimer::Vertex> wipe;
  timer->BuildWipe(wipe);
  EXPECT_NEAR(WipeArea(wipe), 64.0f * 32.0f, 1.0f);
  for (int i = 0; i < 4; i++)
    Tick(1.0f);
  // BuildWipe has to replace the vector's old contents: if it appended, the area here would be
  // 3072 instead of 1024.
  timer->BuildWipe(wipe);
  EXPECT_NEAR(WipeArea(wipe), 64.0f * 32.0f / 2.0f, 1.0f);
  for (const auto &v : wipe)
    EXPECT_LE(v.point.x, 32.0f);
  // This brings the timer to 7.9 of its 8 seconds, just before it is due to fire.
  Tick(3.9f);
  timer->BuildWipe(wipe);
  const F32 sliver = WipeArea(wipe);
  EXPECT_GT(sliver, 0.0f);
  EXPECT_LT(sliver, 64.0f * 32.0f * 0.05f);
  // The last drawing's start stays when the hand reaches the top.
  timer->SetElapsedTime(8.0f);
  timer->BuildWipe(wipe);
  EXPECT_NEAR(WipeArea(wipe), sliver, 0.01f);

  // A timer without an extent or tick distance does not register.
  EXPECT_EQ(Eval("return isObject(new KVBmpTimer() { time = 1; renderExt = \"0 10\"; tickDistance = 4; });"), "0");
  EXPECT_EQ(Eval("return isObject(new KVBmpTimer() { time = 1; renderExt = \"10 10\"; });"), "0");
}
