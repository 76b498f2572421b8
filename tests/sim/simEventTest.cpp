#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "console/core/consoleInternal.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "simTestUtil.h"

namespace {
std::vector<std::string> gCalls;

// An event that records its tag when it runs.
class TagEvent : public SimEvent {
public:
  explicit TagEvent(std::string tag) : mTag(std::move(tag)) {}
  void process(SimObject *) override { gCalls.push_back(mTag + "@" + std::to_string(Sim::getCurrentTime())); }

private:
  std::string mTag;
};

// Script-side stand-ins: record their arguments.
void recordCall(SimObject *, S32 argc, const char **argv)
{
  std::string call;
  for (S32 i = 0; i < argc; ++i)
    call += (i ? " " : "") + std::string(argv[i]);
  gCalls.push_back(call + "@" + std::to_string(Sim::getCurrentTime()));
}

class EventTest : public SimTest {
protected:
  void SetUp() override
  {
    SimTest::SetUp();
    gCalls.clear();
    Con::addVoidCommand(nullptr, "eventTarget", recordCall, "", 0, 0);
    Con::addVoidCommand("SimObject", "eventMethod", recordCall, "", 0, 0);
  }
};
} // namespace

// Runs the advance of the event that falls due while the object is being
// deleted.
class SelfAdvancer : public SimObject {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(SelfAdvancer);
  void onRemove() override
  {
    Sim::advanceTime(100);
    Parent::onRemove();
  }
};
IMPLEMENT_CONOBJECT(SelfAdvancer);

TEST_F(EventTest, EventsRunInTimeOrderAndEqualTimesInPostingOrder)
{
  SimObject *dest = make<SimObject>();
  Sim::postEvent(dest, new TagEvent("late"), 30);
  Sim::postEvent(dest, new TagEvent("a"), 20);
  Sim::postEvent(dest, new TagEvent("b"), 20);
  Sim::postEvent(dest, new TagEvent("c"), 20);
  Sim::advanceTime(25);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"a@20", "b@20", "c@20"}));
  EXPECT_EQ(Sim::getCurrentTime(), 25u);
  Sim::advanceToTime(30);
  EXPECT_EQ(gCalls.back(), "late@30");

  // A time in the past runs at the next advance.
  Sim::advanceToTime(1500);
  Sim::postEvent(dest, new TagEvent("past"), 0);
  Sim::advanceTime(0);
  EXPECT_EQ(gCalls.back(), "past@1500");
}

TEST_F(EventTest, PostingNeedsADestinationAndNumbersRise)
{
  EXPECT_EQ(Sim::postEvent(nullptr, new TagEvent("lost"), 0), 0u);
  SimObject *dest = make<SimObject>();
  U32 first = Sim::postEvent(dest, new TagEvent("x"), 10);
  U32 second = Sim::postEvent(dest, new TagEvent("y"), 10);
  EXPECT_EQ(first, 1u); // the refused post used no number
  EXPECT_EQ(second, 2u);
  Sim::cancelEvent(first);
  Sim::cancelEvent(first); // nothing left to cancel
  EXPECT_FALSE(Sim::isEventPending(first));
  EXPECT_TRUE(Sim::isEventPending(second));
  Sim::advanceTime(10);
  EXPECT_EQ(gCalls, std::vector<std::string>{"y@10"});
}

TEST_F(EventTest, EventsPostedWhileAdvancingRunInTheSameAdvance)
{
  SimObject *dest = make<SimObject>();
  // An event that posts another for a time inside the same advance.
  class Chain : public SimEvent {
  public:
    void process(SimObject *obj) override
    {
      gCalls.push_back("chain@" + std::to_string(Sim::getCurrentTime()));
      Sim::postEvent(obj, new TagEvent("follow"), Sim::getCurrentTime() + 5);
    }
  };
  Sim::postEvent(dest, new Chain, 10);
  Sim::advanceTime(20);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"chain@10", "follow@15"}));
  EXPECT_EQ(Sim::getTargetTime(), 20u);
}

TEST_F(EventTest, ScheduleRunsTheFunctionWhenTheClockGetsThere)
{
  Sim::advanceToTime(5000);
  std::string number = callFunction({"schedule", "100", "0", "eventTarget", "one", "two"});
  EXPECT_GT(std::stoi(number), 0);
  EXPECT_EQ(callFunction({"isEventPending", number}), "1");
  EXPECT_EQ(callFunction({"getEventTimeLeft", number}), "100");
  Sim::advanceTime(99);
  EXPECT_TRUE(gCalls.empty());
  Sim::advanceTime(1);
  EXPECT_EQ(gCalls, std::vector<std::string>{"eventTarget one two@5100"});
  EXPECT_EQ(callFunction({"isEventPending", number}), "0");
  EXPECT_EQ(callFunction({"getEventTimeLeft", number}), "0");
}

