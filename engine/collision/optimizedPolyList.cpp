/*
 * Collects transformed polygons as an indexed mesh, merging nearly equal points and planes so that
 * polygons share them. Polygons refer to both by index and are built one at a time: begin appends
 * a record, the plane and vertex calls fill it, and end closes it.
 */
#include "collision/optimizedPolyList.h"

#include <cmath>

namespace {

const F32 WeldTolerance = 0.01f;

// Compared per component, so two points differing by 0.009 on all three axes still merge although
// they are about 0.016 apart.
bool near(F32 a, F32 b) { return std::fabs(a - b) < WeldTolerance; }

} // namespace

OptimizedPolyList::OptimizedPolyList() { mIndexList.reserve(100); }

OptimizedPolyList::~OptimizedPolyList() = default;

bool OptimizedPolyList::isEmpty() const { return mPolyList.empty(); }

U32 OptimizedPolyList::addPoint(const Point3F &p)
{
  Point3F v(p);
  v.convolve(mScale);
  mMatrix.mulP(v);
  // Compares after the transform, so points from different objects can merge. The first match wins
  // and its stored position is kept unchanged.
  for (S32 i = 0; i < mVertexList.size(); i++) {
    const Point3F &stored = mVertexList[i];
    if (near(stored.x, v.x) && near(stored.y, v.y) && near(stored.z, v.z))
      return U32(i);
  }
  mVertexList.push_back(v);
  return U32(mVertexList.size() - 1);
}

U32 OptimizedPolyList::addPlane(const PlaneF &plane)
{
  PlaneF p;
  mPlaneTransformer.transform(plane, p);
  for (S32 i = 0; i < mPlaneList.size(); i++) {
    const PlaneF &stored = mPlaneList[i];
    if (near(stored.x, p.x) && near(stored.y, p.y) && near(stored.z, p.z) && near(stored.d, p.d))
      return U32(i);
  }
  mPlaneList.push_back(p);
  return U32(mPlaneList.size() - 1);
}

void OptimizedPolyList::begin(U32 material, U32 surfaceKey)
{
  Poly &poly = mPolyList.push_back(Poly());
  poly.object = mCurrObject;
  poly.material = material;
  poly.vertexStart = U32(mIndexList.size());
  poly.surfaceKey = surfaceKey;
}

void OptimizedPolyList::setPlane(U32 planeIndex) { mPolyList.last().plane = S32(planeIndex); }

void OptimizedPolyList::setPlane(const PlaneF &plane) { mPolyList.last().plane = S32(addPlane(plane)); }

void OptimizedPolyList::setPlaneFromVertices(U32 v1, U32 v2, U32 v3)
{
  PlaneF plane(mVertexList[v1], mVertexList[v2], mVertexList[v3]);
  mPolyList.last().plane = S32(addPlane(plane));
}

void OptimizedPolyList::vertex(U32 index) { mIndexList.push_back(index); }

void OptimizedPolyList::end()
{
  Poly &poly = mPolyList.last();
  // Counts everything added since begin, so polygons must not be nested.
  poly.vertexCount = U32(mIndexList.size()) - poly.vertexStart;
}

const PlaneF &OptimizedPolyList::getIndexedPlane(U32 index) { return mPlaneList[index]; }
