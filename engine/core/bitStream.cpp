// Bit transfer, integers, limits and the shared packet stream.
#include "core/bitStream.h"

#include "platform/platform.h"
#include "platform/platformNet.h"

namespace {

// 0x40000 bytes: the largest packet the network layer builds or receives.
constexpr U32 PacketBufferSize = 0x40000;

U8 sPacketBuffer[PacketBufferSize];
BitStream gSharedPacketStream(nullptr, 0);

// Bits that hold count distinct values: the smallest b with 2^b >= count.
// count 0 stands for the full 2^32 range.
S32 bitsForCount(U32 count)
{
  if (count == 0)
    return 32;
  if (count == 1)
    return 0;
  return 32 - __builtin_clz(count - 1);
}

} // namespace

BitStream::BitStream(void *buffer, S32 size, S32 maxWriteSize)
    : mData(static_cast<U8 *>(buffer)), mByteSize(size)
{
  setLimits(size * 8, (maxWriteSize < 0 ? size : maxWriteSize) * 8);
  setStatus(Ok);
}

BitStream::~BitStream() = default;

void BitStream::setBuffer(void *buffer, S32 size, S32 maxWriteSize)
{
  mData = static_cast<U8 *>(buffer);
  mByteSize = size;
  mBitPosition = 0;
  mErrorFlag = false;
  mCompressionOn = false;
  setLimits(size * 8, (maxWriteSize < 0 ? size : maxWriteSize) * 8);
  setStatus(Ok);
}

void BitStream::setLimits(S32 readLimitBits, S32 writeLimitBits)
{
  mReadLimitBits = readLimitBits;
  mWriteLimitBits = writeLimitBits;
}

S32 BitStream::getRemainingBytes() const { return (mReadLimitBits >> 3) - S32(getPosition()); }

BitStream *BitStream::getPacketStream(U32 size)
{
  if (size == 0 || size > PacketBufferSize)
    size = PacketBufferSize;
  BitStream &s = gSharedPacketStream;
  s.mData = sPacketBuffer;
  s.mByteSize = S32(size);
  s.mBitPosition = 0;
  s.mErrorFlag = false;
  s.mCompressionOn = false;
  s.setLimits(S32(size) * 8, S32(PacketBufferSize) * 8);
  s.setStatus(Ok);
  return &s;
}

void BitStream::sendPacketStream(const NetAddress *address)
{
  BitStream &s = gSharedPacketStream;
  // The bits after the last one written still hold an earlier packet's.
  if (s.mBitPosition & 7)
    s.mData[s.mBitPosition >> 3] &= U8((1u << (s.mBitPosition & 7)) - 1);
  Net::sendto(address, s.mData, S32(s.getPosition()));
}

bool BitStream::setPosition(U32 position)
{
  // Positions beyond any buffer are held where every transfer fails.
  constexpr U32 maxPosition = 0x7FFFFFFF >> 3;
  mBitPosition = S32((position < maxPosition ? position : maxPosition) << 3);
  return true;
}

void BitStream::setError()
{
  mErrorFlag = true;
  setStatus(EOS);
}

bool BitStream::fits(S32 n, S32 limit) const { return mBitPosition >= 0 && S64(mBitPosition) + n <= limit; }

// ---- bits ------------------------------------------------------------------

bool BitStream::writeBits(S32 n, const void *bits)
{
  if (n <= 0)
    return true;
  if (!fits(n, mWriteLimitBits)) {
    setError();
    return false;
  }
  const U8 *src = static_cast<const U8 *>(bits);
  U8 *dst = mData + (mBitPosition >> 3);
  const U32 shift = mBitPosition & 7;
  const S32 srcBytes = (n + 7) >> 3;
  const U32 lastBits = n & 7;

  // acc holds the pending bits of the current target byte and above; the
  // first target byte keeps its bits below the position.
  U32 acc = *dst & ((1u << shift) - 1);
  for (S32 i = 0; i < srcBytes; i++) {
    U32 b = src[i];
    if (i == srcBytes - 1 && lastBits)
      b &= (1u << lastBits) - 1;
    acc |= b << shift;
    *dst++ = U8(acc);
    acc >>= 8;
  }
  // The bits that spilled past the last whole source byte.
  if (S32((shift + n + 7) >> 3) > srcBytes)
    *dst = U8(acc);
  mBitPosition += n;
  return true;
}

