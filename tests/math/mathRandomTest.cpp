/*
 * Checks the random generators against recorded sequences and the standard library, then the
 * global generator with its seeding, ranges and journal. The draws of MRandomLCG are also its
 * state, so reading the seed after a draw tells how far a generator has moved. Tests that seed the
 * global generator hold a GlobalRandomGuard, and the one that changes gSeedSequence puts it back
 * by hand.
 */
#include "mathTestUtil.h"

#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>

#include "core/fileStream.h"
#include "platform/gameInterface.h"
#include "platform/platformWindow.h"

TEST(MathRandom, ParkMillerSequences)
{
  // Seed 1 gives the multiplier 16807 and then its square, 282475249. Zero times the multiplier
  // stays zero, so seed 0 never leaves it.
  struct Case {
    S32 seed;
    std::vector<S32> values;
  } cases[] = {
    {1, {16807, 282475249, 1622650073}},
    {0, {0, 0, 0}},
    // A negative state goes through the wrapped product.
    {S32(0xDEADBEEF), {1624390889, 178067112, 1329231113, 114936450}},
  };
  for (const Case &c : cases) {
    MRandomLCG gen(c.seed);
    for (S32 v : c.values)
      EXPECT_EQ(gen.randI(), v) << "seed " << c.seed;
    EXPECT_EQ(gen.getSeed(), c.values.back());
  }
}

TEST(MathRandom, ParkMillerMatchesTheStandardMinimalGenerator)
{
  // Both sides of Schrage's split (127773) and the ends of the seed range.
  for (S32 seed : {1, 2, 127773, 127774, 123456789, 2147483646}) {
    MRandomLCG gen(seed);
    std::minstd_rand0 reference(static_cast<std::minstd_rand0::result_type>(seed));
    // ASSERT stops at the first difference, as later draws build on the earlier ones.
    for (S32 n = 0; n < 10000; n++)
      ASSERT_EQ(static_cast<std::minstd_rand0::result_type>(gen.randI()), reference())
          << "seed " << seed << " draw " << n;
  }
}

TEST(MathRandom, RandFScalesTheDrawBy2ToTheMinus31)
{
  MRandomLCG gen(1);
  EXPECT_FLOAT_EQ(gen.randF(), 16807.0f / 2147483648.0f);
  MRandomLCG spread(42);
  for (S32 n = 0; n < 1000; n++) {
    F32 f = spread.randF();
    EXPECT_GE(f, 0.0f);
    // The bound includes 1 because the largest draw, 2147483646, rounds to 2^31 as an F32.
    EXPECT_LE(f, 1.0f);
  }
}

TEST(MathRandom, DefaultGeneratorsTakeTheSeedSequence)
{
  S32 saved = gSeedSequence;
  gSeedSequence = 1376312589;
  // A step returns the next seed and stores it as well. The generator built without a seed below
  // takes one more step, from 29377 to 15336.
  EXPECT_EQ(mNextSeedInSequence(), 29377);
  EXPECT_EQ(gSeedSequence, 29377);
  MRandomLCG gen;
  EXPECT_EQ(gen.getSeed(), 15336);
  gSeedSequence = saved;
}

TEST(MathRandom, R250Sequences)
{
  struct Case {
    S32 seed;
    std::vector<S32> first;
  } cases[] = {
    {1, {1265211465, 1102942504, 1422796899, 771759001}},
    {12345, {1527253377, 1584689825, 2041530239, 1862052381, 60887847}},
  };
  for (const Case &c : cases) {
    MRandomR250 gen(c.seed);
    EXPECT_EQ(gen.getSeed(), c.seed);
    for (S32 v : c.first)
      EXPECT_EQ(gen.randI(), v);
  }

  // Past the wrap of the index.
  MRandomR250 gen(1);
  std::vector<S32> run;
  for (S32 n = 0; n < 300; n++)
    run.push_back(gen.randI());
  // Draws 249 and 250, counted from 0, are the last before the index wraps and the first after it.
  EXPECT_EQ(run[249], 664260393);
  EXPECT_EQ(run[250], 8400);
  EXPECT_EQ(run[299], 1441639013);
  for (S32 v : run)
    EXPECT_GE(v, 0);

  // The generator now stands 50 draws past the wrap, so the same run comes back only if seeding
  // resets the position along with the table.
  gen.setSeed(1);
  for (S32 n = 0; n < 300; n++)
    EXPECT_EQ(gen.randI(), run[n]);
}

