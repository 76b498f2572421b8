/*
 * Sorts clipped polygons by depth from the light and cuts a flat shadow polygon against them in
 * that order. A polygon kept by end gets an extents record at the same index as in mPolyList and
 * an entry in mPolyIndexList, the only one of the three lists that is reordered. sortNext settles
 * one position at a time, swapping or splitting polygons that conflict, and depthPartition calls
 * it only while shadow pieces remain. Sorting and shadow cutting share splitPoly, whose treatment
 * of one-sided cuts depends on splitMode in the shared scratch storage.
 */
#include "collision/depthSortList.h"

#include "collision/polyClip.h"
#include "console/core/console.h"
#include "platform/platformGL.h"
#include "platform/glCalls.h"

#include <algorithm>
#include <cmath>

bool DepthSortList::renderDepthWrite = true;

namespace {

// Polygons whose plane.y is not below this are dropped. With a unit normal, that includes polygons
// facing the light but within about 3 degrees of edge-on, whose depth changes very steeply across
// xz.
const F32 FacingLimit = -0.05f;
const F32 DepthTolerance = 0.01f;
// Half width of the band around a cutting plane in which a corner counts as lying on it and goes
// to both pieces, so nearly touching corners do not produce slivers.
const F32 SplitTolerance = 0.0005f;

enum SplitMode { SortMode, PartitionMode };

// Scratch storage shared by every depth sort list.
struct Scratch {
  Vector<U32> frontRing, backRing;
  Vector<DepthSortList::Poly> currentPieces, nextPieces, discard;
  // Read by splitPoly; sortNext and clipSourceToPoly each set it before cutting, because
  // depthPartition alternates between the two.
  SplitMode splitMode = SortMode;
  S32 swapCount = 0;
  Scratch()
  {
    currentPieces.reserve(256);
    nextPieces.reserve(256);
    discard.reserve(256);
  }
};

Scratch &scratch()
{
  static Scratch instance;
  return instance;
}

// Line through an edge in the xz plane. For p = (0, 0) and q = (1, 0) as (x, z), nx = 0, nz = 1
// and c = 0, so value is simply z. Negative means inside for the winding used here. The value
// scales with edge length, so it is not a distance.
struct Line {
  F32 nx, nz, c;
  Line(const Point3F &p, const Point3F &q) : nx(p.z - q.z), nz(q.x - p.x), c(nx * p.x + nz * p.z) {}
  F32 value(const Point3F &v) const { return nx * v.x + nz * v.z - c; }
};

} // namespace

DepthSortList::DepthSortList() = default;

DepthSortList::~DepthSortList() = default;

void DepthSortList::setExtent(const MatrixF &mat, const Point3F &extent)
{
  mBaseMatrix = mat;
  mNormal.set(0.0f, 1.0f, 0.0f);
  // Half sizes are stored, and the planes below point outwards, so a positive distance is outside.
  // An extent of 10 in y gives mExtent.y = 5 and keeps y from 0 to 10, while x and z are centred
  // on 0.
  mExtent = extent * 0.5f;
  mPlaneList.setSize(6);
  mPlaneList[0].set(-1.0f, 0.0f, 0.0f, -mExtent.x);
  mPlaneList[1].set(1.0f, 0.0f, 0.0f, -mExtent.x);
  mPlaneList[2].set(0.0f, -1.0f, 0.0f, 0.0f);
  mPlaneList[3].set(0.0f, 1.0f, 0.0f, -2.0f * mExtent.y);
  mPlaneList[4].set(0.0f, 0.0f, -1.0f, -mExtent.z);
  mPlaneList[5].set(0.0f, 0.0f, 1.0f, -mExtent.z);
}

void DepthSortList::clear()
{
  Parent::clear();
  mPolyExtentsList.clear();
  mPolyIndexList.clear();
  // -1 tells depthPartition that the list still needs its first sort. The cached base pointers are
  // not reset; setBase refills them before sortNext reads them.
  mBase = -1;
  mMaxTouched = 0;
}

bool DepthSortList::getMapping(MatrixF *mat, Box3F *box)
{
  *mat = mMatrix;
  mat->inverse();
  // These bounds repeat the six planes of setExtent, so the two must be changed together.
  box->min.set(-mExtent.x, 0.0f, -mExtent.z);
  box->max.set(mExtent.x, 2.0f * mExtent.y, mExtent.z);
  return true;
}

