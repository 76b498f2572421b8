/*
 * Turns a seed into repeating gradient noise and sums it at several frequencies into a
 * Heightfield. build fills a permutation and a gradient table from the seed, getValue looks up the
 * four lattice corners around a point in them, and the sums call getValue with rising or falling
 * frequency. Sampling only reads the tables, so setSeed has to come first.
 */
#include "editor/terraformer/noise2D.h"

#include "editor/terraformer/heightfield.h"

#include <algorithm>
#include <cmath>

namespace {

U32 clampFrequency(F32 frequency) {
  // The negated test also catches NaN, which like a negative value gives 128; neither may reach
  // the conversion to U32.
  if (!(frequency >= 0.0f) || frequency >= 128.0f)
    return 128;
  const U32 f = U32(frequency);
  return f == 0 ? 1 : f;
}

// Amplitudes of the octaves, amp[i] = 2^(-i * h): h = 1 gives 1, 0.5, 0.25 and h = 0 gives 1
// throughout. Entries above count stay unset.
struct Octaves {
  F32 h, count;
  F32 amp[6];
  Octaves(F32 hIn, F32 octaves) {
    h = std::clamp(hIn, 0.0f, 1.0f);
    count = std::clamp(octaves, 1.0f, 5.0f);
    for (S32 i = 0; i < 6 && F32(i) <= count; ++i)
      amp[i] = std::pow(std::pow(2.0f, F32(i)), -h);
  }
};

} // namespace

Noise2D::Noise2D() { build(); }

void Noise2D::setSeed(S32 seed) {
  if (seed == mSeed)
    return;
  mSeed = seed;
  build();
}

void Noise2D::build() {
  // Restarting the generator makes the tables depend on the seed alone. The order of the draws
  // below is part of the result: changing it changes the terrain of a given seed.
  mRandom.setSeed(mSeed);
  for (S32 i = 0; i < 256; ++i) {
    mPermutation[i] = i;
    const F32 x = 2.0f * mRandom.randF() - 1.0f;
    const F32 y = 2.0f * mRandom.randF() - 1.0f;
    F32 len = std::sqrt(x * x + y * y);
    if (len == 0.0f) // both draws exactly 0.5
      len = 1.0f;
    mGradient[i][0] = x / len;
    mGradient[i][1] = y / len;
  }
  for (S32 k = 255; k > 0; --k)
    std::swap(mPermutation[k], mPermutation[mRandom.randI() & 255]);
  // The copy behind the first 256 entries lets getValue index with a sum such as i + by0, at most
  // 255 + 255 = 510, without wrapping it.
  for (S32 i = 0; i < 258; ++i) {
    mPermutation[256 + i] = mPermutation[i];
    mGradient[256 + i][0] = mGradient[i][0];
    mGradient[256 + i][1] = mGradient[i][1];
  }
}

F32 Noise2D::getValue(F32 x, F32 y, S32 period) const {
  if (period <= 0)
    period = 1;
  // Conversion truncates towards zero, so x and y must not be negative if fx and fy are to lie in
  // 0..1.
  const S32 ix = S32(x), iy = S32(y);
  const F32 fx = x - F32(ix), fy = y - F32(iy);
  // With period 8, x = 7.5 lies between corners 7 and 0, so the noise joins up at the seam. From
  // period 256 on the mask decides, and the lattice repeats every 256 cells.
  const S32 bx0 = (ix & 255) % period, bx1 = ((ix + 1) & 255) % period;
  const S32 by0 = (iy & 255) % period, by1 = ((iy + 1) & 255) % period;
  const S32 i = mPermutation[bx0], j = mPermutation[bx1];
  const F32 *g00 = mGradient[mPermutation[i + by0]];
  const F32 *g10 = mGradient[mPermutation[j + by0]];
  const F32 *g01 = mGradient[mPermutation[i + by1]];
  const F32 *g11 = mGradient[mPermutation[j + by1]];
  // The curve 3t^2 - 2t^3 is flat at 0 and 1, so neighbouring cells meet without a crease.
  const F32 sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
  F32 u = fx * g00[0] + fy * g00[1];
  F32 v = (fx - 1.0f) * g10[0] + fy * g10[1];
  const F32 a = u + sx * (v - u);
  u = fx * g01[0] + (fy - 1.0f) * g01[1];
  v = (fx - 1.0f) * g11[0] + (fy - 1.0f) * g11[1];
  const F32 b = u + sx * (v - u);
  return a + sy * (b - a);
}

F32 Noise2D::turbulence(F32 x, F32 y, F32 f) const {
  F32 total = 0.0f;
  // f = 32 sums the frequencies 32, 16, 8 and 4, weighted 1/32 up to 1/4.
  while (f >= 3.0f) {
    total += std::fabs(getValue(x * f, y * f, S32(f))) / f;
    f /= 2.0f;
  }
  return total;
}

void Noise2D::fBm(Heightfield &dst, U32 side, F32 frequency, F32 h, F32 octaves) const {
  const Octaves oct(h, octaves);
  U32 f = clampFrequency(frequency);
  dst.fill(0.0f);
  // The block spans f lattice cells; step and f double together, so each octave still wraps at the
  // block's edge.
  F32 step = F32(f) / F32(side);
  for (S32 j = 0; F32(j) < oct.count; ++j) {
    const F32 amp = oct.amp[j];
    for (U32 y = 0; y < side; ++y)
      for (U32 x = 0; x < side; ++x)
        dst.at(S32(x), S32(y)) += amp * getValue(F32(x) * step, F32(y) * step, S32(f));
    step *= 2.0f;
    f *= 2;
  }
}

// Taking 1 - |noise| turns the zero crossings into ridges. weight carries each octave's signal to
// the next, so fine detail grows mostly where the coarser octave was high; it must be a different
// register from dst.
void Noise2D::rigidMultiFractal(Heightfield &dst, Heightfield &weight, U32 side, F32 frequency,
                                F32 h, F32 octaves) const {
  const Octaves oct(h, octaves);
  U32 f = clampFrequency(frequency);
  F32 step = F32(f) / F32(side);
  for (U32 y = 0; y < side; ++y)
    for (U32 x = 0; x < side; ++x) {
      const F32 r = 1.0f - std::fabs(getValue(F32(x) * step, F32(y) * step, S32(f)));
      const F32 s = r * (r + 0.1f);
      dst.at(S32(x), S32(y)) = s;
      weight.at(S32(x), S32(y)) = s;
    }
  for (S32 j = 1; F32(j) < oct.count; ++j) {
    step *= 2.0f;
    f *= 2;
    for (U32 y = 0; y < side; ++y)
      for (U32 x = 0; x < side; ++x) {
        F32 &w = weight.at(S32(x), S32(y));
        const F32 wc = std::clamp(2.0f * w, 0.0f, 1.0f);
        const F32 r = 1.0f - std::fabs(getValue(F32(x) * step, F32(y) * step, S32(f)));
        const F32 s = wc * r * (r + 0.2f);
        dst.at(S32(x), S32(y)) += oct.amp[j] * s;
        w = s;
      }
  }
  for (U32 y = 0; y < side; ++y)
    for (U32 x = 0; x < side; ++x) {
      F32 &c = dst.at(S32(x), S32(y));
      // Maps 1 to 0 and 3 to 1.
      c = (c - 1.0f) * 0.5f;
    }
}
