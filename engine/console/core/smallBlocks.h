// Small blocks for sim objects, their dynamic fields and variable texts: one
// free list per 16-byte size class up to MaxBytes, filled from chunks that
// are never handed back, so a block costs no heap lock and no block header. The lists are the
// thread's own (a block freed on another thread than the one that took it
// joins that thread's list). Larger blocks, and every block of the sanitizer
// and malloc-heap builds (whose tools should see each one), come from the heap.
#pragma once

#include <cstddef>

namespace SmallBlocks {
enum { Granule = 16, MaxBytes = 256 };

// A block of at least size bytes, 16-byte aligned (from dMalloc above
// MaxBytes).
void *alloc(std::size_t size);
// Gives back a block that alloc gave for the same size.
void release(void *ptr, std::size_t size);
// The block of oldSize bytes moved to one of newSize, its bytes kept (in
// place where the heap can grow it).
void *grow(void *ptr, std::size_t oldSize, std::size_t newSize);
} // namespace SmallBlocks
