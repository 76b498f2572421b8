// Plain versions of the math kernels and the kernel slots that hold them.
#include "math/mMathInternal.h"
#include "platform/platform.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"

namespace {

// The product is formed in 64 bits: 100000 x 100000 / 50000 passes through 10^10, too big for 32
// bits, and still gives 200000. The division truncates toward zero, c must not be 0, and the
// quotient has to fit the 32-bit result.
S32 m_mulDivS32_C(S32 a, S32 b, S32 c) { return S32((S64(a) * S64(b)) / S64(c)); }
U32 m_mulDivU32_C(U32 a, U32 b, U32 c) { return U32((U64(a) * U64(b)) / U64(c)); }

// Runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape the slopes, which are (p2 - p0) / 2
// at the start and (p3 - p1) / 2 at the end. For points 0, 1, 2, 3 the t2 and t3 terms vanish, and
// t = 0.5 gives 0.5 x (2 + 1) = 1.5.
F32 m_catmullRom_C(F32 t, F32 p0, F32 p1, F32 p2, F32 p3)
{
  F32 t2 = t * t, t3 = t2 * t;
  return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (3.0f * p1 - 3.0f * p2 + p3 - p0) * t3);
}

// The length must not be zero. Of the normalizing kernels here, only m_normalize3F_C has a
// substitute result for that case.
void m_normalize2F_C(Point2F &p)
{
  F32 f = 1.0f / std::sqrt(p.x * p.x + p.y * p.y);
  p.x *= f, p.y *= f;
}
// Scales by len over the current length: (3, 4) with len 10 has f = 2 and becomes (6, 8). A
// negative len reverses the direction.
void m_normalize2FTo_C(Point2F &p, F32 len)
{
  F32 f = len / std::sqrt(p.x * p.x + p.y * p.y);
  p.x *= f, p.y *= f;
}
void m_normalize2D_C(Point2D &p)
{
  F64 f = 1.0 / std::sqrt(p.x * p.x + p.y * p.y);
  p.x *= f, p.y *= f;
}
void m_normalize2DTo_C(Point2D &p, F64 len)
{
  F64 f = len / std::sqrt(p.x * p.x + p.y * p.y);
  p.x *= f, p.y *= f;
}
void m_normalize3DTo_C(Point3D &p, F64 len)
{
  F64 f = len / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  p.x *= f, p.y *= f, p.z *= f;
}
void m_normalize3F_C(Point3F &p)
{
  F32 sq = p.x * p.x + p.y * p.y + p.z * p.z;
  // Tests the squared length, so a tiny vector whose squares underflow to 0 also takes this
  // branch. The matrix kernels below that normalize through the slot get the same substitute.
  if (sq == 0.0f) {
    p.set(0.0f, 0.0f, 1.0f);
    return;
  }
  F32 f = 1.0f / std::sqrt(sq);
  p.x *= f, p.y *= f, p.z *= f;
}
void m_normalize3FTo_C(Point3F &p, F32 len)
{
  F32 f = len / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  p.x *= f, p.y *= f, p.z *= f;
}
void m_lerp3F_C(const Point3F &from, const Point3F &to, F32 t, Point3F &out)
{
  // t is not clamped, so values outside 0..1 extrapolate. The two-weight form returns the end
  // points themselves at t = 0 and t = 1.
  F32 s = 1.0f - t;
  out.set(s * from.x + t * to.x, s * from.y + t * to.y, s * from.z + t * to.z);
}
void m_normalize3D_C(Point3D &p)
{
  F64 f = 1.0 / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  p.x *= f, p.y *= f, p.z *= f;
}
void m_lerp3D_C(const Point3D &from, const Point3D &to, F64 t, Point3D &out)
{
  F64 s = 1.0 - t;
  // All three results are computed before out is written, so out may be the same object as from or
  // to.
  F64 x = s * from.x + t * to.x, y = s * from.y + t * to.y, z = s * from.z + t * to.z;
  out.x = x, out.y = y, out.z = z;
}

// The stride counts bytes, not points, so points can sit inside larger records: with stride 32,
// point 3 starts 96 bytes after first. The index is widened before the multiply, so the product is
// not formed in U32.
inline const Point3F &pointAt(const Point3F *first, U32 i, U32 stride)
{
  return *reinterpret_cast<const Point3F *>(reinterpret_cast<const U8 *>(first) + dsize_t(i) * stride);
}

