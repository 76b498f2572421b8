// The poly-list contract and the concrete, clipped, early-out and optimized
// lists.
#include <gtest/gtest.h>

#include "collision/clippedPolyList.h"
#include "collision/concretePolyList.h"
#include "collision/earlyOutPolyList.h"
#include "collision/optimizedPolyList.h"

#include <vector>

namespace {

// One polygon through the producer's calls: points, begin, vertices, plane, end.
template <class List> void addPolygon(List &list, const std::vector<Point3F> &points, const PlaneF &plane)
{
  // The indices returned by addPoint are kept because they need not count up from 0: a list may
  // weld points, and one list is given several polygons.
  std::vector<U32> indices;
  for (const Point3F &p : points)
    indices.push_back(list.addPoint(p));
  list.begin(7, 3);
  for (U32 i : indices)
    list.vertex(i);
  // The plane has to be known before end, where the finished polygon is judged and clipped.
  list.setPlane(plane);
  list.end();
}

// The six faces of the box min..max as clip planes with outward normals.
void boxPlanes(Vector<PlaneF> &planes, const Box3F &box)
{
  planes.clear();
  // With outward normals a positive distance is outside. For min.x = 0 a point at x = -5 gives 5;
  // for max.x = 10 a point at x = 15 also gives 5.
  planes.push_back(PlaneF(-1, 0, 0, box.min.x));
  planes.push_back(PlaneF(0, 1, 0, -box.max.y));
  planes.push_back(PlaneF(1, 0, 0, -box.max.x));
  planes.push_back(PlaneF(0, -1, 0, box.min.y));
  planes.push_back(PlaneF(0, 0, -1, box.min.z));
  planes.push_back(PlaneF(0, 0, 1, -box.max.z));
}

// The plane z = 0 facing up. Polygons passed with it must have their corners at z = 0.
const PlaneF Up(0, 0, 1, 0);

} // namespace

TEST(ConcretePolyList, IsEmptyOnlyWhileItHoldsNoPolygon)
{
  ConcretePolyList list;
  EXPECT_TRUE(list.isEmpty());
  list.addPoint(Point3F(1, 2, 3));
  EXPECT_TRUE(list.isEmpty()); // points alone are no polygon
  list.begin(0, 0);
  list.end(); // right after begin: zero vertices, and it stays
  EXPECT_FALSE(list.isEmpty());
  ASSERT_EQ(list.mPolyList.size(), 1);
  EXPECT_EQ(list.mPolyList[0].vertexCount, 0u);
}

TEST(ConcretePolyList, StoresPointsAndPlanesInListSpace)
{
  ConcretePolyList list;
  const U32 before = list.addPoint(Point3F(1, 1, 1)); // identity
  MatrixF mat(true);
  mat.setColumn(3, Point3F(10, 0, 0));
  list.setTransform(&mat, Point3F(2, 1, 1));
  const U32 after = list.addPoint(Point3F(1, 1, 1));
  EXPECT_EQ(list.mVertexList[before], Point3F(1, 1, 1)); // earlier points stay put
  EXPECT_EQ(list.mVertexList[after], Point3F(12, 1, 1)); // scaled, then moved

  // The plane goes through the same scale and move as the points: x = 1 becomes 1 * 2 + 10 = 12.
  const U32 plane = list.addPlane(PlaneF(1, 0, 0, -1)); // x = 1 in object space
  EXPECT_NEAR(list.getIndexedPlane(plane).distToPlane(Point3F(12, 0, 0)), 0.0f, 1e-5f);

  // Only an address to compare; the list must store it without looking into it.
  SceneObject *marker = reinterpret_cast<SceneObject *>(0x10);
  list.setObject(marker);
  list.begin(5, 9);
  list.vertex(before);
  list.vertex(after);
  // Repeating a corner leaves no triangle to take a normal from, and the list then falls back to
  // (0, 0, 1) instead of dividing by a zero length.
  list.setPlaneFromVertices(before, after, after);
  list.end();
  const ConcretePolyList::Poly &poly = list.mPolyList.last();
  EXPECT_EQ(poly.object, marker);
  EXPECT_EQ(poly.material, 5u);
  EXPECT_EQ(poly.surfaceKey, 9u);
  EXPECT_EQ(poly.vertexCount, 2u);
  EXPECT_EQ(Point3F(poly.plane), Point3F(0, 0, 1)); // degenerate triangle
}

