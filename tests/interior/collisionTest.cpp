// Collision queries against the compiled room: ray casts, the hull search
// through the bins, zones and surfaces of a box, poly lists and the hull
// convex.
#include <algorithm>
#include <cmath>

#include "collision/collision.h"
#include "collision/concretePolyList.h"
#include "dgl/materialList.h"
#include "interior/interiorConvex.h"
#include "interiorTestUtil.h"
#include "math/mMatrix.h"

using namespace interiortest;

namespace {

// Loads the compiled room once per test. SetUp calls the base first and TearDown calls it last, so
// the resource is taken and released while the base's set-up is in force.
class RoomCollision : public InteriorFiles {
protected:
  void SetUp() override
  {
    InteriorFiles::SetUp();
    room = loadDif("interiors/room.dif");
    // A fatal failure here ends SetUp before the next line goes through room, and the test body is
    // then skipped.
    ASSERT_TRUE(room.isValid());
    in = room->detailLevels[0].get();
  }
  void TearDown() override
  {
    room.unlock();
    InteriorFiles::TearDown();
  }
  Resource<InteriorResource> room;
  // Borrowed from the resource that room holds; valid only until TearDown unlocks it.
  Interior *in = nullptr;
};

TEST_F(RoomCollision, RayCasts)
{
  struct Case {
    const char *name;
    Point3F start, end;
    bool hit;
    Point3F point, normal;
    // Fraction of the way from start to end, not a distance: from z 2 down to z -2 the floor at 0
    // is met after 2 of 4 units, so 0.5.
    F32 t;
    const char *material; // of the face hit; null for none (-1)
  } cases[] = {
      {"down onto the floor", {4, 4, 2}, {4, 4, -2}, true, {4, 4, 0}, {0, 0, 1}, 0.5f, "floor"},
      {"up to the ceiling", {4, 4, 2}, {4, 4, 6}, true, {4, 4, 4}, {0, 0, -1}, 0.5f, "ceiling"},
      {"west wall", {4, 4, 2}, {-4, 4, 2}, true, {0, 4, 2}, {1, 0, 0}, 0.5f, "wall"},
      {"through the outer door to the north wall", {4, -6, 1}, {4, 20, 1}, true, {4, 8, 1}, {0, -1, 0}, 14.0f / 26, "wall"},
      {"onto the mirror", {2, 4, 2}, {2, 12, 2}, true, {2, 7.75f, 2}, {0, -1, 0}, 3.75f / 8, "MIRROR"},
      {"in open air", {4, 4, 1}, {5, 5, 2}, false, {}, {}, 0, nullptr},
      {"through the inner door", {4, 4, 1}, {12, 4, 1}, false, {}, {}, 0, nullptr},
      {"starting in the floor", {4, 4, -0.25f}, {4, 4, 2}, true, {4, 4, -0.25f}, {0, 0, -1}, 0, nullptr},
      {"a point in the floor", {4, 4, -0.25f}, {4, 4, -0.25f}, true, {4, 4, -0.25f}, {0, 0, 1}, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RayHit hit;
    // Fatal, so after a wrong answer the checks below never read a hit that was not filled in.
    ASSERT_EQ(in->castRay(c.start, c.end, &hit), c.hit);
    if (!c.hit)
      continue;
    EXPECT_NEAR((hit.point - c.point).len(), 0.0f, 1e-3f);
    EXPECT_NEAR((hit.normal - c.normal).len(), 0.0f, 1e-4f);
    EXPECT_NEAR(hit.t, c.t, 1e-4f);
    // Rays that begin in solid hit at once, with t 0 at their start, and name no face. The normal
    // faces back along the ray, so it is -z for the upward one; the ray of no length gets +z.
    // Leaving here keeps -1 from being used as an index into surfaces.
    if (!c.material) {
      EXPECT_EQ(hit.face, -1);
      continue;
    }
    ASSERT_GE(hit.face, 0);
    const Interior::Surface &s = in->surfaces[hit.face];
    EXPECT_STREQ(in->materialList->getMaterialName(s.textureIndex), c.material);
    EXPECT_EQ(hit.material, 0u); // no material property map
  }
}

// The smallest tree that can be hit: one node on the plane z 0 with an empty leaf above and a
// solid leaf below. There are no surfaces, so the point and normal must come from the plane alone.
TEST(InteriorRayCast, ASolidLeafWithoutAMatchingSurfaceStillHits)
{
  Interior in;
  in.planes = {PlaneF(0, 0, 1, 0)};
  in.bspSolidLeaves.push_back({0, 0});
  in.bspNodes.push_back({0, U16(Interior::LeafFlag | 0), U16(Interior::LeafFlag | Interior::SolidLeafFlag), 0});
  RayHit hit;
  // A marker value: if no face is found, castRay must leave the caller's material as it was.
  hit.material = 77;
  ASSERT_TRUE(in.castRay(Point3F(0, 0, 1), Point3F(0, 0, -1), &hit));
  EXPECT_EQ(hit.face, -1);
  EXPECT_EQ(hit.material, 77u);
  EXPECT_FLOAT_EQ(hit.point.z, 0.0f);
  EXPECT_FLOAT_EQ(hit.normal.z, 1.0f);
  // A ray lying in the plane walks only children that are nodes.
  EXPECT_FALSE(in.castRay(Point3F(0, 0, 0), Point3F(1, 0, 0), &hit));
}

// Sixteen bins of one unit along x; hull 0 sits in bin 0, hull 1 is listed
// in bin 1 only but reaches back to x 0.9.
TEST(InteriorHullBins, BorderBoxesSearchTheBinsTheyStartAndEndIn)
{
  Interior in;
  // Sixteen units along x and y make each bin of the 16 by 16 grid one unit square.
  in.boundingBox = Box3F(0, 0, 0, 16, 16, 4);
  in.convexHulls.resize(2);
  auto &h0 = in.convexHulls[0];
  h0.minX = 0.2f, h0.maxX = 1.0f, h0.minY = 0.2f, h0.maxY = 0.8f, h0.minZ = 0, h0.maxZ = 1;
  auto &h1 = in.convexHulls[1];
  h1.minX = 0.9f, h1.maxX = 1.8f, h1.minY = 0.2f, h1.maxY = 0.8f, h1.minZ = 0, h1.maxZ = 1;
  // One flat list shared by the bins. Each bin holds a start and a count into it, and is itself
  // found at x * 16 + y; {2, 1} below therefore reads the third entry, hull 0.
  in.hullBinIndices = {0, 1, 0};
  in.hullBins[0 * 16 + 0] = {0, 1};
  in.hullBins[1 * 16 + 0] = {1, 1};
  in.hullBins[0 * 16 + 1] = {2, 1}; // hull 0 again, in the next y bin
  struct Case {
    const char *name;
    Box3F box;
    std::vector<U16> hulls;
  } cases[] = {
      {"max x on the border", Box3F(0.5f, 0.5f, 0, 1.0f, 1.5f, 1), {0}},
      {"min x on the border", Box3F(1.0f, 0.5f, 0, 1.5f, 0.7f, 1), {1}},
      {"both bins", Box3F(0.5f, 0.5f, 0, 1.5f, 0.7f, 1), {0, 1}},
      {"above the hulls", Box3F(0, 0, 2, 2, 2, 3), {}},
      {"outside the bounds", Box3F(20, 20, 0, 30, 30, 1), {}},
  };
  // In the first case the box ends at x 1.0 exactly and overlaps hull 1, which begins at 0.9, yet
  // bin 1 is not searched and only hull 0 is found. That box also spans y bins 0 and 1, which both
  // list hull 0, and it must be reported once. The box above the hulls reaches their bins but is
  // turned down by their z range.
  for (const Case &c : cases) {
    // getHullsForBox is given no capacity, so the buffer must have room for whatever it may write;
    // there are two hulls here.
    std::vector<U16> out(4);
    U32 count = 0;
    EXPECT_EQ(in.getHullsForBox(c.box, out.data(), count), !c.hulls.empty()) << c.name;
    out.resize(count);
    EXPECT_EQ(out, c.hulls) << c.name;
  }
}

TEST_F(RoomCollision, ZonesOfABox)
{
  // Zone numbers are looked up from a point in each room, so the table doesn't depend on the order
  // the compiler gave them.
  S32 a = in->getZoneForPoint(Point3F(4, 4, 2)), b = in->getZoneForPoint(Point3F(12, 4, 2));
  struct Case {
    const char *name;
    Box3F box;
    // The expected return value. It is separate from the list: a box within the wall returns true
    // with no zones at all.
    bool outside;
    std::vector<U16> zones;
  } cases[] = {
      {"inside room A", Box3F(3, 3, 1, 5, 5, 2), false, {U16(a)}},
      {"across the outer door", Box3F(3.5f, -2, 0.5f, 4.5f, 1, 2), true, {U16(a)}},
      {"across the inner door", Box3F(7.5f, 3.5f, 0.5f, 9, 4.5f, 2), false, {U16(a), U16(b)}},
      {"inside the west wall", Box3F(-0.4f, 3, 1, -0.1f, 4, 2), true, {}},
      {"far outside", Box3F(40, 40, 40, 41, 41, 41), true, {}},
  };
  for (const Case &c : cases) {
    std::vector<U16> out(16);
    U32 count = 0;
    EXPECT_EQ(in->getZonesForBox(c.box, MatrixF(true), out.data(), count), c.outside) << c.name;
    out.resize(count);
    // Both lists are sorted because the order in which zones are found is not part of the check.
    std::sort(out.begin(), out.end());
    std::vector<U16> want = c.zones;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(out, want) << c.name;
  }
  // Turned a quarter about z, a long thin box in room A reaches room B.
  MatrixF turn(true);
  // This maps (x, y) to (-y, x), so the box's length of -3 to 3 along y comes to lie along x. With
  // the position added it covers x 5.25 to 11.25 and y 3.5 to 4.5, on both sides of the inner
  // door.
  turn(0, 0) = 0, turn(0, 1) = -1, turn(1, 0) = 1, turn(1, 1) = 0;
  turn.setPosition(Point3F(8.25f, 4, 1.5f));
  std::vector<U16> out(16);
  U32 count = 0;
  in->getZonesForBox(Box3F(-0.5f, -3, -0.5f, 0.5f, 3, 0.5f), turn, out.data(), count);
  out.resize(count);
  EXPECT_TRUE(std::find(out.begin(), out.end(), U16(a)) != out.end());
  EXPECT_TRUE(std::find(out.begin(), out.end(), U16(b)) != out.end());
}

TEST_F(RoomCollision, SurfacesOfABox)
{
  // Describes each surface found by material and facing, so expectations need no surface indices.
  // Duplicates are kept, so comparing the sorted lists also checks how many surfaces were
  // returned.
  auto names = [&](const Box3F &box) {
    std::vector<U32> out(4096);
    U32 count = 0;
    in->getSurfacesForBox(box, out.data(), count);
    std::vector<std::string> result;
    for (U32 i = 0; i < count; i++) {
      PlaneF p = in->getPlane(in->surfaces[out[i]].planeIndex);
      result.push_back(std::string(in->materialList->getMaterialName(in->surfaces[out[i]].textureIndex)) +
                       (p.z > 0.9f ? " up" : p.z < -0.9f ? " down" : " side"));
    }
    std::sort(result.begin(), result.end());
    return result;
  };
  EXPECT_EQ(names(Box3F(3.5f, 3.5f, -0.1f, 4.5f, 4.5f, 0.1f)), (std::vector<std::string>{"floor up"}));
  EXPECT_EQ(names(Box3F(-0.1f, 3.5f, -0.1f, 0.1f, 4.5f, 0.1f)),
            (std::vector<std::string>{"floor up", "wall down", "wall side"})); // the wall stands on z 0
  // Wholly inside the floor slab or in open air: no plane splits the box.
  EXPECT_TRUE(names(Box3F(3, 3, -0.4f, 4, 4, -0.1f)).empty());
  EXPECT_TRUE(names(Box3F(3, 3, 1, 4, 4, 2)).empty());
}

TEST_F(RoomCollision, PolyListsOfTheHullsNearABox)
{
  ConcretePolyList list;
  ASSERT_TRUE(in->buildPolyList(&list, Box3F(3.5f, 3.5f, -0.2f, 4.5f, 4.5f, 0.2f), MatrixF(true), Point3F(1, 1, 1)));
  bool floorTop = false;
  // Whole hulls are added, so the list also holds their other sides; it is enough that one polygon
  // is the floor's top, facing up through z 0 with its four corners uncut.
  for (const auto &poly : list.mPolyList) {
    floorTop |= poly.plane.z > 0.99f && std::fabs(poly.plane.d) < 1e-4f && poly.vertexCount == 4;
    EXPECT_GE(poly.vertexCount, 3u);
  }
  EXPECT_TRUE(floorTop);
  ConcretePolyList none;
  EXPECT_FALSE(in->buildPolyList(&none, Box3F(40, 40, 40, 41, 41, 41), MatrixF(true), Point3F(1, 1, 1)));
}

TEST_F(RoomCollision, TheHullConvex)
{
  // The floor's hull: the slab under room A.
  std::vector<U16> hulls(in->convexHulls.size());
  // The buffer above has one place per hull, enough because a hull is reported once however many
  // bins list it.
  U32 count = 0;
  // The box lies wholly within the slab's thickness and away from the walls, so the first hull
  // found is the floor's. Fatal, since hulls[0] is used below.
  ASSERT_TRUE(in->getHullsForBox(Box3F(3.9f, 3.9f, -0.3f, 4.1f, 4.1f, -0.2f), hulls.data(), count));
  InteriorConvex convex;
  convex.interior = in;
  convex.hullIndex = hulls[0];
  const Interior::ConvexHull &h = in->convexHulls[hulls[0]];
  // The convex is filled in by hand here, so its box has to be copied from the hull's own bounds.
  convex.box = Box3F(h.minX, h.minY, h.minZ, h.maxX, h.maxY, h.maxZ);
  EXPECT_FLOAT_EQ(convex.support(Point3F(1, 1, 1)).z, h.maxZ);
  EXPECT_FLOAT_EQ(convex.support(Point3F(-1, -1, -1)).x, h.minX);
  // A tie: the earlier point wins.
  U32 tied = convex.supportIndex(Point3F(0, 0, 1));
  // The four top corners are equally far along +z. Points listed before the chosen one must all be
  // lower, or an earlier corner of the tie was passed over. The index counts from hullStart.
  for (U32 i = 0; i < tied; i++)
    EXPECT_LT(in->points[in->hullIndices[h.hullStart + i]].point.z, h.maxZ);

  ConvexFeature feature;
  // Towards (1, 1, 1) one corner is furthest. Its three faces touch every corner but the opposite
  // one, 8 - 1 = 7, and every edge but the three meeting there, 12 - 3 = 9.
  convex.getFeatures(MatrixF(true), Point3F(1, 1, 1), &feature);
  EXPECT_EQ(feature.mVertexList.size(), 7u); // the corner and its three faces' other corners
  EXPECT_EQ(feature.mEdgeList.size(), 9u);
  EXPECT_EQ(feature.mFaceList.size(), 6u); // three quads as fan triangles
  for (const auto &f : feature.mFaceList)
    EXPECT_NEAR(f.normal.len(), 1.0f, 1e-4f);

  ConcretePolyList list;
  convex.getPolyList(&list);
  // Here the sides stay whole, one polygon each, and share their corners: 8 vertices rather than 6
  // * 4 = 24.
  EXPECT_EQ(list.mPolyList.size(), 6u);
  EXPECT_EQ(list.mVertexList.size(), 8u);
  // With no rotation or offset, only the scale acts on the box, so its bounds double.
  Box3F world = convex.getTransformedBox(MatrixF(true), Point3F(2, 2, 2));
  EXPECT_FLOAT_EQ(world.max.x, h.maxX * 2);
}

} // namespace
