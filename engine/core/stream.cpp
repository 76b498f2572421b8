/*
 * Turns typed values into bytes and back on top of the raw read and write that a concrete stream
 * supplies. Integers go through one pair of templates that fix the byte order, and floats, bools,
 * colours and vectors are built from those integer calls, so the format does not depend on the
 * host. Number, pair, colour and vector readers gather into locals and store the result only once
 * all parts have arrived. Nothing here rewinds after a failure, so a value that failed halfway
 * leaves the stream somewhere inside it.
 */
#include "core/stream.h"

#include "core/stringTable.h"
#include "platform/platform.h"

// ---- little-endian numbers ----------------------------------------------------

template <class T> static bool readLittle(Stream &s, T *value)
{
  U8 bytes[sizeof(T)];
  if (!s.read(sizeof(T), bytes))
    return false;
  U64 v = 0;
  // The first byte is the lowest: 0x34 then 0x12 gives 0x1234 on any host.
  for (U32 i = 0; i < sizeof(T); ++i)
    v |= static_cast<U64>(bytes[i]) << (8 * i);
  *value = static_cast<T>(v); // modular: the low bits carry the sign
  return true;
}

template <class T> static bool writeLittle(Stream &s, T value)
{
  U8 bytes[sizeof(T)];
  // A negative value is sign-extended here, and its low bytes are the two's complement form: an
  // S16 of -2 goes out as FE FF.
  U64 v = static_cast<U64>(value);
  for (U32 i = 0; i < sizeof(T); ++i)
    bytes[i] = static_cast<U8>(v >> (8 * i));
  return s.write(sizeof(T), bytes);
}

bool Stream::read(U8 *value) { return readLittle(*this, value); }
bool Stream::read(S8 *value) { return readLittle(*this, value); }
bool Stream::read(U16 *value) { return readLittle(*this, value); }
bool Stream::read(S16 *value) { return readLittle(*this, value); }
bool Stream::read(U32 *value) { return readLittle(*this, value); }
bool Stream::read(S32 *value) { return readLittle(*this, value); }
bool Stream::write(U8 value) { return writeLittle(*this, value); }
bool Stream::write(S8 value) { return writeLittle(*this, value); }
bool Stream::write(U16 value) { return writeLittle(*this, value); }
bool Stream::write(S16 value) { return writeLittle(*this, value); }
bool Stream::write(U32 value) { return writeLittle(*this, value); }
bool Stream::write(S32 value) { return writeLittle(*this, value); }

bool Stream::read(F32 *value)
{
  // The float travels as its raw 32-bit pattern, copied with dMemcpy because reading it through a
  // cast pointer would break the aliasing rules.
  U32 bits;
  if (!read(&bits))
    return false;
  dMemcpy(value, &bits, sizeof(bits));
  return true;
}

bool Stream::write(F32 value)
{
  U32 bits;
  dMemcpy(&bits, &value, sizeof(bits));
  return write(bits);
}

bool Stream::read(bool *value)
{
  U8 byte;
  if (!read(&byte))
    return false;
  *value = byte != 0;
  return true;
}

bool Stream::write(bool value) { return write(static_cast<U8>(value ? 1 : 0)); }

// ---- compound forms -------------------------------------------------------------

bool Stream::readPair(U32 *first, U32 *second)
{
  U32 a, b;
  if (!read(&a) || !read(&b))
    return false;
  *first = a;
  *second = b;
  return true;
}

bool Stream::writePair(U32 first, U32 second) { return write(first) && write(second); }

bool Stream::readColorBytes(U8 rgba[4])
{
  U8 c[4];
  for (U32 i = 0; i < 4; ++i)
    if (!read(&c[i]))
      return false;
  dMemcpy(rgba, c, 4);
  return true;
}

bool Stream::writeColorBytes(const U8 rgba[4])
{
  for (U32 i = 0; i < 4; ++i)
    if (!write(rgba[i]))
      return false;
  return true;
}

bool Stream::readColorFloats(F32 rgba[4])
{
  U8 c[4];
  if (!readColorBytes(c))
    return false;
  const F32 inv255 = 0.003921569f;
  for (U32 i = 0; i < 4; ++i)
    rgba[i] = c[i] * inv255;
  return true;
}

