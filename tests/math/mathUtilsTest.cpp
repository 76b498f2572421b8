/*
 * Checks the direction, orientation, box and rectangle helpers against hand-worked cases and
 * against properties that must hold for generated input. Yaw counts from +y towards +x, and +y is
 * the forward axis, which ties the angle and orientation tests together. Generated cases use fixed
 * seeds, so a failure repeats.
 */
#include "mathTestUtil.h"

#include "math/mBox.h"
#include "math/mQuat.h"
#include "math/mRect.h"
#include "math/mathUtils.h"

TEST(MathUtils, AnglesFromVector)
{
  // Yaw stays within a full positive turn, so -x is three quarters of it and not minus a quarter.
  // Pitch is positive upwards. Straight up has no horizontal part, and yaw is then 0.
  struct Case {
    Point3F v;
    F32 yaw, pitch;
  } cases[] = {
    {Point3F(0, 1, 0), 0.0f, 0.0f},
    {Point3F(1, 0, 0), M_PI_F / 2, 0.0f},
    {Point3F(0, -1, 0), M_PI_F, 0.0f},
    {Point3F(-1, 0, 0), 3 * M_PI_F / 2, 0.0f},
    {Point3F(0, 1, 1), 0.0f, M_PI_F / 4},
    {Point3F(0, 2, -2), 0.0f, -M_PI_F / 4},
    {Point3F(0, 0, 1), 0.0f, M_PI_F / 2},
  };
  for (const Case &c : cases) {
    F32 yaw, pitch;
    mGetAnglesFromVector(c.v, yaw, pitch);
    EXPECT_NEAR(yaw, c.yaw, 1e-5f) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_NEAR(pitch, c.pitch, 1e-5f) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
}

TEST(MathUtils, VectorFromAngles)
{
  const F32 angles[][2] = {{0, 0}, {M_PI_F / 2, 0}, {0.7f, 0.3f}, {4.0f, -1.2f}};
  for (const auto &a : angles) {
    Point3F out;
    mVectorFromAngles(out, a[0], a[1]);
    // The inverse of the angles above: cos(pitch) is the horizontal length, which yaw splits into
    // x and y.
    expectNear(out, Point3F(std::sin(a[0]) * std::cos(a[1]), std::cos(a[0]) * std::cos(a[1]), std::sin(a[1])));
  }
}

TEST(MathUtils, OrientationFromDirection)
{
  MatrixF m;
  // The direction becomes column 1, so +y gives the identity.
  mOrientationFromDirection(m, Point3F(0, 1, 0));
  expectMatrixNear(m, MatrixF(true));

  // Straight up has no horizontal right vector: (0, -1, 0) stands in.
  mOrientationFromDirection(m, Point3F(0, 0, 1));
  Point3F c0, c1, c2;
  m.getColumn(0, c0), m.getColumn(1, c1), m.getColumn(2, c2);
  EXPECT_EQ(c0, Point3F(0, -1, 0));
  EXPECT_EQ(c1, Point3F(0, 0, 1));
  // Column 2 is column 0 x column 1: (0, -1, 0) x (0, 0, 1) = (-1, 0, 0).
  EXPECT_EQ(c2, Point3F(-1, 0, 0));

  // The direction goes in as given, not normalised.
  mOrientationFromDirection(m, Point3F(2, 0, 0));
  m.getColumn(0, c0), m.getColumn(1, c1), m.getColumn(2, c2);
  expectNear(c0, Point3F(0, -1, 0));
  EXPECT_EQ(c1, Point3F(2, 0, 0));
  // The up column takes on the length of the direction through the cross product, while the right
  // column has length 1. A caller who wants a pure rotation must pass a unit vector.
  expectNear(c2, Point3F(0, 0, 2));
  expectNear(m.getPosition(), Point3F(0, 0, 0), 0.0f);
}

TEST(MathUtils, RandomDirectionsStayInTheCone)
{
  gDirectionRandom.setSeed(S32(0xDEADBEEF));
  Point3F axis(0.3f, -0.4f, 0.866f);
  // The angle is measured below with a dot product, which needs both vectors at unit length.
  axis.normalize();
  // Degrees. Equal limits pin the angle: 90 and 90 gives directions square to the axis, 0 and 0
  // the axis itself.
  struct Case {
    F32 thetaMin, thetaMax;
  } cases[] = {{10, 20}, {90, 90}, {0, 0}};
  for (const Case &c : cases) {
    for (S32 n = 0; n < 50; n++) {
      Point3F d;
      mRandomDirectionInCone(d, axis, c.thetaMin, c.thetaMax, 0, 360);
      EXPECT_NEAR(d.len(), 1.0f, 1e-4f);
      // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
      F32 angle = mRadToDeg(std::acos(mClampF(mDot(d, axis), -1, 1)));
      // acos is steep near 1: an error of 1e-7 in the dot product already moves the angle by about
      // 0.026 degrees, so the slack is 0.1.
      EXPECT_GE(angle, c.thetaMin - 0.1f);
      EXPECT_LE(angle, c.thetaMax + 0.1f);
    }
  }
  // Its own generator: the same seed repeats the directions.
  gDirectionRandom.setSeed(S32(0xDEADBEEF));
  Point3F first, again;
  mRandomDirectionInCone(first, axis, 5, 40, 0, 360);
  gDirectionRandom.setSeed(S32(0xDEADBEEF));
  mRandomDirectionInCone(again, axis, 5, 40, 0, 360);
  EXPECT_EQ(first, again);
}

TEST(MathUtils, BoxCollideLine)
{
  Box3F box(0, 0, 0, 1, 1, 1);
  struct Case {
    const char *what;
    Point3F start, end;
    bool hit;
    // The fraction of the segment at which it enters the box, as in 1 of 3 units for the first
    // case.
    F32 t;
    Point3F normal;
  } cases[] = {
    {"through along +x", Point3F(-1, 0.5f, 0.5f), Point3F(2, 0.5f, 0.5f), true, 1.0f / 3, Point3F(-1, 0, 0)},
    {"down through the top", Point3F(0.5f, 0.5f, 2), Point3F(0.5f, 0.5f, -1), true, 1.0f / 3, Point3F(0, 0, 1)},
    {"slanted into a side", Point3F(-0.5f, 1.2f, 0.5f), Point3F(1.2f, -0.5f, 0.5f), true, 0.5f / 1.7f,
     Point3F(-1, 0, 0)},
    {"from inside", Point3F(0.5f, 0.5f, 0.5f), Point3F(3, 0.5f, 0.5f), true, 0.0f, Point3F(0, 0, 0)},
    {"passes beside", Point3F(-1, 2, 0.5f), Point3F(2, 2, 0.5f), false, 0, Point3F()},
    {"stops short", Point3F(-2, 0.5f, 0.5f), Point3F(-1, 0.5f, 0.5f), false, 0, Point3F()},
    {"past a corner", Point3F(0.5f, 2, 0.5f), Point3F(2, 0.5f, 0.5f), false, 0, Point3F()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Values that no case expects: a miss has to leave both outputs untouched.
    F32 t = -7.0f;
    Point3F normal(9, 9, 9);
    EXPECT_EQ(box.collideLine(c.start, c.end, t, normal), c.hit);
    EXPECT_EQ(box.collideLineSimple(c.start, c.end), c.hit);
    if (c.hit) {
      EXPECT_NEAR(t, c.t, 1e-6f);
      EXPECT_EQ(normal, c.normal);
    } else {
      EXPECT_EQ(t, -7.0f);
      EXPECT_EQ(normal, Point3F(9, 9, 9));
    }
  }
}

TEST(MathUtils, BoxOverlapsTransformedBox)
{
  Box3F box(-1, -1, -1, 1, 1, 1);
  Point3F half(1, 1, 1);
  MatrixF turned(EulerF(0, 0, M_PI_F / 4)); // reaches sqrt(2) along x
  // The turned box meets the face at 1 + sqrt(2), about 2.41, so 2.3 overlaps and 2.5 does not. At
  // (2.1, 2.1) both x and y still overlap, but along the diagonal the centres are 2.97 apart
  // against a reach of 2.41.
  struct Case {
    const char *what;
    // Null stands for no rotation.
    const MatrixF *rotation;
    Point3F at;
    bool overlap;
  } cases[] = {
    {"aligned, overlapping", nullptr, Point3F(1.5f, 0, 0), true},
    {"aligned, touching", nullptr, Point3F(2, 0, 0), true},
    {"aligned, apart", nullptr, Point3F(2.5f, 0, 0), false},
    {"turned, corner inside", &turned, Point3F(2.3f, 0, 0), true},
    {"turned, corner outside", &turned, Point3F(2.5f, 0, 0), false},
    {"turned, apart diagonally", &turned, Point3F(2.1f, 2.1f, 0), false},
  };
  for (const Case &c : cases) {
    MatrixF m = c.rotation ? *c.rotation : MatrixF(true);
    m.setPosition(c.at);
    EXPECT_EQ(box.isOverlappingTransformed(half, m), c.overlap) << c.what;
  }

  // A thin rod beside an edge, separated only along the rod's own side axis.
  MatrixF rod(EulerF(0, 0, M_PI_F / 4));
  rod.setPosition(Point3F(1.2f, 1.2f, 0));
  // Across the rod the centres are 1.70 apart, and the box reaches 1.41 and the rod 0.1, so there
  // is a gap. At (1, 1) the distance is 1.41 and they overlap.
  EXPECT_FALSE(box.isOverlappingTransformed(Point3F(3, 0.1f, 0.1f), rod));
  rod.setPosition(Point3F(1.0f, 1.0f, 0));
  EXPECT_TRUE(box.isOverlappingTransformed(Point3F(3, 0.1f, 0.1f), rod));
}

TEST(MathUtils, TransformedBoxWithACornerInsideOverlaps)
{
  Box3F box(-1, -2, -1, 1, 2, 3);
  TestValues v(99);
  for (S32 n = 0; n < 100; n++) {
    MatrixF m = v.rigid();
    // Half sizes must not be negative, hence the absolute values.
    Point3F half(std::fabs(v.next(2)), std::fabs(v.next(2)), std::fabs(v.next(2)));
    Point3F center = m.getPosition();
    bool cornerInside = false;
    for (S32 corner = 0; corner < 8; corner++) {
      // The three bits of the index pick the signs: 5 is binary 101 and gives +x, -y, +z.
      Point3F p((corner & 1) ? half.x : -half.x, (corner & 2) ? half.y : -half.y, (corner & 4) ? half.z : -half.z);
      m.mulP(p);
      if (box.getClosestPoint(p) == p)
        cornerInside = true;
    }
    // Enough for an overlap but not required: edges can cross with no corner inside, so nothing is
    // claimed otherwise.
    if (cornerInside || box.getClosestPoint(center) == center) {
      EXPECT_TRUE(box.isOverlappingTransformed(half, m));
    }
    // Farther than both bounding spheres: never overlapping.
    if ((center - box.getCenter()).len() > half.len() + (box.max - box.min).len() * 0.5f) {
      EXPECT_FALSE(box.isOverlappingTransformed(half, m));
    }
  }
}

TEST(MathUtils, ClampToRectBorder)
{
  RectF rect(0, 0, 10, 10);
  // A point inside moves to its nearest edge; a point outside is clamped on each axis, so (15, -3)
  // lands on the corner (10, 0).
  struct Case {
    Point2F p, expected;
  } cases[] = {
    {Point2F(5, 5), Point2F(10, 5)}, // all four distances equal: right edge
    {Point2F(5, 1), Point2F(5, 0)},   {Point2F(5, 9), Point2F(5, 10)},  {Point2F(1, 5), Point2F(0, 5)},
    {Point2F(9, 5), Point2F(10, 5)},  {Point2F(15, 5), Point2F(10, 5)}, {Point2F(15, -3), Point2F(10, 0)},
    {Point2F(-2, 20), Point2F(0, 10)}, {Point2F(-2, 4), Point2F(0, 4)},  {Point2F(5, -4), Point2F(5, 0)},
    {Point2F(5, 14), Point2F(5, 10)},
  };
  for (const Case &c : cases) {
    Point2F out;
    clampToRect(out, rect, c.p);
    EXPECT_EQ(out, c.expected) << c.p.x << "," << c.p.y;
  }
  // Top and bottom equally near and nearer than the sides: the bottom edge.
  Point2F out;
  // The point is 1 from the top and bottom and 5 from the sides.
  clampToRect(out, RectF(0, 0, 10, 2), Point2F(5, 1));
  EXPECT_EQ(out, Point2F(5, 2));
}
