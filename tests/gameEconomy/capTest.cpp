// Resource types, the capped counters and the happiness slider: their
// arithmetic, bounds and saved forms.
#include "console/core/console.h"
#include "economyTestEnv.h"
#include "game/Economy/kvResourceCap.h"
#include "game/Economy/resourceTypes.h"
#include "objTestEnv.h"

using namespace KVG;

// Checks the conversions at the edges of each range, where a shifted index or a missing entry
// would show.
TEST(ResourceTypes, NamesCapIndicesAndItemsConvert)
{
  EXPECT_STREQ(ResourceToString(9), "happiness");
  EXPECT_STREQ(ResourceToString(21), "mission9");
  EXPECT_EQ(StringToResource("TrainCoal"), 4);
  EXPECT_EQ(StringToResource("nothing"), -1);
  // Happiness has no cap index: the caps after it shift down by one.
  EXPECT_EQ(ResourceToCapIndex(8), 8);
  EXPECT_EQ(ResourceToCapIndex(9), -1);
  EXPECT_EQ(ResourceToCapIndex(10), 9);
  // The 22 resources, 0 to 21, lose one to happiness, so cap indices run from 0 to 20 and 21 is
  // already out of range.
  EXPECT_EQ(CapIndexToResource(20), 21);
  EXPECT_EQ(CapIndexToResource(21), -1);
  EXPECT_STREQ(CapIndexToString(9), "savings");
  EXPECT_TRUE(IsResourceSlider(9));
  EXPECT_FALSE(IsResourceCap(9));
  EXPECT_FALSE(IsResourceCap(22));
  // Item types follow the resources: 27 maps to 5, so index 0 is type 22, and 21 is still a
  // resource.
  EXPECT_EQ(ItemTypeToIndex(27), 5);
  EXPECT_EQ(ItemTypeToIndex(21), -1);
  EXPECT_STREQ(ItemTypeToString(23), "health");
  // Through the console, results come back as text, hence the quoted numbers.
  EXPECT_EQ(callFunction({"KVGStringToResource", "banditcount"}), "12");
  EXPECT_EQ(callFunction({"KVGIsResourceCap", "9"}), "0");
  EXPECT_EQ(std::string(Con::getVariable("$Resource::Mission9")), "21");
  EXPECT_EQ(std::string(Con::getVariable("$BuildingResource::Irrigation")), "27");
  EXPECT_EQ(std::string(Con::getVariable("$INV_PLANTING")), "4");
}

namespace {

enum Op { Inc, Dec, ForceInc, IncMax, DecMax, IncLimit, DecLimit, ForceDecMax, ForceDecLimit, SetCount, SetMax, SetLimit };

// One call on a cap: ok is the value the call must return, true when it took effect even if it was
// cut down to a bound.
struct Step {
  Op op;
  S64 n;
  bool ok;
};

// A starting state, the steps run on it in order, and the state they must leave. The minimum has
// no end value because no Op changes it.
struct CapRow {
  const char *name;
  S64 count, min, max, limit;
  std::vector<Step> steps;
  S64 endCount, endMax, endLimit;
};

bool apply(KVResourceCap &cap, const Step &step)
{
  switch (step.op) {
  case Inc: return cap.IncreaseCount(step.n);
  case Dec: return cap.DecreaseCount(step.n);
  case ForceInc: return cap.ForceIncreaseCount(step.n);
  case IncMax: return cap.IncreaseMax(step.n);
  case DecMax: return cap.DecreaseMax(step.n);
  case IncLimit: return cap.IncreaseLimit(step.n);
  case DecLimit: return cap.DecreaseLimit(step.n);
  case ForceDecMax: return cap.ForceDecreaseMax(step.n);
  case ForceDecLimit: return cap.ForceDecreaseLimit(step.n);
  case SetCount: return cap.SetCount(step.n);
  case SetMax: return cap.SetMax(step.n);
  case SetLimit: return cap.SetLimit(step.n);
  }
  // Reached only for a value outside the enum, since each Op returns from its own case.
  return false;
}

// The largest bound a cap takes. As a max or limit in the table it leaves the other bound to
// decide, and its negative is the lowest minimum.
const S64 kCeil = KVResourceCap::CEILING;

} // namespace

class CapTest : public ObjTest {};

