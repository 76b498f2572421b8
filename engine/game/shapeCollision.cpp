/*
 * Answers collision queries on a TSShapeInstance through its details. The free functions take an
 * instance that may be null, and ShapeHullConvex forwards its virtual calls to them with its own
 * instance, detail and object. Ray casts and poly lists go through the instance's meshes, while
 * support points and features come from the shape's hull accelerator. A hull's node transform
 * points into the instance's mNodeTransforms, so it shows whatever pose was animated last.
 */
#include "game/shapeCollision.h"

#include "collision/abstractPolyList.h"
#include "sim/sceneObject.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace ShapeCollision {

bool castRay(TSShapeInstance *si, const Vector<S32> &details, const Point3F &start, const Point3F &end, RayHit *info,
             SceneObject *object)
{
  if (!si)
    return false;
  RayHit best;
  // A hit has to beat this value. With hits at 0.6 and then 0.3 the second replaces the first; on
  // a tie the earlier detail stays, because the test is strict.
  best.t = 1e8f;
  bool hit = false;
  for (S32 dl : details) {
    si->animate(dl);
    RayHit local;
    if (si->castRay(start, end, &local, dl) && local.t < best.t) {
      best = local;
      hit = true;
    }
  }
  // info is written on a hit alone, and may be null when the caller wants just the yes or no.
  if (hit && info) {
    *info = best;
    info->object = object;
  }
  return hit;
}

bool buildPolyList(TSShapeInstance *si, const Vector<S32> &details, AbstractPolyList *list, SceneObject *object)
{
  if (!si)
    return false;
  list->setTransform(&object->getTransform(), object->getScale());
  list->setObject(object);
  for (S32 dl : details)
    si->buildPolyList(list, dl);
  return !details.empty();
}

void hullPolyList(TSShapeInstance *si, S32 dl, AbstractPolyList *list, SceneObject *object)
{
  // Set before the early return, so the list names this object even when no polygon follows.
  list->setTransform(&object->getTransform(), object->getScale());
  list->setObject(object);
  if (!si || dl < 0)
    return;
  si->animate(dl);
  si->buildPolyList(list, dl);
}

Point3F hullSupport(TSShapeInstance *si, S32 dl, const Point3F &direction, const Point3F &fallback)
{
  ConvexHullAccelerator *accel = si ? si->getShape()->getAccelerator(dl) : nullptr;
  // A missing instance, accelerator or vertex all end as -1 and so in the fallback, which for
  // ShapeHullConvex is the centre of its box.
  const S32 vertex = accel ? accel->findSupport(direction) : -1;
  return vertex >= 0 ? accel->vertexList[vertex] : fallback;
}

void hullFeatures(TSShapeInstance *si, S32 dl, const MatrixF &mat, const Point3F &direction, ConvexFeature *feature,
                  SceneObject *object)
{
  feature->material = 0;
  feature->object = object;
  ConvexHullAccelerator *accel = si ? si->getShape()->getAccelerator(dl) : nullptr;
  if (accel)
    accel->emitFeatures(accel->findSupport(direction), mat, feature);
}

const MatrixF &hullTransform(const MatrixF &base, const MatrixF *node)
{
  static MatrixF shared;
  if (node)
    shared.mul(base, *node);
  else
    shared = base;
  return shared;
}

Box3F hullBox(const Box3F &box, const Point3F &scale, const MatrixF &mat)
{
  Box3F scaled = box;
  scaled.min.convolve(scale);
  scaled.max.convolve(scale);
  mat.mul(scaled);
  return scaled;
}

bool queryBoxOverlaps(const SceneObject *object, const Box3F &box)
{
  // Undoes hullBox's order: out of the world first, then the scale divided away. The turned box
  // becomes an axis-aligned box around it, so an overlap may be reported where the real volumes
  // just miss.
  Box3F local = box;
  object->getWorldTransform().mul(local);
  local.min.convolveInverse(object->getScale());
  local.max.convolveInverse(object->getScale());
  return local.isOverlapped(object->getObjBox());
}

const MatrixF *hullNodeTransform(TSShapeInstance *si, S32 dl)
{
  const TSShape *shape = si ? si->getShape() : nullptr;
  if (!shape || dl < 0 || dl >= shape->details.size())
    return nullptr;
  const TSShape::Detail &detail = shape->details[dl];
  if (detail.subShapeNum < 0 || detail.subShapeNum >= shape->subShapeFirstObject.size())
    return nullptr;
  const S32 start = shape->subShapeFirstObject[detail.subShapeNum];
  const S32 end = start + shape->subShapeNumObjects[detail.subShapeNum];
  for (S32 o = start; o < end && o < shape->objects.size(); o++)
    if (shape->objects[o].numMeshes > detail.objectDetailNum) {
      const S32 node = shape->objects[o].nodeIndex;
      // Points into mNodeTransforms: it follows later animation, but must not outlive the instance
      // or a resize of that vector.
      return node >= 0 && node < si->mNodeTransforms.size() ? &si->mNodeTransforms[node] : nullptr;
    }
  return nullptr;
}

} // namespace ShapeCollision

// ---- ShapeHullConvex ----

const MatrixF &ShapeHullConvex::getTransform() const
{
  return ShapeCollision::hullTransform(transformOverride ? *transformOverride : mObject->getTransform(),
                                       nodeTransform);
}

Box3F ShapeHullConvex::getTransformedBox(const MatrixF &mat, const Point3F &) const
{
  return ShapeCollision::hullBox(box, mObject->getScale(), mat);
}

Box3F ShapeHullConvex::getWorldBox() const { return getTransformedBox(getTransform(), mObject->getScale()); }

Point3F ShapeHullConvex::support(const Point3F &direction) const
{
  return ShapeCollision::hullSupport(shapeInstance(), detail(), direction, box.getCenter());
}

void ShapeHullConvex::getFeatures(const MatrixF &mat, const Point3F &direction, ConvexFeature *feature)
{
  ShapeCollision::hullFeatures(shapeInstance(), detail(), mat, direction, feature, mObject);
}

void ShapeHullConvex::getPolyList(AbstractPolyList *list)
{
  ShapeCollision::hullPolyList(shapeInstance(), detail(), list, mObject);
}
