// Engine heap (system allocator form until the block heap lands).
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace Memory {
void *allocBlock(dsize_t size, bool) { return size ? std::malloc(size) : nullptr; }
void freeBlock(void *ptr) { std::free(ptr); }
void *reallocBlock(dsize_t size, void *ptr)
{
  if (!size) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, size);
}
void outOfMemory()
{
  std::fputs("Error allocating memory. Shutting down.\n", stderr);
  std::_Exit(-1);
}
} // namespace Memory

void *dMalloc_r(dsize_t size, const char *, U32) { return Memory::allocBlock(size, false); }
void *dRealloc_r(void *ptr, dsize_t size, const char *, U32) { return Memory::reallocBlock(size, ptr); }
void dFree(void *ptr) { Memory::freeBlock(ptr); }
S32 setAllocSite(const char *, U32) { return 0; }
