// The time-sliced component walk: game time for the components, an injected
// counter for the budget.
#include <ctime>
#include <vector>

#include "game/Timer/kvgPause.h"
#include "objTestEnv.h"

using namespace KVG;

namespace {

U64 gNow = 0;
U64 readNow() { return gNow; }

} // namespace

class WalkTest : public ObjTest {
protected:
  void SetUp() override
  {
    ObjTest::SetUp();
    gNow = 1000000;
    // Microseconds.
    KVGameObjDB::SetCounter(readNow, 1000000);
  }

  // A component of the id filed for a new owner; each update costs cost
  // counter ticks.
  CountingCmp *file(S32 cid, U64 cost)
  {
    TestObj *owner = makeObject();
    CountingCmp *component = makeComponent(cid);
    component->onUpdate = [cost](CountingCmp *) { gNow += cost; };
    EXPECT_TRUE(mObjects->AddComponentToObject(owner->getId(), component));
    return component;
  }

  size_t walk(F32 dt)
  {
    const size_t before = CountingCmp::order.size();
    mObjects->GetDatabase()->Update(dt);
    return CountingCmp::order.size() - before;
  }
};

TEST_F(WalkTest, TheBudgetIsTheLargerOfFiveMillisecondsAndThirtyLessTheFrame)
{
  for (S32 i = 0; i < 40; ++i)
    file(CID_MINIMAPCAM, 1000);
  struct Case {
    F32 dt;
    size_t updated;
  } cases[] = {{0.04f, 5}, {0.01f, 20}, {0.025f, 5}, {0.02f, 10}};
  for (const Case &c : cases)
    EXPECT_EQ(walk(c.dt), c.updated) << c.dt;
}

TEST_F(WalkTest, AtLeastOneComponentACallRoundRobinAcrossTypes)
{
  CountingCmp *ai = file(CID_AI, 100000);
  CountingCmp *godCam = file(CID_GODCAM, 100000);
  CountingCmp *portrait = file(CID_PORTCAM, 100000);
  CountingCmp *minimap = file(CID_MINIMAPCAM, 100000);
  CountingCmp *inventory = file(CID_INVENTORY, 100000);
  const U32 expected[] = {ai->GetOwnerId(), minimap->GetOwnerId(), inventory->GetOwnerId(), ai->GetOwnerId()};
  for (U32 owner : expected) {
    EXPECT_EQ(walk(0.016f), 1u);
    EXPECT_EQ(CountingCmp::order.back(), owner);
  }
  // The god and portrait cameras are never walked.
  EXPECT_EQ(godCam->updates, 0u);
  EXPECT_EQ(portrait->updates, 0u);
}

TEST_F(WalkTest, OneCircuitAtMostAndNothingWithoutComponents)
{
  EXPECT_EQ(walk(0.016f), 0u);
  file(CID_GODCAM, 0);
  EXPECT_EQ(walk(0.016f), 0u);
  file(CID_PROP, 0);
  file(CID_CHARACTER, 0);
  EXPECT_EQ(walk(0.0f), 2u);
  EXPECT_EQ(walk(0.016f), 2u);
}

TEST_F(WalkTest, ElapsedTimeIsGameTimeSinceTheLastUpdateInSixtyFourBits)
{
  // A day of game time, then a microsecond: a 32-bit float of the clock
  // would step by 8 ms.
  CountingCmp *component = file(CID_MINIMAPCAM, 0);
  walk(86400.0f);
  walk(1e-6f);
  EXPECT_NEAR(component->lastDt, 1e-6f, 1e-9f);
  // However long the frame took on the machine, the component gets its step
  // (a time scale, a slow or loaded machine).
  gNow += 2000000; // two seconds
  walk(0.016f);
  EXPECT_NEAR(component->lastDt, 0.016f, 1e-7f);
}

TEST_F(WalkTest, AComponentLeftForLackOfTimeCatchesUpWithTheGameTime)
{
  // Each update overruns the budget: one component a call.
  CountingCmp *first = file(CID_MINIMAPCAM, 100000);
  CountingCmp *second = file(CID_MINIMAPCAM, 100000);
  walk(0.016f);
  walk(0.02f);
  EXPECT_EQ(first->updates, 1u);
  EXPECT_EQ(second->updates, 1u);
  // Its first update counts from its construction; the next from its last.
  EXPECT_NEAR(second->lastDt, 0.036f, 1e-6f);
  walk(0.01f);
  EXPECT_NEAR(first->lastDt, 0.03f, 1e-6f);
}

TEST_F(WalkTest, AWaitRestampsEveryComponentAndPassesZero)
{
  CountingCmp *component = file(CID_MINIMAPCAM, 0);
  walk(0.5f);
  gWaitFlag = 1;
  walk(0.0f);
  gWaitFlag = 0;
  EXPECT_EQ(component->lastDt, 0.0f);
  gNow += 10000;
  walk(0.016f);
  EXPECT_NEAR(component->lastDt, 0.016f, 1e-6f);
}

