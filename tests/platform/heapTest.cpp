// The engine heap on private instances (both builds), plus the routing of the
// global entry points. Sizes are stated through the heap's own constants:
// on 64-bit a block header is 32 bytes, so a block splits only when the rest
// holds a header and the smallest payload (SplitSlackBytes = 48).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "platform/platform.h"
#include "platform/platformHeap.h"
#include "support/consoleRecorder.h"

using Memory::Heap;

namespace {

// blockSize() counts the payload without the header, so joining two neighbours yields both
// payloads plus one Hdr.
constexpr U32 Hdr = Memory::BlockHeaderBytes;
constexpr U32 Slack = Memory::SplitSlackBytes;

// Also works on a pointer already freed, as long as a merge has not swallowed its header into the
// block in front.
bool isFree(const void *p) { return Heap::blockFlags(p) == Memory::BlockFree; }

// Patterns cover whole blocks up to 8 KB and both 4 KB ends of larger ones.
constexpr dsize_t PatternEnd = 4096;

// Gives the next index to visit. For n = 10000 the walk covers 0 to 4095, then jumps from 4096 to
// 5904 and runs to the end; up to 8192 bytes nothing is skipped. The jump needs i to equal
// PatternEnd exactly, so callers must advance one byte at a time.
dsize_t patternSkip(dsize_t i, dsize_t n) { return n > 2 * PatternEnd && i == PatternEnd ? n - PatternEnd : i; }

// Each byte depends on its index as well as on the seed, so contents copied from a wrong offset
// are noticed. As 7 is odd, the values repeat only after 256 bytes.
void fill(void *p, dsize_t n, U8 seed)
{
  U8 *b = static_cast<U8 *>(p);
  for (dsize_t i = patternSkip(0, n); i < n; i = patternSkip(i + 1, n))
    b[i] = static_cast<U8>(seed + i * 7);
}

// Visits the same indexes as fill() does for the same n. With a smaller n than was filled, the far
// end may fall into the gap that fill() left in a block above 8 KB, so such callers must stay
// within the first PatternEnd bytes.
bool holds(const void *p, dsize_t n, U8 seed)
{
  const U8 *b = static_cast<const U8 *>(p);
  for (dsize_t i = patternSkip(0, n); i < n; i = patternSkip(i + 1, n))
    if (b[i] != static_cast<U8>(seed + i * 7))
      return false;
  return true;
}

} // namespace

TEST(Heap, RequestsRoundUpToSixteenAligned)
{
  Heap heap;
  EXPECT_EQ(heap.allocBlock(0, false), nullptr);
  // Payloads round up to a multiple of 16, so 17 becomes 32 and 100 becomes 112. A request for 0
  // yields null instead of a smallest block.
  struct Case {
    dsize_t request;
    U32 payload;
  } cases[] = {{1, 16}, {16, 16}, {17, 32}, {33, 48}, {100, 112}, {4096, 4096}};
  for (const Case &c : cases) {
    void *p = heap.allocBlock(c.request, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Heap::blockSize(p), c.payload) << c.request;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << c.request;
  }
  EXPECT_EQ(heap.verify(), nullptr);
}

TEST(Heap, FlagsMarkPlainAndArrayBlocks)
{
  Heap heap;
  void *plain = heap.allocBlock(8, false);
  void *array = heap.allocBlock(8, true);
  EXPECT_EQ(Heap::blockFlags(plain), U32(Memory::BlockAllocated));
  EXPECT_EQ(Heap::blockFlags(array), U32(Memory::BlockArray));
  heap.freeBlock(plain);
  EXPECT_TRUE(isFree(plain));
  heap.freeBlock(nullptr);
  EXPECT_EQ(heap.verify(), nullptr);
}