TEST_F(CapTest, ArithmeticTable)
{
  // Plain changes are cut to the nearest bound and fail only when nothing is left to do: 990 + 10
  // under a limit of 995 gives 995 and true, then + 1 gives false. Forced additions ignore max and
  // limit but are refused whole at the ceiling. Lowering a max or limit pulls the count down with
  // it, 150 - 100 turning a count of 120 into 50, unless the call is a forced one.
  const CapRow rows[] = {
    {"an addition stops at the limit, then is refused", 990, -kCeil, 1000, 995, {{Inc, 10, true}, {Inc, 1, false}},
     995, 1000, 995},
    {"an addition stops at max", 90, 0, 100, kCeil, {{Inc, 50, true}}, 100, 100, kCeil},
    {"a forced addition passes max and limit", 5, 0, 10, 8, {{ForceInc, 100, true}}, 105, 10, 8},
    {"a forced addition stops short of the ceiling", kCeil - 9, -kCeil, 10, 10, {{ForceInc, 20, false}},
     kCeil - 9, 10, 10},
    {"a subtraction stops at min, then is refused", -kCeil + 4, -kCeil, kCeil, kCeil,
     {{Dec, 10, true}, {Dec, 1, false}}, -kCeil, kCeil, kCeil},
    {"decreaseMax lowers the count", 120, 0, 150, kCeil, {{DecMax, 100, true}}, 50, 50, kCeil},
    {"decreaseMax below min is refused", 120, 0, 150, kCeil, {{DecMax, 151, false}}, 120, 150, kCeil},
    {"forceDecreaseMax keeps the count", 120, 0, 150, kCeil, {{ForceDecMax, 100, true}}, 120, 50, kCeil},
    {"decreaseLimit lowers the count", 120, 0, kCeil, 150, {{DecLimit, 100, true}}, 50, kCeil, 50},
    {"forceDecreaseLimit keeps the count", 120, 0, kCeil, 150, {{ForceDecLimit, 100, true}}, 120, kCeil, 50},
    {"increaseMax stops at the ceiling, then is refused", 0, 0, kCeil - 10, kCeil,
     {{IncMax, 20, true}, {IncMax, 1, false}}, 0, kCeil, kCeil},
    {"increaseLimit adds below the ceiling", 0, 0, kCeil, 100, {{IncLimit, 20, true}}, 0, kCeil, 120},
    {"setCount clamps to min", 7, 0, 100, 100, {{SetCount, -5, true}}, 0, 100, 100},
    {"setCount clamps to max, then to the limit", 0, 0, 1000, 995, {{SetCount, 2000, true}}, 995, 1000, 995},
    {"setMax and setLimit below min are refused", 0, 0, 100, 100, {{SetMax, -1, false}, {SetLimit, -1, false}}, 0, 100,
     100},
    {"a counter takes a negative max", 0, -kCeil, 100, 100, {{SetMax, -500, true}}, 0, -500, 100},
  };
  for (const CapRow &row : rows) {
    SCOPED_TRACE(row.name);
    KVResourceCap cap;
    // With the rate out of play, each addition counts its full n.
    cap.SetUsesProductionRate(false);
    // The Store calls put in the starting state, so that the Set calls, which may clamp or refuse,
    // run only as steps.
    cap.StoreMin(row.min);
    cap.StoreMax(row.max);
    cap.StoreLimit(row.limit);
    cap.StoreCount(row.count);
    // The steps share one cap: a second step such as the refused addition of 1 relies on the first
    // having reached the bound.
    for (const Step &step : row.steps)
      EXPECT_EQ(apply(cap, step), step.ok);
    EXPECT_EQ(cap.GetCount(), row.endCount);
    EXPECT_EQ(cap.GetMax(), row.endMax);
    EXPECT_EQ(cap.GetLimit(), row.endLimit);
  }
}

TEST_F(CapTest, RatedAdditionsCarryTheirRemainder)
{
  KVResourceCap gold;
  gold.SetProductionRate(0.5f);
  // At a rate of 0.5 each addition of 1 yields a half. The first leaves count 0 and remainder 0.5,
  // the second completes a whole and sets the carried flag, the third starts over with 0.5 and
  // clears it.
  const struct {
    S64 count;
    F32 remainder;
    bool carried;
  } expected[] = {{0, 0.5f, false}, {1, 0.0f, true}, {1, 0.5f, false}};
  for (const auto &e : expected) {
    // True even when the count stays put, as on the first addition, because the remainder has
    // grown.
    EXPECT_TRUE(gold.IncreaseCount(1));
    EXPECT_EQ(gold.GetCount(), e.count);
    EXPECT_FLOAT_EQ(gold.GetProductionRemainder(), e.remainder);
    EXPECT_EQ(gold.IsRemainderCarried(), e.carried);
  }
  // Without the rate flag the rate neither applies nor changes.
  KVResourceCap people;
  // The flag has to go off before the rate is set; that order is what keeps the rate at 1.
  people.SetUsesProductionRate(false);
  people.SetProductionRate(0.5f);
  EXPECT_FLOAT_EQ(people.GetProductionRate(), 1.0f);
  EXPECT_TRUE(people.IncreaseCount(3));
  EXPECT_EQ(people.GetCount(), 3);
}

