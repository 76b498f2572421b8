/*
 * Builds the lookup data of a loaded interior body, answers small geometry questions about it and
 * checks its indices. The build methods turn the zones' surface runs into plane runs and a
 * surface-to-zone table, and mark the tree nodes whose whole subtree ends in one zone. They index
 * the lists unchecked, so they need the ranges that validate tests. The other lookups find a
 * point's zone through the tree and put a surface's strip-ordered winding into polygon order.
 */
#include "interior/interior.h"

#include <algorithm>

#include "console/core/console.h"
#include "dgl/gBitmap.h"
#include "dgl/materialList.h"
#include "interior/interiorLMManager.h"
#include "interior/interiorSubObject.h"

// Must run before the first insert: 0xFFFFFFFF marks a free slot, and slots that start out as zero
// would all look taken, so the probe in insert would never end.
void UniqueIndexSet::clear()
{
  count = 0;
  for (U32 &s : slots)
    s = 0xFFFFFFFFu;
}

// Probes onward from the value's low 12 bits: 5 and 4101 both start at slot 5, so the second lands
// in slot 6. A full set drops new values silently, which also ensures that the probe meets a free
// slot. 0xFFFFFFFF must not be inserted.
void UniqueIndexSet::insert(U32 value)
{
  if (count >= Capacity)
    return;
  U32 slot = value & (Capacity - 1);
  while (slots[slot] != 0xFFFFFFFFu) {
    if (slots[slot] == value)
      return;
    slot = (slot + 1) & (Capacity - 1);
  }
  slots[slot] = value;
  list[count++] = value;
}

Interior::Interior() = default;
Interior::~Interior()
{
  if (lightMapHandle != -1)
    gInteriorLMManager.removeInterior(lightMapHandle);
}

// Gives each zone a run in zonePlanes with the distinct planes of its surfaces, in ascending
// order. Flip bits are masked off, so surfaces on planes 3, 0x8003 and 1 yield the run 1, 3.
void Interior::buildZonePlanes()
{
  zonePlanes.clear();
  std::vector<bool> used(planes.size());
  for (Zone &zone : zones) {
    std::fill(used.begin(), used.end(), false);
    for (U32 i = 0; i < zone.surfaceCount; i++)
      used[surfaces[zoneSurfaces[zone.surfaceStart + i]].planeIndex & 0x7FFF] = true;
    zone.planeStart = U32(zonePlanes.size());
    for (size_t p = 0; p < used.size(); p++)
      if (used[p])
        zonePlanes.push_back(U16(p));
    zone.planeCount = U16(zonePlanes.size() - zone.planeStart);
  }
}

namespace {

// The common zone of everything below a child: -1 solid, the zone, or -2
// for a mixed subtree.
S32 leafZone(U16 child) { return Interior::isSolidLeaf(child) ? -1 : S32(child & 0x3FFF); }

} // namespace

// Computed bottom up without recursion (the tree was checked to be a tree).
void Interior::markSubtreeZones(U16 start)
{
  if (isLeaf(start) || start >= bspNodes.size())
    return;
  std::vector<S32> zoneOf(bspNodes.size(), -2);
  std::vector<std::pair<U16, bool>> stack{{start, false}};
  std::vector<U16> order;
  // Each node is pushed twice. Its second pop comes after both subtrees are done, so order holds
  // children before their parent.
  while (!stack.empty()) {
    auto [n, expanded] = stack.back();
    stack.pop_back();
    if (expanded) {
      order.push_back(n);
      continue;
    }
    stack.push_back({n, true});
    for (U16 c : {bspNodes[n].frontIndex, bspNodes[n].backIndex})
      if (!isLeaf(c))
        stack.push_back({c, false});
  }
  for (U16 n : order) {
    auto zoneOfChild = [&](U16 c) { return isLeaf(c) ? leafZone(c) : zoneOf[c]; };
    S32 f = zoneOfChild(bspNodes[n].frontIndex), b = zoneOfChild(bspNodes[n].backIndex);
    // Both sides must agree: zone 3 with zone 3 gives 3, solid with zone 3 gives -2.
    zoneOf[n] = (f != -2 && f == b) ? f : -2;
  }
  // Marks go on the highest node of each uniform subtree.
  std::vector<U16> walk{start};
  while (!walk.empty()) {
    U16 n = walk.back();
    walk.pop_back();
    if (zoneOf[n] != -2) {
      // Zone 3 is stored as 0x8003 and solid as 0xFFFF. The walk stops at a mark, so nodes below
      // it, like mixed ones, keep the value they had.
      bspNodes[n].subtreeZone = zoneOf[n] == -1 ? 0xFFFF : U16(zoneOf[n] | 0x8000);
      continue;
    }
    for (U16 c : {bspNodes[n].backIndex, bspNodes[n].frontIndex})
      if (!isLeaf(c))
        walk.push_back(c);
  }
}