bool Stream::writeColorFloats(const F32 rgba[4])
{
  U8 c[4];
  // 0.5 becomes 128. The mask wraps rather than clamps: 1.01 gives 258, stored as 2, so channels
  // need to lie within 0 to 1.
  for (U32 i = 0; i < 4; ++i)
    c[i] = static_cast<U8>(static_cast<S32>(rgba[i] * 255.0f + 0.5f) & 0xFF);
  return writeColorBytes(c);
}

bool streamReadVector3(Stream *stream, F32 *x, F32 *y, F32 *z)
{
  F32 v[3];
  if (!stream->read(&v[0]) || !stream->read(&v[1]) || !stream->read(&v[2]))
    return false;
  *x = v[0];
  *y = v[1];
  *z = v[2];
  return true;
}

bool streamWriteVector3(Stream *stream, F32 x, F32 y, F32 z)
{
  return stream->write(x) && stream->write(y) && stream->write(z);
}

// ---- strings ----------------------------------------------------------------------

void Stream::readString(char buffer[256])
{
  // A byte length is at most 255, so the terminator always fits in the 256-byte buffer.
  U8 len = 0;
  if (!read(&len)) {
    buffer[0] = 0;
    return;
  }
  // A truncated string reads as empty rather than as a partly filled buffer.
  buffer[read(len, buffer) ? len : 0] = 0;
}

void Stream::writeString(const char *text, S32 maxLen)
{
  AssertFatal(maxLen >= 0 && maxLen <= 255, "Stream::writeString: the length byte holds at most 255");
  if (maxLen > 255)
    maxLen = 255;
  S32 len = text ? static_cast<S32>(dStrlen(text)) : 0;
  if (len > maxLen)
    len = maxLen;
  // A negative maxLen has made len negative by now; zero keeps the cast below from turning it into
  // a large length byte.
  if (len < 0)
    len = 0;
  write(static_cast<U8>(len));
  if (len)
    write(static_cast<U32>(len), text);
}

StringTableEntry Stream::readSTString(bool caseSensitive)
{
  char buffer[256];
  readString(buffer);
  // Interning gives the caller a pointer that outlives the local buffer.
  return StringTable->insert(buffer, caseSensitive);
}

void Stream::readLongString(U32 maxLen, char *buffer)
{
  U32 len = 0;
  // The buffer stays unwritten here too, so a caller that uses the text regardless must fill it
  // beforehand.
  if (!read(&len))
    return;
  if (len > maxLen) {
    // The characters are not skipped: the stream stays just after the length.
    setStatus(IOError);
    return;
  }
  buffer[read(len, buffer) ? len : 0] = 0;
}

void Stream::writeLongString(U32 maxLen, const char *text)
{
  U32 len = text ? static_cast<U32>(dStrlen(text)) : 0;
  if (len > maxLen)
    len = maxLen;
  write(len);
  if (len)
    write(len, text);
}

void Stream::readLine(char *buffer, U32 bufferSize)
{
  if (bufferSize == 0)
    return;
  const U32 end = bufferSize - 1;
  U8 *b = reinterpret_cast<U8 *>(buffer);

  // Leading carriage returns are dropped; a line feed or no data is an empty line.
  bool ok;
  while ((ok = read(&b[0])) && b[0] == '\r') {
  }
  if (!ok || b[0] == '\n') {
    b[0] = 0;
    return;
  }

  U32 pos = 0;
  // b[0] already holds the first character, so pos moves on before each read. For "ab\r\n" the
  // carriage return steps pos back to 1, the line feed lands at 2 and is replaced by the
  // terminator. With a buffer of 4, "abcdef" reads 'd' into the last slot, steps the stream back
  // by one and returns "abc"; the next call starts at 'd'.
  while (pos != end) {
    ++pos;
    if (!read(&b[pos]) || b[pos] == '\n')
      break;
    if (b[pos] == '\r')
      --pos; // the next byte overwrites it
    else if (pos == end && hasCapability(StreamPosition))
      setPosition(getPosition() - 1); // no room: leave it for the next line
  }
  b[pos] = 0;
}

void Stream::writeLine(const char *text)
{
  write(static_cast<U32>(dStrlen(text)), text);
  // readLine drops the carriage return again, so a line written here comes back as the same text
  // if it holds no line breaks and fits the buffer.
  write(2, "\r\n");
}
