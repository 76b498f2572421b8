#include "collision/earlyOutPolyList.h"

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

  U32 orMask = 0, andMask = ~0u;
  for (U32 i = start; i < end; i++) {
    const U32 mask = mVertexList[mIndexList[i]].mask;
    orMask |= mask;
    andMask &= mask;
  }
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
  const U32 clipMask = orMask & ~andMask;
  for (U32 k = 0; k < planeCount; k++) {
    const U32 bit = 1u << k;
    if (!(clipMask & bit))
      continue;
    const PlaneF &plane = mPlaneList[k];
    U32 prev = mIndexList[end - 1];
    for (U32 i = start; i < end; i++) {
      const U32 curr = mIndexList[i];
      const U32 prevMask = mVertexList[prev].mask, currMask = mVertexList[curr].mask;
      if ((prevMask ^ currMask) & bit) {
        const Point3F from = mVertexList[prev].point, to = mVertexList[curr].point;
        const F32 t = -plane.distToPlane(from) / mDot(plane, to - from);
        Vertex crossing;
        crossing.point = from + (to - from) * t;
        crossing.mask = 0;
        for (U32 j = k + 1; j < planeCount; j++) {
          if (mPlaneList[j].distToPlane(crossing.point) > 0.0f) {
            crossing.mask = 1u << j;
            break;
          }
        }
        mVertexList.push_back(crossing);
        mIndexList.push_back(U32(mVertexList.size() - 1));
      }
      if (!(currMask & bit))
        mIndexList.push_back(curr);
      prev = curr;
    }
    if (U32(mIndexList.size()) - end < 3) {
      dropLastPoly();
      return;
    }
    start = end;
    end = U32(mIndexList.size());
  }

  const U32 count = end - start;
  for (U32 i = 0; i < count; i++)
    mIndexList[first + i] = mIndexList[start + i];
  mPolyList.last().vertexCount = count;
  mIndexList.setSize(first + count);
  mEarlyOut = true;
}

const PlaneF &EarlyOutPolyList::getIndexedPlane(U32 index) { return mPolyPlaneList[index]; }
