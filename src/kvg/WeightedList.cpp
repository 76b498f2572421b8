/*
 * Draws items by walking the entries and summing weights until the sum passes a random number.
 * Entries are heap objects owned here, and mTotal must equal the sum of their weights for the draw
 * to be right, so Add recomputes it and Clear resets it.
 */
#include "src/kvg/WeightedList.h"

#include "src/kvg/Random.h"

namespace KVG {

WeightedList::WeightedList() : mTotal(0) {}

WeightedList::~WeightedList() { Clear(); }

bool WeightedList::Add(void *item, S32 weight)
{
  if (weight <= 0 || !item)
    return false;
  mEntries.PushBack(new Entry{weight, item});
  RecomputeTotal();
  return true;
}

void *WeightedList::PickRandom() const
{
  if (mTotal <= 0)
    return nullptr;
  // With weights 1 and 3 the total is 4: a remainder of 0 picks the first item, 1 to 3 the second.
  S64 r = StdRandom() % mTotal;
  S64 sum = 0;
  for (ListNode *node = mEntries.GetFirst(); node; node = node->next) {
    Entry *entry = static_cast<Entry *>(node->value);
    sum += entry->weight;
    if (sum > r)
      return entry->item;
  }
  return nullptr;
}

void *WeightedList::GetItem(S32 index) const
{
  Entry *entry = static_cast<Entry *>(mEntries.GetAt(index));
  return entry ? entry->item : nullptr;
}

S32 WeightedList::GetWeight(S32 index) const
{
  Entry *entry = static_cast<Entry *>(mEntries.GetAt(index));
  return entry ? entry->weight : -1;
}

S32 WeightedList::IndexOf(const void *item) const
{
  S32 index = 0;
  for (ListNode *node = mEntries.GetFirst(); node; node = node->next, index++)
    if (static_cast<Entry *>(node->value)->item == item)
      return index;
  return -1;
}

void WeightedList::RecomputeTotal()
{
  mTotal = 0;
  for (ListNode *node = mEntries.GetFirst(); node; node = node->next)
    mTotal += static_cast<Entry *>(node->value)->weight;
}

void WeightedList::Clear()
{
  // Entries go first, as they can be reached only through the nodes.
  for (ListNode *node = mEntries.GetFirst(); node; node = node->next)
    delete static_cast<Entry *>(node->value);
  mEntries.Clear();
  mTotal = 0;
}

} // namespace KVG
