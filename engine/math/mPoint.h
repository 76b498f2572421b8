// Point and vector value types. z is up; angles are radians.
#pragma once

#include <cmath>

#include "math/mMathFn.h"

// Plain value types for integer, float and double points and vectors, with public components and
// no invariant between them. Arithmetic operators return new values, while set, convolve, setMin,
// normalize and interpolate change the object itself. Normalising and interpolation are handed to
// the mNormalize and mLerp routines; lengths, dot products and cross products are worked out
// inline.
class Point2I {
public:
  S32 x, y;

  Point2I() = default;
  constexpr Point2I(S32 inX, S32 inY) : x(inX), y(inY) {}
  void set(S32 inX, S32 inY) { x = inX, y = inY; }

  bool operator==(const Point2I &p) const { return x == p.x && y == p.y; }
  bool operator!=(const Point2I &p) const { return !(*this == p); }
  Point2I operator+(const Point2I &p) const { return Point2I(x + p.x, y + p.y); }
  Point2I operator-(const Point2I &p) const { return Point2I(x - p.x, y - p.y); }
};

class Point2F {
public:
  F32 x, y;

  Point2F() = default;
  constexpr Point2F(F32 inX, F32 inY) : x(inX), y(inY) {}
  void set(F32 inX, F32 inY) { x = inX, y = inY; }

  // An exact test: a component of 1e-20 already makes the vector non-zero.
  bool isZero() const { return x == 0.0f && y == 0.0f; }
  F32 len() const { return std::sqrt(x * x + y * y); }
  void normalize() { mNormalize2F(*this); }
  void normalize(F32 length) { mNormalize2FTo(*this, length); }

  bool operator==(const Point2F &p) const { return x == p.x && y == p.y; }
  bool operator!=(const Point2F &p) const { return !(*this == p); }
  Point2F operator+(const Point2F &p) const { return Point2F(x + p.x, y + p.y); }
  Point2F operator-(const Point2F &p) const { return Point2F(x - p.x, y - p.y); }
  Point2F operator*(F32 s) const { return Point2F(x * s, y * s); }
};

class Point2D {
public:
  F64 x, y;

  Point2D() = default;
  constexpr Point2D(F64 inX, F64 inY) : x(inX), y(inY) {}
  void normalize() { mNormalize2D(*this); }
  void normalize(F64 length) { mNormalize2DTo(*this, length); }
};

class Point3F {
public:
  F32 x, y, z;

  // Defaulted, so a plain local Point3F has unset components, while Point3F() with parentheses
  // zeroes them.
  Point3F() = default;
  constexpr Point3F(F32 inX, F32 inY, F32 inZ) : x(inX), y(inY), z(inZ) {}
  void set(F32 inX, F32 inY, F32 inZ) { x = inX, y = inY, z = inZ; }

  // Saves the root when only comparing lengths. Components beyond about 1.8e19 overflow to
  // infinity when squared, and len then returns infinity too.
  F32 lenSquared() const { return x * x + y * y + z * z; }
  F32 len() const { return std::sqrt(lenSquared()); }
  bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
  void normalize() { mNormalize3F(*this); }
  void normalize(F32 length) { mNormalize3FTo(*this, length); }
  void neg() { x = -x, y = -y, z = -z; }
  // Component-wise product.
  void convolve(const Point3F &s) { x *= s.x, y *= s.y, z *= s.z; }
  // Undoes convolve up to rounding. Every component of s must be non-zero, otherwise the quotient
  // is infinite or, for 0 / 0, not a number.
  void convolveInverse(const Point3F &s) { x /= s.x, y /= s.y, z /= s.z; }

  // Component-wise; on a tie the own value stays.
  void setMin(const Point3F &p)
  {
    // A comparison with not-a-number is false, so such a component in p never replaces the own
    // value.
    if (p.x < x) x = p.x;
    if (p.y < y) y = p.y;
    if (p.z < z) z = p.z;
  }
  void setMax(const Point3F &p)
  {
    if (p.x > x) x = p.x;
    if (p.y > y) y = p.y;
    if (p.z > z) z = p.z;
  }

  // this = (1 - t) from + t to
  void interpolate(const Point3F &from, const Point3F &to, F32 t) { mLerp3F(from, to, t, *this); }