// Four points per step, then the remainder.
void m_bulkDot3F_C(const Point3F &ref, const Point3F *first, U32 count, U32 stride, F32 *out)
{
  U32 i = 0;
  // Written as i + 4 <= count because count - 4 would wrap for an unsigned count below 4. A count
  // of 10 takes two steps, at 0 and 4, and leaves 8 and 9 to the loop below.
  for (; i + 4 <= count; i += 4) {
    out[i] = mDot(ref, pointAt(first, i, stride));
    out[i + 1] = mDot(ref, pointAt(first, i + 1, stride));
    out[i + 2] = mDot(ref, pointAt(first, i + 2, stride));
    out[i + 3] = mDot(ref, pointAt(first, i + 3, stride));
  }
  for (; i < count; i++)
    out[i] = mDot(ref, pointAt(first, i, stride));
}
void m_bulkDot3FIndexed_C(const Point3F &ref, const Point3F *first, U32 count, U32 stride, const S32 *index,
                          F32 *out)
{
  U32 i = 0;
  for (; i + 4 <= count; i += 4) {
    // Results are packed by position i, not by index value. The cast turns a negative index into a
    // huge offset, so indices must be 0 or more.
    out[i] = mDot(ref, pointAt(first, U32(index[i]), stride));
    out[i + 1] = mDot(ref, pointAt(first, U32(index[i + 1]), stride));
    out[i + 2] = mDot(ref, pointAt(first, U32(index[i + 2]), stride));
    out[i + 3] = mDot(ref, pointAt(first, U32(index[i + 3]), stride));
  }
  for (; i < count; i++)
    out[i] = mDot(ref, pointAt(first, U32(index[i]), stride));
}

// Elements are stored row by row, element (r, c) at 4r + c, so this row is 12 to 15 and the
// translation column is 3, 7, 11.
void setBottomRow(F32 *m)
{
  m[12] = 0.0f, m[13] = 0.0f, m[14] = 0.0f, m[15] = 1.0f;
}

// Expects a unit quaternion, since nothing here divides by the length. The signs of the w terms
// fix the turning sense: for z = w = 0.7071, m[0] is 0, m[1] is 1 and m[4] is -1, so a column
// vector (1, 0, 0) goes to (0, -1, 0). The Euler kernel below turns the same way for a positive z
// angle.
void m_quatToMatrix_C(F32 x, F32 y, F32 z, F32 w, MatrixF &out)
{
  F32 *m = out.m;
  F32 xs = x * 2.0f, ys = y * 2.0f, zs = z * 2.0f;
  F32 wx = w * xs, wy = w * ys, wz = w * zs;
  F32 xx = x * xs, xy = x * ys, xz = x * zs;
  F32 yy = y * ys, yz = y * zs, zz = z * zs;
  m[0] = 1.0f - (yy + zz), m[1] = xy + wz, m[2] = xz - wy, m[3] = 0.0f;
  m[4] = xy - wz, m[5] = 1.0f - (xx + zz), m[6] = yz + wx, m[7] = 0.0f;
  m[8] = xz + wy, m[9] = yz - wx, m[10] = 1.0f - (xx + yy), m[11] = 0.0f;
  setBottomRow(m);
}

// Angles are in radians. The result is the product Y . X . Z of the single-axis matrices, so a
// column vector is turned about z first, then x, then y; that is why row 1 has no y terms.
void m_matrixFromEuler_C(const EulerF &e, MatrixF &out)
{
  F32 *m = out.m;
  F32 cx = std::cos(e.x), sx = std::sin(e.x);
  F32 cy = std::cos(e.y), sy = std::sin(e.y);
  F32 cz = std::cos(e.z), sz = std::sin(e.z);
  m[0] = cy * cz - sx * sy * sz, m[1] = sx * sy * cz + cy * sz, m[2] = -cx * sy, m[3] = 0.0f;
  m[4] = -cx * sz, m[5] = cx * cz, m[6] = sx, m[7] = 0.0f;
  m[8] = sy * cz + sx * cy * sz, m[9] = sy * sz - sx * cy * cz, m[10] = cx * cy, m[11] = 0.0f;
  setBottomRow(m);
}

