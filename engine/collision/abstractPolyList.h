// AbstractPolyList: the one interface through which collidable geometry
// hands its polygons to a consumer. A producer sets the list's transform to
// its object-to-world transform and scale, names itself as the current
// object and adds points, planes and polygons in object space; the list
// stores them in list space (scaled, then transformed).
//
// Order of one polygon: addPoint (any time before), begin, vertex per corner
// in winding order, one plane operation (before or after the vertices), end.
#pragma once

#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPlaneTransformer.h"
#include "math/mPoint.h"

class SceneObject;

class AbstractPolyList {
public:
  AbstractPolyList();
  virtual ~AbstractPolyList();
  AbstractPolyList(const AbstractPolyList &) = delete;
  AbstractPolyList &operator=(const AbstractPolyList &) = delete;

  // combined = base . transform; points are scaled before the combined matrix.
  void setTransform(const MatrixF *transform, const Point3F &scale);
  void getTransform(MatrixF *transform, Point3F *scale) const;
  void setObject(SceneObject *object) { mCurrObject = object; }
  SceneObject *getObject() const { return mCurrObject; }
  // The normal is kept as given (not normalised).
  void setInterestNormal(const Point3F &normal);
  void clearInterestNormal() { mInterestNormalRegistered = false; }
  bool getInterestNormal(Point3F &normal) const;

  virtual bool isEmpty() const = 0;
  virtual U32 addPoint(const Point3F &p) = 0;
  virtual U32 addPlane(const PlaneF &plane) = 0;
  virtual void begin(U32 material, U32 surfaceKey) = 0;
  virtual void setPlane(U32 planeIndex) = 0;
  virtual void setPlane(const PlaneF &plane) = 0;
  virtual void setPlaneFromVertices(U32 v1, U32 v2, U32 v3) = 0;
  virtual void vertex(U32 index) = 0;
  virtual void end() = 0;
  virtual bool getMapping(MatrixF *mat, Box3F *box);
  // Without an interest normal every plane is of interest; with one, only
  // planes whose normal points against it (dot strictly below 0).
  virtual bool isInterestedInPlane(U32 planeIndex);
  virtual bool isInterestedInPlane(const PlaneF &plane);
  virtual const PlaneF &getIndexedPlane(U32 index) = 0;

protected:
  SceneObject *mCurrObject = nullptr;
  MatrixF mBaseMatrix{true};
  MatrixF mTransformMatrix;
  MatrixF mMatrix{true};
  Point3F mScale{1.0f, 1.0f, 1.0f};
  PlaneTransformer mPlaneTransformer;
  bool mInterestNormalRegistered = false;
  Point3F mInterestNormal{0.0f, 0.0f, 0.0f};
};
