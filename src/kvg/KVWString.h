// KVG::KVWString: the game's string of 16-bit characters, shaped like
// KVString (length without the terminator, an owned buffer of length + 1
// characters ending in 0). Bytes widen to the characters 0 to 255; characters
// narrow to their low byte.
#pragma once

#include "platform/types.h"
#include "src/kvg/KVString.h"

namespace KVG {

class KVWString {
public:
  KVWString();
  KVWString(const char *text);
  KVWString(const KVString &text);
  KVWString(const char16_t *text);
  KVWString(const KVWString &other);
  KVWString(const char16_t *first, const char16_t *second);
  // A copy of count characters (which may include 0 characters).
  KVWString(const char16_t *chars, S32 count);
  ~KVWString();

  KVWString &operator=(const KVWString &other);
  // Takes the other's buffer and leaves it ours: no copy, and both keep one.
  KVWString &operator=(KVWString &&other);
  KVWString &operator=(const char16_t *text);

  S32 Length() const { return mLength; }
  const char16_t *CStr() const { return mChars; }

  // Stores the narrowed copy (low bytes, up to the first whose low byte is 0).
  void ToNarrow(KVString &out) const;

  bool operator==(const KVWString &other) const;
  bool operator==(const char *text) const;
  bool operator!=(const KVWString &other) const { return !(*this == other); }

  KVWString operator+(const KVWString &other) const;
  KVWString operator+(const char16_t *text) const;
  KVWString operator+(char c) const;
  KVWString operator+(char16_t c) const;
  KVWString operator+(int value) const;
  KVWString &operator+=(char16_t c);

private:
  struct Joined {};
  KVWString(Joined, const char16_t *a, S32 na, const char16_t *b, S32 nb);
  void Swap(KVWString &other);

  S32 mLength;
  char16_t *mChars;
};

} // namespace KVG
