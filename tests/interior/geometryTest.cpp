// The derived data of a compiled room, the zone of a point, surface fans,
// the unique index set, and the light bit grouper.
#include <algorithm>

#include "dgl/materialList.h"
#include "interior/lightBitGrouper.h"
#include "interiorTestUtil.h"

using namespace interiortest;

namespace {

// The room's places in world units (32 map units each): room A is x 0..8,
// room B x 8.5..16, both y 0..8 and z 0..4; the outer door is x 3..5 in the
// wall y -0.5..0, the inner door y 3..5 in the wall x 8..8.5.
const Point3F InA(4, 4, 2), InB(12, 4, 2), Outside(4, -6, 2), InWall(-0.25f, 4, 2), OuterDoor(4, -0.25f, 1),
    InnerDoor(8.25f, 4, 1), InFloor(4, 4, -0.25f);

class RoomGeometry : public InteriorFiles {
protected:
  void SetUp() override
  {
    InteriorFiles::SetUp();
    room = loadDif("interiors/room.dif");
    ASSERT_TRUE(room.isValid());
    in = room->detailLevels[0].get();
    zoneA = in->getZoneForPoint(InA);
    zoneB = in->getZoneForPoint(InB);
  }
  void TearDown() override
  {
    room.unlock();
    InteriorFiles::TearDown();
  }
  Resource<InteriorResource> room;
  Interior *in = nullptr;
  S32 zoneA = -1, zoneB = -1;
};

TEST_F(RoomGeometry, TheZoneOfAPoint)
{
  EXPECT_GE(zoneA, 1);
  EXPECT_GE(zoneB, 1);
  EXPECT_NE(zoneA, zoneB);
  struct Case {
    const char *name;
    Point3F p;
    S32 zone;
  } cases[] = {
      {"outside", Outside, 0},     {"high above", Point3F(4, 4, 50), 0}, {"inside a wall", InWall, -1},
      {"in the floor", InFloor, -1}, {"far corner of A", Point3F(0.5f, 7.5f, 3.5f), zoneA},
      {"far corner of B", Point3F(15.5f, 0.5f, 0.5f), zoneB},
  };
  for (const Case &c : cases)
    EXPECT_EQ(in->getZoneForPoint(c.p), c.zone) << c.name;
  // Each doorway lies in the zone behind its portal, so that a camera
  // standing in it looks through.
  ASSERT_EQ(in->portals.size(), 2u);
  for (const Interior::Portal &p : in->portals) {
    bool outer = p.zoneFront == 0 || p.zoneBack == 0;
    const Point3F &door = outer ? OuterDoor : InnerDoor;
    EXPECT_EQ(in->getZoneForPoint(door), p.zoneBack) << (outer ? "outer" : "inner");
    EXPECT_LT(in->getPlane(p.planeIndex).distToPlane(door), 0.0f);
    std::vector<S32> zones{p.zoneFront, p.zoneBack};
    std::sort(zones.begin(), zones.end());
    EXPECT_EQ(zones, outer ? (std::vector<S32>{0, zoneA}) : (std::vector<S32>{std::min(zoneA, zoneB), std::max(zoneA, zoneB)}));
  }
}

TEST_F(RoomGeometry, TheDerivedZoneAndTreeData)
{
  // surfaceZones: the zone number minus one for the surfaces each zone lists.
  ASSERT_EQ(in->surfaceZones.size(), in->surfaces.size());
  std::vector<S32> expect(in->surfaces.size(), -1);
  for (size_t z = 0; z < in->zones.size(); z++)
    for (U32 i = 0; i < in->zones[z].surfaceCount; i++)
      expect[in->zoneSurfaces[in->zones[z].surfaceStart + i]] = S32(z) - 1;
  EXPECT_EQ(in->surfaceZones, expect);
  // Faces hidden inside walls are in no zone; the room's inner faces are.
  EXPECT_NE(std::count(expect.begin(), expect.end(), -1), 0);
  EXPECT_NE(std::count(expect.begin(), expect.end(), zoneA - 1), 0);

  // zonePlanes: each zone's distinct surface planes, flip bit removed, ascending.
  for (size_t z = 0; z < in->zones.size(); z++) {
    const Interior::Zone &zone = in->zones[z];
    std::vector<U16> planes;
    for (U32 i = 0; i < zone.surfaceCount; i++)
      planes.push_back(in->surfaces[in->zoneSurfaces[zone.surfaceStart + i]].planeIndex & 0x7FFF);
    std::sort(planes.begin(), planes.end());
    planes.erase(std::unique(planes.begin(), planes.end()), planes.end());
    std::vector<U16> got(in->zonePlanes.begin() + zone.planeStart,
                         in->zonePlanes.begin() + zone.planeStart + zone.planeCount);
    EXPECT_EQ(got, planes) << "zone " << z;
  }
  // A room of six walls seen from inside has at least six planes.
  EXPECT_GE(in->zones[zoneA].planeCount, 6);

  // subtreeZone: a marked node's leaves all agree with its mark.
  U32 marked = 0;
  for (size_t n = 0; n < in->bspNodes.size(); n++) {
    U16 mark = in->bspNodes[n].subtreeZone;
    if (!mark)
      continue;
    marked++;
    std::vector<U16> stack{U16(n)};
    while (!stack.empty()) {
      U16 c = stack.back();
      stack.pop_back();
      if (!Interior::isLeaf(c)) {
        stack.push_back(in->bspNodes[c].frontIndex);
        stack.push_back(in->bspNodes[c].backIndex);
      } else if (mark == 0xFFFF)
        EXPECT_TRUE(Interior::isSolidLeaf(c));
      else
        EXPECT_EQ(c, U16(Interior::LeafFlag | (mark & 0x3FFF)));
    }
  }
  EXPECT_EQ(in->bspNodes[0].subtreeZone, 0); // the root holds every zone
}

TEST(InteriorTree, SubtreeZonesMarkUniformSubtrees)
{
  const U16 solid = 0xC000, zone1 = 0x8001, zone2 = 0x8002;
  Interior in;
  // 0: (1, 2); 1: (zone 1, zone 1); 2: (3, zone 2); 3: (solid, solid)
  in.bspNodes = {{0, 1, 2, 0}, {0, zone1, zone1, 0}, {0, 3, zone2, 0}, {0, solid, solid, 0}};
  in.markSubtreeZones(0);
  std::vector<U16> marks;
  for (const auto &n : in.bspNodes)
    marks.push_back(n.subtreeZone);
  EXPECT_EQ(marks, (std::vector<U16>{0, 0x8001, 0, 0xFFFF}));
}

TEST(InteriorFan, FanOrderAndCornerMask)
{
  struct Case {
    U32 count, mask;
    std::vector<U32> fan;
  } cases[] = {
      {1, 0x1, {0}},
      {2, 0x3, {0, 1}},
      {5, 0x1F, {0, 1, 3, 4, 2}},
      {6, 0x3F, {0, 1, 3, 5, 4, 2}},
      {6, 0x2D, {0, 3, 5, 2}}, // bits 1 and 4 clear
      {4, 0x0, {}},
  };
  for (const Case &c : cases) {
    Interior in;
    Interior::Surface s;
    s.windingStart = 0;
    s.windingCount = U8(c.count);
    s.cornerMask = c.mask;
    in.surfaces.push_back(s);
    for (U32 i = 0; i < c.count; i++)
      in.windings.push_back(i);
    U32 out[32];
    U32 n = in.getSurfaceFan(0, out);
    EXPECT_EQ(std::vector<U32>(out, out + n), c.fan) << c.count << " points, mask " << c.mask;
  }
}

TEST(InteriorFan, TheCompilerWritesStripsTheFanReadsBackInOrder)
{
  initCore();
  auto res = compile(worldspawn(boxBrush(0, 0, 0, 64, 64, 64)));
  ASSERT_TRUE(res);
  const Interior &in = *res->detailLevels[0];
  for (size_t s = 0; s < in.surfaces.size(); s++) {
    U32 fan[32];
    U32 n = in.getSurfaceFan(U32(s), fan);
    ASSERT_EQ(n, 4u);
    // Clockwise seen from the front: each corner turns against the normal.
    PlaneF p = in.getPlane(in.surfaces[s].planeIndex);
    for (U32 k = 0; k < n; k++) {
      const Point3F &a = in.points[fan[k]].point, &b = in.points[fan[(k + 1) % n]].point,
                    &c = in.points[fan[(k + 2) % n]].point;
      EXPECT_LT(mDot(mCross(b - a, c - b), p), 0.0f) << "surface " << s;
    }
  }
}

TEST(UniqueIndexSet, KeepsDistinctValuesUpToItsCapacity)
{
  static UniqueIndexSet set;
  set.clear();
  for (U32 v : {5u, 4101u, 5u, 0x80000005u, 4101u})
    set.insert(v); // 5 and 4101 share a slot
  EXPECT_EQ(set.count, 3u);
  EXPECT_EQ(std::vector<U32>(set.list, set.list + set.count), (std::vector<U32>{5, 4101, 0x80000005u}));
  set.clear();
  for (U32 v = 0; v < 5000; v++)
    set.insert(v * 7);
  EXPECT_EQ(set.count, 4096u);
  EXPECT_EQ(set.list[4095], 4095u * 7);
}

TEST(LightBitGrouper, SpreadsKeysOverItsBits)
{
  LightBitGrouper g(3, 10);
  for (U32 k = 0; k < 20; k++)
    g.addKey(100 + k);
  g.addKey(109); // a second time: its first position counts
  struct Case {
    U32 key, mask;
  } masks[] = {{100, 1u << 3}, {109, 1u << 4}, {107, 1u << 10}, {116, 1u << 3}, {119, 1u << 6}, {99, 0}};
  for (const Case &c : masks)
    EXPECT_EQ(g.getKeyMask(c.key), c.mask) << c.key;
  std::vector<std::vector<U32>> perBit;
  for (LightBitGrouper::BitIterator it(g); !it.done(); it.next())
    perBit.push_back(it.keyList);
  ASSERT_EQ(perBit.size(), 8u);
  EXPECT_EQ(perBit[0], (std::vector<U32>{100, 108, 116}));
  EXPECT_EQ(perBit[4], (std::vector<U32>{104, 112, 109})); // the repeat sits at position 20
  EXPECT_EQ(perBit[7], (std::vector<U32>{107, 115}));

  LightBitGrouper few(3, 10);
  few.addKey(1), few.addKey(2);
  LightBitGrouper::BitIterator it(few);
  for (U32 bit = 3; bit <= 10; bit++, it.next())
    EXPECT_EQ(it.keyList.size(), bit < 5 ? 1u : 0u) << bit;
  EXPECT_TRUE(it.keyList.empty());
}

} // namespace

