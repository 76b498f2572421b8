// Phrase loops, the late start and the choreographer's filters on the
// effects a loop creates.
#include "vfxChoreoEnv.h"

#include "vfx/choreo/vfxEffectVector.h"
#include "vfx/choreo/vfxEffectWrapper.h"
#include "vfx/choreo/vfxEffectron.h"

namespace {

class VfxPhrase : public VfxSimTest {
protected:
  // Makes a wrapper block around a shared zodiac block and returns it as a one-element list. The
  // fields text is pasted into the block's body, so it must be complete script assignments, each
  // with its semicolon. If the name finds no wrapper, the single element is null.
  vfxEffectList list(const std::string &name, const std::string &fields)
  {
    eval("datablock vfxZodiacData(PZodiac) { radius = 1; };");
    eval("datablock vfxEffectWrapperData(" + name + ") { effect = PZodiac; " + fields + " };");
    return {dynamic_cast<vfxEffectWrapperData *>(Sim::findObject(name.c_str()))};
  }
};

TEST_F(VfxPhrase, LoopsAsOftenAsAllowed)
{
  vfxEffectList effects = list("PLoop", "lifetime = 0.5;");
  vfxPhrase phrase(false, true);
  // Duration 2 at time scale 0.5 gives a loop of 1 second, and three loops are allowed.
  phrase.init(&effects, 2, nullptr, 0.5f, 3);
  EXPECT_FLOAT_EQ(phrase.getScaledDuration(), 1.0f);
  phrase.start(0, 0);
  struct {
    F32 now;
    bool expired;
    bool recycled;
    S32 loopsAfter;
  } steps[] = {{0.9f, false, false, 1}, {1.1f, true, true, 2}, {2.1f, true, true, 3}, {3.1f, true, false, 3}};
  for (const auto &s : steps) {
    EXPECT_EQ(phrase.expired(s.now), s.expired) << s.now;
    if (s.expired) {
      EXPECT_EQ(phrase.recycle(s.now), s.recycled) << s.now;
    }
    EXPECT_EQ(phrase.getLoopCount(), s.loopsAfter) << s.now;
  }
  // The loop before finishes beside the new one.
  EXPECT_NE(phrase.getPrevious(), nullptr);
}

TEST_F(VfxPhrase, ALateStartCatchesUpInsideTheLoop)
{
  vfxEffectList effects = list("PLate", "lifetime = 0.8;");
  vfxPhrase phrase(false, true);
  phrase.init(&effects, 1, nullptr, 1.0f, -1);
  // Starting 2.5 seconds late with 1-second loops skips two whole loops and lands 0.5 into the
  // third. The effect's lifetime of 0.8 is longer than that, so it is still present to be
  // measured.
  phrase.start(0, 2.5f);
  EXPECT_EQ(phrase.getLoopCount(), 3);
  ASSERT_EQ(phrase.getCurrent()->count(), 1u);
  EXPECT_NEAR(phrase.getCurrent()->at(0)->getElapsed(), 0.5f, 1e-5f);
}

TEST_F(VfxPhrase, EndlessPhrasesAndLoopsNeverRunOut)
{
  vfxEffectList effects = list("PEndless", "lifetime = 1;");
  vfxPhrase forever(false, true);
  // A loop count of -1 sets no limit, so every one of the fifty recycles must succeed.
  forever.init(&effects, 1, nullptr, 1.0f, -1);
  forever.start(0, 0);
  for (S32 i = 1; i <= 50; ++i)
    EXPECT_TRUE(forever.recycle(F32(i)));
  vfxPhrase unlimited(false, true);
  // Here the duration is -1 instead: the single loop has no end, so even a million seconds does
  // not expire it.
  unlimited.init(&effects, -1, nullptr, 1.0f, 1);
  unlimited.start(0, 0);
  EXPECT_FALSE(unlimited.expired(1e6f));
}

TEST_F(VfxPhrase, RankingLevelAndConditionsChooseTheEffects)
{
  vfxEffectList effects = list("PRank", "rankingRange = \"5 5\"; execConditions[0] = 1;");
  eval("datablock vfxEffectronData(PRankData) { duration = 1; };");
  vfxEffectron choreo;
  struct {
    U8 ranking;
    U32 conditions;
    U32 made;
  } cases[] = {{5, 1, 1}, {4, 1, 0}, {6, 1, 0}, {5, 0, 0}, {5, 3, 1}};
  for (const auto &c : cases) {
    choreo.setRanking(c.ranking);
    choreo.setExecConditions(c.conditions);
    // A fresh vector for each case keeps effects made by an earlier case out of the count.
    vfxEffectVector v;
    v.init(&choreo, &effects, false, true, 1.0f, 1.0f);
    EXPECT_EQ(v.count(), c.made) << int(c.ranking) << " " << c.conditions;
  }
}

} // namespace
