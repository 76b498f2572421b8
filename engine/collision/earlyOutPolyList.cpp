#include "collision/earlyOutPolyList.h"

#include "collision/polyClip.h"

EarlyOutPolyList::EarlyOutPolyList() { mIndexList.reserve(100); }

EarlyOutPolyList::~EarlyOutPolyList() = default;

void EarlyOutPolyList::clear()
{
  mPolyList.clear();
  mVertexList.clear();
  mIndexList.clear();
  mPolyPlaneList.clear();
  mEarlyOut = false;
}

bool EarlyOutPolyList::isEmpty() const { return !mEarlyOut; }

U32 EarlyOutPolyList::addPoint(const Point3F &p)
{
  if (mEarlyOut)
    return 0;
  Vertex &v = mVertexList.push_back(Vertex());
  v.point = p;
  v.point.convolve(mScale);
  mMatrix.mulP(v.point);
  v.mask = 0;
  const U32 count = U32(mPlaneList.size()) < MaxClipPlanes ? U32(mPlaneList.size()) : MaxClipPlanes;
  for (U32 k = 0; k < count; k++) {
    if (mPlaneList[k].distToPlane(v.point) > 0.0f)
      v.mask |= 1u << k;
  }
  if (v.mask == 0)
    mEarlyOut = true;
  return U32(mVertexList.size() - 1);
}

U32 EarlyOutPolyList::addPlane(const PlaneF &plane)
{
  PlaneF transformed;
  mPlaneTransformer.transform(plane, transformed);
  mPolyPlaneList.push_back(transformed);
  return U32(mPolyPlaneList.size() - 1);
}

void EarlyOutPolyList::begin(U32 material, U32 surfaceKey)
{
  if (mEarlyOut)
    return;
  Poly &poly = mPolyList.push_back(Poly());
  poly.object = mCurrObject;
  poly.material = material;
  poly.vertexStart = U32(mIndexList.size());
  poly.surfaceKey = surfaceKey;
}

void EarlyOutPolyList::setPlane(U32 planeIndex)
{
  if (!mEarlyOut)
    mPolyList.last().plane = mPolyPlaneList[planeIndex];
}

void EarlyOutPolyList::setPlane(const PlaneF &plane)
{
  if (!mEarlyOut)
    mPlaneTransformer.transform(plane, mPolyList.last().plane);
}

void EarlyOutPolyList::setPlaneFromVertices(U32 v1, U32 v2, U32 v3)
{
  if (!mEarlyOut)
    mPolyList.last().plane.set(mVertexList[v1].point, mVertexList[v2].point, mVertexList[v3].point);
}

void EarlyOutPolyList::vertex(U32 index)
{
  if (!mEarlyOut)
    mIndexList.push_back(index);
}

void EarlyOutPolyList::dropLastPoly()
{
  if (mPolyList.empty())
    return;
  mIndexList.setSize(mPolyList.last().vertexStart);
  mPolyList.decrement();
}

void EarlyOutPolyList::end()
{
  if (mEarlyOut || mPolyList.empty())
    return;
  Poly &poly = mPolyList.last();
  if (mDot(mNormal, poly.plane) > 0.0f) {
    dropLastPoly();
    return;
  }
  const U32 first = poly.vertexStart;
  U32 start = first, end = U32(mIndexList.size());

  U32 orMask, andMask;
  PolyClip::outsideMasks(mVertexList, mIndexList, start, end, ~0u, orMask, andMask);
  if (orMask == 0) {
    poly.vertexCount = end - start;
    mEarlyOut = true;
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
  mPolyList.last().vertexCount = PolyClip::compact(mIndexList, first, start, end);
  mEarlyOut = true;
}

const PlaneF &EarlyOutPolyList::getIndexedPlane(U32 index) { return mPolyPlaneList[index]; }
