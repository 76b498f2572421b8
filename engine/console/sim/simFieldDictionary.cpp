/*
 * Stores texts under interned names, at first in one list and, when a new name would exceed
 * ListedFields, in a chained hash table. Setting a value overwrites an existing entry, in place
 * where its storage allows; addOrRemove deals with new names and with empty text, which deletes
 * the entry. mVersion moves when entries come or go and on assignFrom, but not when a single value
 * is overwritten. Entries come from a chunker and free list shared by all dictionaries without a
 * lock.
 */
#include "console/sim/simFieldDictionary.h"

#include "console/core/consoleInternal.h"
#include "console/core/smallBlocks.h"
#include "console/core/textMove.h"
#include "core/dataChunker.h"
#include "platform/platform.h"

namespace {
// Entries are never handed back to the heap: freed ones wait on this list.
SimFieldDictionary::Entry *gFreeList = nullptr;

// Value storage comes in steps of this, so a number that gains a digit
// mostly still fits.
const dsize_t kValueGranule = 16;
// Storage above this is given back when a new text needs under a quarter of
// it, so one long text does not pin its size for the entry's life.
const dsize_t kKeepLargeBelow = 1024;

DataChunker &entryChunker()
{
  // Created on first use and never destroyed, so entries stay valid even for dictionaries that die
  // during static destruction.
  static DataChunker *chunker = new DataChunker(DataChunker::ChunkSize);
  return *chunker;
}
} // namespace

U32 SimFieldDictionary::bucketOf(StringTableEntry slotName) const
{
  // mSizeMagic is derived from mTableSize, so the two must change together. Both are needed before
  // a table exists, because iteration over the list asks for buckets too.
  return fastModulus(hashInternedString(slotName), mSizeMagic, mTableSize);
}

void *SimFieldDictionary::operator new(std::size_t size) { return SmallBlocks::alloc(size); }
void SimFieldDictionary::operator delete(void *ptr, std::size_t size) { SmallBlocks::release(ptr, size); }

void SimFieldDictionary::hashList()
{
  Entry **table = static_cast<Entry **>(dMalloc(sizeof(Entry *) * mTableSize));
  for (U32 i = 0; i < mTableSize; ++i)
    table[i] = nullptr;
  mHashTable = table;
  for (Entry *walk = mList; walk;) {
    Entry *next = walk->next;
    Entry **link = &table[bucketOf(walk->slotName)];
    while (*link)
      link = &(*link)->next;
    walk->next = nullptr;
    *link = walk;
    walk = next;
  }
  // The entries now belong to the table. From here on a non-null mHashTable tells the other
  // methods to ignore the list.
  mList = nullptr;
}

void SimFieldDictionary::grow()
{
  U32 size = mTableSize * 2 + 1;
  U64 magic = modulusMagic(size);
  Entry **table = static_cast<Entry **>(dMalloc(sizeof(Entry *) * size));
  for (U32 i = 0; i < size; ++i)
    table[i] = nullptr;
  for (U32 i = 0; i < mTableSize; ++i)
    for (Entry *walk = mHashTable[i]; walk;) {
      Entry *next = walk->next;
      // bucketOf cannot be used here, as it still works with the old size and magic.
      Entry *&bucket = table[fastModulus(hashInternedString(walk->slotName), magic, size)];
      // Entering at the head can reverse entries that shared a bucket. Lookups do not mind, since
      // a name occurs only once, but the iteration order may change.
      walk->next = bucket;
      bucket = walk;
      walk = next;
    }
  dFree(mHashTable);
  mHashTable = table;
  mTableSize = size;
  mSizeMagic = magic;
}

SimFieldDictionary::Entry *SimFieldDictionary::allocEntry()
{
  // A reused entry still holds its old fields and a fresh one is raw memory, so the caller has to
  // set every field.
  if (gFreeList) {
    Entry *entry = gFreeList;
    gFreeList = entry->next;
    return entry;
  }
  return static_cast<Entry *>(entryChunker().alloc(sizeof(Entry)));
}

void SimFieldDictionary::freeEntry(Entry *entry)
{
  entry->next = gFreeList;
  gFreeList = entry;
}

void SimFieldDictionary::storeValue(Entry *entry, const char *value)
{
  const dsize_t capacity = entry->capacity;
  if (capacity <= kKeepLargeBelow) {
    // Copied while measured. A text that starts inside the old one ends
    // inside it, and each byte is read before its place is written.
    char *to = entry->value;
    for (dsize_t i = 0; i < capacity; ++i)
      if ((to[i] = value[i]) == 0)
        return;
  }
  // Reached when the storage is large or no terminator came within the capacity: 16 bytes take a
  // text of 15 characters, but one of 16 ends up here. What the loop wrote is discarded with the
  // old storage.
  replaceValue(entry, value);
}

inline void SimFieldDictionary::storeValue(Entry *entry, const char *value, dsize_t length)
{
  // In place on the terms replaceValue keeps.
  const dsize_t size = length + 1, capacity = entry->capacity;
  if (size <= capacity && (capacity <= kKeepLargeBelow || size > capacity / 4)) {
    moveText(entry->value, value, size);
    return;
  }
  replaceValue(entry, value);
}

void SimFieldDictionary::replaceValue(Entry *entry, const char *value)
{
  const dsize_t size = dStrlen(value) + 1;
  const dsize_t capacity = entry->capacity;
  // With a capacity of 2048, a size of 513 stays in place, while 512 is no more than a quarter and
  // moves to a block of 512.
  if (size <= capacity && (capacity <= kKeepLargeBelow || size > capacity / 4)) {
    dMemmove(entry->value, value, size);
    return;
  }
  // Copied before the old storage goes: a shrinking text may lie in it.
  const dsize_t grown = (size + kValueGranule - 1) / kValueGranule * kValueGranule;
  // Rounded up to the granule: 20 characters need 21 bytes and get 32.
  char *copy = static_cast<char *>(SmallBlocks::alloc(grown));
  dMemcpy(copy, value, size);
  // For a new entry this releases a null pointer with size 0.
  freeValue(entry);
  entry->value = copy;
  entry->capacity = grown;
}

