/*
 * Keeps hash tables of objects by group name, global name and id, chained through links inside the
 * objects themselves. The two name tables share the helpers below and pass the link to follow as a
 * pointer to member; the id table has its own code and power-of-two sizes. An object's name or id
 * must stay the same while it is entered, since removal searches the bucket computed from the
 * current value. Changes to the global tables also move gDictionarySequence; changes to a group's
 * names do not.
 */
#include "console/sim/simDictionary.h"

#include <atomic>

#include "console/core/consoleInternal.h"
#include "console/sim/simObject.h"
#include "platform/platform.h"

// Both name dictionaries share these steps; they differ only in the link
// that chains their objects.
namespace {
typedef SimObject *SimObject::*ChainLink;

// Relaxed order keeps the count itself exact but publishes no other memory, so it does not make
// the tables readable from another thread.
void dictionaryChanged() { Sim::gDictionarySequence.fetch_add(1, std::memory_order_relaxed); }

SimObject **makeTable(S32 size)
{
  SimObject **table = new SimObject *[size];
  for (S32 i = 0; i < size; ++i)
    table[i] = nullptr;
  return table;
}

U32 bucketOf(StringTableEntry name, S32 size) { return hashInternedString(name) % static_cast<U32>(size); }

// Re-enters every object in a table of twice the size plus one. Each object
// goes to the tail of its new chain, so objects of one name keep their order.
void growTable(SimObject **&table, S32 &size, ChainLink link)
{
  // Sizes stay odd this way: 29 buckets become 59, then 119.
  S32 newSize = size * 2 + 1;
  SimObject **newTable = makeTable(newSize);
  for (S32 i = 0; i < size; ++i) {
    for (SimObject *walk = table[i]; walk;) {
      SimObject *next = walk->*link;
      SimObject **tail = &newTable[bucketOf(walk->getName(), newSize)];
      while (*tail)
        tail = &((*tail)->*link);
      *tail = walk;
      // The moved object is now the last of its chain, so its old link has to be cut; next was
      // read beforehand because the rest of the old chain hangs on it.
      walk->*link = nullptr;
      walk = next;
    }
  }
  delete[] table;
  table = newTable;
  size = newSize;
}

// Entering at the head puts a newer object before older ones of the same name, which is what lets
// a lookup find the newest. Growth comes after the insertion: with 29 buckets, the 30th entry
// triggers it.
void insertChained(SimObject **&table, S32 &size, S32 &count, SimObject *obj, ChainLink link)
{
  U32 index = bucketOf(obj->getName(), size);
  obj->*link = table[index];
  table[index] = obj;
  if (++count > size)
    growTable(table, size, link);
}

// Names are compared by address, so the name passed in must be interned; equal text at another
// address is not found.
SimObject *findChained(SimObject **table, S32 size, StringTableEntry name, ChainLink link)
{
  for (SimObject *walk = table[bucketOf(name, size)]; walk; walk = walk->*link)
    if (walk->getName() == name)
      return walk;
  return nullptr;
}

// Walks the links rather than the objects, so the head of a chain needs no special case. An object
// that is not in the chain leaves the count and its own link untouched.
void removeChained(SimObject **table, S32 size, S32 &count, SimObject *obj, ChainLink link, SimObject *notInChain)
{
  SimObject **walk = &table[bucketOf(obj->getName(), size)];
  while (*walk && *walk != obj)
    walk = &((*walk)->*link);
  if (!*walk)
    return;
  *walk = obj->*link;
  // The caller's marker is stored instead of null, because null is also the link of the last
  // object in a chain.
  obj->*link = notInChain;
  count--;
}
} // namespace

// The chain links of SimObject, which is a friend of this.
struct SimChainLinks {
  static ChainLink group() { return &SimObject::nextNameObject; }
  static ChainLink manager() { return &SimObject::nextManagerNameObject; }
  static ChainLink id() { return &SimObject::nextIdObject; }
  static SimObject *notLinked() { return SimObject::notInChain(); }
};

// ---- one group's names ------------------------------------------------------------

SimNameDictionary::SimNameDictionary() = default;

SimNameDictionary::~SimNameDictionary() { delete[] hashTable; }

void SimNameDictionary::insert(SimObject *obj)
{
  if (!obj->getName())
    return;
  if (!hashTable) {
    hashTableSize = DefaultTableSize;
    hashEntryCount = 0;
    hashTable = makeTable(hashTableSize);
  }
  insertChained(hashTable, hashTableSize, hashEntryCount, obj, SimChainLinks::group());
}

