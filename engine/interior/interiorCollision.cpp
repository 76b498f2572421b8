// Collision queries of an interior body in its object space: the BSP ray
// cast, the hull search through the 16 x 16 bins, poly lists of the hulls
// near a box, the zones of an oriented box and the surfaces a box reaches
// through the tree.
#include <algorithm>
#include <cmath>

#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "console/sim/simBase.h"
#include "core/frameAllocator.h"
#include "dgl/materialList.h"
#include "dgl/materialPropertyMap.h"
#include "interior/interior.h"
#include "math/mMatrix.h"

namespace {

// Follows the segment from its start, taking the near side of each split first, so the first solid
// leaf met is the nearest hit. hitPlane is the plane crossed last and later gives the normal;
// 0xFFFF means that none was crossed.
struct RayWalk {
  Interior &interior;
  RayHit *info;
  Point3F start, end;
  U32 depth = 0;

  // Recursion happens only where the segment is split; a tree deeper than
  // any building is refused rather than run out of stack.
  static constexpr U32 MaxDepth = 2048;

  bool walk(U16 child, U16 hitPlane, const Point3F &s, const Point3F &e)
  {
    if (depth > MaxDepth)
      return false;
    struct Enter {
      U32 &d;
      explicit Enter(U32 &d) : d(d) { d++; }
      ~Enter() { d--; }
    } enter(depth);
    while (!Interior::isLeaf(child)) {
      const Interior::BSPNode &node = interior.bspNodes[child];
      // The flip bit is honoured here too: compiled trees use flipped planes.
      const PlaneF plane = interior.getPlane(node.planeIndex);
      S32 ss = plane.whichSide(s), es = plane.whichSide(e);
      // An end that only touches the plane goes with the other end, so sides 0 and -1 count as
      // wholly behind and need no split.
      if (ss <= 0 && es <= 0 && !(ss == 0 && es == 0)) {
        child = node.backIndex;
      } else if (ss >= 0 && es >= 0 && !(ss == 0 && es == 0)) {
        child = node.frontIndex;
      } else if (ss == 0 && es == 0) {
        // The segment lies in the plane: both subtrees are searched, the back one first, but a
        // leaf hung directly on this node counts as no hit.
        if (!Interior::isLeaf(node.backIndex) && walk(node.backIndex, hitPlane, s, e))
          return true;
        if (Interior::isLeaf(node.frontIndex))
          return false;
        child = node.frontIndex;
      } else {
        // The part that holds s keeps the old hitPlane; the rest starts at m with this node's
        // plane. If that rest begins in a solid leaf, m becomes the hit point and this plane gives
        // the normal.
        F32 t = plane.intersect(s, e);
        Point3F m = s + (e - s) * t;
        U16 first = ss > 0 ? node.frontIndex : node.backIndex;
        U16 second = ss > 0 ? node.backIndex : node.frontIndex;
        if (walk(first, hitPlane, s, m))
          return true;
        return walk(second, node.planeIndex, m, e);
      }
    }
    if (!Interior::isSolidLeaf(child))
      return false;
    hitSolid(child & 0x3FFF, hitPlane, s, e);
    return true;
  }

