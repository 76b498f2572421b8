/*
 * Checks the small math types, from points, rectangles and boxes to planes, spheres and colours,
 * plus the scalar helpers. The cases sit on the boundaries where the types differ: a rectangle
 * leaves out its far edges, while boxes and spheres count touching as contact. Several operations
 * change their object in place, so the tests work on copies or fresh objects.
 */
#include "mathTestUtil.h"

#include "math/mBox.h"
#include "math/mColor.h"
#include "math/mPlane.h"
#include "math/mRect.h"
#include "math/mSphere.h"

TEST(MathPoint, SafeMagnitudeIgnoresTinyVectors)
{
  // The limit applies to each component and not to the length: three components of 0.01 make a
  // vector about 0.017 long, yet its magnitude reads as 0. normalizeSafe leaves such a vector as
  // it was.
  struct Case {
    Point3F in;
    F32 magnitude;
    Point3F normalized;
  } cases[] = {
    {Point3F(0.005f, 0, 0), 0.0f, Point3F(0.005f, 0, 0)},
    {Point3F(0.01f, 0.01f, 0.01f), 0.0f, Point3F(0.01f, 0.01f, 0.01f)}, // each square exactly at the limit
    {Point3F(0.02f, 0, 0), 0.02f, Point3F(1, 0, 0)},
    {Point3F(0, -3, 4), 5.0f, Point3F(0, -0.6f, 0.8f)},
  };
  for (const Case &c : cases) {
    EXPECT_NEAR(c.in.magnitudeSafe(), c.magnitude, 1e-6f);
    Point3F p = c.in;
    p.normalizeSafe();
    expectNear(p, c.normalized, 1e-6f);
  }
}

TEST(MathPoint, MinMaxAndCross)
{
  Point3F p(1, 5, -2);
  // Works component by component: the smaller of 1 and 2, of 5 and 3, and of -2 and -2.
  p.setMin(Point3F(2, 3, -2));
  EXPECT_EQ(p, Point3F(1, 3, -2));
  p.setMax(Point3F(0, 4, 7));
  EXPECT_EQ(p, Point3F(1, 4, 7));

  Point3F a(1, 0, 0), b(0, 1, 0), out;
  crossProduct(a, b, out);
  EXPECT_EQ(out, Point3F(0, 0, 1));
  // The products have to be taken before the output is written: with a.x already set to 0, z = a.x
  // * b.y would be 0 and not 1.
  crossProduct(a, b, a); // may write over an input
  EXPECT_EQ(a, Point3F(0, 0, 1));
  EXPECT_NE(Point3F(1, 2, 3), Point3F(1, 2, 4));
  Point3F d(5, 5, 5);
  d -= Point3F(1, 2, 3);
  EXPECT_EQ(d, Point3F(4, 3, 2));
  EXPECT_TRUE(Point2F(0, 0).isZero());
  EXPECT_FALSE(Point2F(0, -1).isZero());
  EXPECT_EQ(Point2I(1, 2), Point2I(1, 2));
  EXPECT_NE(Point2I(1, 2), Point2I(2, 1));
}

