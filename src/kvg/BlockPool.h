// KVG::BlockPool: small blocks of the game's strings, list nodes and XML
// elements. Blocks come in size classes of 16 bytes up to kMaxBytes, carved
// from 64 KB chunks of the engine heap; a freed block goes to the free list
// of its class on the freeing thread and is reused by the next request of
// that class there. Chunks stay with the pool while the process runs.
// Larger requests, and every request in sanitizer builds, go to the heap.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace KVG::BlockPool {

constexpr dsize_t kMaxBytes = 256;
// Blocks are aligned to this.
constexpr dsize_t kAlignment = 16;

// False in sanitizer builds, where every block is a heap block of its own.
bool IsPooled();

// Never null; size 0 is taken as 1.
void *Alloc(dsize_t size);
// size must be the size the block was asked with; null is ignored.
void Free(void *block, dsize_t size);

} // namespace KVG::BlockPool
