/*
 * Collects polygons into flat arrays, transforming points and planes on the way in. A polygon is
 * opened by begin, given corners and a plane, and closed by end; the calls in between act on the
 * last polygon in the list. Nothing is welded, so equal points get separate indices.
 */
#include "collision/concretePolyList.h"

ConcretePolyList::ConcretePolyList() { mIndexList.reserve(100); }

ConcretePolyList::~ConcretePolyList() = default;

bool ConcretePolyList::isEmpty() const { return mPolyList.empty(); }

U32 ConcretePolyList::addPoint(const Point3F &p)
{
  Point3F v(p);
  // Scale goes before the matrix, so it acts along the axes of the incoming space.
  v.convolve(mScale);
  mMatrix.mulP(v);
  mVertexList.push_back(v);
  return U32(mVertexList.size() - 1);
}

U32 ConcretePolyList::addPlane(const PlaneF &plane)
{
  PlaneF transformed;
  mPlaneTransformer.transform(plane, transformed);
  mPolyPlaneList.push_back(transformed);
  return U32(mPolyPlaneList.size() - 1);
}

void ConcretePolyList::begin(U32 material, U32 surfaceKey)
{
  Poly &poly = mPolyList.push_back(Poly());
  poly.object = mCurrObject;
  poly.material = material;
  poly.vertexStart = U32(mIndexList.size());
  poly.surfaceKey = surfaceKey;
}

// Copies a plane that addPlane has already transformed, unlike the overload below.
void ConcretePolyList::setPlane(U32 planeIndex) { mPolyList.last().plane = mPolyPlaneList[planeIndex]; }

void ConcretePolyList::setPlane(const PlaneF &plane) { mPlaneTransformer.transform(plane, mPolyList.last().plane); }

void ConcretePolyList::setPlaneFromVertices(U32 v1, U32 v2, U32 v3)
{
  mPolyList.last().plane.set(mVertexList[v1], mVertexList[v2], mVertexList[v3]);
}

void ConcretePolyList::vertex(U32 index) { mIndexList.push_back(index); }

void ConcretePolyList::end()
{
  Poly &poly = mPolyList.last();
  poly.vertexCount = U32(mIndexList.size()) - poly.vertexStart;
}

const PlaneF &ConcretePolyList::getIndexedPlane(U32 index) { return mPolyPlaneList[index]; }
