// The ground light: light-map and vertex-colour samples worked out by hand,
// and the colour handed out moving toward a new sample after a move.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/collision.h"
#include "platform/platform.h"
#include "sceneTestUtil.h"
#include "sim/groundLight.h"

namespace {

// A 512 x 512 light map: texel (x, y) from a function of the test.
struct LightMap {
  // A plain function pointer is enough because the lambdas in the cases capture nothing.
  ColorI (*at)(U32 x, U32 y);
};
// The sampler hands its map pointer back untouched, so the test can pass its own struct through it
// and cast it back here.
ColorI readTexel(void *map, U32 x, U32 y) { return static_cast<LightMap *>(map)->at(x, y); }

TEST(GroundLight, TerrainSampleIsBilinearOverTheLightMap)
{
  struct Case {
    const char *name;
    ColorI (*at)(U32, U32);
    Point3F c;
    ColorF want;
  };
  // A texel is 4 units wide and its value sits at its lower corner. For x = 2 that gives 2 / 4 =
  // 0.5, half of column 0 and half of column 1; for y = 1 it gives 0.25 of row 1. For x = -4 the
  // column is -1, which wraps to 511.
  const Case cases[] = {
      {"31 is full light", [](U32, U32) { return ColorI(31, 31, 31); }, {100, 100, 0}, {1, 1, 1, 1}},
      {"above 31 clamps", [](U32, U32) { return ColorI(62, 0, 93); }, {3, 3, 0}, {1, 0, 1, 1}},
      // Squares of 8 units: a texel covers 4; halfway between column 0 (dark) and column 1 (lit).
      {"halfway along x", [](U32 x, U32) { return x == 1 ? ColorI(31, 31, 31) : ColorI(0, 0, 0); }, {2, 0, 0},
       {0.5f, 0.5f, 0.5f, 1}},
      {"a quarter along y", [](U32, U32 y) { return y == 1 ? ColorI(0, 31, 0) : ColorI(0, 0, 0); }, {0, 1, 0},
       {0, 0.25f, 0, 1}},
      // Left of the origin the map wraps: column 511 is lit.
      {"wraps left of the origin", [](U32 x, U32) { return x == 511 ? ColorI(31, 0, 0) : ColorI(0, 0, 0); },
       {-4, 0, 0}, {1, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    LightMap map{c.at};
    const ColorF got = GroundLight::terrainSample(8.0f, Point3F(0, 0, 0), c.c, readTexel, &map);
    EXPECT_NEAR(got.red, c.want.red, 1e-5f) << c.name;
    EXPECT_NEAR(got.green, c.want.green, 1e-5f) << c.name;
    EXPECT_NEAR(got.blue, c.want.blue, 1e-5f) << c.name;
    EXPECT_NEAR(got.alpha, 1.0f, 1e-5f) << c.name;
  }
}

TEST(GroundLight, SurfaceWindingsMakeAStrip)
{
  // Room for the largest case: six vertices make four triangles of three indices each.
  U32 indices[12];
  // Two vertices make no triangle, so the count must come out as 0 and not wrap below zero.
  EXPECT_EQ(GroundLight::stripTriangles(2, indices), 0u);
  ASSERT_EQ(GroundLight::stripTriangles(4, indices), 2u);
  // A strip of n vertices gives n - 2 triangles. Every second one has its first two corners
  // swapped, 2 1 3 instead of 1 2 3, so that all of them face the same way.
  EXPECT_EQ(std::vector<U32>(indices, indices + 6), (std::vector<U32>{0, 1, 2, 2, 1, 3}));
  ASSERT_EQ(GroundLight::stripTriangles(6, indices), 4u);
  EXPECT_EQ(std::vector<U32>(indices + 6, indices + 12), (std::vector<U32>{2, 3, 4, 4, 3, 5}));
}

TEST(GroundLight, InteriorSampleInterpolatesTheVertexColours)
{
  // A floor square at z 0 as a strip: (0,0) (0,10) (10,0) (10,10); normal up.
  const Point3F vertices[4] = {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, {10, 10, 0}};
  // Red follows x and green follows y, while blue is set only at the last corner and so shows
  // which triangle was used. Point (2, 2) lies in triangle 0 1 2 with weights 0.6, 0.2, 0.2 and
  // gets no blue. Point (8, 8) lies in triangle 2 1 3 with weights 0.2, 0.2, 0.6, which gives red
  // 0.2 + 0.6 = 0.8 and blue 0.6.
  const ColorF colors[4] = {{0, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}, {1, 1, 1, 1}};
  const Point3F up(0, 0, 1);
  struct Case {
    Point3F p;
    bool found;
    ColorF want;
  };
  const Case cases[] = {
      {{2, 2, 0}, true, {0.2f, 0.2f, 0, 1}},
      {{0, 5, 0}, true, {0, 0.5f, 0, 1}}, // on an edge counts as inside
      {{8, 8, 0}, true, {0.8f, 0.8f, 0.6f, 1}},
      {{12, 5, 0}, false, {}},
  };
  for (const Case &c : cases) {
    // No expected colour contains 9, so a call that reports success without writing the colour
    // fails the checks below.
    ColorF got(9, 9, 9, 9);
    ASSERT_EQ(GroundLight::interiorSample(vertices, colors, 4, up, c.p, got), c.found) << c.p.x << " " << c.p.y;
    if (!c.found)
      continue;
    EXPECT_NEAR(got.red, c.want.red, 1e-4f) << c.p.x << " " << c.p.y;
    EXPECT_NEAR(got.green, c.want.green, 1e-4f) << c.p.x << " " << c.p.y;
    EXPECT_NEAR(got.blue, c.want.blue, 1e-4f) << c.p.x << " " << c.p.y;
  }
}

// Flat ground at z 0 that answers ray casts, as a terrain would.
class TestGround : public SceneObject {
  typedef SceneObject Parent;

public:
  TestGround()
  {
    mTypeMask = 0x20;
    // The top of the box is the ground plane at z 0.
    mObjBox = Box3F(-1000, -1000, -1, 1000, 1000, 0);
  }
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override
  {
    // Only rays that go down through z 0 hit. The last test catches a ray lying in the plane,
    // where both heights are 0 and the division below would be 0 / 0.
    if (start.z < 0 || end.z > 0 || start.z == end.z)
      return false;
    // The hit is given as a fraction of the ray: from z 3 to z -1 it is 3 / 4 = 0.75.
    info->t = start.z / (start.z - end.z);
    info->object = this;
    info->normal.set(0, 0, 1);
    return true;
  }
};

// The hook is a plain function without a context argument, so the colour it returns has to be a
// global that the tests change between samples.
ColorF gGroundColor;
bool groundSample(SceneObject *, const Point3F &, ColorF &out)
{
  out = gGroundColor;
  return true;
}

class GroundLightObject : public SceneGraphTest {
protected:
  void SetUp() override
  {
    SceneGraphTest::SetUp();
    // The hooks are shared by the whole program, so TearDown puts the default ones back before the
    // next test.
    groundLightHooks().terrainSample = groundSample;
    TestGround *ground = add<TestGround>(true);
    ground->setTransform(MatrixF(true));
    addToScene(ground);
  }
  void TearDown() override
  {
    groundLightHooks() = GroundLightHooks();
    SceneGraphTest::TearDown();
  }
  void moveTo(TestSceneObject *object, const Point3F &p) { object->place(p, 1); }
};

TEST_F(GroundLightObject, MovesTowardANewSampleAtTheBlendRate)
{
  TestSceneObject *walker = add<TestSceneObject>(true);
  addToScene(walker);
  // Blue is 0.25 in the first two samples, so it must stay still while red and green move.
  gGroundColor = ColorF(1, 0, 0.25f, 1);
  moveTo(walker, Point3F(5, 5, 3));
  ColorF out;
  walker->sampleGroundLight(out);
  EXPECT_FLOAT_EQ(out.red, 1.0f) << "the first valid sample is handed out at once";
  EXPECT_FLOAT_EQ(out.blue, 0.25f);

  gGroundColor = ColorF(0, 1, 0.25f, 1);
  moveTo(walker, Point3F(50, 5, 3));
  // 100 ms at 0.002 per ms allows a step of 0.2, which takes red from 1 to 0.8 and green from 0 to
  // 0.2.
  Platform::advanceTime(100);
  walker->sampleGroundLight(out);
  EXPECT_NEAR(out.red, 0.8f, 1e-5f) << "0.002 per millisecond";
  EXPECT_NEAR(out.green, 0.2f, 1e-5f);
  EXPECT_FLOAT_EQ(out.blue, 0.25f);
  // The step would now be 2.0, far more than the 0.8 still to go, so the blend has to stop at the
  // target instead of passing it.
  Platform::advanceTime(1000);
  walker->sampleGroundLight(out);
  EXPECT_FLOAT_EQ(out.red, 0.0f) << "it stops at the target";
  EXPECT_FLOAT_EQ(out.green, 1.0f);

  // More than 100 units up there is no sample: the colour stays.
  gGroundColor = ColorF(0, 0, 1, 1);
  // Had this blue ground been sampled, 100 ms would have raised blue to 0.45 and lowered green to
  // 0.8.
  moveTo(walker, Point3F(50, 5, 150));
  Platform::advanceTime(100);
  walker->sampleGroundLight(out);
  EXPECT_FLOAT_EQ(out.green, 1.0f);
  EXPECT_FLOAT_EQ(out.blue, 0.25f);
  // Sampling must leave the object's collision enabled, also on this path where no ground was
  // found.
  EXPECT_TRUE(walker->isCollisionEnabled());
}

TEST_F(GroundLightObject, ServerObjectsKeepTheirStartingColour)
{
  TestSceneObject *server = add<TestSceneObject>(false);
  addToScene(server);
  // White differs from the starting grey, so a sample that reached the server object would show as
  // red above 0.5.
  gGroundColor = ColorF(1, 1, 1, 1);
  moveTo(server, Point3F(0, 0, 3));
  ColorF out;
  server->sampleGroundLight(out);
  EXPECT_FLOAT_EQ(out.red, 0.5f);
  EXPECT_FLOAT_EQ(out.alpha, 1.0f);
}

} // namespace
