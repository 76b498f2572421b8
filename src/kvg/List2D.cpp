/*
 * Groups items under names, each name having a heap entry with its own list, made by the first Add
 * and deleted by Clear. The table stores plain pointers to these entries.
 */
#include "src/kvg/List2D.h"

namespace KVG {

List2D::List2D() : mEntries(32, 32) {}

List2D::~List2D() { Clear(); }

void List2D::Add(void *item, const KVString &name)
{
  if (!item || name.Length() == 0)
    return;
  Entry *entry = static_cast<Entry *>(mEntries.Find(name.CStr()));
  if (!entry) {
    entry = new Entry{name, List()};
    mEntries.Insert(name.CStr(), entry);
  }
  entry->items.PushBack(item);
}

void *List2D::GetRandom(const KVString &name) const
{
  Entry *entry = static_cast<Entry *>(mEntries.Find(name.CStr()));
  return entry ? entry->items.GetRandom() : nullptr;
}

List *List2D::GetEntryItem(S32 index) const
{
  Entry *entry = static_cast<Entry *>(mEntries.GetAt(index));
  return entry ? &entry->items : nullptr;
}

void List2D::Clear()
{
  while (mEntries.GetCount()) {
    Entry *entry = static_cast<Entry *>(mEntries.First());
    // Taken out while still alive, so the table does not keep a pointer to a deleted entry.
    mEntries.RemoveValue(entry);
    delete entry;
  }
}

} // namespace KVG
