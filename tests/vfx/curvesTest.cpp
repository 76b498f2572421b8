// Curve and path values: the key curve, the 3-D curve, constant-speed
// paths with their loop types, the ease curve.
#include <gtest/gtest.h>

#include "vfx/util/vfxCurves.h"

namespace {

// Checks curve and path evaluation against values worked out by hand. The two key curves are
// filled, then sorted, and answer zero or the origin until that is done; the path instead takes
// all its points and its time span in one init call and is ready at once. The ease curve is a
// plain function of its arguments. Points are compared per axis within 1e-4.
void expectPoint(const Point3F &p, F32 x, F32 y, F32 z)
{
  EXPECT_NEAR(p.x, x, 1e-4f);
  EXPECT_NEAR(p.y, y, 1e-4f);
  EXPECT_NEAR(p.z, z, 1e-4f);
}

TEST(VfxCurves, KeyCurveAnswersZeroUntilSortedThenItsKeys)
{
  vfxAnimCurve c;
  // Keys go in out of order on purpose, so the key times read after sort show that it reordered
  // them.
  c.addKey(2, 20);
  c.addKey(0, 0);
  c.addKey(1, 10);
  EXPECT_EQ(c.evaluate(1), 0.0f);
  c.sort();
  EXPECT_EQ(c.getKeyTime(0), 0.0f);
  EXPECT_EQ(c.getKeyTime(2), 2.0f);
  // An index past the last key answers 0 instead of reading beyond the keys.
  EXPECT_EQ(c.getKeyTime(3), 0.0f);
  EXPECT_EQ(c.evaluate(-1), 0.0f);
  EXPECT_EQ(c.evaluate(5), 20.0f);
  EXPECT_NEAR(c.evaluate(1), 10.0f, 1e-5f);
  // The value of the 2-D Hermite point: segment 0 with tangents (k1 - k0) / 2
  // and (k2 - k0) / 2, segment 1 with (k2 - k0) / 2 and (k2 - k1) / 2.
  EXPECT_NEAR(c.evaluate(0.5f), 4.375f, 1e-4f);
  // Segment 1 at a quarter of its length, with values 10 and 20 and tangents 10 and 5: 8.4375 +
  // 1.40625 + 3.125 - 0.234375 = 12.734375.
  EXPECT_NEAR(c.evaluate(1.25f), 12.734375f, 1e-4f);
}

TEST(VfxCurves, Curve3DAnswersTheOriginUntilSorted)
{
  vfxCurve3D c;
  c.addPoint(0, {1, 1, 1});
  c.addPoint(1, {3, 1, 1});
  c.addPoint(1.5f, {9, 9, 9}); // outside 0..1: ignored
  EXPECT_EQ(c.getKeyCount(), 2u);
  expectPoint(c.evaluate(0.5f), 0, 0, 0);
  c.computeTangents();
  c.sort();
  expectPoint(c.evaluate(-1), 1, 1, 1);
  // Equal tangents cancel at the middle, leaving the mean of 1 and 3. The velocity check below is
  // the one that depends on their size: 1.5 * (3 - 1) - 0.25 - 0.25 = 2.5.
  expectPoint(c.evaluate(0.5f), 2, 1, 1);
  expectPoint(c.evaluate(2), 3, 1, 1);
  // Tangent (1, 0, 0) at both keys over a 2-long segment.
  expectPoint(c.velocity(0.5f), 2.5f, 0, 0);
}

TEST(VfxCurves, PathTravelsAtConstantSpeed)
{
  const Point3F pts[] = {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}};
  vfxPath3D path;
  // The time span 0 to 4 is shared out by segment length, 3 and 1, so the middle point falls at
  // time 3 and not halfway at 2.
  path.init(3, pts, 0, 4);
  EXPECT_EQ(path.getNumPoints(), 3);
  EXPECT_EQ(path.getPointTime(0), 0.0f);
  EXPECT_EQ(path.getPointTime(1), 3.0f);
  EXPECT_EQ(path.getPointTime(2), 4.0f);
  expectPoint(path.evaluate(3), 3, 0, 0);
  expectPoint(path.evaluate(0), 0, 0, 0);
  expectPoint(path.evaluate(4), 3, 1, 0);
  expectPoint(path.evaluate(100), 3, 1, 0); // constant: stays at the end
}

struct LoopCase {
  S32 loop;
  F32 t, mapped;
};
// The span starts at 1 and lasts 2, and mapped times count from its start. At 5.5 the elapsed time
// is 4.5: cycling takes off two spans, oscillating one full trip there and back of 4, and both
// leave 0.5. At 4 the elapsed 3 is on the way back when oscillating, 4 - 3 = 1.
class VfxPathLoop : public ::testing::TestWithParam<LoopCase> {};
TEST_P(VfxPathLoop, MapsTimeIntoTheSpan)
{
  const Point3F pts[] = {{0, 0, 0}, {2, 0, 0}};
  vfxPath3D path;
  path.init(2, pts, 1, 3);
  path.setLoopType(GetParam().loop);
  EXPECT_NEAR(path.mapTime(GetParam().t), GetParam().mapped, 1e-5f);
}
INSTANTIATE_TEST_SUITE_P(Cases, VfxPathLoop,
                         ::testing::Values(LoopCase{vfxPath3D::LoopOscillate, 4, 1},
                                           LoopCase{vfxPath3D::LoopOscillate, 5.5f, 0.5f},
                                           LoopCase{vfxPath3D::LoopCycle, 4, 1},
                                           LoopCase{vfxPath3D::LoopCycle, 5.5f, 0.5f},
                                           LoopCase{vfxPath3D::LoopConstant, 10, 3},
                                           LoopCase{vfxPath3D::LoopConstant, 0.5f, 0},
                                           LoopCase{vfxPath3D::LoopConstant, 2, 1}));

TEST(VfxCurves, PathWithoutLengthStaysAtItsFirstPoint)
{
  const Point3F pts[] = {{5, 5, 5}, {5, 5, 5}};
  vfxPath3D path;
  path.init(2, pts, 0, 1);
  // With a total length of 0 there is no distance to share the time by; the result must still be
  // the point, and a NaN would fail here.
  expectPoint(path.evaluate(0.5f), 5, 5, 5);
}

TEST(VfxCurves, EaseInOutMeetsItsEnds)
{
  EXPECT_NEAR(easeInOut(0.5f, 0, 10, 0.2f, 0.8f), 5.0f, 1e-4f);
  EXPECT_EQ(easeInOut(0, 0, 10, 0.2f, 0.8f), 0.0f);
  EXPECT_EQ(easeInOut(1, 0, 10, 0.2f, 0.8f), 10.0f);
  // Continuous where the pieces meet.
  EXPECT_NEAR(easeInOut(0.2f, 0, 10, 0.2f, 0.8f), easeInOut(0.2001f, 0, 10, 0.2f, 0.8f), 1e-2f);
  // The tolerance leaves room for the curve's own rise over a step of 0.0001, while a jump between
  // the pieces larger than 0.01 fails.
  EXPECT_NEAR(easeInOut(0.8f, 0, 10, 0.2f, 0.8f), easeInOut(0.8001f, 0, 10, 0.2f, 0.8f), 1e-2f);
  // Just before the end the last piece must already be close to 10, so the exact value at 1 is not
  // reached by a jump.
  EXPECT_NEAR(easeInOut(0.9999f, 0, 10, 0.2f, 0.8f), 10.0f, 1e-2f);
}

} // namespace
