// Collision through the details of a shape instance, shared by the scene
// objects that carry one (ShapeBase, TSStatic): ray casts over the
// line-of-sight details, poly lists of the collision details, and the
// support points and features of a hull from the shape's accelerators.
#pragma once

#include "collision/convex.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"

class AbstractPolyList;
class SceneObject;
class TSShapeInstance;

namespace ShapeCollision {

// The nearest hit (smallest t, from 1e8) over the details, each animated
// first; the hit names the object.
bool castRay(TSShapeInstance *si, const Vector<S32> &details, const Point3F &start, const Point3F &end, RayHit *info,
             SceneObject *object);
// The object's transform, scale and name on the list, then every detail's
// polygons; true when there is a detail.
bool buildPolyList(TSShapeInstance *si, const Vector<S32> &details, AbstractPolyList *list, SceneObject *object);
// One hull's polygons: as above for the one detail, animated first.
void hullPolyList(TSShapeInstance *si, S32 dl, AbstractPolyList *list, SceneObject *object);
// The accelerator vertex of the detail farthest along the direction
// (fallback without one).
Point3F hullSupport(TSShapeInstance *si, S32 dl, const Point3F &direction, const Point3F &fallback);
// The vertices, edges and faces round that vertex, through mat.
void hullFeatures(TSShapeInstance *si, S32 dl, const MatrixF &mat, const Point3F &direction, ConvexFeature *feature,
                  SceneObject *object);
// base x node (base alone without a node), in one shared matrix that holds
// until the next call.
const MatrixF &hullTransform(const MatrixF &base, const MatrixF *node);
// box scaled per axis, then transformed by mat.
Box3F hullBox(const Box3F &box, const Point3F &scale, const MatrixF &mat);
// The query box, in the object's unscaled space, overlaps its object box.
bool queryBoxOverlaps(const SceneObject *object, const Box3F &box);
// The node transform a hull of the detail moves with: that of the first
// object of the detail with a mesh at its level (null for none).
const MatrixF *hullNodeTransform(TSShapeInstance *si, S32 dl);

// The working list of convex holds a hull of the type, of the object, whose
// index member is index.
template <class Hull>
bool inWorkingList(Convex *convex, ConvexType type, const SceneObject *object, S32 Hull::*member, S32 index)
{
  CollisionWorkingList &wl = convex->getWorkingList();
  for (CollisionWorkingList *itr = wl.wLink[0]; itr != &wl; itr = itr->wLink[0])
    if (itr->mConvex->getType() == type && itr->mConvex->getObject() == object &&
        static_cast<Hull *>(itr->mConvex)->*member == index)
      return true;
  return false;
}

} // namespace ShapeCollision

// One collision hull of a shape instance's collision detail, for the objects
// that carry an instance; each says which instance and detail.
class ShapeHullConvex : public Convex {
public:
  const MatrixF &getTransform() const override;
  Box3F getTransformedBox(const MatrixF &mat, const Point3F &scale) const override;
  Box3F getWorldBox() const override;
  Point3F support(const Point3F &direction) const override;
  void getFeatures(const MatrixF &mat, const Point3F &direction, ConvexFeature *feature) override;
  void getPolyList(AbstractPolyList *list) override;

  virtual TSShapeInstance *shapeInstance() const = 0;
  // The collision detail of the hull (-1 for none).
  virtual S32 detail() const = 0;

  const MatrixF *nodeTransform = nullptr;
  const MatrixF *transformOverride = nullptr; // used in place of the object's transform
  S32 hullIndex = -1;
  Box3F box;
};