TEST_F(CapTest, TrackingFollowsIncreasesAndCapKindsSetTheMinimum)
{
  KVResourceCap cap;
  cap.SetUsesProductionRate(false);
  EXPECT_TRUE(cap.IncreaseCount(10));
  EXPECT_TRUE(cap.DecreaseCount(3));
  EXPECT_TRUE(cap.IncreaseCount(5));
  // A negative decrease is an increase, for the tracking too: the count goes 10, 7, 12, 14, and
  // the total adds up 10 + 5 + 2 = 17 without taking off the 3.
  EXPECT_TRUE(cap.DecreaseCount(-2));
  EXPECT_EQ(cap.GetCount(), 14);
  EXPECT_EQ(cap.GetTrackingMax(), 14);
  EXPECT_EQ(cap.GetTrackingTotal(), 17);
  // setCount leaves the tracking alone.
  EXPECT_TRUE(cap.SetCount(100));
  EXPECT_EQ(cap.GetTrackingMax(), 14);

  // The cap name is matched without regard to case, and CAP_POOL sets the minimum to 0. A count
  // already above that stays.
  EXPECT_TRUE(cap.SetCap("cap_pool"));
  EXPECT_EQ(cap.GetMin(), 0);
  EXPECT_EQ(cap.GetCount(), 100);
  KVResourceCap counter;
  counter.StoreCount(-20);
  counter.SetCap("CAP_POOL");
  // The new minimum of 0 lifts the stored -20 at once.
  EXPECT_EQ(counter.GetCount(), 0);
  // A name other than the pool's gives the lowest minimum, so the counter may go negative again.
  counter.SetCap("anything");
  EXPECT_EQ(counter.GetMin(), -kCeil);
}

TEST_F(CapTest, SliderBoundsScaleAndTheIgnoreFlag)
{
  KVResourceSlider slider;
  // Unlike a cap, the slider refuses a value outside its bounds of 500000 either way instead of
  // clamping it.
  EXPECT_FALSE(slider.SetCount(500001.0f));
  EXPECT_FALSE(slider.SetCount(-500001.0f));
  EXPECT_TRUE(slider.SetCount(499990.0f));
  // 499990 + 20 would pass the upper bound and is refused whole, while + 10 lands exactly on it
  // and is accepted.
  EXPECT_FALSE(slider.IncreaseCount(20.0f));
  EXPECT_TRUE(slider.IncreaseCount(10.0f));
  EXPECT_FLOAT_EQ(slider.GetTrackingMax(), 500000.0f);
  // A change of zero is refused, although the result would still be in bounds.
  EXPECT_FALSE(slider.IncreaseCount(0.0f));
  slider.SetScale(2.0f);
  // The scale multiplies the change: 5 at scale 2 takes off 10, from 500000 to 499990.
  EXPECT_TRUE(slider.DecreaseCount(5.0f));
  EXPECT_FLOAT_EQ(slider.GetCount(), 499990.0f);
  EXPECT_TRUE(slider.SetCount(-499995.0f));
  // Scaled to 10, the decrease would end at -500005, so the bound is checked after scaling.
  EXPECT_FALSE(slider.DecreaseCount(5.0f));

  // The flag is read once, at construction.
  Con::setVariable("$IGNORE_HAPPINESS_FLAG", "1");
  KVResourceSlider ignoring;
  // Put back at once, so later sliders are not affected and the checks below prove that the flag
  // is not read again.
  Con::setVariable("$IGNORE_HAPPINESS_FLAG", "0");
  EXPECT_TRUE(ignoring.IgnoresChanges());
  EXPECT_FALSE(ignoring.IncreaseCount(5.0f));
  EXPECT_FALSE(ignoring.DecreaseCount(5.0f));
  // The flag blocks only relative changes; a direct SetCount still goes through.
  EXPECT_TRUE(ignoring.SetCount(42.0f));
  EXPECT_FLOAT_EQ(ignoring.GetCount(), 42.0f);
}

