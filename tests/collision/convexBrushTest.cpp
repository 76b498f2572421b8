// Convex brushes: corner points, windings, edges, validation, ray casts.
#include <gtest/gtest.h>

#include "../sim/simTestUtil.h"
#include "collision/concretePolyList.h"
#include "collision/convexBrush.h"

#include <cmath>
#include <string>

namespace {

// Builds brushes from outward-facing planes and checks the solids that come out. Faces are added
// first, buildWindings turns them into shared corners, edges and wound polygons, and the ray casts
// and polygon output are tried on that result. A failed build is told apart by the status and
// debug text it leaves on the brush. The cubes come from one helper whose sixth face alone is
// given a texture name and material 9, so later checks can tell that surface data stayed with its
// plane.
void addCube(ConvexBrush &brush, F32 half)
{
  brush.addFace(PlaneF(1, 0, 0, -half));
  brush.addFace(PlaneF(-1, 0, 0, -half));
  brush.addFace(PlaneF(0, 1, 0, -half));
  brush.addFace(PlaneF(0, -1, 0, -half));
  brush.addFace(PlaneF(0, 0, 1, -half));
  brush.addFace(PlaneF(0, 0, -1, -half), PlaneF(1, 0, 0, 0), PlaneF(0, 1, 0, 0), 1, 1, "stone", 9);
}

} // namespace

TEST(ConvexBrush, CubeHasEightPointsTwelveConvexEdgesSixFaces)
{
  ConvexBrush brush;
  addCube(brush, 1.0f);
  ASSERT_TRUE(brush.buildWindings());
  EXPECT_EQ(brush.mStatus, ConvexBrush::Good);
  EXPECT_EQ(brush.mFaces.mVertexList.size(), 8);
  EXPECT_EQ(brush.mFaces.mEdgeList.size(), 12);
  ASSERT_EQ(brush.mFaces.mPolyList.size(), 6);
  for (const OptimizedPolyList::Edge &edge : brush.mFaces.mEdgeList) {
    EXPECT_EQ(edge.state, OptimizedPolyList::EdgeConvex);
    // The second face slot must be filled: in a closed solid an edge borders two faces, so six
    // squares with four sides each give 6 * 4 / 2 = 12 edges.
    EXPECT_GE(edge.face[1], 0);
  }
  for (const OptimizedPolyList::Poly &face : brush.mFaces.mPolyList) {
    ASSERT_EQ(face.vertexCount, 4u);
    // Wound: consecutive corners share an edge of the cube (differ on one axis).
    for (U32 i = 0; i < 4; i++) {
      const Point3F a = brush.mFaces.mVertexList[brush.mFaces.mIndexList[face.vertexStart + i]];
      const Point3F b = brush.mFaces.mVertexList[brush.mFaces.mIndexList[face.vertexStart + (i + 1) % 4]];
      EXPECT_NEAR((a - b).len(), 2.0f, 1e-5f);
    }
  }
  EXPECT_EQ(brush.mBounds.min, Point3F(-1, -1, -1));
  EXPECT_EQ(brush.mBounds.max, Point3F(1, 1, 1));
  EXPECT_FALSE(brush.buildWindings()); // processed once only
  EXPECT_EQ(brush.mTexInfos.size(), 6);
  EXPECT_STREQ(brush.mTexInfos[5].texture, "stone");
  EXPECT_EQ(brush.mFaces.mPolyList[5].material, 9u);
}

TEST(ConvexBrush, ProcessingFailuresSetStatusAndMessage)
{
  ConvexBrush tetra;
  tetra.addFace(PlaneF(0, 0, -1, 0));
  tetra.addFace(PlaneF(-1, 0, 0, 0));
  tetra.addFace(PlaneF(0, -1, 0, 0));
  // Makes the slanted normal unit length. With d = -s the plane is x + y + z = 1, so it meets the
  // three axis planes at (1,0,0), (0,1,0) and (0,0,1), and the origin is the fourth corner.
  const F32 s = 1.0f / std::sqrt(3.0f);
  tetra.addFace(PlaneF(s, s, s, -s));
  ASSERT_TRUE(tetra.buildWindings());
  EXPECT_EQ(tetra.mFaces.mVertexList.size(), 4);
  EXPECT_EQ(tetra.mFaces.mEdgeList.size(), 6);

  ConvexBrush three;
  three.addFace(PlaneF(1, 0, 0, -1));
  three.addFace(PlaneF(0, 1, 0, -1));
  three.addFace(PlaneF(0, 0, 1, -1));
  EXPECT_FALSE(three.buildWindings());
  EXPECT_EQ(three.mStatus, ConvexBrush::ShortPlanes);
  EXPECT_EQ(std::string(three.mDebugInfo),
            "This brush only has 3 planes which is insufficent to create a convex volume. Possibly a badly "
            "formatted .map?");

  // Two faces on one plane weld into one index; the last face gets no corners.
  ConvexBrush doubled;
  addCube(doubled, 1.0f);
  // Lies only 0.005 beyond the cube's own x = 1 face, close enough to be taken for the same plane,
  // so this seventh face ends up without a winding.
  doubled.addFace(PlaneF(1, 0, 0, -1.005f));
  EXPECT_FALSE(doubled.buildWindings());
  EXPECT_EQ(doubled.mStatus, ConvexBrush::BadFaces);
  EXPECT_EQ(std::string(doubled.mDebugInfo),
            "There are bad faces on this brush. This is most likely caused by a flat or non-volumetric brush.");
}

