// Quaternion and axis-angle rotations.
//
// A quaternion's matrix (setMatrix) rotates a point exactly as rotatePoint
// does: q^-1 . p . q in Hamilton products.
#pragma once

#include "math/mPoint.h"

class MatrixF;
class AngAxisF;

class QuatF {
public:
  F32 x, y, z, w;

  QuatF() = default;
  constexpr QuatF(F32 inX, F32 inY, F32 inZ, F32 inW) : x(inX), y(inY), z(inZ), w(inW) {}
  explicit QuatF(const EulerF &e) { setFromEuler(e); }
  explicit QuatF(const AngAxisF &a) { setFromAngAxis(a); }
  explicit QuatF(const MatrixF &m) { setFromMatrix(m); }

  QuatF &set(F32 inX, F32 inY, F32 inZ, F32 inW)
  {
    x = inX, y = inY, z = inZ, w = inW;
    return *this;
  }
  QuatF &identity() { return set(0.0f, 0.0f, 0.0f, 1.0f); }
  F32 dot(const QuatF &q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }

  QuatF &setFromEuler(const EulerF &e);
  QuatF &setFromAngAxis(const AngAxisF &a);
  QuatF &setFromMatrix(const MatrixF &m);
  // Identity for a near-zero vector part.
  void setMatrix(MatrixF &out) const;

  // A zero quaternion becomes the identity.
  QuatF &normalize();
  QuatF &inverse();
  // this = a (x) b
  QuatF &mul(const QuatF &a, const QuatF &b);
  // Spherical; the result is not renormalised.
  QuatF &interpolate(const QuatF &a, const QuatF &b, F32 t);
  QuatF &interpolateTo(const QuatF &b, F32 t) { return interpolate(QuatF(*this), b, t); }
  void rotatePoint(const Point3F &p, Point3F &out) const;

  bool operator==(const QuatF &q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
  bool operator!=(const QuatF &q) const { return !(*this == q); }
};

class AngAxisF {
public:
  Point3F axis;
  F32 angle; // radians

  AngAxisF() = default;
  constexpr AngAxisF(const Point3F &inAxis, F32 inAngle) : axis(inAxis), angle(inAngle) {}
  explicit AngAxisF(const QuatF &q) { set(q); }

  void set(const Point3F &inAxis, F32 inAngle) { axis = inAxis, angle = inAngle; }
  AngAxisF &set(const QuatF &q);
  AngAxisF &setFromMatrix(const MatrixF &m);
  void setMatrix(MatrixF &out) const;
};
