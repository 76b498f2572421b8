// Bit streams that own and grow their buffers.
#include "core/bitStream.h"
#include "platform/platformMemory.h"

ResizeBitStream::ResizeBitStream(U32 margin, U32 initialSize)
    : BitStream(nullptr, 0), mResizeMargin(margin)
{
  if (initialSize == 0)
    initialSize = 2 * margin;
  mData = static_cast<U8 *>(dMalloc(initialSize));
  mByteSize = S32(initialSize);
  setLimits(mByteSize * 8, mByteSize * 8);
}

ResizeBitStream::~ResizeBitStream()
{
  dFree(mData);
  mData = nullptr;
}

// dRealloc may move the block, so a pointer taken from mData earlier is stale afterwards. The
// limits are counted in bits, hence the factor of 8.
void ResizeBitStream::resize(U32 size)
{
  mData = static_cast<U8 *>(dRealloc(mData, size));
  mByteSize = S32(size);
  setLimits(mByteSize * 8, mByteSize * 8);
}

void ResizeBitStream::validate()
{
  // With a margin of 1500 and position 2000, a buffer of 3000 bytes is below 3500 and grows to
  // 5000.
  if (U32(mByteSize) < getPosition() + mResizeMargin)
    resize(getPosition() + 2 * mResizeMargin);
}

InfiniteBitStream::InfiniteBitStream() : ResizeBitStream(1500) {}

InfiniteBitStream::~InfiniteBitStream() = default;

void InfiniteBitStream::grow(U32 extra)
{
  const U32 need = getPosition() + mResizeMargin + extra;
  if (U32(mByteSize) < need)
    resize(need);
}

bool InfiniteBitStream::writeBits(S32 n, const void *bits)
{
  // Rounds up to cover a partial byte: 9 bits ask for 2 bytes. The room must exist before the base
  // class writes.
  if (n > 0)
    grow((U32(n) >> 3) + 1);
  return BitStream::writeBits(n, bits);
}

bool InfiniteBitStream::writeFlag(bool value)
{
  grow(1);
  return BitStream::writeFlag(value);
}

// May shrink the buffer as well as grow it.
void InfiniteBitStream::compact() { resize(getPosition() + 2 * mResizeMargin); }

void InfiniteBitStream::writeToStream(Stream &s) { s.write(getPosition(), mData); }
