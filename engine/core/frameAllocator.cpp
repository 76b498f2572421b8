#include "core/frameAllocator.h"

#include "platform/platform.h"

// Overflow memory: heap blocks taken when the frame block is full. The water
// mark goes on counting past the block size, so marks stay ordered and a
// restored mark frees every overflow block taken at or after it.
struct FrameAllocator::Overflow {
  Overflow *next;
  U32 mark; // water mark before this block was taken
};

U8 *FrameAllocator::smBuffer = nullptr;
U32 FrameAllocator::smWaterMark = 0;
U32 FrameAllocator::smHighWaterMark = 0;
FrameAllocator::Overflow *FrameAllocator::smOverflow = nullptr;

namespace {
const U32 kAlign = 8;
const dsize_t kOverflowHeader = 16; // keeps the overflow data 16-byte aligned
} // namespace

void FrameAllocator::init(U32 size)
{
  AssertFatal(smBuffer == nullptr, "FrameAllocator::init: already initialized");
  smBuffer = static_cast<U8 *>(dMalloc(size));
  smWaterMark = 0;
  smHighWaterMark = size;
}

void FrameAllocator::destroy()
{
  setWaterMark(0);
  dFree(smBuffer);
  smBuffer = nullptr;
  smWaterMark = 0;
  smHighWaterMark = 0;
}

void *FrameAllocator::alloc(U32 size)
{
  U32 start = (smWaterMark + (kAlign - 1)) & ~(kAlign - 1);
  if (smBuffer && start >= smWaterMark && start <= smHighWaterMark && size <= smHighWaterMark - start) {
    smWaterMark = start + size;
    return smBuffer + start;
  }
  AssertFatal(smWaterMark <= U32_MAX - size, "FrameAllocator::alloc: water mark overflow");
  static_assert(sizeof(Overflow) <= kOverflowHeader, "overflow header too small");
  U8 *mem = static_cast<U8 *>(dMalloc(kOverflowHeader + size));
  Overflow *block = reinterpret_cast<Overflow *>(mem);
  block->next = smOverflow;
  block->mark = smWaterMark;
  smOverflow = block;
  // At least one step, so that a mark taken after this block lies above it.
  smWaterMark += size ? size : 1;
  return mem + kOverflowHeader;
}

void FrameAllocator::setWaterMark(U32 waterMark)
{
  while (smOverflow && smOverflow->mark >= waterMark) {
    Overflow *next = smOverflow->next;
    dFree(smOverflow);
    smOverflow = next;
  }
  smWaterMark = waterMark;
}