  void hitSolid(U32 leaf, U16 hitPlane, const Point3F &s, const Point3F &e)
  {
    if (!info)
      return;
    info->point = s;
    // No plane was crossed, so the ray began in solid: the normal points back along it, or up if
    // it has no length, and face stays -1.
    if (hitPlane == 0xFFFF) {
      if (s == e)
        info->normal.set(0, 0, 1);
      else {
        info->normal = s - e;
        info->normal.normalize();
      }
    } else {
      PlaneF p = interior.getPlane(hitPlane);
      if (p.distToPlane(e) > 0.0f)
        p = PlaneF(-p.x, -p.y, -p.z, -p.d);
      info->normal.set(p.x, p.y, p.z);
    }
    info->face = -1;
    if (hitPlane == 0xFFFF)
      return;
    const Interior::BSPSolidLeaf &l = interior.bspSolidLeaves[leaf];
    for (U32 i = 0; i < l.surfaceCount; i++) {
      U32 ref = interior.solidLeafSurfaces[l.surfaceIndex + i];
      if (ref & Interior::NullSurfaceFlag)
        continue;
      const Interior::Surface &surf = interior.surfaces[ref];
      // Flip bits are masked, as a surface may face the other way from the node on the same plane.
      // If no textured surface here holds the point, face stays -1.
      if ((surf.planeIndex & 0x7FFF) != (hitPlane & 0x7FFF))
        continue;
      PlaneF n = interior.getPlane(surf.planeIndex);
      U32 fan[Interior::MaxWindingPoints];
      U32 count = interior.getSurfaceFan(ref, fan);
      bool inside = count > 0;
      // Tests the point against each edge, for corners that run clockwise seen from n. With n =
      // +z, a = (0, 0), b = (0, 1) and s = (1, 0.5), the cross product has z = -1, so this edge
      // accepts it.
      for (U32 k = 0; k < count && inside; k++) {
        const Point3F &a = interior.points[fan[k]].point, &b = interior.points[fan[(k + 1) % count]].point;
        if (mDot(mCross(b - a, s - a), n) > 0.0f)
          inside = false;
      }
      if (!inside)
        continue;
      info->face = S32(ref);
      info->material = 0;
      if (interior.materialList && surf.textureIndex < interior.materialList->size()) {
        const char *name = interior.materialList->getMaterialName(surf.textureIndex);
        auto *map = dynamic_cast<MaterialPropertyMap *>(Sim::findObject("MaterialPropertyMap"));
        S32 index = (map && name) ? map->getIndexFromName(name) : -1;
        info->material = index >= 0 ? U32(index) : 0;
      }
      return;
    }
  }
};

} // namespace

bool Interior::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  if (bspNodes.empty())
    return false;
  RayWalk walk{*this, info, start, end};
  if (!walk.walk(0, 0xFFFF, start, end))
    return false;
  if (info) {
    Point3F d = end - start;
    F32 len = d.len();
    // Turns the hit into a fraction of the segment: from x = 0 to 10 with a hit at 4 it is 1 * 4 /
    // 10 = 0.4. The length test avoids a division by zero.
    info->t = len < 1e-6f ? 0.0f : mDot(d / len, info->point - start) / len;
  }
  return true;
}

bool Interior::getHullsForBox(const Box3F &box, U16 *out, U32 &count)
{
  if (hullSearchTag == 0) {
    for (ConvexHull &h : convexHulls)
      h.searchTag = 0;
    hullSearchTag = 1;
  } else
    hullSearchTag++;
  const U32 start = count;
  const Box3F &b = boundingBox;
  F32 ex = b.max.x - b.min.x, ey = b.max.y - b.min.y;
  if (ex <= 0.0f || ey <= 0.0f)
    return false;
  F32 sx = 16.0f / ex, sy = 16.0f / ey;
  // Clamped before the conversion, so that any float gives a bin.
  auto bin = [](F32 v) { return !(v > 0.0f) ? 0 : (v >= 16.0f ? 16 : S32(v)); };
  // The end bin is excluded. For a body from x = 0 to 32, sx is 0.5, so a box from 3 to 9 gives
  // floor(1.5) = 1 and ceil(4.5) = 5, bins 1 to 4. A box wholly past the body gets 16 twice, and
  // so no bin.
  S32 x0 = bin(std::floor(sx * (std::max(box.min.x, b.min.x) - b.min.x)));
  S32 x1 = bin(std::ceil(sx * (std::min(box.max.x, b.max.x) - b.min.x)));
  S32 y0 = bin(std::floor(sy * (std::max(box.min.y, b.min.y) - b.min.y)));
  S32 y1 = bin(std::ceil(sy * (std::min(box.max.y, b.max.y) - b.min.y)));
  for (S32 x = x0; x < x1; x++)
    for (S32 y = y0; y < y1; y++) {
      const HullBin &bin = hullBins[x * 16 + y];
      for (U32 i = 0; i < bin.binCount; i++) {
        U16 h = hullBinIndices[bin.binStart + i];
        ConvexHull &hull = convexHulls[h];
        // A hull may be listed in several bins; its tag keeps it from being tested and reported
        // twice.
        if (hull.searchTag == hullSearchTag)
          continue;
        hull.searchTag = hullSearchTag;
        if (hull.maxX >= box.min.x && hull.minX <= box.max.x && hull.maxY >= box.min.y && hull.minY <= box.max.y &&
            hull.maxZ >= box.min.z && hull.minZ <= box.max.z)
          out[count++] = h;
      }
    }
  return count > start;
}

