/*
 * Builds and joins strings of 16-bit characters in block pool buffers. Most constructors delegate
 * to the Joined one, which copies up to two pieces into a fresh buffer; the one taking a KVString
 * widens the bytes itself. Copying assignments build a temporary and swap with it, so the old
 * buffer is freed along with the temporary. The size given back to the pool is worked out from
 * mLength, so length and buffer must change together.
 */
#include "src/kvg/KVWString.h"

#include "platform/platform.h"
#include "src/kvg/BlockPool.h"

namespace KVG {

namespace {

S32 checkedLength(S64 length)
{
  // The bound leaves room for the terminator and for doubling to bytes: the largest length passed,
  // 1073741822, needs 2147483646 bytes, which still fits an S32.
  if (length < 0 || length >= S32_MAX / 2)
    Memory::outOfMemory();
  return static_cast<S32>(length);
}

S32 wideLength(const char16_t *text)
{
  S64 n = 0;
  if (text)
    while (text[n])
      n++;
  return checkedLength(n);
}

char16_t *allocChars(S32 count)
{
  return static_cast<char16_t *>(BlockPool::Alloc(static_cast<dsize_t>(count) * sizeof(char16_t)));
}

} // namespace

KVWString::KVWString() : KVWString(Joined{}, nullptr, 0, nullptr, 0) {}

KVWString::KVWString(const char *text) : KVWString(KVString(text)) {}

KVWString::KVWString(const KVString &text) : mLength(text.Length()), mChars(allocChars(text.Length() + 1))
{
  const char *bytes = text.CStr();
  // Going through U8 stops a signed char from extending its sign: byte 0xE9 becomes 0x00E9, not
  // 0xFFE9.
  for (S32 i = 0; i < mLength; i++)
    mChars[i] = static_cast<char16_t>(static_cast<U8>(bytes[i]));
  mChars[mLength] = 0;
}

KVWString::KVWString(const char16_t *text) : KVWString(Joined{}, text, wideLength(text), nullptr, 0) {}

KVWString::KVWString(const KVWString &other) : KVWString(Joined{}, other.mChars, other.mLength, nullptr, 0) {}

KVWString::KVWString(const char16_t *first, const char16_t *second)
    : KVWString(Joined{}, first, wideLength(first), second, wideLength(second))
{
}

KVWString::KVWString(const char16_t *chars, S32 count) : KVWString(Joined{}, chars, count, nullptr, 0) {}

KVWString::KVWString(Joined, const char16_t *a, S32 na, const char16_t *b, S32 nb)
{
  // A null or negative piece counts as empty, so the default constructor can pass two nulls and
  // still get a terminated buffer.
  if (!a || na < 0)
    na = 0;
  if (!b || nb < 0)
    nb = 0;
  mLength = checkedLength(static_cast<S64>(na) + nb);
  mChars = allocChars(mLength + 1);
  if (na)
    dMemcpy(mChars, a, na * sizeof(char16_t));
  if (nb)
    dMemcpy(mChars + na, b, nb * sizeof(char16_t));
  mChars[mLength] = 0;
}

KVWString::~KVWString()
{
  BlockPool::Free(mChars, static_cast<dsize_t>(mLength + 1) * sizeof(char16_t));
  mChars = nullptr;
  mLength = 0;
}

void KVWString::Swap(KVWString &other)
{
  dSwap(mChars, other.mChars);
  dSwap(mLength, other.mLength);
}

KVWString &KVWString::operator=(const KVWString &other)
{
  if (&other != this) {
    KVWString copy(other);
    Swap(copy);
  }
  return *this;
}

KVWString &KVWString::operator=(KVWString &&other)
{
  if (&other != this)
    Swap(other);
  return *this;
}

KVWString &KVWString::operator=(const char16_t *text)
{
  // Assigning our own buffer changes nothing; copying it would cut the string at an embedded 0.
  if (text != mChars) {
    // The text may point further into our own buffer, so it is copied before that buffer is let
    // go.
    KVWString copy(text);
    Swap(copy);
  }
  return *this;
}

void KVWString::ToNarrow(KVString &out) const
{
  S32 n = 0;
  while (n < mLength && (mChars[n] & 0xFF) != 0)
    n++;
  // A scratch buffer, given back below with the same size.
  char *bytes = StringPoolAlloc(n + 1);
  for (S32 i = 0; i < n; i++)
    bytes[i] = static_cast<char>(mChars[i] & 0xFF);
  out = KVString(bytes, n);
  StringPoolFree(bytes, n + 1);
}

bool KVWString::operator==(const KVWString &other) const
{
  // Equal lengths are settled first, so the comparison stays inside both buffers; embedded 0
  // characters count too.
  return mLength == other.mLength && dMemcmp(mChars, other.mChars, mLength * sizeof(char16_t)) == 0;
}

bool KVWString::operator==(const char *text) const { return *this == KVWString(text); }

KVWString KVWString::operator+(const KVWString &other) const
{
  return KVWString(Joined{}, mChars, mLength, other.mChars, other.mLength);
}

KVWString KVWString::operator+(const char16_t *text) const
{
  return KVWString(Joined{}, mChars, mLength, text, wideLength(text));
}

// Unlike in KVString, a 0 is appended here and the length grows by one.
KVWString KVWString::operator+(char c) const { return *this + static_cast<char16_t>(static_cast<U8>(c)); }

KVWString KVWString::operator+(char16_t c) const { return KVWString(Joined{}, mChars, mLength, &c, 1); }

KVWString KVWString::operator+(int value) const { return *this + KVWString(KVString() + value); }

KVWString &KVWString::operator+=(char16_t c)
{
  KVWString joined = *this + c;
  Swap(joined);
  return *this;
}

} // namespace KVG
