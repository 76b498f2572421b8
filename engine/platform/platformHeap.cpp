// Pages, blocks, splitting and merging of the engine heap.
#include "platform/platformHeap.h"

#include "console/core/console.h"
#include "platform/platform.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <sys/single_threaded.h>

namespace Memory {

namespace {

// Holds the heap's lock for a scope, so every early return below releases it. The mutex is
// recursive, which lets reallocBlock keep its guard while it calls allocBlock and freeBlock.
class HeapLock {
public:
  explicit HeapLock(const Heap &heap) : mHeap(heap) { mHeap.lock(); }
  ~HeapLock() { mHeap.unlock(); }
  HeapLock(const HeapLock &) = delete;
  HeapLock &operator=(const HeapLock &) = delete;

private:
  const Heap &mHeap;
};

// Valid only for a pointer that payloadOf produced; any other address would have unrelated bytes
// read as a header.
inline BlockHeader *headerOf(const void *ptr)
{
  return reinterpret_cast<BlockHeader *>(static_cast<U8 *>(const_cast<void *>(ptr)) - BlockHeaderBytes);
}
inline void *payloadOf(BlockHeader *block) { return reinterpret_cast<U8 *>(block) + BlockHeaderBytes; }
// Rounds up to a multiple of 16: 1 gives 16, 16 stays 16, 17 gives 32. Callers compare the size
// with MaxRequestBytes first, so the cast to U32 loses nothing.
inline U32 roundUp(dsize_t size) { return static_cast<U32>((size + HeapGranule - 1) & ~dsize_t(HeapGranule - 1)); }

} // namespace

Heap::~Heap()
{
  while (mPages) {
    PageHeader *next = mPages->next;
    dRealFree(mPages);
    mPages = next;
  }
  pthread_mutex_destroy(&mMutex);
}

// While the process has one thread nothing can contend for the heap, and the
// lock's two atomic operations are skipped (as the C library's allocator
// does). An unlock releases the mutex only as often as it was taken, so the
// pairs stay matched whichever way the thread count changes meanwhile.
void Heap::lock() const
{
  if (!__libc_single_threaded) {
    pthread_mutex_lock(&mMutex);
    // The depth changes only with the mutex held: raised after taking it, lowered before giving it
    // back.
    ++mMutexDepth;
  }
}

void Heap::unlock() const
{
  if (mMutexDepth) {
    --mMutexDepth;
    pthread_mutex_unlock(&mMutex);
  }
}

// Returns one free block spanning the new page, not yet in the size tree; allocBlock splits it and
// so files the remainder. With the default minimum, wanted = 64 gives a page of 8388640 bytes and
// a block of 8388576; the split then leaves 8388480 free.
BlockHeader *Heap::newPage(U32 wanted)
{
  U32 blockBytes = wanted + BlockHeaderBytes;
  if (blockBytes < mMinPageBytes)
    blockBytes = mMinPageBytes;
  U32 total = blockBytes + PageHeaderBytes;
  void *mem = dRealMalloc(total);
  if (!mem)
    outOfMemory();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // A heap grown past its first page is a large one: its later pages are
  // backed by huge pages where the system has them, which costs one fault
  // for each 2 MiB in place of one for each 4 KiB first touched.
  if (mPages) {
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    // The start is rounded up and the end down, so only whole 2 MiB stretches inside the page are
    // advised. A page from 3 MiB to just past 11 MiB yields 4 to 10 MiB; one without a whole
    // stretch yields nothing. The advice may be refused without harm, so its result is ignored.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(mem) + huge - 1) & ~(huge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(mem) + total) & ~(huge - 1);
    if (to > from)
      madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
  }
#endif

  PageHeader *page = static_cast<PageHeader *>(mem);
  BlockHeader *block = reinterpret_cast<BlockHeader *>(page + 1);
  page->totalBytes = total;
  page->next = mPages;
  page->firstBlock = block;
  page->reserved = nullptr;
  mPages = page;

  block->next = nullptr;
  block->prev = nullptr;
  block->size = total - PageHeaderBytes - BlockHeaderBytes;
  block->flags = BlockFree;
  block->node = nullptr;
  return block;
}

// Cuts a free block off the end of `block` when the rest can hold a header and
// the smallest payload; a smaller rest stays with the block.
void Heap::split(BlockHeader *block, U32 wanted)
{
  // The limit is 48 bytes, a header plus 16. For wanted = 64, a block of 112 is cut and leaves a
  // free block of 16, while a block of 96 stays whole and keeps its size of 96.
  if (block->size < wanted + SplitSlackBytes)
    return;
  BlockHeader *rest = reinterpret_cast<BlockHeader *>(static_cast<U8 *>(payloadOf(block)) + wanted);
  rest->size = block->size - wanted - BlockHeaderBytes;
  rest->flags = BlockFree;
  // The block after `block` must not be free here, or it and the rest would be two adjacent free
  // blocks. In allocBlock the block was itself free, so its neighbour is not; reallocBlock absorbs
  // a free neighbour before it splits.
  rest->prev = block;
  rest->next = block->next;
  if (block->next)
    block->next->prev = rest;
  block->next = rest;
  block->size = wanted;
  mTree.insert(rest);
}

// Takes a block that is not the first of its page out of the address chain.
void Heap::unlink(BlockHeader *block)
{
  block->prev->next = block->next;
  if (block->next)
    block->next->prev = block->prev;
}

void *Heap::allocBlock(dsize_t size, bool array)
{
  if (size == 0)
    return nullptr;
  // Tested on the raw size, before rounding and before headers are added, so that the U32 sums in
  // newPage and split cannot wrap.
  if (size > MaxRequestBytes)
    outOfMemory();
  U32 wanted = roundUp(size);

  HeapLock guard(*this);
  BlockHeader *block = mTree.takeBestFit(wanted);
  if (!block)
    block = newPage(wanted);
  split(block, wanted);
  block->flags = array ? BlockArray : BlockAllocated;
  block->node = nullptr;

  // The -1 needs its own test, since cast to U32 it would be 4294967295, a count like any other.
  // The comparison precedes the increment, so number 0 means the first allocation.
  if (mBreakAt != -1 && mAllocCount == static_cast<U32>(mBreakAt))
    Platform::debugBreak();
  ++mAllocCount;
  return payloadOf(block);
}

// Merges with the following block, then with the preceding one, and files the result once. One
// neighbour on each side is enough, because free blocks are never adjacent. Freeing 64 bytes
// between free blocks of 32 and 16 gives 64 + 16 + 32 = 112, then 32 + 112 + 32 = 176.
void Heap::freeBlock(void *ptr)
{
  if (!ptr)
    return;
  HeapLock guard(*this);
  BlockHeader *block = headerOf(ptr);
  if (block->flags == BlockFree) {
    AssertFatal(false, "Memory::freeBlock: block is already free");
    return;
  }
  block->flags = BlockFree;

  BlockHeader *next = block->next;
  if (next && next->flags == BlockFree) {
    // A neighbour leaves the tree before any size changes, because the tree files blocks by size.
    mTree.remove(next);
    block->size += next->size + BlockHeaderBytes;
    unlink(next);
  }
  BlockHeader *prev = block->prev;
  if (prev && prev->flags == BlockFree) {
    mTree.remove(prev);
    prev->size += block->size + BlockHeaderBytes;
    unlink(block);
    // The merged block starts at the preceding header, so that is the one to file.
    block = prev;
  }
  mTree.insert(block);
}

// Resizes in place where it can: a free following block is absorbed if the two together suffice,
// and split hands back the surplus. Otherwise a shrinking block is only split, and a growing one
// moves.
void *Heap::reallocBlock(dsize_t size, void *ptr)
{
  if (size == 0) {
    freeBlock(ptr);
    return nullptr;
  }
  if (!ptr)
    return allocBlock(size, false);
  if (size > MaxRequestBytes)
    outOfMemory();

  HeapLock guard(*this);
  BlockHeader *block = headerOf(ptr);
  // This is the block's capacity, not the size once asked for, so a request that rounds to the
  // same value returns at once.
  U32 current = block->size;
  U32 wanted = roundUp(size);
  if (wanted == current)
    return ptr;

  BlockHeader *next = block->next;
  // The sum is taken in U64 because two U32 sizes and a header could wrap. Shrinking also absorbs
  // a free neighbour: from 128 to 64 with 32 free behind, the block becomes 192 and split leaves
  // one free block of 96.
  if (!next || next->flags != BlockFree || U64(next->size) + current + BlockHeaderBytes < wanted) {
    if (wanted > current) {
      void *moved = allocBlock(size, false);
      // The old block is the smaller one here, so its whole payload fits.
      dMemcpy(moved, ptr, current);
      freeBlock(ptr);
      return moved;
    }
  } else {
    mTree.remove(next);
    block->size += next->size + BlockHeaderBytes;
    unlink(next);
  }
  split(block, wanted);
  return ptr;
}

// The capacity may exceed the request: 100 bytes round to 112, and an unsplit remainder can raise
// that to 144.
U32 Heap::blockSize(const void *ptr) { return headerOf(ptr)->size; }
U32 Heap::blockFlags(const void *ptr) { return headerOf(ptr)->flags; }

void *Heap::nextBlock(const void *ptr)
{
  BlockHeader *next = headerOf(ptr)->next;
  return next ? payloadOf(next) : nullptr;
}

void *Heap::prevBlock(const void *ptr)
{
  BlockHeader *prev = headerOf(ptr)->prev;
  return prev ? payloadOf(prev) : nullptr;
}

namespace {

// A tree node stands for one size, and all free blocks of that size hang from it through nextFree.
void countFree(const SizeTree &tree, const SizeNode *node, Heap::FreeStats &stats)
{
  if (tree.isNil(node))
    return;
  ++stats.sizes;
  for (BlockHeader *b = node->first; b; b = SizeTree::links(b)->nextFree) {
    ++stats.blocks;
    stats.bytes += b->size;
  }
  countFree(tree, node->left, stats);
  countFree(tree, node->right, stats);
}

} // namespace

Heap::FreeStats Heap::freeStats() const
{
  HeapLock guard(*this);
  FreeStats stats{0, 0, 0};
  countFree(mTree, mTree.root(), stats);
  return stats;
}

U64 Heap::pageBytes() const
{
  HeapLock guard(*this);
  U64 total = 0;
  for (const PageHeader *page = mPages; page; page = page->next)
    total += page->totalBytes;
  return total;
}

// Checks each page's chain first, then the tree, and returns the first fault found. Comparing the
// totals of both walks reveals a free block that is missing from the tree, or a tree entry that no
// page holds.
const char *Heap::verify() const
{
  HeapLock guard(*this);
  U32 freeBlocks = 0;
  U64 freeBytes = 0;
  for (const PageHeader *page = mPages; page; page = page->next) {
    U64 spanned = 0;
    const BlockHeader *prev = nullptr;
    for (BlockHeader *b = page->firstBlock; b; b = b->next) {
      if (b->prev != prev)
        return "block chain back link broken";
      if (b->size % HeapGranule != 0)
        return "block size not a multiple of 16";
      if (b->flags != BlockFree && b->flags != BlockAllocated && b->flags != BlockArray)
        return "block flags damaged";
      if (b->next && reinterpret_cast<U8 *>(b->next) != static_cast<U8 *>(payloadOf(b)) + b->size)
        return "blocks of a page are not contiguous";
      if (b->flags == BlockFree) {
        if (prev && prev->flags == BlockFree)
          return "two adjacent free blocks";
        if (!b->node || b->node->size != b->size)
          return "free block not filed under its size";
        ++freeBlocks;
        freeBytes += b->size;
      }
      spanned += BlockHeaderBytes + b->size;
      prev = b;
    }
    // The contiguity test above needs a following block; this sum also covers the last block's
    // end.
    if (spanned + PageHeaderBytes != page->totalBytes)
      return "blocks do not span their page";
  }
  U32 treeBlocks = 0;
  U64 treeBytes = 0;
  if (const char *error = mTree.verify(treeBlocks, treeBytes))
    return error;
  if (treeBlocks != freeBlocks || treeBytes != freeBytes)
    return "size tree and pages disagree on the free blocks";
  return nullptr;
}

namespace {

// Twenty size classes of 16 << i bytes and a catch-all that is not reported.
constexpr U32 DumpClasses = 20;

struct DumpBucket {
  U32 limit;
  S32 count;
  S32 depthSum;
  S32 maxDepth;
  S32 minDepth;
};

// Files each node under the first limit not below its size: 48 goes to the class of 64. Depths are
// weighted by blocks, so three blocks at depth 2 add 6 to depthSum.
void gatherDump(const SizeTree &tree, const SizeNode *node, S32 depth, DumpBucket *buckets)
{
  if (tree.isNil(node))
    return;
  U32 i = 0;
  while (buckets[i].limit < node->size)
    ++i;
  S32 blocks = 0;
  for (BlockHeader *b = node->first; b; b = SizeTree::links(b)->nextFree)
    ++blocks;
  DumpBucket &bucket = buckets[i];
  bucket.count += blocks;
  bucket.depthSum += depth * blocks;
  if (depth > bucket.maxDepth)
    bucket.maxDepth = depth;
  if (depth < bucket.minDepth)
    bucket.minDepth = depth;
  gatherDump(tree, node->left, depth + 1, buckets);
  gatherDump(tree, node->right, depth + 1, buckets);
}

// An empty class or heap averages 0 instead of dividing by zero.
F64 averageDepth(S32 depthSum, S32 count) { return count ? F64(depthSum) / count : 0.0; }

} // namespace

void Heap::dumpFreeMemory() const
{
  DumpBucket buckets[DumpClasses + 1];
  for (U32 i = 0; i < DumpClasses; ++i)
    buckets[i] = {16u << i, 0, 0, 0, 1000};
  // The last regular limit is 16 << 19, or 8 MiB. U32_MAX here guarantees that the search in
  // gatherDump ends for any size.
  buckets[DumpClasses] = {U32_MAX, 0, 0, 0, 1000};
  {
    // Printing may allocate, so the tree is read first and printed unlocked.
    HeapLock guard(*this);
    gatherDump(mTree, mTree.root(), 1, buckets);
  }

  S32 total = 0, totalDepth = 0, maxDepth = 0, minDepth = 1000;
  // The catch-all is left out of the totals too. Without any counted block the minimum depth
  // prints as its starting value, 1000.
  for (U32 i = 0; i < DumpClasses; ++i) {
    const DumpBucket &b = buckets[i];
    if (b.count) {
      Con::printf("Size: %d - Free blocks: %d  Max Depth: %d  Min Depth: %d  Average Depth: %g", S32(b.limit), b.count,
                  b.maxDepth, b.minDepth, averageDepth(b.depthSum, b.count));
    }
    total += b.count;
    totalDepth += b.depthSum;
    if (b.maxDepth > maxDepth)
      maxDepth = b.maxDepth;
    if (b.minDepth < minDepth)
      minDepth = b.minDepth;
  }
  Con::printf("Total free blocks: %d  Max Depth: %d  Min Depth: %d  Average Depth: %g", total, maxDepth, minDepth,
              averageDepth(totalDepth, total));
}

} // namespace Memory
