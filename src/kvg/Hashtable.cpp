#include "src/kvg/Hashtable.h"

#include "platform/platform.h"

namespace KVG {

Hashtable::Hashtable(S32 growthStep, S32 capacity)
    : mNodes(nullptr), mCount(0), mGrowthStep(growthStep > 0 ? growthStep : 1),
      mCapacity(capacity > 0 ? capacity : 0)
{
  if (mCapacity)
    mNodes = new Node *[mCapacity];
}

Hashtable::~Hashtable()
{
  for (S32 i = 0; i < mCount; i++)
    delete mNodes[i];
  delete[] mNodes;
}

U32 Hashtable::HashString(const char *text)
{
  U32 h = 0;
  for (const char *p = text; p && *p; p++) {
    // Bytes count signed, so 0x80 and above subtract.
    h = h * 16 + static_cast<U32>(static_cast<S32>(static_cast<S8>(*p)));
    U32 g = h & 0xF0000000u;
    if (g)
      h = (h ^ (g >> 24)) & ~g;
  }
  return h & 0x7FFFFFFFu;
}

S32 Hashtable::Search(U32 key, S32 *insertAt) const
{
  S32 lo = 0;
  S32 hi = mCount;
  while (lo < hi) {
    S32 mid = lo + (hi - lo) / 2;
    U32 k = mNodes[mid]->key;
    if (k == key) {
      if (insertAt)
        *insertAt = mid;
      return mid;
    }
    if (k < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (insertAt)
    *insertAt = lo;
  return -1;
}

void Hashtable::Insert(U32 key, void *value)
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
  S32 found = Search(key, &at);
  AssertFatal(found == -1, "insert != -1");
  if (found != -1)
    return;
  dMemmove(mNodes + at + 1, mNodes + at, sizeof(Node *) * (mCount - at));
  mNodes[at] = new Node{value, key};
  mCount++;
}

void *Hashtable::Find(U32 key) const
{
  S32 i = Search(key, nullptr);
  return i < 0 ? nullptr : mNodes[i]->value;
}

void Hashtable::Remove(U32 key)
{
  S32 i = Search(key, nullptr);
  if (i < 0)
    throw S32(-1);
  delete mNodes[i];
  dMemmove(mNodes + i, mNodes + i + 1, sizeof(Node *) * (mCount - i - 1));
  mCount--;
}

void Hashtable::RemoveValue(const void *value)
{
  for (S32 i = 0; i < mCount; i++) {
    if (mNodes[i]->value == value) {
      Remove(mNodes[i]->key);
      return;
    }
  }
}

void *Hashtable::First() const { return mCount ? mNodes[0]->value : nullptr; }

void *Hashtable::GetAt(S32 index) const { return index >= 0 && index < mCount ? mNodes[index]->value : nullptr; }

} // namespace KVG
