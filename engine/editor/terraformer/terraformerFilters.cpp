// Rescaling, smoothing, curve filter, blending, turbulence warp, erosion and
// the mask builders of the terraformer.
#include "editor/terraformer/terraformer.h"
#include "console/core/console.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <strings.h>

namespace {

// The corners of the 3 x 3 block in getBlock's order; erodeThermal turns them back into steps in x
// and y.
constexpr S32 kDiagonal[4] = {0, 2, 6, 8};

// The weights add up to 1, (1 - f) + 4f / 6 + 4f / 12, so flat ground keeps its height. Neighbours
// along the axes count twice as much as the corners, and at f = 1 the cell itself no longer
// counts.
F32 weightedSum(const F32 b[9], F32 f) {
  return b[4] * (1.0f - f) + (b[1] + b[3] + b[5] + b[7]) * (f / 6.0f) +
         (b[0] + b[2] + b[6] + b[8]) * (f / 12.0f);
}

} // namespace

// Finds the range before it writes and reads each value before replacing it, so src and dst may be
// the same register. Both must have the same side.
void Terraformer::normalise(const Heightfield &src, Heightfield &dst) const {
  F32 min, max;
  getMinMax(src, min, max);
  const F32 range = max - min;
  const F32 *s = src.data();
  F32 *d = dst.data();
  for (size_t i = 0, n = src.count(); i < n; ++i)
    d[i] = range > 0.0f ? (s[i] - min) / range : 0.0f;
}

// Multiplies dst point by point by the other register. A register that did not exist yet is
// created with zeros and so blanks the whole mask.
void Terraformer::distortBy(Heightfield &dst, bool distort, S32 distortReg) {
  if (!distort)
    return;
  const Heightfield &by = getRegister(distortReg);
  F32 *d = dst.data();
  const F32 *s = by.data();
  for (size_t i = 0, n = dst.count(); i < n; ++i)
    d[i] *= s[i];
}

bool Terraformer::scale(S32 src, S32 dst, F32 newMin, F32 newMax) {
  Heightfield &s = getRegister(src);
  Heightfield &d = getRegister(dst);
  // Goes through 0..1: heights 10 to 30 scaled to 0 to 100 turn 20 into 0.5 and then 50. A flat
  // source becomes newMin everywhere, and newMin above newMax turns the relief upside down.
  normalise(s, d);
  F32 *v = d.data();
  for (size_t i = 0, n = d.count(); i < n; ++i)
    v[i] = newMin + (newMax - newMin) * v[i];
  return true;
}

namespace {
// Callers run this before they look up any register, so a refused call does not even create one.
bool iterationsValid(const char *method, S32 iterations)
{
  if (iterations >= 0 && iterations <= Terraformer::MaxIterations)
    return true;
  Con::errorf("Terraformer::%s: %d iterations is not 0 to %d.", method, iterations, Terraformer::MaxIterations);
  return false;
}
} // namespace

// Shared body of the three smoothers, which differ only in the test that decides whether a cell is
// changed in a pass.
bool Terraformer::smoothFamily(SmoothKind kind, S32 src, S32 dst, F32 factor, S32 iterations,
                               F32 threshold) {
  // Indexed by SmoothKind, so the order must follow that enum.
  static const char *const names[] = {"smooth", "smoothWater", "smoothRidges"};
  if (!iterationsValid(names[S32(kind)], iterations))
    return false;
  Heightfield &s = getRegister(src);
  Heightfield &d = getRegister(dst);
  if (iterations == 0) {
    d.copyFrom(s);
    return true;
  }
  F32 min, max;
  getMinMax(s, min, max);
  // The water level is a fraction of the source's range: with heights 100 to 300 and level 0.25
  // the limit is 150. The ridge threshold is scaled likewise, 0.01 giving 2. Both are fixed before
  // the first pass, although smoothing narrows the range.
  const F32 waterHeight = min + (max - min) * mWaterLevel;
  const F32 ridge = std::clamp(threshold, 0.0f, 1.0f) * (max - min);
  const F32 f = std::clamp(factor, 0.0f, 1.0f);

  // Each pass reads one scratch grid and writes the other, so a cell never mixes in neighbours
  // already smoothed in that pass. Working on scratch also lets src and dst be the same register.
  Heightfield *a = &getScratchRegister(0);
  Heightfield *b = &getScratchRegister(1);
  a->copyFrom(s);
  F32 block[9];
  for (S32 pass = 0; pass < iterations; ++pass) {
    const F32 *in = a->data();
    F32 *out = b->data();
    for (size_t i = 0, n = a->count(); i < n; ++i) {
      a->getBlock(i, block);
      // The tests use the heights at the start of the current pass, so a cell may be smoothed in
      // one pass and left alone in the next.
      bool apply = true;
      if (kind == SmoothKind::Water)
        apply = in[i] <= waterHeight;
      else if (kind == SmoothKind::Ridges) {
        // The mean leaves out element 4, the cell itself. The absolute difference picks out pits
        // as well as peaks.
        const F32 mean = (block[0] + block[1] + block[2] + block[3] + block[5] + block[6] +
                          block[7] + block[8]) / 8.0f;
        apply = std::fabs(mean - in[i]) > ridge;
      }
      out[i] = apply ? weightedSum(block, f) : in[i];
    }
    std::swap(a, b);
  }
  // The swap after the last pass has made a the newest grid.
  d.copyFrom(*a);
  return true;
}

