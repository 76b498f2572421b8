// Shape instances: detail selection, sequence import onto a made shape
// (with roll-back on failure), the pause rule and the shape utilities.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "tsTestUtil.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"

using namespace tstest;

namespace {

// Each test on this fixture gets a shape from load() and stops if it is not valid. It then works
// on that shape directly, or on a TSShapeInstance made over it. Some tests edit the shape or
// static members of TSShapeInstance, and a static that was set is put back before the test ends.
class Instance : public ShapeTest {};

TEST_F(Instance, DetailFollowsThePixelSize)
{
  Resource<TSShape> shape = load("shapes/box/box.dts");
  ASSERT_TRUE(shape.isValid());
  TSShapeInstance instance(shape, false);
  // Details 64 and 16; smallest visible size 16.
  struct Case {
    // The intra value is the way from the chosen level's size to the next larger one: 40 gives (40
    // - 16) / (64 - 16) = 0.5. Level 0 has no larger one, and 96 gives (96 - 64) / 64 = 0.5, with
    // 200 held at 1. A size must exceed the level's own, so 64 falls to level 1 and 16 to none.
    F32 pixels;
    S32 detail;
    F32 intra;
  } cases[] = {{200, 0, 1}, {96, 0, 0.5f}, {64, 1, 1}, {40, 1, 0.5f}, {16.5f, 1, 0.01f}, {16, -1, 0}, {3, -1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pixels);
    instance.setCurrentDetail(-1);
    EXPECT_EQ(instance.selectDetailForPixelSize(c.pixels), c.detail);
    EXPECT_NEAR(instance.getCurrentIntraDetail(), c.intra, 1e-3f);
  }
  // Skipped render levels: a chosen level below the cut-off gives way to it.
  TSShapeInstance::smNumSkipRenderDetails = 2;
  instance.setCurrentDetail(-1);
  EXPECT_EQ(instance.selectDetailForPixelSize(200), 1);
  EXPECT_EQ(instance.getCurrentIntraDetail(), 1.0f);
  // The setting is static and would change the selection in later tests. The checks above are
  // EXPECTs, so this line is reached even when they fail.
  TSShapeInstance::smNumSkipRenderDetails = 0;
}

TEST_F(Instance, TheErrorMethodWalksFromTheSmallestVisibleLevel)
{
  Resource<TSShape> shape = load("shapes/box/box.dts");
  ASSERT_TRUE(shape.isValid());
  shape->details[0].averageError = 0.1f;
  shape->details[1].averageError = 0.5f;
  TSShapeInstance instance(shape, false);
  struct Case {
    // The tolerance is not held against averageError as it stands: 2 is larger than level 1's 0.5,
    // yet level 0 is chosen. The case of 0.5 must stay last, because the check after the loop
    // reads the intra value it leaves behind.
    F32 tolerance;
    S32 detail;
  } cases[] = {{200, 1}, {6, 1}, {2, 0}, {0.5f, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tolerance);
    EXPECT_EQ(instance.selectDetailByError(c.tolerance), c.detail);
  }
  EXPECT_EQ(instance.getCurrentIntraDetail(), 1.0f); // nothing qualified
}

// The drawing of a shape's translucent image rests on this: a shape whose
// translucent pass could draw anything (a translucent mesh, a decal or a
// billboard level) must say so.
TEST_F(Instance, TheTranslucentPassDrawsOnlyWhatIsThere)
{
  Resource<TSShape> shape = load("shapes/house/house.dts");
  ASSERT_TRUE(shape.isValid());
  TSShapeInstance instance(shape, false);
  EXPECT_FALSE(instance.drawsInTranslucentPass());
  const S32 ss = shape->details[0].subShapeNum;
  ASSERT_GE(ss, 0);
  const S32 firstTranslucent = shape->subShapeFirstTranslucentObject[ss];
  // Moving the first translucent index down to the first object makes the sub-shape's objects
  // count as translucent. Each of the three edits is undone before the next, so each check has a
  // single cause, and the final check shows that the shape is back as it began.
  shape->subShapeFirstTranslucentObject[ss] = shape->subShapeFirstObject[ss];
  EXPECT_TRUE(instance.drawsInTranslucentPass()) << "a translucent mesh";
  shape->subShapeFirstTranslucentObject[ss] = firstTranslucent;
  const S32 decals = shape->subShapeNumDecals[ss];
  shape->subShapeNumDecals[ss] = 1;
  EXPECT_TRUE(instance.drawsInTranslucentPass()) << "a decal";
  shape->subShapeNumDecals[ss] = decals;
  const S32 last = shape->details.size() - 1;
  const S32 lastSubShape = shape->details[last].subShapeNum;
  shape->details[last].subShapeNum = -1;
  EXPECT_TRUE(instance.drawsInTranslucentPass()) << "a billboard level";
  shape->details[last].subShapeNum = lastSubShape;
  EXPECT_FALSE(instance.drawsInTranslucentPass());
}

TEST_F(Instance, ASequenceFileAddsItsSequencesAfterTheShapesOwn)
{
  Resource<TSShape> shape = load("shapes/character/character.dts");
  ASSERT_TRUE(shape.isValid());
  TSShape &s = *shape;
  const S32 rotations = s.nodeRotations.size(), sequences = s.sequences.size();
  std::vector<U8> file = readBytes(shapeFile("character/walk.dsq"));
  MemStream stream(U32(file.size()), file.data(), true, false);
  ASSERT_TRUE(s.importSequences(stream));
  ASSERT_EQ(s.sequences.size(), sequences + 1);
  const TSShape::Sequence &added = s.sequences.last();
  // The imported rotations go behind those already in the pool, so the file's base index moves up
  // by the pool's size before the import.
  EXPECT_EQ(added.baseRotation, s.sequences[0].baseRotation + rotations);
  EXPECT_TRUE(added.rotationMatters == s.sequences[0].rotationMatters);
  EXPECT_EQ(s.findSequence("walk"), 0); // the first of equal names

  // The imported walk animates like the shape's own.
  TSShapeInstance instance(shape, false);
  TSThread *own = instance.addThread();
  instance.setSequence(own, 0, 0.3f);
  instance.animate(0);
  MatrixF leg = instance.mNodeTransforms[2];
  // Chosen by index, since a search for "walk" stops at the shape's own. The leg was copied before
  // because animate() overwrites the instance's transforms.
  instance.setSequence(own, s.sequences.size() - 1, 0.3f);
  instance.animate(0);
  for (S32 i = 0; i < 16; i++)
    EXPECT_NEAR(instance.mNodeTransforms[2].m[i], leg.m[i], 1e-6f);
}

TEST_F(Instance, AFailedImportLeavesTheShapeAsItWas)
{
  Resource<TSShape> shape = load("shapes/box/box.dts");
  ASSERT_TRUE(shape.isValid());
  TSShape &s = *shape;
  const S32 names = s.names.size(), sequences = s.sequences.size(), rotations = s.nodeRotations.size();
  std::vector<U8> walk = readBytes(shapeFile("character/walk.dsq"));
  struct Case {
    // The first case passes the whole file, so it fails on the node names alone; the second ends
    // after 6 bytes. Both use the same shape, so anything left by the first would show in the
    // second.
    size_t cut;
    const char *message;
  } cases[] = {
      {walk.size(), "not found in base shape"}, // the character's nodes are not the box's
      {6, "Sequence import failed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cut);
    ConsoleRecorder capture;
    MemStream stream(U32(c.cut), walk.data(), true, false);
    EXPECT_FALSE(s.importSequences(stream));
    EXPECT_TRUE(complained(capture, c.message));
    EXPECT_EQ(s.names.size(), names);
    EXPECT_EQ(s.sequences.size(), sequences);
    EXPECT_EQ(s.nodeRotations.size(), rotations);
  }
  // A file cut inside its sequences: the pools read before are rolled back too.
  Resource<TSShape> character = load("shapes/character/character.dts");
  const S32 charRotations = character->nodeRotations.size(), charSequences = character->sequences.size();
  MemStream cut(U32(walk.size() - 30), walk.data(), true, false);
  EXPECT_FALSE(character->importSequences(cut));
  EXPECT_EQ(character->nodeRotations.size(), charRotations);
  EXPECT_EQ(character->sequences.size(), charSequences);
  MemStream whole(U32(walk.size()), walk.data(), true, false);
  EXPECT_TRUE(character->importSequences(whole));
  EXPECT_EQ(character->sequences.size(), charSequences + 1);
}

TEST_F(Instance, DuringPauseANewInstancePosesOnceAndThenHolds)
{
  Resource<TSShape> shape = load("shapes/box/box.dts");
  ASSERT_TRUE(shape.isValid());
  // Static so that the lambda below can read it without a capture. It is assigned on its own line
  // because a static's initialiser runs once, while the test may be repeated in one process.
  static bool paused;
  paused = true;
  TSShapeInstance::smIsPaused = [] { return paused; };
  TSShapeInstance instance(shape, false);
  TSThread *t = instance.addThread();
  // A quarter of the spin takes (1, 0, 0) to y = 1, and position 0 leaves it at y = 0. The value
  // of y therefore tells which position the node transforms were last computed for.
  instance.setSequence(t, shape->findSequence("spin"), 0.25f);
  instance.animate(0); // the second forced pass
  Point3F p;
  instance.mNodeTransforms[1].mulP(Point3F(1, 0, 0), p);
  EXPECT_NEAR(p.y, 1.0f, 2e-3f);
  instance.setSequence(t, shape->findSequence("spin"), 0.0f);
  instance.animate(0);
  instance.mNodeTransforms[1].mulP(Point3F(1, 0, 0), p);
  EXPECT_NEAR(p.y, 1.0f, 2e-3f); // held
  paused = false;
  instance.animate(0);
  instance.mNodeTransforms[1].mulP(Point3F(1, 0, 0), p);
  EXPECT_NEAR(p.y, 0.0f, 2e-3f);
  TSShapeInstance::smIsPaused = nullptr;
}

TEST(IntegerSet, MembersIterationAndStoredForm)
{
  TSIntegerSet set;
  EXPECT_EQ(set.start(), 192);
  EXPECT_EQ(set.end(), 0);
  set.setAll(192);
  set.clearAll(33);
  EXPECT_EQ(set.start(), 33);
  EXPECT_EQ(set.end(), 192);
  S32 pos = 191;
  set.next(pos);
  EXPECT_GE(pos, 192);
  TSIntegerSet sparse;
  // The members lie in words 0, 2 and 5 (3 / 32, 70 / 32, 191 / 32), so next() has to step over
  // empty words and still find the very last bit.
  sparse.set(3), sparse.set(70), sparse.set(191);
  std::vector<S32> seen;
  for (S32 m = sparse.start(); m < 192; sparse.next(m))
    seen.push_back(m);
  EXPECT_EQ(seen, (std::vector<S32>{3, 70, 191}));

  // Stored: ignored word, count, words. A count above six does not fit.
  U32 words[] = {0, 2, 0x5, 0x1, 0};
  MemStream in(sizeof(words), words, true, false);
  TSIntegerSet read;
  // The set starts full to show that read() replaces its content. 0x5 gives members 0 and 2, 0x1
  // in the second word gives 32, and the words not stored end up empty, so end() is 33.
  read.setAll(192);
  EXPECT_TRUE(read.read(in));
  EXPECT_TRUE(read.test(0) && read.test(2) && read.test(32));
  EXPECT_EQ(read.end(), 33);
  // Seven words do follow the count, so it is the count that is refused and not a short stream: 7
  // * 32 = 224 exceeds the 192 members.
  U32 tooMany[] = {0, 7, 1, 1, 1, 1, 1, 1, 1};
  MemStream bad(sizeof(tooMany), tooMany, true, false);
  EXPECT_FALSE(read.read(bad));
}

// The whole-set operations against member-by-member answers, on sets of
// scattered members and bounds at and about the word edges.
TEST(IntegerSet, BoundedOperationsMatchTheMembersOneByOne)
{
  const S32 bounds[] = {-5, 0, 1, 5, 31, 32, 33, 63, 64, 100, 160, 191, 192, 193, 1000};
  U32 seed = 99;
  for (S32 round = 0; round < 40; round++) {
    TSIntegerSet set;
    bool member[TSIntegerSet::MaxMembers] = {};
    const S32 every = 1 + round % 7;
    for (S32 m = 0; m < TSIntegerSet::MaxMembers; m++) {
      // The fixed seed gives the same sets on each run. The high bits are used because the low
      // bits of such a generator repeat quickly. With every from 1 to 7, about one member in 4
      // down to one in 28 is set.
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % U32(every * 4) == 0 || (round == 1 && m == 191) || (round == 2 && m == 32))
        set.set(m), member[m] = true;
    }
    if (round == 0) // empty
      set.clearAll(), std::fill(std::begin(member), std::end(member), false);
    S32 first = TSIntegerSet::MaxMembers, last = 0;
    for (S32 m = 0; m < TSIntegerSet::MaxMembers; m++)
      if (member[m])
        first = std::min(first, m), last = m + 1;
    EXPECT_EQ(set.start(), first) << round;
    EXPECT_EQ(set.end(), last) << round;
    std::vector<S32> walked, expected;
    for (S32 m = set.start(); m < TSIntegerSet::MaxMembers; set.next(m))
      walked.push_back(m);
    for (S32 m = 0; m < TSIntegerSet::MaxMembers; m++)
      if (member[m])
        expected.push_back(m);
    EXPECT_EQ(walked, expected) << round;
    for (S32 upto : bounds) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", below " << upto);
      S32 below = 0;
      for (S32 m = 0; m < upto && m < TSIntegerSet::MaxMembers; m++)
        below += member[m];
      EXPECT_EQ(set.count(upto), below);
      // testAll(upto) tells whether there is a member below the bound, not whether all of them are
      // set. Bounds below 0 act as 0 and bounds above 192 as 192, as in the counting loop above.
      EXPECT_EQ(set.testAll(upto), below > 0);
      TSIntegerSet cleared = set, filled = set;
      cleared.clearAll(upto);
      filled.setAll(upto);
      for (S32 m = 0; m < TSIntegerSet::MaxMembers; m++) {
        const bool inside = m < upto;
        ASSERT_EQ(cleared.test(m), !inside && member[m]) << m;
        ASSERT_EQ(filled.test(m), inside || member[m]) << m;
      }
    }
  }
  EXPECT_EQ(TSIntegerSet().count(), 0);
}

TEST(Quat16, PacksByTruncationAndBlendsWithTheFastNormaliser)
{
  Quat16 q;
  q.set(QuatF(0.99999f, 0, 0, 1));
  // 0.99999 * 32767 is about 32766.67 and is cut to 32766, where rounding would give 32767. A
  // component of 1 is stored as 32767 and comes back exactly.
  EXPECT_EQ(q.x, 32766);
  EXPECT_EQ(q.w, 32767);
  EXPECT_EQ(q.getQuatF().w, 1.0f);
  QuatF out;
  TSTransform::interpolate(QuatF(0, 0, 0, 1), QuatF(0, 0, 1, 0), 0, &out);
  EXPECT_NEAR(out.w, 1.000037f, 1e-6f); // f(1) of the approximation
  // Without the negation the halves -0.5 and 0.5 would cancel and leave nothing to normalise.
  TSTransform::interpolate(QuatF(0, 0, 0, -1), QuatF(0, 0, 0, 1), 0.5f, &out); // opposite signs: q1 negated
  EXPECT_NEAR(out.w, 1.000037f, 1e-6f);
}

} // namespace
