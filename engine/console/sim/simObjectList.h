// The ordered member list of a set. Removing a member leaves a hole that the
// next ordered access closes, so a run of removals costs each removal its
// own work instead of a shift of the whole list; a long list finds its
// members through a hash of their slots. Every ordered access (size, index,
// iteration) sees the members packed, in the order they were added.
#pragma once

#include <unordered_map>

#include "core/tVector.h"
#include "platform/types.h"

class SimObject;

class SimObjectList {
public:
  typedef SimObject **iterator;
  typedef SimObject *const *const_iterator;

  SimObjectList() = default;
  SimObjectList(const SimObjectList &) = delete;
  SimObjectList &operator=(const SimObjectList &) = delete;

  U32 size() const
  {
    pack();
    return mSlots.size();
  }
  bool empty() const { return size() == 0; }
  SimObject *operator[](U32 index) const
  {
    pack();
    return mSlots[index];
  }
  SimObject *first() const
  {
    pack();
    return mSlots.first();
  }
  SimObject *last() const
  {
    pack();
    return mSlots.last();
  }
  // Writing through these may reorder the members (sorting); it may not add
  // or drop any.
  iterator begin()
  {
    pack();
    return mSlots.begin();
  }
  iterator end()
  {
    pack();
    return mSlots.end();
  }
  const_iterator begin() const
  {
    pack();
    return mSlots.begin();
  }
  const_iterator end() const
  {
    pack();
    return mSlots.end();
  }
  SimObject **address() { return begin(); }

  bool contains(SimObject *object) const { return findSlot(object) >= 0; }
  // Position among the packed members; -1 when not a member.
  S32 indexOf(SimObject *object) const;

  void push_back(SimObject *object);
  void pop_back();
  void insert(U32 index, SimObject *object);
  void erase(U32 index);
  // Takes the member out wherever it is; false when it is not one. The
  // member added last goes without a search.
  bool remove(SimObject *object)
  {
    if (!mHashed && !mSlots.empty() && mSlots.last() == object) {
      mSlots.pop_back();
      if (mHoles)
        dropTrailingHoles();
      return true;
    }
    return removeFound(object);
  }
  void clear();

private:
  // Lists up to this long are searched from end to end.
  static const U32 HashFrom = 32;

  S32 findSlot(SimObject *object) const;
  void dropSlot(U32 slot);
  void dropTrailingHoles();
  bool removeFound(SimObject *object);
  void pack() const
  {
    if (mHoles)
      closeHoles();
  }
  void closeHoles() const;
  void rehash() const;

  mutable Vector<SimObject *> mSlots; // null where a member was removed
  mutable U32 mHoles = 0;
  // Slot of each member while mHashed; a slot found not to hold its member
  // (the list was reordered through its iterators) rebuilds the table.
  mutable std::unordered_map<SimObject *, U32> mSlotOf;
  mutable bool mHashed = false;
};
