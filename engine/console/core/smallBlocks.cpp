/*
 * Hands out small memory blocks from per-thread free lists, one for each size class. alloc pops a
 * block of the fitting class or lets carve cut one from the thread's current chunk, and release
 * pushes it back. A block does not record its size, so callers must pass the same one again.
 * Threads share only the list of chunks, which is extended atomically.
 */
#include "console/core/smallBlocks.h"
#include "platform/threadLocal.h"

#include <atomic>

#include "platform/platform.h"

namespace {
// The sanitizer and malloc-heap (valgrind) builds see every block.
#if defined(__SANITIZE_ADDRESS__) || defined(KV_HEAP_MALLOC)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t kClasses = SmallBlocks::MaxBytes / SmallBlocks::Granule;
constexpr std::size_t kChunkBytes = 64 * 1024;

struct FreeBlock {
  FreeBlock *next;
};

// A chunk's first granule links it to the others, so every chunk stays
// reachable from here.
struct Chunk {
  Chunk *next;
};
std::atomic<Chunk *> gChunks{nullptr};

struct Pool {
  FreeBlock *lists[kClasses];
  char *cursor;
  char *end;
};
constinit KV_FAST_THREAD_LOCAL Pool tPool = {};

// Sizes 1 to 16 give 0, 17 gives 1 and 256 gives 15. Size 0 would wrap around, which is why alloc
// and release send it to the heap.
std::size_t classOf(std::size_t size) { return (size + SmallBlocks::Granule - 1) / SmallBlocks::Granule - 1; }

[[gnu::noinline]] void *carve(Pool &pool, std::size_t bytes)
{
  // A new thread has cursor and end both null, so its first carve takes a chunk too.
  if (static_cast<std::size_t>(pool.end - pool.cursor) < bytes) {
    // The rest of the old chunk (less than one block of this size) is left.
    char *memory = static_cast<char *>(dMalloc(kChunkBytes));
    Chunk *chunk = reinterpret_cast<Chunk *>(memory);
    chunk->next = gChunks.load(std::memory_order_relaxed);
    // A failed exchange reloads chunk->next with the current head, so the loop needs no body.
    while (!gChunks.compare_exchange_weak(chunk->next, chunk, std::memory_order_release))
      ;
    pool.cursor = memory + SmallBlocks::Granule;
    pool.end = memory + kChunkBytes;
  }
  void *block = pool.cursor;
  pool.cursor += bytes;
  return block;
}
} // namespace

namespace SmallBlocks {

void *alloc(std::size_t size)
{
  if (!kPooled || size > MaxBytes || size == 0)
    return dMalloc(size ? size : 1);
  Pool &pool = tPool;
  const std::size_t index = classOf(size);
  if (FreeBlock *block = pool.lists[index]) {
    pool.lists[index] = block->next;
    return block;
  }
  return carve(pool, (index + 1) * Granule);
}

void release(void *ptr, std::size_t size)
{
  if (!ptr)
    return;
  if (!kPooled || size > MaxBytes || size == 0) {
    dFree(ptr);
    return;
  }
  Pool &pool = tPool;
  const std::size_t index = classOf(size);
  // The link overwrites the block's first bytes, so its content is gone once released.
  FreeBlock *block = static_cast<FreeBlock *>(ptr);
  block->next = pool.lists[index];
  pool.lists[index] = block;
}

void *grow(void *ptr, std::size_t oldSize, std::size_t newSize)
{
  if (!kPooled || (oldSize > MaxBytes && newSize > MaxBytes))
    return dRealloc(ptr, newSize);
  // Pool and heap blocks cannot turn into each other in place: growing 200 bytes to 300 copies 200
  // to the heap and returns the old block to class 12.
  void *moved = alloc(newSize);
  dMemcpy(moved, ptr, oldSize < newSize ? oldSize : newSize);
  release(ptr, oldSize);
  return moved;
}

} // namespace SmallBlocks
