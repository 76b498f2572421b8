// Projected shadows: the depth sort list keeps what faces the light, sorts
// it outwards and cuts the shadow square onto what it falls on.
#include <gtest/gtest.h>

#include "collision/depthSortList.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A polygon of light space (+y away from the light), wound so that it faces
// the light, with its plane from its first three corners.
void addFacingPolygon(DepthSortList &list, std::vector<Point3F> corners, bool occluder)
{
  const Point3F n = mCross(corners[0] - corners[1], corners[2] - corners[1]);
  if (n.y > 0.0f)
    std::reverse(corners.begin(), corners.end());
  ClippedPolyList::polysOcclude = occluder;
  std::vector<U32> indices;
  for (const Point3F &p : corners)
    indices.push_back(list.addPoint(p));
  list.begin(0, 0);
  for (U32 i : indices)
    list.vertex(i);
  list.setPlaneFromVertices(indices[0], indices[1], indices[2]);
  list.end();
  ClippedPolyList::polysOcclude = true;
}

std::vector<Point3F> floorAt(F32 y, F32 x0, F32 x1, F32 z0, F32 z1)
{
  return {Point3F(x0, y, z0), Point3F(x1, y, z0), Point3F(x1, y, z1), Point3F(x0, y, z1)};
}

F32 areaXZ(const Vector<Point3F> &points, const ClippedPolyList::Poly &piece)
{
  F32 sum = 0.0f;
  for (U32 i = 0; i < piece.vertexCount; i++) {
    const Point3F &a = points[piece.vertexStart + i], &b = points[piece.vertexStart + (i + 1) % piece.vertexCount];
    sum += a.x * b.z - b.x * a.z;
  }
  return std::fabs(sum) * 0.5f;
}

struct Shadow {
  DepthSortList list;
  Vector<ClippedPolyList::Poly> partition;
  Vector<Point3F> points;
  Shadow()
  {
    list.clear();
    list.setExtent(MatrixF(true), Point3F(20, 20, 20));
  }
  void cast(F32 half)
  {
    const Point3F square[4] = {Point3F(-half, 0, -half), Point3F(half, 0, -half), Point3F(half, 0, half),
                               Point3F(-half, 0, half)};
    list.depthPartition(square, 4, partition, points);
  }
};

} // namespace

TEST(DepthSortList, KeepsOnlyPolygonsFacingTheLightInsideTheBox)
{
  struct Case {
    F32 normalY; // of a tilted square
    bool kept;
  } cases[] = {{-1.0f, true}, {-0.051f, true}, {-0.05f, false}, {0.0f, false}, {0.5f, false}};
  for (const Case &c : cases) {
    Shadow shadow;
    const F32 along = std::sqrt(1.0f - c.normalY * c.normalY);
    // The plane through the origin with normal (along, normalY, 0).
    const Point3F u(0, 0, 1), v(-c.normalY, along, 0);
    const Point3F o(0, 5, 0);
    std::vector<Point3F> corners = {o - u - v, o + u - v, o + u + v, o - u + v};
    const Point3F n = mCross(corners[0] - corners[1], corners[2] - corners[1]);
    if ((n.y > 0.0f) != (c.normalY > 0.0f))
      std::reverse(corners.begin(), corners.end());
    std::vector<U32> indices;
    for (const Point3F &p : corners)
      indices.push_back(shadow.list.addPoint(p));
    shadow.list.begin(0, 0);
    for (U32 i : indices)
      shadow.list.vertex(i);
    // Stored as given (no transform), so the limit is met exactly.
    shadow.list.mPolyPlaneList.push_back(PlaneF(along, c.normalY, 0, -c.normalY * 5.0f));
    shadow.list.setPlane(U32(shadow.list.mPolyPlaneList.size() - 1));
    shadow.list.end();
    EXPECT_EQ(shadow.list.mPolyList.size(), c.kept ? 1 : 0) << c.normalY;
    EXPECT_EQ(shadow.list.mPolyIndexList.size(), c.kept ? 1 : 0);
  }
  // Outside the projection box: clipped away.
  Shadow shadow;
  addFacingPolygon(shadow.list, floorAt(25, -5, 5, -5, 5), true);
  EXPECT_TRUE(shadow.list.isEmpty());
  MatrixF mapping;
  Box3F box;
  EXPECT_TRUE(shadow.list.getMapping(&mapping, &box));
  EXPECT_EQ(box.min, Point3F(-10, 0, -10));
  EXPECT_EQ(box.max, Point3F(10, 20, 10));
}

TEST(DepthSortList, ShadowFallsThroughAReceiverOntoAnOccluder)
{
  Shadow shadow;
  addFacingPolygon(shadow.list, floorAt(10, -8, 8, -8, 8), true); // added first, lies deeper
  addFacingPolygon(shadow.list, floorAt(5, -5, 5, -5, 5), false);
  shadow.cast(2.0f);
  ASSERT_EQ(shadow.partition.size(), 2);
  const F32 heights[2] = {5.0f, 10.0f}; // nearest the light first
  for (S32 i = 0; i < 2; i++) {
    const ClippedPolyList::Poly &piece = shadow.partition[i];
    EXPECT_EQ(piece.vertexCount, 4u);
    EXPECT_NEAR(areaXZ(shadow.points, piece), 16.0f, 1e-4f);
    for (U32 k = 0; k < piece.vertexCount; k++)
      EXPECT_NEAR(shadow.points[piece.vertexStart + k].y, heights[i], 1e-5f);
  }
}

