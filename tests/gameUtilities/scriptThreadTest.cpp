// Script worker threads: the worker paces calls of global script functions
// that the main thread runs when it advances the sim.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "game/Utilities/scriptThread.h"
#include "gameTestSupport.h"

namespace {

std::thread::id gMainThread;
std::atomic<int> gEntryCalls{0};
std::atomic<int> gRunCalls{0};
std::atomic<int> gCallsOffTheMainThread{0};
std::atomic<int> gRunCallsBeforeEntry{0};
int gDeleteOnRun = 0; // the run call that deletes the worker's object

void noteCall()
{
  if (std::this_thread::get_id() != gMainThread)
    gCallsOffTheMainThread++;
}

class ScriptThread : public ::testing::Test {
protected:
  void SetUp() override
  {
    Sim::init();
    gMainThread = std::this_thread::get_id();
    gEntryCalls = 0;
    gRunCalls = 0;
    gCallsOffTheMainThread = 0;
    gRunCallsBeforeEntry = 0;
    gDeleteOnRun = 0;
  }
  void TearDown() override { Sim::shutdown(); }

  // Runs the sim's queue on this thread, as the main loop does, until the
  // condition holds or about five seconds pass.
  static bool runQueueUntil(const std::function<bool()> &done)
  {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      Sim::advanceToTime(Sim::getCurrentTime());
      if (done())
        return true;
      std::this_thread::yield();
    }
    return false;
  }

  static KVG::ThreadObject *worker() { return dynamic_cast<KVG::ThreadObject *>(Sim::findObject("Worker")); }
};

} // namespace

ConsoleFunction(threadTestEntry, void, 1, 1, "")
{
  noteCall();
  gEntryCalls++;
}

ConsoleFunction(threadTestRun, void, 1, 1, "")
{
  noteCall();
  if (!gEntryCalls)
    gRunCallsBeforeEntry++;
  if (++gRunCalls == gDeleteOnRun)
    Con::evaluate("Worker.delete();");
}

TEST_F(ScriptThread, TheWorkerPacesCallsThatTheMainThreadRuns)
{
  Con::evaluate("new ThreadObject(Worker);");
  ASSERT_NE(worker(), nullptr);
  Con::evaluate("$set = Worker.setEntryMethod(\"threadTestEntry\") @ Worker.setRunMethod(\"threadTestRun\") @ "
                "Worker.setSleep(1) @ Worker.isAlive();");
  EXPECT_STREQ(Con::getVariable("$set"), "1110");

  // The third run call removes the object: that pass completes and the
  // worker stops before another.
  gDeleteOnRun = 3;
  Con::evaluate("Worker.start(); $alive = Worker.isAlive();");
  EXPECT_STREQ(Con::getVariable("$alive"), "1");
  ASSERT_TRUE(runQueueUntil([] { return gRunCalls == 3; }));
  EXPECT_EQ(worker(), nullptr);

  for (int round = 0; round < 2000; ++round) {
    Sim::advanceToTime(Sim::getCurrentTime());
    std::this_thread::yield();
  }
  EXPECT_EQ(gEntryCalls, 1);
  EXPECT_EQ(gRunCalls, 3);
  EXPECT_EQ(gRunCallsBeforeEntry, 0);
  EXPECT_EQ(gCallsOffTheMainThread, 0);
}

TEST_F(ScriptThread, NamesAndSleepAreSetOnlyBeforeTheStart)
{
  Con::evaluate("new ThreadObject(Worker);");
  struct Case {
    const char *call;
    const char *result;
  };
  const Case before[] = {
    {"Worker.setSleep(0)", "0"},         {"Worker.setSleep(-5)", "0"},
    {"Worker.setSleep(\"20\")", "1"},    {"Worker.setRunMethod(\"\")", "0"},
    {"Worker.setEntryMethod(\"\")", "0"}, {"Worker.setEntryMethod(\"threadTestEntry\")", "1"},
    {"Worker.isAlive()", "0"},
  };
  const Case after[] = {
    {"Worker.setRunMethod(\"threadTestRun\")", "0"},
    {"Worker.setEntryMethod(\"threadTestEntry\")", "0"},
    {"Worker.setSleep(5)", "0"},
    {"Worker.isAlive()", "1"},
  };
  for (const Case &c : before)
    EXPECT_STREQ(Con::evaluate((std::string("return ") + c.call + ";").c_str()), c.result) << c.call;

  // A second start starts nothing more: the entry function runs once.
  Con::evaluate("Worker.start(); Worker.start();");
  for (const Case &c : after)
    EXPECT_STREQ(Con::evaluate((std::string("return ") + c.call + ";").c_str()), c.result) << c.call;
  ASSERT_TRUE(runQueueUntil([] { return gEntryCalls == 1; }));
  Con::evaluate("Worker.delete();");
  for (int round = 0; round < 200; ++round)
    Sim::advanceToTime(Sim::getCurrentTime());
  EXPECT_EQ(gEntryCalls, 1);
  EXPECT_EQ(gRunCalls, 0);
}

TEST_F(ScriptThread, ObjectsRemovedWithoutAStartOrWithNothingToCall)
{
  // Never started: the idle thread and the record go with the object.
  Con::evaluate("new ThreadObject(Idle); Idle.setRunMethod(\"threadTestRun\"); Idle.delete();");
  // Started with no functions: it only sleeps until it is removed.
  Con::evaluate("new ThreadObject(Sleeper); Sleeper.setSleep(1); Sleeper.start();");
  EXPECT_STREQ(Con::evaluate("return Sleeper.isAlive();"), "1");
  Con::evaluate("Sleeper.delete();");
  EXPECT_EQ(gRunCalls, 0);
  EXPECT_EQ(gEntryCalls, 0);

  // An object that was never added has a record and no thread.
  delete new KVG::ThreadObject;
}
