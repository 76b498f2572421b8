// ChunkedBuffer: an append-only sequence of trivially copyable values kept in
// fixed-size chunks, so that growing it never copies what it holds and a
// large buffer needs no second buffer beside it.
#pragma once

#include "platform/platform.h"
#include "platform/types.h"

template <class T, U32 ChunkCount = 65536> class ChunkedBuffer {
public:
  ChunkedBuffer() = default;
  ~ChunkedBuffer() { clear(); }
  ChunkedBuffer(const ChunkedBuffer &) = delete;
  ChunkedBuffer &operator=(const ChunkedBuffer &) = delete;

  U32 size() const { return mSize; }

  void append(const T *values, U32 count)
  {
    while (count) {
      U32 at = mSize % ChunkCount;
      if (!at && mSize / ChunkCount == mChunks)
        addChunk();
      U32 take = ChunkCount - at < count ? ChunkCount - at : count;
      dMemcpy(mChunk[mSize / ChunkCount] + at, values, take * sizeof(T));
      values += take;
      count -= take;
      mSize += take;
    }
  }
  void push(const T &value) { append(&value, 1); }

  // Calls visit(const T *values, U32 count) on each chunk's part in order;
  // stops at the first false.
  template <class Visit> bool forEachPart(Visit visit) const
  {
    for (U32 c = 0; c * ChunkCount < mSize; ++c) {
      U32 count = mSize - c * ChunkCount < ChunkCount ? mSize - c * ChunkCount : ChunkCount;
      if (!visit(static_cast<const T *>(mChunk[c]), count))
        return false;
    }
    return true;
  }

  void copyTo(T *out) const
  {
    forEachPart([&](const T *values, U32 count) {
      dMemcpy(out, values, count * sizeof(T));
      out += count;
      return true;
    });
  }

  void clear()
  {
    for (U32 c = 0; c < mChunks; ++c)
      dFree(mChunk[c]);
    dFree(mChunk);
    mChunk = nullptr;
    mChunks = mSize = 0;
  }

private:
  void addChunk()
  {
    // The list of chunks doubles; the chunks themselves never move.
    if ((mChunks & (mChunks - 1)) == 0) {
      T **grown = static_cast<T **>(dMalloc((mChunks ? mChunks * 2 : 1) * sizeof(T *)));
      if (mChunks)
        dMemcpy(grown, mChunk, mChunks * sizeof(T *));
      dFree(mChunk);
      mChunk = grown;
    }
    mChunk[mChunks++] = static_cast<T *>(dMalloc(ChunkCount * sizeof(T)));
  }

  T **mChunk = nullptr;
  U32 mChunks = 0;
  U32 mSize = 0;
};