TEST_F(WalkTest, TheWalkResumesWhereComponentsComeAndGo)
{
  // Three minimap cameras; each update overruns the budget.
  CountingCmp *first = file(CID_MINIMAPCAM, 100000);
  CountingCmp *second = file(CID_MINIMAPCAM, 100000);
  CountingCmp *third = file(CID_MINIMAPCAM, 100000);
  walk(0.016f);
  EXPECT_EQ(CountingCmp::order.back(), first->GetOwnerId());

  // The component where the walk stands goes: the next one takes its place.
  U32 resume = 0;
  ASSERT_TRUE(mObjects->GetDatabase()->GetResumeOwner(&resume));
  EXPECT_EQ(resume, second->GetOwnerId());
  const U32 thirdOwner = third->GetOwnerId();
  mObjects->DestroyComponent(second);
  walk(0.016f);
  EXPECT_EQ(CountingCmp::order.back(), thirdOwner);

  // The walk stopped at the end of the last type; one added there is next.
  EXPECT_FALSE(mObjects->GetDatabase()->GetResumeOwner(&resume));
  EXPECT_EQ(mObjects->GetDatabase()->GetResumeType(), CID_MINIMAPCAM);
  CountingCmp *late = file(CID_MINIMAPCAM, 100000);
  walk(0.016f);
  EXPECT_EQ(CountingCmp::order.back(), first->GetOwnerId());
  walk(0.016f);
  walk(0.016f);
  EXPECT_EQ(CountingCmp::order.back(), late->GetOwnerId());
}

TEST_F(WalkTest, AComponentThatLeavesDuringItsUpdateIsNotSkippedPast)
{
  CountingCmp *a = file(CID_MINIMAPCAM, 0);
  CountingCmp *b = file(CID_MINIMAPCAM, 0);
  CountingCmp *c = file(CID_MINIMAPCAM, 0);
  const U32 cOwner = c->GetOwnerId();
  b->onUpdate = [this](CountingCmp *self) { mObjects->RemoveComponentFromObject(self); };
  EXPECT_EQ(walk(0.016f), 3u);
  EXPECT_EQ(CountingCmp::order.back(), cOwner);
  EXPECT_EQ(a->updates, 1u);
  EXPECT_EQ(c->updates, 1u);
  EXPECT_FALSE(b->IsAttached());
  // One added mid-walk behind the position is reached in the same circuit.
  a->onUpdate = [this](CountingCmp *) {
    if (CountingCmp::order.size() < 10) {
      TestObj *owner = makeObject();
      CountingCmp *added = makeComponent(CID_MINIMAPCAM);
      mObjects->AddComponentToObject(owner->getId(), added);
    }
  };
  EXPECT_EQ(walk(0.016f), 3u);
}

// The system's counter: the budget is the walking thread's processor time.
// A loaded virtual machine charges a thread for time its processor was taken
// away, so each case judges the walk against the processor time the thread
// was actually charged: it goes on while less than the 5 ms budget is spent
// and stops only once it is.
class SystemClockWalkTest : public WalkTest {
protected:
  void SetUp() override
  {
    WalkTest::SetUp();
    KVGameObjDB::SetCounter(nullptr, 0);
  }

  static U64 threadNanoseconds()
  {
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return U64(cpu.tv_sec) * 1000000000ull + U64(cpu.tv_nsec);
  }

  // Files count components running work; walks once and checks where the
  // walk stopped against the processor clock read around each update.
  // Returns how many were updated.
  size_t walkCharged(S32 count, void (*work)())
  {
    std::vector<U64> begins, ends;
    for (S32 i = 0; i < count; ++i)
      file(CID_MINIMAPCAM, 0)->onUpdate = [&begins, &ends, work](CountingCmp *) {
        begins.push_back(threadNanoseconds());
        work();
        ends.push_back(threadNanoseconds());
      };
    const U64 before = threadNanoseconds();
    const size_t walkedNow = walk(0.04f);
    const U64 after = threadNanoseconds();
    constexpr U64 budget = 5000000ull;
    EXPECT_GE(walkedNow, 1u);
    // The deadline lies at most the budget past the first update's start,
    // and the walk went on after an update only while short of it.
    for (size_t i = 0; i + 1 < ends.size(); ++i)
      EXPECT_LT(ends[i] - begins[0], budget) << "update " << i;
    // A walk that left components out had spent the budget.
    if (walkedNow < size_t(count)) {
      EXPECT_GE(after - before, budget) << walkedNow << " of " << count;
    }
    return walkedNow;
  }
};

TEST_F(SystemClockWalkTest, TheWalkStopsOnceTheThreadsProcessorTimeIsSpent)
{
  // Each update works 2 ms of the thread's processor time: the walk ends
  // after the third at most, however long the machine takes to give it them.
  const size_t walkedNow = walkCharged(10, [] {
    const U64 end = threadNanoseconds() + 2000000ull;
    while (threadNanoseconds() < end) {
    }
  });
  EXPECT_LE(walkedNow, 3u);
}

TEST_F(SystemClockWalkTest, TimeTheThreadSpendsWaitingIsNotCharged)
{
  // Each update gives up the processor for 2 ms of real time: 12 ms in all,
  // well past the budget in real time, yet the walk stops only if the thread
  // was charged the budget.
  walkCharged(6, [] {
    const timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  });
}