  // 0 when every squared component is at most 0.0001, else the length.
  F32 magnitudeSafe() const
  {
    // The test is per component, with a limit of 0.01 each: (0.009, 0.009, 0.009) gives 0 although
    // its length is about 0.0156, while (0.011, 0, 0) gives 0.011.
    if (x * x <= 0.0001f && y * y <= 0.0001f && z * z <= 0.0001f)
      return 0.0f;
    return len();
  }
  // Normalises only a vector longer than 0.0001; shorter ones stay as they are.
  void normalizeSafe()
  {
    // Small vectors arrive here as exactly 0, so (0.005, 0, 0) is left unchanged and the division
    // below never sees a zero length.
    F32 m = magnitudeSafe();
    if (m > 0.0001f) {
      F32 inv = 1.0f / m;
      x *= inv, y *= inv, z *= inv;
    }
  }

  // Exact comparison without a tolerance, so results reached by different roundings can differ; a
  // vector holding not-a-number is unequal even to itself.
  bool operator==(const Point3F &p) const { return x == p.x && y == p.y && z == p.z; }
  bool operator!=(const Point3F &p) const { return !(*this == p); }
  Point3F operator+(const Point3F &p) const { return Point3F(x + p.x, y + p.y, z + p.z); }
  Point3F operator-(const Point3F &p) const { return Point3F(x - p.x, y - p.y, z - p.z); }
  Point3F operator*(F32 s) const { return Point3F(x * s, y * s, z * s); }
  Point3F operator/(F32 s) const { return Point3F(x / s, y / s, z / s); }
  Point3F operator-() const { return Point3F(-x, -y, -z); }
  Point3F &operator+=(const Point3F &p) { x += p.x, y += p.y, z += p.z; return *this; }
  Point3F &operator-=(const Point3F &p) { x -= p.x, y -= p.y, z -= p.z; return *this; }
  Point3F &operator*=(F32 s) { x *= s, y *= s, z *= s; return *this; }
  Point3F &operator/=(F32 s) { x /= s, y /= s, z /= s; return *this; }
  // Indices are not checked: anything other than 0 or 1 selects z.
  F32 &operator[](S32 i) { return i == 0 ? x : (i == 1 ? y : z); }
  F32 operator[](S32 i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

// Three rotation angles in radians.
typedef Point3F EulerF;

// Double-precision counterpart of Point3F, without operators or a conversion between the two, so
// callers convert component by component.
class Point3D {
public:
  F64 x, y, z;

  Point3D() = default;
  constexpr Point3D(F64 inX, F64 inY, F64 inZ) : x(inX), y(inY), z(inZ) {}
  F64 len() const { return std::sqrt(x * x + y * y + z * z); }
  void normalize() { mNormalize3D(*this); }
  void normalize(F64 length) { mNormalize3DTo(*this, length); }
  void interpolate(const Point3D &from, const Point3D &to, F64 t) { mLerp3D(from, to, t, *this); }
};

class Point4F {
public:
  F32 x, y, z, w;

  Point4F() = default;
  constexpr Point4F(F32 inX, F32 inY, F32 inZ, F32 inW) : x(inX), y(inY), z(inZ), w(inW) {}
  void set(F32 inX, F32 inY, F32 inZ, F32 inW) { x = inX, y = inY, z = inZ, w = inW; }
};

// For a unit b this is the signed length of a along b; it is 0 for perpendicular vectors and
// negative when they point apart.
inline F32 mDot(const Point3F &a, const Point3F &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// out = a x b; out may be a or b.
inline void crossProduct(const Point3F &a, const Point3F &b, Point3F &out)
{
  // Locals hold the results until both inputs have been read; writing out.x at once would spoil y
  // and z when out is a or b. (1, 0, 0) x (0, 1, 0) gives (0, 0, 1).
  F32 x = a.y * b.z - a.z * b.y;
  F32 y = a.z * b.x - a.x * b.z;
  F32 z = a.x * b.y - a.y * b.x;
  out.set(x, y, z);
}

inline Point3F mCross(const Point3F &a, const Point3F &b)
{
  Point3F r;
  crossProduct(a, b, r);
  return r;
}