SimObject *SimNameDictionary::find(StringTableEntry name)
{
  if (!hashTable || !name)
    return nullptr;
  return findChained(hashTable, hashTableSize, name, SimChainLinks::group());
}

void SimNameDictionary::remove(SimObject *obj)
{
  if (!obj->getName() || !hashTable)
    return;
  removeChained(hashTable, hashTableSize, hashEntryCount, obj, SimChainLinks::group(), SimChainLinks::notLinked());
}

std::atomic<U32> Sim::gDictionarySequence{0};

// ---- global names ------------------------------------------------------------------

SimManagerNameDictionary::SimManagerNameDictionary() : hashTable(makeTable(DefaultTableSize))
{
  dictionaryChanged();
}

SimManagerNameDictionary::~SimManagerNameDictionary()
{
  dictionaryChanged();
  delete[] hashTable;
}

void SimManagerNameDictionary::insert(SimObject *obj)
{
  if (!obj->getName())
    return;
  insertChained(hashTable, hashTableSize, hashEntryCount, obj, SimChainLinks::manager());
  dictionaryChanged();
}

SimObject *SimManagerNameDictionary::find(StringTableEntry name)
{
  if (!name)
    return nullptr;
  return findChained(hashTable, hashTableSize, name, SimChainLinks::manager());
}

void SimManagerNameDictionary::remove(SimObject *obj)
{
  if (!obj->getName())
    return;
  removeChained(hashTable, hashTableSize, hashEntryCount, obj, SimChainLinks::manager(),
                SimChainLinks::notLinked());
  dictionaryChanged();
}

// ---- ids -------------------------------------------------------------------------------

SimIdDictionary::SimIdDictionary()
{
  table = static_cast<SimObject **>(dMalloc(sizeof(SimObject *) * DefaultTableSize));
  for (U32 i = 0; i < DefaultTableSize; ++i)
    table[i] = nullptr;
  dictionaryChanged();
}

SimIdDictionary::~SimIdDictionary()
{
  dictionaryChanged();
  dFree(table);
}

void SimIdDictionary::grow()
{
  // The size has to remain a power of two for size - 1 to serve as the mask. Going from 4096 to
  // 8192 buckets, ids 5 and 4101, which shared bucket 5, end up in buckets 5 and 4101.
  U32 size = (tableMask + 1) * 2;
  SimObject **grown = static_cast<SimObject **>(dMalloc(sizeof(SimObject *) * size));
  for (U32 i = 0; i < size; ++i)
    grown[i] = nullptr;
  for (U32 i = 0; i <= tableMask; ++i)
    for (SimObject *walk = table[i]; walk;) {
      SimObject *next = walk->*SimChainLinks::id();
      SimObject *&bucket = grown[walk->getId() & (size - 1)];
      walk->*SimChainLinks::id() = bucket;
      bucket = walk;
      walk = next;
    }
  dFree(table);
  table = grown;
  tableMask = size - 1;
}

void SimIdDictionary::insert(SimObject *obj)
{
  // Growing must precede the choice of bucket, since it replaces both table and mask; a reference
  // taken earlier would point into freed memory. The first growth comes with entry 4097.
  if (++count > tableMask + 1)
    grow();
  SimObject *&bucket = table[obj->getId() & tableMask];
  obj->*SimChainLinks::id() = bucket;
  bucket = obj;
  dictionaryChanged();
}

void SimIdDictionary::prefetch(SimObjectId id) const
{
  // Reads the bucket itself, which may be a cache miss unless prefetchBucket ran earlier. Only the
  // head of the chain is fetched, so an object further down gains nothing.
  if (const SimObject *head = table[id & tableMask]) {
    __builtin_prefetch(head);
    head->prefetchId();
  }
}

SimObject *SimIdDictionary::find(SimObjectId id)
{
  for (SimObject *walk = table[id & tableMask]; walk; walk = walk->*SimChainLinks::id())
    if (walk->getId() == id)
      return walk;
  return nullptr;
}

void SimIdDictionary::remove(SimObject *obj)
{
  SimObject **walk = &table[obj->getId() & tableMask];
  while (*walk && *walk != obj)
    walk = &((*walk)->*SimChainLinks::id());
  if (*walk) {
    *walk = obj->*SimChainLinks::id();
    obj->*SimChainLinks::id() = nullptr;
    --count;
  }
  // Moves even if the object was not in the table; at worst a remembered lookup is then repeated
  // needlessly.
  dictionaryChanged();
}
