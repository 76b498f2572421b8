// KVG::AISmallList: an ordered list of 4-byte values that keeps up to two
// in place and more on the heap. The pathing grid's occupant lists and each
// object's cells hold one or two values nearly always; kept in place they
// are read with the table entry that holds them, not through a pointer to
// another cache line.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/types.h"

namespace KVG {

template <class T> class AISmallList {
  static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>, "4-byte plain values");

public:
  AISmallList() = default;
  AISmallList(const AISmallList &other) { CopyFrom(other); }
  AISmallList(AISmallList &&other) noexcept { TakeFrom(other); }
  AISmallList &operator=(const AISmallList &other)
  {
    if (this != &other) {
      Release();
      CopyFrom(other);
    }
    return *this;
  }
  AISmallList &operator=(AISmallList &&other) noexcept
  {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }
  ~AISmallList() { Release(); }

  size_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  T *begin() { return Data(); }
  T *end() { return Data() + mSize; }
  const T *begin() const { return Data(); }
  const T *end() const { return Data() + mSize; }
  const T &operator[](size_t at) const { return Data()[at]; }

  void push_back(T value)
  {
    if (mSize == mCapacity)
      Grow();
    Data()[mSize++] = value;
  }
  // Takes out the value at the place (none at the end), keeping the
  // others' order.
  void erase(const T *at)
  {
    T *data = Data();
    const size_t index = size_t(at - data);
    if (index >= mSize)
      return;
    std::memmove(data + index, data + index + 1, (mSize - index - 1) * sizeof(T));
    mSize--;
  }
  // Empties the list; a heap block stays for the next values.
  void clear() { mSize = 0; }

private:
  static constexpr U32 kInPlace = 2;

  bool OnHeap() const { return mCapacity > kInPlace; }
  T *Data() { return OnHeap() ? mStore.heap : mStore.local; }
  const T *Data() const { return OnHeap() ? mStore.heap : mStore.local; }
  void Grow()
  {
    T *heap = new T[mCapacity * 2];
    std::memcpy(heap, Data(), mSize * sizeof(T));
    const U32 capacity = mCapacity * 2;
    Release();
    mStore.heap = heap;
    mCapacity = capacity;
  }
  void Release()
  {
    if (OnHeap())
      delete[] mStore.heap;
    mCapacity = kInPlace;
  }
  void CopyFrom(const AISmallList &other)
  {
    mSize = other.mSize;
    if (other.mSize > kInPlace) {
      mStore.heap = new T[other.mSize];
      mCapacity = other.mSize;
    }
    std::memcpy(Data(), other.Data(), mSize * sizeof(T));
  }
  void TakeFrom(AISmallList &other)
  {
    mSize = other.mSize;
    mCapacity = other.mCapacity;
    mStore = other.mStore;
    other.mSize = 0;
    other.mCapacity = kInPlace;
  }

  U32 mSize = 0, mCapacity = kInPlace;
  union Store {
    T local[kInPlace];
    T *heap;
  } mStore{};
};

} // namespace KVG