void SimFieldDictionary::freeValue(Entry *entry) { SmallBlocks::release(entry->value, entry->capacity); }

SimFieldDictionary::SimFieldDictionary() : mSizeMagic(modulusMagic(HashTableSize)) {}

SimFieldDictionary::~SimFieldDictionary()
{
  auto freeChain = [](Entry *walk) {
    while (walk) {
      // Read first, because freeEntry reuses the next link for the free list.
      Entry *next = walk->next;
      freeValue(walk);
      freeEntry(walk);
      walk = next;
    }
  };
  if (!mHashTable) {
    freeChain(mList);
    return;
  }
  for (U32 i = 0; i < mTableSize; ++i)
    freeChain(mHashTable[i]);
  dFree(mHashTable);
}

void SimFieldDictionary::setFieldValue(StringTableEntry slotName, const char *value)
{
  if (value && *value) {
    for (Entry *walk = *chainOf(slotName); walk; walk = walk->next)
      if (walk->slotName == slotName) {
        storeValue(walk, value);
        return;
      }
  }
  addOrRemove(slotName, value);
}

// Needs a non-null value with its terminator exactly at length: the in-place path copies length +
// 1 bytes, while the other paths measure the text again.
void SimFieldDictionary::setFieldValue(StringTableEntry slotName, const char *value, dsize_t length)
{
  if (*value) {
    for (Entry *walk = *chainOf(slotName); walk; walk = walk->next)
      if (walk->slotName == slotName) {
        storeValue(walk, value, length);
        return;
      }
  }
  addOrRemove(slotName, value);
}

void SimFieldDictionary::addOrRemove(StringTableEntry slotName, const char *value)
{
  // Holding the address of the link lets the same walk serve for unlinking an entry and for
  // appending at the end.
  Entry **link = chainOf(slotName);
  while (*link && (*link)->slotName != slotName)
    link = &(*link)->next;

  bool empty = !value || !*value;
  if (*link) {
    Entry *entry = *link;
    if (empty) {
      // Counted before the entry goes, so a holder of the old version can tell that a value
      // pointer it kept may be dead.
      mVersion++;
      freeValue(entry);
      *link = entry->next;
      freeEntry(entry);
      mCount--;
    } else {
      storeValue(entry, value);
    }
    return;
  }
  if (empty)
    return;
  mVersion++;
  if (!mHashTable ? mCount >= ListedFields : mCount >= mTableSize * 2) {
    if (!mHashTable)
      hashList();
    else
      grow();
    // Rebuilding moved the chains, so the link found above is stale and the end of the new chain
    // has to be sought.
    link = &mHashTable[bucketOf(slotName)];
    while (*link)
      link = &(*link)->next;
  }
  mCount++;
  Entry *entry = allocEntry();
  entry->slotName = slotName;
  // Null storage with capacity 0 makes storeValue allocate.
  entry->value = nullptr;
  entry->capacity = 0;
  entry->next = nullptr;
  storeValue(entry, value);
  *link = entry; // the end of the chain
}

const char *SimFieldDictionary::getFieldValue(StringTableEntry slotName) const
{
  for (Entry *walk = *chainOf(slotName); walk; walk = walk->next)
    if (walk->slotName == slotName)
      return walk->value;
  return nullptr;
}

// Merges rather than replaces: fields that the other dictionary lacks keep their values here.
void SimFieldDictionary::assignFrom(const SimFieldDictionary *other)
{
  mVersion++;
  for (SimFieldDictionaryIterator it(other); *it; it.advance())
    setFieldValue((*it)->slotName, (*it)->value);
}

// ---- iteration -------------------------------------------------------------------

SimFieldDictionaryIterator::SimFieldDictionaryIterator(const SimFieldDictionary *dictionary)
    : mDictionary(dictionary)
{
  advance();
}

// Yields list entries bucket by bucket, in the order they would have just after hashList. If a, b
// and c lie in buckets 4, 1 and 4, the result is b, a, c. Each bucket costs a scan of the list,
// which stays short because it is capped at ListedFields.
SimFieldDictionary::Entry *SimFieldDictionaryIterator::nextListed()
{
  const SimFieldDictionary *d = mDictionary;
  if (mEntry)
    for (SimFieldDictionary::Entry *walk = mEntry->next; walk; walk = walk->next)
      if (d->bucketOf(walk->slotName) == static_cast<U32>(mHashIndex))
        return walk;
  while (mHashIndex + 1 < S32(d->mTableSize)) {
    ++mHashIndex;
    for (SimFieldDictionary::Entry *walk = d->mList; walk; walk = walk->next)
      if (d->bucketOf(walk->slotName) == static_cast<U32>(mHashIndex))
        return walk;
  }
  return nullptr;
}

SimFieldDictionary::Entry *SimFieldDictionaryIterator::advance()
{
  if (!mDictionary)
    return nullptr;
  if (!mDictionary->mHashTable)
    return mEntry = nextListed();
  // The current entry must not have been removed meanwhile, since its next link would then lead
  // into the free list.
  if (mEntry)
    mEntry = mEntry->next;
  while (!mEntry && mHashIndex + 1 < S32(mDictionary->mTableSize))
    mEntry = mDictionary->mHashTable[++mHashIndex];
  // Null once the last bucket is exhausted; the index stays there, so further calls return null
  // again.
  return mEntry;
}
