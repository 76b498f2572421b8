// Vector: the engine's growable array. Every instantiation grows through one
// routine, vectorResize, in steps of 16 elements (by half its size again past
// 1024). Elements are moved by byte copy when the array is reallocated, so
// element types must not hold pointers into themselves.
#pragma once

#include <new>
#include <utility>

#include "platform/platform.h"

// Resizes the array to hold newCount elements of elementSize bytes: capacity
// becomes newCount rounded up to 16; newCount 0 frees the array. Returns true.
bool vectorResize(U32 *capacity, U32 *count, void **array, U32 newCount, U32 elementSize);

template <class T> class Vector {
protected:
  U32 mElementCount = 0;
  U32 mArraySize = 0;
  T *mArray = nullptr;

  bool resize(U32 newCount)
  {
    return vectorResize(&mArraySize, &mElementCount, reinterpret_cast<void **>(&mArray), newCount, sizeof(T));
  }
  void destroyRange(U32 start, U32 end)
  {
    for (U32 i = start; i < end; ++i)
      mArray[i].~T();
  }
  void constructRange(U32 start, U32 end)
  {
    for (U32 i = start; i < end; ++i)
      new (&mArray[i]) T();
  }

public:
  typedef T value_type;
  typedef T *iterator;
  typedef const T *const_iterator;

  Vector() = default;
  explicit Vector(U32 initialReserve) { reserve(initialReserve); }
  Vector(const Vector &p) { *this = p; }
  ~Vector()
  {
    destroyRange(0, mElementCount);
    dFree(mArray);
  }

  Vector &operator=(const Vector &p)
  {
    if (this == &p)
      return *this;
    clear();
    if (p.mElementCount) {
      U32 keep = 0;
      vectorResize(&mArraySize, &keep, reinterpret_cast<void **>(&mArray), p.mElementCount, sizeof(T));
      for (U32 i = 0; i < p.mElementCount; ++i)
        new (&mArray[i]) T(p.mArray[i]);
      mElementCount = p.mElementCount;
    }
    return *this;
  }

  iterator begin() { return mArray; }
  const_iterator begin() const { return mArray; }
  iterator end() { return mArray + mElementCount; }
  const_iterator end() const { return mArray + mElementCount; }

  S32 size() const { return static_cast<S32>(mElementCount); }
  U32 capacity() const { return mArraySize; }
  bool empty() const { return mElementCount == 0; }
  T *address() const { return mArray; }

  T &operator[](U32 index) { return mArray[index]; }
  const T &operator[](U32 index) const { return mArray[index]; }
  T &first() { return mArray[0]; }
  const T &first() const { return mArray[0]; }
  T &last() { return mArray[mElementCount - 1]; }
  const T &last() const { return mArray[mElementCount - 1]; }
  T &front() { return first(); }
  T &back() { return last(); }

  // Grows by one default-constructed element.
  void increment()
  {
    U32 old = mElementCount;
    if (mElementCount + 1 > mArraySize)
      resize(mElementCount + 1);
    else
      ++mElementCount;
    constructRange(old, mElementCount);
  }
  void decrement()
  {
    if (mElementCount) {
      --mElementCount;
      mArray[mElementCount].~T();
    }
  }

  T &push_back(const T &x)
  {
    T copy(x); // x may live in this array
    U32 old = mElementCount;
    if (mElementCount + 1 > mArraySize)
      resize(mElementCount + 1);
    else
      ++mElementCount;
    new (&mArray[old]) T(std::move(copy));
    return mArray[old];
  }
  void push_front(const T &x) { insert(0, x); }
  void pop_back() { decrement(); }
  void pop_front() { popFront(); }
  void popFront()
  {
    if (mElementCount)
      erase(0U);
  }

  void insert(U32 index, const T &x)
  {
    T copy(x);
    increment();
    mArray[mElementCount - 1].~T();
    dMemmove(&mArray[index + 1], &mArray[index], (mElementCount - 1 - index) * sizeof(T));
    new (&mArray[index]) T(std::move(copy));
  }

  // Moves the later elements down one; returns the new count.
  U32 erase(U32 index)
  {
    if (index >= mElementCount)
      return mElementCount;
    mArray[index].~T();
    dMemmove(&mArray[index], &mArray[index + 1], (mElementCount - index - 1) * sizeof(T));
    --mElementCount;
    return mElementCount;
  }
  void erase(iterator it) { erase(static_cast<U32>(it - mArray)); }
  // Replaces the element by the last one.
  void erase_fast(U32 index)
  {
    if (index >= mElementCount)
      return;
    mArray[index].~T();
    if (index < mElementCount - 1)
      dMemmove(&mArray[index], &mArray[mElementCount - 1], sizeof(T));
    --mElementCount;
  }
  void erase_fast(iterator it) { erase_fast(static_cast<U32>(it - mArray)); }

  void reserve(U32 n)
  {
    if (n > mArraySize) {
      U32 count = mElementCount;
      resize(n);
      mElementCount = count;
    }
  }
  // Keeps the capacity when shrinking.
  void setSize(U32 n)
  {
    U32 old = mElementCount;
    if (n < old)
      destroyRange(n, old);
    if (n > mArraySize)
      resize(n);
    else
      mElementCount = n;
    if (n > old)
      constructRange(old, n);
  }
  void clear()
  {
    destroyRange(0, mElementCount);
    mElementCount = 0;
  }
  void compact()
  {
    U32 count = mElementCount;
    resize(count);
  }

  bool contains(const T &x) const
  {
    for (U32 i = 0; i < mElementCount; ++i)
      if (mArray[i] == x)
        return true;
    return false;
  }
  S32 indexOf(const T &x) const
  {
    for (U32 i = 0; i < mElementCount; ++i)
      if (mArray[i] == x)
        return static_cast<S32>(i);
    return -1;
  }
};
