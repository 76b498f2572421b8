// KVG::Hashtable: a map from a 32-bit key (usually the hash of a name) to a
// pointer, kept as an array of nodes sorted by ascending unsigned key. Keys
// are unique, so names with the same hash share one entry, and iteration runs
// in key order. The table never owns its values.
#pragma once

#include "platform/types.h"

namespace KVG {

class Hashtable {
public:
  Hashtable(S32 growthStep = 32, S32 capacity = 32);
  ~Hashtable();
  Hashtable(const Hashtable &) = delete;
  Hashtable &operator=(const Hashtable &) = delete;

  // The 31-bit key of a name.
  static U32 HashString(const char *text);

  // The key must not be present.
  void Insert(U32 key, void *value);
  void *Find(U32 key) const;
  // The key must be present; an absent key throws the integer -1.
  void Remove(U32 key);
  // Removes the first node, in key order, holding the value.
  void RemoveValue(const void *value);
  // The value with the smallest key, or null.
  void *First() const;

  void Insert(const char *name, void *value) { Insert(HashString(name), value); }
  void *Find(const char *name) const { return Find(HashString(name)); }
  void Remove(const char *name) { Remove(HashString(name)); }

  S32 GetCount() const { return mCount; }
  // The value at an index in key order, or null outside the table.
  void *GetAt(S32 index) const;

private:
  struct Node {
    void *value;
    U32 key;
  };

  // Index of the key's node, or -1; `insertAt` gets where it would go.
  S32 Search(U32 key, S32 *insertAt) const;

  Node **mNodes;
  S32 mCount;
  S32 mGrowthStep;
  S32 mCapacity;
};

class HashtableIterator {
public:
  explicit HashtableIterator(const Hashtable *table) : mTable(table), mIndex(0) {}
  bool HasMore() const { return mTable && mIndex < mTable->GetCount(); }
  void *Next() { return mTable->GetAt(mIndex++); }

private:
  const Hashtable *mTable;
  S32 mIndex;
};

} // namespace KVG
