/*
 * Keeps a chain of nodes whose first and last pointers and count change together. Copying and
 * sorting go through Clear and PushBack, so the receiving list gets new nodes, and node pointers
 * or iterators held from before must not be used again.
 */
#include "src/kvg/List.h"

#include "platform/platform.h"
#include "src/kvg/Random.h"

namespace KVG {

List::List() : mCount(0), mFirst(nullptr), mLast(nullptr) {}

// Starting from the empty list gives the assignment valid pointers to clear.
List::List(const List &other) : List() { *this = other; }

List::~List() { Clear(); }

List &List::operator=(const List &other)
{
  if (&other == this)
    return *this;
  Clear();
  for (ListNode *node = other.mFirst; node; node = node->next)
    PushBack(node->value);
  return *this;
}

void List::Clear()
{
  ListNode *node = mFirst;
  while (node) {
    // Read before the delete, since the node's memory is gone afterwards.
    ListNode *next = node->next;
    delete node;
    node = next;
  }
  mFirst = mLast = nullptr;
  mCount = 0;
}

ListNode *List::PushBack(void *value)
{
  ListNode *node = new ListNode{value, nullptr, mLast};
  if (mLast)
    mLast->next = node;
  else
    mFirst = node;
  mLast = node;
  mCount++;
  return node;
}

bool List::Remove(void *value)
{
  for (ListNode *node = mFirst; node; node = node->next) {
    if (node->value != value)
      continue;
    // A missing neighbour means the node is at that end, so the list's own pointer moves instead;
    // removing the sole node sets both to null.
    if (node->prev)
      node->prev->next = node->next;
    else
      mFirst = node->next;
    if (node->next)
      node->next->prev = node->prev;
    else
      mLast = node->prev;
    delete node;
    mCount--;
    return true;
  }
  return false;
}

void *List::GetAt(S32 index) const
{
  if (index < 0 || index >= mCount)
    return nullptr;
  ListNode *node = mFirst;
  while (index--)
    node = node->next;
  return node->value;
}

bool List::Contains(const void *value) const
{
  for (ListNode *node = mFirst; node; node = node->next)
    if (node->value == value)
      return true;
  return false;
}

void List::Sort(Compare compare)
{
  S32 count = mCount;
  if (count < 2)
    return;
  void **values = new void *[count];
  S32 i = 0;
  for (ListNode *node = mFirst; node; node = node->next)
    values[i++] = node->value;
  Clear();
  dQsort(values, static_cast<U32>(count), sizeof(void *), compare);
  for (i = 0; i < count; i++)
    PushBack(values[i]);
  delete[] values;
}

void *List::GetRandom() const
{
  if (mCount == 0)
    return nullptr;
  // A single value is returned without drawing, so the generator's state does not advance.
  if (mCount == 1)
    return mFirst->value;
  S64 r = StdRandom();
  // Scales the draw to an index, in 64 bits so the product cannot overflow: with 5 values, 0 gives
  // 0 and 32767 gives 163835 / 32768 = 4.
  return GetAt(static_cast<S32>(r * mCount / (kStdRandomMax + 1)));
}

ListIterator::ListIterator(const List *list) : mCurrent(list ? list->GetFirst() : nullptr) {}

void *ListIterator::Next()
{
  AssertFatal(mCurrent, "current");
  if (!mCurrent)
    return nullptr;
  void *value = mCurrent->value;
  mCurrent = mCurrent->next;
  return value;
}

} // namespace KVG