bool BitStream::readBits(S32 n, void *bits)
{
  if (n <= 0)
    return true;
  if (!fits(n, mReadLimitBits)) {
    setError();
    return false;
  }
  const U8 *src = mData + (mBitPosition >> 3);
  U8 *dst = static_cast<U8 *>(bits);
  const U32 shift = mBitPosition & 7;
  const S32 dstBytes = (n + 7) >> 3;
  for (S32 i = 0; i < dstBytes; i++) {
    U32 v = U32(src[i]) >> shift;
    // The next source byte only when it still holds wanted bits, so nothing
    // past the read limit is touched.
    if (shift && S32(8 * i + 8 - shift) < n)
      v |= U32(src[i + 1]) << (8 - shift);
    dst[i] = U8(v);
  }
  mBitPosition += n;
  return true;
}

bool BitStream::writeFlag(bool value)
{
  if (!fits(1, mWriteLimitBits)) {
    setError();
    return value;
  }
  U8 mask = U8(1u << (mBitPosition & 7));
  if (value)
    mData[mBitPosition >> 3] |= mask;
  else
    mData[mBitPosition >> 3] &= U8(~mask);
  mBitPosition++;
  return value;
}

bool BitStream::readFlag()
{
  if (!fits(1, mReadLimitBits)) {
    setError();
    return false;
  }
  bool value = (mData[mBitPosition >> 3] >> (mBitPosition & 7)) & 1;
  mBitPosition++;
  return value;
}

bool BitStream::_read(U32 size, void *buffer)
{
  if (size > U32(0x7FFFFFFF >> 3)) {
    setError();
    return false;
  }
  return readBits(S32(size) * 8, buffer);
}

bool BitStream::_write(U32 size, const void *buffer)
{
  if (size > U32(0x7FFFFFFF >> 3)) {
    setError();
    return false;
  }
  return writeBits(S32(size) * 8, buffer);
}

// ---- integers ----------------------------------------------------------------

void BitStream::writeInt(S32 value, S32 n)
{
  AssertFatal(n >= 0 && n <= 32, "BitStream::writeInt: bit count out of range");
  const U32 v = U32(value);
  const U8 bytes[4] = {U8(v), U8(v >> 8), U8(v >> 16), U8(v >> 24)};
  writeBits(n, bytes);
}

S32 BitStream::readInt(S32 n)
{
  AssertFatal(n >= 0 && n <= 32, "BitStream::readInt: bit count out of range");
  U8 bytes[4] = {0, 0, 0, 0};
  if (!readBits(n, bytes))
    return 0;
  U32 v = U32(bytes[0]) | U32(bytes[1]) << 8 | U32(bytes[2]) << 16 | U32(bytes[3]) << 24;
  if (n < 32)
    v &= (1u << n) - 1;
  return S32(v);
}

void BitStream::writeSignedInt(S32 value, S32 n)
{
  if (writeFlag(value < 0))
    writeInt(S32(0u - U32(value)), n - 1);
  else
    writeInt(value, n - 1);
}

S32 BitStream::readSignedInt(S32 n)
{
  if (readFlag())
    return S32(0u - U32(readInt(n - 1)));
  return readInt(n - 1);
}

// NOTE: the range is sized as floorLog2(nextPowerOfTwo(max - min + 1)) bits;
// the count helper gives the same widths and also the full range (count 0)
// and counts above 2^31 the 32 bits they need.
void BitStream::writeRangedU32(U32 value, U32 min, U32 max)
{
  writeInt(S32(value - min), bitsForCount(max - min + 1));
}

U32 BitStream::readRangedU32(U32 min, U32 max) { return U32(readInt(bitsForCount(max - min + 1))) + min; }
