/*
 * Computes CRC-32 one byte at a time from a table of 256 entries built on first use. The stream
 * form passes each piece's register into the next call, so the pieces give the same result as one
 * buffer.
 */
#include "core/crc.h"

#include "core/stream.h"

namespace {
struct CrcTable {
  U32 entries[256];
  CrcTable()
  {
    for (U32 i = 0; i < 256; ++i) {
      // Eight steps shift out one byte: for 128, seven shifts leave 1 and the eighth gives
      // 0xEDB88320.
      U32 v = i;
      for (int bit = 0; bit < 8; ++bit)
        v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
      entries[i] = v;
    }
  }
};
const CrcTable &table()
{
  static const CrcTable t;
  return t;
}
} // namespace

U32 calculateCrc(const void *buffer, S32 len, U32 crcVal)
{
  const U32 *t = table().entries;
  const U8 *bytes = static_cast<const U8 *>(buffer);
  for (S32 i = 0; i < len; ++i)
    crcVal = (crcVal >> 8) ^ t[(crcVal ^ bytes[i]) & 0xFF];
  return crcVal;
}

U32 calculateCrcStream(Stream *stream, U32 crcVal)
{
  stream->setPosition(0);
  U32 remaining = stream->getStreamSize();
  U8 piece[4096];
  while (remaining) {
    U32 n = remaining < sizeof(piece) ? remaining : static_cast<U32>(sizeof(piece));
    if (!stream->read(n, piece))
      break;
    crcVal = calculateCrc(piece, static_cast<S32>(n), crcVal);
    remaining -= n;
  }
  stream->setPosition(0);
  return crcVal;
}