TEST_F(EventTest, ScheduleTargetsAndDelays)
{
  SimObject *obj = make<SimObject>("Clock");
  struct Case {
    std::vector<std::string> call;
    bool scheduled;
  };
  const Case cases[] = {
      {{"schedule", "10", "Clock", "eventTarget"}, true},
      {{"schedule", "10", "0", "eventTarget"}, true},
      {{"schedule", "10", "0x12", "eventTarget"}, true}, // starts with "0": no object
      {{"schedule", "10", "Missing", "eventTarget"}, false},
      {{"schedule", "10", "", "eventTarget"}, false},
      {{"schedule", "10.9", "Clock", "eventTarget"}, true},
  };
  for (const Case &c : cases) {
    std::string number = callFunction(c.call);
    EXPECT_EQ(number != "0", c.scheduled) << c.call[2];
  }
  // 10.9 ms is truncated to 10: every call runs at time 10.
  Sim::advanceTime(10);
  EXPECT_EQ(gCalls.size(), 4u);
  // Deleting the object cancels what was scheduled on it.
  std::string number = callFunction({"schedule", "50", "Clock", "eventTarget"});
  obj->deleteObject();
  EXPECT_EQ(callFunction({"isEventPending", number}), "0");
}

// The clock runs on past 2^32 ms: calls due across the wrap run in their order
// and the clock keeps moving (it stood still once the target wrapped, and
// every later event waited for ever while frames went on).
TEST_F(EventTest, EventsKeepRunningAcrossTheWrapOfTheMilliseconds)
{
  SimObject *dest = make<SimObject>();
  Sim::advanceTime(U32_MAX - 40);
  const SimTime start = Sim::getCurrentTime();
  Sim::postEvent(dest, new TagEvent("a"), start + 20);
  Sim::postEvent(dest, new TagEvent("b"), start + 40);
  Sim::postEvent(dest, new TagEvent("c"), start + 60);
  Sim::advanceTime(30);
  EXPECT_EQ(gCalls, std::vector<std::string>{"a@4294967275"});
  Sim::advanceTime(30);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"a@4294967275", "b@4294967295", "c@19"}));
  EXPECT_EQ(Sim::getCurrentTime(), 19u);

  // A repeating call goes on at the same pace.
  std::string number = callFunction({"schedule", "100", "0", "eventTarget", "again"});
  EXPECT_EQ(callFunction({"getEventTimeLeft", number}), "100");
  Sim::advanceTime(100);
  EXPECT_EQ(gCalls.back(), "eventTarget again@119");
}

// Delay texts: a negative delay runs at the next advance even before the clock
// has run that long (it wrapped to 49 days ahead); one beyond the 32-bit range
// is held at its bound, not converted at random; no number is no delay.
TEST_F(EventTest, ScheduleDelaysOutsideTheRangeFallDueWhereTheySay)
{
  Sim::advanceToTime(10);
  struct Case {
    const char *delay;
    const char *timeLeft; // right after the call
    bool runsNext;        // at the next advance of 1 ms
  };
  const Case cases[] = {
      {"-50", "-50", true},
      {"-1e10", "-2147483648", true},
      {"1e10", "2147483647", false},
      {"nan", "0", true},
      {"-2.5", "-2", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.delay);
    gCalls.clear();
    std::string number = callFunction({"schedule", c.delay, "0", "eventTarget"});
    EXPECT_EQ(callFunction({"getEventTimeLeft", number}), c.timeLeft);
    Sim::advanceTime(1);
    EXPECT_EQ(gCalls.size(), c.runsNext ? 1u : 0u);
    callFunction({"cancel", number});
  }
}

TEST_F(EventTest, ObjectScheduleCallsTheMethodWithTheObjectsId)
{
  SimObject *obj = make<SimObject>();
  std::string number = callMethod(obj, {"schedule", "300", "eventMethod", "arg"});
  EXPECT_GT(std::stoi(number), 0);
  Sim::advanceTime(100);
  EXPECT_EQ(callFunction({"getTimeSinceStart", number}), "100");
  EXPECT_EQ(callFunction({"getScheduleDuration", number}), "300");
  EXPECT_EQ(callFunction({"getEventTimeLeft", number}), "200");
  Sim::advanceTime(200);
  EXPECT_EQ(gCalls, std::vector<std::string>{"eventMethod 4115 arg@300"});

  std::string again = callMethod(obj, {"schedule", "10", "eventMethod"});
  callFunction({"cancel", again});
  Sim::advanceTime(10);
  EXPECT_EQ(gCalls.size(), 1u);

  std::string last = callMethod(obj, {"schedule", "10", "eventMethod"});
  obj->deleteObject();
  EXPECT_EQ(callFunction({"isEventPending", last}), "0");
}

