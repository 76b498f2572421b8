// Polygon clipping, frustum planes and frustum narrowing, against values
// worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "sceneGraph/sgUtil.h"

namespace {

struct ClipCase {
  const char *name;
  std::vector<Point3F> in;
  std::vector<Point3F> out;
};

// The count is asserted first so that the loop cannot read past the end of want; a failure leaves
// just this helper, and the caller goes on to its next case.
void expectPoints(const Point3F *got, U32 count, const std::vector<Point3F> &want, const char *name)
{
  ASSERT_EQ(count, U32(want.size())) << name;
  for (U32 i = 0; i < count; i++) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-5f) << name << " point " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-5f) << name << " point " << i;
    EXPECT_NEAR(got[i].z, want[i].z, 1e-5f) << name << " point " << i;
  }
}

TEST(SGUtil, ClipToPlaneKeepsTheFrontPart)
{
  const PlaneF up(0.0f, 0.0f, 1.0f, 0.0f); // front is z > 0
  // Cut points follow from the heights at the two ends of an edge: from (1, 0, 1) to (0.5, 0, -1)
  // the plane is met halfway, at x 0.75. The result starts at the first vertex in front, so "first
  // vertex behind" gives the same list as "one vertex behind". A vertex at -0.004 is kept where it
  // is, not moved onto the plane.
  const ClipCase cases[] = {
      {"wholly behind", {{0, 0, -1}, {1, 0, -1}, {1, 1, -1}, {0, 1, -1}}, {}},
      {"lying in the plane", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {}},
      {"wholly in front", {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}}, {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}}},
      {"one vertex behind", {{0, 0, 1}, {1, 0, 1}, {0.5f, 0, -1}},
       {{0, 0, 1}, {1, 0, 1}, {0.75f, 0, 0}, {0.25f, 0, 0}}},
      {"first vertex behind", {{0.5f, 0, -1}, {0, 0, 1}, {1, 0, 1}},
       {{0, 0, 1}, {1, 0, 1}, {0.75f, 0, 0}, {0.25f, 0, 0}}},
      {"two vertices behind", {{0, 0, 1}, {1, 0, -1}, {-1, 0, -1}}, {{0, 0, 1}, {0.5f, 0, 0}, {-0.5f, 0, 0}}},
      {"within the tolerance counts as on the plane", {{0, 0, 1}, {1, 0, -0.004f}, {0, 1, 1}},
       {{0, 0, 1}, {1, 0, -0.004f}, {0, 1, 1}}},
  };
  for (const ClipCase &c : cases) {
    // Clipping works in place and can add a point, as when a triangle becomes four points, so the
    // buffer is larger than the input.
    Point3F points[SGUtil::MaxWindingPoints];
    U32 count = U32(c.in.size());
    for (U32 i = 0; i < count; i++)
      points[i] = c.in[i];
    SGUtil::clipToPlane(points, count, up);
    expectPoints(points, count, c.out, c.name);
  }
}

TEST(SGUtil, ClippedPointsLieOnThePlane)
{
  // The normal has length 1, so distToPlane gives true distances. At z 0 the corners at x 2 are
  // 0.7 in front and those at x -2 are 1.7 behind: two corners stay and two cut points join them,
  // which makes four again.
  const PlaneF slanted(0.6f, 0.0f, 0.8f, -0.5f);
  Point3F points[SGUtil::MaxWindingPoints] = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
  U32 count = 4;
  SGUtil::clipToPlane(points, count, slanted);
  ASSERT_EQ(count, 4u);
  U32 onPlane = 0;
  for (U32 i = 0; i < count; i++) {
    const F32 d = slanted.distToPlane(points[i]);
    // The bound is slightly below zero because clipping tolerates vertices just behind the plane.
    EXPECT_GT(d, -0.005f);
    onPlane += std::fabs(d) < 1e-5f;
  }
  EXPECT_EQ(onPlane, 2u);
}

struct PointSide {
  Point3F point;
  bool inside[5]; // far, left, right, top, bottom
};

