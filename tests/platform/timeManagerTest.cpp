#include <gtest/gtest.h>

#include <vector>

#include "console/core/console.h"
#include "platform/platformTimeManager.h"
#include "recordingGame.h"

namespace {

U64 gCount = 0;
U64 readCount() { return gCount; }

struct TimeManagerTest : ::testing::Test {
  RecordingGame game;
  void SetUp() override
  {
    GameInterface::registerPrefs();
    gCount = 1000000;
  }
  void TearDown() override
  {
    TimeManager::setCounter(nullptr, 0);
    GameInterface::registerPrefs();
  }
  // Advances the counter and runs one step; the elapsed time posted, or -1.
  S64 step(U64 counts)
  {
    gCount += counts;
    TimeManager::process();
    const std::vector<std::string> got = game.drain();
    if (got.empty())
      return -1;
    EXPECT_EQ(got.size(), 1u);
    return recordAs<TimeEvent>(got[0]).elapsedTime;
  }
};

} // namespace

TEST_F(TimeManagerTest, WholeMillisecondsArePostedAndFractionsCarryOver)
{
  struct Case {
    U64 frequency;
    std::vector<std::pair<U64, S64>> steps; // counts advanced, elapsed posted (-1 none)
  } cases[] = {
      {1000, {{16, 16}, {0, -1}, {1, 1}, {1024, 1024}}},
      // Three counts to the millisecond: 4/3 ms posts 1, the third left over
      // makes the next 5/3 ms a whole 2.
      {3000, {{4, 1}, {5, 2}, {2, -1}, {1, 1}}},
      {1000000000, {{16666667, 16}, {16666667, 17}, {10000000, 10}}},
  };
  for (const Case &c : cases) {
    TimeManager::setCounter(readCount, c.frequency);
    for (const auto &[counts, posted] : c.steps)
      EXPECT_EQ(step(counts), posted) << "frequency " << c.frequency << ", +" << counts;
  }
}

TEST_F(TimeManagerTest, TheProcessIntervalGathersShortFrames)
{
  Con::setVariable("$pref::timeManagerProcessInterval", "10");
  TimeManager::setCounter(readCount, 1000);
  EXPECT_EQ(step(4), -1);
  EXPECT_EQ(step(4), -1);
  EXPECT_EQ(step(3), 11) << "the whole gathered time";
  EXPECT_EQ(step(10), -1) << "more than the interval is needed";
  EXPECT_EQ(step(1), 11);
}

TEST_F(TimeManagerTest, NoTimeIsLostOverManySteps)
{
  TimeManager::setCounter(readCount, 3000);
  U64 counts = 0, posted = 0;
  for (U64 i = 0; i < 500; ++i) {
    const U64 advance = (i * 7919) % 97;
    counts += advance;
    const S64 got = step(advance);
    if (got > 0)
      posted += U64(got);
  }
  // What is not posted yet is the fraction of a millisecond (rounding may
  // hold back at most one more count's worth).
  EXPECT_LE(posted * 3, counts);
  EXPECT_LE(counts - posted * 3, 3u);
}