void m_matrixFromEulerPoint_C(const EulerF &e, const Point3F &p, MatrixF &out)
{
  // The rotation must be built first, because it writes zeros into the three translation elements
  // set next.
  m_matrixFromEuler_C(e, out);
  out.m[3] = p.x, out.m[7] = p.y, out.m[11] = p.z;
}

void m_matrixIdentity_C(MatrixF &out)
{
  F32 *m = out.m;
  // Multiples of 5 are the diagonal: 0, 5, 10 and 15.
  for (S32 i = 0; i < 16; i++)
    m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
}

// Expands along the first row; the translation and the bottom row play no part.
F32 m_matrixDeterminant_C(const MatrixF &in)
{
  const F32 *m = in.m;
  return m[0] * (m[5] * m[10] - m[6] * m[9]) + m[1] * (m[6] * m[8] - m[4] * m[10]) +
         m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// Rotation block = adjugate / determinant; translation = -(new block . old
// translation); the bottom row stays.
void m_matrixInverse_C(MatrixF &in)
{
  F32 *m = in.m;
  // Goes through the slot, so a replaced determinant kernel is used here too. The determinant must
  // not be 0.
  F32 invDet = 1.0f / mMatrixDeterminant(in);
  // The new block is collected here because each of its elements is made from several old ones;
  // writing straight into m would spoil the later ones.
  F32 r[9];
  r[0] = (m[5] * m[10] - m[6] * m[9]) * invDet;
  r[1] = (m[2] * m[9] - m[1] * m[10]) * invDet;
  r[2] = (m[1] * m[6] - m[2] * m[5]) * invDet;
  r[3] = (m[6] * m[8] - m[4] * m[10]) * invDet;
  r[4] = (m[0] * m[10] - m[2] * m[8]) * invDet;
  r[5] = (m[2] * m[4] - m[0] * m[6]) * invDet;
  r[6] = (m[4] * m[9] - m[5] * m[8]) * invDet;
  r[7] = (m[1] * m[8] - m[0] * m[9]) * invDet;
  r[8] = (m[0] * m[5] - m[1] * m[4]) * invDet;
  // Saved because the loop overwrites m[3] in its first pass, while the other two rows still need
  // the old translation.
  F32 tx = m[3], ty = m[7], tz = m[11];
  for (S32 row = 0; row < 3; row++) {
    m[4 * row] = r[3 * row];
    m[4 * row + 1] = r[3 * row + 1];
    m[4 * row + 2] = r[3 * row + 2];
    m[4 * row + 3] = -(r[3 * row] * tx + r[3 * row + 1] * ty + r[3 * row + 2] * tz);
  }
}

// For an orthonormal block the transpose is the inverse, so no determinant is needed. With scale
// in the block the result is wrong: a diagonal 2 would stay 2 instead of becoming 0.5.
void m_matrixAffineInverse_C(MatrixF &in)
{
  F32 *m = in.m;
  dSwap(m[1], m[4]);
  dSwap(m[2], m[8]);
  dSwap(m[6], m[9]);
  F32 tx = m[3], ty = m[7], tz = m[11];
  // Uses the rows as already swapped, so the swaps must come first. With an identity rotation,
  // translation (5, 0, 0) becomes (-5, 0, 0).
  m[3] = -(m[0] * tx + m[1] * ty + m[2] * tz);
  m[7] = -(m[4] * tx + m[5] * ty + m[6] * tz);
  m[11] = -(m[8] * tx + m[9] * ty + m[10] * tz);
}

void m_matrixTranspose_C(MatrixF &in)
{
  F32 *m = in.m;
  // The inner loop starts right of the diagonal so that each pair is swapped once; a second swap
  // would undo the first. The translation ends up in the bottom row.
  for (S32 r = 0; r < 4; r++)
    for (S32 c = r + 1; c < 4; c++)
      dSwap(m[4 * r + c], m[4 * c + r]);
}

void m_matrixScale_C(MatrixF &in, const Point3F &s)
{
  F32 *m = in.m;
  // Scales whole columns, including the bottom row, and leaves the translation column alone, so a
  // column vector is scaled before it is rotated.
  for (S32 r = 0; r < 4; r++) {
    m[4 * r] *= s.x;
    m[4 * r + 1] *= s.y;
    m[4 * r + 2] *= s.z;
  }
}

void m_matrixOrthonormalize_C(MatrixF &m)
{
  Point3F c0, c1, c2;
  m.getColumn(0, c0);
  m.getColumn(1, c1);
  // Column 0 keeps its direction, column 2 becomes perpendicular to columns 0 and 1, and column 1
  // is then rebuilt from those two. The old column 2 is never read, so a mirrored block comes out
  // unmirrored. Columns 0 and 1 must not be parallel.
  crossProduct(c0, c1, c2);
  crossProduct(c2, c0, c1);
  mNormalize3F(c0);
  mNormalize3F(c1);
  mNormalize3F(c2);
  m.setColumn(0, c0);
  m.setColumn(1, c1);
  m.setColumn(2, c2);
}

void m_matrixMul_C(const MatrixF &inA, const MatrixF &inB, MatrixF &out)
{
  const F32 *a = inA.m, *b = inB.m;
  F32 *o = out.m;
  // out is filled while both inputs are still being read, so sharing storage with either would
  // feed finished elements into later sums.
  for (S32 r = 0; r < 4; r++) {
    const F32 *ar = a + 4 * r;
    for (S32 c = 0; c < 4; c++)
      o[4 * r + c] = ar[0] * b[c] + ar[1] * b[4 + c] + ar[2] * b[8 + c] + ar[3] * b[12 + c];
  }
}

void m_matrixMulPoint4F_C(const MatrixF &in, const Point4F &v, Point4F &out)
{
  const F32 *m = in.m;
  // The locals let v and out be the same object. A w of 1 adds the translation, a w of 0 leaves it
  // out, and nothing divides by the resulting w.
  F32 x = m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w;
  F32 y = m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w;
  F32 z = m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w;
  F32 w = m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15] * v.w;
  out.set(x, y, z, w);
}