TEST(AbstractPolyList, InterestNormalSelectsPlanesFacingAgainstIt)
{
  // A plane is wanted when its dot product with the interest normal is below zero. The last row
  // gives -50 * 1 = -50, so length does not matter. Without a registered normal every plane is
  // wanted.
  struct Case {
    bool registered;
    Point3F interest, plane;
    bool expect;
  } cases[] = {
    {false, Point3F(0, 0, 0), Point3F(0, 0, 1), true},
    {false, Point3F(0, 0, 0), Point3F(0, 0, -1), true},
    {true, Point3F(0, 0, -1), Point3F(0, 0, 1), true},
    {true, Point3F(0, 0, -1), Point3F(0, 0, -1), false},
    {true, Point3F(0, 0, -1), Point3F(1, 0, 0), false}, // perpendicular: dot exactly 0
    {true, Point3F(0, 0, -50), Point3F(0, 0.1f, 1), true}, // not normalised: only the size changes
  };
  for (const Case &c : cases) {
    ConcretePolyList list;
    if (c.registered)
      list.setInterestNormal(c.interest);
    const PlaneF plane(c.plane.x, c.plane.y, c.plane.z, 0);
    EXPECT_EQ(list.isInterestedInPlane(plane), c.expect);
    // The same question by index must agree with the answer for the plane itself.
    EXPECT_EQ(list.isInterestedInPlane(list.addPlane(plane)), c.expect);
  }
}

