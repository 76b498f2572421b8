// kvinterior's compiler on small maps: zones without portals, portal brushes
// that separate nothing, collision brushes and the geometry scale, the zones
// a face reaches and the light slots of a lamp, which lights only the faces
// turned to it in its own zone.
#include "interiorTestUtil.h"

#include <algorithm>
#include <cmath>

#include "collision/collision.h"

using namespace interiortest;

namespace {

// A closed box room: walls 16 thick around 0..256 x 0..256 x 0..128.
std::string closedRoom()
{
  return boxBrush(-16, -16, -16, 272, 272, 0) + boxBrush(-16, -16, 128, 272, 272, 144) +
         boxBrush(-16, -16, 0, 0, 272, 128) + boxBrush(256, -16, 0, 272, 272, 128) +
         boxBrush(0, -16, 0, 256, 0, 128) + boxBrush(0, 256, 0, 256, 272, 128);
}

TEST(InteriorCompiler, AClosedRoomIsAZoneOfItsOwn)
{
  initCore();
  auto res = compile(worldspawn(closedRoom()));
  ASSERT_TRUE(res);
  const Interior &in = *res->detailLevels[0];
  ASSERT_EQ(in.zones.size(), 2u);
  EXPECT_EQ(in.getZoneForPoint(Point3F(128, 128, 64)), 1);
  EXPECT_EQ(in.getZoneForPoint(Point3F(-100, 128, 64)), 0);
  EXPECT_TRUE(in.portals.empty());
  // The six inner faces are in zone 1; the outer ones are seen from outside.
  EXPECT_EQ(in.zones[1].surfaceCount, 6);
  for (U32 i = 0; i < in.zones[0].surfaceCount; i++)
    EXPECT_TRUE(in.surfaces[in.zoneSurfaces[in.zones[0].surfaceStart + i]].surfaceFlags &
                Interior::SurfaceOutsideVisible);
  EXPECT_EQ(in.convexHulls.size(), 6u);
  U8 marks[2] = {0, 0};
  EXPECT_FALSE(in.scopeZones(1, Point3F(128, 128, 64), marks));
  EXPECT_EQ(marks[1], 1);
}

TEST(InteriorCompiler, PortalsThatSeparateNothingAreLeftOutWithAWarning)
{
  initCore();
  ConsoleRecorder console;
  auto res = compile(worldspawn(closedRoom()) + "{\n\"classname\" \"portal\"\n" + boxBrush(100, 100, 0, 110, 150, 64) + "}\n");
  ASSERT_TRUE(res);
  EXPECT_TRUE(res->detailLevels[0]->portals.empty());
  EXPECT_TRUE(console.mentions("does not stand between two zones"));
}

TEST(InteriorCompiler, CollisionBrushesAndTheGeometryScale)
{
  initCore();
  std::string text = worldspawn(boxBrush(0, 0, 0, 64, 64, 64), "\"geometry_scale\" \"32\"\n") +
                     "{\n\"classname\" \"collision\"\n" + boxBrush(128, 0, 0, 192, 64, 64, "stone") + "}\n";
  auto res = compile(text);
  ASSERT_TRUE(res);
  Interior &in = *res->detailLevels[0];
  EXPECT_EQ(in.surfaces.size(), 6u);
  EXPECT_EQ(in.nullSurfaces.size(), 6u);
  EXPECT_EQ(in.convexHulls.size(), 2u);
  EXPECT_FLOAT_EQ(in.boundingBox.max.x, 6.0f);
  RayHit hit;
  ASSERT_TRUE(in.castRay(Point3F(5, 1, 3), Point3F(5, 1, -3), &hit)); // onto the collision brush
  EXPECT_FLOAT_EQ(hit.point.z, 2.0f);
  EXPECT_EQ(hit.face, -1);
  ASSERT_TRUE(in.castRay(Point3F(1, 1, 3), Point3F(1, 1, -3), &hit));
  EXPECT_GE(hit.face, 0);

  // The second collision set holds the collision brush alone, on lists of
  // its own, and comes back from the file whole.
  auto back = fromBytes(toBytes(*res));
  ASSERT_TRUE(back);
  const Interior &read = *back->detailLevels[0];
  ASSERT_TRUE(read.hasSecondaryCollision);
  const Interior::CollisionSet &c = read.secondaryCollision;
  ASSERT_EQ(c.convexHulls.size(), 1u);
  EXPECT_EQ(c.points.size(), 8u);
  EXPECT_EQ(c.nullSurfaces.size(), 6u);
  const Interior::ConvexHull &h = c.convexHulls[0];
  EXPECT_FLOAT_EQ(h.minX, 4.0f);
  EXPECT_FLOAT_EQ(h.maxX, 6.0f);
  EXPECT_FLOAT_EQ(h.maxZ, 2.0f);
  ASSERT_EQ(h.surfaceCount, 6u);
  for (U32 i = 0; i < h.hullCount; i++) {
    const Point3F &p = c.points[c.hullIndices[h.hullStart + i]];
    EXPECT_TRUE(p.x >= 4 && p.x <= 6 && p.y >= 0 && p.y <= 2 && p.z >= 0 && p.z <= 2);
  }
  for (U32 i = 0; i < h.surfaceCount; i++) {
    const U32 ref = c.hullSurfaceIndices[h.surfaceStart + i];
    ASSERT_TRUE(ref & Interior::NullSurfaceFlag);
    const Interior::NullSurface &ns = c.nullSurfaces[ref & ~Interior::NullSurfaceFlag];
    EXPECT_EQ(ns.windingCount, 4u);
    // Every corner of the face lies on its plane.
    const PlaneF &plane = c.planes[ns.planeIndex & 0x7FFF];
    for (U32 k = 0; k < ns.windingCount; k++)
      EXPECT_NEAR(std::fabs(plane.distToPlane(c.points[c.windings[ns.windingStart + k]])), 0.0f, 1e-4f);
  }
  // Without collision brushes there is none.
  auto plain = compile(worldspawn(boxBrush(0, 0, 0, 64, 64, 64)));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(fromBytes(toBytes(*plain))->detailLevels[0]->hasSecondaryCollision);
}

} // namespace