// Assumes an orthonormal rotation block.
void m_matrixTransformPlane_C(const MatrixF &m, const Point3F &scale, const PlaneF &in, PlaneF &out)
{
  Point3F n(in.x, in.y, in.z);
  // A normal takes the inverse of the scale, so that it stays perpendicular to the stretched
  // plane; this changes its length, hence the normalization after the rotation. No scale component
  // may be 0.
  Point3F scaledN = n;
  scaledN.convolveInverse(scale);
  Point3F normal;
  m.mulV(scaledN, normal);
  mNormalize3F(normal);

  // For a unit normal this point lies on the plane, as n . p + d = 0. It is scaled, rotated and
  // moved, and gives the new d. Plane (1, 0, 0, -3) with scale 2 and a translation of 1 along x:
  // the point goes 3, 6, 7, so d becomes -7.
  Point3F point = n * -in.d;
  point.convolve(scale);
  m.mulP(point);
  out.set(normal.x, normal.y, normal.z, -mDot(normal, point));
}

void m_matrixTransformBox_C(const MatrixF &in, Point3F &min, Point3F &max)
{
  const F32 *m = in.m;
  // Copies are needed because min and max are rebuilt in place while the old corners are still
  // read.
  Point3F oldMin = min, oldMax = max;
  min.set(m[3], m[7], m[11]);
  max = min;
  for (S32 r = 0; r < 3; r++) {
    for (S32 c = 0; c < 3; c++) {
      F32 a = m[4 * r + c] * oldMin[c];
      F32 b = m[4 * r + c] * oldMax[c];
      // Each matrix element adds its smaller product to min and its larger to max, which bounds
      // all eight corners without transforming them. With element -3 and an old range of -1 to 2,
      // the products are 3 and -6, so min gets -6 and max gets 3.
      if (a < b) {
        min[r] += a;
        max[r] += b;
      } else {
        min[r] += b;
        max[r] += a;
      }
    }
  }
}

} // namespace

