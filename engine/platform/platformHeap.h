// The engine heap: large pages from the system allocator, cut into blocks
// with a header before each payload. Free blocks live in a size tree (best
// fit); a block is split when enough is left over and merged with its free
// neighbours as soon as it is freed, so two adjacent free blocks never exist.
// Pages stay until the heap is destroyed; the process-wide heap never is.
#pragma once

#include <pthread.h>

#include "platform/heapSizeTree.h"
#include "platform/types.h"

namespace Memory {

// 64-bit layout. Payloads are 16-byte aligned and sized in steps of 16.
//   page:  [page header 32][block header 32][payload] [block header 32][payload] ...
// A block is split only when the rest can hold a header and the smallest
// payload; merging a neighbour adds its payload and its header.
static constexpr U32 HeapGranule = 16;
static constexpr U32 BlockHeaderBytes = sizeof(BlockHeader);
static constexpr U32 PageHeaderBytes = 32;
static constexpr U32 MinPayloadBytes = 16;
static constexpr U32 SplitSlackBytes = BlockHeaderBytes + MinPayloadBytes;
static constexpr U32 MinPageBytes = 8 * 1024 * 1024; // header of the page excluded
// Largest request whose page size still fits the U32 size fields.
static constexpr dsize_t MaxRequestBytes = (U32_MAX - PageHeaderBytes - BlockHeaderBytes) & ~dsize_t(HeapGranule - 1);

class Heap {
public:
  // `minPageBytes` (a multiple of 16) is the least a page holds besides its
  // header; the process-wide heap uses MinPageBytes.
  constexpr explicit Heap(U32 minPageBytes = MinPageBytes) : mMinPageBytes(minPageBytes) {}
  // Gives every page back to the system allocator.
  ~Heap();
  Heap(const Heap &) = delete;
  Heap &operator=(const Heap &) = delete;

  // Null for size 0. Ends the process when the system allocator refuses.
  void *allocBlock(dsize_t size, bool array);
  // Null is ignored.
  void freeBlock(void *ptr);
  // Size 0 frees and returns null; a null pointer allocates.
  void *reallocBlock(dsize_t size, void *ptr);

  // The heap's recursive lock; every operation above takes it.
  void lock() const;
  void unlock() const;

  U32 allocationCount() const { return mAllocCount; }
  // The allocation whose count equals this number (counting from 0) raises a
  // debugger break; -1 never.
  S32 breakAtNumber() const { return mBreakAt; }
  void setBreakAtNumber(S32 number) { mBreakAt = number; }

  // Queries on a payload pointer of this heap (free or allocated).
  static U32 blockSize(const void *ptr);
  static U32 blockFlags(const void *ptr);
  // Payload of the neighbour in address order, or null at the page's end.
  static void *nextBlock(const void *ptr);
  static void *prevBlock(const void *ptr);

  struct FreeStats {
    U32 sizes;  // distinct free sizes (tree nodes)
    U32 blocks; // free blocks
    U64 bytes;  // their payload bytes
  };
  FreeStats freeStats() const;
  // Bytes taken from the system allocator for pages, page headers included.
  U64 pageBytes() const;
  // Walks every page and the size tree; null when consistent, else what is wrong.
  const char *verify() const;

  // Prints the free-block statistics by size class to the console.
  void dumpFreeMemory() const;

private:
  struct PageHeader {
    U32 totalBytes; // page header included
    PageHeader *next;
    BlockHeader *firstBlock;
    void *reserved; // keeps the header at 32 bytes
  };
  static_assert(sizeof(PageHeader) == PageHeaderBytes, "page header must keep payloads 16-byte aligned");

  BlockHeader *newPage(U32 wanted);
  void split(BlockHeader *block, U32 wanted);
  static void unlink(BlockHeader *block);

  mutable pthread_mutex_t mMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  mutable U32 mMutexDepth = 0; // times the mutex is held, so an unlock frees only what was taken
  U32 mMinPageBytes;
  U32 mAllocCount = 0;
  S32 mBreakAt = -1;
  PageHeader *mPages = nullptr; // newest first
  SizeTree mTree;
};

} // namespace Memory