bool Terraformer::smooth(S32 src, S32 dst, F32 factor, S32 iterations) {
  return smoothFamily(SmoothKind::All, src, dst, factor, iterations, 0.0f);
}

bool Terraformer::smoothWater(S32 src, S32 dst, F32 factor, S32 iterations) {
  return smoothFamily(SmoothKind::Water, src, dst, factor, iterations, 0.0f);
}

bool Terraformer::smoothRidges(S32 src, S32 dst, F32 factor, S32 iterations, F32 threshold) {
  return smoothFamily(SmoothKind::Ridges, src, dst, factor, iterations, threshold);
}

bool Terraformer::filter(S32 src, S32 dst, const Curve &curve) {
  Heightfield &s = getRegister(src);
  Heightfield &d = getRegister(dst);
  F32 min, max;
  // Has to come before normalise, which overwrites the source when src and dst are the same.
  getMinMax(s, min, max);
  normalise(s, d);
  F32 *v = d.data();
  for (size_t i = 0, n = d.count(); i < n; ++i)
    v[i] = curve(v[i]) * (max - min) + min;
  return true;
}

Terraformer::BlendOp Terraformer::blendOp(std::string_view name) {
  // The index is cast to BlendOp, so the order must follow that enum. An unknown name leaves Add.
  static const char *const names[] = {"add", "subtract", "max", "min", "multiply"};
  BlendOp op = BlendOp::Add;
  for (S32 i = 0; i < 5; ++i) {
    const size_t len = std::char_traits<char>::length(names[i]);
    if (name.size() == len && strncasecmp(name.data(), names[i], len) == 0)
      op = BlendOp(i);
  }
  return op;
}

bool Terraformer::blend(S32 srcA, S32 srcB, S32 dst, F32 factor, std::string_view operation) {
  const BlendOp op = blendOp(operation);
  Heightfield &a = getRegister(srcA);
  Heightfield &b = getRegister(srcB);
  Heightfield &d = getRegister(dst);
  F32 minA, maxA, minB, maxB;
  // Both ranges are taken before the loop writes, and each point reads its two inputs before it
  // stores the result, so dst may be either source.
  getMinMax(a, minA, maxA);
  getMinMax(b, minB, maxB);
  const F32 n = F32(mBlockSize);
  const F32 ra = maxA - minA, rb = maxB - minB;
  const F32 *va = a.data(), *vb = b.data();
  F32 *vd = d.data();
  for (size_t i = 0, count = d.count(); i < count; ++i) {
    // Each source is first stretched to 0..1, then to the block size times its share. With size
    // 256 and factor 0.5 both run from 0 to 128, so adding reaches 256 and multiplying 16384. A
    // flat source counts as 0.
    const F32 x = (ra > 0.0f ? (va[i] - minA) / ra : 0.0f) * n * factor;
    const F32 y = (rb > 0.0f ? (vb[i] - minB) / rb : 0.0f) * n * (1.0f - factor);
    switch (op) {
    case BlendOp::Add: vd[i] = x + y; break;
    case BlendOp::Subtract: vd[i] = x - y; break;
    case BlendOp::Max: vd[i] = std::max(x, y); break;
    case BlendOp::Min: vd[i] = std::min(x, y); break;
    case BlendOp::Multiply: vd[i] = x * y; break;
    }
  }
  return true;
}