bool Interior::buildPolyList(AbstractPolyList *list, const Box3F &inBox, const MatrixF &inMat, const Point3F &scale)
{
  MatrixF mat = inMat;
  Box3F box = inBox;
  list->getMapping(&mat, &box);
  Point3F c = box.getCenter();
  mat.mulP(c);
  c.x /= scale.x, c.y /= scale.y, c.z /= scale.z;
  Point3F ext = box.max - box.min;
  Box3F coarse;
  for (S32 i = 0; i < 3; i++) {
    // The absolute matrix entries give the turned box's reach along each axis. ext is the full
    // size, so this box is twice as wide as a tight one: a size of 2 reaches 2 from the centre.
    // The oriented test below removes the surplus.
    F32 half = (ext.x * std::fabs(mat(i, 0)) + ext.y * std::fabs(mat(i, 1)) + ext.z * std::fabs(mat(i, 2))) / scale[i];
    coarse.min[i] = c[i] - half;
    coarse.max[i] = c[i] + half;
  }
  std::vector<U16> hulls(convexHulls.size() + 1);
  U32 count = 0;
  if (!getHullsForBox(coarse, hulls.data(), count))
    return false;
  MatrixF oriented = mat;
  oriented.setPosition(c);
  Point3F half(ext.x * 0.5f / scale.x, ext.y * 0.5f / scale.y, ext.z * 0.5f / scale.z);
  for (U32 k = 0; k < count; k++) {
    const ConvexHull &h = convexHulls[hulls[k]];
    Box3F hb(h.minX, h.minY, h.minZ, h.maxX, h.maxY, h.maxZ);
    if (!hb.isOverlappingTransformed(half, oriented))
      continue;
    for (U32 i = 0; i < h.surfaceCount; i++) {
      U32 ref = hullSurfaceIndices[h.surfaceStart + i];
      U32 fan[MaxWindingPoints];
      U32 n;
      U16 plane;
      if (ref & NullSurfaceFlag) {
        const NullSurface &s = nullSurfaces[ref & ~NullSurfaceFlag];
        // Null surfaces have no corner mask, so their windings are taken in stored order. validate
        // sets no limit on their count, hence the cut to the size of fan.
        n = std::min<U32>(s.windingCount, MaxWindingPoints);
        for (U32 j = 0; j < n; j++)
          fan[j] = windings[s.windingStart + j];
        plane = s.planeIndex;
      } else {
        n = getSurfaceFan(ref, fan);
        plane = surfaces[ref].planeIndex;
      }
      list->begin(0, plane);
      for (U32 j = 0; j < n; j++)
        list->vertex(list->addPoint(points[fan[j]].point));
      list->setPlane(getPlane(plane));
      list->end();
    }
  }
  return !list->isEmpty();
}

// Collects the distinct zones the oriented box touches and returns whether it touches the outside.
// Zone 0 is taken out of the list and shows only in the return value; a box that meets no zone at
// all also counts as outside.
bool Interior::getZonesForBox(const Box3F &box, const MatrixF &mat, U16 *out, U32 &count) const
{
  Point3F centre = box.getCenter();
  mat.mulP(centre);
  Point3F axes[3];
  Point3F ext = (box.max - box.min) * 0.5f;
  for (S32 i = 0; i < 3; i++) {
    mat.getColumn(i, axes[i]);
    axes[i] *= ext[i];
  }
  const U32 start = count;
  std::vector<U16> stack;
  if (!bspNodes.empty())
    stack.push_back(0);
  while (!stack.empty()) {
    U16 child = stack.back();
    stack.pop_back();
    while (!isLeaf(child)) {
      const BSPNode &node = bspNodes[child];
      S32 side = planes[node.planeIndex & 0x7FFF].whichSide(centre, axes[0], axes[1], axes[2]);
      if (node.planeIndex & PlaneFlip)
        side = -side;
      if (side == 0)
        stack.push_back(node.frontIndex);
      child = side > 0 ? node.frontIndex : node.backIndex;
    }
    if (isSolidLeaf(child) || (child & 0x3FFF) == NoZone)
      continue;
    U16 zone = child & 0x3FFF;
    if (std::find(out + start, out + count, zone) == out + count)
      out[count++] = zone;
  }
  if (count == start)
    return true;
  bool outside = false;
  // The last entry fills the gap, so i stays put to test it too: 0, 3, 5 becomes 5, 3.
  for (U32 i = start; i < count;) {
    if (out[i] == 0) {
      out[i] = out[--count];
      outside = true;
    } else
      i++;
  }
  return outside;
}