namespace {

// Two rooms joined by a doorway with a portal (room A x 0..256, room B x
// 272..512); the floor, the ceiling and the north and south walls run
// through both; a block stands against the middle of room B's east wall; a
// lamp in room A.
std::string twoRooms()
{
  return worldspawn(boxBrush(-16, -16, -16, 528, 272, 0) + boxBrush(-16, -16, 128, 528, 272, 144) +
                    boxBrush(-16, -16, 0, 0, 272, 128) + boxBrush(512, -16, 0, 528, 272, 128) +
                    boxBrush(0, -16, 0, 512, 0, 128) + boxBrush(0, 256, 0, 512, 272, 128) +
                    boxBrush(256, 0, 0, 272, 96, 128) + boxBrush(256, 160, 0, 272, 256, 128) +
                    boxBrush(256, 96, 96, 272, 160, 128) + boxBrush(496, 112, 48, 512, 144, 80)) +
         "{\n\"classname\" \"portal\"\n" + boxBrush(256, 96, 0, 272, 160, 96) + "}\n" +
         "{\n\"classname\" \"light\"\n\"type\" \"AmbientLooping\"\n\"origin\" \"128 128 64\"\n\"radius\" \"300\"\n"
         "\"color1\" \"255 200 100\"\n\"color2\" \"100 80 40\"\n}\n";
}

// The surface on the plane through point with that normal.
S32 surfaceOn(const Interior &in, const Point3F &normal, const Point3F &point)
{
  for (U32 s = 0; s < in.surfaces.size(); s++) {
    const PlaneF p = in.getPlane(in.surfaces[s].planeIndex);
    if (mDot(Point3F(p.x, p.y, p.z), normal) > 0.99f && std::fabs(p.distToPlane(point)) < 0.01f)
      return S32(s);
  }
  return -1;
}

std::vector<U32> zonesOf(const Interior &in, S32 surface)
{
  std::vector<U32> zones;
  for (U32 z = 0; z < in.zones.size(); z++)
    for (U32 i = 0; i < in.zones[z].surfaceCount; i++)
      if (in.zoneSurfaces[in.zones[z].surfaceStart + i] == U16(surface))
        zones.push_back(z);
  return zones;
}

} // namespace

