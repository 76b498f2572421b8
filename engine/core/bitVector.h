// BitVector: a bit array whose storage is kept in whole 4-byte words.
#pragma once

#include "platform/types.h"

class BitVector {
public:
  BitVector() = default;
  explicit BitVector(U32 bits) { setSize(bits); }
  ~BitVector();
  BitVector(const BitVector &) = delete;
  BitVector &operator=(const BitVector &) = delete;

  // Bits are not kept when the storage has to grow.
  void setSize(U32 bits);
  // Frees the storage: no bits.
  void clear();

  U32 getSize() const { return mSize; }
  U32 getByteSize() const { return mByteSize; }
  U8 *getBits() const { return mBits; }

  void set(U32 bit) { mBits[bit >> 3] |= static_cast<U8>(1u << (bit & 7)); }
  void unset(U32 bit) { mBits[bit >> 3] &= static_cast<U8>(~(1u << (bit & 7))); }
  bool test(U32 bit) const { return (mBits[bit >> 3] & (1u << (bit & 7))) != 0; }

private:
  U8 *mBits = nullptr;
  U32 mByteSize = 0;
  U32 mSize = 0;
};