TEST(SGUtil, FrustumPlanesFaceInward)
{
  // Camera at (10, 0, 0) looking along +y; 90 degrees wide and high.
  MatrixF cameraToWorld(true);
  cameraToWorld.setPosition(Point3F(10, 0, 0));
  // Left, right, bottom, top, near and far. The sides are 1 at distance 1, so at y 50 the view
  // reaches 50 to each side of the camera.
  const F64 frustum[6] = {-1, 1, -1, 1, 1, 100};
  PlaneF planes[5];
  computeFrustumPlanes(frustum, cameraToWorld, Point3F(10, 0, 0), planes[0], planes[1], planes[2], planes[3],
                       planes[4]);
  // The far plane looks back at the camera: its distance is 100 - y, so 50 at y 50 and -50 at y
  // 150.
  EXPECT_NEAR(planes[0].y, -1.0f, 1e-6f);
  EXPECT_NEAR(planes[0].d, 100.0f, 1e-4f);
  // Each point after the first fails exactly one plane. The camera stands at x 10, so x -50 and x
  // 70 are both 60 off the axis, beyond the 50 allowed there.
  const PointSide points[] = {
      {{10, 50, 0}, {true, true, true, true, true}},
      {{10, 150, 0}, {false, true, true, true, true}},
      {{-50, 50, 0}, {true, false, true, true, true}},
      {{70, 50, 0}, {true, true, false, true, true}},
      {{10, 50, 60}, {true, true, true, false, true}},
      {{10, 50, -60}, {true, true, true, true, false}},
  };
  for (const PointSide &p : points) {
    for (S32 i = 0; i < 5; i++)
      EXPECT_EQ(planes[i].distToPlane(p.point) > 0.0f, p.inside[i])
          << "plane " << i << " point " << p.point.x << " " << p.point.y << " " << p.point.z;
  }
}

ClipWinding quad(F32 x0, F32 x1, F32 y, F32 z0, F32 z1)
{
  ClipWinding w;
  w.numPoints = 4;
  w.points[0].set(x0, y, z0);
  w.points[1].set(x1, y, z0);
  w.points[2].set(x1, y, z1);
  w.points[3].set(x0, y, z1);
  return w;
}

// The frustum edges and viewport are compared just for visible cases; the others leave them blank.
struct NarrowCase {
  const char *name;
  ClipWinding winding;
  bool visible;
  F64 frustum[4];
  RectI viewport;
};

TEST(SGUtil, NarrowFrustumToTheWindings)
{
  // World space is camera space: the view looks along +y.
  const F64 old[4] = {-1, 1, -0.75, 0.75};
  const RectI oldViewport(0, 0, 800, 600);
  const MatrixF identity(true);
  // Edges are measured at the near distance 1, so a quad at y 10 shrinks tenfold: x 0 to 10
  // becomes 0 to 1, and z 0 to 7.5 becomes 0 to 0.75. Wider quads are cut to the old frustum.
  // Viewport y runs downward, so the upper half starts at 0.
  const NarrowCase cases[] = {
      {"covers the whole screen", quad(-100, 100, 10, -100, 100), true, {-1, 1, -0.75, 0.75}, RectI(0, 0, 800, 600)},
      {"covers the right half", quad(0, 100, 10, -100, 100), true, {0, 1, -0.75, 0.75}, RectI(400, 0, 400, 600)},
      {"covers the top right quarter", quad(0, 10, 10, 0, 7.5f), true, {0, 1, 0, 0.75}, RectI(400, 0, 400, 300)},
      {"behind the camera", quad(-10, 10, -10, -10, 10), false, {}, RectI()},
      {"beyond the far plane", quad(-10, 10, 200, -10, 10), false, {}, RectI()},
      {"off to the left", quad(-100, -50, 10, -1, 1), false, {}, RectI()},
  };
  for (const NarrowCase &c : cases) {
    F64 got[4] = {};
    // Starts as a rectangle no case expects, so a visible case fails if the call leaves it
    // unwritten.
    RectI viewport(-1, -1, -1, -1);
    const bool visible = SGUtil::narrowFrustum(old, 1.0, 100.0, oldViewport, &c.winding, 1, identity, got, viewport,
                                               false);
    ASSERT_EQ(visible, c.visible) << c.name;
    if (!visible)
      continue;
    for (S32 i = 0; i < 4; i++)
      EXPECT_NEAR(got[i], c.frustum[i], 1e-5) << c.name << " edge " << i;
    EXPECT_EQ(viewport, c.viewport) << c.name;
  }
}

TEST(SGUtil, NarrowFrustumTakesTheUnionOfItsWindings)
{
  const F64 old[4] = {-1, 1, -0.75, 0.75};
  // The first quad is behind the camera and adds nothing. The others cover the top right and
  // bottom left quarters; the result is one rectangle around both, hence the whole view, although
  // two quarters stay uncovered.
  const ClipWinding windings[3] = {quad(-100, -50, -10, -1, 1), quad(0, 10, 10, 0, 7.5f), quad(-10, 0, 10, -7.5f, 0)};
  F64 got[4];
  RectI viewport;
  ASSERT_TRUE(SGUtil::narrowFrustum(old, 1.0, 100.0, RectI(0, 0, 800, 600), windings, 3, MatrixF(true), got,
                                    viewport, false));
  EXPECT_EQ(viewport, RectI(0, 0, 800, 600));
  EXPECT_NEAR(got[0], -1.0, 1e-5);
  EXPECT_NEAR(got[3], 0.75, 1e-5);
}

} // namespace
