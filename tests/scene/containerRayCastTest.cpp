// Container ray casts: the bin walks, the nearest hit, world-space results.
#include "sceneTestUtil.h"

#include <cmath>
#include <limits>
#include <random>

namespace {

// The nearest box hit by scanning every object, for comparison.
SceneObject *bruteForceCast(const std::vector<TestBox *> &objects, const Point3F &start, const Point3F &end,
                            F32 &bestT)
{
  SceneObject *best = nullptr;
  // A hit lies at t between 0 and 1, so 2 loses to the first hit found and stays in place when
  // there is none.
  bestT = 2.0f;
  for (TestBox *object : objects) {
    F32 t;
    Point3F normal;
    // Asking for t above 0 drops boxes the ray starts in, which castRayOnBox misses too. The
    // strict comparison keeps the earliest object in the list when two have equal t.
    if (object->getWorldBox().collideLine(start, end, t, normal) && t > 0.0f && t < bestT) {
      bestT = t;
      best = object;
    }
  }
  return best;
}

} // namespace

TEST_F(ContainerTest, RayHitsTheNearestObjectInWorldSpace)
{
  TestBox *nearBox = add(TestBox::around(1, 1, 1), Point3F(10, 0, 0));
  add(TestBox::around(1, 1, 1), Point3F(20, 0, 0));
  RayHit hit;
  ASSERT_TRUE(gServerContainer.castRay(Point3F(0, 0, 0), Point3F(40, 0, 0), ~0u, &hit));
  EXPECT_EQ(hit.object, nearBox);
  // The near face stands at x = 10 - 1 = 9 on a segment 40 long, so t is 9 / 40 = 0.225. The box
  // at 20 would give 19 / 40.
  EXPECT_NEAR(hit.t, 9.0f / 40.0f, 1e-6f);
  EXPECT_NEAR(hit.point.x, 9.0f, 1e-4f);
  EXPECT_NEAR(hit.normal.x, -1.0f, 1e-6f);
}

TEST_F(ContainerTest, RayNormalFollowsTheObjectsRotationAndScale)
{
  TestBox *box = add(TestBox::around(1, 1, 1), Point3F(0, 0, 0));
  MatrixF mat(EulerF(0.0f, 0.0f, 3.14159265f / 2.0f)); // the object's +x face now looks along +y
  mat.setColumn(3, Point3F(0, 10, 0));
  box->setTransform(mat);
  box->setScale(Point3F(2, 1, 1));
  RayHit hit;
  // The ray comes down y from 30. The turned box covers y 8 to 12, so it is entered at 12;
  // ignoring the scale would give 11.
  ASSERT_TRUE(gServerContainer.castRay(Point3F(0, 30, 0), Point3F(0, 0, 0), ~0u, &hit));
  EXPECT_EQ(hit.object, box);
  EXPECT_NEAR(hit.point.y, 12.0f, 1e-4f); // half size 1 scaled by 2 along the object's x
  // TestBox::castRay hands back an object-space normal, here along x, so a y normal shows that the
  // container turned it to world space. Dividing by the length checks the direction alone.
  EXPECT_NEAR(hit.normal.y / hit.normal.len(), 1.0f, 1e-5f);
}

TEST_F(ContainerTest, RayWalksEveryKindOfSegment)
{
  // Most targets sit near the far end of their segment, so a walk that stops early or skips a bin
  // misses them. Each one is centred on the line: the negative diagonal climbs 380 over 400, so at
  // x = -120, y is -500 + 380 * 0.95 = -139.
  struct Case {
    const char *name;
    Point3F start, end, target;
  } cases[] = {
    {"vertical (one bin)", Point3F(100, 100, 50), Point3F(100, 100, -50), Point3F(100, 100, 0)},
    {"single row", Point3F(0, 5, 0), Point3F(100, 5, 0), Point3F(90, 5, 0)},
    {"single column", Point3F(5, 0, 0), Point3F(5, 200, 0), Point3F(5, 150, 0)},
    {"long diagonal, far end", Point3F(10, 10, 0), Point3F(2000, 1500, 0), Point3F(1990, 1500 - 10 * 1490.0f / 1990.0f, 0)},
    {"backwards across the wrap", Point3F(1100, 30, 0), Point3F(-300, 30, 0), Point3F(-200, 30, 0)},
    {"diagonal across negative bins", Point3F(-500, -500, 0), Point3F(-100, -120, 0), Point3F(-120, -139, 0)},
    {"longer than the grid in y", Point3F(3, -1500, 0), Point3F(4, 1500, 0), Point3F(3.9f, 1200, 0)},
  };
  for (const Case &c : cases) {
    TestBox *target = add(TestBox::around(3, 3, 3), c.target);
    RayHit hit;
    ASSERT_TRUE(gServerContainer.castRay(c.start, c.end, ~0u, &hit)) << c.name;
    EXPECT_EQ(hit.object, target) << c.name;
    // Taken out before the next case, so that no earlier target can be hit in place of the one
    // under test.
    remove(target);
  }
}

