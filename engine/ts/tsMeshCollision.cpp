// Mesh collision queries and the convex hull of a mesh; the shape's
// per-detail hull accelerators.
#include "ts/tsMesh.h"
#include "ts/tsShape.h"

struct ConvexHullAccelerator {
  S32 numVerts = 0;
  Point3F *vertexList = nullptr;
  Point3F *normalList = nullptr;
  U8 **emitStrings = nullptr;
};

void deleteConvexHullAccelerator(ConvexHullAccelerator *accel) { delete accel; }

bool TSMesh::buildPolyList(S32, AbstractPolyList *, U32 &) { return false; }
bool TSMesh::getFeatures(S32, const MatrixF &, const Point3F &, ConvexFeature *, U32 &) { return false; }
void TSMesh::support(S32, const Point3F &, F32 *, Point3F *) {}
bool TSMesh::castRay(S32, const Point3F &, const Point3F &, RayHit *) { return false; }
bool TSMesh::buildConvexHull() { return false; }
bool TSMesh::addToHull(U32, U32, U32) { return false; }
bool TSSkinMesh::buildPolyList(S32, AbstractPolyList *, U32 &) { return false; }

ConvexHullAccelerator *TSShape::getAccelerator(S32) { return nullptr; }
