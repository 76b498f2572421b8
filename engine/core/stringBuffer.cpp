/*
 * Keeps UTF-16 text in one vector whose last element is a zero unit, so the vector must hold at
 * least one unit from construction on, or length() would wrap. Text from raw pointers comes in
 * through setUnits or setEmpty, while append, insert and cut edit the vector in place and carry
 * the terminator along. Indexes and counts are in UTF-16 units, not bytes or whole characters.
 */
#include "core/stringBuffer.h"

#include "core/frameAllocator.h"
#include "core/unicode.h"

StringBuffer::StringBuffer() { setEmpty(); }

StringBuffer::StringBuffer(const StringBuffer &other) : mBuffer(other.mBuffer) {}

StringBuffer::StringBuffer(const UTF16 *text) { set(text); }

StringBuffer::StringBuffer(const UTF8 *text) { set(text); }

StringBuffer &StringBuffer::operator=(const StringBuffer &other)
{
  mBuffer = other.mBuffer;
  return *this;
}

void StringBuffer::setEmpty()
{
  mBuffer.setSize(1);
  mBuffer[0] = 0;
}

// count units (without terminator) then a terminator; capacity shrunk to fit.
void StringBuffer::setUnits(const UTF16 *units, U32 count)
{
  mBuffer.setSize(count + 1);
  if (count)
    dMemmove(mBuffer.address(), units, count * sizeof(UTF16));
  mBuffer[count] = 0;
  // The vector rounds its capacity up to a multiple of 16, so 20 units and their terminator occupy
  // 32.
  mBuffer.compact();
}

void StringBuffer::set(const StringBuffer *other)
{
  if (other != this)
    mBuffer = other->mBuffer;
}

void StringBuffer::set(const UTF16 *text) { setUnits(text, dStrlen16(text)); }

void StringBuffer::set(const UTF8 *text)
{
  U32 bytes = text ? static_cast<U32>(dStrlen(text)) : 0;
  if (bytes == 0) {
    setEmpty();
    return;
  }
  FrameAllocatorMarker marker;
  // Every character takes at least one byte, so bytes + 1 units always hold
  // the text and its terminator.
  UTF16 *units = static_cast<UTF16 *>(FrameAllocator::alloc(bytes * 2 + 2));
  U32 count = convertUTF8toUTF16(text, units, bytes + 1);
  if (count)
    setUnits(units, count);
  else
    setEmpty();
}

void StringBuffer::append(const StringBuffer &other)
{
  // Both lengths are read before setSize, which changes what length() returns, for other too when
  // it is this buffer.
  U32 oldLength = length();
  U32 add = other.length();
  // other may be this buffer: take its units before growing.
  StringBuffer copy;
  const UTF16 *src = other.getPtr();
  if (&other == this) {
    copy = other;
    src = copy.getPtr();
  }
  mBuffer.setSize(oldLength + add + 1);
  dMemcpy(mBuffer.address() + oldLength, src, add * sizeof(UTF16));
  mBuffer[oldLength + add] = 0;
}

void StringBuffer::insert(U32 index, const StringBuffer &other)
{
  U32 oldLength = length();
  if (index >= oldLength) {
    append(other);
    return;
  }
  StringBuffer copy;
  const UTF16 *src = other.getPtr();
  if (&other == this) {
    copy = other;
    src = copy.getPtr();
  }
  // Inserting "bc" at 1 in "ad" grows 3 units to 5, moves "d" and the terminator from 1 to 3, then
  // fills 1 and 2.
  U32 add = other.length();
  mBuffer.setSize(oldLength + add + 1);
  UTF16 *dst = mBuffer.address();
  // Move the tail (terminator included) up by the inserted length.
  dMemmove(dst + index + add, dst + index, (oldLength - index + 1) * sizeof(UTF16));
  dMemcpy(dst + index, src, add * sizeof(UTF16));
}

StringBuffer StringBuffer::cut(U32 start, U32 count)
{
  U32 oldLength = length();
  StringBuffer removed;
  if (start >= oldLength)
    return removed;
  if (count > oldLength - start)
    count = oldLength - start;
  // The range is copied out before the tail slides over it: cut(1, 2) on "abcde" returns "bc",
  // moves 3 units down and leaves "ade".
  removed.setUnits(mBuffer.address() + start, count);
  UTF16 *dst = mBuffer.address();
  dMemmove(dst + start, dst + start + count, (oldLength - start - count + 1) * sizeof(UTF16));
  mBuffer.setSize(oldLength - count + 1);
  mBuffer.compact();
  return removed;
}

StringBuffer StringBuffer::copyRange(U32 start, U32 count) const
{
  U32 oldLength = length();
  StringBuffer range;
  if (start >= oldLength || count == 0)
    return range;
  if (count > oldLength - start)
    count = oldLength - start;
  range.setUnits(mBuffer.address() + start, count);
  return range;
}

void StringBuffer::getUTF8(UTF8 *out, U32 size) const { convertUTF16toUTF8(mBuffer.address(), out, size); }

void StringBuffer::getUTF16(UTF16 *out, U32 size) const
{
  if (size == 0)
    return;
  // Never reads past this buffer's own terminator.
  U32 n = size < static_cast<U32>(mBuffer.size()) ? size : static_cast<U32>(mBuffer.size());
  dMemcpy(out, mBuffer.address(), n * sizeof(UTF16));
  // With size 8 and the text "hi", three units are copied and out[7] is zeroed; the units between
  // keep what they held.
  out[size - 1] = 0;
}