void DepthSortList::begin(U32 material, U32 surfaceKey)
{
  mPlaneDue = false;
  Parent::begin(material, surfaceKey);
}

void DepthSortList::setPlane(U32 planeIndex)
{
  // The last plane call wins: an explicit plane cancels one still waiting for end.
  mPlaneDue = false;
  Parent::setPlane(planeIndex);
}

void DepthSortList::setPlane(const PlaneF &plane)
{
  mPlaneDue = false;
  Parent::setPlane(plane);
}

void DepthSortList::setPlaneFromVertices(U32 v1, U32 v2, U32 v3)
{
  // Only indices are kept, so the three vertices must still be in mVertexList when end runs.
  mPlaneFrom[0] = v1;
  mPlaneFrom[1] = v2;
  mPlaneFrom[2] = v3;
  mPlaneDue = true;
}

void DepthSortList::end()
{
  if (mPolyList.empty())
    return;
  if (mPlaneDue) {
    mPlaneDue = false;
    const U32 start = mPolyList.last().vertexStart, end = U32(mIndexList.size());
    U32 orMask, andMask;
    PolyClip::outsideMasks(mVertexList, mIndexList, start, end, ~0u, orMask, andMask);
    // A bit left in andMask means that every corner is outside the same plane. An empty polygon is
    // kept out of this test, since a mask over no corners says nothing about position.
    if (start < end && andMask != 0) {
      dropLastPoly();
      return;
    }
    Parent::setPlaneFromVertices(mPlaneFrom[0], mPlaneFrom[1], mPlaneFrom[2]);
  }
  if (mPolyList.last().plane.y >= FacingLimit) {
    dropLastPoly();
    return;
  }
  const S32 before = mPolyList.size();
  Parent::end();
  // The parent may have removed the polygon. Adding extents anyway would shift all later records
  // against mPolyList.
  if (mPolyList.size() != before)
    return;
  PolyExtents extents;
  computeExtents(mPolyList.last(), extents);
  mPolyExtentsList.push_back(extents);
  mPolyIndexList.push_back(U32(mPolyList.size() - 1));
}

void DepthSortList::computeExtents(const Poly &poly, PolyExtents &e) const
{
  // A polygon without corners keeps these inverted bounds and so fails the xz overlap test in
  // sortNext.
  e.xMin = e.yMin = e.zMin = 1e30f;
  e.xMax = e.yMax = e.zMax = -1e30f;
  for (U32 i = 0; i < poly.vertexCount; i++) {
    const Point3F &p = mVertexList[mIndexList[poly.vertexStart + i]].point;
    e.xMin = std::min(e.xMin, p.x), e.xMax = std::max(e.xMax, p.x);
    e.yMin = std::min(e.yMin, p.y), e.yMax = std::max(e.yMax, p.y);
    e.zMin = std::min(e.zMin, p.z), e.zMax = std::max(e.zMax, p.z);
  }
}

void DepthSortList::sortByMinY()
{
  const Vector<PolyExtents> &extents = mPolyExtentsList;
  std::sort(mPolyIndexList.begin(), mPolyIndexList.end(),
            [&](U32 a, U32 b) { return extents[a].yMin < extents[b].yMin; });
}

void DepthSortList::sort()
{
  sortByMinY();
  // Running to the end leaves mBase at the list size, which makes a later depthPartition use the
  // order as it stands.
  mBase = -1;
  while (sortNext()) {
  }
}

void DepthSortList::setBase(S32 base)
{
  // The cached pointers refer into mPolyList and mPolyExtentsList, so this must be called again
  // whenever either list grows or the base position gets another polygon.
  mBase = base;
  const U32 index = mPolyIndexList[base];
  mBasePoly = &mPolyList[index];
  mBaseNormal = &mBasePoly->plane;
  mBaseDot = -mBasePoly->plane.d;
  mBaseExtents = &mPolyExtentsList[index];
  mBaseYMax = mBaseExtents->yMax;
}