// A free block of `freeSize` between allocated neighbours serves a request.
TEST(Heap, SplitsOnlyWhenTheRestHoldsAHeaderAndSixteenBytes)
{
  // The rest is the free size minus the rounded request. In the last row, on 64-bit, 96 is free
  // and 33 rounds to 48; the remaining 48 become a 32-byte header and a 16-byte free block.
  struct Case {
    U32 freeSize;
    dsize_t request;
    U32 blockSize;     // size of the block handed out
    U32 remainderSize; // free block split off behind it, 0 for none
  } cases[] = {
      {16 + Slack - 16, 16, 16 + Slack - 16, 0}, // rest of 32: stays with the block
      {16 + Slack, 16, 16, 16},                  // rest of 48: header + 16 split off
      {16 + Slack + 16, 16, 16, 32},
      {48, 48, 48, 0},                           // exact fit
      {48 + Slack, 33, 48, 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "free " << c.freeSize << " request " << c.request);
    Heap heap;
    void *hole = heap.allocBlock(c.freeSize, false);
    // Without an allocated block here, the freed hole would merge with the free tail of the page
    // and lose its chosen size.
    void *guard = heap.allocBlock(16, false);
    heap.freeBlock(hole);

    void *p = heap.allocBlock(c.request, false);
    // The page's tail could serve the request too, but the hole is the tighter fit.
    EXPECT_EQ(p, hole);
    EXPECT_EQ(Heap::blockSize(p), c.blockSize);
    void *next = Heap::nextBlock(p);
    if (c.remainderSize) {
      ASSERT_NE(next, guard);
      EXPECT_TRUE(isFree(next));
      EXPECT_EQ(Heap::blockSize(next), c.remainderSize);
      EXPECT_EQ(Heap::nextBlock(next), guard);
    } else {
      EXPECT_EQ(next, guard);
    }
    EXPECT_EQ(heap.verify(), nullptr);
  }
}

TEST(Heap, BestFitPrefersTheSmallestLargeEnoughBlock)
{
  Heap heap;
  void *big = heap.allocBlock(256, false);
  // The small blocks stay allocated to keep the three candidates from merging when they are freed.
  heap.allocBlock(16, false);
  void *small = heap.allocBlock(64, false);
  heap.allocBlock(16, false);
  void *exact = heap.allocBlock(96, false);
  heap.allocBlock(16, false);
  heap.freeBlock(big);
  heap.freeBlock(small);
  heap.freeBlock(exact);

  EXPECT_EQ(heap.allocBlock(96, false), exact);
  EXPECT_EQ(heap.allocBlock(80, false), big); // 64 is too small, 256 the next size
  // Taking 80 out of 256 left a free block of 144 on 64-bit (176 less a header), so the request
  // still has to prefer the exact 64.
  EXPECT_EQ(heap.allocBlock(64, false), small);
  EXPECT_EQ(heap.verify(), nullptr);
}

// The tree on its own, against a multiset of sizes: random inserts, removals
// and best-fit takes, with order, colours and lists checked after each step.
TEST(HeapSizeTree, MatchesAModelThroughInsertsRemovalsAndBestFit)
{
  // Stands in for a heap block: the tree is handed the header, and the links lie right behind it.
  struct FakeBlock {
    Memory::BlockHeader header;
    Memory::FreeLinks links;
  };
  // Sized once and never grown, because the tree and filed keep pointers into it.
  std::vector<FakeBlock> blocks(3000);
  // Holds the blocks now in the tree, while model holds their sizes; each step must change both in
  // line with the tree.
  std::vector<Memory::BlockHeader *> filed;
  std::multiset<U32> model;
  Memory::SizeTree tree;
  std::mt19937 rng(7);
  // Mostly sizes of the size table, some on both sides of its end.
  constexpr U32 tableEnd = Memory::SizeTree::DirectSizes;
  // Three out of four sizes are 16 to 6720 bytes. The others run from 100 steps of 16 below the
  // end of the table to 99 above it. Equal sizes turn up often, which exercises the lists of
  // blocks of one size.
  auto size = [&] { return 16 * (rng() % 4 ? 1 + U32(rng() % 420) : tableEnd - 100 + U32(rng() % 200)); };
  dsize_t next = 0;
  for (U32 step = 0; step < 6000; ++step) {
    U32 op = rng() % 3;
    // An empty tree forces an insert while unused blocks remain. Blocks are not inserted twice, so
    // once all are used up the steps only remove and take, and a take from an empty tree must give
    // null.
    if (next < blocks.size() && (filed.empty() || op == 0)) {
      Memory::BlockHeader *b = &blocks[next++].header;
      *b = {nullptr, nullptr, size(), Memory::BlockFree, nullptr};
      tree.insert(b);
      filed.push_back(b);
      model.insert(b->size);
    } else if (!filed.empty() && op == 1) {
      dsize_t i = rng() % filed.size();
      tree.remove(filed[i]);
      // Erases through an iterator, since erasing by value would drop all entries of that size.
      model.erase(model.find(filed[i]->size));
      filed[i] = filed.back();
      filed.pop_back();
    } else {
      U32 want = size();
      Memory::BlockHeader *b = tree.takeBestFit(want);
      // lower_bound finds the smallest size not below want, which is what best fit means. Among
      // equal sizes the tree may hand out any block, so only the size is compared.
      auto fit = model.lower_bound(want);
      if (fit == model.end()) {
        ASSERT_EQ(b, nullptr);
      } else {
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->size, *fit);
        model.erase(fit);
        filed.erase(std::find(filed.begin(), filed.end(), b));
      }
    }
    U32 count = 0;
    U64 bytes = 0;
    // verify() returns null when it finds nothing wrong and passes back the number of blocks it
    // counted.
    ASSERT_EQ(tree.verify(count, bytes), nullptr) << "step " << step;
    ASSERT_EQ(count, model.size());
  }
}

