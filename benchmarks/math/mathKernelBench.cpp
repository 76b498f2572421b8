// The matrix multiply and point transform kernels in each routine slot: the
// portable versions against the SSE ones, over a batch of 256 matrices and
// points. Compare the rows of one kernel, not absolute times.
#include <benchmark/benchmark.h>

#include <vector>

#include "math/mMathInternal.h"
#include "math/mMatrix.h"
#include "math/mRandom.h"

namespace {

constexpr U32 Batch = 256;

struct Kernels {
  void (*matrixMul)(const MatrixF &, const MatrixF &, MatrixF &);
  void (*mulPoint4F)(const MatrixF &, const Point4F &, Point4F &);
};

// The slots as the given installation leaves them; the slots end up portable.
Kernels kernelsOf(bool sse)
{
  mInstallLibrary_C();
  if (sse && !mInstallLibrary_SSE())
    return {nullptr, nullptr};
  Kernels k = {mMatrixMul, mMatrixMulPoint4F};
  mInstallLibrary_C();
  return k;
}

struct Data {
  std::vector<MatrixF> a, b, out;
  std::vector<Point4F> p, q;
  Data() : a(Batch), b(Batch), out(Batch), p(Batch), q(Batch)
  {
    MRandomLCG gen(1376312589);
    for (U32 i = 0; i < Batch; i++) {
      for (S32 e = 0; e < 16; e++) {
        a[i].m[e] = gen.randF() * 2.0f - 1.0f;
        b[i].m[e] = gen.randF() * 2.0f - 1.0f;
      }
      p[i].set(gen.randF(), gen.randF(), gen.randF(), 1.0f);
    }
  }
};

void matrixMultiply(benchmark::State &state, bool sse)
{
  const Kernels k = kernelsOf(sse);
  if (!k.matrixMul) {
    state.SkipWithError("no SSE kernels in this build");
    return;
  }
  Data d;
  for (auto _ : state) {
    for (U32 i = 0; i < Batch; i++)
      k.matrixMul(d.a[i], d.b[i], d.out[i]);
    benchmark::DoNotOptimize(d.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Batch);
}

void pointTransform(benchmark::State &state, bool sse)
{
  const Kernels k = kernelsOf(sse);
  if (!k.mulPoint4F) {
    state.SkipWithError("no SSE kernels in this build");
    return;
  }
  Data d;
  for (auto _ : state) {
    for (U32 i = 0; i < Batch; i++)
      k.mulPoint4F(d.a[i], d.p[i], d.q[i]);
    benchmark::DoNotOptimize(d.q.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Batch);
}

} // namespace

BENCHMARK_CAPTURE(matrixMultiply, portable, false);
BENCHMARK_CAPTURE(matrixMultiply, sse, true);
BENCHMARK_CAPTURE(pointTransform, portable, false);
BENCHMARK_CAPTURE(pointTransform, sse, true);

BENCHMARK_MAIN();