TEST_F(ContainerTest, RayRulesForOverflowCollisionMeshAndTies)
{
  // An overflow object is asked even when the segment is far from it.
  TestBox *huge = add(TestBox::around(600, 600, 1), Point3F(0, 0, -100));
  RayHit hit;
  EXPECT_FALSE(gServerContainer.castRay(Point3F(5, 5, 50), Point3F(6, 5, 50), ~0u, &hit));
  EXPECT_GE(huge->castCount, 1u);

  // The rays from here on run along z = 0, while the huge box lies between z = -101 and -99, so it
  // is never the object hit.
  TestBox *first = add(TestBox::around(1, 1, 1), Point3F(10, 0, 0));
  TestBox *twin = add(TestBox::around(1, 1, 1), Point3F(10, 0, 0));
  ASSERT_TRUE(gServerContainer.castRay(Point3F(0, 0, 0), Point3F(20, 0, 0), ~0u, &hit));
  // Equal t: the first one tested stays, and the bin lists hold the latest first.
  EXPECT_EQ(hit.object, twin);

  // With the twin's collision off, the box hidden behind the tie becomes the answer.
  twin->disableCollision();
  ASSERT_TRUE(gServerContainer.castRay(Point3F(0, 0, 0), Point3F(20, 0, 0), ~0u, &hit));
  EXPECT_EQ(hit.object, first);
  first->setMeshShown(false); // hidden meshes still stop rays
  ASSERT_TRUE(gServerContainer.castRay(Point3F(0, 0, 0), Point3F(20, 0, 0), ~0u, &hit));
  EXPECT_EQ(hit.object, first);
  first->setMask(0x8);
  // The twin still carries 0x1 but its collision is off, and the first box's 0x8 shares no bit
  // with the mask, so nothing on the segment is left to hit.
  EXPECT_FALSE(gServerContainer.castRay(Point3F(0, 0, 0), Point3F(20, 0, 0), 0x1, &hit));
}

TEST_F(ContainerTest, DegenerateRaysMissWithoutTouchingTheResult)
{
  // The first box encloses the origin and is far wider than the grid; the second stands on the x
  // axis, where several of these segments would cross it.
  add(TestBox::around(5000, 5000, 5000), Point3F(0, 0, 0));
  add(TestBox::around(1, 1, 1), Point3F(10, 0, 0));
  const F32 nan = std::numeric_limits<F32>::quiet_NaN(), inf = std::numeric_limits<F32>::infinity();
  const Point3F segments[][2] = {
    {Point3F(0, 0, 0), Point3F(0, 0, 0)},     {Point3F(20, 0, 0), Point3F(20, 0, 0)},
    {Point3F(nan, 0, 0), Point3F(20, 0, 0)},  {Point3F(0, 0, 0), Point3F(20, nan, 0)},
    {Point3F(-inf, 0, 0), Point3F(inf, 0, 0)}, {Point3F(0, 0, 0), Point3F(0, 0, inf)},
  };
  for (const auto &s : segments) {
    RayHit hit;
    // A value no cast could produce. If it is still there after both calls, neither wrote t on its
    // way to a miss.
    hit.t = 42.0f;
    EXPECT_FALSE(gServerContainer.castRay(s[0], s[1], ~0u, &hit));
    EXPECT_FALSE(gServerContainer.castRayOnObjectBoxes(s[0], s[1], ~0u, &hit));
    EXPECT_EQ(hit.t, 42.0f);
  }
}

TEST_F(ContainerTest, BoxCastSkipsBoxesTheRayStartsIn)
{
  TestBox *around = add(TestBox::around(5, 5, 5), Point3F(0, 0, 0));
  TestBox *ahead = add(TestBox::around(1, 1, 1), Point3F(20, 0, 0));
  RayHit hit;
  // The start is inside the box around the origin, so the one ahead, entered at x = 19, is
  // reported although it is farther off.
  ASSERT_TRUE(gServerContainer.castRayOnObjectBoxes(Point3F(0, 0, 0), Point3F(40, 0, 0), ~0u, &hit));
  EXPECT_EQ(hit.object, ahead);
  // Starting outside at x = -20, the same box counts again and is entered at x = -5, a quarter of
  // the way along.
  ASSERT_TRUE(gServerContainer.castRayOnObjectBoxes(Point3F(-20, 0, 0), Point3F(40, 0, 0), ~0u, &hit));
  EXPECT_EQ(hit.object, around);
  EXPECT_NEAR(hit.point.x, -5.0f, 1e-4f);
}