TEST(Heap, ThreeAdjacentFreesInAnyOrderMergeIntoOne)
{
  const U32 sizes[3] = {32, 48, 64};
  int order[3] = {0, 1, 2};
  // Runs all six orders, so blocks are freed with no free neighbour, with one on either side, and
  // with one on both.
  do {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
    Heap heap;
    void *blocks[3];
    for (int i = 0; i < 3; ++i)
      blocks[i] = heap.allocBlock(sizes[i], false);
    void *guard = heap.allocBlock(16, false);
    for (int i : order) {
      heap.freeBlock(blocks[i]);
      ASSERT_EQ(heap.verify(), nullptr);
    }
    EXPECT_TRUE(isFree(blocks[0]));
    // The headers of the second and third block turn into payload: 32 + 48 + 64 + 2 * 32 = 208 on
    // 64-bit.
    EXPECT_EQ(Heap::blockSize(blocks[0]), 32u + 48u + 64u + 2 * Hdr);
    EXPECT_EQ(Heap::nextBlock(blocks[0]), guard);
    EXPECT_EQ(heap.freeStats().blocks, 2u); // the merged block and the page's tail

    // The guard joins both free neighbours: the page is one block again.
    heap.freeBlock(guard);
    // MinPageBytes includes the block header but not the page header, so this is the payload of an
    // undivided page.
    EXPECT_EQ(Heap::blockSize(blocks[0]), Memory::MinPageBytes - Hdr);
    EXPECT_EQ(Heap::nextBlock(blocks[0]), nullptr);
    EXPECT_EQ(heap.freeStats().blocks, 1u);
    EXPECT_EQ(heap.verify(), nullptr);
  } while (std::next_permutation(order, order + 3));
}

TEST(Heap, PagesHoldTheRequestAndAtLeastEightMegabytes)
{
  constexpr U64 page = Memory::PageHeaderBytes;
  Heap heap;
  void *first = heap.allocBlock(1, false);
  EXPECT_EQ(heap.pageBytes(), Memory::MinPageBytes + page);
  EXPECT_EQ(Heap::prevBlock(first), nullptr);

  // Larger than a page: a page of exactly the request plus its header.
  const dsize_t large = Memory::MinPageBytes + 1000;
  // 1000 rounds up to 1008, and MinPageBytes is already a multiple of 16.
  const U32 rounded = Memory::MinPageBytes + 1008;
  void *p = heap.allocBlock(large, false);
  EXPECT_EQ(Heap::blockSize(p), rounded);
  EXPECT_EQ(Heap::nextBlock(p), nullptr);
  EXPECT_EQ(Heap::prevBlock(p), nullptr);
  EXPECT_EQ(heap.pageBytes(), Memory::MinPageBytes + page + rounded + Hdr + page);

  // The whole of a minimum page leaves nothing to split off.
  void *whole = heap.allocBlock(Memory::MinPageBytes - Hdr, false);
  EXPECT_EQ(Heap::nextBlock(whole), nullptr);
  // The first page has already given up a block and its tail is too short for this request, so a
  // second page of the minimum size is added.
  EXPECT_EQ(heap.pageBytes(), 2 * (Memory::MinPageBytes + page) + rounded + Hdr + page);
  EXPECT_EQ(heap.verify(), nullptr);
}

