// ChunkBitStream: the bit-level stream that chunk file headers and chunk data
// travel in. Bit k of the stream is bit (k & 7) of byte k >> 3, values go
// least significant bit first, and strings are the engine's bit-stream
// strings: a flag (1 = Huffman-coded with the fixed character table), an
// 8-bit length, then the raw bytes or the codes. Byte-aligned transfers are
// plain little-endian bytes, so Stream's binary forms work on it unchanged.
//
// It either owns a buffer that grows as it is written, or reads a caller's
// bytes. A read or write past its limit sets the error flag, moves nothing
// and (for byte transfers) fails with EOS.
#pragma once

#include "core/stream.h"

class ChunkBitStream : public Stream {
public:
  // An empty stream that grows as it is written.
  ChunkBitStream();
  // Reads size bytes of the caller's buffer; writes fail.
  ChunkBitStream(const void *data, U32 size);
  ~ChunkBitStream() override;

  void writeBits(S32 bitCount, const void *bits);
  void readBits(S32 bitCount, void *bits);
  bool writeFlag(bool value);
  bool readFlag();
  void writeInt(U32 value, S32 bitCount);
  U32 readInt(S32 bitCount);
  // At most maxLen (<= 255) characters; a null text writes the empty string.
  void writeString(const char *text, S32 maxLen = 255) override;
  // buffer holds 256 characters.
  void readString(char buffer[256]) override;

  // Empties the stream (a growing one keeps its buffer).
  void reset();
  bool isError() const { return mError; }
  S32 getBitPosition() const { return mBitPosition; }
  const U8 *getBuffer() const { return mData; }

  bool hasCapability(Capability) const override { return true; }
  U32 getPosition() const override { return static_cast<U32>((mBitPosition + 7) >> 3); }
  bool setPosition(U32 position) override;
  U32 getStreamSize() override { return mOwned ? getPosition() : mByteSize; }

protected:
  bool _read(U32 size, void *buffer) override;
  bool _write(U32 size, const void *buffer) override;

private:
  bool reserveBits(S32 bitCount);

  U8 *mData = nullptr;
  U32 mByteSize = 0;
  S32 mBitPosition = 0;
  bool mOwned;
  bool mError = false;
};

// The chunk header's compressed 32-bit value: a run of flags picks one of the
// widths 0, 4, 8, 16, 24 and 31 bits (values of 2^31 and above lose their
// top bit).
void writeCompressedU32(ChunkBitStream &stream, U32 value);
U32 readCompressedU32(ChunkBitStream &stream);
