/*
 * Reads and writes single fields and keeps one success flag for the whole pass. After the first
 * failure the reader takes nothing more from the stream, so callers can chain reads and test once.
 * The writer goes on after a failure but remembers it, so ok() has to be asked at the end.
 */
#include "interior/difStream.h"

#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "core/stringTable.h"

DifReader::DifReader(Stream &stream, const char *what) : mStream(stream), mWhat(what) {}

// Returns false in every case, so a caller can report and leave in one statement.
bool DifReader::fail(const char *why)
{
  if (mOk)
    Con::errorf("%s: %s at byte %u.", mWhat, why, mStream.getPosition());
  mOk = false;
  return false;
}

bool DifReader::check(bool good, const char *why)
{
  if (!mOk)
    return false;
  return good ? true : fail(why);
}

bool DifReader::u8(U8 &v) { return mOk && check(mStream.read(&v), "the file ends early"); }
bool DifReader::u16(U16 &v) { return mOk && check(mStream.read(&v), "the file ends early"); }
bool DifReader::u32(U32 &v) { return mOk && check(mStream.read(&v), "the file ends early"); }
bool DifReader::f32(F32 &v) { return mOk && check(mStream.read(&v), "the file ends early"); }

bool DifReader::boolean(bool &v)
{
  U8 b = 0;
  if (!u8(b))
    return false;
  v = b != 0;
  return true;
}

bool DifReader::point(Point3F &p) { return f32(p.x) && f32(p.y) && f32(p.z); }
bool DifReader::plane(PlaneF &p) { return f32(p.x) && f32(p.y) && f32(p.z) && f32(p.d); }

bool DifReader::color(ColorF &c)
{
  U8 b[4];
  if (!(u8(b[0]) && u8(b[1]) && u8(b[2]) && u8(b[3])))
    return false;
  c.red = b[0] / 255.0f, c.green = b[1] / 255.0f, c.blue = b[2] / 255.0f, c.alpha = b[3] / 255.0f;
  return true;
}

bool DifReader::string(char buffer[256])
{
  U8 n = 0;
  // The length is one byte, so at most 255 characters and the terminator fill the buffer.
  if (!u8(n) || !check(remaining() >= n, "a string runs past the end"))
    return false;
  if (!check(mStream.read(n, buffer), "the file ends early"))
    return false;
  buffer[n] = 0;
  return true;
}

// A failed read gives the same entry as an empty string; ask ok() to tell them apart.
StringTableEntry DifReader::stString()
{
  char buffer[256];
  if (!string(buffer))
    return StringTable->empty();
  return StringTable->insert(buffer);
}

U32 DifReader::remaining()
{
  U32 size = mStream.getStreamSize(), pos = mStream.getPosition();
  return pos < size ? size - pos : 0;
}

bool DifReader::count(U32 &n, U32 itemBytes)
{
  if (!u32(n))
    return false;
  // Checked before the caller sizes its list, so a bad count can't claim huge memory. The product
  // needs 64 bits: 0x40000000 items of 12 bytes would come out as 0 in 32.
  if (itemBytes && U64(n) * itemBytes > remaining())
    return fail("a list count is larger than the bytes left");
  return true;
}

bool DifReader::bytes(std::vector<U8> &out)
{
  U32 n;
  if (!count(n, 1))
    return false;
  out.resize(n);
  return n == 0 || check(mStream.read(n, out.data()), "the file ends early");
}

void DifWriter::color(const ColorF &c)
{
  // Clamps to 0..1 before scaling, so 1.5 gives 255 and 0.5 gives 128.
  auto byte = [](F32 v) { return U8(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  u8(byte(c.red)), u8(byte(c.green)), u8(byte(c.blue)), u8(byte(c.alpha));
}

void DifWriter::string(const char *text)
{
  size_t n = text ? std::strlen(text) : 0;
  // The length byte can't hold more, so nothing is written and the writer is marked failed.
  if (n > 255) {
    mOk = false;
    return;
  }
  u8(U8(n));
  if (n)
    mOk = mStream.write(U32(n), text) && mOk;
}

void DifWriter::bytes(const std::vector<U8> &v)
{
  count(v.size());
  if (!v.empty())
    mOk = mStream.write(U32(v.size()), v.data()) && mOk;
}
