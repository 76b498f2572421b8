// Terrain ray casts: slanted and vertical rays, holes, and the block walk
// with and without tiling.
#include <gtest/gtest.h>

#include <cmath>

#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "terrain/terrData.h"
#include "terrain/zone.h"
#include "terrainTestUtil.h"

namespace {

// Casts rays at one flat terrain with a ramp and a single hole, and checks whether they hit, how
// far along they hit and with which surface normal. The fixture saves the ground to a file and has
// a block load it, so the rays meet loaded data and not the arrays filled here. Rays are given in
// the block's own space, with its corner at the origin and four units to a square. The table
// covers surface, hole, tiling and out-of-range cases, and the last two tests add the hole
// override and a long walk.
class TerrainRayCast : public TerrainTest {
protected:
  void SetUp() override
  {
    TerrainTest::SetUp();
    TerrainFile file;
    file.zones = new ZoneList;
    file.sizeX = file.sizeY = 255;
    file.materialNames[0] = StringTable->insert("grass");
    dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
    // Heights are stored in steps of 1/32 unit, so 10 units is 320.
    for (U16 &h : file.heightMap)
      h = 10 * 32; // flat at 10
    // A ramp over squares 100-101 in x: 10 up to 30 at x = 102.
    for (S32 y = 0; y < 256; ++y) {
      // Column 103 keeps its 10, so behind the ramp the ground drops from 30 back to 10 within
      // square 102.
      file.heightMap[TerrainFile::pointIndex(101, y)] = 20 * 32;
      file.heightMap[TerrainFile::pointIndex(102, y)] = 30 * 32;
    }
    file.buildSquareTree();
    const std::string path = outDir() + "/ray.ter";
    ASSERT_TRUE(file.save(path.c_str()));
    mBlock = new TerrainBlock;
    mBlock->setDataField(StringTable->insert("terrainFile"), nullptr, path.c_str());
    ASSERT_TRUE(mBlock->registerObject());
    Sim::getRootGroup()->addObject(mBlock);
    // A hole at square (50, 60).
    mBlock->emptySquareRuns().push_back((60 * 256 + 50) | 1 << 16);
    // A run keeps its first point in the low 16 bits and its length above them, here point 60 *
    // 256 + 50 = 15410 with length 1. Unpacking turns the runs into hole flags.
    ASSERT_TRUE(mBlock->unpackEmpties());
  }
  static Point3F at(F32 sx, F32 sy, F32 z) { return Point3F(sx * 4.0f, sy * 4.0f, z); }
  TerrainBlock *mBlock = nullptr;
};

TEST_F(TerrainRayCast, RaysHitTheSurfaceWhereTheyCrossIt)
{
  struct Case {
    const char *what;
    Point3F start, end;
    bool tile, hit;
    F32 t;
    Point3F normal;
  };
  const Point3F up(0, 0, 1);
  const Point3F ramp = Point3F(-10, 0, 4) / Point3F(-10, 0, 4).len(); // 10 units up over a 4-unit square
  // The level ray ends exactly on the ramp, where the ground is 15 at x = 100.5, so t = 1 still
  // counts as a hit. A slightly slanted ray passes the hole, while an exactly vertical one hits
  // there.
  const Case cases[] = {
      {"slanted onto flat ground", at(20.2f, 30.3f, 20), at(22.2f, 31.3f, 0), true, true, 0.5f, up},
      {"ending above the ground", at(20.2f, 30.3f, 20), at(22.2f, 31.3f, 15), true, false, 0, up},
      {"starting below the ground", at(20.2f, 30.3f, 5), at(22.2f, 31.3f, 0), true, false, 0, up},
      {"level over the ramp", at(99.5f, 40.5f, 15), at(100.5f, 40.5f, 15), true, true, 1.0f, ramp},
      {"down through a hole", at(50.2f, 60.5f, 20), at(50.8f, 60.5f, 0), true, false, 0, up},
      {"down next to the hole", at(51.2f, 60.5f, 20), at(51.8f, 60.5f, 0), true, true, 0.5f, up},
      {"vertical over the hole", at(50.5f, 60.5f, 20), at(50.5f, 60.5f, 0), true, true, 0.5f, up},
      {"vertical at the ramp", at(101.0f, 7.0f, 40), at(101.0f, 7.0f, 0), true, true, 0.5f, ramp},
      {"no direction", at(3, 3, 20), at(3, 3, 20), true, false, 0, up},
      // Along x from the block at the origin into the next one (local x past 1024).
      {"into the next block, tiling", Point3F(1000, 50, 20), Point3F(1100, 50, 0), true, true, 0.5f, up},
      {"into the next block, not tiling", Point3F(1000, 50, 20), Point3F(1100, 50, 0), false, false, 0, up},
      {"in the block behind the origin", Point3F(-30, 50, 20), Point3F(-10, 50, 0), true, true, 0.5f, up},
      {"a hole repeated outside the block collides", at(256 + 50.2f, 60.5f, 20), at(256 + 50.8f, 60.5f, 0), true,
       true, 0.5f, up},
      // Past a million units, or not finite: nothing is walked.
      {"far past the world", Point3F(4294967296.0f, 1, 1), Point3F(1, 1, 0), true, false, 0, up},
      {"huge both ends", Point3F(1e30f, 1e30f, 1e30f), Point3F(-1e30f, 1e30f, -1e30f), true, false, 0, up},
      {"not finite", Point3F(std::nanf(""), 1, 1), Point3F(1, 1, 0), true, false, 0, up},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one block, so tiling is set anew before each cast.
    mBlock->setTiling(c.tile);
    F32 t = -1;
    Point3F normal;
    ASSERT_EQ(mBlock->castRayTerrain(c.start, c.end, t, normal), c.hit);
    // After a miss, t and the normal are not compared; the table's values there are fillers.
    if (!c.hit)
      continue;
    EXPECT_NEAR(t, c.t, 1e-4f);
    EXPECT_NEAR(normal.x, c.normal.x, 1e-4f);
    EXPECT_NEAR(normal.y, c.normal.y, 1e-4f);
    EXPECT_NEAR(normal.z, c.normal.z, 1e-4f);
  }
}

TEST_F(TerrainRayCast, HolesCollideWhenAskedTo)
{
  F32 t;
  Point3F normal;
  EXPECT_TRUE(mBlock->castRayTerrain(at(50.2f, 60.5f, 20), at(50.8f, 60.5f, 0), t, normal, true));
  EXPECT_NEAR(t, 0.5f, 1e-4f);
}

TEST_F(TerrainRayCast, ALongLowRayFindsTheFirstRiseOnly)
{
  // From x square 10 to 200 at height 25: it meets the ramp between x = 101 and 102.
  F32 t;
  Point3F normal;
  // The ray is under the surface from 101.5 until the far slope falls through 25 at x = 102.25.
  // The answer must be the first crossing, t = 91.5 / 190, about 0.4816.
  ASSERT_TRUE(mBlock->castRayTerrain(at(10, 77.3f, 25), at(200, 77.3f, 25), t, normal));
  EXPECT_NEAR(10.0f + t * 190.0f, 101.5f, 1e-3f); // 20 at 101, 30 at 102
}

} // namespace
