// StringBuffer: growable UTF-16 text for the text-editing controls, with a
// UTF-8 face. The element count includes the terminating zero unit, so an
// empty buffer holds one unit.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class StringBuffer {
public:
  StringBuffer();
  StringBuffer(const StringBuffer &other);
  explicit StringBuffer(const UTF16 *text);
  explicit StringBuffer(const UTF8 *text);
  StringBuffer &operator=(const StringBuffer &other);

  void set(const StringBuffer *other);
  void set(const UTF16 *text);
  // Converts through frame scratch memory.
  void set(const UTF8 *text);

  void append(const StringBuffer &other);
  // An index at or past the last character appends.
  void insert(U32 index, const StringBuffer &other);
  // Removes up to count characters from start and returns them.
  StringBuffer cut(U32 start, U32 count);
  StringBuffer copyRange(U32 start, U32 count) const;

  UTF16 getChar(U32 index) const { return mBuffer[index]; }
  // Length in units, without the terminator.
  U32 length() const { return static_cast<U32>(mBuffer.size()) - 1; }
  const UTF16 *getPtr() const { return mBuffer.address(); }

  // UTF-8 copy cut to whole characters that fit in size bytes; terminated.
  void getUTF8(UTF8 *out, U32 size) const;
  // Copies at most size units; out[size - 1] is always the terminator.
  void getUTF16(UTF16 *out, U32 size) const;

private:
  void setEmpty();
  void setUnits(const UTF16 *units, U32 count);

  Vector<UTF16> mBuffer;
};