namespace {

// A convex polyhedron as its faces' windings, cut down the tree.
using Winding = std::vector<Point3F>;
using Polyhedron = std::vector<Winding>;

// Splits by the plane; the caps close both halves. Sides: 1 wholly front,
// -1 wholly back, 0 both.
S32 splitPolyhedron(const Polyhedron &in, const PlaneF &plane, Polyhedron &front, Polyhedron &back)
{
  bool anyFront = false, anyBack = false;
  for (const Winding &w : in)
    for (const Point3F &p : w) {
      F32 d = plane.distToPlane(p);
      anyFront |= d > 0.0f;
      anyBack |= d < 0.0f;
    }
  // Without a real cut both outputs stay empty, and the caller goes on with the input. A body that
  // only touches the plane from behind gives -1; one lying wholly in it gives 1.
  if (!anyBack)
    return 1;
  if (!anyFront)
    return -1;
  Winding cap;
  for (const Winding &w : in) {
    Winding f, b;
    for (size_t i = 0; i < w.size(); i++) {
      const Point3F &a = w[i], &c = w[(i + 1) % w.size()];
      F32 da = plane.distToPlane(a), dc = plane.distToPlane(c);
      if (da >= 0.0f)
        f.push_back(a);
      if (da < 0.0f)
        b.push_back(a);
      // One distance is negative and the other is not, so the divisor can't be zero. With da = 3
      // and dc = -1, m lies 3 / 4 of the way to c.
      if ((da >= 0.0f) != (dc >= 0.0f)) {
        Point3F m = a + (c - a) * (da / (da - dc));
        f.push_back(m);
        b.push_back(m);
        cap.push_back(m);
      }
    }
    if (f.size() >= 3)
      front.push_back(f);
    if (b.size() >= 3)
      back.push_back(b);
  }
  if (cap.size() >= 3) {
    Point3F centre(0, 0, 0);
    for (const Point3F &p : cap)
      centre += p;
    centre /= F32(cap.size());
    Point3F u = cap[0] - centre;
    u.normalize();
    Point3F v = mCross(plane, u);
    // The faces give the cut points in no useful order. Sorting by angle round the centre makes a
    // ring counter-clockwise about the plane's normal, which points out of the back half; the
    // front half takes the ring reversed.
    std::sort(cap.begin(), cap.end(), [&](const Point3F &a, const Point3F &b) {
      return std::atan2(mDot(a - centre, v), mDot(a - centre, u)) < std::atan2(mDot(b - centre, v), mDot(b - centre, u));
    });
    back.push_back(cap);
    std::reverse(cap.begin(), cap.end());
    front.push_back(cap);
  }
  return 0;
}

// Cuts the box down the tree and gathers surfaces from the solid leaves its pieces reach.
// planeStack holds just the planes that cut a piece on the way; a leaf's surface is taken only if
// it lies on one of them.
struct SurfaceWalk {
  const Interior &interior;
  UniqueIndexSet &set;
  std::vector<U16> planeStack;
  U32 depth = 0;

  void walk(U16 child, const Polyhedron &poly, U32 level = 0)
  {
    // depth counts visits over the whole walk and is never lowered, while level is the nesting.
    // Past either limit the branch is dropped, so surfaces in it are not reported.
    if (++depth > 200000 || level > 2048)
      return;
    if (Interior::isLeaf(child)) {
      if (!Interior::isSolidLeaf(child) || planeStack.empty())
        return;
      const Interior::BSPSolidLeaf &l = interior.bspSolidLeaves[child & 0x3FFF];
      for (U32 i = 0; i < l.surfaceCount; i++) {
        U32 ref = interior.solidLeafSurfaces[l.surfaceIndex + i];
        U16 plane = (ref & Interior::NullSurfaceFlag)
                        ? interior.nullSurfaces[ref & ~Interior::NullSurfaceFlag].planeIndex
                        : interior.surfaces[ref].planeIndex;
        for (U16 p : planeStack)
          if ((p & 0x7FFF) == (plane & 0x7FFF)) {
            set.insert(ref);
            break;
          }
      }
      return;
    }
    const Interior::BSPNode &node = interior.bspNodes[child];
    Polyhedron front, back;
    S32 side = splitPolyhedron(poly, interior.getPlane(node.planeIndex), front, back);
    if (side > 0)
      walk(node.frontIndex, poly, level + 1);
    else if (side < 0)
      walk(node.backIndex, poly, level + 1);
    else {
      planeStack.push_back(node.planeIndex);
      walk(node.backIndex, back, level + 1);
      walk(node.frontIndex, front, level + 1);
      planeStack.pop_back();
    }
  }
};

} // namespace