TEST(Heap, ReallocKeepsGrowsOrMovesTheBlock)
{
  // Layout: [a][b][guard]; b is freed first when `freeB`.
  struct Case {
    const char *name;
    U32 a, b;
    bool freeB;
    dsize_t request;
    bool inPlace;
    U32 blockSize;
    // A shrink by 16 is too little to split off alone, but a free neighbour can absorb it. On
    // 64-bit, 96 to 80 beside a free 64 leaves 96 + 64 + 32 - 80 - 32 = 80. Growing 32 to 112 over
    // the same neighbour would leave 16 of 128, so the block keeps all 128.
    U32 remainder; // free block behind the result, 0 for none
  } cases[] = {
      {"shrink by 16", 96, 32, false, 80, true, 96, 0},
      {"shrink by less than the slack", 96, 32, false, 96 - (Slack - 16), true, 96, 0},
      {"shrink by the slack", 96, 32, false, 96 - Slack, true, 96 - Slack, 16},
      {"shrink next to a free block", 96, 64, true, 80, true, 80, 96 + 64 + Hdr - 80 - Hdr},
      {"same rounded size", 96, 32, false, 90, true, 96, 0},
      {"grow into all of the free next", 32, 64, true, 32 + 64 + Hdr, true, 32 + 64 + Hdr, 0},
      {"grow into part of the free next", 32, 64, true, 48, true, 48, 32 + 64 + Hdr - 48 - Hdr},
      {"grow leaving too little to split", 32, 64, true, 112, true, 32 + 64 + Hdr, 0},
      {"grow past the free next", 32, 64, true, 32 + 64 + Hdr + 16, false, 32 + 64 + Hdr + 16, 0},
      {"grow with an allocated next", 32, 64, false, 48, false, 48, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Heap heap;
    // Made as an array block so that the flags tell the outcomes apart: resizing in place keeps
    // BlockArray, while a move yields a new plain block.
    void *a = heap.allocBlock(c.a, true);
    void *b = heap.allocBlock(c.b, false);
    void *guard = heap.allocBlock(16, false);
    if (c.freeB)
      heap.freeBlock(b);
    fill(a, c.a, 0x31);

    void *p = heap.reallocBlock(c.request, a);
    EXPECT_EQ(p == a, c.inPlace);
    EXPECT_EQ(Heap::blockSize(p), c.blockSize);
    // Only the smaller of the old and new sizes has to survive; bytes gained by growing have no
    // defined contents.
    EXPECT_TRUE(holds(p, std::min<dsize_t>(c.a, c.request), 0x31));
    if (c.inPlace) {
      EXPECT_EQ(Heap::blockFlags(p), U32(Memory::BlockArray)); // flags stay
      // A freed b has been absorbed or has become part of the remainder, so the next fixed block
      // is guard; an allocated b must still be where it was.
      void *after = c.freeB ? guard : b;
      if (c.remainder) {
        void *rest = Heap::nextBlock(p);
        EXPECT_TRUE(isFree(rest));
        EXPECT_EQ(Heap::blockSize(rest), c.remainder);
        EXPECT_EQ(Heap::nextBlock(rest), after);
      } else {
        EXPECT_EQ(Heap::nextBlock(p), after);
      }
    } else {
      EXPECT_EQ(Heap::blockFlags(p), U32(Memory::BlockAllocated));
      EXPECT_TRUE(isFree(a));
    }
    EXPECT_EQ(heap.verify(), nullptr);
  }
}

// With a null block the call is a plain allocation, so 20 bytes round to 32 and the flag is not
// the array one. Size 0 frees the block and returns null.
TEST(Heap, ReallocOfNullAllocatesAndToZeroFrees)
{
  Heap heap;
  void *p = heap.reallocBlock(20, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Heap::blockSize(p), 32u);
  EXPECT_EQ(Heap::blockFlags(p), U32(Memory::BlockAllocated));
  EXPECT_EQ(heap.reallocBlock(0, p), nullptr);
  EXPECT_TRUE(isFree(p));
  EXPECT_EQ(heap.verify(), nullptr);
}

TEST(Heap, CountsAllocations)
{
  Heap heap;
  void *p = heap.allocBlock(16, false);
  heap.allocBlock(16, false);
  heap.allocBlock(0, false); // nothing allocated, nothing counted
  heap.freeBlock(heap.allocBlock(16, false));
  EXPECT_EQ(heap.allocationCount(), 3u);
  // The second block stands right behind p, so p has no room to grow where it is.
  heap.reallocBlock(4096, p); // moves: one more allocation
  EXPECT_EQ(heap.allocationCount(), 4u);
}

namespace {
// The break routine takes no arguments, so it reports through these globals. gAllocationsDone is
// also the loop counter of the test and therefore holds the number of finished allocations when
// the routine runs.
S32 gBreaksSeen = 0;
S32 gAllocationsDone = 0;
S32 gBreakAfter = -1;
void recordBreak()
{
  ++gBreaksSeen;
  gBreakAfter = gAllocationsDone;
}
} // namespace

TEST(Heap, BreakAtNumberBreaksOnThatAllocation)
{
  Platform::DebugBreakRoutine old = Platform::setDebugBreakRoutine(recordBreak);
  Heap heap;
  heap.setBreakAtNumber(3);
  gBreaksSeen = 0;
  for (gAllocationsDone = 0; gAllocationsDone < 6; ++gAllocationsDone)
    heap.allocBlock(16, false);
  // Restored before the checks, so that later tests do not break into recordBreak.
  Platform::setDebugBreakRoutine(old);
  EXPECT_EQ(gBreaksSeen, 1);
  EXPECT_EQ(gBreakAfter, 3); // the fourth allocation (counter value 3)
}

TEST(HeapDeathTest, OversizedRequestEndsTheProcess)
{
  // Each death test statement runs in a child process, so ending it leaves this one alive. The
  // anchors demand that the message is all the child writes to stderr.
  const char *message = "^Error allocating memory\\. Shutting down\\.\n$";
  EXPECT_EXIT(Memory::outOfMemory(), testing::ExitedWithCode(255), message);
  EXPECT_EXIT(
      {
        Heap heap;
        heap.allocBlock(Memory::MaxRequestBytes + 1, false);
      },
      testing::ExitedWithCode(255), message);
  // The low 32 bits of 2^40 are zero. Cut down to a U32, the size would look like 0 and the call
  // would free the block instead of failing.
  EXPECT_EXIT(
      {
        Heap heap;
        heap.reallocBlock(dsize_t(1) << 40, heap.allocBlock(16, false));
      },
      testing::ExitedWithCode(255), message);
}

namespace {

std::vector<std::string> dumpOf(const Heap &heap)
{
  // Has to exist before the dump starts, since it is what collects the lines.
  ConsoleRecorder console;
  heap.dumpFreeMemory();
  return console.lines();
}

} // namespace

TEST(Heap, FreeMemoryDumpReportsSizeClassesAndTreeDepths)
{
  {
    Heap heap;
    // A new heap has no free block, and the minimum depth then prints as 1000.
    EXPECT_EQ(dumpOf(heap), std::vector<std::string>{"Total free blocks: 0  Max Depth: 0  Min Depth: 1000  Average Depth: 0"});
  }
  {
    // Two free 16-byte blocks under the page's tail (just under 8 MB) at the root.
    Heap heap;
    void *b[5];
    // The blocks freed below, 1 and 3, lie between allocated ones, so they stay two separate
    // blocks of 16.
    for (int i = 0; i < 5; ++i)
      b[i] = heap.allocBlock(i == 2 ? 100 : 16, false);
    heap.freeBlock(b[1]);
    heap.freeBlock(b[3]);
    // The average is taken over blocks and not over size lines: (2 + 2 + 1) / 3 = 1.66667. The
    // size of a line is an upper bound, as the tail filed under 8388608 is slightly smaller.
    std::vector<std::string> expected = {
        "Size: 16 - Free blocks: 2  Max Depth: 2  Min Depth: 2  Average Depth: 2",
        "Size: 8388608 - Free blocks: 1  Max Depth: 1  Min Depth: 1  Average Depth: 1",
        "Total free blocks: 3  Max Depth: 2  Min Depth: 1  Average Depth: 1.66667",
    };
    EXPECT_EQ(dumpOf(heap), expected);
  }
  {
    // Free blocks above 8 MB are neither listed nor counted.
    Heap heap(2 * Memory::MinPageBytes);
    heap.allocBlock(16, false);
    void *p = heap.allocBlock(20, false);
    heap.allocBlock(16, false);
    heap.freeBlock(p);
    // The large tail is left out of the report but still sits at the root, which is why the
    // 32-byte block shows depth 2.
    std::vector<std::string> expected = {
        "Size: 32 - Free blocks: 1  Max Depth: 2  Min Depth: 2  Average Depth: 2",
        "Total free blocks: 1  Max Depth: 2  Min Depth: 2  Average Depth: 2",
    };
    EXPECT_EQ(dumpOf(heap), expected);
  }
}

TEST(Heap, FreeMemoryDumpIsAScriptFunction)
{
  const ConsoleRegistration *reg = ConsoleRegistration::first;
  // A null className marks a plain function, so a method of the same name would not be picked.
  while (reg && !(reg->className == nullptr && std::string(reg->funcName) == "FreeMemoryDump"))
    reg = reg->next;
  ASSERT_NE(reg, nullptr);
  ASSERT_NE(reg->vc, nullptr);
  // The counts include the function name in argv[0], so a minimum and maximum of 1 mean no
  // arguments.
  EXPECT_EQ(reg->mina, 1);
  EXPECT_EQ(reg->maxa, 1);
  EXPECT_STREQ(reg->usage, "");

  ConsoleRecorder console;
  const char *argv[] = {"FreeMemoryDump"};
  reg->vc(nullptr, 1, argv);
  ASSERT_FALSE(console.lines().empty());
  // This dumps the global heap, whose contents depend on what ran before, so only the start of the
  // closing line is fixed.
  EXPECT_EQ(console.lines().back().rfind("Total free blocks: ", 0), 0u);
}

// Random allocations, frees and reallocations checked against a shadow list of
// the live blocks and their contents.
TEST(Heap, RandomTrafficKeepsContentsAndInvariants)
{
  // The seed is enough to recompute the expected bytes, so no copy of the contents is kept.
  struct Live {
    void *ptr;
    dsize_t size;
    U8 seed;
  };
  // With 64 KB pages the larger requests often need a new page; the second round repeats the
  // traffic at the minimum page size.
  for (U32 pageBytes : {U32(64 * 1024), Memory::MinPageBytes}) {
    SCOPED_TRACE(pageBytes);
    Heap heap(pageBytes);
    // A fixed seed for each page size makes the step named in a failure message repeatable.
    std::mt19937 rng(20240611u + pageBytes);
    std::vector<Live> live;
    // Sixty percent of the sizes are up to 128 bytes, 35 percent up to 4096, and the last 5
    // percent up to one and a half pages.
    auto randomSize = [&]() -> dsize_t {
      U32 roll = rng() % 100;
      if (roll < 60)
        return 1 + rng() % 128;
      if (roll < 95)
        return 1 + rng() % 4096;
      return 1 + rng() % (pageBytes + pageBytes / 2); // sometimes larger than a page
    };

    for (U32 step = 0; step < 20000; ++step) {
      U32 op = rng() % 10;
      // Half of the steps allocate, three in ten free and two in ten reallocate, so the number of
      // live blocks tends to grow.
      if (live.empty() || op < 5) {
        Live l{nullptr, randomSize(), static_cast<U8>(rng())};
        l.ptr = heap.allocBlock(l.size, rng() % 2);
        ASSERT_GE(Heap::blockSize(l.ptr), l.size);
        fill(l.ptr, l.size, l.seed);
        live.push_back(l);
      } else if (op < 8) {
        dsize_t i = rng() % live.size();
        ASSERT_TRUE(holds(live[i].ptr, live[i].size, live[i].seed)) << "step " << step;
        heap.freeBlock(live[i].ptr);
        live[i] = live.back();
        live.pop_back();
      } else {
        Live &l = live[rng() % live.size()];
        dsize_t size = randomSize();
        l.ptr = heap.reallocBlock(size, l.ptr);
        // When growing, the whole old pattern must survive. After a shrink, the new end may lie
        // where fill() skipped the middle of a large block, so only the first 4096 bytes are
        // compared: shrinking 20000 to 9000 checks 4096.
        dsize_t kept = size >= l.size ? l.size : std::min(size, PatternEnd);
        ASSERT_TRUE(holds(l.ptr, kept, l.seed)) << "step " << step;
        l.size = size;
        fill(l.ptr, l.size, l.seed);
      }
      if (step % 256 == 0) {
        ASSERT_EQ(heap.verify(), nullptr) << "step " << step;
      }
    }
    ASSERT_EQ(heap.verify(), nullptr);
    for (const Live &l : live) {
      ASSERT_TRUE(holds(l.ptr, l.size, l.seed));
      heap.freeBlock(l.ptr);
    }
    // Everything free: each page is one free block again.
    ASSERT_EQ(heap.verify(), nullptr);
    Heap::FreeStats stats = heap.freeStats();
    // Adds one block header and one page header for each free block. The sum meets pageBytes()
    // only if no page is split: a second free block in a page would count its page header twice.
    EXPECT_EQ(stats.bytes + U64(stats.blocks) * (Hdr + Memory::PageHeaderBytes), heap.pageBytes());
  }
}

TEST(Heap, ThreadsShareOneHeap)
{
  Heap heap(64 * 1024);
  // Allocates in about two of three steps and frees its newest block in the others. Each block
  // carries its own tag, so memory handed to two threads at once would spoil a pattern.
  auto worker = [&heap](U32 seed) {
    std::mt19937 rng(seed);
    std::vector<std::pair<void *, U8>> mine;
    U32 allocations = 0;
    bool intact = true;
    for (U32 i = 0; i < 4000; ++i) {
      if (mine.empty() || rng() % 3) {
        U8 tag = static_cast<U8>(rng());
        void *p = heap.allocBlock(64, false);
        ++allocations;
        fill(p, 64, tag);
        mine.push_back({p, tag});
      } else {
        auto [p, tag] = mine.back();
        mine.pop_back();
        intact = intact && holds(p, 64, tag);
        heap.freeBlock(p);
      }
    }
    for (auto [p, tag] : mine) {
      intact = intact && holds(p, 64, tag);
      heap.freeBlock(p);
    }
    // Zero can stand for damage because an intact run never returns it: the first step finds mine
    // empty and allocates.
    return intact ? allocations : 0;
  };
  // Each thread writes only its own slot, and the slots are read after join(), so no lock is
  // needed. The lambda below copies t because the loop goes on changing it.
  U32 results[4] = {};
  std::vector<std::thread> threads;
  for (U32 t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { results[t] = worker(t + 1); });
  for (std::thread &t : threads)
    t.join();
  U32 total = 0;
  for (U32 allocations : results) {
    EXPECT_NE(allocations, 0u); // zero: a block's contents were overwritten
    total += allocations;
  }
  // An increment lost between threads would leave the heap's counter below this sum.
  EXPECT_EQ(heap.allocationCount(), total);
  EXPECT_EQ(heap.verify(), nullptr);
}

TEST(HeapEntryPoints, MallocReallocAndFree)
{
  EXPECT_EQ(dMalloc(0), nullptr);
  void *p = dMalloc(10);
  ASSERT_NE(p, nullptr);
  fill(p, 10, 5);
  p = dRealloc(p, 5000);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(holds(p, 10, 5));
  EXPECT_EQ(dRealloc(p, 0), nullptr);
  dFree(nullptr);

  // An alignment of 64 is more than the 16 the heap's blocks promise, so new and delete need their
  // aligned forms for this type, both single and array.
  struct alignas(64) Wide {
    U8 bytes[64];
  };
  Wide *one = new Wide;
  Wide *many = new Wide[3];
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(one) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(many) % 64, 0u);
  delete one;
  delete[] many;

  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(setAllocSite(__FILE__, __LINE__), 0);
}

