// 4x4 float matrix.
//
// Row-major: element (row r, column c) is m[4r + c]; the translation lies in
// m[3], m[7], m[11] and an affine transform has the bottom row 0, 0, 0, 1.
// Points are column vectors multiplied on the right, so columns 0, 1, 2 of the
// rotation block are the images of the x, y and z axes, and the product A.B
// transforms by B first and then by A.
#pragma once

#include "math/mPoint.h"

class Box3F;

class MatrixF {
public:
  F32 m[16];

  // Identity when asked; otherwise the elements are left unset.
  explicit MatrixF(bool identity = false)
  {
    if (identity)
      this->identity();
  }
  explicit MatrixF(const EulerF &e) { set(e); }
  MatrixF(const EulerF &e, const Point3F &p) { set(e, p); }

  F32 &operator()(S32 row, S32 col) { return m[4 * row + col]; }
  F32 operator()(S32 row, S32 col) const { return m[4 * row + col]; }

  MatrixF &identity()
  {
    mMatrixIdentity(*this);
    return *this;
  }
  // The rotation of Euler angles, zero translation.
  MatrixF &set(const EulerF &e)
  {
    mMatrixFromEuler(e, *this);
    return *this;
  }
  MatrixF &set(const EulerF &e, const Point3F &p)
  {
    mMatrixFromEulerPoint(e, p, *this);
    return *this;
  }

  // General inverse of the rotation block with the matching translation.
  MatrixF &inverse()
  {
    mMatrixInverse(*this);
    return *this;
  }
  // Inverse for an orthonormal rotation block.
  MatrixF &affineInverse()
  {
    mMatrixAffineInverse(*this);
    return *this;
  }
  MatrixF &transpose()
  {
    mMatrixTranspose(*this);
    return *this;
  }
  void transposeTo(MatrixF &out) const
  {
    for (S32 r = 0; r < 4; r++)
      for (S32 c = 0; c < 4; c++)
        out.m[4 * c + r] = m[4 * r + c];
  }
  // this = this . diag(s, 1)
  MatrixF &scale(const Point3F &s)
  {
    mMatrixScale(*this, s);
    return *this;
  }
  // Orthonormalises the rotation block; column 0 keeps its direction.
  MatrixF &normalize()
  {
    mMatrixOrthonormalize(*this);
    return *this;
  }
  F32 determinant() const { return mMatrixDeterminant(*this); }

  void getColumn(S32 col, Point3F &out) const { out.set(m[col], m[col + 4], m[col + 8]); }
  void setColumn(S32 col, const Point3F &v) { m[col] = v.x, m[col + 4] = v.y, m[col + 8] = v.z; }
  void getRow(S32 row, Point3F &out) const { out.set(m[4 * row], m[4 * row + 1], m[4 * row + 2]); }
  void setRow(S32 row, const Point3F &v) { m[4 * row] = v.x, m[4 * row + 1] = v.y, m[4 * row + 2] = v.z; }
  Point3F getPosition() const { return Point3F(m[3], m[7], m[11]); }
  void setPosition(const Point3F &p) { m[3] = p.x, m[7] = p.y, m[11] = p.z; }

  // this = this . b
  MatrixF &mul(const MatrixF &b)
  {
    MatrixF a(*this);
    mMatrixMul(a, b, *this);
    return *this;
  }
  // this = a . b (either may be this)
  MatrixF &mul(const MatrixF &a, const MatrixF &b)
  {
    if (&a == this || &b == this) {
      MatrixF ca(a), cb(b);
      mMatrixMul(ca, cb, *this);
    } else {
      mMatrixMul(a, b, *this);
    }
    return *this;
  }
  // All four rows; v in place.
  void mul(Point4F &v) const
  {
    Point4F in = v;
    mMatrixMulPoint4F(*this, in, v);
  }
  // The box around the transformed box, in place.
  void mul(Box3F &box) const;

  // Point by rotation and translation.
  void mulP(Point3F &p) const
  {
    Point3F in = p;
    mulP(in, p);
  }
  void mulP(const Point3F &p, Point3F &out) const
  {
    F32 x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    F32 y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
    F32 z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
    out.set(x, y, z);
  }
  // Vector by the rotation block only.
  void mulV(const Point3F &v, Point3F &out) const
  {
    F32 x = m[0] * v.x + m[1] * v.y + m[2] * v.z;
    F32 y = m[4] * v.x + m[5] * v.y + m[6] * v.z;
    F32 z = m[8] * v.x + m[9] * v.y + m[10] * v.z;
    out.set(x, y, z);
  }
  void mulVInPlace(Point3F &v) const { mulV(v, v); }
};

// The plane under m and a scale; forwards to the mMatrixTransformPlane slot.
void mTransformPlane(const MatrixF &m, const Point3F &scale, const PlaneF &plane, PlaneF &out);
