/*
 * Drives game timers through their manager with hand-made time steps and checks what the scripts
 * were told. The fixture defines script functions that append to one console variable, and Log()
 * returns that text and empties it, so a check covers only what happened since the last call.
 * Frame() plays the game update and hands the manager a game step, which is zero during a pause,
 * and a real step. The manager is a singleton that outlives a single test, so the tests leave no
 * timers behind and TearDown lifts pauses, halts and pending messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "console/sim/scriptObject.h"
#include "core/stringTable.h"
#include "game/Timer/kvTimer.h"
#include "game/Timer/kvTimerKinds.h"
#include "game/Timer/kvTimerManager.h"
#include "game/Timer/kvgPause.h"
#include "src/kvg/FileStream.h"

using KVG::KVTimer;
using KVG::KVTimerManager;

namespace {

// Overriding IsConstant() is enough for the manager to count this timer separately and to move it
// by the real step, through pauses and halts.
class ConstantTimer : public KVTimer {
public:
  bool IsConstant() const override { return true; }
};

// A game timer of a kind the manager knows only through the full cast.
class OwnKindTimer : public KVTimer {};

class TimerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Entries end in a semicolon, so one string shows both the order and the number of calls. The
    // pause functions log KVGIsPaused() as well, which shows that the flag has already changed
    // when they run.
    Con::evaluate("function onTick(%t) { $log = $log @ \"tick \" @ %t @ \";\"; }"
                  "function onFire(%t) { $log = $log @ \"fire \" @ %t @ \";\"; }"
                  "function SendTimerFireMsg(%name) { $log = $log @ \"msg \" @ %name @ \";\"; }"
                  "function OnGamePause() { $log = $log @ \"pause \" @ KVGIsPaused() @ \";\"; }"
                  "function OnGameUnpause() { $log = $log @ \"unpause \" @ KVGIsPaused() @ \";\"; }");
    Log();
  }
  void TearDown() override
  {
    // A failed check can leave a test paused, waiting or halted, so all of these are undone here.
    // Unpausing may call the logging functions, hence the Log() afterwards.
    Con::evaluate("kvgUnpause(); kvgPlay(); KVGResumeTimerUpdates(); KVGClearTimerFireMessages();");
    Log();
  }
  std::string Log()
  {
    // The console adds the dollar sign itself, so this is the $log of the scripts.
    std::string log = Con::getVariable("log");
    Con::setVariable("log", "");
    return log;
  }
  KVTimerManager *Timers() { return KVTimerManager::GetSingleton(); }
  // Ticks with the pause rules of the game update: game time 0 while paused.
  void Frame(F32 ms) { Timers()->Update(KVGIsPaused() ? 0.0f : ms, ms); }
};

} // namespace

TEST_F(TimerTest, DelayAndTimeOrder)
{
  // The end time is the delay plus the duration, 2 + 5 = 7, whichever field is set first.
  for (bool timeFirst : {true, false}) {
    SCOPED_TRACE(timeFirst ? "time, then delay" : "delay, then time");
    KVTimer *timer = new KVTimer;
    if (timeFirst) {
      timer->setDataField(StringTable->insert("time"), nullptr, "5");
      timer->setDataField(StringTable->insert("delay"), nullptr, "2");
    } else {
      timer->setDataField(StringTable->insert("delay"), nullptr, "2");
      timer->setDataField(StringTable->insert("time"), nullptr, "5");
    }
    EXPECT_EQ(timer->GetStartTime(), 2.0f);
    EXPECT_EQ(timer->GetEndTime(), 7.0f);
    timer->AddNotify(KVTimer::kUpdateList, "onTick", nullptr);
    timer->AddNotify(KVTimer::kFireList, "onFire", nullptr);
    ASSERT_TRUE(timer->registerObject());
    const SimObjectId id = timer->getId();
    // The first second lies before the start time of 2 and gives no tick. Seconds 2 to 7 tick, the
    // seventh also fires after its tick, and the eighth finds the timer gone.
    for (int i = 0; i < 8; i++)
      Frame(1000.0f);
    EXPECT_EQ(Log(), "tick 2;tick 3;tick 4;tick 5;tick 6;tick 7;fire 7;");
    EXPECT_EQ(Sim::findObjectById(id), nullptr) << "a fired timer is deleted";
  }
}

TEST_F(TimerTest, PauseHoldsGameTimersButNotConstantOnes)
{
  KVTimer *game = new KVTimer;
  game->SetTotalTime(10.0f);
  ASSERT_TRUE(game->registerObject());
  ConstantTimer *constant = new ConstantTimer;
  constant->SetTotalTime(10.0f);
  ASSERT_TRUE(constant->registerObject());
  EXPECT_EQ(Timers()->GetConstantTimerCount(), 1);
  Frame(1000.0f);
  Con::evaluate("kvgPause();");
  // These two frames pass a game step of 0 and a real step of 1000 ms, so the game timer stays at
  // 1 s while the constant one goes from 1 to 3.
  Frame(1000.0f);
  Frame(1000.0f);
  EXPECT_FLOAT_EQ(game->GetElapsedTime(), 1.0f);
  EXPECT_FLOAT_EQ(constant->GetElapsedTime(), 3.0f);
  // With the pause lifted Frame passes a full game step again, so it is the halt alone that holds
  // the game timer at 1 s.
  Con::evaluate("kvgUnpause(); KVGHaltTimerUpdates();");
  Frame(1000.0f);
  EXPECT_FLOAT_EQ(game->GetElapsedTime(), 1.0f);
  EXPECT_FLOAT_EQ(constant->GetElapsedTime(), 4.0f);
  Con::evaluate("KVGResumeTimerUpdates();");
  Frame(1000.0f);
  EXPECT_FLOAT_EQ(game->GetElapsedTime(), 2.0f);
  game->deleteObject();
  constant->deleteObject();
  EXPECT_EQ(Timers()->GetTimerCount(), 0);
  EXPECT_EQ(Timers()->GetConstantTimerCount(), 0);
}

TEST_F(TimerTest, StackedPauses)
{
  // Two pauses less one leave a depth of 1. Only the step from 0 to 1 is reported, so the log
  // holds a single entry.
  Con::evaluate("kvgStackPause(); kvgStackPause(); kvgStackUnpause();");
  EXPECT_EQ(Log(), "pause 1;");
  EXPECT_TRUE(KVGIsPaused());
  // The plain unpause drops the whole remaining stack at once.
  Con::evaluate("kvgUnpause();");
  EXPECT_EQ(Log(), "unpause 0;");
  EXPECT_FALSE(KVGIsPaused());
  Con::evaluate("kvgStackUnpause();");
  EXPECT_EQ(Log(), "") << "no unpause below 0";
  // Unlike the stacked form, a plain pause reports every time, even when the game is already
  // paused.
  Con::evaluate("kvgPause(); kvgPause();");
  EXPECT_EQ(Log(), "pause 1;pause 1;");
  Con::evaluate("kvgWait();");
  EXPECT_TRUE(KVGIsWaiting());
  Con::evaluate("kvgPlay();");
  EXPECT_FALSE(KVGIsWaiting());
}

TEST_F(TimerTest, ListenersOnObjectsAndRemoval)
{
  Con::evaluate("function Listener::onFire(%this, %t) { $log = $log @ \"method \" @ %t @ \";\"; }");
  ScriptObject *listener = new ScriptObject;
  ASSERT_TRUE(listener->registerObjectWithName("Listener"));
  KVTimer *timer = new KVTimer;
  timer->SetTotalTime(1.0f);
  ASSERT_TRUE(timer->registerObject());
  const std::string id = std::to_string(timer->getId()), obj = std::to_string(listener->getId());
  // The same function name is registered once with an object and once without. Removal matches the
  // object too, so the call without one leaves the object's entry in place.
  Con::evaluate((id + ".NotifyOnFire(onFire, " + obj + "); " + id + ".NotifyOnFire(onFire);" + id +
                 ".RemoveOnFire(onFire);")
                    .c_str());
  EXPECT_EQ(timer->GetNotifyCount(KVTimer::kFireList), 1) << "only the listener without an object went";
  Frame(1000.0f);
  EXPECT_EQ(Log(), "method 1;");
  listener->deleteObject();
}

TEST_F(TimerTest, TimerDeletedByItsOwnListener)
{
  Con::evaluate("function selfDelete(%t) { $log = $log @ \"gone;\"; $victim.delete(); }");
  KVTimer *first = new KVTimer, *second = new KVTimer;
  // With a total time of 0 this timer is also due to fire in the very step in which its update
  // listener deletes it.
  first->SetTotalTime(0.0f);
  second->SetTotalTime(5.0f);
  first->AddNotify(KVTimer::kUpdateList, "selfDelete", nullptr);
  ASSERT_TRUE(first->registerObject());
  ASSERT_TRUE(second->registerObject());
  Con::setIntVariable("victim", S32(first->getId()));
  Frame(1000.0f);
  EXPECT_EQ(Log(), "gone;");
  // The pass must survive losing the timer it is working on: the second timer stays listed and
  // still gets its one second.
  EXPECT_EQ(Timers()->GetTimerCount(), 1);
  EXPECT_FLOAT_EQ(second->GetElapsedTime(), 1.0f);
  second->deleteObject();
}

// A listener that starts the next period when one fires (a tornado's travel
// legs): a step longer than a period fires the timer there is, and the one
// it makes counts from the next step, each step once.
TEST_F(TimerTest, ATimerMadeByAListenerWaitsForTheNextStep)
{
  // The limit of 50 ends the chain even if new timers were run in the same pass, so a mistake
  // shows up as a wrong count and not as an endless loop.
  Con::evaluate("function nextLeg(%t) { $legs++; if ($legs < 50) { %n = new KVTimer() { time = 2; };"
                " %n.NotifyOnFire(nextLeg); } }");
  Con::setIntVariable("legs", 0);
  KVTimer *first = new KVTimer;
  first->SetTotalTime(2.0f);
  first->AddNotify(KVTimer::kFireList, "nextLeg", nullptr);
  ASSERT_TRUE(first->registerObject());
  // A step of 12 s spans six periods of 2 s, yet the count rises by one per step.
  for (S32 step = 1; step <= 3; step++) {
    Frame(12000.0f);
    EXPECT_EQ(Con::getIntVariable("legs"), step);
    EXPECT_EQ(Timers()->GetTimerCount(), 1) << "the leg made in this step";
  }
  // The next firing raises the count to 51, which makes no further leg, so the list runs empty.
  Con::evaluate("$legs = 50;");
  Frame(12000.0f);
  EXPECT_EQ(Timers()->GetTimerCount(), 0);
}

TEST_F(TimerTest, NamedTimerRoundTrip)
{
  const char *alpha = StringTable->insert("alpha", false), *beta = StringTable->insert("Beta", false);
  Timers()->CreateNamedTimer(alpha, 10.0f)->SetElapsedTime(4.0f);
  Timers()->CreateNamedTimer(beta, 10.0f)->SetElapsedTime(4.0f);
  // A pair whose timer went is left out of the save and fires its message.
  KVTimer *dead = Timers()->CreateNamedTimer(StringTable->insert("dead", false), 3.0f);
  dead->deleteObject();
  // The lookup ignores case: "BETA" finds the timer made as "Beta" and returns its id.
  EXPECT_EQ(std::string(Con::executeFunctionV(2, "KVGGetTimerFireMessage", "BETA")),
            std::to_string(Timers()->FindNamedTimer(beta)->getId()));

  const std::string path = ::testing::TempDir() + "timers.sav";
  {
    KVG::FileStream out(path.c_str(), 0);
    ASSERT_TRUE(Timers()->Save(out));
    out.Close();
  }
  {
    // Loading over the running game replaces its named timers.
    KVG::FileStream in(path.c_str(), 1);
    ASSERT_TRUE(Timers()->Load(in));
  }
  // Two and not five: the load dropped the old pairs and their timers, and the dead pair was not
  // saved.
  EXPECT_EQ(Timers()->GetNamedTimerCount(), 2);
  EXPECT_EQ(Timers()->GetTimerCount(), 2);
  EXPECT_FLOAT_EQ(Timers()->FindNamedTimer(alpha)->GetElapsedTime(), 4.0f);
  // The timers resume at 4 of 10 s, so five frames bring them to 9 s and the sixth fires them.
  // Nothing is logged for the dead name, since no update ran before the load replaced the pairs.
  for (int i = 0; i < 5; i++)
    Frame(1000.0f);
  EXPECT_EQ(Log(), "");
  Frame(1000.0f);
  EXPECT_EQ(Log(), "msg alpha;msg Beta;") << "each fires once, 6 s later";
  EXPECT_EQ(Timers()->GetNamedTimerCount(), 0);

  // A cut record fails the load with a console error.
  {
    KVG::FileStream out(path.c_str(), 0);
    // The file ends after this one integer, so the load runs out of data.
    out.WriteInt(3);
    out.Close();
    KVG::FileStream in(path.c_str(), 1);
    EXPECT_FALSE(Timers()->Load(in));
  }
  Timers()->ClearNamedTimers();
  EXPECT_EQ(Timers()->GetTimerCount(), 0);
}

TEST_F(TimerTest, NamedTimerDeletedElsewhereReportsAtTheNextUpdate)
{
  const char *name = StringTable->insert("quest", false);
  KVTimer *timer = Timers()->CreateNamedTimer(name, 30.0f);
  timer->deleteObject();
  // While updates are halted the message waits; it goes out with the first update after the
  // resume.
  Con::evaluate("KVGHaltTimerUpdates();");
  Frame(16.0f);
  EXPECT_EQ(Log(), "");
  Con::evaluate("KVGResumeTimerUpdates();");
  Frame(16.0f);
  EXPECT_EQ(Log(), "msg quest;");
  Timers()->CreateNamedTimer(name, 30.0f);
  Timers()->RemoveNamedTimer(name);
  Frame(16.0f);
  EXPECT_EQ(Log(), "") << "a removed name fires nothing";
  EXPECT_EQ(Timers()->GetTimerCount(), 0);
}

// A long list of timers of every kind, some taken out by an earlier
// timer's listener a few places ahead of the pass (where it already looks
// ahead): each of the others fires once, in the order listed.
TEST_F(TimerTest, EveryKindFiresInListOrderAndTimersTakenOutAheadDoNot)
{
  constexpr int kCount = 40;
  std::vector<SimObjectId> ids;
  std::string expected;
  for (int i = 0; i < kCount; i++) {
    // The cast gives the arms a common type, as two unrelated timer classes have none.
    KVTimer *timer = i % 3 == 0 ? new KVTimer : i % 3 == 1 ? static_cast<KVTimer *>(new KVG::KVEndlessTimer)
                                                           : new OwnKindTimer;
    timer->SetTotalTime(1.0f);
    const std::string fire = "fire" + std::to_string(i);
    std::string body = "$log = $log @ " + std::to_string(i) + " @ \";\";";
    // Timer 3 takes out the ones 4 and 8 on, timer 20 the one 16 on.
    if (i == 3)
      body += " $t7.delete(); $t11.delete();";
    if (i == 20)
      body += " $t36.delete();";
    Con::evaluate(("function " + fire + "(%t) { " + body + " }").c_str());
    timer->AddNotify(KVTimer::kFireList, fire.c_str(), nullptr);
    ASSERT_TRUE(timer->registerObject());
    // The script bodies read these ids when they run, so timer 3 can name timers 7 and 11 although
    // they are made after it.
    Con::setIntVariable(("t" + std::to_string(i)).c_str(), S32(timer->getId()));
    ids.push_back(timer->getId());
    if (i != 7 && i != 11 && i != 36)
      expected += std::to_string(i) + ";";
  }
  Frame(1500.0f);
  EXPECT_EQ(Log(), expected);
  // The endless ones run on into their next period.
  EXPECT_EQ(Timers()->GetTimerCount(), 12);
  // Ids are looked up again because the fired and deleted timers no longer exist.
  for (SimObjectId id : ids)
    if (SimObject *left = Sim::findObjectById(id))
      left->deleteObject();
  EXPECT_EQ(Timers()->GetTimerCount(), 0);
}