bool Interior::getSurfacesForBox(const Box3F &box, U32 *out, U32 &count) const
{
  // The set takes 32 KB and is one object for all calls, so two calls must not overlap, and each
  // one clears it first.
  static UniqueIndexSet set;
  set.clear();
  if (bspNodes.empty())
    return false;
  const Point3F &a = box.min, &b = box.max;
  Point3F c[8] = {{a.x, a.y, a.z}, {a.x, b.y, a.z}, {b.x, b.y, a.z}, {b.x, a.y, a.z},
                  {a.x, a.y, b.z}, {a.x, b.y, b.z}, {b.x, b.y, b.z}, {b.x, a.y, b.z}};
  Polyhedron poly = {{c[0], c[1], c[2], c[3]}, {c[4], c[7], c[6], c[5]}, {c[0], c[4], c[5], c[1]},
                     {c[1], c[5], c[6], c[2]}, {c[2], c[6], c[7], c[3]}, {c[3], c[7], c[4], c[0]}};
  SurfaceWalk walk{*this, set, {}};
  walk.walk(0, poly);
  const U32 start = count;
  for (U32 i = 0; i < set.count; i++)
    if (!(set.list[i] & NullSurfaceFlag))
      out[count++] = set.list[i];
  return count > start;
}

#include "interior/interiorConvex.h"

Box3F InteriorConvex::getTransformedBox(const MatrixF &mat, const Point3F &scale) const
{
  Box3F b = box;
  b.min.convolve(scale);
  b.max.convolve(scale);
  mat.mul(b);
  return b;
}

// Returns the place within the hull, not the point number, of the point farthest along v; the
// first wins a tie. An empty hull also gives 0, so the callers test hullCount.
U32 InteriorConvex::supportIndex(const Point3F &v) const
{
  const Interior::ConvexHull &h = interior->convexHulls[hullIndex];
  U32 best = 0;
  F32 bestDot = -1e30f;
  for (U32 i = 0; i < h.hullCount; i++) {
    F32 d = mDot(interior->points[interior->hullIndices[h.hullStart + i]].point, v);
    if (d > bestDot)
      bestDot = d, best = i;
  }
  return best;
}

Point3F InteriorConvex::support(const Point3F &v) const
{
  const Interior::ConvexHull &h = interior->convexHulls[hullIndex];
  if (!h.hullCount)
    return Point3F(0, 0, 0);
  return interior->points[interior->hullIndices[h.hullStart + supportIndex(v)]].point;
}

// Reads the emit string of the support point: a point count and hull-local points, an edge count
// and pairs, then a face count and the faces. Edges and faces number the points of this string,
// not of the hull. A broken string ends the reading, and what was added before stays in cf.
void InteriorConvex::getFeatures(const MatrixF &mat, const Point3F &v, ConvexFeature *cf)
{
  cf->material = 0;
  cf->object = mObject;
  const Interior &in = *interior;
  const Interior::ConvexHull &h = in.convexHulls[hullIndex];
  if (!h.hullCount)
    return;
  U32 k = supportIndex(v);
  U32 at = in.hullEmitStringIndices[h.hullStart + k];
  const std::vector<U8> &s = in.hullEmitStrings;
  auto byte = [&](U32 &i) -> S32 { return i < s.size() ? s[i++] : -1; };
  U32 i = at;
  S32 pointCount = byte(i);
  if (pointCount < 0)
    return;
  // cf may already hold vertices, so new numbers are shifted: with a base of 8, the edge 0, 2
  // becomes 8, 10.
  const S32 base = cf->mVertexList.size();
  for (S32 p = 0; p < pointCount; p++) {
    S32 local = byte(i);
    if (local < 0 || local >= h.hullCount)
      return;
    Point3F q;
    mat.mulP(in.points[in.hullIndices[h.hullStart + local]].point, q);
    cf->mVertexList.push_back(q);
  }
  S32 edgeCount = byte(i);
  for (S32 e = 0; e < edgeCount; e++) {
    S32 a = byte(i), b = byte(i);
    if (a < 0 || b < 0 || a >= pointCount || b >= pointCount)
      return;
    cf->mEdgeList.push_back({{base + a, base + b}});
  }
  S32 faceCount = byte(i);
  for (S32 f = 0; f < faceCount; f++) {
    S32 count = byte(i);
    byte(i); // the local plane number
    std::vector<S32> pts;
    for (S32 p = 0; p < count; p++) {
      S32 n = byte(i);
      if (n < 0 || n >= pointCount)
        return;
      pts.push_back(base + n);
    }
    for (size_t t = 1; t + 1 < pts.size(); t++) {
      ConvexFeature::Face face;
      face.vertex[0] = pts[0], face.vertex[1] = pts[t], face.vertex[2] = pts[t + 1];
      PlaneF plane(cf->mVertexList[pts[0]], cf->mVertexList[pts[t]], cf->mVertexList[pts[t + 1]]);
      face.normal.set(plane.x, plane.y, plane.z);
      cf->mFaceList.push_back(face);
    }
  }
}

