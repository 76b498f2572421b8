// One frame per time event, driven by a tick source the test controls: the
// elapsed-time cap, the time scale, the fixed time advance, the paused game
// update, the frame skip and the render switch.
#include <string>
#include <vector>

#include "console/sim/simBase.h"
#include "core/iTickable.h"
#include "game/Timer/kvgPause.h"
#include "game/demoGame.h"
#include "game/gameManagers.h"
#include "game/shapeBase.h"
#include "gameTestEnv.h"
#include "gui/core/guiCanvas.h"
#include "platform/platform.h"
#include "platform/platformTimeManager.h"

namespace {

// The time manager's counter, in milliseconds.
U64 gFakeClock = 0;
U64 readFakeClock() { return gFakeClock; }

struct RecordingCanvas : GuiCanvas {
  std::vector<bool> frames; // the pre-render-only flag of each call
  void renderFrame(bool preRenderOnly, bool) override { frames.push_back(preRenderOnly); }
};

// Collects the client half's elapsed time through a tickable object.
struct ClientClock : ITickable {
  F32 seconds = 0.0f;
  void interpolateTick(F32) override {}
  void processTick() override {}
  void advanceTime(F32 timeDelta) override { seconds += timeDelta; }
};

class FrameTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    TimeManager::setCounter(readFakeClock, 1000);
    game.bindFrameVariables();
    Con::setVariable("timeScale", "1");
    Con::setVariable("timeAdvance", "0");
    Con::setVariable("frameSkip", "0");
    KVG::gPauseCounter = 0;
    KVG::gWaitFlag = 0;
  }
  void TearDown() override
  {
    KVG::gPauseCounter = 0;
    TimeManager::setCounter(nullptr, 0);
  }

  // Lets the real time pass on the tick source; the time manager posts the
  // time event and the game dispatches it.
  void pass(U32 milliseconds)
  {
    gFakeClock += milliseconds;
    TimeManager::process();
    game.processEvents();
  }

  StandInManagers managers;
  DemoGame game;
  ClientClock client;
};

struct TimingCase {
  const char *name;
  U32 elapsed; // real milliseconds since the last time event
  const char *timeScale;
  const char *timeAdvance;
  bool paused;
  U32 delta;   // sim, server and client time
  U32 virtualTime;
  F32 gameStep; // of the game update
};

const TimingCase kTimingCases[] = {
    {"plain frame", 33, "1", "0", false, 33, 33, 33.0f},
    {"a stall is capped at 1024", 5000, "1", "0", false, 1024, 1024, 1024.0f},
    {"the cap comes before the scale", 5000, "0.5", "0", false, 512, 1024, 512.0f},
    {"a scaled frame is truncated", 33, "0.5", "0", false, 16, 33, 16.0f},
    {"a faster clock", 33, "2", "0", false, 66, 33, 66.0f},
    {"the fixed advance replaces the scaled time", 100, "0.5", "32", false, 32, 100, 32.0f},
    {"the fixed advance ignores the cap", 5000, "1", "32", false, 32, 1024, 32.0f},
    {"paused: no game step, the rest runs", 40, "1", "0", true, 40, 40, 0.0f},
    {"paused and scaled", 40, "0.5", "0", true, 20, 40, 0.0f},
    {"a negative scale stops time instead of wrapping it", 50, "-1", "0", false, 0, 50, 0.0f},
    {"a negative advance stops time", 50, "1", "-5", false, 0, 50, 0.0f},
};

TEST_F(FrameTest, TimeEventsAdvanceTheClocksByTheTable)
{
  for (const TimingCase &c : kTimingCases) {
    SCOPED_TRACE(c.name);
    Con::setVariable("timeScale", c.timeScale);
    Con::setVariable("timeAdvance", c.timeAdvance);
    KVG::gPauseCounter = c.paused ? 1 : 0;
    managers.timers.steps.clear();
    client.seconds = 0.0f;
    const SimTime simBefore = Sim::getCurrentTime();
    const U32 virtualBefore = Platform::getVirtualMilliseconds();

    pass(c.elapsed);

    EXPECT_EQ(Sim::getCurrentTime() - simBefore, c.delta);
    EXPECT_EQ(Platform::getVirtualMilliseconds() - virtualBefore, c.virtualTime);
    EXPECT_FLOAT_EQ(client.seconds, F32(c.delta) * 0.001f);
    ASSERT_EQ(managers.timers.steps.size(), 1u);
    EXPECT_FLOAT_EQ(managers.timers.steps[0].game, c.gameStep);
    // The frame step is the delta, paused or not.
    EXPECT_FLOAT_EQ(managers.timers.steps[0].frame, F32(c.delta));
    EXPECT_FLOAT_EQ(Con::getFloatVariable("Sim::Time"), F32(Platform::getVirtualMilliseconds()) * 0.001f);
  }
}

