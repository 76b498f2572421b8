// The effect wrapper's timing and fades, its stop, the exec conditions and
// the effect vector's durations and filters.
#include "vfxChoreoEnv.h"

#include <memory>

#include "vfx/choreo/vfxEffectVector.h"
#include "vfx/choreo/vfxEffectWrapper.h"

namespace {

class VfxWrapper : public VfxSimTest {
protected:
  // Declares a wrapper block around a plain zodiac. The result is null when the block was refused
  // or the name belongs to another class. Cases may call it repeatedly with different names, and
  // the wrappers then share WZodiac.
  vfxEffectWrapperData *wrapperData(const std::string &name, const std::string &fields)
  {
    eval("datablock vfxZodiacData(WZodiac) { radius = 1; };");
    eval("datablock vfxEffectWrapperData(" + name + ") { effect = WZodiac; " + fields + " };");
    return dynamic_cast<vfxEffectWrapperData *>(Sim::findObject(name.c_str()));
  }
};

// Expected state at a moment counted from the start, not a step from the row before.
struct TimingRow {
  F32 elapsed;
  F32 fade;
  bool inScope;
  bool done;
};

TEST_F(VfxWrapper, FadesInAndOutOverItsLife)
{
  vfxEffectWrapperData *data = wrapperData("WFade", "lifetime = 2; delay = 1; fadeInTime = 5; fadeOutTime = 1;");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->effectType, vfxEffectWrapperData::ZodiacType);
  EXPECT_FLOAT_EQ(data->fadeInTime, 2.0f); // held to the lifetime

  std::unique_ptr<vfxEffectWrapper> w(vfxEffectWrapper::create(nullptr, data, nullptr, 1.0f));
  ASSERT_NE(w, nullptr);
  w->applyTimeFactor();
  // The lifetime of 2 plus the fade-out of 1. The delay is not part of it, whereas the life end
  // below is delay 1 plus lifetime 2, which is also where the fade-out begins.
  EXPECT_FLOAT_EQ(w->getFullLifetime(), 3.0f);
  EXPECT_FLOAT_EQ(w->getLifeEnd(), 3.0f);
  EXPECT_FLOAT_EQ(w->getFadeOutStart(), 3.0f);
  w->start(0);
  // The fade-in runs from 1 to 3 s: at 1.5 s it is 0.5 / 2 = 0.25. The fade-out runs from 3 to 4
  // s: at 3.75 s a quarter is left. During the delay the fade value is 1, so it is the scope flag
  // that tells the effect has not begun. At 4 s, delay plus full lifetime, the effect is done but
  // still in scope.
  const TimingRow rows[] = {{0.5f, 1.0f, false, false}, {1.5f, 0.25f, true, false}, {2.0f, 0.5f, true, false},
                            {3.0f, 1.0f, true, false},  {3.5f, 0.5f, true, false},  {3.75f, 0.25f, true, false},
                            {4.0f, 0.0f, true, true}};
  F32 at = 0;
  for (const TimingRow &row : rows) {
    // update takes a step, so the previous row's time is subtracted; the rows must be in ascending
    // order.
    w->update(row.elapsed - at);
    at = row.elapsed;
    EXPECT_NEAR(w->getFadeValue(), row.fade, 1e-5f) << "at " << row.elapsed;
    EXPECT_EQ(w->isInScope(), row.inScope) << "at " << row.elapsed;
    EXPECT_EQ(w->isDone(), row.done) << "at " << row.elapsed;
  }
}

TEST_F(VfxWrapper, AResidueTakesTheFadeOut)
{
  vfxEffectWrapperData *data = wrapperData("WResidue", "lifetime = 2; residueLifetime = 3; fadeOutTime = 1;");
  // With a residue, the effect itself ends without fading and the configured second of fade-out
  // moves to the residue.
  EXPECT_FLOAT_EQ(data->effectiveFadeOutTime, 0.0f);
  EXPECT_FLOAT_EQ(data->residueFadeTime, 1.0f);
}

