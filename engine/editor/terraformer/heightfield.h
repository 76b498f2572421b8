// One terraformer register: a square torus of floats, row-major.
#pragma once

#include "platform/types.h"

#include <vector>

class Heightfield {
public:
  Heightfield(S32 number, U32 side); // values start at 0

  S32 number() const { return mNumber; }
  U32 side() const { return U32(mMask + 1); }
  S32 mask() const { return mMask; }
  S32 shift() const { return mShift; }

  F32 &at(S32 x, S32 y) { return mValues[(size_t(y & mMask) << mShift) + size_t(x & mMask)]; }
  F32 at(S32 x, S32 y) const { return mValues[(size_t(y & mMask) << mShift) + size_t(x & mMask)]; }
  F32 *data() { return mValues.data(); }
  const F32 *data() const { return mValues.data(); }
  size_t count() const { return mValues.size(); }

  // The 3 x 3 neighbourhood of (x, y), wrapped: rows y-1, y, y+1, each left
  // to right; element 4 is the cell itself.
  void getBlock(S32 x, S32 y, F32 out[9]) const;
  // Same, by element index.
  void getBlock(size_t index, F32 out[9]) const;

  void fill(F32 value);
  void copyFrom(const Heightfield &src);
  // Resizes to side and clears every value.
  void resize(U32 side);

private:
  void buildOffsets();

  S32 mNumber;
  S32 mMask = 0;
  S32 mShift = 0;
  std::vector<F32> mValues;
  // Element offsets of the nine neighbours for each edge case: column
  // (first, inner, last) x row (first, inner, last).
  S32 mOffsets[9][9];
};
