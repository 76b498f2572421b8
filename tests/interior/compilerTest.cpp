// kvinterior's compiler on small maps: zones without portals, portal brushes
// that separate nothing, collision brushes and the geometry scale.
#include "interiorTestUtil.h"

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
}

} // namespace