// Stores the zone number minus one: zone 3 gives 2, and the outside zone gives -1, the same as a
// surface no zone lists. If several zones list a surface, the last one wins.
void Interior::buildSurfaceZones()
{
  surfaceZones.assign(surfaces.size(), -1);
  for (size_t z = 0; z < zones.size(); z++)
    for (U32 i = 0; i < zones[z].surfaceCount; i++)
      surfaceZones[zoneSurfaces[zones[z].surfaceStart + i]] = S32(z) - 1;
}

S32 Interior::getZoneForPoint(const Point3F &p) const
{
  if (bspNodes.empty())
    return -1;
  U16 child = 0;
  for (U32 steps = 0; !isLeaf(child); steps++) {
    // A path down a tree can't pass more nodes than exist, so a higher step count means a loop and
    // the search gives up.
    if (steps > bspNodes.size())
      return -1;
    const BSPNode &node = bspNodes[child];
    child = getPlane(node.planeIndex).distToPlane(p) >= 0.0f ? node.frontIndex : node.backIndex;
  }
  if (isSolidLeaf(child) || (child & 0x3FFF) == NoZone)
    return -1;
  return child & 0x3FFF;
}

// Takes the strip's odd positions upwards and then the even ones downwards, which goes round the
// polygon: a count of 6 gives 0, 1, 3, 5, 4, 2 and a count of 5 gives 0, 1, 3, 4, 2. k must be
// below count.
U32 Interior::fanOrder(U32 count, U32 k)
{
  if (k == 0)
    return 0;
  U32 odd = count / 2; // odd positions below count
  if (k <= odd)
    return 2 * k - 1;
  U32 topEven = (count - 1) & ~1u;
  return topEven - 2 * (k - odd - 1);
}

// Bit k of cornerMask belongs to fan position k, not to a strip position, so it is tested before
// fanOrder is applied. out needs room for windingCount entries; MaxWindingPoints is enough for a
// surface that validate accepts.
U32 Interior::getSurfaceFan(U32 surface, U32 *out) const
{
  const Surface &s = surfaces[surface];
  U32 n = 0;
  for (U32 k = 0; k < s.windingCount; k++)
    if (s.cornerMask & (1u << k))
      out[n++] = windings[s.windingStart + fanOrder(s.windingCount, k)];
  return n;
}

namespace {

struct Checker {
  const char *what = nullptr;
  bool bad(const char *why)
  {
    if (!what)
      what = why;
    return false;
  }
};

// Adds in 64 bits, so a damaged start can't wrap round: 0xFFFFFFFF + 2 stays 4294967297 instead of
// becoming 1.
bool inRange(U64 start, U64 count, size_t size) { return start + count <= size; }

} // namespace

