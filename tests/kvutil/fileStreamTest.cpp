/*
 * Checks the file stream's byte layout, position count and good or bad state against real files in
 * the test's temporary directory. Most tests put the stream on one side only: it writes and
 * ReadBytes looks at the result, or WriteBytes lays down exact bytes and the stream reads them.
 * The round trip uses a stream for both. A writing stream has to be closed or destroyed before the
 * file is read back, as bytes may still sit in its buffer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platformHeap.h"
#include "platform/platformMemory.h"
#include "src/kvg/FileStream.h"

using KVG::FileStream;
using KVG::KVString;
using KVG::KVWString;

namespace {

std::string TempPath(const char *name) { return ::testing::TempDir() + "kvutil_" + name; }

// A file that can't be opened gives an empty vector, so the failure shows up as a byte mismatch in
// the caller.
std::vector<U8> ReadBytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<U8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening truncates the file, so cases sharing one name don't see each other's bytes, and the
// destructor flushes before the caller opens the path. An empty vector makes an empty file.
void WriteBytes(const std::string &path, const std::vector<U8> &bytes)
{
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(FileStream, WritesLittleEndianForms)
{
  struct Case {
    const char *name;
    // A plain function pointer, so the lambdas in the table can't capture and get the stream as
    // their argument.
    void (*write)(FileStream &);
    // Bytes written so far. "abc" takes 3 + 1 for its zero and the int 4, giving 8. A wide
    // string's count includes its final zero: u"ab" stores 3, then three 2-byte units, 4 + 6 = 10.
    S32 position;
    std::vector<U8> bytes;
  } cases[] = {
      {"string then int", [](FileStream &f) { f.WriteString("abc"); f.WriteInt(7); }, 8,
       {0x61, 0x62, 0x63, 0x00, 0x07, 0x00, 0x00, 0x00}},
      {"wide string", [](FileStream &f) { f.WriteWString(KVWString(u"ab")); }, 10,
       {0x03, 0x00, 0x00, 0x00, 0x61, 0x00, 0x62, 0x00, 0x00, 0x00}},
      {"negative int", [](FileStream &f) { f.WriteInt(-2); }, 4, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"byte and raw", [](FileStream &f) { f.WriteByte(0xAB); f.WriteRaw("\x01\x02", 2); }, 3, {0xAB, 0x01, 0x02}},
      {"empty string", [](FileStream &f) { f.WriteString(""); }, 1, {0x00}},
      {"wide character above 255", [](FileStream &f) { f.WriteWString(KVWString(u"\u0141")); }, 8,
       {0x02, 0x00, 0x00, 0x00, 0x41, 0x01, 0x00, 0x00}},
  };
  for (const Case &c : cases) {
    std::string path = TempPath("forms.bin");
    FileStream out(path.c_str(), FileStream::Write);
    ASSERT_TRUE(out.IsGood()) << c.name;
    c.write(out);
    EXPECT_EQ(out.GetPosition(), c.position) << c.name;
    // Must come before ReadBytes, which opens the same path separately.
    EXPECT_TRUE(out.Close()) << c.name;
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.name;
  }
}

TEST(FileStream, RoundTripsEveryForm)
{
  std::string path = TempPath("roundtrip.bin");
  F32 pi = 3.14159f;
  S32 piBits;
  // The float goes out as its bit pattern through WriteInt and comes back through ReadFloat, so
  // both must use the same 4-byte layout.
  std::memcpy(&piBits, &pi, 4);
  {
    FileStream out(path.c_str(), FileStream::Write);
    out.WriteByte(200);
    out.WriteInt(S32_MIN);
    out.WriteInt(piBits);
    out.WriteString("profile name");
    out.WriteWString(KVWString(u"wide \u00e9\u0141"));
    out.WriteRaw("raw!", 4);
    out.WriteString("");
  }
  FileStream in(path.c_str(), FileStream::Read);
  EXPECT_EQ(in.ReadByte(), 200);
  EXPECT_EQ(in.ReadInt(), S32_MIN);
  EXPECT_EQ(in.ReadFloat(), pi);
  EXPECT_STREQ(in.ReadString().CStr(), "profile name");
  EXPECT_TRUE(in.ReadWString() == KVWString(u"wide \u00e9\u0141"));
  // The fifth byte stays 0 and ends the text, because ReadRaw delivers just the 4 bytes asked for.
  char raw[5] = {};
  in.ReadRaw(raw, 4);
  EXPECT_STREQ(raw, "raw!");
  EXPECT_STREQ(in.ReadString().CStr(), "");
  EXPECT_TRUE(in.IsGood());
  // The wide text has 7 characters plus its zero, hence 8 units after the 4-byte count. The whole
  // sum is 47.
  EXPECT_EQ(in.GetPosition(), 1 + 4 + 4 + 13 + (4 + 2 * 8) + 4 + 1);
}

// 0xFF ends a string just as 0 does and is consumed, so the first read stops at 3 and the next one
// starts at 'c'.
TEST(FileStream, ReadStringStopsAtByteFF)
{
  std::string path = TempPath("ff.bin");
  WriteBytes(path, {'a', 'b', 0xFF, 'c', 'd', 0x00});
  FileStream in(path.c_str(), FileStream::Read);
  EXPECT_STREQ(in.ReadString().CStr(), "ab");
  EXPECT_EQ(in.GetPosition(), 3);
  EXPECT_STREQ(in.ReadString().CStr(), "cd");
  EXPECT_EQ(in.GetPosition(), 6);
  EXPECT_TRUE(in.IsGood());
}

// The count decides how far the stream moves, not the text: 4 units take 4 + 8 = 12 bytes although
// the text is only "a". The next read must therefore find 'z'.
TEST(FileStream, WideStringTextEndsAtItsFirstZero)
{
  std::string path = TempPath("wz.bin");
  WriteBytes(path, {0x04, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0, 'z', 0});
  FileStream in(path.c_str(), FileStream::Read);
  EXPECT_TRUE(in.ReadWString() == "a");
  EXPECT_EQ(in.GetPosition(), 12);
  EXPECT_EQ(in.ReadByte(), 'z');
}

TEST(FileStream, ShortReadsGiveZerosAndTurnTheStreamBad)
{
  struct Case {
    const char *name;
    std::vector<U8> bytes;
    void (*read)(FileStream &);
    // The position advances by what was asked for, not by what the file had: an int with two bytes
    // left still gives 4, and a wide string of 3 units gives 4 + 6 = 10. The huge count wraps in
    // 32 bits to 2. Zero and negative counts stop after the count itself, and zero is refused
    // because a valid count includes the terminator.
    S32 position;
  } cases[] = {
      {"int with two bytes left", {1, 2}, [](FileStream &f) { EXPECT_EQ(f.ReadInt(), 0); }, 4},
      {"float with none left", {}, [](FileStream &f) { EXPECT_EQ(f.ReadFloat(), 0.0f); }, 4},
      {"byte at the end", {}, [](FileStream &f) { EXPECT_EQ(f.ReadByte(), 0); }, 1},
      // The bytes up to the end are the text; the end still turns the stream bad.
      {"string without terminator", {'a', 'b'}, [](FileStream &f) { EXPECT_STREQ(f.ReadString().CStr(), "ab"); }, 3},
      {"empty string at the end", {}, [](FileStream &f) { EXPECT_STREQ(f.ReadString().CStr(), ""); }, 1},
      {"wide string cut short", {3, 0, 0, 0, 'a', 0}, [](FileStream &f) { EXPECT_EQ(f.ReadWString().Length(), 0); },
       10},
      {"wide string count missing", {3, 0}, [](FileStream &f) { EXPECT_EQ(f.ReadWString().Length(), 0); }, 4},
      // A count from a damaged file: no allocation beyond what the file holds.
      {"wide string huge count", {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0},
       [](FileStream &f) { EXPECT_EQ(f.ReadWString().Length(), 0); }, static_cast<S32>(4u + 2u * 0x7FFFFFFFu)},
      {"wide string zero count", {0, 0, 0, 0, 'a', 0}, [](FileStream &f) { EXPECT_EQ(f.ReadWString().Length(), 0); },
       4},
      {"wide string negative count", {0xFE, 0xFF, 0xFF, 0xFF},
       [](FileStream &f) { EXPECT_EQ(f.ReadWString().Length(), 0); }, 4},
      {"raw block past the end", {1, 2, 3}, [](FileStream &f) {
         U8 buffer[8] = {};
         f.ReadRaw(buffer, 8);
       }, 8},
  };
  for (const Case &c : cases) {
    std::string path = TempPath("short.bin");
    WriteBytes(path, c.bytes);
    FileStream in(path.c_str(), FileStream::Read);
    // Even an empty file opens good; it is the read that turns the stream bad.
    ASSERT_TRUE(in.IsGood()) << c.name;
    c.read(in);
    EXPECT_FALSE(in.IsGood()) << c.name;
    EXPECT_EQ(in.GetPosition(), c.position) << c.name;
    // Every later read does nothing.
    EXPECT_EQ(in.ReadInt(), 0) << c.name;
    EXPECT_STREQ(in.ReadString().CStr(), "") << c.name;
    // Unlike the failing read itself, reads on a stream already bad leave the position alone.
    EXPECT_EQ(in.GetPosition(), c.position) << c.name;
  }
}

TEST(FileStream, StreamWithoutFileDoesNothing)
{
  FileStream missing(TempPath("no/such/folder/file.bin").c_str(), FileStream::Read);
  EXPECT_FALSE(missing.IsGood());
  EXPECT_EQ(missing.ReadInt(), 0);
  EXPECT_STREQ(missing.ReadString().CStr(), "");
  missing.WriteInt(5);
  EXPECT_EQ(missing.GetPosition(), 0);
  EXPECT_FALSE(missing.Close());
}

// A call in the wrong mode returns zero or empty text, but unlike a short read it neither moves
// the position nor turns the stream bad.
TEST(FileStream, ReadsAndWritesOnlyInTheirOwnMode)
{
  std::string path = TempPath("mode.bin");
  {
    FileStream out(path.c_str(), FileStream::Write);
    EXPECT_EQ(out.ReadInt(), 0);
    EXPECT_STREQ(out.ReadString().CStr(), "");
    EXPECT_EQ(out.GetPosition(), 0);
    out.WriteInt(1);
    EXPECT_TRUE(out.IsGood());
  }
  FileStream in(path.c_str(), FileStream::Read);
  in.WriteInt(2);
  EXPECT_EQ(in.GetPosition(), 0);
  // Still the first int in the file, since the refused write moved nothing.
  EXPECT_EQ(in.ReadInt(), 1);
  EXPECT_TRUE(in.IsGood());
}

TEST(FileStream, FailedWritesAreReported)
{
  // /dev/full takes the bytes into the buffer and refuses them at the flush.
  FileStream out("/dev/full", FileStream::Write);
  ASSERT_TRUE(out.IsGood());
  out.WriteString("saved game");
  EXPECT_FALSE(out.Close());
}

// A wide-string count that needs more bytes than the file has left is
// refused at once: nothing is allocated for it and nothing is read.
TEST(FileStream, WideStringCountBeyondTheFileAllocatesNothing)
{
  // The process id keeps parallel runs from sharing this file.
  std::string path = TempPath(("bigcount" + std::to_string(getpid()) + ".bin").c_str());
  // As a count this is 0x41414141, over a billion units, so about 2 GB are claimed against the 8
  // MB that follow.
  std::vector<U8> bytes = {0x41, 0x41, 0x41, 0x41};
  bytes.resize(4 + (8u << 20), 'A');
  WriteBytes(path, bytes);
  FileStream in(path.c_str(), FileStream::Read);
  const Memory::Heap &heap = Memory::globalHeap();
  // Taken after the stream is open, so that its own allocations don't count.
  U32 before = heap.allocationCount();
  U64 pagesBefore = heap.pageBytes();
  EXPECT_EQ(in.ReadWString().Length(), 0);
  EXPECT_LE(heap.allocationCount() - before, 2u);
  EXPECT_EQ(heap.pageBytes(), pagesBefore);
  EXPECT_FALSE(in.IsGood());
  std::remove(path.c_str());
}