TEST(DepthSortList, AnOccluderTakesWhatItCoversAndPassesTheRest)
{
  // Covered completely by the nearest occluder: one piece, and the rest is
  // never reached.
  Shadow covered;
  addFacingPolygon(covered.list, floorAt(5, -5, 5, -5, 5), true);
  addFacingPolygon(covered.list, floorAt(10, -8, 8, -8, 8), true);
  covered.cast(2.0f);
  ASSERT_EQ(covered.partition.size(), 1);
  EXPECT_NEAR(areaXZ(covered.points, covered.partition[0]), 16.0f, 1e-4f);

  // Half covered: the other half lands on the floor behind.
  Shadow half;
  addFacingPolygon(half.list, floorAt(5, 0, 5, -5, 5), true);
  addFacingPolygon(half.list, floorAt(10, -8, 8, -8, 8), true);
  half.cast(2.0f);
  F32 nearArea = 0.0f, farArea = 0.0f;
  for (const ClippedPolyList::Poly &piece : half.partition) {
    const F32 y = half.points[piece.vertexStart].y;
    (std::fabs(y - 5.0f) < 1e-4f ? nearArea : farArea) += areaXZ(half.points, piece);
  }
  EXPECT_NEAR(nearArea, 8.0f, 1e-4f);
  EXPECT_NEAR(farArea, 8.0f, 1e-4f);
}

TEST(DepthSortList, SortSplitsAPolygonThatStraddlesAnother)
{
  Shadow shadow;
  addFacingPolygon(shadow.list, floorAt(5, -5, 5, -5, 5), true);
  // Tilted from y = 3 to y = 7 across the floor's plane.
  addFacingPolygon(shadow.list, {Point3F(-3, 3, -3), Point3F(-3, 3, 3), Point3F(3, 7, 3), Point3F(3, 7, -3)}, true);
  ASSERT_EQ(shadow.list.mPolyList.size(), 2);
  shadow.list.sort();
  EXPECT_EQ(shadow.list.mPolyList.size(), 3);
  EXPECT_EQ(shadow.list.mPolyIndexList.size(), 3);
  for (const ClippedPolyList::Poly &poly : shadow.list.mPolyList)
    EXPECT_GE(poly.vertexCount, 3u);
}

// A plane from three corners is made only once the polygon ends, and only
// for a polygon not wholly outside one side of the box: the lists built with
// setPlaneFromVertices and with the same planes given outright keep the same
// polygons, planes and shadow pieces.
TEST(DepthSortList, APlaneFromCornersKeepsWhatTheSamePlaneGivenKeeps)
{
  struct Case {
    const char *name;
    std::vector<Point3F> corners;
    bool away = false; // wound to face away from the light
  } cases[] = {
      {"inside", floorAt(5, -4, 4, -4, 4)},
      {"straddling a side", floorAt(6, 5, 15, -4, 4)},
      {"beyond +x", floorAt(5, 11, 15, -4, 4)},
      {"beyond -x", floorAt(5, -15, -11, -4, 4)},
      {"before the light", floorAt(-1, -4, 4, -4, 4)},
      {"beyond the far side", floorAt(21, -4, 4, -4, 4)},
      {"beyond +z", floorAt(5, -4, 4, 11, 15)},
      // Facing the light as given: the three corners the plane is made from
      // lie beyond +x, the fourth inside.
      {"one corner inside", {Point3F(15, 7, 4), Point3F(15, 7, -4), Point3F(11, 7, -4), Point3F(0, 7, 4)}},
      {"facing away", floorAt(8, -4, 4, -4, 4), true},
  };
  Shadow fromCorners, given;
  for (Case &c : cases) {
    const Point3F n = mCross(c.corners[0] - c.corners[1], c.corners[2] - c.corners[1]);
    if ((n.y > 0.0f) != c.away)
      std::reverse(c.corners.begin(), c.corners.end());
    for (DepthSortList *list : {&fromCorners.list, &given.list}) {
      std::vector<U32> indices;
      for (const Point3F &p : c.corners)
        indices.push_back(list->addPoint(p));
      list->begin(0, 0);
      for (U32 i : indices)
        list->vertex(i);
      if (list == &fromCorners.list)
        list->setPlaneFromVertices(indices[0], indices[1], indices[2]);
      else
        list->setPlane(PlaneF(c.corners[0], c.corners[1], c.corners[2]));
      list->end();
    }
    ASSERT_EQ(fromCorners.list.mPolyList.size(), given.list.mPolyList.size()) << c.name;
  }
  EXPECT_EQ(fromCorners.list.mPolyList.size(), 3); // inside, straddling, one corner inside
  for (S32 i = 0; i < given.list.mPolyList.size(); i++) {
    const ClippedPolyList::Poly &a = fromCorners.list.mPolyList[i], &b = given.list.mPolyList[i];
    EXPECT_EQ(Point3F(a.plane), Point3F(b.plane)) << i;
    EXPECT_EQ(a.plane.d, b.plane.d) << i;
    EXPECT_EQ(a.vertexCount, b.vertexCount) << i;
  }
  fromCorners.cast(10);
  given.cast(10);
  ASSERT_EQ(fromCorners.partition.size(), given.partition.size());
  EXPECT_GT(given.partition.size(), 0);
  for (S32 i = 0; i < given.partition.size(); i++)
    EXPECT_EQ(areaXZ(fromCorners.points, fromCorners.partition[i]), areaXZ(given.points, given.partition[i])) << i;
}