// Function addresses are constant initialisers, so the slots are filled before any constructor of
// a static object runs.
S32 (*mMulDivS32)(S32, S32, S32) = m_mulDivS32_C;
U32 (*mMulDivU32)(U32, U32, U32) = m_mulDivU32_C;
F32 (*mCatmullRom)(F32, F32, F32, F32, F32) = m_catmullRom_C;
void (*mNormalize2F)(Point2F &) = m_normalize2F_C;
void (*mNormalize2FTo)(Point2F &, F32) = m_normalize2FTo_C;
void (*mNormalize2D)(Point2D &) = m_normalize2D_C;
void (*mNormalize2DTo)(Point2D &, F64) = m_normalize2DTo_C;
void (*mNormalize3DTo)(Point3D &, F64) = m_normalize3DTo_C;
void (*mNormalize3F)(Point3F &) = m_normalize3F_C;
void (*mNormalize3FTo)(Point3F &, F32) = m_normalize3FTo_C;
void (*mLerp3F)(const Point3F &, const Point3F &, F32, Point3F &) = m_lerp3F_C;
void (*mNormalize3D)(Point3D &) = m_normalize3D_C;
void (*mLerp3D)(const Point3D &, const Point3D &, F64, Point3D &) = m_lerp3D_C;
void (*mBulkDot3F)(const Point3F &, const Point3F *, U32, U32, F32 *) = m_bulkDot3F_C;
void (*mBulkDot3FIndexed)(const Point3F &, const Point3F *, U32, U32, const S32 *, F32 *) = m_bulkDot3FIndexed_C;
void (*mQuatToMatrix)(F32, F32, F32, F32, MatrixF &) = m_quatToMatrix_C;
void (*mMatrixFromEuler)(const EulerF &, MatrixF &) = m_matrixFromEuler_C;
void (*mMatrixFromEulerPoint)(const EulerF &, const Point3F &, MatrixF &) = m_matrixFromEulerPoint_C;
void (*mMatrixIdentity)(MatrixF &) = m_matrixIdentity_C;
void (*mMatrixInverse)(MatrixF &) = m_matrixInverse_C;
void (*mMatrixAffineInverse)(MatrixF &) = m_matrixAffineInverse_C;
void (*mMatrixTranspose)(MatrixF &) = m_matrixTranspose_C;
void (*mMatrixScale)(MatrixF &, const Point3F &) = m_matrixScale_C;
void (*mMatrixOrthonormalize)(MatrixF &) = m_matrixOrthonormalize_C;
F32 (*mMatrixDeterminant)(const MatrixF &) = m_matrixDeterminant_C;
void (*mMatrixMul)(const MatrixF &, const MatrixF &, MatrixF &) = m_matrixMul_C;
void (*mMatrixMulPoint4F)(const MatrixF &, const Point4F &, Point4F &) = m_matrixMulPoint4F_C;
void (*mMatrixTransformPlane)(const MatrixF &, const Point3F &, const PlaneF &, PlaneF &) = m_matrixTransformPlane_C;
void (*mMatrixTransformBox)(const MatrixF &, Point3F &, Point3F &) = m_matrixTransformBox_C;

// Repeats the table above so that a later Math::init starts from the plain set before faster
// kernels go in. A slot left out here would keep whatever kernel an earlier call installed.
void mInstallLibrary_C()
{
  mMulDivS32 = m_mulDivS32_C;
  mMulDivU32 = m_mulDivU32_C;
  mCatmullRom = m_catmullRom_C;
  mNormalize2F = m_normalize2F_C;
  mNormalize2FTo = m_normalize2FTo_C;
  mNormalize2D = m_normalize2D_C;
  mNormalize2DTo = m_normalize2DTo_C;
  mNormalize3DTo = m_normalize3DTo_C;
  mNormalize3F = m_normalize3F_C;
  mNormalize3FTo = m_normalize3FTo_C;
  mLerp3F = m_lerp3F_C;
  mNormalize3D = m_normalize3D_C;
  mLerp3D = m_lerp3D_C;
  mBulkDot3F = m_bulkDot3F_C;
  mBulkDot3FIndexed = m_bulkDot3FIndexed_C;
  mQuatToMatrix = m_quatToMatrix_C;
  mMatrixFromEuler = m_matrixFromEuler_C;
  mMatrixFromEulerPoint = m_matrixFromEulerPoint_C;
  mMatrixIdentity = m_matrixIdentity_C;
  mMatrixInverse = m_matrixInverse_C;
  mMatrixAffineInverse = m_matrixAffineInverse_C;
  mMatrixTranspose = m_matrixTranspose_C;
  mMatrixScale = m_matrixScale_C;
  mMatrixOrthonormalize = m_matrixOrthonormalize_C;
  mMatrixDeterminant = m_matrixDeterminant_C;
  mMatrixMul = m_matrixMul_C;
  mMatrixMulPoint4F = m_matrixMulPoint4F_C;
  mMatrixTransformPlane = m_matrixTransformPlane_C;
  mMatrixTransformBox = m_matrixTransformBox_C;
}
