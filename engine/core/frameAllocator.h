// FrameAllocator: per-frame scratch memory. One block from the engine heap; an
// allocation advances the water mark, and users give memory back by restoring
// a mark they saved (FrameAllocatorMarker). Nothing is freed one by one.
#pragma once

#include "platform/types.h"

class FrameAllocator {
public:
  static void init(U32 size);
  // Frees the block (and any overflow memory); block, water mark and size 0.
  static void destroy();

  // Returns size bytes at the water mark, 8-byte aligned. A request that does
  // not fit in the block (or comes before init) is served from the engine
  // heap and released when the water mark is set back below it.
  static void *alloc(U32 size);

  static U32 getWaterMark() { return smWaterMark; }
  static void setWaterMark(U32 waterMark);
  // The block size.
  static U32 getHighWaterMark() { return smHighWaterMark; }

private:
  struct Overflow;
  static U8 *smBuffer;
  static U32 smWaterMark;
  static U32 smHighWaterMark;
  static Overflow *smOverflow;
};

// Saves the water mark when made and restores it when it ends.
class FrameAllocatorMarker {
public:
  FrameAllocatorMarker() : mMark(FrameAllocator::getWaterMark()) {}
  ~FrameAllocatorMarker() { FrameAllocator::setWaterMark(mMark); }
  FrameAllocatorMarker(const FrameAllocatorMarker &) = delete;
  FrameAllocatorMarker &operator=(const FrameAllocatorMarker &) = delete;

private:
  U32 mMark;
};
