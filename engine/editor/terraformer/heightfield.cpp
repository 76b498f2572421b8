/*
 * Keeps a square grid whose edges wrap round, with quick access to the neighbours of a cell.
 * resize derives mask, shift and offset table from the side, which must be a power of two because
 * indexing uses the mask and shift. getBlock then picks the offsets for the cell's edge case and
 * needs no wrapping per neighbour.
 */
#include "editor/terraformer/heightfield.h"

#include <algorithm>

Heightfield::Heightfield(S32 number, U32 side) : mNumber(number) { resize(side); }

void Heightfield::resize(U32 side) {
  mMask = S32(side) - 1;
  mShift = 0;
  // Ends at the base-2 logarithm of the side: 256 gives 8.
  while ((1u << (mShift + 1)) <= side)
    ++mShift;
  mValues.assign(size_t(side) * side, 0.0f);
  buildOffsets();
}

void Heightfield::buildOffsets() {
  const S32 n = mMask + 1;
  for (S32 rowCase = 0; rowCase < 3; ++rowCase)
    for (S32 colCase = 0; colCase < 3; ++colCase) {
      // A representative cell for this case.
      const S32 x = colCase == 0 ? 0 : (colCase == 1 ? 1 : n - 1);
      const S32 y = rowCase == 0 ? 0 : (rowCase == 1 ? 1 : n - 1);
      S32 *o = mOffsets[rowCase * 3 + colCase];
      for (S32 dy = -1; dy <= 1; ++dy)
        for (S32 dx = -1; dx <= 1; ++dx) {
          // With side 256 the left neighbour of column 0 is column 255, so its offset is +255
          // instead of -1.
          const S32 nx = (x + dx) & mMask, ny = (y + dy) & mMask;
          *o++ = ((ny << mShift) + nx) - ((y << mShift) + x);
        }
    }
}

void Heightfield::getBlock(size_t index, F32 out[9]) const {
  // The index must be below count(); unlike the x, y form, this one does not wrap it.
  const S32 x = S32(index) & mMask, y = S32(index >> mShift);
  const S32 colCase = x == 0 ? 0 : (x == mMask ? 2 : 1);
  const S32 rowCase = y == 0 ? 0 : (y == mMask ? 2 : 1);
  const S32 *o = mOffsets[rowCase * 3 + colCase];
  const F32 *p = mValues.data() + index;
  for (S32 i = 0; i < 9; ++i)
    out[i] = p[o[i]];
}

void Heightfield::getBlock(S32 x, S32 y, F32 out[9]) const {
  getBlock((size_t(y & mMask) << mShift) + size_t(x & mMask), out);
}

void Heightfield::fill(F32 value) { std::fill(mValues.begin(), mValues.end(), value); }

void Heightfield::copyFrom(const Heightfield &src) {
  // Copies the values but not mask, shift or offsets, so both registers must have the same side.
  if (&src != this)
    mValues = src.mValues;
}
