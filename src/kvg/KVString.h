// KVG::KVString: the game's byte string. A value type that always owns a
// zero-terminated buffer of length + 1 bytes from the engine heap; copies
// never share buffers.
#pragma once

#include "platform/types.h"

namespace KVG {

// Buffers of the game's strings; size in bytes, at least 1.
char *StringPoolAlloc(S32 len);
void StringPoolFree(char *buffer, S32 len);

class KVString {
public:
  KVString();
  KVString(const char *text);
  KVString(const KVString &other);
  KVString(const char *first, const char *second);
  // A copy of the first count bytes of text (text need not be terminated there).
  KVString(const char *text, S32 count);
  ~KVString();

  KVString &operator=(const char *text);
  KVString &operator=(const KVString &other);
  // Takes the other's buffer and leaves it ours: no copy, and both keep one.
  KVString &operator=(KVString &&other);

  S32 Length() const { return mLength; }
  const char *CStr() const { return mChars; }

  bool operator==(const KVString &other) const;
  bool operator==(const char *text) const;
  bool operator!=(const KVString &other) const { return !(*this == other); }
  bool operator!=(const char *text) const { return !(*this == text); }

  // -1, 0 or 1 by the first differing byte taken unsigned; a prefix orders first.
  S32 Compare(const KVString &other) const;

  bool StartsWith(const char *text) const;
  bool StartsWith(const KVString &text) const;
  bool EndsWith(const KVString &text) const;

  S32 Find(char c) const;
  // An empty pattern gives 0 in a nonempty string and -1 in an empty one.
  S32 Find(const KVString &pattern) const;

  // Bytes [start, end); empty when start is not below end.
  KVString Substring(S32 start, S32 end) const;
  KVString Substring(S32 start) const;
  KVString Replace(char from, char to) const;
  KVString ToLower() const;
  void Clear();

  KVString operator+(const KVString &other) const;
  KVString operator+(const char *text) const;
  // A 0 byte appends nothing.
  KVString operator+(char c) const;
  KVString operator+(int value) const;
  KVString &operator+=(const KVString &other);
  KVString &operator+=(char c);

private:
  struct Joined {};
  // a followed by b (either may lie in our own buffer).
  KVString(Joined, const char *a, S32 na, const char *b, S32 nb);
  // Replaces the contents with count bytes of text (which may lie in our buffer).
  void Assign(const char *text, S32 count);
  void Swap(KVString &other);

  S32 mLength;
  char *mChars;
};

} // namespace KVG
