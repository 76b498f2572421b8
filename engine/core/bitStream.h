// BitStream: a stream over a byte buffer at the granularity of single bits.
// Packets, network events and ghost updates are packed with it; every width,
// rounding and limit here is a wire format that both ends share.
//
// Bit k of the stream is bit (k & 7) of byte (k >> 3), counted from the least
// significant bit; multi-bit values go least significant bit first, so a
// byte-aligned 32-bit value is its four little-endian bytes.
//
// A transfer that would cross the read or write limit moves nothing, leaves
// the position where it was, sets the error flag and gives the stream the
// status EOS. Both stay until the buffer is rebound (setBuffer,
// getPacketStream). Callers test getErrorFlag after reading a packet.
#pragma once

#include "core/stream.h"
#include "math/mPoint.h"

class MatrixF;
class StringHuffmanCoder;

class BitStream : public Stream {
public:
  // maxWriteSize < 0 allows writes up to size bytes. The buffer is not owned.
  BitStream(void *buffer, S32 size, S32 maxWriteSize = -1);
  ~BitStream() override;

  // Rebinds the stream: position 0, limits as in the constructor, error flag
  // and status cleared, compression off. The string buffer is kept.
  void setBuffer(void *buffer, S32 size, S32 maxWriteSize = -1);

  U8 *getBuffer() const { return mData; }
  S32 getBitPosition() const { return mBitPosition; }
  S32 getReadLimitBits() const { return mReadLimitBits; }
  S32 getWriteLimitBits() const { return mWriteLimitBits; }
  bool getErrorFlag() const { return mErrorFlag; }
  // Whole bytes left to read: read limit / 8 - getPosition.
  S32 getRemainingBytes() const;

  // The shared packet stream over one static 262144-byte buffer, rebound
  // with a buffer size of size bytes (0 = the whole buffer; larger sizes are
  // held to it) and a write limit of the whole buffer. A caller finishes with
  // it before anything else asks for it again.
  static BitStream *getPacketStream(U32 size = 0);

  // ---- Stream ----
  bool hasCapability(Capability) const override { return true; }
  // Bytes, rounded up.
  U32 getPosition() const override { return U32(mBitPosition + 7) >> 3; }
  bool setPosition(U32 position) override;
  U32 getStreamSize() override { return U32(mByteSize); }

  // Strings are Huffman coded and, while a string buffer is set, prefix
  // compressed against the string before them. maxLen is held to 0..255.
  void writeString(const char *text, S32 maxLen = 255) override;
  // The buffer must hold 256 characters. A bad prefix or length from the
  // peer sets the error flag and yields the empty string.
  void readString(char buffer[256]) override;
  // null, or a buffer of at least 256 characters that keeps the last string
  // read or written; both ends set (and clear) it around the same strings.
  void setStringBuffer(char *buffer) { mPreviousString = buffer; }

  // ---- bits and integers ----
  // n bits of the source, from its first byte upward. True when written.
  virtual bool writeBits(S32 n, const void *bits);
  // (n + 7) / 8 bytes into the target; bits above n - 1 of its last byte are
  // not defined. True when read.
  virtual bool readBits(S32 n, void *bits);
  // Returns the flag given, so that a condition is written and tested at once.
  virtual bool writeFlag(bool value);
  // false past the read limit.
  virtual bool readFlag();

  // n is 0..32.
  void writeInt(S32 value, S32 n);
  // Masked to the low n bits (n = 32 unmasked); 0 when nothing was read.
  S32 readInt(S32 n);
  // A sign flag, then the magnitude in n - 1 bits.
  void writeSignedInt(S32 value, S32 n);
  S32 readSignedInt(S32 n);
  // value - min in just enough bits for max - min + 1 values.
  void writeRangedU32(U32 value, U32 min, U32 max);
  U32 readRangedU32(U32 min, U32 max);

  // ---- floats and vectors (bitStreamMath.cpp); n is 1..31 ----
  // f in [0, 1] as trunc(f * (2^n - 1)).
  void writeFloat(F32 f, S32 n);
  F32 readFloat(S32 n);
  // f in [-1, 1] as trunc((f + 1) * 0.5 * (2^n - 1)).
  void writeSignedFloat(F32 f, S32 n);
  F32 readSignedFloat(S32 n);
  // A unit vector as two angles: the heading in n + 1 bits, the pitch in n.
  void writeNormalVector(const Point3F &v, S32 n);
  void readNormalVector(Point3F &v, S32 n);
  // The translation, then the rotation as the x, y, z of its unit quaternion
  // and the sign of w.
  void writeAffineTransform(const MatrixF &m);
  void readAffineTransform(MatrixF &m);

  void setCompressionPoint(const Point3F &p);
  void clearCompressionPoint() { mCompressionOn = false; }
  // Relative to the compression point in units of scale, in one of three size
  // classes, or absolute (class 3) when too far or with compression off.
  void writeCompressedPoint(const Point3F &p, F32 scale);
  void readCompressedPoint(Point3F &p, F32 scale);

protected:
  // n bytes as 8n bits; false when they did not move.
  bool _read(U32 size, void *buffer) override;
  bool _write(U32 size, const void *buffer) override;

  // A transfer that cannot be made: sets the error flag and the status.
  void setError();
  // Whether n bits from the position stay within limit.
  bool fits(S32 n, S32 limit) const;
  void setLimits(S32 readLimitBits, S32 writeLimitBits);

  U8 *mData;
  S32 mBitPosition = 0;
  S32 mByteSize;
  bool mErrorFlag = false;
  S32 mReadLimitBits = 0;
  S32 mWriteLimitBits = 0;
  char *mPreviousString = nullptr;
  bool mCompressionOn = false;
  Point3F mCompressionPoint = Point3F(0.0f, 0.0f, 0.0f);

  friend class StringHuffmanCoder;
};

// A bit stream that owns its buffer (engine heap) and grows it by a margin.
class ResizeBitStream : public BitStream {
public:
  // initialSize 0 means twice the margin.
  explicit ResizeBitStream(U32 margin, U32 initialSize = 0);
  ~ResizeBitStream() override;

  // Grows the buffer to position + 2 x margin bytes when fewer than margin
  // bytes are left after the position; the content is kept.
  void validate();

protected:
  // Reallocates to size bytes keeping the content that fits; both limits
  // follow the size.
  void resize(U32 size);

  U32 mResizeMargin;
};

// A bit stream that grows on every write; margin 1500 bytes.
class InfiniteBitStream : public ResizeBitStream {
public:
  InfiniteBitStream();
  ~InfiniteBitStream() override;

  bool writeBits(S32 n, const void *bits) override;
  bool writeFlag(bool value) override;

  // Back to position 0; the buffer stays.
  void reset() { setPosition(0); }
  // Shrinks the buffer to position + 2 x margin bytes.
  void compact();
  // The bytes written so far (getPosition of them) to another stream.
  void writeToStream(Stream &s);

private:
  // Makes room for extra bytes after the position plus the margin.
  void grow(U32 extra);
};
