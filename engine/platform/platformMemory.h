// Engine heap entry points.
#pragma once

#include "platform/types.h"

namespace Memory {
void *allocBlock(dsize_t size, bool array);
void freeBlock(void *ptr);
void *reallocBlock(dsize_t size, void *ptr);
[[noreturn]] void outOfMemory();
} // namespace Memory

void *dMalloc_r(dsize_t size, const char *fileName, U32 line);
void *dRealloc_r(void *ptr, dsize_t size, const char *fileName, U32 line);
void dFree(void *ptr);
#define dMalloc(size) dMalloc_r((size), __FILE__, __LINE__)
#define dRealloc(ptr, size) dRealloc_r((ptr), (size), __FILE__, __LINE__)

// Records the source position of the next engine `new`; returns 0.
S32 setAllocSite(const char *fileName, U32 line);
