// Engine heap entry points. Every allocation of the program goes through
// them: `dMalloc`, `dRealloc`, `dFree` and the global operator new and delete.
// With KV_HEAP_MALLOC they go straight to the C library's allocator (and new
// and delete are left alone) so that sanitizers and valgrind see each block.
#pragma once

#include "platform/types.h"

namespace Memory {
class Heap;

void *allocBlock(dsize_t size, bool array);
void freeBlock(void *ptr);
void *reallocBlock(dsize_t size, void *ptr);
// Writes the out-of-memory message to stderr and ends the process with -1.
[[noreturn]] void outOfMemory();

// The process-wide heap behind the entry points (its break-at number is the
// debugger's hook). Never destroyed.
Heap &globalHeap();
} // namespace Memory

void *dMalloc_r(dsize_t size, const char *fileName, U32 line);
void *dRealloc_r(void *ptr, dsize_t size, const char *fileName, U32 line);
void dFree(void *ptr);
#define dMalloc(size) dMalloc_r((size), __FILE__, __LINE__)
#define dRealloc(ptr, size) dRealloc_r((ptr), (size), __FILE__, __LINE__)

// Records the source position of the next engine `new`; returns 0.
S32 setAllocSite(const char *fileName, U32 line);
