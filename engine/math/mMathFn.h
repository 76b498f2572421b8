// Scalar helpers, constants and the math kernel table.
//
// Every kernel is called through a replaceable routine slot. The slots hold
// the plain versions from program start, so they work before Math::init;
// Math::init (mMath.h) refills them for the processor's features.
#pragma once

#include <cmath>

#include "platform/types.h"

class Point2F;
class Point2D;
class Point3F;
class Point3D;
class Point4F;
class PlaneF;
class MatrixF;
typedef Point3F EulerF;

constexpr F32 M_PI_F = 3.141592653589793f;
constexpr F32 M_2PI_F = 6.283185307179586f;
constexpr F32 M_1_PI_F = 0.3183098861837907f;

// degrees = radians x 180 x 1/pi; radians = degrees x pi x 1/180
inline F32 mRadToDeg(F32 r) { return r * 180.0f * M_1_PI_F; }
inline F32 mDegToRad(F32 d) { return d * M_PI_F * (1.0f / 180.0f); }

// One overload per kind, so that no value is converted on the way in (a
// negative S32 taken as U32 would be the larger).
inline F32 getMax(F32 a, F32 b) { return a > b ? a : b; }
inline U32 getMin(U32 a, U32 b) { return a < b ? a : b; }
inline F32 getMin(F32 a, F32 b) { return a < b ? a : b; }
inline U32 getMax(U32 a, U32 b) { return a > b ? a : b; }
inline S32 getMin(S32 a, S32 b) { return a < b ? a : b; }
inline S32 getMax(S32 a, S32 b) { return a > b ? a : b; }

// Limited to max first, then raised to min: min wins when min > max.
inline F32 mClampF(F32 v, F32 min, F32 max)
{
  if (v > max)
    v = max;
  if (v < min)
    v = min;
  return v;
}

inline bool mIsNearZero(F32 v, F32 tolerance) { return -tolerance < v && v < tolerance; }

inline F32 ceilFloat(F32 v) { return std::ceil(v); }

// 0 for a (near) zero numerator, 1 for a (near) zero divisor.
inline F32 mCeilDiv(F32 a, F32 b, F32 c)
{
  if (std::fabs(a) < 1e-8f)
    return 0.0f;
  if (std::fabs(b) < 1e-8f)
    return 1.0f;
  return std::ceil(a / b + c);
}

// ---- kernel slots (ORDER KERNEL: keep mMath_C.cpp's table in this order) ----
extern S32 (*mMulDivS32)(S32 a, S32 b, S32 c);
extern U32 (*mMulDivU32)(U32 a, U32 b, U32 c);
extern F32 (*mCatmullRom)(F32 t, F32 p0, F32 p1, F32 p2, F32 p3);
extern void (*mNormalize2F)(Point2F &p);
extern void (*mNormalize2FTo)(Point2F &p, F32 len);
extern void (*mNormalize2D)(Point2D &p);
extern void (*mNormalize2DTo)(Point2D &p, F64 len);
extern void (*mNormalize3DTo)(Point3D &p, F64 len);
// A vector of squared length exactly 0 becomes (0, 0, 1).
extern void (*mNormalize3F)(Point3F &p);
extern void (*mNormalize3FTo)(Point3F &p, F32 len);
extern void (*mLerp3F)(const Point3F &from, const Point3F &to, F32 t, Point3F &out);
extern void (*mNormalize3D)(Point3D &p);
extern void (*mLerp3D)(const Point3D &from, const Point3D &to, F64 t, Point3D &out);
// out[i] = ref . (point at first + i x stride bytes)
extern void (*mBulkDot3F)(const Point3F &ref, const Point3F *first, U32 count, U32 stride, F32 *out);
// out[i] = ref . (point at first + index[i] x stride bytes)
extern void (*mBulkDot3FIndexed)(const Point3F &ref, const Point3F *first, U32 count, U32 stride, const S32 *index,
                                 F32 *out);
extern void (*mQuatToMatrix)(F32 x, F32 y, F32 z, F32 w, MatrixF &out);
extern void (*mMatrixFromEuler)(const EulerF &e, MatrixF &out);
extern void (*mMatrixFromEulerPoint)(const EulerF &e, const Point3F &p, MatrixF &out);
extern void (*mMatrixIdentity)(MatrixF &out);
extern void (*mMatrixInverse)(MatrixF &m);
// Assumes an orthonormal rotation block.
extern void (*mMatrixAffineInverse)(MatrixF &m);
extern void (*mMatrixTranspose)(MatrixF &m);
// M = M . diag(s, 1)
extern void (*mMatrixScale)(MatrixF &m, const Point3F &s);
extern void (*mMatrixOrthonormalize)(MatrixF &m);
// Of the upper-left 3x3 block.
extern F32 (*mMatrixDeterminant)(const MatrixF &m);
// out = a . b; out must be neither a nor b.
extern void (*mMatrixMul)(const MatrixF &a, const MatrixF &b, MatrixF &out);
extern void (*mMatrixMulPoint4F)(const MatrixF &m, const Point4F &v, Point4F &out);
extern void (*mMatrixTransformPlane)(const MatrixF &m, const Point3F &scale, const PlaneF &in, PlaneF &out);
// The axis-aligned box around the transformed box, in place.
extern void (*mMatrixTransformBox)(const MatrixF &m, Point3F &min, Point3F &max);