TEST(ConvexBrush, RayCastsAndPolygons)
{
  ConvexBrush brush;
  addCube(brush, 1.0f);
  ASSERT_TRUE(brush.buildWindings());
  // The value t is the fraction of the segment covered at entry: from x = -3 to 3 the cube is met
  // at x = -1, so t = 2 / 6. Rows that miss leave t and normal unused. The corner row runs along x
  // + y = -2.5, while the nearest cube corner sums to -2.
  struct Case {
    Point3F start, end;
    bool hit;
    F32 t;
    Point3F normal;
  } cases[] = {
    {Point3F(-3, 0, 0), Point3F(3, 0, 0), true, 1.0f / 3.0f, Point3F(-1, 0, 0)},
    {Point3F(0, 0, -5), Point3F(0, 0, 0), true, 0.8f, Point3F(0, 0, -1)},
    {Point3F(0, 0, 0), Point3F(3, 0, 0), false, 0, Point3F()},     // from inside
    {Point3F(2, -3, 0), Point3F(2, 3, 0), false, 0, Point3F()},    // both ends outside one face
    {Point3F(-3, 0.5f, 0), Point3F(0.5f, -3, 0), false, 0, Point3F()}, // passes a corner
  };
  for (const Case &c : cases) {
    RayHit hit;
    EXPECT_EQ(brush.castRay(c.start, c.end, &hit), c.hit) << c.start.x << " " << c.start.z;
    if (c.hit) {
      EXPECT_NEAR(hit.t, c.t, 1e-5f);
      EXPECT_EQ(hit.normal, c.normal);
    }
  }
  // The hit record is optional; a caller that only needs yes or no passes null.
  EXPECT_TRUE(brush.castRay(Point3F(0, 0, -5), Point3F(0, 0, 0), nullptr));
  RayHit hit;
  ASSERT_TRUE(brush.castRay(Point3F(0, 0, -5), Point3F(0, 0, 0), &hit));
  // The ray rises along z and enters through the z = -1 face, the one added last with material 9.
  EXPECT_EQ(hit.material, 9u);

  ConcretePolyList list;
  ASSERT_TRUE(brush.getPolyList(&list));
  ASSERT_EQ(list.mPolyList.size(), 6);
  for (const ConcretePolyList::Poly &poly : list.mPolyList) {
    EXPECT_EQ(poly.vertexCount, 4u);
    // The origin is the cube's centre, so a negative distance means the face's normal points
    // outward.
    EXPECT_LT(poly.plane.distToPlane(Point3F(0, 0, 0)), 0.0f);
  }

  // The scale divides the bounds rather than multiplying them: a half size of 1 becomes 1 / 2 =
  // 0.5.
  brush.setBrushScale(2.0f);
  EXPECT_EQ(brush.mBounds.max, Point3F(0.5f, 0.5f, 0.5f));
  // Status alone switches the brush off: this same ray hit in the first row of the table.
  brush.mStatus = ConvexBrush::Deleted;
  EXPECT_FALSE(brush.castRay(Point3F(-3, 0, 0), Point3F(3, 0, 0), &hit));
}

TEST(ConvexBrush, EmptyBrushReportsOnTheConsole)
{
  ConvexBrush brush;
  // Must exist before the calls below, since it has to be in place when their messages are
  // printed.
  LineCapture lines;
  ConcretePolyList list;
  EXPECT_FALSE(brush.getPolyList(&list));
  EXPECT_TRUE(lines.contains("ConvexBrush::getPolyList(): no verts or faces"));
  EXPECT_FALSE(brush.debugRenderFace(0, false));
  EXPECT_TRUE(lines.contains("ConvexBrush::debugRenderFace(): face is outside range"));
}