namespace {

TEST(InteriorPrep, SpecialMaterialsGetNoTextureAndAMissingOneFails)
{
  initCore();
  const char *special[] = {"NULL", "ORIGIN", "TRIGGER", "FORCEFIELD"};
  Interior in;
  in.materialList = std::make_unique<MaterialList>(4, special);
  EXPECT_TRUE(in.prepForRendering("nowhere"));
  EXPECT_TRUE(in.preparedForRender);
  EXPECT_STREQ(in.materialList->getMaterialName(2), "TRIGGER"); // the names stay
  EXPECT_EQ(in.averageTexelScale, 0.0f);
  EXPECT_TRUE(in.prepForRendering("nowhere")); // once only

  const char *lower[] = {"NULL", "trigger"};
  Interior missing;
  missing.materialList = std::make_unique<MaterialList>(2, lower);
  EXPECT_FALSE(missing.prepForRendering("nowhere"));
  EXPECT_FALSE(missing.preparedForRender);
  EXPECT_EQ(missing.lightMapHandle, -1);
  EXPECT_STREQ(missing.materialList->getMaterialName(1), "trigger");
}

TEST_F(RoomGeometry, VertexColoursComeFromTheLightMaps)
{
  std::vector<ColorI> normal, alarm;
  in->computeVertexColors(normal, alarm);
  ASSERT_EQ(normal.size(), in->windings.size());
  EXPECT_TRUE(alarm.empty() || alarm.size() == in->windings.size());
  // The compiler's pages are flat at the room's ambient colour (0.2); every
  // surface corner samples it.
  const Interior::Surface &s = in->surfaces[0];
  for (U32 k = 0; k < s.windingCount; k++)
    EXPECT_TRUE(normal[s.windingStart + k] == ColorI(51, 51, 51, 255)) << k;
}

} // namespace