TEST(InteriorCompiler, AFaceIsInEveryZoneItReachesAndOneCoveredAtItsMiddleStillIs)
{
  initCore();
  auto res = compile(twoRooms());
  ASSERT_TRUE(res);
  const Interior &in = *res->detailLevels[0];
  const U32 a = U32(in.getZoneForPoint(Point3F(128, 128, 64))), b = U32(in.getZoneForPoint(Point3F(384, 128, 64)));
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  ASSERT_NE(a, b);
  struct Case {
    const char *what;
    Point3F normal, point;
    std::vector<U32> zones;
  } cases[] = {
      {"the floor under both rooms", {0, 0, 1}, {100, 100, 0}, {std::min(a, b), std::max(a, b)}},
      {"the ceiling over both", {0, 0, -1}, {100, 100, 128}, {std::min(a, b), std::max(a, b)}},
      {"room B's east wall, its middle behind the block", {-1, 0, 0}, {512, 50, 50}, {b}},
      {"room A's west wall", {1, 0, 0}, {0, 50, 50}, {a}},
      {"the west wall's outer face", {-1, 0, 0}, {-16, 50, 50}, {0}},
  };
  for (const Case &c : cases) {
    const S32 s = surfaceOn(in, c.normal, c.point);
    ASSERT_GE(s, 0) << c.what;
    EXPECT_EQ(zonesOf(in, s), c.zones) << c.what;
  }
  // Seen from outside: the outer face; the floor is mostly inside.
  EXPECT_TRUE(in.surfaces[surfaceOn(in, {-1, 0, 0}, {-16, 50, 50})].surfaceFlags & Interior::SurfaceOutsideVisible);
  EXPECT_FALSE(in.surfaces[surfaceOn(in, {0, 0, 1}, {100, 100, 0})].surfaceFlags & Interior::SurfaceOutsideVisible);
}

TEST(InteriorCompiler, ALampWritesOneSlotPerSurfaceItReachesInBothItsStates)
{
  initCore();
  auto res = compile(twoRooms());
  ASSERT_TRUE(res);
  const Interior &in = *res->detailLevels[0];
  ASSERT_EQ(in.animatedLights.size(), 1u);
  ASSERT_EQ(in.animatedLights[0].stateCount, 2u);
  U32 slots = 0;
  for (const Interior::Surface &s : in.surfaces) {
    EXPECT_EQ(s.lightSlotStart, slots) << "side by side";
    slots += s.lightSlotCount;
  }
  EXPECT_EQ(in.numLightStateEntries, slots);
  EXPECT_GT(slots, 0u);
  // Each state names every reached surface once, at that surface's slot.
  std::vector<U32> first(in.surfaces.size(), ~0u);
  for (U32 state = 0; state < 2; state++) {
    const Interior::LightState &ls = in.lightStates[in.animatedLights[0].stateIndex + state];
    EXPECT_EQ(ls.dataCount, slots);
    for (U32 k = 0; k < ls.dataCount; k++) {
      const Interior::LightStateData &d = in.stateData[ls.dataIndex + k];
      const Interior::Surface &s = in.surfaces[d.surfaceIndex];
      EXPECT_GE(d.lightStateIndex, s.lightSlotStart);
      EXPECT_LT(d.lightStateIndex, s.lightSlotStart + s.lightSlotCount);
      if (state == 0)
        first[d.surfaceIndex] = d.lightStateIndex;
      else
        EXPECT_EQ(d.lightStateIndex, first[d.surfaceIndex]) << "surface " << d.surfaceIndex;
    }
  }
}

TEST(InteriorCompiler, ALampLightsNoFarSideOfAWallNorTheNextRoom)
{
  initCore();
  auto res = compile(twoRooms());
  ASSERT_TRUE(res);
  const Interior &in = *res->detailLevels[0];
  struct Case {
    const char *what;
    Point3F normal, point;
    U32 slots;
  } cases[] = {
      {"room A's west wall, facing the lamp", {1, 0, 0}, {0, 50, 50}, 1},
      {"the doorway wall's side in room A", {-1, 0, 0}, {256, 50, 50}, 1},
      {"the west wall's outer face", {-1, 0, 0}, {-16, 50, 50}, 0},
      {"the doorway wall's side in room B", {1, 0, 0}, {272, 50, 50}, 0},
      {"the roof over room A", {0, 0, 1}, {100, 100, 144}, 0},
  };
  for (const Case &c : cases) {
    const S32 s = surfaceOn(in, c.normal, c.point);
    ASSERT_GE(s, 0) << c.what;
    EXPECT_EQ(in.surfaces[s].lightSlotCount, c.slots) << c.what;
  }
}
