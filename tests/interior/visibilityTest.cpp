// Zone and portal visibility: point scoping through the room's doors, the
// winding clipper, the rectangle arithmetic and the screen-rectangle walk.
#include <cmath>

#include "interior/interiorVisibility.h"
#include "interiorTestUtil.h"

using namespace interiortest;
using namespace InteriorVisibility;

namespace {

// Finds the room's two zones by a point inside each, so the cases hold whichever number the
// compiler gave either room.
class RoomVisibility : public InteriorFiles {
protected:
  void SetUp() override
  {
    InteriorFiles::SetUp();
    room = loadDif("interiors/room.dif");
    ASSERT_TRUE(room.isValid());
    in = room->detailLevels[0].get();
    a = in->getZoneForPoint(Point3F(4, 4, 2));
    b = in->getZoneForPoint(Point3F(12, 4, 2));
  }
  void TearDown() override
  {
    // The handle is let go while the manager it came from still exists; the base destroys the
    // manager.
    room.unlock();
    InteriorFiles::TearDown();
  }
  // The marks start at zero, one byte for each zone, so a set byte comes from this walk alone;
  // whether the outside is seen comes back through the reference.
  std::vector<U8> scope(S32 start, const Point3F &p, bool &outside)
  {
    std::vector<U8> marks(in->zones.size(), 0);
    outside = in->scopeZones(start, p, marks.data());
    return marks;
  }
  Resource<InteriorResource> room;
  // Points into the resource that room holds, so it is good only as long as room is locked.
  Interior *in = nullptr;
  S32 a = -1, b = -1;
};

TEST_F(RoomVisibility, ScopingFromAPoint)
{
  ASSERT_EQ(in->zones.size(), 3u);
  // Zone 0 is the outside; a and b are indices here, so the expected marks follow the compiled
  // numbering.
  auto marks = [&](bool z0, bool za, bool zb) {
    std::vector<U8> m(3);
    m[0] = z0, m[a] = za, m[b] = zb;
    return m;
  };
  struct Case {
    const char *name;
    S32 start;
    Point3F p;
    std::vector<U8> seen;
    bool outside;
  } cases[] = {
      {"room A sees out and into B", a, {4, 4, 2}, marks(1, 1, 1), true},
      {"room B sees A but not out past the inner door", b, {12, 4, 2}, marks(0, 1, 1), false},
      {"outside sees A through the door, not B", 0, {4, -6, 2}, marks(1, 1, 0), true},
      {"outside behind the house sees nothing in", 0, {4, 12, 2}, marks(1, 0, 0), true},
      {"on the inner portal's plane the view is not narrowed", b, {8.5f, 4, 1}, marks(1, 1, 1), true},
      {"no start zone: every zone", -1, {100, 100, 100}, marks(1, 1, 1), true},
  };
  for (const Case &c : cases) {
    bool outside;
    EXPECT_EQ(scope(c.start, c.p, outside), c.seen) << c.name;
    EXPECT_EQ(outside, c.outside) << c.name;
  }
}

TEST(WindingClipper, ClipsToThePlanesFront)
{
  const Point3F square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  struct Case {
    const char *name;
    // A point's distance is its dot product with the normal plus the last number: (1, 0, 0, -1)
    // keeps x from 1 to 2. The diagonal plane passes through (2, 0) and (0, 2) and drops (0, 0),
    // which leaves a triangle.
    PlaneF plane;
    U32 count;
    F32 minX, maxX;
  } cases[] = {
      {"through the middle", PlaneF(1, 0, 0, -1), 4, 1, 2},
      {"wholly in front", PlaneF(1, 0, 0, 1), 4, 0, 2},
      {"wholly behind", PlaneF(1, 0, 0, -3), 0, 0, 0},
      {"the winding's own plane", PlaneF(0, 0, 1, 0), 0, 0, 0},
      {"within the band", PlaneF(0, 0, 1, 0.004f), 0, 0, 0},
      {"through two corners", PlaneF(0.7071068f, 0.7071068f, 0, -1.4142135f), 3, 0, 2},
      {"touching an edge", PlaneF(1, 0, 0, 0), 4, 0, 2},
  };
  for (const Case &c : cases) {
    // The clip works in place, so each case starts from a fresh copy, in an array with room for
    // added points.
    Point3F w[CSGPlane::MaxWindingPoints];
    std::copy(square, square + 4, w);
    U32 n = 4;
    CSGPlane::clipWindingToPlaneFront(c.plane, w, n);
    EXPECT_EQ(n, c.count) << c.name;
    if (!n)
      continue;
    F32 lo = 1e9f, hi = -1e9f;
    for (U32 i = 0; i < n; i++) {
      lo = std::min(lo, w[i].x), hi = std::max(hi, w[i].x);
      EXPECT_GE(c.plane.distToPlane(w[i]), -0.005f) << c.name;
    }
    EXPECT_NEAR(lo, c.minX, 1e-5f) << c.name;
    EXPECT_NEAR(hi, c.maxX, 1e-5f) << c.name;
  }
  // More points than the scratch holds: refused with a line.
  std::vector<Point3F> big(CSGPlane::MaxWindingPoints + 1, Point3F(1, 0, 0));
  U32 n = U32(big.size());
  ConsoleRecorder console;
  // Each point is one unit in front of the plane, so the zero count comes from the refusal and not
  // from clipping.
  CSGPlane::clipWindingToPlaneFront(PlaneF(1, 0, 0, 0), big.data(), n);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(console.hasError());
}

TEST(ZoneRects, RectangleArithmetic)
{
  // The frustum and viewport are read from this shared state, so a test sets both before calling
  // the functions.
  State &s = state();
  s.frustum = {-1, 1, -0.75, 0.75, 1, 100};
  s.viewport = {0, 0, 800, 600};
  // Clip coordinates become near-plane units: y from -1 to 1 turns into -0.75 to 0.75, a height of
  // 1.5.
  ZoneRect whole = mapRectToViewport(-1, -1, 1, 1);
  EXPECT_DOUBLE_EQ(whole.x, -1);
  EXPECT_DOUBLE_EQ(whole.width, 2);
  EXPECT_DOUBLE_EQ(whole.y, -0.75);
  EXPECT_DOUBLE_EQ(whole.height, 1.5);
  ZoneRect right = mapRectToViewport(0, -1, 1, 0);
  EXPECT_DOUBLE_EQ(right.x, 0);
  EXPECT_DOUBLE_EQ(right.height, 0.75);

  ZoneRect c = whole;
  EXPECT_TRUE(clipZoneRect(c, right));
  EXPECT_DOUBLE_EQ(c.x, 0);
  EXPECT_DOUBLE_EQ(c.width, 1);
  ZoneRect apart{2, 2, 1, 1};
  c = whole;
  EXPECT_FALSE(clipZoneRect(c, apart));

  ZoneRect zone;
  boundZoneRects(zone, {});
  EXPECT_FALSE(zone.reached);
  boundZoneRects(zone, {{0, 0, 1, 1}, {-1, 0.5, 0.5, 1}});
  EXPECT_TRUE(zone.reached);
  EXPECT_DOUBLE_EQ(zone.x, -1);
  EXPECT_DOUBLE_EQ(zone.width, 2);
  EXPECT_DOUBLE_EQ(zone.height, 1.5);
  // A zone already reached grows to take in the new rectangle: the bottom drops from 0 to -0.5
  // while the width stays 2.
  boundZoneRects(zone, {{0.5, -0.5, 0.1, 0.1}});
  EXPECT_DOUBLE_EQ(zone.y, -0.5);
  EXPECT_DOUBLE_EQ(zone.width, 2);

  struct Snap {
    const char *name;
    F64 left, right, bottom, top;
    Viewport vp;
  } snaps[] = {
      {"the whole view", -1, 1, -0.75, 0.75, {0, 0, 800, 600}},
      {"narrower than a pixel", 0.0001, 0.0002, -0.1, 0.1, {400, 260, 1, 80}},
      {"the right half's upper quarter", 0, 1, 0.375, 0.75, {0, 0, 800, 600}},
  };
  // Viewport y counts down from the top: 0.375 is 0.375 / 1.5 * 600 = 150 pixels below the top
  // edge at 0.75, and x 0 is pixel 400.
  snaps[2].vp = {400, 0, 400, 150};
  for (const Snap &sn : snaps) {
    ZoneVisibility z;
    z.left = sn.left, z.right = sn.right, z.bottom = sn.bottom, z.top = sn.top;
    snapRectToViewport(z);
    EXPECT_EQ(z.viewport.x, sn.vp.x) << sn.name;
    EXPECT_EQ(z.viewport.y, sn.vp.y) << sn.name;
    EXPECT_EQ(z.viewport.width, sn.vp.width) << sn.name;
    EXPECT_EQ(z.viewport.height, sn.vp.height) << sn.name;
  }
}

TEST_F(RoomVisibility, TheScreenRectangleWalk)
{
  State &s = state();
  s.frustum = {-1, 1, -1, 1, 1, 100};
  s.viewport = {0, 0, 200, 200};
  // A parallel view along +y from inside room A: x and z map to the screen,
  // a tenth of the clip square a unit, centred on (4, 2).
  s.camera = Point3F(4, 6, 2);
  s.clipMatrix = MatrixF(true);
  s.clipMatrix(0, 0) = 0.1f, s.clipMatrix(0, 3) = -0.4f;
  s.clipMatrix(1, 0) = 0, s.clipMatrix(1, 1) = 0, s.clipMatrix(1, 2) = 0.1f, s.clipMatrix(1, 3) = -0.2f;
  for (PlaneF &p : s.clipPlanes)
    p = PlaneF(0, 0, 1, 1000); // nothing is cut
  computeZoneRects(*in, -1, false);
  for (const ZoneVisibility &z : s.zones) {
    EXPECT_EQ(z.render, 1);
    EXPECT_EQ(z.viewport.width, 200);
  }
  // The walk before marked all zones, so this one must clear the marks of zones it does not reach.
  computeZoneRects(*in, a, false);
  ASSERT_EQ(s.zones.size(), 3u);
  EXPECT_EQ(s.zones[a].render, 1);
  EXPECT_EQ(s.zones[a].viewport.width, 200);
  // The outer door, x 3..5 and z 0..3, is clip -0.1..0.1 and -0.2..0.1:
  // pixels 90..110 across and 90..120 from the top.
  ASSERT_EQ(s.zones[0].render, 1);
  EXPECT_NEAR(s.zones[0].viewport.x, 90, 1);
  EXPECT_NEAR(s.zones[0].viewport.width, 20, 2);
  EXPECT_NEAR(s.zones[0].viewport.y, 90, 1);
  EXPECT_NEAR(s.zones[0].viewport.height, 30, 2);
  // The inner door is seen edge-on in this view: no area, not crossed.
  EXPECT_EQ(s.zones[b].render, 0);
  // Standing south of the outer door's plane, the camera cannot look out.
  s.camera = Point3F(4, -0.25f, 2);
  // The clip matrix has not changed, so only the side of the portal the camera stands on can shut
  // the outside off.
  computeZoneRects(*in, a, false);
  EXPECT_EQ(s.zones[0].render, 0);
  s.camera = Point3F(4, 6, 2);
  // Mirrored, the second to fifth planes turn round and cut every portal away.
  computeZoneRects(*in, a, true);
  // The start zone needs no portal, so it stays visible although z + 1000, negated, is below zero
  // throughout the room.
  EXPECT_EQ(s.zones[a].render, 1);
  EXPECT_EQ(s.zones[0].render, 0);
  EXPECT_EQ(s.zones[b].render, 0);
}

} // namespace
