/*
 * Checks the conversions between UTF-8, UTF-16 and single code points for characters up to U+FFFF.
 * The decoders turn malformed input and anything above that range into the replacement character
 * U+FFFD, and report how far they walked so that a caller can continue. The tables fix those
 * results case by case, and two loops then run the whole range through encoding and back. The last
 * cases check that output stays within the given length, which the two string converters count
 * differently.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unicode.h"

namespace {
// Makes the bytes of a failed case readable. The unsigned type matters: a negative char would be
// widened and print as FFFFFFC3 instead of C3. Four bytes hold two digits, the space and the
// terminator.
std::string hex(const std::string &bytes)
{
  std::string out;
  char buf[4];
  for (unsigned char b : bytes) {
    snprintf(buf, sizeof(buf), "%02X ", b);
    out += buf;
  }
  return out;
}
} // namespace

TEST(Utf8Decode, CharactersAndMalformedSequences)
{
  // The empty text still walks 1, over its terminator, so a caller has to stop on code point 0
  // before moving on.
  struct Case {
    const char *bytes;
    UTF32 codePoint;
    U32 walked;
  } cases[] = {
      {"A", 0x41, 1},
      {"", 0, 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xC3\x41", 0xFFFD, 1},             // second byte not a continuation
      {"\xE2\x82", 0xFFFD, 1},             // cut short by the terminator
      {"\xED\xA0\x80", 0xFFFD, 3},         // encoded surrogate: whole sequence used
      {"\xF0\x9F\x98\x80", 0xFFFD, 4},     // above the plane
      {"\xF8\x88\x80\x80\x80", 0xFFFD, 5}, // five-byte form
      {"\xFC\x84\x80\x80\x80\x80", 0xFFFD, 6},
      {"\xC0\x80", 0, 2}, // overlong forms are accepted
      {"\xE0\x80\xAF", 0x2F, 3},
      {"\x80", 0xFFFD, 1}, // not lead bytes
      {"\xBF", 0xFFFD, 1},
      {"\xFE", 0xFFFD, 1},
      {"\xFF", 0xFFFD, 1},
  };
  for (const Case &c : cases) {
    // A value no case expects, so a decoder that left it unset would fail.
    U32 walked = 99;
    EXPECT_EQ(decodeUTF8Char(c.bytes, &walked), c.codePoint) << hex(c.bytes);
    EXPECT_EQ(walked, c.walked) << hex(c.bytes);
  }
}

TEST(Utf16Decode, PairsAndLoneSurrogatesBecomeReplacement)
{
  // Each list ends in 0, which gives the decoder a unit to look at after a lone high surrogate.
  struct Case {
    std::vector<UTF16> units;
    UTF32 codePoint;
    U32 walked;
  } cases[] = {
      {{0x0041, 0}, 0x41, 1},
      {{0x00E9, 0}, 0xE9, 1},
      {{0xFFFF, 0}, 0xFFFF, 1},
      {{0xD83D, 0xDE00, 0}, 0xFFFD, 2}, // a pair lies above the plane
      {{0xDC00, 0}, 0xFFFD, 1},         // lone low unit
      {{0xD800, 0x0041, 0}, 0xFFFD, 1}, // high unit without its low unit
      {{0xDBFF, 0}, 0xFFFD, 1},         // high unit before the terminator
  };
  for (const Case &c : cases) {
    U32 walked = 99;
    EXPECT_EQ(decodeUTF16Char(c.units.data(), &walked), c.codePoint) << std::hex << c.units[0];
    EXPECT_EQ(walked, c.walked) << std::hex << c.units[0];
  }
}

TEST(Utf8Encode, RoundTripsEveryPlaneCharacter)
{
  // Starts at 1 because 0 is the terminator.
  for (UTF32 cp = 1; cp <= 0xFFFF; ++cp) {
    char buf[4] = {};
    U32 n = encodeUTF8Char(cp, buf);
    bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    U32 expectedLength = cp <= 0x7F ? 1 : cp <= 0x7FF ? 2 : 3;
    ASSERT_EQ(n, expectedLength) << std::hex << cp;
    U32 walked = 0;
    // Surrogates are encoded as three bytes like their neighbours, but decoding refuses them while
    // still walking all three.
    ASSERT_EQ(decodeUTF8Char(buf, &walked), surrogate ? 0xFFFDu : cp) << std::hex << cp;
    ASSERT_EQ(walked, n) << std::hex << cp;
  }
  char buf[4] = {};
  // A code point above U+FFFF is encoded as U+FFFD, bytes EF BF BD.
  EXPECT_EQ(encodeUTF8Char(0x1F600, buf), 3u);
  EXPECT_EQ(std::string(buf, 3), "\xEF\xBF\xBD");
}

TEST(Utf8Encode, WholePlaneSurvivesBothConversions)
{
  std::vector<UTF16> units;
  for (UTF32 cp = 1; cp <= 0xFFFF; ++cp)
    if (cp < 0xD800 || cp > 0xDFFF)
      units.push_back(static_cast<UTF16>(cp));
  units.push_back(0);
  U32 count = static_cast<U32>(units.size()) - 1;

  // Three bytes is the longest form. The 4 spare bytes let the last character in, as the converter
  // stops once fewer than 4 remain.
  std::vector<char> utf8(count * 3 + 4, '\x7F');
  U32 bytes = convertUTF16toUTF8(units.data(), utf8.data(), static_cast<U32>(utf8.size()));
  // 127 one-byte, 1920 two-byte and 61440 three-byte characters make 188287 bytes.
  ASSERT_EQ(bytes, 0x7Fu * 1 + (0x7FF - 0x7F) * 2 + (count - 0x7FF) * 3);
  EXPECT_EQ(utf8[bytes], 0);

  std::vector<UTF16> back(count + 1, 0x1234);
  // Here the length does not count the terminator, so the array needs one unit more than is
  // passed.
  ASSERT_EQ(convertUTF8toUTF16(utf8.data(), back.data(), count), count);
  EXPECT_EQ(back, units);
  EXPECT_EQ(dStrlen16(back.data()), count);
}

TEST(Utf8ToUtf16, ReplacesBadBytesAndStopsAtLen)
{
  UTF16 out[8];
  EXPECT_EQ(convertUTF8toUTF16("", out, 4), 0u);
  EXPECT_EQ(out[0], 0);

  // C3 41: the C3 alone is bad, and the 41 decodes next as "A".
  ASSERT_EQ(convertUTF8toUTF16("\xC3\x41\xF0\x9F\x98\x80z", out, 7), 4u);
  EXPECT_EQ(out[0], 0xFFFD);
  EXPECT_EQ(out[1], 'A');
  EXPECT_EQ(out[2], 0xFFFD);
  EXPECT_EQ(out[3], 'z');
  EXPECT_EQ(out[4], 0);

  for (UTF16 &u : out)
    u = 0x1234;
  ASSERT_EQ(convertUTF8toUTF16("h\xC3\xA9llo", out, 3), 3u);
  EXPECT_EQ(out[1], 0xE9);
  // The three units fill the length and the terminator lands just after it; out[4] shows that
  // nothing follows.
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], 0x1234);
}

TEST(Utf16ToUtf8, NeverWritesPastLen)
{
  // A character is written only while 4 bytes are left, enough for the longest form and the
  // terminator. With length 4, "abcd" gives just "a", since 3 bytes remain after it; with length 8
  // all four fit.
  struct Case {
    std::vector<UTF16> units;
    U32 len;
    std::string text; // what lands before the terminator
  } cases[] = {
      {{0x20AC, 0x20AC, 0}, 4, "\xE2\x82\xAC"}, // one three-byte character and the terminator
      {{'a', 'b', 'c', 'd', 0}, 4, "a"},
      {{'a', 'b', 'c', 'd', 0}, 8, "abcd"},
      {{0x20AC, 0x20AC, 0}, 7, "\xE2\x82\xAC\xE2\x82\xAC"},
      {{0xD83D, 0xDE00, 'x', 0}, 16, "\xEF\xBF\xBDx"}, // a pair is one replacement character
      {{0xDC00, 'x', 0}, 16, "\xEF\xBF\xBDx"},
      {{'a', 0}, 3, ""},
      {{'a', 0}, 1, ""},
  };
  for (const Case &c : cases) {
    char out[20];
    // The filler reveals a write at or past the length.
    memset(out, '#', sizeof(out));
    U32 n = convertUTF16toUTF8(c.units.data(), out, c.len);
    EXPECT_EQ(n, c.text.size()) << c.len;
    EXPECT_EQ(std::string(out), c.text) << c.len;
    for (U32 i = c.len; i < sizeof(out); ++i)
      ASSERT_EQ(out[i], '#') << "byte " << i << " written past len " << c.len;
  }
  char untouched = '#';
  // With length 0 not even a terminator is written.
  EXPECT_EQ(convertUTF16toUTF8(std::vector<UTF16>{'a', 0}.data(), &untouched, 0), 0u);
  EXPECT_EQ(untouched, '#');
}
