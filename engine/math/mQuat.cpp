// Quaternion and axis-angle conversions.
#include "math/mQuat.h"

#include "math/mMatrix.h"

// Converts between Euler angles, axis-angle pairs, quaternions and matrices with the quaternion as
// the hub: an axis-angle pair reaches a matrix, or comes from one, through a temporary QuatF.
// Products and interpolation do not renormalise, so rounding builds up until normalize is called.
QuatF &QuatF::setFromEuler(const EulerF &e)
{
  // The negated half angles suit the q^-1 . p . q convention: 90 degrees about z gives w = 0.7071,
  // z = -0.7071, and rotatePoint takes (1, 0, 0) to (0, 1, 0).
  F32 hx = -0.5f * e.x, hy = -0.5f * e.y, hz = -0.5f * e.z;
  F32 sx = std::sin(hx), cx = std::cos(hx);
  F32 sy = std::sin(hy), cy = std::cos(hy);
  F32 sz = std::sin(hz), cz = std::cos(hz);
  w = sx * sy * sz + cx * cy * cz;
  x = sx * cy * cz + sy * sz * cx;
  y = cx * sy * cz - sx * cy * sz;
  z = cx * cy * sz - sx * sy * cz;
  return *this;
}

QuatF &QuatF::setFromAngAxis(const AngAxisF &a)
{
  // The axis must have unit length for the result to be a unit quaternion.
  F32 s = std::sin(a.angle * 0.5f);
  x = a.axis.x * s, y = a.axis.y * s, z = a.axis.z * s;
  w = std::cos(a.angle * 0.5f);
  return *this;
}

// The inverse of mQuatToMatrix for a unit quaternion (up to sign).
QuatF &QuatF::setFromMatrix(const MatrixF &mat)
{
  const F32 *m = mat.m;
  // For a rotation the trace is 4w^2 - 1, so s below is 2w. A positive trace means w above 0.5,
  // which keeps the divisor well away from zero.
  F32 trace = m[0] + m[5] + m[10];
  if (trace > 0.0f) {
    F32 s = std::sqrt(trace + 1.0f);
    w = s * 0.5f;
    s = 0.5f / s;
    x = (m[6] - m[9]) * s;
    y = (m[8] - m[2]) * s;
    z = (m[1] - m[4]) * s;
    return *this;
  }
  // Otherwise start from the largest diagonal element, whose component is large enough to divide
  // by. A half turn about x has the diagonal 1, -1, -1: i = 0, s = 2, x = 1, w = 0.
  S32 i = 0;
  if (m[5] > m[0])
    i = 1;
  if (m[10] > m[5 * i])
    i = 2;
  S32 j = (i + 1) % 3, k = (j + 1) % 3;
  F32 q[3];
  F32 s = std::sqrt(m[5 * i] - (m[5 * k] + m[5 * j]) + 1.0f);
  q[i] = s * 0.5f;
  s = 0.5f / s;
  q[j] = (m[i + 4 * j] + m[j + 4 * i]) * s;
  q[k] = (m[i + 4 * k] + m[4 * i + k]) * s;
  w = (m[4 * j + k] - m[j + 4 * k]) * s;
  x = q[0], y = q[1], z = q[2];
  return *this;
}

void QuatF::setMatrix(MatrixF &out) const
{
  if (x * x + y * y + z * z < 1e-19f)
    out.identity();
  else
    mQuatToMatrix(x, y, z, w, out);
}

QuatF &QuatF::normalize()
{
  F32 l = std::sqrt(x * x + y * y + z * z + w * w);
  if (l == 0.0f)
    return identity();
  F32 f = 1.0f / l;
  return set(x * f, y * f, z * f, w * f);
}

QuatF &QuatF::inverse()
{
  F32 n = x * x + y * y + z * z + w * w;
  // Conjugate over squared length; a zero quaternion takes the factor 1 and stays zero instead of
  // becoming not-a-number.
  if (n == 1.0f)
    return set(-x, -y, -z, w);
  F32 f = n == 0.0f ? 1.0f : 1.0f / n;
  return set(-x * f, -y * f, -z * f, w * f);
}

QuatF &QuatF::mul(const QuatF &a, const QuatF &b)
{
  // Computed into locals first, so this may also be a or b, as in rotatePoint.
  F32 nw = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  F32 nx = a.x * b.w + a.w * b.x + a.y * b.z - a.z * b.y;
  F32 ny = a.y * b.w + a.w * b.y + a.z * b.x - a.x * b.z;
  F32 nz = a.z * b.w + a.w * b.z + a.x * b.y - a.y * b.x;
  return set(nx, ny, nz, nw);
}

QuatF &QuatF::interpolate(const QuatF &a, const QuatF &b, F32 t)
{
  F32 c = a.dot(b);
  F32 sign = 1.0f;
  // q and -q are the same rotation; flipping the sign of b takes the shorter arc.
  if (c < 0.0f) {
    sign = -1.0f;
    c = -c;
  }
  F32 s0, s1;
  if (1.0f - c > 0.00001f) {
    F32 omega = std::acos(c);
    F32 sinOmega = std::sin(omega);
    s0 = std::sin((1.0f - t) * omega) / sinOmega;
    s1 = sign * std::sin(t * omega) / sinOmega;
  } else {
    // Nearly the same rotation: linear, which avoids dividing by sin 0.
    s0 = 1.0f - t;
    s1 = t * sign;
  }
  return set(s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z, s0 * a.w + s1 * b.w);
}

void QuatF::rotatePoint(const Point3F &p, Point3F &out) const
{
  // Dividing by the squared length in inverse cancels the scale of a non-unit quaternion, so the
  // point keeps its length.
  QuatF inv(*this), r;
  inv.inverse();
  r.mul(inv, QuatF(p.x, p.y, p.z, 0.0f));
  r.mul(r, *this);
  out.set(r.x, r.y, r.z);
}

AngAxisF &AngAxisF::set(const QuatF &q)
{
  // Rounding can put w a hair outside [-1, 1]; acos and the root would give
  // not-a-number there.
  F32 w = mClampF(q.w, -1.0f, 1.0f);
  angle = 2.0f * std::acos(w);
  // s is sin(angle / 2), the factor setFromAngAxis puts on the axis. At w = 1 or -1 it is 0 and
  // the axis is undefined, so x stands in.
  F32 s = std::sqrt(1.0f - w * w);
  if (s == 0.0f)
    axis.set(1.0f, 0.0f, 0.0f);
  else
    axis.set(q.x / s, q.y / s, q.z / s);
  return *this;
}

AngAxisF &AngAxisF::setFromMatrix(const MatrixF &m)
{
  QuatF q;
  q.setFromMatrix(m);
  return set(q);
}

void AngAxisF::setMatrix(MatrixF &out) const
{
  QuatF q;
  q.setFromAngAxis(*this);
  q.setMatrix(out);
}