bool Interior::validate() const
{
  Checker c;
  auto planeOk = [&](U16 index) { return (index & 0x7FFF) < planes.size(); };
  auto childOk = [&](U16 child) {
    if (!isLeaf(child))
      return child < bspNodes.size();
    if (isSolidLeaf(child))
      return (child & 0x3FFF) < bspSolidLeaves.size();
    return (child & 0x3FFF) == NoZone || (child & 0x3FFF) < zones.size();
  };
  auto surfaceRefOk = [&](U32 ref) {
    return (ref & NullSurfaceFlag) ? (ref & ~NullSurfaceFlag) < nullSurfaces.size() : ref < surfaces.size();
  };
  for (const BSPNode &n : bspNodes)
    if (!planeOk(n.planeIndex) || !childOk(n.frontIndex) || !childOk(n.backIndex))
      c.bad("a tree node refers past its lists");
  // Skipped after a fault, because the walk indexes seen and bspNodes with child numbers that the
  // loop above must have accepted.
  if (!c.what && !bspNodes.empty()) {
    // Every node is reached at most once from the root: a tree, no cycles.
    std::vector<bool> seen(bspNodes.size());
    std::vector<U16> stack{0};
    while (!stack.empty() && !c.what) {
      U16 n = stack.back();
      stack.pop_back();
      if (isLeaf(n))
        continue;
      if (seen[n])
        c.bad("the tree reaches a node twice");
      seen[n] = true;
      stack.push_back(bspNodes[n].frontIndex);
      stack.push_back(bspNodes[n].backIndex);
    }
  }
  for (const BSPSolidLeaf &l : bspSolidLeaves)
    if (!inRange(l.surfaceIndex, l.surfaceCount, solidLeafSurfaces.size()))
      c.bad("a solid leaf's surfaces run past their list");
  for (U32 ref : solidLeafSurfaces)
    if (!surfaceRefOk(ref))
      c.bad("a solid leaf names a missing surface");
  for (U32 w : windings)
    if (w >= points.size())
      c.bad("a winding names a missing point");
  for (const WindingRange &r : windingRanges)
    if (!inRange(r.windingStart, r.windingCount, windings.size()))
      c.bad("a winding range runs past the windings");
  for (const Surface &s : surfaces) {
    if (!planeOk(s.planeIndex) || s.texGenIndex >= texGens.size() ||
        (materialList && s.textureIndex >= materialList->size()))
      c.bad("a surface names a missing plane, tex-gen or material");
    // The limit on the count protects the fixed fan arrays of the collision code and the 32-bit
    // corner mask.
    if (s.windingCount > MaxWindingPoints || !inRange(s.windingStart, s.windingCount, windings.size()))
      c.bad("a surface's winding runs past the windings");
  }
  for (const NullSurface &s : nullSurfaces)
    if (!planeOk(s.planeIndex) || !inRange(s.windingStart, s.windingCount, windings.size()))
      c.bad("a null surface refers past its lists");
  for (const Zone &z : zones) {
    if (!inRange(z.portalStart, z.portalCount, zonePortalList.size()) ||
        !inRange(z.surfaceStart, z.surfaceCount, zoneSurfaces.size()))
      c.bad("a zone's runs pass the end of their lists");
  }
  // 4095 in a leaf means no zone, so 4094 is the highest zone number a leaf can name.
  if (zones.size() > NoZone)
    c.bad("there are more zones than a leaf can name");
  for (U16 s : zoneSurfaces)
    if (s >= surfaces.size())
      c.bad("a zone names a missing surface");
  for (U16 p : zonePortalList)
    if (p >= portals.size())
      c.bad("a zone names a missing portal");
  for (const Portal &p : portals)
    if (!planeOk(p.planeIndex) || !inRange(p.triFanStart, p.triFanCount, windingRanges.size()) ||
        p.zoneFront >= zones.size() || p.zoneBack >= zones.size())
      c.bad("a portal refers past its lists");
  if (normalLightMapIndices.size() != surfaces.size() ||
      (!alarmLightMapIndices.empty() && alarmLightMapIndices.size() != surfaces.size()))
    c.bad("the light-map index lists do not match the surfaces");
  for (size_t i = 0; i < surfaces.size() && i < normalLightMapIndices.size(); i++) {
    const Surface &s = surfaces[i];
    auto rectOk = [&](U8 map) {
      if (map >= lightMaps.size())
        return false;
      const GBitmap *b = lightMaps[map].get();
      // A page that is absent or has no width sets no bounds, so its surfaces pass. Otherwise 200
      // + 56 fits a width of 256 and 200 + 57 does not.
      return !b || b->getWidth() == 0 ||
             (U32(s.lightMapOffsetX) + s.lightMapSizeX <= b->getWidth() &&
              U32(s.lightMapOffsetY) + s.lightMapSizeY <= b->getHeight());
    };
    if (!rectOk(normalLightMapIndices[i]) || (i < alarmLightMapIndices.size() && !rectOk(alarmLightMapIndices[i])))
      c.bad("a surface's light-map rectangle lies outside its page");
  }
  for (const AnimatedLight &l : animatedLights)
    if (l.nameIndex >= nameBuffer.size() || !inRange(l.stateIndex, l.stateCount, lightStates.size()))
      c.bad("an animated light refers past its lists");
  for (const LightState &s : lightStates)
    if (!inRange(s.dataIndex, s.dataCount, stateData.size()))
      c.bad("a light state's data run past their list");
  for (const LightStateData &d : stateData)
    if (d.surfaceIndex >= surfaces.size() || d.mapIndex > stateDataBuffer.size() ||
        d.lightStateIndex >= numLightStateEntries)
      c.bad("light-state data refer past their lists");
  // For the plane and poly-list runs only the start is tested here. The poly list's counts lie in
  // its byte string, where getPolyList reads and checks them. With no strings at all, start 0 is
  // still accepted.
  for (const ConvexHull &h : convexHulls)
    if (!inRange(h.hullStart, h.hullCount, hullIndices.size()) ||
        !inRange(h.hullStart, h.hullCount, hullEmitStringIndices.size()) ||
        !inRange(h.surfaceStart, h.surfaceCount, hullSurfaceIndices.size()) ||
        h.planeStart > hullPlaneIndices.size() || h.polyListPlaneStart > polyListPlanes.size() ||
        h.polyListPointStart > polyListPoints.size() || h.polyListStringStart >= std::max<size_t>(polyListStrings.size(), 1))
      c.bad("a hull refers past its lists");
  for (U32 i : hullIndices)
    if (i >= points.size())
      c.bad("a hull names a missing point");
  for (U32 i : hullEmitStringIndices)
    if (i >= hullEmitStrings.size())
      c.bad("a hull point's emit string lies past its list");
  for (U32 ref : hullSurfaceIndices)
    if (!surfaceRefOk(ref))
      c.bad("a hull names a missing surface");
  for (U16 p : hullPlaneIndices)
    if (!planeOk(p))
      c.bad("a hull names a missing plane");
  for (U16 p : polyListPlanes)
    if (!planeOk(p))
      c.bad("a hull's poly list names a missing plane");
  for (U32 p : polyListPoints)
    if (p >= points.size())
      c.bad("a hull's poly list names a missing point");
  for (const HullBin &b : hullBins)
    if (!inRange(b.binStart, b.binCount, hullBinIndices.size()))
      c.bad("a hull bin runs past its list");
  for (U16 h : hullBinIndices)
    if (h >= convexHulls.size())
      c.bad("a hull bin names a missing hull");
  for (const auto &so : subObjects)
    if (auto *m = dynamic_cast<const MirrorSubObject *>(so.get()))
      if (!inRange(m->surfaceStart, m->surfaceCount, surfaces.size()) || m->surfaceCount == 0 ||
          m->zone >= std::max<size_t>(zones.size(), 1))
        c.bad("a mirror names missing surfaces or zone");
  if (c.what) {
    Con::errorf("Interior::read: %s.", c.what);
    return false;
  }
  return true;
}
