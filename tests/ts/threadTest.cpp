// Animation threads: keyframe selection, cyclic wrap and clamp, triggers,
// transitions and the saved thread record; node transforms against
// hand-computed matrices; skinning.
#include <cmath>

#include "tsTestUtil.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"

using namespace tstest;

namespace {

class Threads : public ShapeTest {
protected:
  void SetUp() override
  {
    ShapeTest::SetUp();
    shape = load("shapes/box/box.dts");
    ASSERT_TRUE(shape.isValid());
    spin = shape->findSequence("spin");
    lift = shape->findSequence("lift");
    instance = new TSShapeInstance(shape, false);
  }
  void TearDown() override
  {
    delete instance;
    shape.unlock();
    ShapeTest::TearDown();
  }
  Point3F lidPoint(const Point3F &p)
  {
    Point3F out;
    instance->mNodeTransforms[1].mulP(p, out);
    return out;
  }
  Resource<TSShape> shape;
  TSShapeInstance *instance = nullptr;
  S32 spin = -1, lift = -1;
};

TEST_F(Threads, KeyframesFollowThePosition)
{
  TSThread *t = instance->addThread();
  ASSERT_NE(t, nullptr);
  // spin loops over 30 keys; lift plays once over 31.
  struct Case {
    bool cyclic;
    F32 pos;
    S32 key1, key2;
    F32 keyPos;
  } cases[] = {
      {true, 0.0f, 0, 1, 0.0f},   {true, 0.25f, 7, 8, 0.5f}, {true, 1.0f, 29, 0, 0.997f},
      {false, 0.5f, 15, 16, 0.0f}, {false, 1.0f, 30, 30, 0.0f}, {false, 0.99f, 29, 30, 0.7f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (c.cyclic ? "cyclic " : "once ") << c.pos);
    instance->setSequence(t, c.cyclic ? spin : lift, c.pos);
    if (c.cyclic && c.pos == 1.0f) {
      EXPECT_EQ(t->pos, 0.9999f);
    }
    EXPECT_EQ(t->getKeyNum1(), c.key1);
    EXPECT_EQ(t->getKeyNum2(), c.key2);
    EXPECT_NEAR(t->getKeyPos(), c.keyPos, 1e-3f);
  }
}

TEST_F(Threads, AdvancingWrapsCyclicSequencesAndClampsTheOthers)
{
  TSThread *t = instance->addThread();
  struct Case {
    S32 *seq;
    F32 from, delta, to;
    S32 loop;
  } cases[] = {
      {&spin, 0.9f, 0.25f, 0.15f, 1},  {&spin, 0.1f, -0.25f, 0.85f, -1}, {&spin, 0.5f, 2.25f, 0.75f, 2},
      {&lift, 0.9f, 0.25f, 1.0f, 0},   {&lift, 0.1f, -0.25f, 0.0f, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " + " << c.delta);
    instance->setSequence(t, *c.seq, c.from);
    t->makePath = true;
    instance->setPos(t, c.from + c.delta);
    EXPECT_NEAR(t->pos, c.to, 1e-5f);
    EXPECT_EQ(t->path.loop, c.loop);
  }
  // advanceTime runs at the sequence's speed and the thread's time scale.
  instance->setSequence(t, spin, 0);
  instance->setTimeScale(t, -0.5f);
  instance->advanceTime(0.5f, t);
  EXPECT_NEAR(instance->getPos(t), 0.75f, 1e-5f);
  EXPECT_NEAR(instance->getScaledDuration(t), 2.0f, 1e-4f);
}

TEST_F(Threads, TriggersFireBetweenThePathStartAndEnd)
{
  // Triggers on spin: state 1 on at 0.2, state 2 on at 0.5, state 1 off (inverting backwards) at 0.95.
  TSShape &s = *shape;
  TSShape::Sequence &seq = s.sequences[spin];
  seq.firstTrigger = s.triggers.size();
  seq.numTriggers = 3;
  s.triggers.push_back({TSShape::Trigger::StateOn | 1, 0.2f});
  s.triggers.push_back({TSShape::Trigger::StateOn | 2, 0.5f});
  s.triggers.push_back({TSShape::Trigger::InvertOnReverse | 1, 0.95f});
  TSThread *t = instance->addThread();
  struct Case {
    F32 from, delta;
    U32 before, after;
  } cases[] = {
      {0.1f, 0.15f, 0, 1},     // passes 0.2
      {0.1f, 0.1f, 0, 0},      // ends exactly on 0.2: that one fires on the next advance
      {0.3f, 0.1f, 0, 0},      // nothing between
      {0.9f, 0.25f, 3, 2},     // 0.95 clears state 1, then wraps to 0.15
      {0.9f, 0.35f, 0, 1},     // wraps past 0.2
      {0.6f, -0.5f, 0, 3},     // backwards over 0.5 and 0.2: their on bits apply as stored
      {0.97f, -0.05f, 0, 1},   // backwards over 0.95 inverts: state 1 on
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " + " << c.delta);
    instance->setSequence(t, spin, c.from);
    t->makePath = true;
    instance->setTriggerStateBit(~0u, false);
    instance->setTriggerStateBit(c.before, true);
    instance->setPos(t, c.from + c.delta);
    EXPECT_EQ(instance->getTriggerStates(), c.after);
  }
  instance->setTriggerStateBit(2, true);
  EXPECT_TRUE(instance->getTriggerState(2, true));
  EXPECT_FALSE(instance->getTriggerState(2, false));
}

