// TSArray: a pointer and a count into memory the shape owns (its single
// memory block, a parent mesh's data, or a block adopted by a shape that
// was built in memory). It never frees.
#pragma once

#include "platform/types.h"

template <class T> struct TSArray {
  T *mArray = nullptr;
  S32 mCount = 0;

  void set(void *p, S32 n)
  {
    mArray = static_cast<T *>(p);
    mCount = p ? n : 0;
  }
  S32 size() const { return mCount; }
  bool empty() const { return mCount == 0; }
  T *address() const { return mArray; }
  T &operator[](S32 i) { return mArray[i]; }
  const T &operator[](S32 i) const { return mArray[i]; }
  T *begin() const { return mArray; }
  T *end() const { return mArray + mCount; }
};
