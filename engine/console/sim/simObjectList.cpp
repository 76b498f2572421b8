/*
 * Keeps an ordered list of object pointers in which a removed member leaves a null hole until an
 * ordered access packs the list. The slot vector, the hole count and the hash of slots are shared
 * state that each change must keep in step. Removal by slot ends in dropSlot, which leaves no hole
 * at the end of the list. Lookups go through findSlot, which scans short lists and builds the hash
 * on the first search of a longer one.
 */
#include "console/sim/simObjectList.h"

void SimObjectList::rehash() const
{
  mSlotOf.clear();
  mSlotOf.reserve(U32(mSlots.size()));
  for (U32 i = 0; i < U32(mSlots.size()); ++i)
    if (mSlots[i])
      mSlotOf[mSlots[i]] = i;
  mHashed = true;
}

S32 SimObjectList::findSlot(SimObject *object) const
{
  if (!object)
    return -1;
  if (U32(mSlots.size()) <= HashFrom && !mHashed) {
    // Searching from the end finds the last slot of a duplicate, as the table from rehash does.
    for (U32 i = U32(mSlots.size()); i-- > 0;)
      if (mSlots[i] == object)
        return S32(i);
    return -1;
  }
  if (!mHashed)
    rehash();
  auto found = mSlotOf.find(object);
  if (found == mSlotOf.end())
    return -1;
  if (found->second < U32(mSlots.size()) && mSlots[found->second] == object)
    return S32(found->second);
  // Reordered since the table was made.
  rehash();
  found = mSlotOf.find(object);
  return found == mSlotOf.end() ? -1 : S32(found->second);
}

S32 SimObjectList::indexOf(SimObject *object) const
{
  pack();
  return findSlot(object);
}

void SimObjectList::closeHoles() const
{
  U32 kept = 0;
  for (U32 i = 0; i < U32(mSlots.size()); ++i) {
    SimObject *object = mSlots[i];
    if (!object)
      continue;
    // Objects only move towards the front, so no unread slot is overwritten.
    if (kept != i) {
      mSlots[kept] = object;
      if (mHashed)
        mSlotOf[object] = kept;
    }
    ++kept;
  }
  mSlots.setSize(kept);
  mHoles = 0;
}

void SimObjectList::dropSlot(U32 slot)
{
  // The key is read from the slot, so this must come before the slot is emptied.
  if (mHashed)
    mSlotOf.erase(mSlots[slot]);
  if (slot + 1 == U32(mSlots.size())) {
    mSlots.pop_back();
    dropTrailingHoles();
    return;
  }
  mSlots[slot] = nullptr;
  ++mHoles;
}

// Holes at the end go with the member before them.
void SimObjectList::dropTrailingHoles()
{
  while (!mSlots.empty() && !mSlots.last()) {
    mSlots.pop_back();
    --mHoles;
  }
}

void SimObjectList::push_back(SimObject *object)
{
  // Holes outnumbering members are closed before the list grows on.
  if (mHoles > U32(mSlots.size()) / 2)
    closeHoles();
  mSlots.push_back(object);
  if (mHashed)
    mSlotOf[object] = U32(mSlots.size()) - 1;
}

void SimObjectList::pop_back()
{
  pack();
  if (!mSlots.empty())
    dropSlot(U32(mSlots.size()) - 1);
}

void SimObjectList::insert(U32 index, SimObject *object)
{
  pack();
  mSlots.insert(index, object);
  // Every later slot moved.
  mHashed = false;
  mSlotOf.clear();
}

void SimObjectList::erase(U32 index)
{
  pack();
  if (index < U32(mSlots.size()))
    dropSlot(index);
}

bool SimObjectList::removeFound(SimObject *object)
{
  S32 slot = findSlot(object);
  if (slot < 0)
    return false;
  dropSlot(U32(slot));
  return true;
}

void SimObjectList::clear()
{
  mSlots.clear();
  mHoles = 0;
  mSlotOf.clear();
  mHashed = false;
}
