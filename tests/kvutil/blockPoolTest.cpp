/*
 * Fills blocks with byte patterns and reads them back, so that blocks which overlap or are handed
 * out twice show up as wrong bytes. Free is told a block's size as well as its address, and the
 * size class a request falls in decides which freed block it may get. The tests go from one thread
 * to blocks that change hands between threads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "src/kvg/BlockPool.h"

using namespace KVG;

namespace {

struct Block {
  U8 *ptr;
  dsize_t size;
  U8 fill;
};

} // namespace

TEST(BlockPool, BlocksOfEverySizeAreAlignedAndDoNotOverlap)
{
  std::vector<Block> blocks;
  // Size 0 must still give an address, and sizes past kMaxBytes are covered too; all blocks stay
  // live until the check.
  for (int round = 0; round < 3; round++)
    for (dsize_t size = 0; size <= BlockPool::kMaxBytes + 40; size += 1) {
      U8 *ptr = static_cast<U8 *>(BlockPool::Alloc(size));
      ASSERT_NE(ptr, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ptr) % BlockPool::kAlignment, 0u) << size;
      // 7 is odd, so the byte repeats only after 256 blocks and neighbours differ.
      U8 fill = static_cast<U8>(blocks.size() * 7 + 1);
      std::memset(ptr, fill, size);
      blocks.push_back({ptr, size, fill});
    }
  for (const Block &b : blocks)
    for (dsize_t i = 0; i < b.size; i++)
      ASSERT_EQ(b.ptr[i], b.fill) << "block of " << b.size << " bytes overwritten at " << i;
  for (const Block &b : blocks)
    BlockPool::Free(b.ptr, b.size);
  BlockPool::Free(nullptr, 16);
}

TEST(BlockPool, FreedBlockIsReusedBySameSizeClassOnly)
{
  if (!BlockPool::IsPooled())
    GTEST_SKIP() << "blocks come from the heap in this build";
  void *a = BlockPool::Alloc(40);
  BlockPool::Free(a, 40);
  // 33 to 48 bytes share a class; 16 bytes does not.
  void *small = BlockPool::Alloc(16);
  EXPECT_NE(small, a);
  void *b = BlockPool::Alloc(48);
  EXPECT_EQ(b, a);
  BlockPool::Free(b, 48);
  BlockPool::Free(small, 16);
}

TEST(BlockPool, BlocksFreedOnAnotherThreadStaySound)
{
  // Allocated here, freed and reused on workers, freed back here.
  std::vector<std::vector<U8 *>> sets(4);
  for (size_t t = 0; t < sets.size(); t++)
    for (int i = 0; i < 2000; i++) {
      U8 *p = static_cast<U8 *>(BlockPool::Alloc(24));
      std::memset(p, static_cast<int>(t), 24);
      sets[t].push_back(p);
    }
  std::vector<std::vector<U8 *>> again(sets.size());
  std::vector<std::thread> workers;
  // Each worker touches only its own sets[t] and again[t], so the vectors need no lock.
  for (size_t t = 0; t < sets.size(); t++)
    workers.emplace_back([&, t] {
      for (U8 *p : sets[t])
        BlockPool::Free(p, 24);
      // More than the 2000 this worker freed, so its own freed blocks cannot serve them all.
      for (int i = 0; i < 3000; i++) {
        U8 *p = static_cast<U8 *>(BlockPool::Alloc(24));
        std::memset(p, static_cast<int>(100 + t), 24);
        again[t].push_back(p);
      }
    });
  for (std::thread &w : workers)
    w.join();
  for (size_t t = 0; t < again.size(); t++)
    for (U8 *p : again[t]) {
      for (int i = 0; i < 24; i++)
        ASSERT_EQ(p[i], 100 + t);
      BlockPool::Free(p, 24);
    }
}
