// Transforms planes by a matrix and a scale, with the inverse transpose kept
// for the normals.
#pragma once

#include "math/mMatrix.h"
#include "math/mPlane.h"

class PlaneTransformer {
public:
  MatrixF mTransform;
  Point3F mScale;
  MatrixF mTransposeInverse; // inverse(transpose(transform . diag(scale, 1)))

  void set(const MatrixF &transform, const Point3F &scale);
  void setIdentity();
  void transform(const PlaneF &in, PlaneF &out) const;

  // Copies the shared identity transformer (built on first use).
  static void getIdentity(PlaneTransformer &out);
};
