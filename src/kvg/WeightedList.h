// KVG::WeightedList: items with positive integer weights, picked at random in
// proportion to their weights. The items are not owned.
#pragma once

#include "src/kvg/List.h"

namespace KVG {

class WeightedList {
public:
  WeightedList();
  ~WeightedList();
  WeightedList(const WeightedList &) = delete;
  WeightedList &operator=(const WeightedList &) = delete;

  // Ignored (false) for a weight of 0 or less or a null item.
  bool Add(void *item, S32 weight);
  // Null when the total is 0.
  void *PickRandom() const;
  // Null outside the list.
  void *GetItem(S32 index) const;
  // -1 outside the list.
  S32 GetWeight(S32 index) const;
  S32 IndexOf(const void *item) const;
  S32 GetCount() const { return mEntries.GetCount(); }
  S64 GetTotal() const { return mTotal; }
  void RecomputeTotal();
  void Clear();

private:
  struct Entry {
    S32 weight;
    void *item;
  };

  List mEntries;
  // 64-bit so that many large weights cannot overflow it.
  S64 mTotal;
};

} // namespace KVG