// Replays the hull's poly-list string: planes with masks, points with masks, then surfaces. mask
// gathers the bits of the planes the list is interested in, and points and surfaces that share no
// bit with it are left out.
void InteriorConvex::getPolyList(AbstractPolyList *list)
{
  const Interior &in = *interior;
  const Interior::ConvexHull &h = in.convexHulls[hullIndex];
  if (mObject) {
    list->setTransform(&getTransform(), getScale());
    list->setObject(mObject);
  }
  const std::vector<U8> &s = in.polyListStrings;
  U32 i = h.polyListStringStart;
  auto byte = [&]() -> S32 { return i < s.size() ? s[i++] : -1; };
  auto word = [&]() -> S32 {
    S32 hi = byte(), lo = byte();
    return hi < 0 || lo < 0 ? -1 : (hi << 8) | lo;
  };
  S32 planeCount = byte();
  if (planeCount <= 0 || h.polyListPlaneStart + U32(planeCount) > in.polyListPlanes.size())
    return;
  std::vector<U8> planeMasks;
  U32 basePlane = 0;
  U8 mask = 0;
  for (S32 k = 0; k < planeCount; k++) {
    S32 m = byte();
    if (m < 0)
      return;
    planeMasks.push_back(U8(m));
    U16 index = in.polyListPlanes[h.polyListPlaneStart + k];
    U32 added = list->addPlane(in.getPlane(index));
    if (k == 0)
      basePlane = added;
    if (list->isInterestedInPlane(added))
      mask |= U8(m);
  }
  S32 pointCount = word();
  if (pointCount < 0 || h.polyListPointStart + U32(pointCount) > in.polyListPoints.size())
    return;
  std::vector<S32> vertex(pointCount, -1);
  for (S32 j = 0; j < pointCount; j++) {
    S32 m = byte();
    if (m < 0)
      return;
    // With mask 5, a point marked 2 is not added and keeps -1, while one marked 6 shares the bit
    // of value 4 and is added.
    if (m & mask)
      vertex[j] = S32(list->addPoint(in.points[in.polyListPoints[h.polyListPointStart + j]].point));
  }
  S32 surfaceCount = byte();
  for (S32 f = 0; f < surfaceCount; f++) {
    S32 count = byte(), m = byte(), plane = byte();
    if (count < 0 || m < 0 || plane < 0 || plane >= planeCount)
      return;
    // The points are read before the mask test, so that a skipped surface still moves the cursor
    // to the next one.
    std::vector<S32> pts;
    for (S32 p = 0; p < count; p++) {
      S32 n = word();
      if (n < 0 || n >= pointCount)
        return;
      pts.push_back(n);
    }
    if (!(m & mask))
      continue;
    // A corner left at -1 would turn into a huge vertex number, so such a surface is dropped
    // whole.
    bool complete = true;
    for (S32 n : pts)
      complete &= vertex[n] >= 0;
    if (!complete)
      continue;
    list->begin(0, in.polyListPlanes[h.polyListPlaneStart + plane]);
    for (S32 n : pts)
      list->vertex(U32(vertex[n]));
    list->setPlane(basePlane + U32(plane));
    list->end();
  }
}
