// KVG::ValueRange: a list of values with a read cursor. Clear, Add a few,
// then GetNext until it answers false; an Add moves the cursor back to the
// first value.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/types.h"

namespace KVG {

template <class T> class ValueRange {
public:
  virtual ~ValueRange() = default;

  void Add(const T &value)
  {
    mValues.push_back(value);
    mCursor = 0;
  }
  bool GetNext(T *out)
  {
    if (!out || mCursor >= mValues.size())
      return false;
    *out = mValues[mCursor++];
    return true;
  }
  bool Contains(const T &value) const { return std::find(mValues.begin(), mValues.end(), value) != mValues.end(); }
  void Clear()
  {
    mValues.clear();
    mCursor = 0;
  }
  size_t Size() const { return mValues.size(); }

private:
  std::vector<T> mValues;
  size_t mCursor = 0;
};

} // namespace KVG
