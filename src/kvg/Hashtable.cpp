/*
 * Maps keys or names to pointers by binary search over a sorted array of node pointers. A name is
 * hashed to a key and then ordered by its bytes within that key, while an entry made by key alone
 * has a null name and sorts first. Search therefore gives both the match and the insertion point,
 * and inserting or removing shifts the pointers behind that slot.
 */
#include "src/kvg/Hashtable.h"

#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"

namespace KVG {

namespace {

// Orders (key, name) pairs: by key, then a null name first, then by bytes.
S32 CompareEntry(U32 keyA, const char *nameA, U32 keyB, const char *nameB)
{
  if (keyA != keyB)
    return keyA < keyB ? -1 : 1;
  if (!nameA || !nameB)
    return nameA ? 1 : (nameB ? -1 : 0);
  return dStrcmp(nameA, nameB);
}

} // namespace

// The growth step is kept at 1 or more because InsertNode adds it to a full array and then relies
// on having a free slot.
Hashtable::Hashtable(S32 growthStep, S32 capacity)
    : mNodes(nullptr), mCount(0), mGrowthStep(growthStep > 0 ? growthStep : 1),
      mCapacity(capacity > 0 ? capacity : 0)
{
  if (mCapacity)
    mNodes = new Node *[mCapacity];
}

Hashtable::~Hashtable()
{
  for (S32 i = 0; i < mCount; i++) {
    dFree(mNodes[i]->name);
    delete mNodes[i];
  }
  delete[] mNodes;
}

U32 Hashtable::HashString(const char *text)
{
  U32 h = 0;
  for (const char *p = text; p && *p; p++) {
    // Bytes count signed, so 0x80 and above subtract.
    h = h * 16 + static_cast<U32>(static_cast<S32>(static_cast<S8>(*p)));
    // The top four bits are folded into bits 4 to 7 and then cleared, so the next multiplication
    // by 16 loses nothing. Short names never get there: "ab" gives 97 * 16 + 98 = 1650.
    U32 g = h & 0xF0000000u;
    if (g)
      h = (h ^ (g >> 24)) & ~g;
  }
  return h & 0x7FFFFFFFu;
}

S32 Hashtable::Search(U32 key, const char *name, S32 *insertAt) const
{
  // The loop stops at the first entry not below the wanted pair. With keys 10, 20 and 30, a search
  // for 25 returns -1 and sets insertAt to 2.
  S32 lo = 0;
  S32 hi = mCount;
  while (lo < hi) {
    S32 mid = lo + (hi - lo) / 2;
    if (CompareEntry(mNodes[mid]->key, mNodes[mid]->name, key, name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (insertAt)
    *insertAt = lo;
  if (lo < mCount && CompareEntry(mNodes[lo]->key, mNodes[lo]->name, key, name) == 0)
    return lo;
  return -1;
}

void Hashtable::InsertNode(U32 key, const char *name, void *value)
{
  if (mCount == mCapacity) {
    S32 capacity = mCapacity + mGrowthStep;
    Node **nodes = new Node *[capacity];
    if (mCount)
      dMemcpy(nodes, mNodes, sizeof(Node *) * mCount);
    delete[] mNodes;
    mNodes = nodes;
    mCapacity = capacity;
  }
  S32 at = 0;
  S32 found = Search(key, name, &at);
  // By key, any node under the key counts as present.
  if (!name && found == -1 && at < mCount && mNodes[at]->key == key)
    found = at;
  AssertFatal(found == -1, "insert != -1");
  // If the assert lets execution go on, a duplicate is ignored and the old value stays.
  if (found != -1)
    return;
  dMemmove(mNodes + at + 1, mNodes + at, sizeof(Node *) * (mCount - at));
  mNodes[at] = new Node{value, key, name ? dStrdup(name) : nullptr};
  mCount++;
}

void Hashtable::RemoveAt(S32 index)
{
  dFree(mNodes[index]->name);
  delete mNodes[index];
  dMemmove(mNodes + index, mNodes + index + 1, sizeof(Node *) * (mCount - index - 1));
  mCount--;
}

void Hashtable::Insert(U32 key, void *value) { InsertNode(key, nullptr, value); }

void *Hashtable::Find(U32 key) const
{
  S32 at = 0;
  Search(key, nullptr, &at);
  // The null name sorts before every other, so this slot is the first node under the key, even one
  // entered by name.
  return at < mCount && mNodes[at]->key == key ? mNodes[at]->value : nullptr;
}

void Hashtable::Remove(U32 key)
{
  S32 at = 0;
  Search(key, nullptr, &at);
  if (at >= mCount || mNodes[at]->key != key)
    throw S32(-1);
  RemoveAt(at);
}

// A null name is stored as an empty string, which keeps it apart from key-only entries with their
// null name.
void Hashtable::Insert(const char *name, void *value) { InsertNode(HashString(name), name ? name : "", value); }

void *Hashtable::Find(const char *name) const
{
  S32 i = Search(HashString(name), name ? name : "", nullptr);
  return i < 0 ? nullptr : mNodes[i]->value;
}

void Hashtable::Remove(const char *name)
{
  S32 i = Search(HashString(name), name ? name : "", nullptr);
  if (i < 0)
    throw S32(-1);
  RemoveAt(i);
}

void Hashtable::RemoveValue(const void *value)
{
  // The order says nothing about values, so this scans from the front; later entries with the same
  // value stay.
  for (S32 i = 0; i < mCount; i++) {
    if (mNodes[i]->value == value) {
      RemoveAt(i);
      return;
    }
  }
}

void *Hashtable::First() const { return mCount ? mNodes[0]->value : nullptr; }

void *Hashtable::GetAt(S32 index) const { return index >= 0 && index < mCount ? mNodes[index]->value : nullptr; }

} // namespace KVG
