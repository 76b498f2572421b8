/*
 * Checks the byte formats and the end-of-data rules of the stream classes, mostly on a MemStream
 * over a local array. Writes are compared byte by byte or read back after setting the position to
 * 0, and reads start from hand-made bytes. The later tests look at return value, status and
 * position together, since a transfer can succeed and still leave the status at EOS.
 * ResizeFilterStream is tested as a window onto another stream, and the stream checksum against
 * the one computed over the plain array.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/crc.h"
#include "core/filterStream.h"
#include "core/memStream.h"
#include "core/stringTable.h"

namespace {

std::vector<U8> bytesOf(const std::string &s) { return std::vector<U8>(s.begin(), s.end()); }

} // namespace

TEST(StreamBinary, NumbersAreLittleEndianAtNaturalWidth)
{
  U8 buf[64] = {};
  MemStream out(sizeof(buf), buf);
  // The casts choose the overload and with it the width: 1+1+2+2+4+4+4+1+1 = 20 bytes, the size of
  // the expected array.
  ASSERT_TRUE(out.write(U8(0xAB)));
  ASSERT_TRUE(out.write(S8(-2)));
  ASSERT_TRUE(out.write(U16(0x1234)));
  ASSERT_TRUE(out.write(S16(-2)));
  ASSERT_TRUE(out.write(U32(0x12345678)));
  ASSERT_TRUE(out.write(S32(-2)));
  ASSERT_TRUE(out.write(1.0f));
  ASSERT_TRUE(out.write(true));
  ASSERT_TRUE(out.write(false));
  const U8 expected[] = {0xAB, 0xFE, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12,
                         0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0x01, 0x00};
  ASSERT_EQ(out.getPosition(), sizeof(expected));
  EXPECT_EQ(0, std::memcmp(buf, expected, sizeof(expected)));

  // The cast is needed because MemStream takes a writable buffer; this stream is only read from.
  MemStream in(sizeof(expected), const_cast<U8 *>(expected));
  U8 u8;
  S8 s8;
  U16 u16;
  S16 s16;
  U32 u32;
  S32 s32;
  F32 f32;
  bool b1, b2;
  // The reads must follow the order of the writes, as the data carries no type marks.
  ASSERT_TRUE(in.read(&u8) && in.read(&s8) && in.read(&u16) && in.read(&s16) && in.read(&u32) &&
              in.read(&s32) && in.read(&f32) && in.read(&b1) && in.read(&b2));
  EXPECT_EQ(u8, 0xAB);
  EXPECT_EQ(s8, -2);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(s16, -2);
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(s32, -2);
  EXPECT_EQ(f32, 1.0f);
  EXPECT_TRUE(b1);
  EXPECT_FALSE(b2);
}

TEST(StreamBinary, AnyNonZeroByteReadsAsTrue)
{
  U8 data[] = {7};
  MemStream in(1, data);
  bool b = false;
  ASSERT_TRUE(in.read(&b));
  EXPECT_TRUE(b);
}

TEST(StreamBinary, ShortTransfersFailAndLeaveValuesUntouched)
{
  struct Case {
    const char *name;
    U32 room;
    // Returns true when the operation wrongly succeeds or, in most of the read cases, has changed
    // a value it checks. The expected result is therefore false.
    bool (*op)(Stream &);
  };
  // The room is always too small for the whole value. A pair needs 8 bytes and gets 6, so its
  // first number would fit; it must still stay unchanged.
  const Case cases[] = {
      {"read U32", 3, [](Stream &s) { U32 v = 99; return s.read(&v) || v != 99; }},
      {"read colour", 3, [](Stream &s) { U8 c[4] = {9, 9, 9, 9}; return s.readColorBytes(c) || c[0] != 9; }},
      {"read float colour", 2, [](Stream &s) { F32 c[4] = {}; return s.readColorFloats(c); }},
      {"read pair", 6, [](Stream &s) { U32 a = 1, b = 2; return s.readPair(&a, &b) || a != 1 || b != 2; }},
      {"read vector", 8,
       [](Stream &s) { F32 x = 5, y = 5, z = 5; return streamReadVector3(&s, &x, &y, &z) || x != 5; }},
      {"write colour", 3, [](Stream &s) { const U8 c[4] = {1, 2, 3, 4}; return s.writeColorBytes(c); }},
      {"write pair", 6, [](Stream &s) { return s.writePair(1, 2); }},
      {"write vector", 8, [](Stream &s) { return streamWriteVector3(&s, 1, 2, 3); }},
  };
  for (const Case &c : cases) {
    // The bytes differ from the start values in the lambdas, so a partly stored value would be
    // noticed.
    U8 buf[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    MemStream s(c.room, buf);
    EXPECT_FALSE(c.op(s)) << c.name;
  }
}

TEST(StreamBinary, PairsColoursAndVectorsRoundTrip)
{
  U8 buf[64];
  MemStream s(sizeof(buf), buf);
  const F32 colour[4] = {1.0f, 0.5f, 0.0f, 0.2f};
  ASSERT_TRUE(s.writeColorFloats(colour));
  ASSERT_TRUE(s.writePair(0xDEADBEEF, 7));
  ASSERT_TRUE(streamWriteVector3(&s, 1.5f, -2.0f, 3.25f));
  // A float channel is scaled by 255 and rounded: 0.5 gives 127.5 and is stored as 128, 0.2 gives
  // 51.
  const U8 expectedColour[4] = {255, 128, 0, 51};
  EXPECT_EQ(0, std::memcmp(buf, expectedColour, 4));

  s.setPosition(0);
  F32 c[4];
  U32 a, b;
  F32 x, y, z;
  ASSERT_TRUE(s.readColorFloats(c));
  ASSERT_TRUE(s.readPair(&a, &b));
  ASSERT_TRUE(streamReadVector3(&s, &x, &y, &z));
  // Reading multiplies the byte by about 1/255, so colours do not come back exactly: 0.5 returns
  // as roughly 0.502. The vector values are stored as full floats and do match exactly.
  EXPECT_EQ(c[0], 255 * 0.003921569f);
  EXPECT_EQ(c[1], 128 * 0.003921569f);
  EXPECT_EQ(c[2], 0.0f);
  EXPECT_EQ(a, 0xDEADBEEFu);
  EXPECT_EQ(b, 7u);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(y, -2.0f);
  EXPECT_EQ(z, 3.25f);
}

TEST(StreamStrings, ShortStringsCarryOneLengthByteAndAreCut)
{
  struct Case {
    const char *text;
    S32 maxLen;
    U32 expectedLen;
  };
  const std::string longText(300, 'x');
  // A null text is written like an empty one. The 300 characters are cut to 255, the largest
  // length one byte can hold.
  const Case cases[] = {{nullptr, 255, 0}, {"", 255, 0}, {"hello", 255, 5}, {"hello", 3, 3}, {longText.c_str(), 255, 255}};
  for (const Case &c : cases) {
    U8 buf[512];
    MemStream s(sizeof(buf), buf);
    s.writeString(c.text, c.maxLen);
    EXPECT_EQ(s.getPosition(), 1 + c.expectedLen);
    EXPECT_EQ(buf[0], c.expectedLen);
    s.setPosition(0);
    // Room for 255 characters and the closing zero, which is not stored in the stream but added by
    // the read.
    char out[256];
    std::memset(out, '#', sizeof(out));
    s.readString(out);
    EXPECT_EQ(std::string(out), std::string(c.text ? c.text : "").substr(0, c.expectedLen));
  }
}

TEST(StreamStrings, TruncatedShortStringReadsEmpty)
{
  // The length byte promises 10 characters but only 2 follow. The result is an empty string, not
  // the part that was there.
  U8 data[] = {10, 'a', 'b'};
  MemStream s(sizeof(data), data);
  char out[256];
  s.readString(out);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(s.getStatus(), Stream::EOS);
}

TEST(StreamStrings, ReadSTStringInterns)
{
  _StringTable::create();
  U8 buf[32];
  MemStream s(sizeof(buf), buf);
  s.writeString("StreamName");
  s.writeString("streamname");
  s.setPosition(0);
  StringTableEntry a = s.readSTString();
  StringTableEntry b = s.readSTString();
  // The string table ignores case, so the two spellings and this third one all give the same
  // pointer.
  EXPECT_EQ(a, StringTable->insert("STREAMNAME"));
  EXPECT_EQ(a, b);
}

TEST(StreamStrings, LongStringsRespectTheirCap)
{
  U8 buf[64];
  MemStream s(sizeof(buf), buf);
  // Four length bytes plus the text cut to 4 characters make 8 bytes.
  s.writeLongString(4, "abcdefgh");
  EXPECT_EQ(s.getPosition(), 8u);
  s.writeLongString(100, "xyz");
  s.setPosition(0);

  char out[16];
  s.readLongString(10, out);
  EXPECT_STREQ(out, "abcd");
  std::strcpy(out, "keep");
  // A stored length above the cap is an error, not a cut, and the caller's buffer is left alone.
  s.readLongString(2, out); // stored length 3 > 2
  EXPECT_EQ(s.getStatus(), Stream::IOError);
  EXPECT_STREQ(out, "keep");
}

TEST(StreamReadLine, LinesBreakAtLineFeedsAndDropCarriageReturns)
{
  struct Case {
    const char *name;
    std::string input;
    U32 bufferSize;
    std::vector<std::string> lines;
  };
  // A buffer of 4 holds 3 characters and the closing zero. A longer line continues in the next
  // call, while a line end right after an exact fit is consumed with the line, so no empty line
  // follows. A dropped CR takes no room: ab, CR, cd gives abc and then d.
  const Case cases[] = {
      {"leading CRs then CRLF", "\r\r\nabc\r\ndef", 64, {"", "abc", "def"}},
      {"CR inside a line", "a\rb\nc", 64, {"ab", "c"}},
      {"blank lines", "\n\n", 64, {"", ""}},
      {"over-long line keeps the rest", "abcdef\n", 4, {"abc", "def"}},
      {"longer still", "abcdefgh", 4, {"abc", "def", "gh"}},
      {"line that exactly fits", "abc\ndef\n", 4, {"abc", "def"}},
      {"exact fit before CRLF", "abc\r\nd", 4, {"abc", "d"}},
      {"CR at the last position", "ab\rcd\n", 4, {"abc", "d"}},
  };
  for (const Case &c : cases) {
    std::vector<U8> data = bytesOf(c.input);
    MemStream s(static_cast<U32>(data.size()), data.data());
    for (const std::string &expected : c.lines) {
      char line[64];
      s.readLine(line, c.bufferSize);
      EXPECT_EQ(std::string(line), expected) << c.name;
    }
    // All input must be used up by now; one more call then gives an empty line and EOS, which
    // tells it from a real blank line.
    EXPECT_EQ(s.getPosition(), data.size()) << c.name;
    char line[64] = "x";
    s.readLine(line, c.bufferSize);
    EXPECT_STREQ(line, "") << c.name;
    EXPECT_EQ(s.getStatus(), Stream::EOS) << c.name;
  }
}

TEST(StreamReadLine, WriteLineEndsWithCRLF)
{
  U8 buf[16];
  MemStream s(sizeof(buf), buf);
  s.writeLine("hi");
  EXPECT_EQ(s.getPosition(), 4u);
  EXPECT_EQ(0, std::memcmp(buf, "hi\r\n", 4));
}

TEST(MemStreamTest, PositionsAtAndPastTheEnd)
{
  U8 buf[8] = {};
  MemStream s(sizeof(buf), buf);
  // The end itself is a legal position, though the status says EOS. One past it is refused, but
  // the position is still moved there, and transfers from it fail without moving it.
  EXPECT_TRUE(s.setPosition(8));
  EXPECT_EQ(s.getStatus(), Stream::EOS);
  EXPECT_FALSE(s.setPosition(9));
  EXPECT_EQ(s.getStatus(), Stream::UnknownError);
  EXPECT_EQ(s.getPosition(), 9u);
  U8 b;
  EXPECT_FALSE(s.read(&b));
  EXPECT_EQ(s.getPosition(), 9u);
  EXPECT_FALSE(s.write(U8(1)));
  EXPECT_EQ(s.getStatus(), Stream::EOS);
}

TEST(MemStreamTest, TransfersToTheEndAndPastIt)
{
  U8 buf[8] = {};
  MemStream s(sizeof(buf), buf);
  EXPECT_TRUE(s.write(8, "abcdefgh"));
  EXPECT_EQ(s.getStatus(), Stream::EOS); // a write that ends at the end

  s.setPosition(0);
  char out[8];
  EXPECT_TRUE(s.read(8, out));
  // Unlike the write above, a read that ends exactly at the end leaves the status Ok. EOS comes
  // only when more is asked for than is left.
  EXPECT_EQ(s.getStatus(), Stream::Ok);

  s.setPosition(5);
  char tail[8] = {};
  // Only 3 of the 8 bytes are left. They are delivered and the position moves to the end, although
  // the call reports failure.
  EXPECT_FALSE(s.read(8, tail));
  EXPECT_EQ(s.getStatus(), Stream::EOS);
  EXPECT_EQ(std::string(tail, 3), "fgh");
  EXPECT_EQ(s.getPosition(), 8u);

  s.setPosition(6);
  // The write is cut in the same way: W and X land in the last two bytes, Y and Z are lost.
  EXPECT_FALSE(s.write(4, "WXYZ"));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 8), "abcdefWX");
  EXPECT_EQ(s.getStatus(), Stream::EOS);
}

TEST(MemStreamTest, CapabilitiesFollowConstruction)
{
  U8 buf[4] = {1, 2, 3, 4};
  // The two flags allow reading and writing, in that order. A forbidden call fails with
  // IllegalCall and leaves the buffer as it was.
  MemStream readOnly(sizeof(buf), buf, true, false);
  EXPECT_TRUE(readOnly.hasCapability(Stream::StreamRead));
  EXPECT_TRUE(readOnly.hasCapability(Stream::StreamPosition));
  EXPECT_FALSE(readOnly.hasCapability(Stream::StreamWrite));
  EXPECT_FALSE(readOnly.write(U8(9)));
  EXPECT_EQ(readOnly.getStatus(), Stream::IllegalCall);
  EXPECT_EQ(buf[0], 1);

  MemStream writeOnly(sizeof(buf), buf, false, true);
  U8 b;
  EXPECT_FALSE(writeOnly.read(&b));
  EXPECT_EQ(writeOnly.getStatus(), Stream::IllegalCall);
}

TEST(ResizeFilterStreamTest, WindowsMustLieInsideTheInnerStream)
{
  U8 data[10];
  MemStream inner(sizeof(data), data);
  ResizeFilterStream window;
  EXPECT_FALSE(window.setStreamOffset(0, 1)); // nothing attached
  ASSERT_TRUE(window.attachStream(&inner));
  EXPECT_EQ(window.getStatus(), Stream::EOS);
  EXPECT_EQ(window.getStreamSize(), 10u);

  struct Case {
    U32 start, length;
    bool ok;
  };
  // The start must lie before the end and start plus length may not pass it, so {9, 1} fits, while
  // {10, 0} fails even with no length. In the last case the sum wraps to 0 in 32 bits and must
  // still be refused.
  const Case cases[] = {{2, 5, true}, {0, 10, true}, {9, 1, true}, {0, 0, true},
                        {10, 0, false}, {5, 6, false}, {11, 0, false}, {1, 0xFFFFFFFFu, false}};
  for (const Case &c : cases)
    EXPECT_EQ(window.setStreamOffset(c.start, c.length), c.ok) << c.start << "," << c.length;
  ASSERT_TRUE(window.setStreamOffset(0, 0));
  EXPECT_EQ(window.getStatus(), Stream::EOS);
}

TEST(ResizeFilterStreamTest, ReadsTheWindowAndLeavesTheInnerPosition)
{
  U8 data[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  MemStream inner(sizeof(data), data);
  ResizeFilterStream window;
  window.attachStream(&inner);
  ASSERT_TRUE(window.setStreamOffset(2, 5));
  // Parks the inner stream elsewhere: the window reads from its own position and must put the
  // inner one back to 9 each time.
  inner.setPosition(9);

  char out[8] = {};
  ASSERT_TRUE(window.read(3, out));
  EXPECT_EQ(std::string(out, 3), "234");
  EXPECT_EQ(window.getPosition(), 3u);
  EXPECT_EQ(inner.getPosition(), 9u);

  // Past the window: what is left comes, the read fails with EOS.
  char rest[8] = {};
  EXPECT_FALSE(window.read(3, rest));
  EXPECT_EQ(std::string(rest, 2), "56");
  EXPECT_EQ(window.getStatus(), Stream::EOS);
  EXPECT_EQ(inner.getPosition(), 9u);
  EXPECT_FALSE(window.read(1, rest));

  // Moving back inside the window makes it readable again after EOS. Position 4 is the inner byte
  // 2 + 4, the character 6.
  EXPECT_TRUE(window.setPosition(4));
  EXPECT_TRUE(window.read(1, rest));
  EXPECT_EQ(rest[0], '6');
  // The window's end is not a legal position here, unlike in MemStream, yet the position still
  // becomes 5.
  EXPECT_FALSE(window.setPosition(5));
  EXPECT_EQ(window.getPosition(), 5u);
  EXPECT_FALSE(window.write(1, "x"));

  window.detachStream();
  EXPECT_EQ(window.getStatus(), Stream::Closed);
  EXPECT_EQ(window.getPosition(), 0u);
  EXPECT_FALSE(window.read(1, rest));
}

TEST(StreamCrc, WholeStreamFromTheStartInPieces)
{
  std::vector<U8> data(10000);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<U8>(i * 7 + 3);
  MemStream s(static_cast<U32>(data.size()), data.data());
  // Starts in the middle on purpose: the function must go back to 0 itself, or 1234 bytes would be
  // left out of the checksum. It also leaves the stream at 0 for the next reader.
  s.setPosition(1234);
  U32 crc = calculateCrcStream(&s, InitialCRC);
  EXPECT_EQ(crc, calculateCrc(data.data(), static_cast<S32>(data.size()), InitialCRC));
  EXPECT_EQ(s.getPosition(), 0u);
}