// Settles the polygon at the next position by comparing it with those after it, from the cheapest
// test to the dearest; the first test that rules out a conflict moves on to the next polygon.
// Returns false only when no position is left.
bool DepthSortList::sortNext()
{
  const S32 next = mBase + 1;
  if (next >= mPolyIndexList.size()) {
    mBase = next;
    return false;
  }
  setBase(next);
  scratch().swapCount = 0;
  scratch().splitMode = SortMode;
  bool restart = false;
  S32 j = 0;
  while (mBase + j + 1 < mPolyIndexList.size()) {
    j++;
    const U32 qIndex = mPolyIndexList[mBase + j];
    const PolyExtents e = mPolyExtentsList[qIndex];
    const PolyExtents b = *mBaseExtents;
    // Beyond mMaxTouched the list still follows yMin, so the first polygon starting behind the
    // base ends the search. With mBaseYMax = 4, a yMin of 3.995 is enough, as 3.995 + 0.01 >= 4.
    if (mBase + j > mMaxTouched && e.yMin + DepthTolerance >= mBaseYMax)
      return true;
    if (!(e.xMax > b.xMin && e.xMin < b.xMax && e.zMax > b.zMin && e.zMin < b.zMax))
      continue;
    const Poly &q = mPolyList[qIndex];
    // Kept normals point towards the light, so a polygon wholly behind the base's plane is already
    // in the right order. The next test asks the same from the other side: is the base wholly in
    // front of Q's plane?
    bool behind = true;
    for (U32 i = 0; i < q.vertexCount && behind; i++)
      behind = mDot(*mBaseNormal, mVertexList[mIndexList[q.vertexStart + i]].point) <= mBaseDot + DepthTolerance;
    if (behind)
      continue;
    bool inFront = true;
    for (U32 i = 0; i < mBasePoly->vertexCount && inFront; i++)
      inFront = mDot(q.plane, mVertexList[mIndexList[mBasePoly->vertexStart + i]].point) >= -q.plane.d - DepthTolerance;
    if (inFront)
      continue;
    if (!polysOverlap(*mBasePoly, q))
      continue;
    handleOverlap(mPolyList[qIndex], mPolyExtentsList[qIndex], j, restart);
  }
  return true;
}

void DepthSortList::handleOverlap(Poly &qRef, PolyExtents &, S32 &j, bool &restart)
{
  // Taken before any push_back, which can move mPolyList and leave qRef dangling.
  const U32 qIndex = U32(&qRef - mPolyList.address());
  const U32 bIndex = mPolyIndexList[mBase];
  bool swap = false;
  // Once a swap has been made for this base, the plane tests are skipped until a split succeeds,
  // so two polygons cannot keep trading places on their account.
  if (!restart) {
    const Poly &q = mPolyList[qIndex];
    const Poly &b = mPolyList[bIndex];
    bool bBehindQ = true;
    for (U32 i = 0; i < b.vertexCount && bBehindQ; i++)
      bBehindQ = mDot(q.plane, mVertexList[mIndexList[b.vertexStart + i]].point) <= -q.plane.d + DepthTolerance;
    bool qInFrontB = true;
    for (U32 i = 0; i < q.vertexCount && qInFrontB; i++)
      qInFrontB = mDot(b.plane, mVertexList[mIndexList[q.vertexStart + i]].point) >= -b.plane.d - DepthTolerance;
    swap = bBehindQ || qInFrontB;
  }

  if (!swap) {
    Poly front, back;
    const PlaneF qPlane = mPolyList[qIndex].plane;
    if (splitPoly(mPolyList[bIndex], qPlane, -qPlane.d, front, back)) {
      mPolyList[bIndex] = front;
      computeExtents(mPolyList[bIndex], mPolyExtentsList[bIndex]);
      mPolyList.push_back(back);
      PolyExtents extents;
      computeExtents(back, extents);
      mPolyExtentsList.push_back(extents);
      // The base keeps its part in front of Q's plane and the back part goes right after it. Q
      // moves up one position, so j++ keeps j on Q and the loop continues with the polygon behind
      // it.
      mPolyIndexList.insert(U32(mBase + 1), U32(mPolyList.size() - 1));
      setBase(mBase);
      j++;
      mMaxTouched++;
      restart = false;
      return;
    }
    const PlaneF bPlane = mPolyList[bIndex].plane;
    // Tried only when Q's plane does not cut the base. Q's front part becomes the new base, and j
    // = 0 makes the loop compare it with everything after it, the old base included.
    if (splitPoly(mPolyList[qIndex], bPlane, -bPlane.d, front, back)) {
      mPolyList.push_back(front);
      PolyExtents extents;
      computeExtents(front, extents);
      mPolyExtentsList.push_back(extents);
      mPolyIndexList.insert(U32(mBase), U32(mPolyList.size() - 1));
      mPolyList[qIndex] = back;
      computeExtents(mPolyList[qIndex], mPolyExtentsList[qIndex]);
      setBase(mBase);
      mMaxTouched++;
      j = 0;
      restart = false;
      return;
    }
    // Bounds the swaps when neither polygon can be split. With 3 polygons from the base to the
    // end, the limit is 6, so from a swapCount of 7 on Q stays where it is.
    if (2 * (mPolyIndexList.size() - mBase) < scratch().swapCount) {
      scratch().swapCount++;
      return;
    }
    scratch().swapCount++;
  }

  // Q goes first: it moves to the base position, the others shift up.
  const U32 moved = mPolyIndexList[mBase + j];
  // A B C Q with Q at j = 3 becomes Q A B C. Setting j to 1 lets the loop resume at B, so Q is not
  // tested again against A, which it has just passed.
  mPolyIndexList.erase(U32(mBase + j));
  mPolyIndexList.insert(U32(mBase), moved);
  setBase(mBase);
  // Positions up to here may no longer follow yMin, so sortNext must not stop early among them.
  mMaxTouched = std::max(mMaxTouched, mBase + j);
  j = 1;
  restart = true;
}