TEST_F(CapTest, ScriptMethodsReadTheirArgumentsAsIntegers)
{
  KVResourceCap *cap = new KVResourceCap;
  // Registration gives the cap the id by which the script calls below reach it.
  ASSERT_TRUE(cap->registerObject());
  const std::string id = std::to_string(cap->getId());
  evalScript(id + ".setCap(\"CAP_POOL\");");
  EXPECT_EQ(evalScript("return " + id + ".increaseCount(40);"), "1");
  EXPECT_EQ(evalScript("return " + id + ".getCount();"), "40");
  // A pool's minimum is 0, so 41 cannot be taken from 40.
  EXPECT_EQ(evalScript("return " + id + ".canDecreaseCount(41);"), "0");
  EXPECT_EQ(evalScript("return " + id + ".isExhausted();"), "0");
  // Taking a million off the default max would put it below the minimum of 0, so the call is
  // refused.
  EXPECT_EQ(evalScript("return " + id + ".decreaseMax(1000000);"), "0");
  EXPECT_EQ(evalScript("return " + id + ".getProductionRate();"), "1");
  cap->deleteObject();
}

// A cap saves 34 bytes, the low 32 bits of each count: a negative max or
// limit comes back as it was, a total beyond 32 bits as its low 32 bits.
TEST_F(CapTest, SavedFormsRoundTripInTheirThirtyFourBytes)
{
  KVResourceCap cap;
  cap.SetUsesProductionRate(false);
  cap.StoreMin(-kCeil);
  // Each pass goes from -kCeil to kCeil and adds 2 * kCeil to the tracking total; SetCount rewinds
  // the count without touching it. That takes the total past 32 bits, which the count itself can't
  // reach.
  for (int i = 0; i < 2200; ++i) {
    cap.SetCount(-kCeil);
    ASSERT_TRUE(cap.IncreaseCount(2 * kCeil));
  }
  ASSERT_GT(cap.GetTrackingTotal(), S64(1) << 32);
  // Set only after the loop, since a max of -500 would have stopped its additions.
  cap.StoreMax(-500);
  cap.StoreLimit(-700);
  cap.SetUsesProductionRate(true);
  cap.SetProductionRate(0.25f);
  // At a rate of 0.25 this leaves a remainder of 0.25, which the copy has to show after loading.
  cap.IncreaseCount(1);

  const std::vector<U8> first = saved("cap", [&](KVG::FileStream &s) { return cap.SaveToFile(s); });
  EXPECT_EQ(first.size(), size_t(KVResourceCap::SAVED_SIZE));
  KVResourceCap copy;
  // Read without apply: nothing changes.
  ASSERT_TRUE(loaded("cap", [&](KVG::FileStream &s) { return copy.LoadFromFile(s, false); }));
  EXPECT_EQ(copy.GetMax(), kCeil);
  ASSERT_TRUE(loaded("cap", [&](KVG::FileStream &s) { return copy.LoadFromFile(s, true); }));
  EXPECT_EQ(copy.GetMax(), -500);
  EXPECT_EQ(copy.GetLimit(), -700);
  // The casts keep the low 32 bits and widen them without a sign: a total of 2^32 + 5 would come
  // back as 5.
  EXPECT_EQ(copy.GetTrackingTotal(), S64(U32(U64(cap.GetTrackingTotal()))));
  EXPECT_EQ(copy.GetMin(), -kCeil);
  EXPECT_FLOAT_EQ(copy.GetProductionRemainder(), 0.25f);
  // Equal bytes also cover the fields not compared one by one, such as the count and the rate.
  EXPECT_EQ(saved("copy", [&](KVG::FileStream &s) { return copy.SaveToFile(s); }), first);

  KVResourceSlider slider;
  slider.SetCount(-1234.5f);
  slider.SetScale(3.0f);
  const std::vector<U8> sliderBytes = saved("slider", [&](KVG::FileStream &s) { return slider.SaveToFile(s); });
  EXPECT_EQ(sliderBytes.size(), size_t(KVResourceSlider::SAVED_SIZE));
  KVResourceSlider sliderCopy;
  ASSERT_TRUE(loaded("slider", [&](KVG::FileStream &s) { return sliderCopy.LoadFromFile(s, true); }));
  EXPECT_FLOAT_EQ(sliderCopy.GetScale(), 3.0f);
  EXPECT_EQ(saved("slider2", [&](KVG::FileStream &s) { return sliderCopy.SaveToFile(s); }), sliderBytes);

  // A record cut short is an error, not a half-applied cap.
  std::vector<U8> truncated(first.begin(), first.begin() + 20);
  {
    FILE *f = fopen(tempPath("short").c_str(), "wb");
    fwrite(truncated.data(), 1, truncated.size(), f);
    fclose(f);
  }
  KVResourceCap untouched;
  // The 20 bytes hold count, min, max, limit and tracking max in full, so the max of -500 could be
  // read before the data runs out; the cap must still keep its default.
  EXPECT_FALSE(loaded("short", [&](KVG::FileStream &s) { return untouched.LoadFromFile(s, true); }));
  EXPECT_EQ(untouched.GetMax(), kCeil);
}

