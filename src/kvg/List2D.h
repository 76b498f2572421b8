// KVG::List2D: a map from a name to a list of items. Entries are kept in the
// order of the names' hashes; names that hash alike keep lists of their own.
// The items are not owned.
#pragma once

#include "src/kvg/Hashtable.h"
#include "src/kvg/KVString.h"
#include "src/kvg/List.h"

namespace KVG {

class List2D {
public:
  List2D();
  virtual ~List2D();
  List2D(const List2D &) = delete;
  List2D &operator=(const List2D &) = delete;

  // Ignored for a null item or an empty name.
  void Add(void *item, const KVString &name);
  // A random item of the name's list, or null when the name has no entry.
  void *GetRandom(const KVString &name) const;
  // The item list of the entry at an index in key order, or null.
  List *GetEntryItem(S32 index) const;
  S32 GetCount() const { return mEntries.GetCount(); }
  void Clear();

private:
  struct Entry {
    KVString name;
    List items;
  };

  Hashtable mEntries;
};

} // namespace KVG