// Cuts src along normal . v = k; front is the side above k. New points and both corner rings are
// appended to the lists, so src keeps its own index range and the caller decides what replaces it.
bool DepthSortList::splitPoly(const Poly &src, const Point3F &normal, F32 k, Poly &front, Poly &back)
{
  Scratch &s = scratch();
  s.frontRing.clear();
  s.backRing.clear();
  const U32 pointMark = U32(mVertexList.size());
  // The normal need not have unit length. Scaling the limit by its length keeps the tolerance at
  // 0.0005 units of distance.
  const F32 limit = SplitTolerance * normal.len();
  auto sideOf = [&](const Point3F &v) {
    const F32 value = mDot(normal, v) - k;
    if (value * value > limit * limit)
      return value > 0.0f ? 1 : -1;
    return 0;
  };

  bool anyFront = false, anyBack = false;
  if (src.vertexCount > 0) {
    U32 prev = mIndexList[src.vertexStart + src.vertexCount - 1];
    S32 prevSide = sideOf(mVertexList[prev].point);
    for (U32 i = 0; i < src.vertexCount; i++) {
      const U32 curr = mIndexList[src.vertexStart + i];
      const S32 side = sideOf(mVertexList[curr].point);
      if (side == 0) {
        s.frontRing.push_back(curr);
        s.backRing.push_back(curr);
      } else {
        if (side == -prevSide) {
          const Point3F cur = mVertexList[curr].point, prv = mVertexList[prev].point;
          // Fraction of the way from cur to prv. With k = 0 and dot products of 1 at cur and -3 at
          // prv, t = (0 - 1) / (-3 - 1) = 0.25.
          const F32 t = (k - mDot(normal, cur)) / (mDot(normal, prv) - mDot(normal, cur));
          Vertex crossing;
          crossing.point = cur + (prv - cur) * t;
          crossing.mask = 0;
          mVertexList.push_back(crossing);
          s.frontRing.push_back(U32(mVertexList.size() - 1));
          s.backRing.push_back(U32(mVertexList.size() - 1));
        }
        (side > 0 ? s.frontRing : s.backRing).push_back(curr);
        (side > 0 ? anyFront : anyBack) = true;
      }
      prev = curr;
      prevSide = side;
    }
  }

  // Partition mode always succeeds and empties a side that has no corner strictly on it. Sort mode
  // needs two real pieces of at least three corners; otherwise the new points are removed and
  // false lets handleOverlap try something else.
  if (s.splitMode == PartitionMode) {
    if (!anyFront)
      s.frontRing.clear();
    if (!anyBack)
      s.backRing.clear();
  } else if (s.frontRing.size() < 3 || s.backRing.size() < 3 || !anyFront || !anyBack) {
    mVertexList.setSize(pointMark);
    front = back = src;
    front.vertexCount = back.vertexCount = 0;
    return false;
  }

  front = back = src;
  front.vertexStart = U32(mIndexList.size());
  front.vertexCount = U32(s.frontRing.size());
  for (U32 index : s.frontRing)
    mIndexList.push_back(index);
  back.vertexStart = U32(mIndexList.size());
  back.vertexCount = U32(s.backRing.size());
  for (U32 index : s.backRing)
    mIndexList.push_back(index);
  return true;
}

