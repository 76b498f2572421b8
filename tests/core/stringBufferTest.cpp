/*
 * Checks a UTF-16 text buffer together with the frame allocator whose marks its UTF-8 conversions
 * must leave unchanged. Most cases build a buffer from UTF-8, edit it and read it back through
 * utf8(), so a single expectation covers both conversion directions as well as the edit. The
 * allocator is shared global state: the fixture starts it before a case and destroys it
 * afterwards. Two cases stay outside the fixture, one because it needs no block at all and one
 * because it needs a tiny block whose limits it can reach.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/frameAllocator.h"
#include "core/stringBuffer.h"
#include "core/unicode.h"

namespace {
// Goes through a 512-byte array, so it suits short texts only: getUTF8 cuts a longer one to fit
// and the comparison would see the cut text.
std::string utf8(const StringBuffer &b)
{
  char out[512];
  b.getUTF8(out, sizeof(out));
  return out;
}

struct StringBufferTest : ::testing::Test {
  void SetUp() override { FrameAllocator::init(3 * 1024 * 1024); }
  void TearDown() override { FrameAllocator::destroy(); }
};
} // namespace

TEST_F(StringBufferTest, ConstructsFromUtf8AndUtf16)
{
  StringBuffer empty;
  EXPECT_EQ(empty.length(), 0u);
  EXPECT_EQ(empty.getChar(0), 0);

  // Lengths count UTF-16 units, not bytes: these 10 bytes of UTF-8 become 7 units.
  StringBuffer text("h\xC3\xA9llo \xE2\x82\xAC");
  EXPECT_EQ(text.length(), 7u);
  EXPECT_EQ(text.getChar(1), 0xE9);
  EXPECT_EQ(text.getChar(6), 0x20AC);
  // Reading at the index equal to the length gives the terminator.
  EXPECT_EQ(text.getChar(7), 0);
  EXPECT_EQ(utf8(text), "h\xC3\xA9llo \xE2\x82\xAC");

  const UTF16 units[] = {'a', 0xE9, 0};
  StringBuffer wide(units);
  EXPECT_EQ(wide.length(), 2u);
  EXPECT_EQ(utf8(wide), "a\xC3\xA9");

  // The casts pick the UTF-16 or the UTF-8 overload; a null pointer of either kind gives an empty
  // text.
  StringBuffer none(static_cast<const UTF16 *>(nullptr));
  EXPECT_EQ(none.length(), 0u);
  none.set(static_cast<const UTF8 *>(nullptr));
  EXPECT_EQ(none.getChar(0), 0);

  StringBuffer copy(text);
  // Emptying the copy must leave the source at 7 units, so the two cannot share storage.
  copy.set("");
  EXPECT_EQ(copy.length(), 0u);
  EXPECT_EQ(text.length(), 7u);
  copy.set(&text);
  EXPECT_EQ(utf8(copy), utf8(text));
  // Source and destination are the same object here, so the old text must not be dropped before it
  // is read.
  copy.set(&copy);
  EXPECT_EQ(utf8(copy), utf8(text));
}

TEST_F(StringBufferTest, Utf8SetGivesTheFrameMemoryBack)
{
  // Makes the mark non-zero, so that a set which emptied the allocator instead of restoring the
  // mark would be noticed.
  FrameAllocator::alloc(3);
  U32 mark = FrameAllocator::getWaterMark();
  StringBuffer b;
  b.set("some text");
  EXPECT_EQ(FrameAllocator::getWaterMark(), mark);
  // A text larger than the whole frame block still converts.
  std::string big(2 * 1024 * 1024, 'x');
  // As UTF-16 this text takes 4 MB, more than the fixture's 3 MB block, although its 2 MB of UTF-8
  // would fit.
  b.set(big.c_str());
  EXPECT_EQ(b.length(), big.size());
  EXPECT_EQ(b.getChar(static_cast<U32>(big.size()) - 1), 'x');
  EXPECT_EQ(FrameAllocator::getWaterMark(), mark);
}

TEST(StringBufferNoFrameBlock, Utf8SetWorksBeforeTheAllocatorStarts)
{
  StringBuffer b("abc");
  EXPECT_EQ(utf8(b), "abc");
  EXPECT_EQ(FrameAllocator::getWaterMark(), 0u);
}

TEST_F(StringBufferTest, CutRemovesAClampedRange)
{
  struct Case {
    const char *text;
    U32 start, count;
    const char *removed, *rest;
  } cases[] = {
      {"hello", 2, 100, "llo", "he"}, {"hello", 0, 2, "he", "llo"}, {"hello", 1, 3, "ell", "ho"},
      {"hello", 0, 5, "hello", ""},   {"hello", 4, 1, "o", "hell"}, {"hello", 5, 1, "", "hello"},
      {"hello", 9, 1, "", "hello"},   {"hello", 2, 0, "", "hello"}, {"", 0, 1, "", ""},
  };
  for (const Case &c : cases) {
    StringBuffer b(c.text);
    // A count past the end is clamped: start 2 with count 100 takes the 3 units left, "llo", and
    // leaves "he". A start at or past the end takes nothing.
    StringBuffer removed = b.cut(c.start, c.count);
    EXPECT_EQ(utf8(removed), c.removed) << c.text << " " << c.start << " " << c.count;
    EXPECT_EQ(removed.getChar(removed.length()), 0);
    EXPECT_EQ(utf8(b), c.rest) << c.text << " " << c.start << " " << c.count;
    EXPECT_EQ(b.length(), std::string(c.rest).size());
  }
}

TEST_F(StringBufferTest, CopyRangeLeavesTheSourceAlone)
{
  struct Case {
    U32 start, count;
    const char *copy;
  } cases[] = {{0, 3, "hel"}, {3, 100, "lo"}, {4, 1, "o"}, {5, 1, ""}, {50, 1, ""}, {1, 0, ""}};
  StringBuffer b("hello");
  for (const Case &c : cases) {
    EXPECT_EQ(utf8(b.copyRange(c.start, c.count)), c.copy) << c.start << " " << c.count;
    EXPECT_EQ(utf8(b), "hello");
  }
}

TEST_F(StringBufferTest, InsertAndAppend)
{
  struct Case {
    const char *text;
    U32 index;
    const char *other, *result;
  } cases[] = {
      {"abc", 0, "XY", "XYabc"}, {"abc", 1, "XY", "aXYbc"}, {"abc", 2, "XY", "abXYc"},
      {"abc", 3, "XY", "abcXY"}, {"abc", 100, "XY", "abcXY"}, {"abc", 1, "", "abc"},
      {"", 0, "XY", "XY"},       {"", 5, "", ""},
  };
  for (const Case &c : cases) {
    StringBuffer b(c.text);
    // An index past the end acts as the end, so inserting at 100 in "abc" appends.
    b.insert(c.index, StringBuffer(c.other));
    EXPECT_EQ(utf8(b), c.result) << c.text << " " << c.index << " " << c.other;
    EXPECT_EQ(b.length(), std::string(c.result).size());
  }

  StringBuffer a("ab");
  a.append(StringBuffer("cd"));
  a.append(StringBuffer());
  EXPECT_EQ(utf8(a), "abcd");
  a.append(a);
  EXPECT_EQ(utf8(a), "abcdabcd");
  // The inserted text is the old content: "a", then "abcdabcd", then the remaining "bcdabcd".
  a.insert(1, a);
  EXPECT_EQ(utf8(a), "aabcdabcdbcdabcd");
  // Long enough to regrow the array several times.
  StringBuffer grow;
  for (int i = 0; i < 100; ++i)
    grow.append(StringBuffer("xyz"));
  EXPECT_EQ(grow.length(), 300u);
  EXPECT_EQ(grow.getChar(300), 0);
}

TEST_F(StringBufferTest, CopiesOutCutToFit)
{
  StringBuffer b("\xE2\x82\xAC\xE2\x82\xAC"); // two three-byte characters
  char out[8];
  // The size counts the terminator and a character is not split: 4 bytes hold one three-byte
  // character, 7 hold two.
  b.getUTF8(out, 4);
  EXPECT_STREQ(out, "\xE2\x82\xAC");
  b.getUTF8(out, 7);
  EXPECT_STREQ(out, "\xE2\x82\xAC\xE2\x82\xAC");

  StringBuffer hello("hello");
  UTF16 wide[32];
  // The size is in units here and again includes the terminator, so 3 leaves room for "he".
  hello.getUTF16(wide, 3);
  EXPECT_EQ(dStrlen16(wide), 2u);
  EXPECT_EQ(wide[1], 'e');
  // A larger room than the text copies the text and its terminator only.
  hello.getUTF16(wide, 32);
  EXPECT_EQ(dStrlen16(wide), 5u);
  EXPECT_EQ(wide[4], 'o');
}

TEST(FrameAllocator, MarksAlignmentAndOverflow)
{
  FrameAllocator::init(64);
  // This is the size of the block, not the peak use: it reads 64 before anything is allocated.
  EXPECT_EQ(FrameAllocator::getHighWaterMark(), 64u);
  U8 *a = static_cast<U8 *>(FrameAllocator::alloc(3));
  U8 *b = static_cast<U8 *>(FrameAllocator::alloc(8));
  // The 3 bytes occupy 8, which keeps the next address a multiple of 8; the mark is then 16.
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
  EXPECT_EQ(FrameAllocator::getWaterMark(), 16u);
  {
    FrameAllocatorMarker marker;
    U8 *inBlock = static_cast<U8 *>(FrameAllocator::alloc(48)); // fills the block exactly
    EXPECT_EQ(inBlock - a, 16);
    // Past the end: heap memory, released with the mark.
    U8 *past = static_cast<U8 *>(FrameAllocator::alloc(1000));
    memset(past, 0xAB, 1000);
    EXPECT_GT(FrameAllocator::getWaterMark(), 64u);
    {
      // Its end may release only what was allocated after it, so the bytes of the outer heap
      // allocation must survive.
      FrameAllocatorMarker inner;
      U8 *more = static_cast<U8 *>(FrameAllocator::alloc(10));
      memset(more, 1, 10);
    }
    EXPECT_EQ(past[999], 0xAB);
  }
  EXPECT_EQ(FrameAllocator::getWaterMark(), 16u);
  FrameAllocator::alloc(5000); // left for destroy to release
  FrameAllocator::destroy();
  EXPECT_EQ(FrameAllocator::getWaterMark(), 0u);
  EXPECT_EQ(FrameAllocator::getHighWaterMark(), 0u);
}
