#include "src/kvg/BlockPool.h"
#include "platform/threadLocal.h"

#include <mutex>

#include "platform/platform.h"

#if defined(__SANITIZE_ADDRESS__)
#define KV_BLOCK_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define KV_BLOCK_POOL_OFF 1
#endif
#endif

namespace KVG::BlockPool {

namespace {

constexpr dsize_t kGranule = kAlignment;
constexpr S32 kClasses = static_cast<S32>(kMaxBytes / kGranule);
constexpr dsize_t kChunkBytes = 64 * 1024;

struct FreeBlock {
  FreeBlock *next;
};

// Per thread: trivially destructible, so blocks freed during exit still work.
struct ThreadLists {
  FreeBlock *free[kClasses];
  U8 *bump;
  dsize_t bumpLeft;
};
KV_FAST_THREAD_LOCAL constinit ThreadLists tLists = {};

// Every chunk stays linked here, so nothing the pool holds looks lost.
struct Chunk {
  Chunk *next;
};
constinit std::mutex gChunkMutex;
constinit Chunk *gChunks = nullptr;

inline S32 ClassOf(dsize_t size) { return static_cast<S32>((size + kGranule - 1) / kGranule) - 1; }

[[maybe_unused]] void *Carve(S32 index)
{
  dsize_t bytes = static_cast<dsize_t>(index + 1) * kGranule;
  ThreadLists &lists = tLists;
  if (lists.bumpLeft < bytes) {
    // The rest of the old chunk is given to the free lists it fits.
    while (lists.bumpLeft >= kGranule) {
      S32 rest = ClassOf(lists.bumpLeft < kMaxBytes ? lists.bumpLeft : kMaxBytes);
      FreeBlock *block = reinterpret_cast<FreeBlock *>(lists.bump);
      block->next = lists.free[rest];
      lists.free[rest] = block;
      dsize_t used = static_cast<dsize_t>(rest + 1) * kGranule;
      lists.bump += used;
      lists.bumpLeft -= used;
    }
    U8 *chunk = static_cast<U8 *>(Memory::allocBlock(kChunkBytes, false));
    if (!chunk)
      Memory::outOfMemory();
    {
      std::lock_guard<std::mutex> guard(gChunkMutex);
      reinterpret_cast<Chunk *>(chunk)->next = gChunks;
      gChunks = reinterpret_cast<Chunk *>(chunk);
    }
    lists.bump = chunk + kGranule;
    lists.bumpLeft = kChunkBytes - kGranule;
  }
  void *block = lists.bump;
  lists.bump += bytes;
  lists.bumpLeft -= bytes;
  return block;
}

} // namespace

#ifdef KV_BLOCK_POOL_OFF

bool IsPooled() { return false; }

void *Alloc(dsize_t size)
{
  void *block = Memory::allocBlock(size ? size : 1, false);
  if (!block)
    Memory::outOfMemory();
  return block;
}

void Free(void *block, dsize_t) { Memory::freeBlock(block); }

#else

bool IsPooled() { return true; }

void *Alloc(dsize_t size)
{
  if (size == 0)
    size = 1;
  if (size > kMaxBytes) {
    void *block = Memory::allocBlock(size, false);
    if (!block)
      Memory::outOfMemory();
    return block;
  }
  S32 index = ClassOf(size);
  FreeBlock *&head = tLists.free[index];
  if (FreeBlock *block = head) {
    head = block->next;
    // The next request of the class reads this block's link: blocks freed
    // by a whole tree lie scattered, so start its load now.
    __builtin_prefetch(head);
    return block;
  }
  return Carve(index);
}

void Free(void *block, dsize_t size)
{
  if (!block)
    return;
  if (size == 0)
    size = 1;
  if (size > kMaxBytes) {
    Memory::freeBlock(block);
    return;
  }
  FreeBlock *freed = static_cast<FreeBlock *>(block);
  FreeBlock *&head = tLists.free[ClassOf(size)];
  freed->next = head;
  head = freed;
}

#endif

} // namespace KVG::BlockPool