#ifndef KV_HEAP_MALLOC
TEST(HeapEntryPoints, NewAndDeleteUseTheEngineHeap)
{
  int *one = new int(7);
  int *many = new int[4];
  // The language requires a non-null pointer here, while allocBlock(0) returns null, so operator
  // new has to turn zero into a real request.
  char *none = new char[0];
  EXPECT_EQ(Heap::blockFlags(one), U32(Memory::BlockAllocated));
  EXPECT_EQ(Heap::blockFlags(many), U32(Memory::BlockArray));
  ASSERT_NE(none, nullptr);
  // At least the smallest block: a free block left by an earlier case may be
  // taken whole.
  EXPECT_GE(Heap::blockSize(none), 16u);
  void *p = dMalloc(1);
  EXPECT_GE(Heap::blockSize(p), 16u);
  EXPECT_EQ(Heap::blockFlags(p), U32(Memory::BlockAllocated));

  U32 before = Memory::globalHeap().allocationCount();
  // A hundred characters do not fit the string's inline buffer, so building it has to allocate.
  std::string text(100, 'x'); // the library's allocations come here too
  EXPECT_GT(Memory::globalHeap().allocationCount(), before);

  delete one;
  delete[] many;
  delete[] none;
  dFree(p);
  EXPECT_EQ(Memory::globalHeap().verify(), nullptr);
}
#endif