// Compares the xz outlines in three steps: edges that properly cross, an edge midpoint of a inside
// b, and the average corner of one inside the other. Identical polygons pass the first two
// unnoticed, as their edges coincide and the midpoints lie on the outline; the last step catches
// them.
bool DepthSortList::polysOverlap(const Poly &a, const Poly &b) const
{
  auto corner = [&](const Poly &p, U32 i) -> const Point3F & { return mVertexList[mIndexList[p.vertexStart + i]].point; };
  if (a.vertexCount == 0 || b.vertexCount == 0)
    return false;

  // Edges from the last corner to the first, then in order.
  for (U32 i = 0; i < a.vertexCount; i++) {
    const Point3F &ap = corner(a, i == 0 ? a.vertexCount - 1 : i - 1), &aq = corner(a, i);
    const Line aLine(ap, aq);
    for (U32 k = 0; k < b.vertexCount; k++) {
      const Point3F &bp = corner(b, k == 0 ? b.vertexCount - 1 : k - 1), &bq = corner(b, k);
      const Line bLine(bp, bq);
      const F32 a1 = bLine.value(ap), a2 = bLine.value(aq);
      const F32 b1 = aLine.value(bp), b2 = aLine.value(bq);
      if (((a1 < 0 && a2 > 0) || (a1 > 0 && a2 < 0)) && ((b1 < 0 && b2 > 0) || (b1 > 0 && b2 < 0)))
        return true;
    }
  }
  for (U32 i = 0; i < a.vertexCount; i++) {
    const Point3F &ap = corner(a, i == 0 ? a.vertexCount - 1 : i - 1), &aq = corner(a, i);
    const Point3F mid = (ap + aq) * 0.5f;
    bool inside = true;
    for (U32 k = 0; k < b.vertexCount && inside; k++)
      inside = Line(corner(b, k == 0 ? b.vertexCount - 1 : k - 1), corner(b, k)).value(mid) < 0.0f;
    if (inside)
      return true;
  }
  auto averageInside = [&](const Poly &of, const Poly &in) {
    Point3F avg(0.0f, 0.0f, 0.0f);
    for (U32 i = 0; i < of.vertexCount; i++)
      avg += corner(of, i);
    avg /= F32(of.vertexCount);
    for (U32 k = 0; k < in.vertexCount; k++) {
      if (Line(corner(in, k == 0 ? in.vertexCount - 1 : k - 1), corner(in, k)).value(avg) > 0.0f)
        return false;
    }
    return true;
  };
  return averageInside(b, a) || averageInside(a, b);
}

// Trims source by each edge of poly in turn. The part in front of an edge goes to outside, and
// only the part behind it meets the next edge, so what survives all edges lies over poly.
void DepthSortList::clipSourceToPoly(Poly &source, const Poly &poly, Vector<Poly> &outside, Vector<Poly> &partition,
                                     Vector<Point3F> &partitionVerts)
{
  scratch().splitMode = PartitionMode;
  const Poly original = source;
  const U32 pointMark = U32(mVertexList.size()), indexMark = U32(mIndexList.size());
  const S32 outsideMark = outside.size();

  Poly s = source;
  for (U32 i = 0; i < poly.vertexCount && s.vertexCount > 0; i++) {
    const Point3F p = mVertexList[mIndexList[poly.vertexStart + (i == 0 ? poly.vertexCount - 1 : i - 1)]].point;
    const Point3F q = mVertexList[mIndexList[poly.vertexStart + i]].point;
    const Point3F normal(p.z - q.z, 0.0f, q.x - p.x);
    Poly front, back;
    splitPoly(s, normal, mDot(normal, p), front, back);
    if (front.vertexCount > 0)
      outside.push_back(front);
    s = back;
  }
  // Nothing lies over poly, so the cuts are undone and the source is passed on whole. Otherwise
  // every polygon it misses would break it into more pieces.
  if (s.vertexCount == 0) {
    mVertexList.setSize(pointMark);
    mIndexList.setSize(indexMark);
    outside.setSize(outsideMark);
    outside.push_back(original);
    return;
  }
  Poly piece = s;
  // From here on vertexStart addresses partitionVerts instead of mIndexList. The other fields
  // still come from the source, not from poly.
  piece.vertexStart = U32(partitionVerts.size());
  for (U32 i = 0; i < s.vertexCount; i++)
    partitionVerts.push_back(mVertexList[mIndexList[s.vertexStart + i]].point);
  partition.push_back(piece);
}