TEST(ClippedPolyList, ClipsPolygonsToTheVolume)
{
  // The polygons lie at z = 0, midway between the z planes, so only the four side planes can cut
  // them.
  const Box3F box(0, 0, -1, 10, 10, 1);
  // Cutting one corner off a triangle adds a corner: the one at x = 15 is replaced by two on x =
  // 10, making 4. In the row past a corner no single side has all three points outside, so the
  // polygon vanishes only after clipping by more than one plane.
  struct Case {
    const char *name;
    std::vector<Point3F> points;
    Point3F cull;
    S32 expectCorners; // -1: dropped
  } cases[] = {
    {"inside", {Point3F(1, 1, 0), Point3F(5, 1, 0), Point3F(1, 5, 0)}, Point3F(0, 0, 0), 3},
    {"one corner out", {Point3F(1, 1, 0), Point3F(15, 1, 0), Point3F(1, 5, 0)}, Point3F(0, 0, 0), 4},
    {"two corners out", {Point3F(1, 1, 0), Point3F(15, 1, 0), Point3F(1, 15, 0)}, Point3F(0, 0, 0), 5},
    {"two out past one plane", {Point3F(5, 1, 0), Point3F(15, 1, 0), Point3F(15, 5, 0)}, Point3F(0, 0, 0), 3},
    {"touching", {Point3F(10, 1, 0), Point3F(10, 5, 0), Point3F(5, 5, 0), Point3F(5, 1, 0)}, Point3F(0, 0, 0), 4},
    {"outside", {Point3F(11, 1, 0), Point3F(15, 1, 0), Point3F(11, 5, 0)}, Point3F(0, 0, 0), -1},
    {"past a corner, all out", {Point3F(-5, 4, 0), Point3F(4, -5, 0), Point3F(-5, -5, 0)}, Point3F(0, 0, 0), -1},
    {"culled", {Point3F(1, 1, 0), Point3F(5, 1, 0), Point3F(1, 5, 0)}, Point3F(0, 0, 1), -1},
    {"cull normal perpendicular", {Point3F(1, 1, 0), Point3F(5, 1, 0), Point3F(1, 5, 0)}, Point3F(0, 1, 0), 3},
  };
  for (const Case &c : cases) {
    ClippedPolyList list;
    boxPlanes(list.mPlaneList, box);
    // A polygon is dropped when its normal has a positive dot product with this one. Zero, whether
    // from a zero cull normal or a perpendicular one, keeps it.
    list.mNormal = c.cull;
    addPolygon(list, c.points, Up);
    if (c.expectCorners < 0) {
      EXPECT_TRUE(list.isEmpty()) << c.name;
      // A dropped polygon must also take its indices back, or they would remain in the list with
      // no polygon to use them.
      EXPECT_TRUE(list.mIndexList.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(list.mPolyList.size(), 1) << c.name;
    const ClippedPolyList::Poly &poly = list.mPolyList[0];
    EXPECT_EQ(S32(poly.vertexCount), c.expectCorners) << c.name;
    // The polygon's indices run right to the end of the list, so none are left over from the
    // passes over single planes.
    EXPECT_EQ(U32(list.mIndexList.size()), poly.vertexStart + poly.vertexCount) << c.name;
    for (U32 i = 0; i < poly.vertexCount; i++) {
      const Point3F &p = list.mVertexList[list.mIndexList[poly.vertexStart + i]].point;
      EXPECT_TRUE(p.x >= -1e-4f && p.x <= 10.0001f && p.y >= -1e-4f && p.y <= 10.0001f) << c.name;
    }
    EXPECT_EQ(poly.material, 7u);
    // The flag is 1 because polysOcclude is on by default.
    EXPECT_EQ(poly.occluderFlags, 1u);
  }
}

TEST(ClippedPolyList, WithoutPlanesKeepsEverythingAndClearKeepsThePlanes)
{
  ClippedPolyList list;
  addPolygon(list, {Point3F(100, 1, 0), Point3F(500, 1, 0), Point3F(1, 500, 0)}, Up);
  ASSERT_EQ(list.mPolyList.size(), 1);
  EXPECT_EQ(list.mPolyList[0].vertexCount, 3u);
  // Added before clear to show that the clip volume survives while points and polygons go, so one
  // list can serve many queries.
  list.mPlaneList.push_back(PlaneF(1, 0, 0, 0));
  list.clear();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_TRUE(list.mVertexList.empty());
  EXPECT_EQ(list.mPlaneList.size(), 1);
  // This switch is shared by all clipped lists, so it is turned back on right after use; otherwise
  // later tests would see flags of 0.
  ClippedPolyList::polysOcclude = false;
  // All corners have x below 0, inside the remaining plane, so the polygon survives and its flag
  // can be read.
  addPolygon(list, {Point3F(-1, 0, 0), Point3F(-2, 0, 0), Point3F(-1, 1, 0)}, Up);
  ClippedPolyList::polysOcclude = true;
  EXPECT_EQ(list.mPolyList[0].occluderFlags, 0u);
}

TEST(EarlyOutPolyList, AnswersWhetherAnythingReachesTheVolume)
{
  const Box3F box(0, 0, -1, 10, 10, 1);
  // The list is empty until something reaches the box. A corner inside settles it at once, but the
  // crossing triangle has all its corners outside and is found only by clipping the whole polygon.
  // The last row's long side follows x + y = -1 and passes the box corner at the origin.
  struct Case {
    const char *name;
    std::vector<std::vector<Point3F>> polygons;
    Point3F cull;
    bool empty;
  } cases[] = {
    {"corner inside", {{Point3F(5, 5, 0), Point3F(50, 5, 0), Point3F(5, 50, 0)}}, Point3F(0, 0, 0), false},
    {"all outside one plane each",
     {{Point3F(11, 1, 0), Point3F(15, 1, 0), Point3F(11, 5, 0)}, {Point3F(1, 11, 0), Point3F(5, 11, 0), Point3F(1, 15, 0)}},
     Point3F(0, 0, 0), true},
    {"crossing with every corner out", {{Point3F(-5, 5, 0), Point3F(5, -5, 0), Point3F(20, 20, 0)}}, Point3F(0, 0, 0), false},
    {"crossing but culled", {{Point3F(-5, 5, 0), Point3F(5, -5, 0), Point3F(20, 20, 0)}}, Point3F(0, 0, 1), true},
    {"missing a corner of the box", {{Point3F(-5, 4, 0), Point3F(4, -5, 0), Point3F(-5, -5, 0)}}, Point3F(0, 0, 0), true},
  };
  for (const Case &c : cases) {
    EarlyOutPolyList list;
    boxPlanes(list.mPlaneList, box);
    list.mNormal = c.cull;
    // All polygons of a row go into one list, so points of one must not count towards another.
    for (const std::vector<Point3F> &polygon : c.polygons)
      addPolygon(list, polygon, Up);
    EXPECT_EQ(list.isEmpty(), c.empty) << c.name;
  }
}

TEST(EarlyOutPolyList, IgnoresEverythingButPlanesAfterTheFirstHit)
{
  EarlyOutPolyList list;
  EXPECT_TRUE(list.isEmpty());
  list.addPoint(Point3F(0, 0, 0)); // no planes: the first point is inside
  EXPECT_FALSE(list.isEmpty());
  // After a hit, points are no longer stored and the index is always 0, so producers can carry on
  // without checks.
  EXPECT_EQ(list.addPoint(Point3F(5, 5, 5)), 0u);
  EXPECT_EQ(list.mVertexList.size(), 1);
  list.addPlane(Up);
  list.addPlane(Up);
  // Planes are still stored, even repeated ones, so indices given out by addPlane stay valid.
  EXPECT_EQ(list.mPolyPlaneList.size(), 2);
  list.begin(0, 0);
  EXPECT_TRUE(list.mPolyList.empty());
  // Clearing also resets the answer, so the list can be used for another query.
  list.clear();
  EXPECT_TRUE(list.isEmpty());
}

TEST(OptimizedPolyList, WeldsPointsAndPlanesWithinOneHundredth)
{
  OptimizedPolyList list;
  // The rows build on each other, as each point is compared with those already stored. A
  // difference of exactly 0.01 is not welded. The point at 0.006 is nearer to entry 1, 0.004 away,
  // but the search stops at entry 0, so the order of adding affects the result.
  struct PointCase {
    Point3F p;
    U32 index;
  } points[] = {
    {Point3F(0, 0, 0), 0},        {Point3F(0.005f, 0.005f, 0.005f), 0}, {Point3F(0.01f, 0, 0), 1},
    {Point3F(0.006f, 0, 0), 0},   // near both 0 and 1: the first wins
    {Point3F(5, 5, 5), 2},
  };
  for (const PointCase &c : points)
    EXPECT_EQ(list.addPoint(c.p), c.index) << c.p.x;
  EXPECT_EQ(list.addPlane(PlaneF(0, 0, 1, 1)), 0u);
  // Here d differs by 0.02, so a new plane is stored; the next one is off by 0.005 in both normal
  // and d and welds to the first.
  EXPECT_EQ(list.addPlane(PlaneF(0, 0, 1, 1.02f)), 1u);
  EXPECT_EQ(list.addPlane(PlaneF(0, 0.005f, 1, 1.005f)), 0u);
  EXPECT_TRUE(list.isEmpty());
  list.begin(2, 4);
  list.vertex(0);
  list.vertex(1);
  list.vertex(2);
  list.setPlaneFromVertices(0, 1, 2);
  list.end();
  EXPECT_FALSE(list.isEmpty());
  EXPECT_EQ(list.mPolyList[0].vertexCount, 3u);
  // The polygon holds an index into the plane list, not a plane, so a value of 0 or more means one
  // was set.
  EXPECT_GE(list.mPolyList[0].plane, 0);
}