TEST_F(EventTest, AnEventReachingAnObjectBeingDeletedIsDropped)
{
  SelfAdvancer *obj = make<SelfAdvancer>();
  U32 number = Sim::postEvent(obj, new TagEvent("never"), 50);
  obj->deleteObject();
  EXPECT_TRUE(gCalls.empty());
  EXPECT_FALSE(Sim::isEventPending(number));
}

TEST_F(EventTest, LookupFunctionsReadNamesAndIds)
{
  SimObject *zero = make<SimObject>("0");
  SimObject *named = make<SimObject>("Named");
  struct Case {
    std::vector<std::string> call;
    std::string result;
  };
  const Case cases[] = {
      {{"nameToID", "Named"}, std::to_string(named->getId())},
      {{"nameToID", "RootGroup"}, "-1"},
      {{"nameToID", "Missing"}, "-1"},
      {{"idToName", std::to_string(named->getId())}, "Named"},
      {{"idToName", "Missing"}, ""},
      {{"isObject", "0"}, "0"}, // even with an object named "0"
      {{"isObject", ""}, "0"},
      {{"isObject", "Named"}, "1"},
      {{"isObject", "/"}, "0"},
      {{"isObject", std::to_string(zero->getId())}, "1"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(callFunction(c.call), c.result) << c.call[0] << " " << c.call[1];
}

// ---- calls from other threads -----------------------------------------------------

namespace {
std::thread::id gRanOn;
const char *threadTarget(SimObject *, S32 argc, const char **argv)
{
  gRanOn = std::this_thread::get_id();
  char *ret = Con::getReturnBuffer(64);
  dSprintf(ret, 64, "ran %s", argc > 1 ? argv[1] : "");
  return ret;
}
} // namespace

TEST_F(EventTest, ACallFromAnotherThreadRunsOnTheMainThread)
{
  Namespace::global()->addCommand(StringTable->insert("threadTarget"), threadTarget, "", 0, 0);
  std::atomic<bool> done{false};
  std::string result;
  std::thread worker([&] {
    result = Con::executeFunctionV(2, "threadTarget", "work");
    done = true;
  });
  // The main loop: advance the clock until the worker has its answer.
  for (U32 spins = 0; !done && spins < 100000000u; ++spins) {
    Sim::advanceTime(1);
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(result, "ran work");
  EXPECT_EQ(gRanOn, std::this_thread::get_id());
}

TEST_F(EventTest, AThreadWaitingOnACallIsReleasedWhenTheSimStops)
{
  Namespace::global()->addCommand(StringTable->insert("threadTarget"), threadTarget, "", 0, 0);
  gRanOn = std::thread::id();
  std::string result = "unset";
  std::thread worker([&] { result = Con::executeFunctionV(2, "threadTarget", "never"); });
  // The first event after Sim::init takes number 1.
  for (U32 spins = 0; !Sim::isEventPending(1) && spins < 100000000u; ++spins)
    std::this_thread::yield();
  Sim::shutdown();
  worker.join();
  EXPECT_EQ(result, "");
  EXPECT_EQ(gRanOn, std::thread::id());
  Sim::init();
}

// While an object is held, deleting it or a group around it waits for a sim
// event after the hold; the name is free at once; other objects go at once.
TEST_F(EventTest, ADeletionInsideAHoldWaitsForTheEventAfterIt)
{
  SimGroup *outer = new SimGroup;
  ASSERT_TRUE(outer->registerObject());
  SimObject *held = new SimObject;
  ASSERT_TRUE(held->registerObjectWithName("HeldOne"));
  outer->addObject(held);
  SimObject *other = new SimObject;
  ASSERT_TRUE(other->registerObject());
  const SimObjectId heldId = held->getId(), outerId = outer->getId(), otherId = other->getId();
  {
    SimDeletionHold hold(held);
    held->deleteObject();
    EXPECT_EQ(Sim::findObjectById(heldId), held);
    EXPECT_TRUE(held->isDeletePending());
    EXPECT_EQ(Sim::findObject("HeldOne"), nullptr);
    outer->deleteObject();
    EXPECT_EQ(Sim::findObjectById(outerId), outer);
    other->deleteObject();
    EXPECT_EQ(Sim::findObjectById(otherId), nullptr);
    Sim::advanceTime(0); // still held: the events wait
    EXPECT_EQ(Sim::findObjectById(heldId), held);
  }
  Sim::advanceTime(1);
  EXPECT_EQ(Sim::findObjectById(heldId), nullptr);
  EXPECT_EQ(Sim::findObjectById(outerId), nullptr);
}
