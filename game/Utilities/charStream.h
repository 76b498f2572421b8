// KVG::CharStream: a fixed-capacity text buffer. A game message appends its
// fields (each followed by AppendSpace) and hands the text to a script
// callback. An append that does not fit is cut at the capacity; once the
// buffer is full every append does nothing. The text stays terminated.
#pragma once

#include "platform/types.h"

namespace KVG {

class CharStream {
public:
  // The capacity in characters; the buffer holds one more for the terminator.
  explicit CharStream(S32 capacity);
  virtual ~CharStream();
  CharStream(const CharStream &) = delete;
  CharStream &operator=(const CharStream &) = delete;

  // The zero-terminated text ("" when the buffer could not be made).
  const char *GetBuffer() const { return mBuffer ? mBuffer : ""; }
  S32 GetLength() const { return mLength; }
  S32 GetCapacity() const { return mCapacity; }

  void AppendUnsigned(U32 value);
  void AppendInt(S32 value);
  // 1 for any true flag, else 0.
  void AppendBool(bool value);
  // Six decimals.
  void AppendFloat(F32 value);
  void AppendString(const char *text);
  void AppendSpace();

private:
  void Append(const char *format, ...) __attribute__((format(printf, 2, 3)));

  S32 mCapacity;
  S32 mLength;
  char *mBuffer;
};

} // namespace KVG
