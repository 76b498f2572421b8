// The sim's dictionaries: objects by id (global), by name (global) and by
// name within one group. Objects chain through links of their own, so entry
// costs no allocation. Like the objects, the dictionaries belong to the main
// thread and take no lock: other threads reach the sim only through its
// event queue (Sim::postEvent).
//
// Names are interned and hashed by address; a name finds the object entered
// under it most recently.
#pragma once

#include <atomic>

#include "platform/types.h"

class SimObject;
typedef U32 SimObjectId;

namespace Sim {
extern std::atomic<U32> gDictionarySequence;
// Moves whenever an object enters or leaves the global id or name tables (or
// a table comes or goes): a lookup remembered under an older number may be
// stale.
inline U32 getDictionarySequence() { return gDictionarySequence.load(std::memory_order_relaxed); }
} // namespace Sim

// One group's member names; chained through SimObject::nextNameObject. The
// bucket array is made on the first insertion and grows with the count.
class SimNameDictionary {
public:
  enum { DefaultTableSize = 29 };

  SimNameDictionary();
  ~SimNameDictionary();
  SimNameDictionary(const SimNameDictionary &) = delete;
  SimNameDictionary &operator=(const SimNameDictionary &) = delete;

  void insert(SimObject *obj);
  SimObject *find(StringTableEntry name);
  void remove(SimObject *obj);

private:
  void grow();

  SimObject **hashTable = nullptr;
  S32 hashTableSize = DefaultTableSize;
  S32 hashEntryCount = 0;
};

// The global names; chained through SimObject::nextManagerNameObject.
class SimManagerNameDictionary {
public:
  enum { DefaultTableSize = 29 };

  SimManagerNameDictionary();
  ~SimManagerNameDictionary();
  SimManagerNameDictionary(const SimManagerNameDictionary &) = delete;
  SimManagerNameDictionary &operator=(const SimManagerNameDictionary &) = delete;

  void insert(SimObject *obj);
  SimObject *find(StringTableEntry name);
  void remove(SimObject *obj);

private:
  void grow();

  SimObject **hashTable;
  S32 hashTableSize = DefaultTableSize;
  S32 hashEntryCount = 0;
};

// Objects by id, in buckets of the id's low bits (12 at first).
class SimIdDictionary {
public:
  enum { DefaultTableSize = 4096, TableBitMask = 4095 };

  SimIdDictionary();
  ~SimIdDictionary();
  SimIdDictionary(const SimIdDictionary &) = delete;
  SimIdDictionary &operator=(const SimIdDictionary &) = delete;

  void insert(SimObject *obj);
  SimObject *find(SimObjectId id);
  // Starts bringing the object of that id into the cache (a walk asks a few
  // ahead of the one it works on): its first line and the line of its id,
  // which a lookup compares; changes nothing.
  void prefetch(SimObjectId id) const;
  // Starts bringing the id's bucket into the cache, for a prefetch later.
  void prefetchBucket(SimObjectId id) const { __builtin_prefetch(&table[id & tableMask]); }
  void remove(SimObject *obj);

private:
  void grow();

  // Starts at DefaultTableSize buckets and doubles once the count passes the
  // bucket count: ids are handed out in turn, so a lookup mostly reads the
  // one object it finds and no other (each object read is a cache miss in a
  // big town).
  SimObject **table;
  U32 tableMask = TableBitMask;
  U32 count = 0;
};
