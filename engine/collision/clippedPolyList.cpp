/*
 * Collects polygons and cuts each one to a set of clip planes as it is finished. Points are
 * transformed and marked with the planes they lie outside of when added; begin opens a polygon
 * over the shared index list, and end uses those marks to keep, drop or clip it. Clip planes and
 * transform must therefore be set before the first point.
 */
#include "collision/clippedPolyList.h"

#include "collision/polyClip.h"

#include "platform/platformGL.h"
#include "platform/glCalls.h"

bool ClippedPolyList::polysOcclude = true;

namespace {

// Mask of the clip planes the point lies outside of (distance above 0).
U32 outsideMask(const Vector<PlaneF> &planes, const Point3F &p)
{
  U32 mask = 0;
  // One bit per plane fits 32 planes; any beyond that are ignored, here and in end.
  const U32 count = U32(planes.size()) < ClippedPolyList::MaxClipPlanes ? U32(planes.size()) : ClippedPolyList::MaxClipPlanes;
  for (U32 k = 0; k < count; k++) {
    if (planes[k].distToPlane(p) > 0.0f)
      mask |= 1u << k;
  }
  return mask;
}

} // namespace

ClippedPolyList::ClippedPolyList() { mIndexList.reserve(100); }

ClippedPolyList::~ClippedPolyList() = default;

void ClippedPolyList::clear()
{
  mPolyList.clear();
  mVertexList.clear();
  mIndexList.clear();
  mPolyPlaneList.clear();
}

bool ClippedPolyList::isEmpty() const { return mPolyList.empty(); }

U32 ClippedPolyList::addPoint(const Point3F &p)
{
  Vertex &v = mVertexList.push_back(Vertex());
  v.point = p;
  v.point.convolve(mScale);
  mMatrix.mulP(v.point);
  v.mask = outsideMask(mPlaneList, v.point);
  return U32(mVertexList.size() - 1);
}

U32 ClippedPolyList::addPlane(const PlaneF &plane)
{
  PlaneF transformed;
  mPlaneTransformer.transform(plane, transformed);
  mPolyPlaneList.push_back(transformed);
  return U32(mPolyPlaneList.size() - 1);
}

void ClippedPolyList::begin(U32 material, U32 surfaceKey)
{
  Poly &poly = mPolyList.push_back(Poly());
  poly.object = mCurrObject;
  poly.material = material;
  poly.vertexStart = U32(mIndexList.size());
  poly.surfaceKey = surfaceKey;
  // Read once per polygon, so changing polysOcclude affects only polygons begun later.
  poly.occluderFlags = polysOcclude ? 1 : 0;
}

void ClippedPolyList::setPlane(U32 planeIndex) { mPolyList.last().plane = mPolyPlaneList[planeIndex]; }

void ClippedPolyList::setPlane(const PlaneF &plane) { mPlaneTransformer.transform(plane, mPolyList.last().plane); }

void ClippedPolyList::setPlaneFromVertices(U32 v1, U32 v2, U32 v3)
{
  mPolyList.last().plane.set(mVertexList[v1].point, mVertexList[v2].point, mVertexList[v3].point);
}

void ClippedPolyList::vertex(U32 index) { mIndexList.push_back(index); }

void ClippedPolyList::dropLastPoly()
{
  if (mPolyList.empty())
    return;
  // Cuts the index list back to where the polygon began: with vertexStart 12 and 16 indices, 12
  // remain. Points and planes stay, as other polygons may refer to them by index.
  mIndexList.setSize(mPolyList.last().vertexStart);
  mPolyList.decrement();
}

void ClippedPolyList::end()
{
  Poly &poly = mPolyList.last();
  // The plane must be set by now, since this test reads it.
  if (mDot(mNormal, poly.plane) > 0.0f) {
    dropLastPoly();
    return;
  }
  const U32 first = poly.vertexStart;
  U32 start = first, end = U32(mIndexList.size());
  // A polygon without vertices stays in the list with a count of 0.
  if (start == end) {
    poly.vertexCount = 0;
    return;
  }

  U32 orMask, andMask;
  PolyClip::outsideMasks(mVertexList, mIndexList, start, end, ~0u, orMask, andMask);
  // Corner masks 1, 0 and 2 give orMask 3 and andMask 0, so planes 0 and 1 must clip. Masks 1, 1
  // and 3 give andMask 1: every corner is beyond plane 0, and the polygon is dropped.
  if (orMask == 0) {
    poly.vertexCount = end - start;
    return;
  }
  if (andMask != 0) {
    dropLastPoly();
    return;
  }

  const U32 planeCount = U32(mPlaneList.size()) < MaxClipPlanes ? U32(mPlaneList.size()) : MaxClipPlanes;
  if (!PolyClip::clip(mVertexList, mIndexList, mPlaneList, planeCount, orMask & ~andMask, ~0u, start, end)) {
    dropLastPoly();
    return;
  }
  // vertexStart still holds first, so the clipped indices have to begin there again.
  mPolyList.last().vertexCount = PolyClip::compact(mIndexList, first, start, end);
}

const PlaneF &ClippedPolyList::getIndexedPlane(U32 index) { return mPolyPlaneList[index]; }

void ClippedPolyList::render()
{
  if (mVertexList.empty())
    return;
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), mVertexList.address());
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glColor4f(1.0f, 0.0f, 0.0f, 0.25f);
  for (const Poly &poly : mPolyList)
    glDrawElements(GL_POLYGON, poly.vertexCount, GL_UNSIGNED_INT, &mIndexList[poly.vertexStart]);
  glDisable(GL_BLEND);
  glColor3f(0.6f, 0.6f, 0.6f);
  for (const Poly &poly : mPolyList)
    glDrawElements(GL_LINE_LOOP, poly.vertexCount, GL_UNSIGNED_INT, &mIndexList[poly.vertexStart]);
  glDisableClientState(GL_VERTEX_ARRAY);
}
