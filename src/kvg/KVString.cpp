/*
 * Implements a zero-terminated byte string that owns its buffer and keeps its length beside it.
 * The copying constructors lead to the Joined one, which sizes, allocates and fills the buffer
 * from up to two pieces. Assigning and appending build a new string that way and swap it in, so
 * the temporary's destructor frees the old buffer. The buffer is always requested as mLength + 1
 * bytes, even for an empty string, and must be freed with that same size.
 */
#include "src/kvg/KVString.h"

#include "platform/platform.h"
#include "src/kvg/BlockPool.h"

namespace KVG {

char *StringPoolAlloc(S32 len)
{
  AssertFatal(len > 0, "len > 0");
  if (len < 1)
    len = 1;
  return static_cast<char *>(BlockPool::Alloc(static_cast<dsize_t>(len)));
}

void StringPoolFree(char *buffer, S32 len)
{
  AssertFatal(len > 0, "len > 0");
  // The pool picks the free list from this size, so it must match the allocation: 17 bytes belong
  // to the 32-byte class.
  BlockPool::Free(buffer, static_cast<dsize_t>(len < 1 ? 1 : len));
}

namespace {

// Lengths are 32-bit; a string that would outgrow them is out of memory.
S32 checkedLength(S64 length)
{
  // S32_MAX itself is refused because the terminator's extra byte must still fit in an S32.
  if (length < 0 || length >= S32_MAX)
    Memory::outOfMemory();
  return static_cast<S32>(length);
}

S32 textLength(const char *text) { return text ? checkedLength(static_cast<S64>(dStrlen(text))) : 0; }

} // namespace

KVString::KVString() : mLength(0), mChars(StringPoolAlloc(1)) { mChars[0] = 0; }

KVString::KVString(const char *text) : KVString(text, textLength(text)) {}

KVString::KVString(const KVString &other) : KVString(other.mChars, other.mLength) {}

KVString::KVString(const char *first, const char *second)
    : KVString(Joined{}, first, textLength(first), second, textLength(second))
{
}

KVString::KVString(const char *text, S32 count) : KVString(Joined{}, text, count, nullptr, 0) {}

KVString::KVString(Joined, const char *a, S32 na, const char *b, S32 nb)
{
  // A null pointer or a negative count makes a piece empty, which is how the one-piece constructor
  // passes its second half.
  if (!a || na < 0)
    na = 0;
  if (!b || nb < 0)
    nb = 0;
  // Adding in 64 bits lets the check see an overflow: two pieces of 1500000000 bytes give
  // 3000000000, not a negative length.
  mLength = checkedLength(static_cast<S64>(na) + nb);
  mChars = StringPoolAlloc(mLength + 1);
  if (na)
    dMemcpy(mChars, a, na);
  if (nb)
    dMemcpy(mChars + na, b, nb);
  mChars[mLength] = 0;
}

KVString::~KVString()
{
  StringPoolFree(mChars, mLength + 1);
  mChars = nullptr;
  mLength = 0;
}

void KVString::Assign(const char *text, S32 count)
{
  // The text may lie in our own buffer: copy before the old buffer goes.
  KVString copy(text, count);
  Swap(copy);
}

KVString &KVString::operator=(const char *text)
{
  // Only the exact start of the buffer is skipped; a pointer further in, such as CStr() + 2, goes
  // through the copy in Assign.
  if (text != mChars)
    Assign(text, textLength(text));
  return *this;
}

KVString &KVString::operator=(const KVString &other)
{
  if (&other != this)
    Assign(other.mChars, other.mLength);
  return *this;
}

KVString &KVString::operator=(KVString &&other)
{
  // The other string receives this one's old buffer, so it stays usable and frees that buffer
  // later.
  if (&other != this)
    Swap(other);
  return *this;
}

bool KVString::operator==(const KVString &other) const
{
  return mLength == other.mLength && dMemcmp(mChars, other.mChars, mLength) == 0;
}

bool KVString::operator==(const char *text) const
{
  return mLength == textLength(text) && dMemcmp(mChars, text ? text : "", mLength) == 0;
}

S32 KVString::Compare(const KVString &other) const
{
  S32 common = mLength < other.mLength ? mLength : other.mLength;
  for (S32 i = 0; i < common; i++) {
    // Comparing as unsigned puts bytes of 0x80 and above after ASCII, whatever the sign of char.
    U8 a = static_cast<U8>(mChars[i]);
    U8 b = static_cast<U8>(other.mChars[i]);
    if (a != b)
      return a < b ? -1 : 1;
  }
  if (mLength == other.mLength)
    return 0;
  // When one text is a prefix of the other, the shorter comes first: "abc" against "abcd" gives
  // -1.
  return mLength < other.mLength ? -1 : 1;
}

bool KVString::StartsWith(const char *text) const
{
  S32 n = textLength(text);
  return n <= mLength && dMemcmp(mChars, text, n) == 0;
}

bool KVString::StartsWith(const KVString &text) const
{
  return text.mLength <= mLength && dMemcmp(mChars, text.mChars, text.mLength) == 0;
}

bool KVString::EndsWith(const KVString &text) const
{
  // The length test keeps the start offset from going negative; "level.xml" with ".xml" compares
  // from index 9 - 4 = 5.
  return text.mLength <= mLength && dMemcmp(mChars + mLength - text.mLength, text.mChars, text.mLength) == 0;
}

S32 KVString::Find(char c) const
{
  for (S32 i = 0; i < mLength; i++)
    if (mChars[i] == c)
      return i;
  return -1;
}

S32 KVString::Find(const KVString &pattern) const
{
  // An empty string finds nothing, not even an empty pattern, while a non-empty one finds an empty
  // pattern at 0.
  if (mLength == 0)
    return -1;
  for (S32 i = 0; i + pattern.mLength <= mLength; i++)
    if (dMemcmp(mChars + i, pattern.mChars, pattern.mLength) == 0)
      return i;
  return -1;
}

KVString KVString::Substring(S32 start, S32 end) const
{
  AssertFatal(start >= 0 && end <= mLength, "KVString::Substring - range outside the string");
  if (start < 0)
    start = 0;
  if (end > mLength)
    end = mLength;
  // The end is exclusive, so 2 to 4 of "abcdef" gives "cd"; an empty or reversed range gives an
  // empty string.
  if (start >= end)
    return KVString();
  return KVString(mChars + start, end - start);
}

KVString KVString::Substring(S32 start) const { return Substring(start, mLength); }

KVString KVString::Replace(char from, char to) const
{
  KVString result(*this);
  for (S32 i = 0; i < result.mLength; i++)
    if (result.mChars[i] == from)
      result.mChars[i] = to;
  return result;
}

KVString KVString::ToLower() const
{
  KVString result(*this);
  // Only ASCII letters change; bytes of accented or multi-byte characters pass through untouched.
  for (S32 i = 0; i < result.mLength; i++)
    if (result.mChars[i] >= 'A' && result.mChars[i] <= 'Z')
      result.mChars[i] = static_cast<char>(result.mChars[i] - 'A' + 'a');
  return result;
}

// This replaces the buffer with a one-byte one rather than just shortening the text, so pointers
// from CStr go stale.
void KVString::Clear() { Assign(nullptr, 0); }

void KVString::Swap(KVString &other)
{
  // Buffer and length must move together, since the length gives the size used to free the buffer.
  dSwap(mChars, other.mChars);
  dSwap(mLength, other.mLength);
}

KVString KVString::operator+(const KVString &other) const
{
  return KVString(Joined{}, mChars, mLength, other.mChars, other.mLength);
}

KVString KVString::operator+(const char *text) const
{
  return KVString(Joined{}, mChars, mLength, text, textLength(text));
}

// A zero character adds nothing, so it cannot end the text early for readers of CStr.
KVString KVString::operator+(char c) const { return KVString(Joined{}, mChars, mLength, &c, c ? 1 : 0); }

KVString KVString::operator+(int value) const
{
  // The longest result, -2147483648, takes 11 characters and a terminator, so 16 bytes are enough.
  char digits[16];
  S32 n = dSprintf(digits, sizeof(digits), "%d", value);
  return KVString(Joined{}, mChars, mLength, digits, n);
}

KVString &KVString::operator+=(const KVString &other)
{
  // The joined text is complete before the swap, so appending a string to itself works; each
  // append copies the whole text.
  KVString joined = *this + other;
  Swap(joined);
  return *this;
}

KVString &KVString::operator+=(char c)
{
  KVString joined = *this + c;
  Swap(joined);
  return *this;
}

} // namespace KVG
