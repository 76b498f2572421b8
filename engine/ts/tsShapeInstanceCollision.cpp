// Collision queries of a shape instance against one detail level, in the
// instance's current pose (the caller animates the detail first).
#include "collision/abstractPolyList.h"
#include "collision/collision.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"

namespace {

// Skin vertices are posed in shape space: their object's node does not apply.
S32 queryNode(const TSShapeInstance::MeshObjectInstance &mo, S32 od)
{
  const TSMesh *mesh = mo.getMesh(od);
  // With no mesh at this detail the object's node is returned, and the queries then find nothing
  // to test.
  return mesh && mesh->getMeshType() == TSMesh::SkinMeshType ? -1 : mo.nodeIndex;
}

// The object detail and the object range of a detail with meshes (false
// for -1, a billboard or a bad index).
bool detailObjects(const TSShapeInstance *si, S32 dl, S32 &od, S32 &first, S32 &last)
{
  const TSShape *shape = si->getShape();
  if (dl < 0 || dl >= shape->details.size())
    return false;
  const TSShape::Detail &detail = shape->details[dl];
  const S32 ss = detail.subShapeNum;
  if (ss < 0 || ss >= shape->subShapeFirstObject.size())
    return false;
  od = detail.objectDetailNum;
  first = shape->subShapeFirstObject[ss];
  // Clipped to the instance's own array, which the queries index with this range.
  last = getMin(first + shape->subShapeNumObjects[ss], S32(si->mMeshObjects.size()));
  return true;
}

} // namespace

// ---- object slots ----

bool TSShapeInstance::MeshObjectInstance::buildPolyList(S32 od, AbstractPolyList *list, U32 &surfaceKey)
{
  TSMesh *mesh = getMesh(od);
  // Objects faded to 0.01 or less do not collide; the other slot queries below apply the same
  // limit.
  return mesh && visible > 0.01f && mesh->buildPolyList(frame, list, surfaceKey);
}

bool TSShapeInstance::MeshObjectInstance::getFeatures(S32 od, const MatrixF &mat, const Point3F &n,
                                                      ConvexFeature *feature, U32 &surfaceKey)
{
  TSMesh *mesh = getMesh(od);
  return mesh && visible > 0.01f && mesh->getFeatures(frame, mat, n, feature, surfaceKey);
}

void TSShapeInstance::MeshObjectInstance::support(S32 od, const Point3F &v, F32 *currentMaxDot,
                                                  Point3F *currentSupport)
{
  TSMesh *mesh = getMesh(od);
  // A hidden or missing mesh leaves the running maximum and its point untouched, so the caller can
  // chain objects.
  if (mesh && visible > 0.01f)
    mesh->support(frame, v, currentMaxDot, currentSupport);
}

bool TSShapeInstance::MeshObjectInstance::castRay(S32 od, const Point3F &start, const Point3F &end, RayHit *info)
{
  TSMesh *mesh = getMesh(od);
  return mesh && visible > 0.01f && mesh->castRay(frame, start, end, info);
}

// ---- instance queries ----

void TSShapeInstance::setStatics(S32) { TSSkinMesh::smNodeTransforms = mNodeTransforms.address(); }

// Skin meshes read the node transforms through this class-wide pointer. Each query sets it and
// must clear it on every way out, so it cannot outlive the instance's array.
void TSShapeInstance::clearStatics() { TSSkinMesh::smNodeTransforms = nullptr; }

