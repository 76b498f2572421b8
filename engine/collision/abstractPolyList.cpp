/*
 * Holds the state shared by polygon consumers: the transform applied to incoming geometry and an
 * optional normal that lets producers skip planes. setTransform must come before geometry is
 * added, since derived lists use the combined matrix, scale and plane transformer as they stand at
 * that moment.
 */
#include "collision/abstractPolyList.h"

AbstractPolyList::AbstractPolyList() { PlaneTransformer::getIdentity(mPlaneTransformer); }

AbstractPolyList::~AbstractPolyList() { mInterestNormalRegistered = false; }

void AbstractPolyList::setTransform(const MatrixF *transform, const Point3F &scale)
{
  mMatrix = mBaseMatrix;
  mTransformMatrix = *transform;
  mMatrix.mul(mBaseMatrix, *transform);
  mScale = scale;
  mPlaneTransformer.set(mMatrix, mScale);
}

void AbstractPolyList::getTransform(MatrixF *transform, Point3F *scale) const
{
  *transform = mTransformMatrix;
  *scale = mScale;
}

void AbstractPolyList::setInterestNormal(const Point3F &normal)
{
  mInterestNormalRegistered = true;
  mInterestNormal = normal;
}

bool AbstractPolyList::getInterestNormal(Point3F &normal) const
{
  if (!mInterestNormalRegistered)
    return false;
  normal = mInterestNormal;
  return true;
}

bool AbstractPolyList::getMapping(MatrixF *, Box3F *) { return false; }

bool AbstractPolyList::isInterestedInPlane(U32 planeIndex)
{
  if (!mInterestNormalRegistered)
    return true;
  // Stored planes are already in list space, so they compare directly with the interest normal.
  return mDot(getIndexedPlane(planeIndex), mInterestNormal) < 0.0f;
}

bool AbstractPolyList::isInterestedInPlane(const PlaneF &plane)
{
  if (!mInterestNormalRegistered)
    return true;
  // This plane is still in object space and must be transformed first.
  PlaneF transformed;
  mPlaneTransformer.transform(plane, transformed);
  return mDot(transformed, mInterestNormal) < 0.0f;
}