TEST(MathRect, PointInRectExcludesTheFarEdges)
{
  // Position, then extent: x runs from 10 to 14 and y from 20 to 23.
  RectI r(10, 20, 5, 4);
  struct Case {
    Point2I p;
    bool inside;
  } cases[] = {{Point2I(10, 20), true}, {Point2I(14, 23), true}, {Point2I(15, 20), false},
               {Point2I(10, 24), false}, {Point2I(9, 21), false}};
  for (const Case &c : cases)
    EXPECT_EQ(r.pointInRect(c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(MathRect, Intersect)
{
  RectI a(0, 0, 10, 10);
  // intersect overwrites the rectangle with the common part: x from 5 to 10, y from 0 to 3, stored
  // as an extent of 5 by 3.
  EXPECT_TRUE(a.intersect(RectI(5, -3, 10, 6)));
  EXPECT_EQ(a, RectI(5, 0, 5, 3));

  RectI b(0, 0, 10, 10);
  EXPECT_FALSE(b.intersect(RectI(10, 0, 5, 5))); // touches at an edge only
  EXPECT_EQ(b.extent.x, 0);

  RectI c(0, 0, 10, 10);
  EXPECT_FALSE(c.intersect(RectI(20, 20, 5, 5)));
}

TEST(MathBox, ContainmentOverlapAndClosestPoint)
{
  // The six numbers are the minimum corner followed by the maximum corner.
  Box3F box(0, 0, 0, 2, 2, 2);
  // Shared faces still count as contained, so a box contains itself.
  EXPECT_TRUE(box.isContained(Box3F(0, 0, 0, 2, 2, 2)));
  EXPECT_TRUE(box.isContained(Box3F(0.5f, 0.5f, 0.5f, 1, 1, 1)));
  EXPECT_FALSE(box.isContained(Box3F(0.5f, 0.5f, 0.5f, 1, 1, 2.1f)));

  EXPECT_TRUE(box.isOverlapped(Box3F(2, 0, 0, 3, 1, 1))); // touching
  EXPECT_FALSE(box.isOverlapped(Box3F(2.1f, 0, 0, 3, 1, 1)));
  EXPECT_FALSE(box.isOverlapped(Box3F(0, 0, -3, 1, 1, -0.1f)));

  // Each coordinate is clamped on its own: -1 to 0, 1 unchanged, 5 to 2. A point inside comes back
  // unchanged.
  EXPECT_EQ(box.getClosestPoint(Point3F(-1, 1, 5)), Point3F(0, 1, 2));
  EXPECT_EQ(box.getClosestPoint(Point3F(1, 1, 1)), Point3F(1, 1, 1));
  EXPECT_EQ(box.getCenter(), Point3F(1, 1, 1));
}

TEST(MathPlane, WhichSideHasATolerance)
{
  PlaneF plane(Point3F(0, 0, 1), Point3F(0, 0, 2)); // z = 1, normal normalised
  // This compares the normal only; d needs its own check. Points on the plane satisfy normal . p +
  // d = 0, so z = 1 gives d = -1.
  EXPECT_EQ(plane, Point3F(0, 0, 1));
  EXPECT_FLOAT_EQ(plane.d, -1.0f);
  // A distance of 0.004 still counts as on the plane, 0.006 does not. The x and y of the tested
  // point play no part, as the normal points along z.
  struct Case {
    F32 z;
    PlaneF::Side side;
  } cases[] = {{1.004f, PlaneF::On}, {1.006f, PlaneF::Front}, {0.994f, PlaneF::Back}, {1.0f, PlaneF::On}};
  for (const Case &c : cases)
    EXPECT_EQ(plane.whichSide(Point3F(3, -2, c.z)), c.side) << c.z;

  // Only az has a part along the normal, so the shape reaches 0.5 to either side of its centre. A
  // centre at 0.5 lies 0.5 below the plane and just touches it, which counts as Back.
  Point3F ax(1, 0, 0), ay(0, 1, 0), az(0, 0, 0.5f);
  EXPECT_EQ(plane.whichSide(Point3F(0, 0, 2), ax, ay, az), PlaneF::Front);
  EXPECT_EQ(plane.whichSide(Point3F(0, 0, 0.5f), ax, ay, az), PlaneF::Back);
  EXPECT_EQ(plane.whichSide(Point3F(0, 0, 1.2f), ax, ay, az), PlaneF::On);
}

TEST(MathPlane, FromThreePointsAndSegmentIntersection)
{
  // The order of the points sets the sign of the normal: counterclockwise seen from above gives a
  // normal pointing down.
  PlaneF plane(Point3F(0, 0, 3), Point3F(1, 0, 3), Point3F(0, 1, 3));
  expectNear(plane, Point3F(0, 0, -1));
  EXPECT_FLOAT_EQ(plane.d, 3.0f);

  // Points on one line define no normal, so (0, 0, 1) is used, with d placing the plane through
  // the second point at z = 5.
  PlaneF degenerate(Point3F(1, 1, 4), Point3F(2, 2, 5), Point3F(3, 3, 6));
  EXPECT_EQ(degenerate, Point3F(0, 0, 1));
  EXPECT_FLOAT_EQ(degenerate.d, -5.0f);

  // The result is a fraction of the segment: z = 3 on the way from 0 to 4 is 0.75. A segment
  // parallel to the plane returns 1e20, which callers must tell apart from a hit.
  EXPECT_FLOAT_EQ(plane.intersect(Point3F(0, 0, 0), Point3F(0, 0, 4)), 0.75f);
  EXPECT_EQ(plane.intersect(Point3F(0, 0, 0), Point3F(5, 1, 0)), 1e20f);
}

TEST(MathSphere, NegativeRadiusAndTouching)
{
  SphereF s(Point3F(0, 0, 0), -2.0f);
  EXPECT_EQ(s.radius, 0.0f);
  // The radii of a and b add up to their distance of 3, which counts as intersecting; at 3.1 there
  // is a gap.
  SphereF a(Point3F(0, 0, 0), 1.0f), b(Point3F(3, 0, 0), 2.0f), c(Point3F(3.1f, 0, 0), 2.0f);
  EXPECT_TRUE(a.isIntersecting(b));
  EXPECT_FALSE(a.isIntersecting(c));
}

TEST(MathColor, ConversionAndInterpolation)
{
  // Channels are divided by 255: 51 becomes 0.2 and 102 becomes 0.4.
  ColorF f = ColorI(255, 0, 51, 102).toColorF();
  EXPECT_FLOAT_EQ(f.red, 1.0f);
  EXPECT_FLOAT_EQ(f.green, 0.0f);
  EXPECT_FLOAT_EQ(f.blue, 0.2f);
  EXPECT_FLOAT_EQ(f.alpha, 0.4f);

  // Elements of a plain array must start with all four channels at 0, alpha included.
  ColorF lightMap[2];
  EXPECT_EQ(lightMap[1], ColorF(0, 0, 0, 0));

  ColorF mid;
  // A quarter of the way from the first colour to the second: green is 1 x 0.75 + 0 x 0.25.
  mid.interpolate(ColorF(0, 1, 0.5f, 1), ColorF(1, 0, 0.5f, 0), 0.25f);
  EXPECT_FLOAT_EQ(mid.red, 0.25f);
  EXPECT_FLOAT_EQ(mid.green, 0.75f);
  EXPECT_FLOAT_EQ(mid.blue, 0.5f);
  EXPECT_FLOAT_EQ(mid.alpha, 0.75f);
}

TEST(MathScalar, Helpers)
{
  EXPECT_EQ(mClampF(5, 0, 3), 3.0f);
  EXPECT_EQ(mClampF(-1, 0, 3), 0.0f);
  EXPECT_EQ(mClampF(1, 4, 2), 4.0f); // min wins
  EXPECT_TRUE(mIsNearZero(0.009f, 0.01f));
  // The limit itself is no longer near zero, and the sign does not matter.
  EXPECT_FALSE(mIsNearZero(-0.01f, 0.01f));
  EXPECT_EQ(mCeilDiv(0.0f, 3, 0), 0.0f);
  // A zero divisor gives 1 and not infinity.
  EXPECT_EQ(mCeilDiv(5, 0.0f, 0), 1.0f);
  EXPECT_EQ(mCeilDiv(7, 2, 0), 4.0f);
  // The third argument goes in before rounding up, so an exact 3 becomes 4.
  EXPECT_EQ(mCeilDiv(6, 2, 0.5f), 4.0f);
  EXPECT_EQ(ceilFloat(1.1f), 2.0f);
  EXPECT_EQ(getMax(1.0f, 2.0f), 2.0f);
  EXPECT_EQ(getMin(7u, 3u), 3u);
  EXPECT_NEAR(mRadToDeg(M_PI_F), 180.0f, 1e-4f);
  EXPECT_NEAR(mDegToRad(90.0f), M_PI_F / 2, 1e-6f);
}