bool Terraformer::turbulence(S32 src, S32 dst, F32 factor, F32 radius) {
  Heightfield &s = getRegister(src);
  Heightfield &d = getRegister(dst);
  // A factor of 0 would make every angle 0 and shift the whole grid by radius along y; it is
  // treated as no warp instead.
  if (factor == 0.0f || radius == 0.0f) {
    d.copyFrom(s);
    return true;
  }
  // Read from a copy so that an in-place warp sees the unwarped source.
  Heightfield &copy = getScratchRegister(0);
  copy.copyFrom(s);
  const F32 n = F32(mBlockSize);
  for (U32 y = 0; y < mBlockSize; ++y)
    for (U32 x = 0; x < mBlockSize; ++x) {
      // The noise sets the direction in which the source point lies, and radius its distance. No
      // seed is set here, so the result depends on the one mNoise used last.
      const F32 angle = mNoise.turbulence(F32(x) / n, F32(y) / n, 32.0f) * 20.0f * factor;
      // Offsets wrap at the block, so a radius past it or an angle that is
      // not finite folds back into it.
      const F32 dy = std::fmod(radius * std::cos(angle), n), dx = std::fmod(radius * std::sin(angle), n);
      const S32 row = std::isfinite(dy) ? S32(F32(y) + dy) : S32(y);
      const S32 col = std::isfinite(dx) ? S32(F32(x) + dx) : S32(x);
      // The mask wraps negative positions as well: row -3 becomes 253 in a block of 256.
      d.at(S32(x), S32(y)) = copy.at(col & mMask, row & mMask);
    }
  return true;
}

// Moves material from cells to lower diagonal neighbours. Each pass first chooses a target for all
// cells from unchanged heights, then moves material in index order.
bool Terraformer::erodeHydraulic(S32 src, S32 dst, S32 iterations) {
  if (!iterationsValid("erodeHydraulic", iterations))
    return false;
  Heightfield &s = getRegister(src);
  Heightfield &d = getRegister(dst);
  if (iterations == 0) {
    d.copyFrom(s);
    return true;
  }
  F32 min, max;
  getMinMax(s, min, max);
  const F32 range = max - min;
  Heightfield &h = getScratchRegister(1);
  getScratchRegister(3).fill(0.0f);
  h.copyFrom(s);
  const S32 side = S32(mBlockSize), shift = h.shift();
  // Each cell's drain target as an element index; kept between calls.
  mDrainTargets.resize(h.count());
  S32 *target = mDrainTargets.data();
  F32 *v = h.data();
  for (S32 pass = 0; pass < iterations; ++pass) {
    for (S32 y = 0; y < side; ++y)
      for (S32 x = 0; x < side; ++x) {
        const S32 c = (y << shift) + x;
        // A cell without a lower diagonal neighbour stays its own target; its difference is then 0
        // and it gives nothing away.
        S32 t = c;
        for (S32 dy : {-1, 1}) {
          F32 best = 0.0f;
          for (S32 dx : {-1, 1}) {
            const S32 n = (((y + dy) & mMask) << shift) + ((x + dx) & mMask);
            const F32 drop = (v[c] - v[n]) * 1.4142135f;
            if (drop > best) {
              best = drop;
              t = n;
            }
          }
        }
        target[c] = t;
      }
    for (S32 c = 0, n = side * side; c < n; ++c) {
      const S32 t = target[c];
      // Measured again, because earlier moves in this pass may have raised or lowered either cell;
      // if the target is no longer lower, nothing moves.
      const F32 diff = v[c] - v[t];
      if (diff > 0.0f) {
        // A tenth of the difference, reduced the higher the cell lies. In a range of 0 to 100, a
        // cell at 50 draining to 30 moves 20 * 0.1 * 0.5 = 1, while one at 100 moves nothing. What
        // one cell loses the other gains.
        const F32 move = diff * 0.1f * (range > 0.0f ? 1.0f - (v[c] - min) / range : 1.0f);
        v[c] -= move;
        v[t] += move;
      }
    }
  }
  d.copyFrom(h);
  return true;
}