namespace {

// A little-endian writer of the saved records, from their tables alone.
struct RecordBytes {
  std::vector<U8> out;
  RecordBytes &u8(U8 v)
  {
    out.push_back(v);
    return *this;
  }
  // Appends the lowest byte first. The cast to U32 makes the shift well defined for negatives: -2
  // becomes FE FF FF FF.
  RecordBytes &i32(S32 v)
  {
    for (int i = 0; i < 4; i++)
      out.push_back(U8(U32(v) >> (8 * i)));
    return *this;
  }
  // Copies the bit pattern instead of converting the value: 0.5 is 0x3F000000 and is written as 00
  // 00 00 3F.
  RecordBytes &f32(F32 v)
  {
    S32 bits;
    memcpy(&bits, &v, 4);
    return i32(bits);
  }
};

void writeBytes(const std::string &name, const std::vector<U8> &bytes)
{
  FILE *f = fopen(tempPath(name).c_str(), "wb");
  // A failed ASSERT returns from this helper only; the calling test goes on to its load.
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

} // namespace

// The cap's 34 bytes and the slider's 16, written by a separate writer, load
// into the values they name and are written back byte for byte.
TEST_F(CapTest, RecordsWrittenFromTheirTablesLoadAndSaveTheSameBytes)
{
  // count, min, max, limit, trackingMax, trackingTotal; rate, remainder;
  // remainder carried, uses the rate.
  const std::vector<U8> capBytes =
      RecordBytes().i32(-40).i32(-kCeil).i32(-500).i32(-700).i32(12).i32(-2).f32(0.5f).f32(0.25f).u8(1).u8(0).out;
  // Six integers and two floats of 4 bytes, plus two flag bytes: 24 + 8 + 2 = 34.
  ASSERT_EQ(capBytes.size(), 34u);
  writeBytes("cap34", capBytes);
  KVResourceCap cap;
  ASSERT_TRUE(loaded("cap34", [&](KVG::FileStream &s) { return cap.LoadFromFile(s, true); }));
  // The count of -40 lies above both the max and the limit of this record, and still loads as
  // written: loading does not clamp.
  EXPECT_EQ(cap.GetCount(), -40);
  EXPECT_EQ(cap.GetMin(), -kCeil);
  EXPECT_EQ(cap.GetMax(), -500);
  EXPECT_EQ(cap.GetLimit(), -700);
  EXPECT_EQ(cap.GetTrackingMax(), 12);
  // The tracking total has no sign: its 32 bits come back as they were.
  EXPECT_EQ(cap.GetTrackingTotal(), S64(0xFFFFFFFEu));
  EXPECT_FALSE(cap.UsesProductionRate());
  EXPECT_FLOAT_EQ(cap.GetProductionRemainder(), 0.25f);
  // The record's rate of 0.5 must survive although the rate flag is off.
  EXPECT_EQ(saved("cap34again", [&](KVG::FileStream &s) { return cap.SaveToFile(s); }), capBytes);

  // count, min, max, scale.
  const std::vector<U8> sliderBytes = RecordBytes().f32(-1234.5f).f32(-500000.0f).f32(500000.0f).f32(3.0f).out;
  writeBytes("slider16", sliderBytes);
  KVResourceSlider slider;
  ASSERT_TRUE(loaded("slider16", [&](KVG::FileStream &s) { return slider.LoadFromFile(s, true); }));
  EXPECT_FLOAT_EQ(slider.GetCount(), -1234.5f);
  EXPECT_FLOAT_EQ(slider.GetScale(), 3.0f);
  // With four floats and no flags, this also confirms that the bounds are written back as they
  // were.
  EXPECT_EQ(saved("slider16again", [&](KVG::FileStream &s) { return slider.SaveToFile(s); }), sliderBytes);
}
