/*
 * Checks the tick clock shared by ITickable objects, using probes that write their callbacks to
 * one log, gLog, so a comparison covers the order across objects as well as the values. The tests
 * call alignClock first, because the clock outlives a test and the expected fractions count from a
 * tick boundary. They then make probes, clear the log, advance by some milliseconds and compare.
 * Within a call the ticks run first, then the interpolations, then the time advances; only a
 * pending remainder puts an interpolation to 0 ahead of the ticks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/iTickable.h"

namespace {

std::vector<std::string> gLog;

struct Probe : ITickable {
  std::string name;
  explicit Probe(const char *n, bool ticks = true) : name(n) { setProcessTicks(ticks); }
  void interpolateTick(F32 delta) override { gLog.push_back(name + " interpolate " + std::to_string(delta)); }
  void processTick() override { gLog.push_back(name + " tick"); }
  void advanceTime(F32 seconds) override { gLog.push_back(name + " advance " + std::to_string(seconds)); }
};

// Expected lines go through the same std::to_string as the probe's, so floats are compared as text
// with six decimals, not bit for bit.
std::string interpolate(const char *name, F32 delta)
{
  return std::string(name) + " interpolate " + std::to_string(delta);
}
std::string advance(const char *name, F32 seconds) { return std::string(name) + " advance " + std::to_string(seconds); }
std::string tick(const char *name) { return std::string(name) + " tick"; }

// The clock's counters live for the whole run. A call of 0 ms reports the
// remainder to the next tick; advancing by it leaves the clock on a tick
// boundary with no remainder, as at start.
void alignClock()
{
  Probe probe("align");
  gLog.clear();
  ITickable::advanceTickClock(0);
  // The first log line must be this probe's, so no other ticking object may be alive here. A
  // fraction of n/32 needs at most five decimals and the text carries six, so nothing is lost.
  const F32 fraction = std::stof(gLog.at(0).substr(std::string("align interpolate ").size()));
  // Adding 0.5 rounds to the nearest millisecond before the cast cuts. With 12 ms left: 0.375 * 32
  // + 0.5 = 12.5, which gives 12.
  ITickable::advanceTickClock(static_cast<U32>(fraction * 32.0f + 0.5f));
  gLog.clear();
}

} // namespace

TEST(ITickable, TicksAreWhole32MsStepsWithAnInterpolationFraction)
{
  alignClock();
  Probe a("a");
  gLog.clear();

  EXPECT_TRUE(ITickable::advanceTickClock(10)) << "10 rounds up to the next tick";
  EXPECT_EQ(gLog, (std::vector<std::string>{tick("a"), interpolate("a", 22.0f / 32.0f), advance("a", 0.01f)}));

  gLog.clear();
  EXPECT_FALSE(ITickable::advanceTickClock(10));
  EXPECT_EQ(gLog, (std::vector<std::string>{interpolate("a", 12.0f / 32.0f), advance("a", 0.01f)}));

  // To the boundary: no tick, no remainder.
  gLog.clear();
  EXPECT_FALSE(ITickable::advanceTickClock(12));
  EXPECT_EQ(gLog, (std::vector<std::string>{interpolate("a", 0.0f), advance("a", 0.012f)}));

  // 100 from a boundary: target +100 rounds to +128, four ticks, 28 left.
  gLog.clear();
  EXPECT_TRUE(ITickable::advanceTickClock(100));
  EXPECT_EQ(gLog, (std::vector<std::string>{tick("a"), tick("a"), tick("a"), tick("a"), interpolate("a", 28.0f / 32.0f),
                                            advance("a", 0.1f)}));

  // With a remainder pending, the ticks start from interpolation 0: 28 of
  // the 40 reach the tick already run, the other 12 need one more.
  gLog.clear();
  EXPECT_TRUE(ITickable::advanceTickClock(40));
  EXPECT_EQ(gLog, (std::vector<std::string>{interpolate("a", 0.0f), tick("a"), interpolate("a", 20.0f / 32.0f),
                                            advance("a", 0.04f)}));

  gLog.clear();
  EXPECT_FALSE(ITickable::advanceTickClock(0));
  EXPECT_EQ(gLog, (std::vector<std::string>{interpolate("a", 20.0f / 32.0f), advance("a", 0.0f)}));
}

TEST(ITickable, ObjectsThatTakeNoTicksOnlyAdvanceAndTheListKeepsItsOrder)
{
  alignClock();
  Probe first("first");
  Probe *middle = new Probe("middle");
  Probe idle("idle", false);
  Probe last("last");
  // Removing an object from between two others must leave the rest in the order they were made.
  delete middle;
  gLog.clear();

  ITickable::advanceTickClock(32);
  EXPECT_EQ(gLog, (std::vector<std::string>{tick("first"), tick("last"), interpolate("first", 0.0f),
                                            interpolate("last", 0.0f), advance("first", 0.032f),
                                            advance("idle", 0.032f), advance("last", 0.032f)}));
  EXPECT_FALSE(idle.isProcessingTicks());
}

TEST(ITickable, AnObjectMadeDuringATickJoinsTheWalk)
{
  struct Spawner : Probe {
    Probe *child = nullptr;
    Spawner() : Probe("spawner") {}
    ~Spawner() override { delete child; }
    void processTick() override
    {
      Probe::processTick();
      // Only the first tick makes a child; a second one would overwrite the pointer that the
      // destructor deletes.
      if (!child)
        child = new Probe("child");
    }
  };
  alignClock();
  Spawner spawner;
  gLog.clear();
  // From a boundary 32 ms is exactly one tick, so the child's tick line can only come from the
  // walk that created it.
  ITickable::advanceTickClock(32);
  EXPECT_EQ(gLog, (std::vector<std::string>{tick("spawner"), tick("child"), interpolate("spawner", 0.0f),
                                            interpolate("child", 0.0f), advance("spawner", 0.032f),
                                            advance("child", 0.032f)}));
}