bool TSShapeInstance::castRay(const Point3F &start, const Point3F &end, RayHit *info, S32 dl)
{
  S32 od, first, last;
  if (!detailObjects(this, dl, od, first, last))
    return false;

  setStatics(dl);
  RayHit best;
  // Hits are fractions along the ray, so 1 is its end. The <= below accepts a hit exactly there
  // and gives ties to the later object.
  best.t = 1.0f;
  bool found = false;
  MatrixF space(true), bestSpace(true);
  Point3F ls = start, le = end;
  // Remembers which space ls and le are in: a node index, -1 for shape space, -2 for not set.
  // Neighbouring objects on one node then share a single inversion.
  S32 spaceNode = -2; // none set yet
  for (S32 o = first; o < last; o++) {
    MeshObjectInstance &mo = mMeshObjects[o];
    const S32 node = queryNode(mo, od);
    const bool skin = mo.getMesh(od) && mo.getMesh(od)->getMeshType() == TSMesh::SkinMeshType;
    if (node >= 0 && node < mNodeTransforms.size() && node != spaceNode) {
      space = mNodeTransforms[node];
      MatrixF inverse = space;
      inverse.inverse();
      // The ray goes into the node's space instead of the mesh into shape space. A fraction along
      // the ray means the same in both, so hits from different nodes can be compared.
      inverse.mulP(start, ls);
      inverse.mulP(end, le);
      spaceNode = node;
    } else if ((spaceNode == -2 || skin) && spaceNode != -1) {
      // The first object without a node, and skins, use shape space.
      space.identity();
      ls = start, le = end;
      spaceNode = -1;
    }
    if (!mo.object || mo.object->numMeshes <= od)
      continue;
    RayHit hit;
    if (!mo.castRay(od, ls, le, info ? &hit : nullptr))
      continue;
    // Without a result to fill, any hit answers the question, so the search stops at the first.
    if (!info) {
      clearStatics();
      return true;
    }
    if (hit.t <= best.t) {
      best = hit;
      bestSpace = space;
      found = true;
    }
  }
  if (found) {
    *info = best;
    // The normal is still in the space of the mesh that was hit, so it needs that object's matrix,
    // not the last one in the loop. The point comes from the original ray: t = 0.25 from (0,0,0)
    // to (0,0,8) is (0,0,2).
    bestSpace.mulV(best.normal, info->normal);
    info->point = start + (end - start) * best.t;
  }
  clearStatics();
  return found;
}

bool TSShapeInstance::buildPolyList(AbstractPolyList *list, S32 dl)
{
  S32 od, first, last;
  if (!list || !detailObjects(this, dl, od, first, last))
    return false;

  setStatics(dl);
  MatrixF listTransform;
  Point3F listScale;
  list->getTransform(&listTransform, &listScale);
  MatrixF scaled = listTransform;
  MatrixF scale(true);
  scale(0, 0) = listScale.x, scale(1, 1) = listScale.y, scale(2, 2) = listScale.z;
  // The list's scale is folded into the matrix so that it acts along the shape's axes, after the
  // node's rotation. Given as a separate scale beside a node transform, (2,1,1) would stretch a
  // turned node along the wrong axis.
  scaled.mul(listTransform, scale);
  const Point3F unit(1, 1, 1);
  // Passed by reference from object to object, so the numbering can run on through the whole
  // detail.
  U32 surfaceKey = 0;
  bool added = false;
  S32 spaceNode = -2; // none set yet
  for (S32 o = first; o < last; o++) {
    MeshObjectInstance &mo = mMeshObjects[o];
    const S32 node = queryNode(mo, od);
    const bool skin = mo.getMesh(od) && mo.getMesh(od)->getMeshType() == TSMesh::SkinMeshType;
    if (node >= 0 && node < mNodeTransforms.size() && node != spaceNode) {
      MatrixF m(true);
      m.mul(scaled, mNodeTransforms[node]);
      list->setTransform(&m, unit);
      spaceNode = node;
    } else if ((spaceNode == -2 || skin) && spaceNode != -1) {
      // The first object without a node, and skins, use shape space.
      list->setTransform(&scaled, unit);
      spaceNode = -1;
    }
    // The |= calls buildPolyList for every object; a short-circuit || would stop adding after the
    // first success.
    added |= mo.buildPolyList(od, list, surfaceKey);
  }
  // Gives the caller's transform and scale back, so it can go on adding to the list.
  list->setTransform(&listTransform, listScale);
  clearStatics();
  return added;
}

void TSShapeInstance::computeBounds(S32 dl, Box3F &bounds)
{
  S32 od, first, last;
  if (!detailObjects(this, dl, od, first, last))
    return;
  setStatics(dl);
  // Starts inside out so that the first box replaces both corners. If no object has a mesh at this
  // level, min stays above max; if the detail itself is unusable, bounds is not touched at all.
  bounds.min.set(1e31f, 1e31f, 1e31f);
  bounds.max.set(-1e31f, -1e31f, -1e31f);
  const MatrixF identity(true);
  for (S32 o = first; o < last; o++) {
    MeshObjectInstance &mo = mMeshObjects[o];
    TSMesh *mesh = mo.getMesh(od);
    if (!mesh)
      continue;
    const S32 node = queryNode(mo, od);
    // Visibility is not consulted here, so faded objects count towards the bounds. Skins and
    // objects without a valid node are measured in shape space.
    const MatrixF &m = node >= 0 && node < mNodeTransforms.size() ? mNodeTransforms[node] : identity;
    Box3F box;
    mesh->computeBounds(m, box);
    bounds.min.setMin(box.min);
    bounds.max.setMax(box.max);
  }
  clearStatics();
}