// Lets the remaining pieces fall on each polygon in sorted order. An occluder passes on only what
// lies outside it; for other polygons the outside parts go to discard and the current pieces
// continue whole. Pieces left at the end produce no output.
void DepthSortList::depthPartition(const Point3F *sourceVerts, U32 numVerts, Vector<Poly> &partition,
                                   Vector<Point3F> &partitionVerts)
{
  if (mBase < 0)
    sortByMinY();
  Scratch &s = scratch();

  Poly source{};
  // The source is stored in the list's own arrays so that splitPoly can address it, but it never
  // enters mPolyList and is not sorted.
  source.vertexStart = U32(mIndexList.size());
  source.vertexCount = numVerts;
  for (U32 i = 0; i < numVerts; i++) {
    Vertex v;
    v.point = sourceVerts[i];
    v.mask = 0;
    mVertexList.push_back(v);
    mIndexList.push_back(U32(mVertexList.size() - 1));
  }
  s.currentPieces.clear();
  s.currentPieces.push_back(source);
  s.nextPieces.clear();
  s.discard.clear();

  for (S32 i = 0; !s.currentPieces.empty() && i < mPolyIndexList.size(); i++) {
    // Sorting is done on demand, when the walk catches up with mBase. It may insert split pieces,
    // so the loop reads the list size anew each time.
    if (i >= mBase && !sortNext())
      break;
    const Poly poly = mPolyList[mPolyIndexList[i]];
    const bool occluder = (poly.occluderFlags & 1) != 0;
    const S32 partitionMark = partitionVerts.size();
    const S32 pieceCount = s.currentPieces.size();
    for (S32 k = 0; k < pieceCount; k++) {
      Poly piece = s.currentPieces[k];
      clipSourceToPoly(piece, poly, occluder ? s.nextPieces : s.discard, partition, partitionVerts);
    }
    if (poly.plane.y != 0.0f) {
      for (S32 k = partitionMark; k < partitionVerts.size(); k++) {
        Point3F &p = partitionVerts[k];
        // Solves the plane equation for y, moving the new points along the light direction onto
        // the polygon. For plane (0, -1, 0) with d = 5, y = -5 / -1 = 5.
        p.y = -(poly.plane.x * p.x + poly.plane.z * p.z + poly.plane.d) / poly.plane.y;
      }
    }
    if (occluder) {
      s.currentPieces = s.nextPieces;
      s.nextPieces.clear();
    }
  }
}

void DepthSortList::debugRender()
{
  glPushMatrix();
  // Saves the depth test and depth write mask changed below, so glPopAttrib can put them back.
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  MatrixF mat(mBaseMatrix), columnMajor;
  mat.inverse();
  mat.transposeTo(columnMajor); // OpenGL reads matrices column by column
  glMultMatrixf(columnMajor.m);

  if (!mVertexList.empty()) {
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), mVertexList.address());
    glEnableClientState(GL_VERTEX_ARRAY);
    glColor4f(1.0f, 0.0f, 0.0f, 0.25f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(renderDepthWrite ? GL_TRUE : GL_FALSE);
    glDisable(GL_CULL_FACE);
    // Selects one polygon by its place in the sorted order, not by its index in mPolyList; a
    // negative value draws all.
    const S32 only = Con::getIntVariable("$only", -1);
    for (S32 i = 0; i < mPolyIndexList.size(); i++) {
      if (only >= 0 && i != only)
        continue;
      const Poly &poly = mPolyList[mPolyIndexList[i]];
      glDrawElements(GL_POLYGON, poly.vertexCount, GL_UNSIGNED_INT, &mIndexList[poly.vertexStart]);
    }
    glDisable(GL_BLEND);
    glDisableClientState(GL_VERTEX_ARRAY);
  }

  // Corner numbers: bit 2 = +x, bit 1 = +y, bit 0 = +z.
  static const F32 colours[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                    {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  // Corners are listed around each face, neighbours differing in one bit, so the line loop follows
  // the box edges: 0, 1, 3, 2 changes z, y, z and closes along y.
  static const S32 faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  const Point3F centre(0.0f, mExtent.y * 0.5f, 0.0f);
  for (const auto &face : faces) {
    glBegin(GL_LINE_LOOP);
    for (S32 c : face) {
      glColor3fv(colours[c]);
      const Point3F p(centre.x + ((c & 4) ? mExtent.x : -mExtent.x), centre.y + ((c & 2) ? mExtent.y : -mExtent.y),
                      centre.z + ((c & 1) ? mExtent.z : -mExtent.z));
      glVertex3fv(&p.x);
    }
    glEnd();
  }
  glPopAttrib();
  glPopMatrix();
}