// Lets material slide from diagonal neighbours that stand higher than a limit set by the slope
// angle.
bool Terraformer::erodeThermal(S32 src, S32 dst, F32 slope, F32 materialLoss, S32 iterations) {
  if (!iterationsValid("erodeThermal", iterations))
    return false;
  Heightfield &s = getRegister(src);
  Heightfield &d = getRegister(dst);
  if (iterations == 0) {
    d.copyFrom(s);
    return true;
  }
  F32 min, max;
  getMinMax(s, min, max);
  Heightfield &h = getScratchRegister(0);
  getScratchRegister(1);
  Heightfield &change = getScratchRegister(2);
  h.copyFrom(s);
  // materialLoss is a percentage: 25 leaves 0.75 of the moved material.
  const F32 keep = 1.0f - std::clamp(materialLoss, 0.0f, 100.0f) / 100.0f;
  // The cap of 89 degrees keeps the tangent below finite.
  const F32 angle = std::clamp(slope, 0.0f, 89.0f) * std::numbers::pi_v<F32> / 180.0f;
  // The rise over one square at this angle, converted from world height to register units. With 45
  // degrees, squares of 8, a height range of 300 and a register spanning 0 to 1 it is about 0.027.
  const F32 talus = mHeightRange != 0.0f
                        ? std::tan(angle) * mSquareSize / mHeightRange * (max - min)
                        : 0.0f;
  F32 block[9];
  const F32 *v = h.data();
  F32 *dv = change.data();
  const size_t count = h.count();
  for (S32 pass = 0; pass < iterations; ++pass) {
    // Gains and losses are collected here and added after all cells were visited, so the order of
    // the cells has no effect on the heights they compare.
    change.fill(0.0f);
    for (size_t c = 0; c < count; ++c) {
      h.getBlock(c, block);
      for (S32 k : kDiagonal) {
        const F32 diff = block[k] - v[c];
        if (diff > talus) {
          // A tenth of the excess above the limit moves. The neighbour loses all of it, but the
          // cell gains only the kept share, so with a loss above 0 the terrain shrinks.
          const F32 amount = (diff - talus) * 0.1f;
          // Turns the block position into a step: k = 2 gives dx = 1, dy = -1. at() then wraps at
          // the edges as getBlock did.
          const S32 dx = k % 3 - 1, dy = k / 3 - 1;
          const S32 x = S32(c) & mMask, y = S32(c >> h.shift());
          change.at(x + dx, y + dy) -= amount;
          dv[c] += amount * keep;
        }
      }
    }
    F32 *hv = h.data();
    for (size_t c = 0; c < count; ++c)
      hv[c] += dv[c];
  }
  d.copyFrom(h);
  return true;
}

void Terraformer::maskFBm(S32 dst, F32 frequency, F32 roughness, S32 seed, const Curve &curve,
                          bool distort, S32 distortReg) {
  mNoise.setSeed(seed);
  Heightfield &d = getRegister(dst);
  // The octave count is fixed at 3. normalise then works in place, so the curve gets its input in
  // 0..1 whatever the sum's range.
  mNoise.fBm(d, mBlockSize, frequency, 1.0f - roughness, 3.0f);
  normalise(d, d);
  F32 *v = d.data();
  for (size_t i = 0, n = d.count(); i < n; ++i)
    v[i] = curve(v[i]);
  distortBy(d, distort, distortReg);
}

bool Terraformer::maskHeight(S32 src, S32 dst, const Curve &curve, bool distort, S32 distortReg) {
  Heightfield &s = getRegister(src);
  Heightfield &d = getRegister(dst);
  // The curve sees height relative to the source's own range, so a flat source gives curve(0)
  // everywhere before any distortion.
  normalise(s, d);
  F32 *v = d.data();
  for (size_t i = 0, n = d.count(); i < n; ++i)
    v[i] = curve(v[i]);
  distortBy(d, distort, distortReg);
  return true;
}

bool Terraformer::maskSlope(S32 src, S32 dst, const Curve &curve, bool distort, S32 distortReg) {
  Heightfield &s = getRegister(src);
  Heightfield &d = getRegister(dst);
  F32 min, max;
  getMinMax(s, min, max);
  // Converts register differences to world heights, the same stretch setTerrain applies.
  const F32 k = max > min ? mHeightRange / (max - min) : 0.0f;
  // Source and destination may be one register: read from a copy.
  Heightfield &in = getScratchRegister(0);
  in.copyFrom(s);
  F32 block[9];
  F32 *out = d.data();
  for (size_t c = 0, n = in.count(); c < n; ++c) {
    in.getBlock(c, block);
    F32 steep = 0.0f;
    for (S32 i = 0; i < 9; ++i) {
      if (i == 4)
        continue;
      F32 diff = std::fabs(block[i] - block[4]);
      // Corner neighbours are sqrt(2) times farther away, so their difference is divided by that
      // to compare as a slope.
      if (i == 0 || i == 2 || i == 6 || i == 8)
        diff *= 0.70711f;
      steep = std::max(steep, diff);
    }
    // The angle of the steepest neighbour as a fraction of 90 degrees, raised to 1.5 to push
    // gentle slopes down: 45 degrees gives 0.5 and then about 0.35.
    const F32 value =
        std::pow(std::atan2(steep * k, mSquareSize) * 2.0f / std::numbers::pi_v<F32>, 1.5f);
    out[c] = curve(value);
  }
  distortBy(d, distort, distortReg);
  return true;
}

bool Terraformer::maskWater(S32 src, S32 dst, bool distort, S32 distortReg) {
  Heightfield &s = getRegister(src);
  Heightfield &d = getRegister(dst);
  normalise(s, d);
  F32 *v = d.data();
  for (size_t i = 0, n = d.count(); i < n; ++i)
    v[i] = v[i] > mWaterLevel ? 0.0f : 1.0f;
  distortBy(d, distort, distortReg);
  return true;
}
