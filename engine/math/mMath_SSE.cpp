// SSE versions of the matrix kernels. Loads and stores are unaligned, so
// matrices need no special alignment. Each element is summed in the same
// order as the plain version.
#include "math/mMathInternal.h"
#include "math/mMatrix.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

// Row r of the product: sum over k of a(r, k) x row k of b.
inline __m128 productRow(const F32 *ar, __m128 b0, __m128 b1, __m128 b2, __m128 b3)
{
  __m128 s = _mm_mul_ps(_mm_set1_ps(ar[0]), b0);
  s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(ar[1]), b1));
  s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(ar[2]), b2));
  return _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(ar[3]), b3));
}

void m_matrixMul_SSE(const MatrixF &inA, const MatrixF &inB, MatrixF &out)
{
  const F32 *a = inA.m, *b = inB.m;
  __m128 b0 = _mm_loadu_ps(b), b1 = _mm_loadu_ps(b + 4), b2 = _mm_loadu_ps(b + 8), b3 = _mm_loadu_ps(b + 12);
  _mm_storeu_ps(out.m, productRow(a, b0, b1, b2, b3));
  _mm_storeu_ps(out.m + 4, productRow(a + 4, b0, b1, b2, b3));
  _mm_storeu_ps(out.m + 8, productRow(a + 8, b0, b1, b2, b3));
  _mm_storeu_ps(out.m + 12, productRow(a + 12, b0, b1, b2, b3));
}

// out = m . v through the transpose: the sum of the columns of m scaled by
// the components of v.
void m_matrixMulPoint4F_SSE(const MatrixF &in, const Point4F &v, Point4F &out)
{
  const F32 *m = in.m;
  __m128 r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8), r3 = _mm_loadu_ps(m + 12);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  __m128 s = _mm_mul_ps(r0, _mm_set1_ps(v.x));
  s = _mm_add_ps(s, _mm_mul_ps(r1, _mm_set1_ps(v.y)));
  s = _mm_add_ps(s, _mm_mul_ps(r2, _mm_set1_ps(v.z)));
  s = _mm_add_ps(s, _mm_mul_ps(r3, _mm_set1_ps(v.w)));
  F32 o[4];
  _mm_storeu_ps(o, s);
  out.set(o[0], o[1], o[2], o[3]);
}

} // namespace

bool mInstallLibrary_SSE()
{
  mMatrixMul = m_matrixMul_SSE;
  mMatrixMulPoint4F = m_matrixMulPoint4F_SSE;
  return true;
}

#else

bool mInstallLibrary_SSE() { return false; }

#endif
