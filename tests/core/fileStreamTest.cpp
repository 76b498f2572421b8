/*
 * Exercises FileStream on real files in a temporary folder that each test gets for itself. put and
 * get go through the standard library, so FileStream's results are compared with bytes it had no
 * part in, and pattern supplies content that shifts from block to block. Most cases turn on the
 * stream's buffer: reads, writes and seeks around multiples of 8192, and pending writes that must
 * reach the file before the buffer moves on or the stream closes. The others check the status left
 * by short reads, illegal calls and seeks to the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/fileStream.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory per test, removed afterwards.
struct FileStreamFixture : ::testing::Test {
  std::string dir;

  void SetUp() override
  {
    // mkdtemp replaces the six X in place, so it needs this writable string and not a constant.
    std::string pattern = (fs::temp_directory_path() / "kvfilestream-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const char *name) const { return dir + "/" + name; }

  void put(const char *name, const std::string &bytes) const
  {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the test opens it.
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  // Sees only what has been written out; bytes still pending in a FileStream are missing. A file
  // that does not exist gives an empty string.
  std::string get(const char *name) const
  {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// i * 31 alone would repeat every 256 bytes and make all blocks alike. The i / 251 term shifts
// them: with seed 0, byte 0 is 0 but byte 8192 is 32, so a read from the wrong block is noticed.
std::string pattern(size_t n, unsigned seed = 0)
{
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 31 + seed + i / 251) & 0xFF);
  return s;
}

} // namespace

TEST_F(FileStreamFixture, ModesGrantTheirCapabilitiesOnly)
{
  put("data.bin", "abcd");
  FileStream reader;
  ASSERT_TRUE(reader.open(path("data.bin").c_str(), File::Read));
  EXPECT_TRUE(reader.hasCapability(Stream::StreamRead));
  EXPECT_TRUE(reader.hasCapability(Stream::StreamPosition));
  EXPECT_FALSE(reader.write(1, "x"));
  EXPECT_EQ(reader.getStatus(), Stream::IllegalCall);

  FileStream writer;
  ASSERT_TRUE(writer.open(path("out.bin").c_str(), File::Write));
  char c;
  EXPECT_FALSE(writer.read(1, &c));
  EXPECT_EQ(writer.getStatus(), Stream::IllegalCall);

  // Read mode does not create the file, so opening a missing one fails with a status of its own.
  FileStream missing;
  EXPECT_FALSE(missing.open(path("nope.bin").c_str(), File::Read));
  EXPECT_EQ(missing.getStatus(), Stream::IOError);
}

TEST_F(FileStreamFixture, ShortReadsFailWithEOS)
{
  struct Case {
    const char *name;
    U32 fileSize, start, length;
  };
  // Each request goes beyond what is left; in the last case by a single byte, 12001 wanted and
  // 20000 - 8000 = 12000 there.
  const Case cases[] = {
      {"small file, buffered", 4, 0, 10},
      {"rest of a buffered block", 5000, 4990, 20},
      {"crossing a block boundary", 9000, 0, 10000},
      {"from the middle across blocks", 20000, 8000, 12001},
  };
  for (const Case &c : cases) {
    std::string content = pattern(c.fileSize);
    put("f.bin", content);
    FileStream s;
    ASSERT_TRUE(s.open(path("f.bin").c_str(), File::Read)) << c.name;
    ASSERT_TRUE(s.setPosition(c.start)) << c.name;
    std::string got(c.length, '\0');
    EXPECT_FALSE(s.read(c.length, got.data())) << c.name;
    EXPECT_EQ(s.getStatus(), Stream::EOS) << c.name;
    // A failed read still delivers the bytes up to the end of the file.
    EXPECT_EQ(got.substr(0, c.fileSize - c.start), content.substr(c.start)) << c.name;
    char more;
    EXPECT_FALSE(s.read(1, &more)) << c.name;
  }
}

TEST_F(FileStreamFixture, ReadingExactlyToTheEndSucceeds)
{
  put("f.bin", "abcd");
  FileStream s;
  ASSERT_TRUE(s.open(path("f.bin").c_str(), File::Read));
  char out[4];
  EXPECT_TRUE(s.read(4, out));
  // Taking the last byte is no error; EOS comes only with the next read. A seek to the same
  // position does set it, as a later test shows.
  EXPECT_EQ(s.getStatus(), Stream::Ok);
  EXPECT_FALSE(s.read(1, out));
  EXPECT_EQ(s.getStatus(), Stream::EOS);

  EXPECT_TRUE(s.setPosition(3));
  EXPECT_TRUE(s.read(1, out));
  EXPECT_EQ(out[0], 'd');
}

TEST_F(FileStreamFixture, SeekingBackIntoTheBufferAfterEOSReadsAgain)
{
  put("f.bin", "abcd");
  FileStream s;
  ASSERT_TRUE(s.open(path("f.bin").c_str(), File::Read));
  char out[10];
  EXPECT_FALSE(s.read(10, out)); // leaves bytes 0 to 3 buffered
  EXPECT_EQ(s.getStatus(), Stream::EOS);
  for (U32 p : {3u, 0u}) { // the last buffered byte included
    EXPECT_TRUE(s.setPosition(p));
    EXPECT_EQ(s.getStatus(), Stream::Ok);
    ASSERT_TRUE(s.read(1, out));
    EXPECT_EQ(out[0], "abcd"[p]);
  }
}

TEST_F(FileStreamFixture, ReadsInsideAndAcrossBlocks)
{
  const std::string content = pattern(20000, 5);
  put("f.bin", content);
  struct Case {
    U32 start, length;
  };
  // One stream serves all cases, and their order jumps back and forth so that the buffer often
  // holds the wrong block. {8191, 2} straddles a boundary, and {16384, 3616} ends exactly at byte
  // 20000.
  const Case cases[] = {{0, 100},   {8000, 400},   {8191, 1},  {8191, 2},    {8192, 8192},
                        {100, 16000}, {19990, 10}, {0, 8191},  {16384, 3616}, {12000, 1}};
  FileStream s;
  ASSERT_TRUE(s.open(path("f.bin").c_str(), File::Read));
  EXPECT_EQ(s.getStreamSize(), 20000u);
  for (const Case &c : cases) {
    ASSERT_TRUE(s.setPosition(c.start)) << c.start;
    std::string got(c.length, '\0');
    ASSERT_TRUE(s.read(c.length, got.data())) << c.start << "+" << c.length;
    EXPECT_EQ(got, content.substr(c.start, c.length)) << c.start << "+" << c.length;
    EXPECT_EQ(s.getPosition(), c.start + c.length);
  }
  // Consecutive small reads walk over a block boundary.
  ASSERT_TRUE(s.setPosition(8180));
  // The first 12 reads reach 8192, and the remaining 18 come from the next block.
  std::string walked;
  for (int i = 0; i < 30; ++i) {
    char c;
    ASSERT_TRUE(s.read(1, &c));
    walked += c;
  }
  EXPECT_EQ(walked, content.substr(8180, 30));
}

TEST_F(FileStreamFixture, WritesInChunksAcrossBlocks)
{
  // Sizes chosen around the block end: 1 + 7 + 8185 = 8193 goes one byte past it, 8191 + 1 fills
  // it exactly, and 20000 spans more than two blocks in one call.
  const std::vector<std::vector<U32>> chunkings = {
      {1, 7, 8185, 3, 9000, 100}, {8192, 8192, 1}, {8191, 1, 8191, 1}, {20000}, {4096, 4096, 4096, 4096, 4096}};
  for (const std::vector<U32> &chunks : chunkings) {
    U32 total = 0;
    for (U32 n : chunks)
      total += n;
    const std::string content = pattern(total, 11);
    FileStream s;
    // The same file is used each round and has to start empty: the second round writes 16385 bytes
    // over the 17296 of the first, and a leftover tail would fail the comparison.
    ASSERT_TRUE(s.open(path("w.bin").c_str(), File::Write));
    U32 at = 0;
    for (U32 n : chunks) {
      ASSERT_TRUE(s.write(n, content.data() + at));
      at += n;
      EXPECT_EQ(s.getPosition(), at);
      // The size includes bytes that are still in the buffer.
      EXPECT_EQ(s.getStreamSize(), at);
    }
    s.close();
    EXPECT_EQ(get("w.bin"), content) << chunks.size() << " chunks";
  }
}

TEST_F(FileStreamFixture, SeeksInsideAndOutsideTheBufferWithPendingWrites)
{
  // Edited alongside each write, so it holds what the stream must show at that moment, pending
  // bytes included.
  std::string expected = pattern(20000, 3);
  put("rw.bin", expected);
  FileStream s;
  ASSERT_TRUE(s.open(path("rw.bin").c_str(), File::ReadWrite));

  char head[10];
  ASSERT_TRUE(s.read(10, head)); // fills block 0
  ASSERT_TRUE(s.setPosition(5)); // inside the buffer
  ASSERT_TRUE(s.write(3, "XYZ"));
  expected.replace(5, 3, "XYZ");

  // Reading on past the buffer flushes the pending bytes first.
  ASSERT_TRUE(s.setPosition(8190));
  char across[4];
  ASSERT_TRUE(s.read(4, across));
  EXPECT_EQ(std::string(across, 4), expected.substr(8190, 4));

  // Outside the buffer (now holding block 1): a write back in block 0.
  ASSERT_TRUE(s.setPosition(3000));
  ASSERT_TRUE(s.write(4, "WXYZ"));
  expected.replace(3000, 4, "WXYZ");
  ASSERT_TRUE(s.setPosition(4));
  char check[5];
  // Bytes 4 to 8 take in the earlier XYZ with a neighbour on each side, after the buffer has left
  // block 0 and returned.
  ASSERT_TRUE(s.read(5, check));
  EXPECT_EQ(std::string(check, 5), expected.substr(4, 5));
  ASSERT_TRUE(s.setPosition(2999));
  ASSERT_TRUE(s.read(5, check));
  EXPECT_EQ(std::string(check, 5), expected.substr(2999, 5));

  // Writing past the end grows the file; the size counts pending bytes.
  ASSERT_TRUE(s.setPosition(20000));
  EXPECT_EQ(s.getStatus(), Stream::EOS);
  ASSERT_TRUE(s.write(6, "-tail-"));
  expected += "-tail-";
  EXPECT_EQ(s.getStreamSize(), 20006u);
  s.close();
  EXPECT_EQ(get("rw.bin"), expected);
}

TEST_F(FileStreamFixture, PositionAtOrPastTheEndIsAllowedAndLeavesEOS)
{
  put("f.bin", "abcd");
  FileStream s;
  ASSERT_TRUE(s.open(path("f.bin").c_str(), File::Read));
  // 4 is the end itself and 100 lies beyond it. Both seeks succeed, and only the status and the
  // next read show that nothing is there.
  for (U32 p : {4u, 100u}) {
    EXPECT_TRUE(s.setPosition(p));
    EXPECT_EQ(s.getStatus(), Stream::EOS);
    char c;
    EXPECT_FALSE(s.read(1, &c));
  }
  EXPECT_TRUE(s.setPosition(1));
  EXPECT_EQ(s.getStatus(), Stream::Ok);
}

TEST_F(FileStreamFixture, WriteAppendStartsAtZeroWithoutTruncating)
{
  put("log.txt", "hello");
  {
    FileStream s;
    ASSERT_TRUE(s.open(path("log.txt").c_str(), File::WriteAppend));
    EXPECT_EQ(s.getPosition(), 0u);
    // The mode does not move to the end by itself. Without this seek the text would land at
    // position 0, as the second half of the test shows.
    ASSERT_TRUE(s.setPosition(s.getStreamSize()));
    ASSERT_TRUE(s.write(6, " world"));
  }
  EXPECT_EQ(get("log.txt"), "hello world");
  {
    FileStream s;
    ASSERT_TRUE(s.open(path("log.txt").c_str(), File::WriteAppend));
    ASSERT_TRUE(s.write(2, "HE"));
  }
  EXPECT_EQ(get("log.txt"), "HEllo world");
}

TEST_F(FileStreamFixture, ReopeningWritesOutWhatWasPending)
{
  FileStream s;
  ASSERT_TRUE(s.open(path("a.txt").c_str(), File::Write));
  ASSERT_TRUE(s.write(3, "abc"));
  ASSERT_TRUE(s.open(path("b.txt").c_str(), File::Write));
  // The first file was never closed by hand, so the second open must have written out its three
  // bytes.
  EXPECT_EQ(get("a.txt"), "abc");
}

TEST_F(FileStreamFixture, TextLinesOverSeveralBlocks)
{
  std::vector<std::string> lines;
  {
    FileStream out;
    ASSERT_TRUE(out.open(path("lines.txt").c_str(), File::Write));
    for (int i = 0; i < 1500; ++i) {
      lines.push_back("line number " + std::to_string(i));
      out.writeLine(lines.back().c_str());
    }
  }
  // Guards the point of the test: the lines must fill more than two buffers, or none of them would
  // need to cross a block boundary.
  ASSERT_GT(fs::file_size(path("lines.txt")), 2u * FileStream::BUFFER_SIZE);
  FileStream in;
  ASSERT_TRUE(in.open(path("lines.txt").c_str(), File::Read));
  char buf[256];
  for (const std::string &expected : lines) {
    in.readLine(buf, sizeof(buf));
    ASSERT_EQ(std::string(buf), expected);
  }
  // One line more than was written gives an empty string, and EOS tells it from a blank line.
  in.readLine(buf, sizeof(buf));
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(in.getStatus(), Stream::EOS);
}
