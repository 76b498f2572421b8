// The zodiac renderer's bookkeeping: which zodiacs reach a terrain square
// (the mask narrowing), the texture coordinates of the triangles it is
// handed, the list limits and the triangle runs. No drawing here; the
// terrain frame test draws a zodiac.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/frameAllocator.h"
#include "dgl/gTexManager.h"
#include "vfx/vfx.h"
#include "vfx/vfxZodiac.h"

namespace {

const TextureHandle gNoTexture;
constexpr U32 OnTerrain = vfxZodiacRenderer::ShowOnTerrain;
constexpr U32 OnBoth = vfxZodiacRenderer::ShowOnTerrain | vfxZodiacRenderer::ShowOnInteriors;

class Zodiacs : public ::testing::Test {
protected:
  void SetUp() override
  {
    FrameAllocator::init(1 << 20);
    vfxZodiacRenderer::clearZodiacs();
  }
  void TearDown() override
  {
    vfxZodiacRenderer::clearZodiacs();
    FrameAllocator::destroy();
  }
  // Prepares a block at the origin with square size 4 and narrows a full
  // mask to the square.
  U32 narrow(U32 level, S32 x, S32 y)
  {
    U32 mask[vfxZodiacRenderer::MaskWords] = {};
    for (U32 i = 0; i < vfxZodiacRenderer::getTerrainZodiacCount(); ++i)
      mask[i >> 5] |= 1u << (i & 31);
    vfxZodiacRenderer::cullTerrainSquare(level, x, y, mask);
    return mask[0];
  }
};

TEST_F(Zodiacs, ASquareKeepsTheZodiacsWhoseCircleReachesIt)
{
  // The square of level 2 at grid (10, 10) spans world 40-56 on each axis.
  struct Case {
    Point3F centre;
    F32 radius;
    bool kept;
  } cases[] = {
      {{48, 48, 0}, 1, true},          // inside
      {{30, 48, 0}, 10, true},         // left of it, just touching (distance 10)
      {{30, 48, 0}, 9.999f, false},    // a hair short
      {{66, 48, 0}, 10, true},         // right, touching
      {{48, 30, 100}, 10, true},       // below in y; height does not count
      {{37, 37, 0}, 4.2427f, true},    // off the corner: distance 3 * sqrt 2
      {{37, 37, 0}, 4.2f, false},
      {{200, 200, 0}, 50, false},
  };
  for (const Case &c : cases)
    vfxZodiacRenderer::addZodiac(c.centre, c.radius, ColorF(1, 1, 1, 1), 0.0f, gNoTexture, OnTerrain);
  vfxZodiacRenderer::prepTerrainBlock(MatrixF(true), 4, Point2F(0, 0));
  const U32 mask = narrow(2, 10, 10);
  for (U32 i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    EXPECT_EQ((mask >> i) & 1, cases[i].kept ? 1u : 0u) << "zodiac " << i;
}

TEST_F(Zodiacs, TheBlockTransformAndOriginPlaceTheSquares)
{
  // A zodiac at world (-500, -500) over a block whose terrain space starts
  // at world (-512, -512): it lies in square (3, 3), not (0, 0).
  vfxZodiacRenderer::addZodiac({-500, -500, 0}, 1, ColorF(1, 1, 1, 1), 0.0f, gNoTexture, OnTerrain);
  MatrixF worldToTerrain(true);
  worldToTerrain.setColumn(3, Point3F(512, 512, 0));
  vfxZodiacRenderer::prepTerrainBlock(worldToTerrain, 4, Point2F(0, 0));
  EXPECT_EQ(narrow(0, 3, 3), 1u);
  EXPECT_EQ(narrow(0, 0, 0), 0u);
  // A larger square size, and an origin that moves the squares by one.
  vfxZodiacRenderer::prepTerrainBlock(worldToTerrain, 8, Point2F(-8, -8));
  EXPECT_EQ(narrow(0, 2, 2), 1u); // spans 8-16
  EXPECT_EQ(narrow(0, 1, 1), 0u);
}

TEST_F(Zodiacs, MasksNarrowPastTheFirstWord)
{
  // Zodiac 40 (word 1) is the only one near the square.
  for (U32 i = 0; i < 41; ++i)
    vfxZodiacRenderer::addZodiac(i == 40 ? Point3F(2, 2, 0) : Point3F(900, 900, 0), 1, ColorF(1, 1, 1, 1), 0.0f,
                                 gNoTexture, OnTerrain);
  vfxZodiacRenderer::prepTerrainBlock(MatrixF(true), 4, Point2F(0, 0));
  U32 mask[vfxZodiacRenderer::MaskWords] = {~0u, 0x1FFu};
  vfxZodiacRenderer::cullTerrainSquare(1, 0, 0, mask);
  EXPECT_EQ(mask[0], 0u);
  EXPECT_EQ(mask[1], 1u << 8);
  // Bits of zodiacs that do not exist are cleared too.
  U32 stray[vfxZodiacRenderer::MaskWords] = {0, 1u << 20, 1u << 3};
  vfxZodiacRenderer::cullTerrainSquare(1, 0, 0, stray);
  EXPECT_EQ(stray[1], 0u);
  EXPECT_EQ(stray[2], 1u << 3) << "words past the zodiac count are left alone";
}

TEST_F(Zodiacs, TrianglesMapTheTextureSquareAroundTheCentre)
{
  // Radius 2 at (10, 20); one zodiac unturned, one turned by 90 degrees.
  vfxZodiacRenderer::addZodiac({10, 20, 0}, 2, ColorF(1, 0.5f, 0, 0.25f), 0.0f, gNoTexture, OnTerrain);
  vfxZodiacRenderer::addZodiac({10, 20, 0}, 2, ColorF(1, 1, 1, 1), 90.0f, gNoTexture, OnTerrain | 1);
  vfxZodiacRenderer::prepTerrainBlock(MatrixF(true), 4, Point2F(0, 0));
  const Point3F centre(10, 20, 3), east(12, 20, 3), north(10, 22, 3);
  vfxZodiacRenderer::allocTerrainTriangles(2);
  vfxZodiacRenderer::addTerrainTriangle(centre, east, north, 0);
  vfxZodiacRenderer::addTerrainTriangle(centre, east, north, 1);
  const vfxZodiacRenderer::TerrainTriangle *t = vfxZodiacRenderer::getTerrainTriangles();
  ASSERT_NE(t, nullptr);
  struct UV {
    F32 u, v;
  };
  const UV unturned[3] = {{0.5f, 0.5f}, {1.0f, 0.5f}, {0.5f, 0.0f}};
  const UV turned[3] = {{0.5f, 0.5f}, {0.5f, 0.0f}, {0.0f, 0.5f}};
  for (U32 i = 0; i < 3; ++i) {
    EXPECT_NEAR(t->vertices[i].u, unturned[i].u, 1e-5f) << i;
    EXPECT_NEAR(t->vertices[i].v, unturned[i].v, 1e-5f) << i;
    EXPECT_EQ(t->vertices[i].position.z, 3.0f);
  }
  EXPECT_EQ(t->color.red, 255);
  EXPECT_EQ(t->color.green, 128);
  EXPECT_EQ(t->color.alpha, 64);
  t = t->next;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->flags & vfxZodiacRenderer::BlendMask, 1u);
  for (U32 i = 0; i < 3; ++i) {
    EXPECT_NEAR(t->vertices[i].u, turned[i].u, 1e-5f) << i;
    EXPECT_NEAR(t->vertices[i].v, turned[i].v, 1e-5f) << i;
  }
  EXPECT_EQ(t->next, nullptr);
}

TEST_F(Zodiacs, TrianglesBeyondTheirRoomAreDroppedAndRunsChainInOrder)
{
  vfxZodiacRenderer::addZodiac({0, 0, 0}, 1, ColorF(1, 1, 1, 1), 0.0f, gNoTexture, OnTerrain);
  vfxZodiacRenderer::prepTerrainBlock(MatrixF(true), 4, Point2F(0, 0));
  const Point3F a(0, 0, 0), b(1, 0, 0);
  vfxZodiacRenderer::addTerrainTriangle(a, b, Point3F(0, 0, 9), 0); // no room yet
  vfxZodiacRenderer::allocTerrainTriangles(1);
  vfxZodiacRenderer::addTerrainTriangle(a, b, Point3F(0, 0, 1), 0);
  vfxZodiacRenderer::addTerrainTriangle(a, b, Point3F(0, 0, 9), 0); // full
  vfxZodiacRenderer::allocTerrainTriangles(2);
  vfxZodiacRenderer::addTerrainTriangle(a, b, Point3F(0, 0, 2), 0); // one of two used
  vfxZodiacRenderer::allocTerrainTriangles(0);
  vfxZodiacRenderer::addTerrainTriangle(a, b, Point3F(0, 0, 9), 0);
  vfxZodiacRenderer::allocTerrainTriangles(1);
  vfxZodiacRenderer::addTerrainTriangle(a, b, Point3F(0, 0, 3), 0);
  std::vector<F32> order;
  for (const auto *t = vfxZodiacRenderer::getTerrainTriangles(); t; t = t->next)
    order.push_back(t->vertices[2].position.z);
  EXPECT_EQ(order, (std::vector<F32>{1, 2, 3}));
  // The next block starts empty.
  vfxZodiacRenderer::prepTerrainBlock(MatrixF(true), 4, Point2F(0, 0));
  EXPECT_EQ(vfxZodiacRenderer::getTerrainTriangles(), nullptr);
}

TEST_F(Zodiacs, ListsHoldAtMost1024AndTheClientFrameEmptiesThem)
{
  for (U32 i = 0; i < 1024; ++i)
    vfxZodiacRenderer::addZodiac({0, 0, 0}, 1, ColorF(1, 1, 1, 1), 0.0f, gNoTexture, OnTerrain);
  vfxZodiacRenderer::addZodiac({0, 0, 0}, 1, ColorF(1, 1, 1, 1), 0.0f, gNoTexture, OnBoth);
  EXPECT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 1024u);
  vfxZodiacRenderer::addZodiac({0, 0, 0}, 1, ColorF(1, 1, 1, 1), 0.0f, gNoTexture, 0); // shown nowhere
  EXPECT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 1024u);
  vfx::advanceClient();
  EXPECT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 0u);
  vfxZodiacRenderer::addZodiac({0, 0, 0}, 1, ColorF(1, 1, 1, 1), 0.0f, gNoTexture,
                               vfxZodiacRenderer::ShowOnInteriors);
  EXPECT_EQ(vfxZodiacRenderer::getTerrainZodiacCount(), 0u);
}

} // namespace

