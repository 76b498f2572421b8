// Collision queries of a shape instance against one detail level.
#include "ts/tsShapeInstance.h"

bool TSShapeInstance::MeshObjectInstance::buildPolyList(S32, AbstractPolyList *, U32 &) { return false; }
bool TSShapeInstance::MeshObjectInstance::getFeatures(S32, const MatrixF &, const Point3F &, ConvexFeature *, U32 &)
{
  return false;
}
void TSShapeInstance::MeshObjectInstance::support(S32, const Point3F &, F32 *, Point3F *) {}
bool TSShapeInstance::MeshObjectInstance::castRay(S32, const Point3F &, const Point3F &, RayHit *) { return false; }
bool TSShapeInstance::castRay(const Point3F &, const Point3F &, RayHit *, S32) { return false; }
bool TSShapeInstance::buildPolyList(AbstractPolyList *, S32) { return false; }
void TSShapeInstance::computeBounds(S32, Box3F &) {}
void TSShapeInstance::setStatics(S32) {}
void TSShapeInstance::clearStatics() {}
