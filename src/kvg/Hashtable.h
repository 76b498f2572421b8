// KVG::Hashtable: a map from a 32-bit key (usually the hash of a name) to a
// pointer, kept as an array of nodes sorted by ascending unsigned key, so
// iteration runs in key order. The table never owns its values.
//
// Entries made by name keep a copy of the name: two names with the same hash
// are two entries (next to each other, in byte order of their names), and the
// name operations compare the whole name. Entries made by key alone have no
// name; a key must not be inserted twice.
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

  // The key must not be present (by key or by a name that hashes to it).
  void Insert(U32 key, void *value);
  // The first value under the key, or null.
  void *Find(U32 key) const;
  // Removes the first node under the key; an absent key throws the integer -1.
  void Remove(U32 key);
  // Removes the first node, in key order, holding the value.
  void RemoveValue(const void *value);
  // The value with the smallest key, or null.
  void *First() const;

  // The name must not be present; another name with the same hash may be.
  void Insert(const char *name, void *value);
  // The value entered under exactly this name, or null.
  void *Find(const char *name) const;
  // An absent name throws the integer -1.
  void Remove(const char *name);

  S32 GetCount() const { return mCount; }
  // The value at an index in key order, or null outside the table.
  void *GetAt(S32 index) const;

private:
  struct Node {
    void *value;
    U32 key;
    char *name; // owned; null for an entry made by key
  };

  // Index of the node of (key, name), or -1; `insertAt` gets where it would
  // go. A null name stands before every name of its key.
  S32 Search(U32 key, const char *name, S32 *insertAt) const;
  void InsertNode(U32 key, const char *name, void *value);
  void RemoveAt(S32 index);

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