namespace {

using Z = vfxZodiacRenderer;

struct InteriorFixture {
  Z::InteriorPlane planes[4] = {{0, 0, 1, 0}, {0.01f, 0, 0.99f, 0}, {1, 0, 0, 0}, {0, 0, 1, -5}};
  Z::InteriorSurface surfaces[4] = {{0, 3, 0}, {0, 3, 1}, {0, 3, 2}, {0, 3, 3 | 0x8000}};
  F32 points[3][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
  U32 windings[3] = {0, 1, 2};
  Z::InteriorTables tables() const
  {
    return {planes, surfaces, 4, reinterpret_cast<const U8 *>(points), windings, nullptr, nullptr};
  }
};

TEST(InteriorZodiacs, SurfacesAreFilteredByTheirPlanes)
{
  InteriorFixture f;
  const Z::InteriorTables t = f.tables();
  const Point3F centre(0, 0, 1);
  struct {
    U32 flags;
    bool shown[4];
  } cases[] = {
    {0, {true, true, true, true}},
    {Z::InteriorHorizontalOnly, {true, false, false, true}},
    {Z::InteriorIgnoreVertical, {true, true, false, true}},
    // The plane 0 0 1 -5 (bit 15 of its index cleared) has the centre behind it.
    {Z::InteriorIgnoreBackfaces, {true, true, true, false}},
  };
  for (const auto &c : cases)
    for (U32 s = 0; s < 4; ++s)
      EXPECT_EQ(Z::interiorSurfaceShown(t, s, c.flags, centre), c.shown[s]) << c.flags << " surface " << s;
}

TEST(InteriorZodiacs, TextureCoordinatesLayTheSquareRoundTheCentre)
{
  struct {
    Point3F p;
    F32 u, v;
  } cases[] = {{{5, 5, 0}, 0.5f, 0.5f}, {{7, 5, 0}, 1.0f, 0.5f}, {{5, 7, 0}, 0.5f, 0.0f}, {{3, 3, 0}, 0.0f, 1.0f}};
  for (const auto &c : cases) {
    F32 u, v;
    Z::zodiacTexCoord(c.p, Point3F(5, 5, 0), 2, 1, 0, u, v);
    EXPECT_NEAR(u, c.u, 1e-6f);
    EXPECT_NEAR(v, c.v, 1e-6f);
  }
}

Box3F gAskedBox;
U32 gAsked = 0;
bool recordBox(const void *, const Box3F &box, U32 *, U32 &count)
{
  gAskedBox = box;
  ++gAsked;
  count = 0;
  return false;
}

TEST(InteriorZodiacs, AScaledInteriorTestsTheUnscaledRadiusRoundTheScaledDownCentre)
{
  FrameAllocator::init(1 << 16);
  Z::clearZodiacs();
  Z::addZodiac({10, 10, 4}, 1, ColorF(1, 1, 1, 1), 0.0f, gNoTexture, Z::ShowOnInteriors);
  Z::addZodiac({500, 500, 0}, 1, ColorF(1, 1, 1, 1), 0.0f, gNoTexture, Z::ShowOnInteriors); // outside the box
  InteriorFixture f;
  Z::InteriorTables t = f.tables();
  t.collectSurfacesInBox = recordBox;
  gAsked = 0;
  Z::renderInteriorZodiacs(t, MatrixF(true), Point3F(2, 2, 2), Box3F(0, 0, 0, 20, 20, 20));
  ASSERT_EQ(gAsked, 1u);
  EXPECT_EQ(gAskedBox.min, Point3F(4, 4, 1));
  EXPECT_EQ(gAskedBox.max, Point3F(6, 6, 3));
  EXPECT_EQ(FrameAllocator::getWaterMark(), 0u) << "the surface list's room is given back";
  Z::clearZodiacs();
  FrameAllocator::destroy();
}

} // namespace
