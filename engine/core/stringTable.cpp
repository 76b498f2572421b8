#include "core/stringTable.h"

#include "platform/platform.h"

_StringTable *StringTable = nullptr;

namespace {
const U32 kInitialBuckets = 29;

// W[b] = L(b)^2 mod 256, L folding A..Z to a..z, so spellings that differ only
// in letter case hash alike.
struct HashWeights {
  U8 w[256];
  HashWeights()
  {
    for (U32 b = 0; b < 256; ++b) {
      U32 l = (b >= 'A' && b <= 'Z') ? b + 32 : b;
      w[b] = static_cast<U8>((l * l) & 0xFF);
    }
  }
};
const U8 *weights()
{
  static const HashWeights table;
  return table.w;
}

// Eight bytes with A..Z folded to a..z (bytes from 0x80 stay).
inline U64 foldCase(U64 x)
{
  const U64 ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
  const U64 low7 = x & ~high;
  const U64 atLeastA = low7 + ones * (0x80 - 'A');
  const U64 aboveZ = low7 + ones * (0x80 - 'Z' - 1);
  return x | (((atLeastA & ~aboveZ & ~x) & high) >> 2);
}

// Bucket of a text of len bytes, read eight at a time with letter case
// folded, with a final mix. hashString keeps its published values but
// spreads names that differ only in a few trailing digits over a few
// thousand values, too few for a large table.
U32 hashBytes(const char *str, U32 len)
{
  U64 h = 0x9E3779B97F4A7C15ull ^ len;
  U32 at = 0;
  for (; at + 8 <= len; at += 8) {
    U64 word;
    __builtin_memcpy(&word, str + at, 8);
    h = (h ^ foldCase(word)) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  if (at < len) {
    // The last bytes, zero above them: the word that ends the text, shifted
    // down, where the text is that long.
    U64 word = 0;
    const U32 rest = len - at;
    if (len >= 8) {
      __builtin_memcpy(&word, str + len - 8, 8);
      word >>= 8 * (8 - rest);
    } else {
      for (U32 i = 0; i < rest; ++i)
        word |= U64(static_cast<U8>(str[at + i])) << (8 * i);
    }
    h = (h ^ foldCase(word)) * 0xFF51AFD7ED558CCDull;
  }
  h ^= h >> 32;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  return static_cast<U32>(h);
}

// The hash of the text's first len bytes (up to its terminator).
U32 bucketHash(const char *str, S32 len)
{
  U32 n = 0;
  while (static_cast<S32>(n) < len && str[n])
    ++n;
  return hashBytes(str, n);
}
U32 bucketHash(const char *str) { return hashBytes(str, static_cast<U32>(dStrlen(str))); }

bool equalN(const char *a, const char *b, S32 n, bool caseSens)
{
  return caseSens ? dStrncmp(a, b, static_cast<dsize_t>(n)) == 0 : dStrnicmp(a, b, static_cast<dsize_t>(n)) == 0;
}
} // namespace

void _StringTable::create()
{
  if (!StringTable)
    StringTable = new _StringTable;
}

void _StringTable::destroy()
{
  delete StringTable;
  StringTable = nullptr;
}

U32 _StringTable::hashString(const char *str)
{
  const U8 *w = weights();
  U32 h = 0;
  for (const U8 *p = reinterpret_cast<const U8 *>(str); *p; ++p)
    h = (h * 2) ^ w[*p];
  return h;
}

U32 _StringTable::hashStringn(const char *str, S32 len)
{
  const U8 *w = weights();
  U32 h = 0;
  const U8 *p = reinterpret_cast<const U8 *>(str);
  for (S32 i = 0; i < len && p[i]; ++i)
    h = (h * 2) ^ w[p[i]];
  return h;
}

_StringTable::_StringTable()
{
  mNumBuckets = kInitialBuckets;
  mBuckets = static_cast<Node **>(dMalloc(sizeof(Node *) * mNumBuckets));
  for (U32 i = 0; i < mNumBuckets; ++i)
    mBuckets[i] = nullptr;
}

_StringTable::~_StringTable() { dFree(mBuckets); }

StringTableEntry _StringTable::insert(const char *str, bool caseSens)
{
  if (!str)
    str = "";
  const U32 len = static_cast<U32>(dStrlen(str));
  const U32 hash = hashBytes(str, len);
  Node **walk = &mBuckets[hash % mNumBuckets];
  for (; *walk; walk = &(*walk)->next) {
    Node *node = *walk;
    if (node->hash == hash && node->len == len &&
        (caseSens ? dStrcmp(node->val(), str) == 0 : dStricmp(node->val(), str) == 0))
      return node->val();
  }
  // Node and text in one piece of a multiple of 8 bytes: the pool steps by 4,
  // and a Node holds pointers that need 8-byte alignment.
  dsize_t piece = (sizeof(Node) + static_cast<dsize_t>(len) + 1 + 7) & ~dsize_t(7);
  Node *node = static_cast<Node *>(mMempool.alloc(static_cast<S32>(piece)));
  node->next = nullptr;
  node->hash = hash;
  node->len = len;
  dMemcpy(node->val(), str, static_cast<dsize_t>(len) + 1);
  *walk = node;
  U32 stem = len;
  U64 value = 0;
  while (stem && str[stem - 1] >= '0' && str[stem - 1] <= '9')
    --stem;
  if (stem != len) {
    for (U32 i = stem; i < len && value < 0xFFFFFFFFu; ++i)
      value = value * 10 + static_cast<U32>(str[i] - '0');
    U32 &slot = mIndexedStems[hashBytes(str, stem) % IndexedStemSlots];
    const U32 above = value >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<U32>(value) + 1;
    if (above > slot)
      slot = above;
  }
  StringTableEntry ret = node->val();
  ++mItemCount;
  if (mItemCount > 2 * mNumBuckets)
    resize(4 * mNumBuckets - 1);
  return ret;
}

StringTableEntry _StringTable::insertn(const char *src, S32 len, bool caseSens)
{
  char val[256];
  if (len > 255)
    len = 255;
  if (len < 0)
    len = 0;
  dStrncpy(val, src, static_cast<dsize_t>(len));
  val[len] = 0;
  return insert(val, caseSens);
}

StringTableEntry _StringTable::lookup(const char *str, bool caseSens) const
{
  const U32 hash = bucketHash(str);
  for (Node *walk = mBuckets[hash % mNumBuckets]; walk; walk = walk->next) {
    if (walk->hash == hash && (caseSens ? dStrcmp(walk->val(), str) == 0 : dStricmp(walk->val(), str) == 0))
      return walk->val();
  }
  return nullptr;
}

U32 _StringTable::hashText(const char *str, U32 len) { return hashBytes(str, len); }

StringTableEntry _StringTable::lookupHashed(const char *str, U32 len, U32 hash) const
{
  for (Node *walk = mBuckets[hash % mNumBuckets]; walk; walk = walk->next)
    if (walk->hash == hash && walk->len == len && dStricmp(walk->val(), str) == 0)
      return walk->val();
  return nullptr;
}

StringTableEntry _StringTable::lookupn(const char *str, S32 len, bool caseSens) const
{
  for (Node *walk = mBuckets[bucketHash(str, len) % mNumBuckets]; walk; walk = walk->next) {
    // Length first: an entry shorter than len has no byte at val[len].
    if (walk->len == static_cast<U32>(len) && equalN(walk->val(), str, len, caseSens))
      return walk->val();
  }
  return nullptr;
}

void _StringTable::resize(U32 newSize)
{
  Node **buckets = static_cast<Node **>(dMalloc(sizeof(Node *) * newSize));
  for (U32 i = 0; i < newSize; ++i)
    buckets[i] = nullptr;
  // Each chain is reversed, then its nodes pushed onto the heads of their new
  // buckets: texts that share a bucket keep their order (the first spelling
  // is found first), and each node is fetched once while it is in the cache.
  for (U32 i = 0; i < mNumBuckets; ++i) {
    Node *reversed = nullptr;
    for (Node *walk = mBuckets[i]; walk;) {
      Node *next = walk->next;
      walk->next = reversed;
      reversed = walk;
      walk = next;
    }
    while (reversed) {
      Node *next = reversed->next;
      const U32 key = reversed->hash % newSize;
      reversed->next = buckets[key];
      buckets[key] = reversed;
      reversed = next;
    }
  }
  dFree(mBuckets);
  mBuckets = buckets;
  mNumBuckets = newSize;
}

U32 _StringTable::getLongestChain() const
{
  U32 longest = 0;
  for (U32 i = 0; i < mNumBuckets; ++i) {
    U32 length = 0;
    for (Node *walk = mBuckets[i]; walk; walk = walk->next)
      ++length;
    if (length > longest)
      longest = length;
  }
  return longest;
}

StringTableEntry emptyStringEntry() { return StringTable->empty(); }
