// Seeded two-dimensional gradient noise with a lattice period, and the
// fractal sums the terraformer builds from it.
#pragma once

#include "math/mRandom.h"
#include "platform/types.h"

class Heightfield;

class Noise2D {
public:
  Noise2D(); // tables built for seed 0

  // Rebuilds the tables unless seed is the one they were built from.
  void setSeed(S32 seed);
  S32 getSeed() const { return mSeed; }

  // Gradient noise at (x, y); the lattice repeats every period cells.
  F32 getValue(F32 x, F32 y, S32 period) const;
  // Sum of |noise| over halving frequencies while f >= 3.
  F32 turbulence(F32 x, F32 y, F32 f) const;

  // frequency: 0 -> 1, 128 and above -> 128; h clamped to 0..1, octaves to 1..5.
  void fBm(Heightfield &dst, U32 side, F32 frequency, F32 h, F32 octaves) const;
  void rigidMultiFractal(Heightfield &dst, Heightfield &weight, U32 side, F32 frequency,
                         F32 h, F32 octaves) const;

  S32 permutation(S32 i) const { return mPermutation[i]; }

private:
  void build();

  S32 mSeed = 0;
  S32 mPermutation[514];
  F32 mGradient[514][2];
  MRandomLCG mRandom;
};
