// Plane transformer.
#include "math/mPlaneTransformer.h"

// Carries planes through a scale followed by a matrix; set must run before transform, because it
// prepares the inverse transpose without which uneven scale would tilt normals off their planes.
void PlaneTransformer::set(const MatrixF &transform, const Point3F &scale)
{
  mTransform = transform;
  mScale = scale;
  MatrixF scaled(transform);
  mMatrixScale(scaled, scale);
  mMatrixTranspose(scaled);
  mMatrixInverse(scaled);
  mTransposeInverse = scaled;
}

void PlaneTransformer::setIdentity() { set(MatrixF(true), Point3F(1.0f, 1.0f, 1.0f)); }

void PlaneTransformer::transform(const PlaneF &in, PlaneF &out) const
{
  Point3F n(in.x, in.y, in.z);
  // For a unit normal this is the plane's point nearest the origin, as n . (-d n) + d = 0.
  Point3F point = n * -in.d;
  point.convolve(mScale);
  mTransform.mulP(point);

  Point3F normal;
  mTransposeInverse.mulV(n, normal);
  mNormalize3F(normal);
  out.set(normal.x, normal.y, normal.z, -mDot(normal, point));
}

void PlaneTransformer::getIdentity(PlaneTransformer &out)
{
  static const PlaneTransformer identity = [] {
    PlaneTransformer t;
    t.setIdentity();
    return t;
  }();
  out = identity;
}