TEST_F(Threads, TheSpinTurnsTheLidAboutTheUpAxis)
{
  TSThread *t = instance->addThread();
  instance->setSequence(t, spin, 0.25f);
  instance->animate(0);
  // A quarter turn about +z at the lid's place (0, 0, 2): x goes to y.
  Point3F p = lidPoint(Point3F(1, 0, 0));
  EXPECT_NEAR(p.x, 0.0f, 2e-3f);
  EXPECT_NEAR(p.y, 1.0f, 2e-3f);
  EXPECT_NEAR(p.z, 2.0f, 1e-5f);
  // The blend thread adds its lift on top: half way up is 0.5 higher.
  TSThread *b = instance->addThread();
  instance->setSequence(b, lift, 0.5f);
  instance->animate(0);
  p = lidPoint(Point3F(1, 0, 0));
  EXPECT_NEAR(p.y, 1.0f, 2e-3f);
  EXPECT_NEAR(p.z, 2.5f, 1e-4f);
  // Without the spin the lift applies on the default pose.
  instance->destroyThread(t);
  instance->animate(0);
  p = lidPoint(Point3F(1, 0, 0));
  EXPECT_NEAR((p - Point3F(1, 0, 2.5f)).len(), 0.0f, 1e-4f);
}

TEST_F(Threads, ATransitionBlendsFromTheOldPoseAndEndsOnTheNewSequence)
{
  TSThread *t = instance->addThread();
  instance->setSequence(t, spin, 0.25f);
  instance->animate(0);
  instance->transitionToSequence(t, spin, 0.0f, 0.5f, false);
  EXPECT_TRUE(t->isInTransition());
  EXPECT_NEAR(instance->getDuration(t), 0.5f, 1e-6f);
  instance->advanceTime(0.25f, t); // half way: half of the quarter turn is left
  instance->animate(0);
  Point3F p = lidPoint(Point3F(1, 0, 0));
  EXPECT_NEAR(p.x, std::cos(3.14159265f / 4), 5e-3f);
  EXPECT_NEAR(p.y, std::sin(3.14159265f / 4), 5e-3f);
  EXPECT_NEAR(t->pos, 0.0f, 1e-6f); // continuePlay off: the target stands still
  instance->advanceTime(0.3f, t);
  EXPECT_FALSE(t->isInTransition());
  instance->animate(0);
  EXPECT_NEAR((lidPoint(Point3F(1, 0, 0)) - Point3F(1, 0, 2)).len(), 0.0f, 2e-3f);
}

TEST_F(Threads, ATransitionWithANegativeTimeScaleStillMovesForward)
{
  TSThread *t = instance->addThread();
  instance->setTimeScale(t, -1.0f);
  instance->transitionToSequence(t, lift, 0.5f, 1.0f, true);
  instance->advanceTime(0.25f, t);
  EXPECT_NEAR(instance->getPos(t), 0.25f, 1e-5f);
}

TEST_F(Threads, TheSavedRecordRestoresPositionAndKeysButNotTheSequence)
{
  TSThread *t = instance->addThread();
  instance->setSequence(t, spin, 0.4f);
  std::vector<U8> buffer(64);
  MemStream out(U32(buffer.size()), buffer.data());
  EXPECT_TRUE(t->saveState(out));
  EXPECT_EQ(out.getPosition(), 20u);

  TSThread *fresh = instance->addThread();
  instance->setSequence(fresh, lift, 0.0f);
  MemStream in(U32(buffer.size()), buffer.data());
  EXPECT_TRUE(fresh->loadState(in));
  EXPECT_EQ(fresh->pos, t->pos);
  EXPECT_EQ(fresh->getKeyNum1(), t->getKeyNum1());
  EXPECT_EQ(fresh->getKeyPos(), t->getKeyPos());
  EXPECT_EQ(instance->getSequence(fresh), lift);
  // A record read past the end of the stream leaves the thread at keyframe 0.
  MemStream empty(0, buffer.data());
  fresh->loadState(empty);
  EXPECT_EQ(fresh->getKeyNum1(), 0);
}

TEST(Skinning, WeightsOfOneVertexMustBeConsecutive)
{
  // Two bones: bone 0 at rest, bone 1 moved up by 1. Vertex 7's entries are
  // split by one for vertex 8, so only its second (small) contribution stays.
  TSSkinMesh skin;
  std::vector<Point3F> verts(9, Point3F(1, 0, 0)), norms(9, Point3F(0, 0, 1));
  std::vector<MatrixF> initial(2, MatrixF(true));
  std::vector<S32> nodes = {0, 1}, vi = {7, 8, 7}, bi = {0, 0, 1};
  std::vector<F32> w = {0.95f, 1.0f, 0.05f};
  skin.initialVerts.set(verts.data(), 9);
  skin.initialNorms.set(norms.data(), 9);
  skin.initialTransforms.set(initial.data(), 2);
  skin.nodeIndex.set(nodes.data(), 2);
  skin.vertexIndex.set(vi.data(), 3);
  skin.boneIndex.set(bi.data(), 3);
  skin.weight.set(w.data(), 3);
  MatrixF transforms[2] = {MatrixF(true), MatrixF(true)};
  transforms[1].setPosition(Point3F(0, 0, 1));
  skin.updateSkin(transforms);
  EXPECT_NEAR((skin.verts[7] - Point3F(0.05f, 0, 0.05f)).len(), 0, 1e-6f);
  EXPECT_NEAR((skin.verts[8] - Point3F(1, 0, 0)).len(), 0, 1e-6f);
  // Normals are renormalised when their squared length passes 0.01; 0.0025 stays.
  EXPECT_NEAR(skin.norms[8].len(), 1.0f, 3e-3f); // one Newton step of the fast inverse root
  EXPECT_NEAR(skin.norms[7].len(), 0.05f, 1e-6f);
}

} // namespace