// Random rays through random objects across the wrap: the bin walk finds
// what a scan of every object finds.
TEST_F(ContainerTest, RayCastAgreesWithAScanOfEveryObject)
{
  // The seed is fixed so a failure can be repeated with the same build. The expected answers come
  // from the scan, not from stored numbers, so another sequence would serve as well.
  std::mt19937 random(11);
  std::uniform_real_distribution<F32> place(-3000.0f, 3000.0f), size(1.0f, 80.0f), height(-20.0f, 20.0f);
  for (int i = 0; i < 600; i++)
    add(TestBox::around(size(random), size(random), size(random) * 0.2f), Point3F(place(random), place(random), 0));
  int hits = 0;
  for (int q = 0; q < 400; q++) {
    Point3F start(place(random), place(random), height(random));
    Point3F end(place(random), place(random), height(random));
    // Every fourth ray ends within 60 units of its start in x and in y.
    if (q % 4 == 0)
      end.set(start.x + place(random) * 0.02f, start.y + place(random) * 0.02f, end.z); // short ones too
    F32 expectT;
    SceneObject *expect = bruteForceCast(mObjects, start, end, expectT);
    RayHit hit;
    const bool found = gServerContainer.castRay(start, end, ~0u, &hit);
    ASSERT_EQ(found, expect != nullptr) << q;
    if (found) {
      hits++;
      // Only t is compared, not the object: on a tie the scan keeps the box added first, while the
      // container keeps the one it tests first.
      EXPECT_NEAR(hit.t, expectT, 1e-4f) << q;
    }
  }
  // Both sides would also agree if every ray missed, so a fair number of hits is required.
  EXPECT_GT(hits, 50);
}

TEST_F(ContainerTest, RaysFollowTypeBitsAFiledObjectGainsLosesAndCarriesToOtherBins)
{
  // A crowd of another type shares the bins; the box alone carries 0x8 once given it.
  for (S32 i = 0; i < 20; i++)
    add(TestBox::around(0.2f, 0.2f, 0.2f), Point3F(F32(i % 5) * 0.5f + 0.3f, F32(i / 5) * 0.5f + 0.3f, -5), 0x1);
  TestBox *box = add(TestBox::around(1, 1, 1), Point3F(10, 10, 0), 0x1);
  TestBox *overflow = add(TestBox::around(5000, 5000, 1), Point3F(0, 0, -100), 0x1);
  // True only when the box itself is hit. The vertical ray ends at z = -50 and so stays above the
  // overflow object at -100.
  auto hits = [&](F32 x, F32 y, U32 mask) {
    RayHit hit;
    return gServerContainer.castRay(Point3F(x, y, 50), Point3F(x, y, -50), mask, &hit) && hit.object == box;
  };
  EXPECT_FALSE(hits(10, 10, 0x8));
  // The box is already filed, so its bin has to learn of the new bit without the object being
  // added again.
  box->setMask(0x1 | 0x8);
  EXPECT_TRUE(hits(10, 10, 0x8));
  // Moved two bins on: the bits go with it and leave the old bin.
  MatrixF mat(true);
  mat.setColumn(3, Point3F(140, 10, 0));
  box->setTransform(mat);
  EXPECT_FALSE(hits(10, 10, 0x8));
  EXPECT_TRUE(hits(140, 10, 0x8));
  box->setMask(0x1);
  EXPECT_FALSE(hits(140, 10, 0x8));
  // Giving up 0x8 must not cost the box its other bit in the new bin.
  EXPECT_TRUE(hits(140, 10, 0x1));
  // The overflow bin counts its objects' bits as well.
  overflow->setMask(0x1 | 0x10);
  RayHit hit;
  // This ray reaches down to z = -150 and so crosses the overflow object's top at -99, well away
  // from the box and the crowd.
  ASSERT_TRUE(gServerContainer.castRay(Point3F(300, 300, 50), Point3F(300, 300, -150), 0x10, &hit));
  EXPECT_EQ(hit.object, overflow);
  overflow->setMask(0x1);
  EXPECT_FALSE(gServerContainer.castRay(Point3F(300, 300, 50), Point3F(300, 300, -150), 0x10, &hit));
}