TEST_F(VfxWrapper, StoppingAnEndlessEffectTurnsItsLifeIntoAFadeOut)
{
  vfxEffectWrapperData *data = wrapperData("WEndless", "fadeOutTime = 1;");
  // No lifetime was given, so the effect runs until it is stopped, as the update by 10 s below
  // shows.
  EXPECT_TRUE(data->requiresStop());
  std::unique_ptr<vfxEffectWrapper> w(vfxEffectWrapper::create(nullptr, data, nullptr, 1.0f));
  w->applyTimeFactor();
  w->start(0);
  w->update(10);
  EXPECT_FALSE(w->isDone());
  // Stopping sets the life end to the time elapsed, 10 s, and the fade-out second follows it,
  // which makes the full lifetime 11 s. Half a second later the fade is at 0.5, and at 11 s the
  // effect is done.
  w->stop();
  EXPECT_FLOAT_EQ(w->getFullLifetime(), 11.0f);
  EXPECT_FLOAT_EQ(w->getLifeEnd(), 10.0f);
  EXPECT_FLOAT_EQ(w->getFadeOutStart(), 10.0f);
  w->update(0.5f);
  EXPECT_NEAR(w->getFadeValue(), 0.5f, 1e-5f);
  EXPECT_FALSE(w->isDone());
  w->update(0.5f);
  EXPECT_TRUE(w->isDone());
}

TEST_F(VfxWrapper, TheTimeFactorScalesItsTimes)
{
  vfxEffectWrapperData *data = wrapperData("WScaled", "lifetime = 2; delay = 1; fadeOutTime = 1;");
  std::unique_ptr<vfxEffectWrapper> w(vfxEffectWrapper::create(nullptr, data, nullptr, 0.5f));
  // The factor is handed to create, and the scaled times are read after this call: lifetime 2
  // becomes 1, delay 1 becomes 0.5, and the life end is their sum, 1.5.
  w->applyTimeFactor();
  EXPECT_FLOAT_EQ(w->getLifetime(), 1.0f);
  EXPECT_FLOAT_EQ(w->getDelay(), 0.5f);
  EXPECT_FLOAT_EQ(w->getLifeEnd(), 1.5f);
  // The same factor of 0.5 leaves this block's lifetime at 2.
  vfxEffectWrapperData *fixed = wrapperData("WFixed", "lifetime = 2; ignoreTimeFactor = true;");
  std::unique_ptr<vfxEffectWrapper> f(vfxEffectWrapper::create(nullptr, fixed, nullptr, 0.5f));
  f->applyTimeFactor();
  EXPECT_FLOAT_EQ(f->getLifetime(), 2.0f);
}

TEST_F(VfxWrapper, ExecConditionSetsAreAlternatives)
{
  // Set 0 needs bit 1 on and bit 2 off; set 1 needs bit 4 on. 0x3 fails both, since bit 2 spoils
  // set 0 and bit 4 is missing. 0x7 fails set 0 as well but passes through set 1.
  vfxEffectWrapperData *data = wrapperData(
    "WConds", "execConditions[0] = 1; execConditions[1] = 4; execOffConditions[0] = 2;");
  struct {
    U32 conditions;
    bool pass;
  } cases[] = {{0x1, true}, {0x3, false}, {0x6, true}, {0x7, true}, {0x0, false}, {0x2, false}};
  for (const auto &c : cases)
    EXPECT_EQ(data->testExecConditions(c.conditions), c.pass) << c.conditions;
  // A block without conditions passes whatever bits are set.
  vfxEffectWrapperData *none = wrapperData("WNoConds", "");
  EXPECT_TRUE(none->testExecConditions(0x12345));
}

