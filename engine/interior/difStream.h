// Field readers and writers of the ".dif" form: little-endian values read one
// by one, with every list count bounded by the bytes left in the stream.
#pragma once

#include <vector>

#include "core/stream.h"
#include "math/mColor.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

class DifReader {
public:
  // what names the reader in its console line ("Interior::read").
  DifReader(Stream &stream, const char *what);

  bool ok() const { return mOk; }
  // Reports the first failure with the byte offset; later ones are quiet.
  bool fail(const char *why);

  bool u8(U8 &v);
  bool u16(U16 &v);
  bool u32(U32 &v);
  bool f32(F32 &v);
  bool boolean(bool &v);
  bool point(Point3F &p);
  bool plane(PlaneF &p);
  bool color(ColorF &c);
  bool string(char buffer[256]);
  StringTableEntry stString();
  // A u32 count whose items take at least itemBytes each.
  bool count(U32 &n, U32 itemBytes);
  // A u32 count, then count bytes.
  bool bytes(std::vector<U8> &out);
  U32 remaining();
  Stream &stream() { return mStream; }

  template <class T, class F> bool list(std::vector<T> &out, U32 itemBytes, F readItem)
  {
    U32 n;
    if (!count(n, itemBytes))
      return false;
    out.resize(n);
    for (U32 i = 0; i < n; i++)
      if (!readItem(out[i]))
        return false;
    return true;
  }

private:
  bool check(bool good, const char *why);
  Stream &mStream;
  const char *mWhat;
  bool mOk = true;
};

class DifWriter {
public:
  explicit DifWriter(Stream &stream) : mStream(stream) {}
  bool ok() const { return mOk; }
  void u8(U8 v) { mOk = mStream.write(v) && mOk; }
  void u16(U16 v) { mOk = mStream.write(v) && mOk; }
  void u32(U32 v) { mOk = mStream.write(v) && mOk; }
  void f32(F32 v) { mOk = mStream.write(v) && mOk; }
  void boolean(bool v) { mOk = mStream.write(U8(v ? 1 : 0)) && mOk; }
  void point(const Point3F &p) { f32(p.x), f32(p.y), f32(p.z); }
  void plane(const PlaneF &p) { f32(p.x), f32(p.y), f32(p.z), f32(p.d); }
  // Channels as bytes, rounded.
  void color(const ColorF &c);
  // Fails on text longer than 255 characters.
  void string(const char *text);
  void bytes(const std::vector<U8> &v);
  void count(size_t n) { u32(U32(n)); }
  void failed() { mOk = false; }
  Stream &stream() { return mStream; }

  template <class T, class F> void list(const std::vector<T> &v, F writeItem)
  {
    count(v.size());
    for (const T &item : v)
      writeItem(item);
  }

private:
  Stream &mStream;
  bool mOk = true;
};
