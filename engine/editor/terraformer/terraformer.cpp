/*
 * Holds the terrain registers and fills them from seeded generators. Public and scratch registers
 * live in two separate lists behind one lookup, which creates a missing register at the current
 * block size, and setTerrainInfo resizes both lists so that the grids keep matching. The
 * generators set the seed before they sample, so equal arguments and block size give equal
 * terrain.
 */
#include "editor/terraformer/terraformer.h"

#include "platform/platform.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <strings.h>

Terraformer::Terraformer() = default;

// The list holds pointers to registers, so a reference returned earlier stays valid when a later
// lookup makes the list grow. Callers rely on this when they fetch several registers in a row.
Heightfield &Terraformer::lookup(std::vector<std::unique_ptr<Heightfield>> &list, S32 number,
                                 U32 side) {
  for (auto &reg : list)
    if (reg->number() == number)
      return *reg;
  list.push_back(std::make_unique<Heightfield>(number, side));
  return *list.back();
}

Heightfield &Terraformer::getRegister(S32 number) { return lookup(mRegisters, number, mBlockSize); }

Heightfield &Terraformer::getScratchRegister(S32 number) {
  return lookup(mScratch, number, mBlockSize);
}

Heightfield *Terraformer::findRegister(S32 number) {
  for (auto &reg : mRegisters)
    if (reg->number() == number)
      return reg.get();
  return nullptr;
}

void Terraformer::getMinMax(const Heightfield &reg, F32 &min, F32 &max) const {
  const F32 *v = reg.data();
  // Needs at least one value, which the minimum block size of 2 ensures.
  min = max = v[0];
  for (size_t i = 1, n = reg.count(); i < n; ++i) {
    if (v[i] < min)
      min = v[i];
    if (v[i] > max)
      max = v[i];
  }
}

bool Terraformer::setTerrainInfo(S32 size, F32 squareSize, F32 baseHeight, F32 heightRange,
                                 F32 waterLevel) {
  // A power of two shares no bit with the number below it: 256 & 255 is 0, but 6 & 5 is 4. The
  // registers' mask and shift indexing depends on it.
  if (size < 2 || (size & (size - 1)) != 0)
    return false;
  mSquareSize = squareSize;
  mBaseHeight = baseHeight;
  mHeightRange = heightRange;
  mWaterLevel = waterLevel;
  // An unchanged size keeps the contents of the registers.
  if (U32(size) != mBlockSize) {
    mBlockSize = U32(size);
    mMask = size - 1;
    for (auto &reg : mRegisters)
      reg->resize(mBlockSize);
    for (auto &reg : mScratch)
      reg->resize(mBlockSize);
  }
  return true;
}

S32 Terraformer::generateSeed(U32 virtualMs) {
  // Unsigned arithmetic may overflow and simply wraps. The final mask clears the sign bit, so the
  // seed is never negative; an input of 0 gives 1376312589.
  U32 n = virtualMs * 57u;
  n = (n << 13) ^ n;
  return S32((n * (n * n * 15731u + 789221u) - 771171059u) & 0x7fffffffu);
}

S32 Terraformer::generateSeed() const { return generateSeed(Platform::getVirtualMilliseconds()); }

S32 Terraformer::detailLevel(std::string_view name) {
  static const char *const names[] = {"Very Low", "Low", "Normal", "High", "Very High"};
  for (S32 i = 0; i < 5; ++i) {
    const size_t len = std::char_traits<char>::length(names[i]);
    // Comparing the lengths first keeps a longer name from matching by its beginning, and keeps
    // the comparison inside the view, which need not end in a zero.
    if (name.size() == len && strncasecmp(name.data(), names[i], len) == 0)
      return i + 1;
  }
  return 3;
}

void Terraformer::fBm(S32 reg, F32 frequency, F32 roughness, std::string_view detail, S32 seed) {
  // Roughness 1 becomes h = 0, where all octaves weigh the same; the detail level serves as the
  // octave count.
  mNoise.setSeed(seed);
  mNoise.fBm(getRegister(reg), mBlockSize, frequency, 1.0f - roughness,
             F32(detailLevel(detail)));
}

void Terraformer::rigidMultiFractal(S32 reg, F32 frequency, F32 roughness,
                                    std::string_view detail, S32 seed) {
  mNoise.setSeed(seed);
  Heightfield &dst = getRegister(reg);
  // Scratch registers have their own list, so number 0 here cannot be the same grid as dst,
  // whatever reg is.
  mNoise.rigidMultiFractal(dst, getScratchRegister(0), mBlockSize, frequency, 1.0f - roughness,
                           F32(detailLevel(detail)));
}

bool Terraformer::canyon(S32 reg, F32 frequency, F32 turbulence, S32 seed) {
  mNoise.setSeed(seed);
  Heightfield &dst = getRegister(reg);
  // The number of waves across the block, at most one per point.
  const U32 freq = frequency >= 0.0f ? U32(std::min(frequency, F32(mBlockSize))) : 0;
  const F32 n = F32(mBlockSize);
  const F32 twoPi = 2.0f * std::numbers::pi_v<F32>;
  // A whole number of cosine waves runs along x, so the last column leads back into the first. The
  // noise only shifts their phase; with turbulence 0 the canyons are straight.
  for (U32 y = 0; y < mBlockSize; ++y)
    for (U32 x = 0; x < mBlockSize; ++x)
      dst.at(S32(x), S32(y)) =
          std::cos(40.0f * turbulence * mNoise.turbulence(F32(x) / n, F32(y) / n, 32.0f) +
                   twoPi * F32(freq) * F32(x) / n);
  return true;
}

void Terraformer::sinus(S32 reg, const Curve &curve, S32 seed) {
  mSineRandom.setSeed(seed);
  mNoise.setSeed(seed);
  Heightfield &dst = getRegister(reg);
  dst.fill(0.0f);
  const F32 n = F32(mBlockSize);
  const F32 twoPi = 2.0f * std::numbers::pi_v<F32>;
  // Sixteen passes: i + 1 waves (1, 3 up to 31) multiplied by noise of period i + 2 (2, 4 up to
  // 32). Both are whole numbers per block, so the sum wraps.
  for (S32 i = 0; i <= 30; i += 2) {
    const F32 amp = curve(F32(i) / 30.0f);
    // Both phases are drawn in each pass, even where the curve gives 0, so they depend on the seed
    // and not on the curve.
    const F32 px = twoPi * mSineRandom.randF();
    const F32 py = twoPi * mSineRandom.randF();
    const F32 g = twoPi * F32(i + 1) / n;
    const F32 u = F32(i + 2) / n;
    for (U32 y = 0; y < mBlockSize; ++y) {
      // Constant along a row, so it is computed once outside the inner loop.
      const F32 cy = std::cos(py + F32(y) * g);
      for (U32 x = 0; x < mBlockSize; ++x)
        dst.at(S32(x), S32(y)) += amp * mNoise.getValue(F32(x) * u, F32(y) * u, i + 2) *
                                  (std::sin(px + F32(x) * g) + cy);
    }
  }
}
