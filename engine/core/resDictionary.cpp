// The resource dictionary: chains of entries keyed by the identities of two
// interned strings. Order within a chain decides which copy of a name is
// found (see pushBehind).
#include "core/resManager.h"

#include <cstdint>

#include "platform/platform.h"

ResDictionary::ResDictionary()
{
  mHashTable = static_cast<ResourceObject **>(dMalloc(sizeof(ResourceObject *) * mHashTableSize));
  dMemset(mHashTable, 0, sizeof(ResourceObject *) * mHashTableSize);
}

ResDictionary::~ResDictionary() { dFree(mHashTable); }

S32 ResDictionary::hash(StringTableEntry path, StringTableEntry name) const
{
  std::uintptr_t key = reinterpret_cast<std::uintptr_t>(path) / 4 + reinterpret_cast<std::uintptr_t>(name) / 4;
  return static_cast<S32>(key % static_cast<std::uintptr_t>(mHashTableSize));
}

void ResDictionary::insert(ResourceObject *obj, StringTableEntry path, StringTableEntry name)
{
  obj->path = path;
  obj->name = name;
  S32 idx = hash(path, name);
  obj->nextEntry = mHashTable[idx];
  mHashTable[idx] = obj;
  ++mEntryCount;
  if (mEntryCount > mHashTableSize)
    resize();
}

// Grows to 2 × size − 1. Entries come off bucket by bucket onto the front of
// one list and go back, front to back, at the head of their new chains, so
// entries that shared a chain keep their relative order.
void ResDictionary::resize()
{
  ResourceObject *list = nullptr;
  for (S32 i = 0; i < mHashTableSize; ++i) {
    ResourceObject *walk = mHashTable[i];
    while (walk) {
      ResourceObject *next = walk->nextEntry;
      walk->nextEntry = list;
      list = walk;
      walk = next;
    }
  }
  dFree(mHashTable);
  mHashTableSize = mHashTableSize * 2 - 1;
  mHashTable = static_cast<ResourceObject **>(dMalloc(sizeof(ResourceObject *) * mHashTableSize));
  dMemset(mHashTable, 0, sizeof(ResourceObject *) * mHashTableSize);
  while (list) {
    ResourceObject *next = list->nextEntry;
    S32 idx = hash(list->path, list->name);
    list->nextEntry = mHashTable[idx];
    mHashTable[idx] = list;
    list = next;
  }
}

ResourceObject *ResDictionary::find(StringTableEntry path, StringTableEntry name) const
{
  for (ResourceObject *walk = mHashTable[hash(path, name)]; walk; walk = walk->nextEntry)
    if (walk->path == path && walk->name == name)
      return walk;
  return nullptr;
}

ResourceObject *ResDictionary::find(StringTableEntry path, StringTableEntry name, StringTableEntry zipPath,
                                    StringTableEntry zipName) const
{
  for (ResourceObject *walk = mHashTable[hash(path, name)]; walk; walk = walk->nextEntry)
    if (walk->path == path && walk->name == name && walk->zipPath == zipPath && walk->zipName == zipName)
      return walk;
  return nullptr;
}

void ResDictionary::unlink(ResourceObject *obj)
{
  for (ResourceObject **walk = &mHashTable[hash(obj->path, obj->name)]; *walk; walk = &(*walk)->nextEntry) {
    if (*walk == obj) {
      *walk = obj->nextEntry;
      obj->nextEntry = nullptr;
      return;
    }
  }
}

void ResDictionary::pushBehind(ResourceObject *obj, S32 mask)
{
  unlink(obj);
  ResourceObject **walk = &mHashTable[hash(obj->path, obj->name)];
  while (*walk && ((*walk)->flags & mask))
    walk = &(*walk)->nextEntry;
  obj->nextEntry = *walk;
  *walk = obj;
}

void ResDictionary::remove(ResourceObject *obj)
{
  unlink(obj);
  --mEntryCount;
}