TEST_F(VfxWrapper, RangesAreReadAsByteRanges)
{
  // The bounds are bytes, so 300 wraps to 300 - 256 = 44. The second range then has its low end
  // above its high end and is kept that way, neither swapped nor clamped.
  vfxEffectWrapperData *data = wrapperData("WRanges", "rankingRange = \"5 5\"; levelOfDetailRange = \"300 2\";");
  EXPECT_EQ(data->rankingRange.low, 5);
  EXPECT_EQ(data->rankingRange.high, 5);
  EXPECT_EQ(data->levelOfDetailRange.low, 44);
  EXPECT_EQ(data->levelOfDetailRange.high, 2);
  // Reading the field back gives the text form again. The lookup takes a field name from the
  // string table, hence the insert.
  EXPECT_EQ(std::string(data->getDataField(StringTable->insert("rankingRange"), nullptr)), "5 5");
}

TEST_F(VfxWrapper, TheConstraintFieldStandsForPositionAndOrientation)
{
  eval("datablock vfxZodiacData(WZodiac2) { radius = 1; };");
  // The general constraint fills the position, while the separate orientConstraint takes
  // precedence for the orientation. Its "#scene." prefix selects the kind and is cut off, leaving
  // "Tower" as the source name.
  eval("datablock vfxEffectWrapperData(WCons) { effect = WZodiac2; constraint = \"camera\"; "
       "orientConstraint = \"#scene.Tower\"; };");
  auto *data = dynamic_cast<vfxEffectWrapperData *>(Sim::findObject("WCons"));
  ASSERT_NE(data, nullptr);
  EXPECT_STRCASEEQ(data->posSpec.sourceName, "camera");
  EXPECT_EQ(data->orientSpec.kind, vfxConstraintDef::SceneObject);
  EXPECT_STRCASEEQ(data->orientSpec.sourceName, "Tower");
  EXPECT_TRUE(data->posSpec.runsOnClient);
  EXPECT_FALSE(data->posSpec.runsOnServer);
}

TEST_F(VfxWrapper, VectorEndsTakeThePhraseDurationForEndlessEffects)
{
  vfxEffectWrapperData *early = wrapperData("WEarly", "delay = 3; fadeOutTime = 1;");
  vfxEffectWrapperData *late = wrapperData("WLate", "delay = 7; fadeOutTime = 1;");
  // The last argument of init is the phrase duration, 5 s. The early effect starts at 3, runs to
  // the phrase's end at 5 and fades for 1, giving 6. The late one starts at 7, after the phrase
  // has ended, so only its fade-out follows and the total is 8.
  for (auto [data, end] : {std::pair{early, 6.0f}, std::pair{late, 8.0f}}) {
    vfxEffectList list{data};
    vfxEffectVector v;
    v.init(nullptr, &list, false, true, 1.0f, 5.0f);
    ASSERT_EQ(v.count(), 1u);
    v.start(0);
    EXPECT_FLOAT_EQ(v.getTotalDuration(), end);
    EXPECT_FLOAT_EQ(v.getAfterLife(), 1.0f);
  }
}

TEST_F(VfxWrapper, AServerVectorDropsClientEffects)
{
  vfxEffectWrapperData *zodiac = wrapperData("WClientOnly", "lifetime = 1;");
  // The empty entry is skipped by init, hence a count of 1 for a list of two.
  vfxEffectList list{zodiac, nullptr};
  vfxEffectVector server;
  server.init(nullptr, &list, true, true, 1.0f, 1.0f);
  EXPECT_EQ(server.count(), 1u);
  // The client effect is still counted after init; it is start that drops it and leaves the
  // server's vector inactive.
  server.start(0);
  EXPECT_EQ(server.count(), 0u);
  EXPECT_FALSE(server.isActive());
  vfxEffectVector client;
  client.init(nullptr, &list, false, true, 1.0f, 1.0f);
  client.start(0);
  EXPECT_EQ(client.count(), 1u);
  EXPECT_TRUE(client.isActive());
  // A step past the effect's 1 s lifetime removes it, and a vector that has run empty is no longer
  // active.
  client.update(2.5f);
  EXPECT_EQ(client.count(), 0u);
  EXPECT_FALSE(client.isActive());
}

} // namespace
