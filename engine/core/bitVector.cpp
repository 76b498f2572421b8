/*
 * Manages the storage of a bit array: it grows when a larger size is set, is reused for smaller
 * ones and is freed by size 0.
 */
#include "core/bitVector.h"

#include "platform/platform.h"

BitVector::~BitVector() { dFree(mBits); }

void BitVector::setSize(U32 bits)
{
  if (bits == 0) {
    clear();
    return;
  }
  // Rounds up to whole bytes, then to a multiple of 4: 33 bits need 5 bytes and take 8.
  U32 bytes = ((bits + 7) / 8 + 3) & ~3u;
  if (bytes > mByteSize) {
    dFree(mBits);
    mBits = static_cast<U8 *>(dMalloc(bytes));
    mByteSize = bytes;
  }
  mSize = bits;
}

void BitVector::clear()
{
  dFree(mBits);
  mBits = nullptr;
  mByteSize = 0;
  mSize = 0;
}
