// Terrain box queries: polygon lists under a box and the convex pieces of
// the squares, with holes, tiling and the height window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "core/dataChunker.h"
#include "core/stringTable.h"
#include "math/mSphere.h"
#include "terrain/terrData.h"
#include "terrainTestUtil.h"

namespace {

// The one square that SetUp turns into a hole; tests query it in place, and at x + 256, where it
// must not repeat.
constexpr S32 HoleX = 50, HoleY = 60;

// Defined in the second unnamed namespace below, which is the same namespace within this source.
// The default argument belongs to this declaration alone, so the definition must not repeat it.
bool solidAt(const CollisionTreeNode *node, const Point3F &p, S32 *material = nullptr);

class TerrainBoxQuery : public TerrainTest {
protected:
  void SetUp() override
  {
    TerrainTest::SetUp();
    // Heights are stored in steps of 1/32 world unit, so 10 * 32 = 320 reads back as 10.0, the
    // ground level most tests here expect.
    mBlock = addTerrain([](TerrainFile &file) {
      for (U16 &h : file.heightMap)
        h = 10 * 32;
      // Square (30, 30): corners 0 and 2 low; square (40, 30): corners 1 and 3 low.
      file.heightMap[TerrainFile::pointIndex(30, 30)] = 0;
      file.heightMap[TerrainFile::pointIndex(31, 31)] = 0;
      file.heightMap[TerrainFile::pointIndex(40, 31)] = 0;
      file.heightMap[TerrainFile::pointIndex(41, 30)] = 0;
    });
    // A fatal failure in SetUp keeps the test body from running, so the tests can use mBlock
    // without checking it for null.
    ASSERT_NE(mBlock, nullptr);
    // A run packs its first square in the low 16 bits and its length in the high ones: 60 * 256 +
    // 50 = 15410, with 1 << 16 for a single square. The list alone does nothing until
    // unpackEmpties applies it.
    mBlock->emptySquareRuns().push_back((HoleY * 256 + HoleX) | 1 << 16);
    ASSERT_TRUE(mBlock->unpackEmpties());
  }
  // World box over squares [x0, x1) x [y0, y1) between heights z0 and z1.
  Box3F squares(S32 x0, S32 y0, S32 x1, S32 y1, F32 z0 = 5.0f, F32 z1 = 15.0f) const
  {
    // The half-unit inset keeps the box off the neighbouring squares: 10 to 12 gives 40.5 to 47.5
    // from the origin, touching squares 10 and 11 only. The factor 4 is fixed, so this helper fits
    // just the tests that leave squareSize alone.
    const Point3F o = mBlock->getOrigin();
    return Box3F(o.x + x0 * 4.0f + 0.5f, o.y + y0 * 4.0f + 0.5f, z0, o.x + x1 * 4.0f - 0.5f,
                 o.y + y1 * 4.0f - 0.5f, z1);
  }
  std::vector<TerrainConvex *> pieces()
  {
    std::vector<TerrainConvex *> out;
    CollisionWorkingList &wl = mQuery.getWorkingList();
    // The working list is a ring whose head is the query's own entry, so the walk ends on coming
    // back to the head, and an empty list gives no turn at all. The cast holds because only
    // buildConvex of a terrain fills these queries.
    for (CollisionWorkingList *itr = wl.wLink[0]; itr != &wl; itr = itr->wLink[0])
      out.push_back(static_cast<TerrainConvex *>(itr->mConvex));
    return out;
  }
  // Overrides the cut of one level-0 square in place and keeps its other flags. Set means the
  // diagonal from corner 0 to corner 2, clear the one from 1 to 3.
  void setSplit(S32 x, S32 y, bool split)
  {
    TerrainSquare *sq = mBlock->getFile()->findSquare(0, x, y);
    sq->flags = split ? (sq->flags | TerrainSquare::SquareSplit) : (sq->flags & ~TerrainSquare::SquareSplit);
  }
  TerrainBlock *mBlock = nullptr;
  // A member and not a local, so that pieces live on between buildConvex calls and the list can
  // still be read after the block is deleted.
  Convex mQuery;
};

TEST_F(TerrainBoxQuery, PolyListSharesCornersAndKeysTriangles)
{
  ConcretePolyList list;
  // Two by two squares have 3 x 3 = 9 corners when neighbours share them, and two triangles each
  // make 8.
  EXPECT_TRUE(mBlock->buildPolyList(&list, squares(10, 20, 12, 22), SphereF()));
  EXPECT_EQ(list.mVertexList.size(), 9u);
  ASSERT_EQ(list.mPolyList.size(), 8u);
  const Point3F o = mBlock->getOrigin();
  for (const Point3F &p : list.mVertexList) {
    EXPECT_NEAR(p.z, 10.0f, 1e-4f);
    // The list holds whole squares, not parts clipped to the box: the box runs from 40.5 to 47.5,
    // the corners from 40 to 48.
    EXPECT_GE(p.x, o.x + 40.0f - 1e-3f);
    EXPECT_LE(p.x, o.x + 48.0f + 1e-3f);
  }
  // A set drops duplicates, so a size of 8 shows that no two triangles share a key.
  std::set<U32> keys;
  for (const ConcretePolyList::Poly &poly : list.mPolyList) {
    EXPECT_EQ(poly.vertexCount, 3u);
    EXPECT_EQ(poly.object, mBlock);
    EXPECT_NEAR(poly.plane.z, 1.0f, 1e-4f);
    keys.insert(poly.surfaceKey);
  }
  EXPECT_EQ(keys.size(), 8u);
  // A key is the square, x in the high half and y in the low, doubled, plus 0 or 1 for the
  // triangle. Square (10, 20) gives (655360 + 20) * 2 = 1310760 for its first triangle.
  EXPECT_TRUE(keys.count((10u << 16 | 20u) * 2));
  EXPECT_TRUE(keys.count((11u << 16 | 21u) * 2 + 1));
}

// Every corner of a polygon list has the height getHeight gives at it,
// bit for bit, whatever the block's square size (4, 2, 1, 3), and boxes
// reaching past the block, tiled.
TEST_F(TerrainBoxQuery, PolyListCornersHaveTheHeightsGetHeightGives)
{
  // A fixed seed gives the same rough ground on each run; the unsigned product wraps, which is
  // well defined.
  U32 seed = 12345;
  for (U16 &h : mBlock->getFile()->heightMap) {
    seed = seed * 1103515245u + 12345u;
    // Bits 12 to 27 fill the whole 16-bit range, so the highest ground is 65535 / 32, just under
    // 2048, and the boxes' top of 3000 clears it.
    h = U16(seed >> 12);
  }
  const Point3F o = mBlock->getOrigin();
  for (const char *size : {"4", "2", "1", "3"}) {
    mBlock->setDataField(StringTable->insert("squareSize"), nullptr, size);
    // The boxes stay the same in world units while the square size changes. With squares of 4 the
    // block is 1024 wide, so 1010 to 1040.5 crosses its far edge; with squares of 1 it is 256 wide
    // and the same box lies several repeats away.
    const struct {
      const char *what;
      Box3F box;
    } boxes[] = {
        {"inside", Box3F(o.x + 41.5f, o.y + 83.0f, 0.0f, o.x + 77.0f, o.y + 101.5f, 3000.0f)},
        {"before the block", Box3F(o.x - 30.5f, o.y - 13.0f, 0.0f, o.x + 9.0f, o.y + 6.5f, 3000.0f)},
        {"past the block", Box3F(o.x + 1010.0f, o.y + 2050.5f, 0.0f, o.x + 1040.5f, o.y + 2071.0f, 3000.0f)},
    };
    for (const auto &b : boxes) {
      SCOPED_TRACE(std::string("square size ") + size + ", " + b.what);
      ConcretePolyList list;
      EXPECT_TRUE(mBlock->buildPolyList(&list, b.box, SphereF()));
      // Without this check an empty list would let the loop below pass having compared nothing.
      ASSERT_FALSE(list.mVertexList.empty());
      // getHeight takes coordinates relative to the block, so the origin comes off first. The
      // comparison is exact on purpose: a tolerance would hide two queries that round differently.
      for (const Point3F &p : list.mVertexList)
        ASSERT_EQ(p.z, mBlock->getHeight(p.x - o.x, p.y - o.y)) << p.x << " " << p.y;
    }
  }
}

// The height of the triangle of a list under a world point, false when no
// triangle of the list lies under it.
bool surfaceAt(const ConcretePolyList &list, F32 x, F32 y, F32 &z)
{
  for (const ConcretePolyList::Poly &poly : list.mPolyList) {
    const Point3F &a = list.mVertexList[list.mIndexList[poly.vertexStart]];
    const Point3F &b = list.mVertexList[list.mIndexList[poly.vertexStart + 1]];
    const Point3F &c = list.mVertexList[list.mIndexList[poly.vertexStart + 2]];
    // Twice the signed area of p, q and the point seen from above; its sign tells on which side of
    // the edge p-q the point lies.
    auto side = [&](const Point3F &p, const Point3F &q) { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
    const F32 ab = side(a, b), bc = side(b, c), ca = side(c, a);
    // All three signs must agree, but either way round is accepted, so the winding of the triangle
    // does not matter. The small slack lets a point on a shared edge count as inside rather than
    // fall between two triangles.
    const bool inside = (ab >= -1e-3f && bc >= -1e-3f && ca >= -1e-3f) || (ab <= 1e-3f && bc <= 1e-3f && ca <= 1e-3f);
    // A triangle standing upright has no single height under a point, and its plane would make the
    // next line divide by nearly zero.
    if (inside && std::fabs(poly.plane.z) > 1e-6f) {
      // Solves the plane equation x * nx + y * ny + z * nz + d = 0 for z. When no triangle
      // matches, z keeps the caller's value.
      z = -(poly.plane.x * x + poly.plane.y * y + poly.plane.d) / poly.plane.z;
      return true;
    }
  }
  return false;
}

// The height, a slanted ray, the polygon list, the convex pieces and the
// collision tree find the ground at the same place whatever the square
// size (the town's terrain has squares of 2).
TEST_F(TerrainBoxQuery, EveryQueryFindsTheSameGround)
{
  U32 seed = 777;
  for (U16 &h : mBlock->getFile()->heightMap) {
    seed = seed * 1103515245u + 12345u;
    // Fourteen bits keep the ground below 16384 / 32 = 512 units.
    h = U16((seed >> 16) & 0x3fff);
  }
  // The square tree holds height bounds taken from the points, so it has to be rebuilt after the
  // heights are overwritten.
  mBlock->getFile()->buildSquareTree();
  const Point3F o = mBlock->getOrigin();
  for (const char *size : {"4", "2", "3"}) {
    mBlock->setDataField(StringTable->insert("squareSize"), nullptr, size);
    const F32 s = F32(std::atoi(size));
    EXPECT_EQ(mBlock->getSquareSize(), s);
    for (const Point2F p : {Point2F(41.3f, 83.7f), Point2F(100.9f, 20.2f), Point2F(301.5f, 211.1f)}) {
      SCOPED_TRACE(testing::Message() << "square size " << size << " at " << p.x << " " << p.y);
      const F32 h = mBlock->getHeight(p.x, p.y);
      // World space, unlike the ray and the tree points below, which are relative to the block. At
      // 0.2 wide, the box stays within one square for each point and size used here.
      const Box3F box(o.x + p.x - 0.1f, o.y + p.y - 0.1f, 0.0f, o.x + p.x + 0.1f, o.y + p.y + 0.1f, 3000.0f);

      F32 t;
      Point3F normal;
      const Point3F start(p.x - 0.2f, p.y - 0.1f, h + 5.0f), end(p.x + 0.2f, p.y + 0.1f, h - 5.0f);
      ASSERT_TRUE(mBlock->castRayTerrain(start, end, t, normal));
      const Point3F hit = start + (end - start) * t;
      // The ray moves sideways as it falls, so it lands a little away from p. The hit is therefore
      // compared with the height at its own x and y and not with h.
      EXPECT_NEAR(hit.z, mBlock->getHeight(hit.x, hit.y), 2e-2f);

      ConcretePolyList list;
      ASSERT_TRUE(mBlock->buildPolyList(&list, box, SphereF()));
      F32 z = 0.0f;
      EXPECT_TRUE(surfaceAt(list, o.x + p.x, o.y + p.y, z) && std::fabs(z - h) < 2e-2f) << z << " " << h;

      // A new query on each turn, so the list holds pieces of this box alone and none made with an
      // earlier square size.
      Convex query;
      mBlock->buildConvex(box, &query);
      CollisionWorkingList &wl = query.getWorkingList();
      bool found = false;
      for (CollisionWorkingList *itr = wl.wLink[0]; itr != &wl; itr = itr->wLink[0]) {
        TerrainConvex *piece = static_cast<TerrainConvex *>(itr->mConvex);
        // Each piece must be as wide as one square, which shows that the new square size reached
        // the pieces too.
        EXPECT_NEAR(piece->getWorldBox().max.x - piece->getWorldBox().min.x, s, 1e-3f);
        ConcretePolyList pieceList;
        piece->getPolyList(&pieceList);
        // A concave square comes as two halves and the point may lie over just one of them, so a
        // piece that misses is no failure; only finding none is.
        if (surfaceAt(pieceList, o.x + p.x, o.y + p.y, z)) {
          found = true;
          EXPECT_NEAR(z, h, 2e-2f);
        }
      }
      EXPECT_TRUE(found);

      // The tree is built with this chunker, so the chunker has to stay in scope while root is in
      // use.
      DataChunker chunker;
      const CollisionTreeNode *root = mBlock->buildCollisionTree(&chunker, box);
      ASSERT_NE(root, nullptr);
      // Testing 0.05 under and over the height pins the tree's surface to that narrow band.
      EXPECT_TRUE(solidAt(root, Point3F(p.x, p.y, h - 0.05f)));
      EXPECT_FALSE(solidAt(root, Point3F(p.x, p.y, h + 0.05f)));
    }
  }
}

TEST_F(TerrainBoxQuery, WideBoxesFillEveryRow)
{
  ConcretePolyList list;
  // 120 squares in one row have 121 corners on each of two lines, 242 in all, and 240 triangles.
  EXPECT_TRUE(mBlock->buildPolyList(&list, squares(60, 5, 180, 6), SphereF()));
  EXPECT_EQ(list.mVertexList.size(), 121u * 2);
  EXPECT_EQ(list.mPolyList.size(), 240u);
}

TEST_F(TerrainBoxQuery, BoxesOffTheSurfaceOrOverHolesFindNothing)
{
  // The ground in these squares lies at 10, so each of the first three height windows misses it
  // from one side.
  struct Case {
    const char *what;
    Box3F box;
  } cases[] = {
      {"below -0.5", squares(10, 10, 12, 12, -5.0f, -0.6f)},
      {"above the highest point", squares(10, 10, 12, 12, 10.5f, 20.0f)},
      {"between squares' heights", squares(10, 10, 12, 12, 11.0f, 12.0f)},
      {"over a hole", squares(HoleX, HoleY, HoleX + 1, HoleY + 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ConcretePolyList list;
    EXPECT_FALSE(mBlock->buildPolyList(&list, c.box, SphereF()));
    EXPECT_TRUE(list.mPolyList.empty());
    // All cases share mQuery, so a piece wrongly added by one of them would show in the later ones
    // as well.
    mBlock->buildConvex(c.box, &mQuery);
    EXPECT_TRUE(pieces().empty());
  }
}

TEST_F(TerrainBoxQuery, TilingDecidesWhetherRepeatsCollide)
{
  // Square 306 is the hole's place in the next repeat. It still yields two triangles, so the hole
  // belongs to the block itself and not to its copies, while the surface key wraps back to square
  // (50, 60).
  const Box3F repeatOfHole = squares(HoleX + 256, HoleY, HoleX + 257, HoleY + 1);
  const Box3F outside = squares(300, 10, 301, 11);
  ConcretePolyList tiled;
  EXPECT_TRUE(mBlock->buildPolyList(&tiled, repeatOfHole, SphereF()));
  EXPECT_EQ(tiled.mPolyList.size(), 2u);
  EXPECT_EQ(tiled.mPolyList[0].surfaceKey, (U32(HoleX) << 16 | U32(HoleY)) * 2);
  mBlock->setTiling(false);
  ConcretePolyList clamped;
  EXPECT_FALSE(mBlock->buildPolyList(&clamped, outside, SphereF()));
  mBlock->buildConvex(outside, &mQuery);
  EXPECT_TRUE(pieces().empty());
}

TEST_F(TerrainBoxQuery, ConcaveSquaresSplitIntoLinkedHalves)
{
  // The same four heights give one piece or two depending on the cut. In square (30, 30) corners 0
  // and 2 are at 0 and the others at 10: cut 0-2 puts the centre at 0, a valley needing two convex
  // halves, and cut 1-3 puts it at 10, a ridge that is convex in one piece.
  struct Case {
    S32 x, y;
    bool split;
    size_t count;
  } cases[] = {
      {10, 10, true, 1},  // flat
      {30, 30, true, 2},  // valley along the cut 0-2
      {30, 30, false, 1}, // the same heights cut 1-3: a ridge
      {40, 30, false, 2}, // valley along the cut 1-3
      {40, 30, true, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " split " << c.split);
    setSplit(c.x, c.y, c.split);
    Convex query;
    mBlock->buildConvex(squares(c.x, c.y, c.x + 1, c.y + 1, -1.0f, 20.0f), &query);
    std::vector<TerrainConvex *> got;
    CollisionWorkingList &wl = query.getWorkingList();
    for (CollisionWorkingList *itr = wl.wLink[0]; itr != &wl; itr = itr->wLink[0])
      got.push_back(static_cast<TerrainConvex *>(itr->mConvex));
    // Fatal, because the checks below index got[0] and got[1].
    ASSERT_EQ(got.size(), c.count);
    for (TerrainConvex *piece : got) {
      EXPECT_EQ(piece->getType(), TerrainConvexType);
      EXPECT_EQ(piece->getObject(), mBlock);
      EXPECT_EQ(piece->squareId, U32(c.x) << 16 | U32(c.y));
      EXPECT_EQ(piece->split45, c.split);
      const S32 *set;
      // A whole square offers its four corners, a half just the three of its triangle.
      EXPECT_EQ(piece->vertexSet(set), c.count == 1 ? 4 : 3);
      for (const Point3F &n : piece->normal)
        EXPECT_NEAR(n.len(), 1.0f, 1e-4f);
      EXPECT_GT(piece->normal[0].z, 0.0f);
    }
    if (c.count == 2) {
      // The two halves point at each other and differ in halfA, so from either one the other can
      // be reached.
      EXPECT_EQ(got[0]->alternate, got[1]);
      EXPECT_EQ(got[1]->alternate, got[0]);
      EXPECT_NE(got[0]->halfA, got[1]->halfA);
    } else {
      EXPECT_EQ(got[0]->alternate, nullptr);
    }
  }
}

TEST_F(TerrainBoxQuery, PiecesAreReusedAndAnswerSupportAndFeatures)
{
  const Box3F box = squares(10, 10, 12, 11);
  mBlock->buildConvex(box, &mQuery);
  ASSERT_EQ(pieces().size(), 2u);
  // Building again over the same box must find the existing pieces rather than add a second pair.
  mBlock->buildConvex(box, &mQuery);
  EXPECT_EQ(pieces().size(), 2u);

  TerrainConvex *piece = pieces()[0];
  const Point3F o = mBlock->getOrigin();
  const Box3F world = piece->getWorldBox();
  EXPECT_NEAR(world.max.x - world.min.x, 4.0f, 1e-4f);
  EXPECT_NEAR(world.min.z, 10.0f, 1e-4f);
  // Either of the two squares may come first in the list, so only the lower bound common to both
  // is checked.
  EXPECT_GE(world.min.x, o.x + 40.0f - 1e-3f);
  // Corner 2 is (x+1, y+1): the furthest along +x+y.
  const Point3F s = piece->support(Point3F(1.0f, 1.0f, 0.0f));
  EXPECT_EQ(s, piece->point[2]);
  EXPECT_EQ(piece->support(Point3F(-1.0f, -1.0f, 0.0f)), piece->point[0]);

  ConvexFeature feature;
  piece->getFeatures(mBlock->getTransform(), Point3F(0, 0, -1), &feature);
  EXPECT_EQ(feature.mVertexList.size(), 4u);
  EXPECT_EQ(feature.mFaceList.size(), 2u);
  // Four sides plus the diagonal shared by the two faces.
  EXPECT_EQ(feature.mEdgeList.size(), 5u);
  EXPECT_EQ(feature.object, mBlock);
  for (const ConvexFeature::Face &f : feature.mFaceList)
    EXPECT_NEAR(f.normal.z, 1.0f, 1e-4f);

  ConcretePolyList list;
  piece->getPolyList(&list);
  EXPECT_EQ(list.mVertexList.size(), 4u);
  EXPECT_EQ(list.mPolyList.size(), 2u);
  for (const Point3F &p : list.mVertexList)
    EXPECT_NEAR(p.z, 10.0f, 1e-4f);

  // A removed block takes its pieces out of the working lists.
  mBlock->deleteObject();
  // The block is gone after deleteObject, so the pointer is cleared; piece must not be used from
  // here on either. mQuery is the fixture's and outlives both.
  mBlock = nullptr;
  EXPECT_TRUE(pieces().empty());
}

} // namespace

namespace {

// Whether a terrain-space point lies in a solid leaf of the tree, with the
// leaf's material.
bool solidAt(const CollisionTreeNode *node, const Point3F &p, S32 *material)
{
  while (node) {
    // A node with neither child is a solid leaf. A missing child on the side the point falls on
    // means open space, which ends the loop with false and leaves material as it was. A null root
    // counts as open too.
    if (!node->front && !node->back) {
      if (material)
        *material = node->material;
      return true;
    }
    // A point exactly on the plane goes to the front.
    node = node->plane.distToPlane(p) >= 0.0f ? node->front : node->back;
  }
  return false;
}

TEST_F(TerrainBoxQuery, CollisionTreeIsSolidBelowTheSurface)
{
  DataChunker chunker;
  const Box3F off = squares(10, 10, 12, 12, 11.0f, 12.0f);
  EXPECT_EQ(mBlock->buildCollisionTree(&chunker, off), nullptr);
  const Box3F hole = squares(HoleX, HoleY, HoleX + 1, HoleY + 1);
  EXPECT_EQ(mBlock->buildCollisionTree(&chunker, hole), nullptr);

  // With these cuts both uneven squares are valleys, the concave case, so each half needs its own
  // part of the tree.
  setSplit(30, 30, true);
  setSplit(40, 30, false);
  const CollisionTreeNode *root = mBlock->buildCollisionTree(&chunker, squares(28, 28, 43, 33, -1.0f, 20.0f));
  ASSERT_NE(root, nullptr);
  // sx and sy are in squares and are multiplied by 4 below, while z is in world units. The solid
  // reaches only 0.5 under the surface, so 9.9 is solid and 9.0 is open again. At (40.1, 30.1) the
  // surface is 10 x (1 - 0.1 - 0.1) = 8, between the tested 7.8 and 8.2.
  struct Case {
    F32 sx, sy, z;
    bool solid;
  } cases[] = {
      {28.5f, 28.5f, 9.9f, true},  {28.5f, 28.5f, 10.1f, false}, {28.5f, 28.5f, 9.0f, false}, // floor at 9.5
      {30.5f, 30.5f, -0.1f, true}, {30.5f, 30.5f, 0.3f, false},  {30.5f, 30.5f, -0.6f, false}, // the valley's cut
      {30.9f, 30.1f, 7.8f, true},  {30.9f, 30.1f, 8.2f, false},  // corner 3's half: 10 x (0.9 - 0.1)
      {30.1f, 30.9f, 7.8f, true},  {30.1f, 30.9f, 8.2f, false},  // corner 1's half
      {40.5f, 30.5f, -0.1f, true}, {40.5f, 30.5f, 0.3f, false},  // cut the other way
      {40.1f, 30.1f, 7.8f, true},  {40.1f, 30.1f, 8.2f, false},  {40.9f, 30.9f, 8.2f, false},
      {42.5f, 32.5f, 9.9f, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << "," << c.z);
    // Starts at a value no case expects, so a solid leaf that failed to report its material would
    // show. It is checked for solid points only, since solidAt leaves it alone otherwise.
    S32 material = -1;
    EXPECT_EQ(solidAt(root, Point3F(c.sx * 4.0f, c.sy * 4.0f, c.z), &material), c.solid);
    if (c.solid) {
      EXPECT_EQ(material, 0);
    }
  }
}

} // namespace
