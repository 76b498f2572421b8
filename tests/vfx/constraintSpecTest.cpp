// Constraint source texts and the history buffers' sizes and
// lookups.
#include <gtest/gtest.h>

#include <string>

#include "vfx/vfx.h"
#include "vfx/vfxConstraintDef.h"

namespace {

// Table-driven checks of how a constraint's source text is parsed, how its history buffer is sized
// and searched, and how a byte range is read from text. Each spec row goes through a fresh
// vfxConstraintDef, for the server or the client but not both, and the parsed fields are compared
// with the row. The buffer tests call configure first, then record transforms at rising
// millisecond times, then look back by a lag in seconds. The tests share no objects, so each can
// change alone.
struct SpecCase {
  const char *text;
  bool onServer;
  bool ok;
  S32 kind;
  const char *source;
  const char *node;
  F32 history;
  U8 rate;
  bool center;
};

class VfxSpecParse : public ::testing::TestWithParam<SpecCase> {};

TEST_P(VfxSpecParse, Parses)
{
  // The one onServer flag gives both side arguments, so a row never parses for both sides or for
  // neither. The side matters: "#ghost.A" is refused on the server and accepted on the client.
  const SpecCase &c = GetParam();
  vfxConstraintDef spec;
  EXPECT_EQ(spec.parse(c.text, c.onServer, !c.onServer), c.ok) << c.text;
  if (!c.ok) {
    // A refused text must leave the kind Undefined. The test returns here, so the remaining
    // columns of a refused row are not compared.
    EXPECT_EQ(spec.kind, vfxConstraintDef::Undefined);
    return;
  }
  EXPECT_EQ(spec.kind, c.kind) << c.text;
  EXPECT_STRCASEEQ(spec.sourceName, c.source);
  EXPECT_STRCASEEQ(spec.nodeName, c.node);
  // This compares pointers, not characters: both must be the same string table entry. The
  // case-insensitive checks above would pass for a separate copy of the text.
  EXPECT_EQ(spec.sourceName, StringTable->insert(c.source)) << "names are interned";
  EXPECT_FLOAT_EQ(spec.historyTime, c.history);
  EXPECT_EQ(spec.sampleRate, c.rate);
  EXPECT_EQ(spec.posAtBoxCenter, c.center);
}

using K = vfxConstraintDef;
// The rate is kept in 8 bits: 300 becomes 300 - 256 = 44 and is accepted, while 512 becomes 0 and
// is refused just like a written 0. Without a rate it is 30. A part after the node is dropped in
// "#scene.A.b.c" but makes "Tower.gun.tip" fail. "#center" sets the centre flag and leaves the
// node name empty.
INSTANTIATE_TEST_SUITE_P(
  Cases, VfxSpecParse,
  ::testing::Values(SpecCase{"camera", false, true, K::Predefined, "camera", "", 0, 30, false},
                    SpecCase{"#scene.Tower.mount0", false, true, K::SceneObject, "Tower", "mount0", 0, 30, false},
                    SpecCase{"#effect.Bolt.#center", false, true, K::Effect, "Bolt", "", 0, 30, true},
                    SpecCase{"listener.#history(0.5/20)", false, true, K::Predefined, "listener", "", 0.5f, 20, false},
                    SpecCase{"", false, false, 0, "", "", 0, 30, false},
                    SpecCase{"#center", false, false, 0, "", "", 0, 30, false},
                    SpecCase{"#history(1)", false, false, 0, "", "", 0, 30, false},
                    SpecCase{"#scene", false, false, 0, "", "", 0, 30, false},
                    SpecCase{"#effect", false, false, 0, "", "", 0, 30, false},
                    SpecCase{"#scene.A.b.c", false, true, K::SceneObject, "A", "b", 0, 30, false},
                    SpecCase{"Tower.gun", false, true, K::Predefined, "Tower", "gun", 0, 30, false},
                    SpecCase{"Tower.gun.tip", false, false, 0, "", "", 0, 30, false},
                    SpecCase{"#ghost.A", true, false, 0, "", "", 0, 30, false},
                    SpecCase{"#ghost.A", false, true, K::Ghost, "A", "", 0, 30, false},
                    SpecCase{"#ghost", true, true, K::Predefined, "#ghost", "", 0, 30, false},
                    SpecCase{"a.#history(2/10)", false, true, K::Predefined, "a", "", 2, 10, false},
                    SpecCase{"a.#history(2)", false, true, K::Predefined, "a", "", 2, 30, false},
                    SpecCase{"a.#history(0.25)", false, true, K::Predefined, "a", "", 0.25f, 30, false},
                    SpecCase{"a.#history()", false, true, K::Predefined, "a", "", 0, 30, false},
                    SpecCase{"a.#history(1/0)", false, false, 0, "", "", 0, 30, false},
                    SpecCase{"a.#history(1/512)", false, false, 0, "", "", 0, 30, false},
                    SpecCase{"a.#history(1/300)", false, true, K::Predefined, "a", "", 1, 44, false}));

TEST(VfxSpec, KeepsItsRunsOnFlags)
{
  vfxConstraintDef spec;
  ASSERT_TRUE(spec.parse("camera", true, false));
  EXPECT_TRUE(spec.runsOnServer);
  EXPECT_FALSE(spec.runsOnClient);
  EXPECT_EQ(spec.nodeName, vfx::noName());
}

// Sizes follow from history seconds and samples per second; period and covered are in
// milliseconds.
struct BufferCase {
  F32 history;
  U8 rate;
  U32 size, period, covered;
};
class VfxHistorySize : public ::testing::TestWithParam<BufferCase> {};
TEST_P(VfxHistorySize, Configures)
{
  vfxSampleXfmBuffer buffer;
  ASSERT_TRUE(buffer.configure(GetParam().history, GetParam().rate));
  EXPECT_EQ(buffer.getSize(), GetParam().size);
  EXPECT_EQ(buffer.getMsPerSample(), GetParam().period);
  EXPECT_EQ(buffer.getCoveredMs(), GetParam().covered);
}
// Size is history times rate plus one slot, the period is 1000 / rate rounded up, and the covered
// time is their product. For 2 s at 30: 2 * 30 + 1 = 61 slots, 33.3 rounds up to 34 ms, and 61 *
// 34 = 2074 ms. No history still keeps one slot for the current sample.
INSTANTIATE_TEST_SUITE_P(Cases, VfxHistorySize,
                         ::testing::Values(BufferCase{2, 10, 21, 100, 2100}, BufferCase{2, 30, 61, 34, 2074},
                                           BufferCase{0.5f, 20, 11, 50, 550}, BufferCase{0, 30, 1, 34, 34}));

TEST(VfxHistory, RefusesARateOfZero)
{
  vfxSampleXfmBuffer buffer;
  EXPECT_FALSE(buffer.configure(1, 0));
  MatrixF out(true);
  // A lookup after a refused configure must fail cleanly, as there is no sample to give.
  EXPECT_FALSE(buffer.getSample(0, out));
}

// Puts a recognisable number in the x position, so a test can tell from a looked-up transform
// which record it came from.
MatrixF at(F32 x)
{
  MatrixF m(true);
  m.setPosition(Point3F(x, 0, 0));
  return m;
}

TEST(VfxHistory, LooksBackByTheLag)
{
  vfxSampleXfmBuffer buffer;
  ASSERT_TRUE(buffer.configure(2, 10)); // 21 slots of 100 ms
  // Eleven records fit in the 21 slots, so the sample from time 0 is still held for the last
  // lookup.
  for (U32 ms = 0; ms <= 1000; ms += 100)
    buffer.record(ms, at(F32(ms)));
  MatrixF out(true);
  EXPECT_TRUE(buffer.getSample(0, out));
  EXPECT_EQ(out.getPosition().x, 1000.0f);
  EXPECT_TRUE(buffer.getSample(0.3f, out));
  EXPECT_EQ(out.getPosition().x, 700.0f);
  // Longer than the elapsed time: the first sample, out of bounds.
  EXPECT_FALSE(buffer.getSample(5, out));
  EXPECT_EQ(out.getPosition().x, 0.0f);
}

TEST(VfxHistory, FillsMissedPeriodsWithTheCurrentTransform)
{
  vfxSampleXfmBuffer buffer;
  ASSERT_TRUE(buffer.configure(1, 10));
  buffer.record(0, at(1));
  buffer.record(450, at(2)); // periods 1 to 4 get the new transform
  // Period 0 from the first call plus the four filled ones.
  EXPECT_EQ(buffer.getRecorded(), 5u);
  MatrixF out(true);
  EXPECT_TRUE(buffer.getSample(0.3f, out));
  EXPECT_EQ(out.getPosition().x, 2.0f);
  // The lag counts back from the recorded time 450, not from the start of period 4 at 400: 450 -
  // 450 = 0 is still in bounds and finds the first sample.
  EXPECT_TRUE(buffer.getSample(0.45f, out));
  EXPECT_EQ(out.getPosition().x, 1.0f);
}

TEST(VfxByteRange, ParsesItsText)
{
  struct {
    const char *text;
    U8 low, high;
  } cases[] = {{"7", 7, 255}, {"", 0, 255}, {"300 2", 44, 2}, {"5 5", 5, 5}, {"x", 0, 255}};
  // Both outputs start at 1, a value no row expects, so a bound that is left unwritten shows up. A
  // missing low reads as 0 and a missing high as 255; 300 wraps to 44, and a low above the high is
  // kept in that order.
  for (const auto &c : cases) {
    U8 low = 1, high = 1;
    vfx::parseByteRange(c.text, low, high);
    EXPECT_EQ(low, c.low) << c.text;
    EXPECT_EQ(high, c.high) << c.text;
  }
}

} // namespace
