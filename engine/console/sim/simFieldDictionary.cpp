#include "console/sim/simFieldDictionary.h"

#include "console/core/consoleInternal.h"
#include "core/dataChunker.h"
#include "platform/platform.h"

namespace {
// Entries are never handed back to the heap: freed ones wait on this list.
SimFieldDictionary::Entry *gFreeList = nullptr;

DataChunker &entryChunker()
{
  static DataChunker *chunker = new DataChunker(DataChunker::ChunkSize);
  return *chunker;
}
} // namespace

U32 SimFieldDictionary::bucketOf(StringTableEntry slotName) const
{
  return hashInternedString(slotName) % mTableSize;
}

void SimFieldDictionary::grow()
{
  U32 size = mTableSize * 2 + 1;
  Entry **table = static_cast<Entry **>(dMalloc(sizeof(Entry *) * size));
  for (U32 i = 0; i < size; ++i)
    table[i] = nullptr;
  for (U32 i = 0; i < mTableSize; ++i)
    for (Entry *walk = mHashTable[i]; walk;) {
      Entry *next = walk->next;
      Entry *&bucket = table[hashInternedString(walk->slotName) % size];
      walk->next = bucket;
      bucket = walk;
      walk = next;
    }
  if (mHashTable != mInlineTable)
    dFree(mHashTable);
  mHashTable = table;
  mTableSize = size;
}

SimFieldDictionary::Entry *SimFieldDictionary::allocEntry()
{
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

SimFieldDictionary::SimFieldDictionary()
{
  for (Entry *&bucket : mInlineTable)
    bucket = nullptr;
}

SimFieldDictionary::~SimFieldDictionary()
{
  for (U32 i = 0; i < mTableSize; ++i)
    for (Entry *walk = mHashTable[i]; walk;) {
      Entry *next = walk->next;
      dFree(walk->value);
      freeEntry(walk);
      walk = next;
    }
  if (mHashTable != mInlineTable)
    dFree(mHashTable);
}

void SimFieldDictionary::setFieldValue(StringTableEntry slotName, const char *value)
{
  Entry **link = &mHashTable[bucketOf(slotName)];
  while (*link && (*link)->slotName != slotName)
    link = &(*link)->next;

  bool empty = !value || !*value;
  if (*link) {
    Entry *entry = *link;
    if (empty) {
      mVersion++;
      dFree(entry->value);
      *link = entry->next;
      freeEntry(entry);
      mCount--;
    } else {
      // Copied before the old value goes: the new one may be the old one.
      char *copy = dStrdup(value);
      dFree(entry->value);
      entry->value = copy;
    }
    return;
  }
  if (empty)
    return;
  mVersion++;
  if (mCount >= mTableSize * 2) {
    grow();
    link = &mHashTable[bucketOf(slotName)];
    while (*link)
      link = &(*link)->next;
  }
  mCount++;
  Entry *entry = allocEntry();
  entry->slotName = slotName;
  entry->value = dStrdup(value);
  entry->next = nullptr;
  *link = entry; // the end of the chain
}

const char *SimFieldDictionary::getFieldValue(StringTableEntry slotName) const
{
  for (Entry *walk = mHashTable[bucketOf(slotName)]; walk; walk = walk->next)
    if (walk->slotName == slotName)
      return walk->value;
  return nullptr;
}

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

SimFieldDictionary::Entry *SimFieldDictionaryIterator::advance()
{
  if (!mDictionary)
    return nullptr;
  if (mEntry)
    mEntry = mEntry->next;
  while (!mEntry && mHashIndex + 1 < S32(mDictionary->mTableSize))
    mEntry = mDictionary->mHashTable[++mHashIndex];
  return mEntry;
}