TEST(MathRandom, RandomIntCoversItsRange)
{
  GlobalRandomGuard guard;
  mSeedGlobalRandom(77);
  std::set<S32> seen;
  for (S32 n = 0; n < 200; n++) {
    S32 v = mRandomInt(-2, 3);
    EXPECT_GE(v, -2);
    EXPECT_LE(v, 3);
    seen.insert(v);
  }
  // Both bounds can be drawn: -2 to 3 makes six values.
  EXPECT_EQ(seen.size(), 6u);
  for (S32 n = 0; n < 20; n++) {
    F32 f = mRandomFloat(2.0f, 4.0f);
    EXPECT_GE(f, 2.0f);
    EXPECT_LE(f, 4.0f);
  }
}

TEST(MathRandom, RandomIntOfAnEmptySpanIsTheLowerBound)
{
  GlobalRandomGuard guard;
  mSeedGlobalRandom(5);
  // The span is max - min + 1: 0 for (10, 9), and 2^32 for the full range, which wraps to 0 in 32
  // bits. A remainder by 0 has to be avoided in both cases.
  EXPECT_EQ(mRandomInt(10, 9), 10);
  EXPECT_EQ(mRandomInt(S32_MIN, S32_MAX), S32_MIN);
  EXPECT_EQ(mRandomInt(4, 4), 4);
}

TEST(MathRandom, SeedingTheGlobalGenerator)
{
  GlobalRandomGuard guard;
  mSeedGlobalRandom(1);
  EXPECT_EQ(gJournalSeed, 1);
  EXPECT_EQ(gGlobalRandom.getSeed(), 1);
  // min + draw mod span with the draw 16807
  EXPECT_EQ(mRandomInt(0, 99), 7);
  // The state equals the first draw, so mRandomInt used up exactly one.
  EXPECT_EQ(gGlobalRandom.getSeed(), 16807);
}

// A run recorded with a seed from the clock draws the same numbers when the
// journal plays it back, whatever seed the playback asks for.
TEST(MathRandom, TheJournalHoldsTheSeed)
{
  GlobalRandomGuard guard;
  // The process id keeps test runs going on at the same time from sharing a file.
  const std::string path = (std::filesystem::temp_directory_path() / ("kvseed-" + std::to_string(getpid()))).string();
  std::vector<S32> recorded, played;
  {
    GameInterface game;
    ASSERT_TRUE(game.saveJournal(path.c_str()));
    callScript({"setRandomSeed"});
    const S32 seed = gJournalSeed;
    // Elements in braces are evaluated left to right, so the order of the draws is fixed here and
    // in the playback.
    recorded = {mRandomInt(0, 1000000), mRandomInt(0, 1000000)};
    // The recording has to be closed before the same file is opened for playback.
    GameInterface::getJournalStream().close();

    ASSERT_TRUE(game.playJournal(path.c_str()));
    // Asks for a different seed on purpose; the recorded one must win.
    mSeedGlobalRandom(seed + 12345);
    EXPECT_EQ(gJournalSeed, seed);
    played = {mRandomInt(0, 1000000), mRandomInt(0, 1000000)};
    GameInterface::getJournalStream().close();
  }
  EXPECT_EQ(played, recorded);
  std::filesystem::remove(path);
}

// The platform generator is one of its own: its draws lie in [0, 1), spread
// over it, and leave the global generator alone.
TEST(MathRandom, ThePlatformGeneratorIsSeparate)
{
  GlobalRandomGuard guard;
  mSeedGlobalRandom(1);
  std::set<F32> seen;
  double sum = 0;
  for (S32 n = 0; n < 1000; n++) {
    const F32 f = Platform::getRandom();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
    seen.insert(f);
    sum += f;
  }
  // Leaves room for a few equal values among the 1000 draws.
  EXPECT_GT(seen.size(), 990u);
  // The mean of 1000 even draws strays by about 0.009, so 0.05 is more than five times that.
  EXPECT_NEAR(sum / 1000, 0.5, 0.05);
  // A single draw from the global generator would have moved its seed from 1 to 16807.
  EXPECT_EQ(gGlobalRandom.getSeed(), 1);
}