TEST_F(FrameTest, TimeWithinTheProcessIntervalGathersIntoOneFrame)
{
  Con::setIntVariable("pref::timeManagerProcessInterval", 10);
  const SimTime before = Sim::getCurrentTime();
  pass(4);
  pass(4);
  EXPECT_EQ(Sim::getCurrentTime(), before);
  EXPECT_TRUE(managers.timers.steps.empty());
  pass(4);
  EXPECT_EQ(Sim::getCurrentTime() - before, 12u);
  EXPECT_EQ(managers.timers.steps.size(), 1u);
  Con::setIntVariable("pref::timeManagerProcessInterval", 0);
}

TEST_F(FrameTest, ScheduledScriptCallsRunAtTheScaledTime)
{
  Con::setVariable("timeScale", "0.5");
  Con::evaluate("$frameCalls = 0; function frameCall() { $frameCalls++; } schedule(100, 0, frameCall);");
  for (int i = 0; i < 6; ++i)
    pass(33); // 16 ms of sim time each
  EXPECT_EQ(Con::getIntVariable("$frameCalls"), 0);
  pass(33); // 112 ms
  EXPECT_EQ(Con::getIntVariable("$frameCalls"), 1);
}

// A repeating call goes on, frame after frame, while the sim clock passes the
// end of its 32-bit range (the clock stood still there and no call ran again).
TEST_F(FrameTest, ARepeatingCallGoesOnAcrossTheWrapOfTheSimClock)
{
  Sim::advanceTime(U32_MAX - 100 - Sim::getCurrentTime());
  Con::evaluate("$frameTicks = 0; function frameTick() { $frameTicks++; schedule(20, 0, frameTick); } frameTick();");
  for (int i = 0; i < 10; ++i)
    pass(33);
  // The first call and one every 20 ms of the 330 that passed.
  EXPECT_EQ(Con::getIntVariable("$frameTicks"), 17);
  EXPECT_EQ(Sim::getCurrentTime(), 229u);
}

TEST_F(FrameTest, FrameSkipDrawsEveryNthFrameFully)
{
  RecordingCanvas canvas;
  Canvas = &canvas;
  Con::setVariable("frameSkip", "3");
  const U32 firstNumber = renderFrameNumber;
  for (int i = 0; i < 7; ++i)
    pass(16);
  EXPECT_EQ(canvas.frames, (std::vector<bool>{false, true, true, false, true, true, false}));
  EXPECT_EQ(renderFrameNumber - firstNumber, 7u);
  EXPECT_EQ(game.getFrameState().frameCounter, 7u);

  canvas.frames.clear();
  Con::setVariable("frameSkip", "0");
  pass(16);
  pass(16);
  EXPECT_EQ(canvas.frames, (std::vector<bool>{false, false}));
}

TEST_F(FrameTest, RenderingStopsWhileTheFullScreenWindowIsAway)
{
  RecordingCanvas canvas;
  Canvas = &canvas;
  appDeactivate(false); // a window keeps drawing
  pass(16);
  EXPECT_EQ(canvas.frames.size(), 1u);

  appDeactivate(true);
  pass(16);
  EXPECT_EQ(canvas.frames.size(), 1u);
  EXPECT_EQ(game.getFrameState().frameCounter, 1u);

  appActivate();
  EXPECT_TRUE(canvas.isRepaintPending());
  pass(16);
  EXPECT_EQ(canvas.frames.size(), 2u);
}

TEST_F(FrameTest, WithoutACanvasNoFrameIsCounted)
{
  pass(16);
  EXPECT_EQ(game.getFrameState().frameCounter, 0u);
}

TEST_F(FrameTest, AGameExceptionGoesToTheHandlerAndTheFrameGoesOn)
{
  ShownErrors shown;
  LineCapture lines;
  managers.trains.derail = true;
  const SimTime before = Sim::getCurrentTime();
  pass(20);
  EXPECT_EQ(Sim::getCurrentTime() - before, 20u);
  // The update ended at the trains: the timers did not run.
  EXPECT_TRUE(managers.timers.steps.empty());
  EXPECT_TRUE(lines.mentions("Call Stack: DemoGame::processTimeEvent->KVG::TrainMan::Update"));
  EXPECT_TRUE(lines.mentions("derailed"));

  // The next frame runs the whole update again.
  managers.trains.derail = false;
  pass(20);
  EXPECT_EQ(managers.timers.steps.size(), 1u);
}

TEST_F(FrameTest, WithoutTheGamesManagersTheFrameStillRuns)
{
  const EngineMain::GameManagerHooks saved = EngineMain::gameManagers();
  EngineMain::gameManagers() = EngineMain::GameManagerHooks();
  KVG::gPauseCounter = 1; // no pause query: the engine does not see it
  const SimTime before = Sim::getCurrentTime();
  pass(20);
  EXPECT_EQ(Sim::getCurrentTime() - before, 20u);
  EXPECT_FLOAT_EQ(client.seconds, 0.02f);
  EXPECT_TRUE(managers.timers.steps.empty());
  EXPECT_FALSE(EngineMain::isGamePaused());
  DemoGame::shutdownGameManagers();
  EngineMain::gameManagers() = saved;
  EXPECT_TRUE(EngineMain::isGamePaused());
}

} // namespace
