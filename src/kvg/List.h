// KVG::List: a doubly linked list of pointer-sized values. The list owns its
// nodes, never its values.
#pragma once

#include "platform/types.h"
#include "src/kvg/BlockPool.h"

namespace KVG {

struct ListNode {
  void *value;
  ListNode *next;
  ListNode *prev;

  static void *operator new(std::size_t size) { return BlockPool::Alloc(size); }
  static void operator delete(void *block, std::size_t size) { BlockPool::Free(block, size); }
};

class List {
public:
  // Compares two values through pointers to them, as dQsort does.
  typedef S32 (*Compare)(const void *a, const void *b);

  List();
  List(const List &other);
  ~List();
  List &operator=(const List &other);

  S32 GetCount() const { return mCount; }
  ListNode *GetFirst() const { return mFirst; }
  ListNode *GetLast() const { return mLast; }

  void Clear();
  ListNode *PushBack(void *value);
  // Removes the first node holding the value; true when one was found.
  bool Remove(void *value);
  // Null when the index is negative or not below the count.
  void *GetAt(S32 index) const;
  bool Contains(const void *value) const;
  // Unstable.
  void Sort(Compare compare);
  // A value at an index drawn from the standard generator; null when empty.
  void *GetRandom() const;

private:
  S32 mCount;
  ListNode *mFirst;
  ListNode *mLast;
};

// Valid while the list's nodes are not removed.
class ListIterator {
public:
  explicit ListIterator(const List *list);
  bool HasCurrent() const { return mCurrent != nullptr; }
  // The current value; moves to the next node.
  void *Next();

private:
  ListNode *mCurrent;
};

} // namespace KVG
