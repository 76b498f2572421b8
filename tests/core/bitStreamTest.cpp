/*
 * Checks the packet bit stream at the level of single bits: what each write puts in the buffer,
 * how many bits it takes, and what a reader makes of it. A typical test writes through the zeroed
 * buffer helper, compares bit position and bytes with fixed values, then binds a second stream to
 * the same bytes and reads in the same order and with the same widths, since the format carries no
 * field markers. Other tests run past the end, feed in malformed strings, or grow the stream.
 * Stream settings such as the compression point and the previous string have to be set on both
 * ends before the data that depends on them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "core/memStream.h"
#include "math/mMatrix.h"
#include "math/mQuat.h"

// Golden bytes here were worked out bit by bit from the wire format (codes
// from a separate build of the fixed Huffman tree), not read back from the
// stream under test.

namespace {

// The byte position is the bit position rounded up, so a last, partly filled byte is included: 33
// written bits give 5 bytes.
std::vector<U8> bytesOf(const BitStream &s) { return std::vector<U8>(s.getBuffer(), s.getBuffer() + s.getPosition()); }

// A zeroed buffer with a stream over it.
struct Buffer {
  // Members are built in declaration order, so bytes has to stay declared before stream, which
  // takes its data pointer. Resizing the vector afterwards needs a new setBuffer call.
  explicit Buffer(S32 size = 512) : bytes(size, 0), stream(bytes.data(), size) {}
  std::vector<U8> bytes;
  BitStream stream;
};

} // namespace

// ---- bits and integers ---------------------------------------------------------

TEST(BitStreamBits, ValuesGoLeastSignificantBitFirst)
{
  Buffer b;
  b.stream.writeInt(5, 3);
  b.stream.writeInt(1, 1);
  // 5 fills bits 0 to 2 and the 1 lands in bit 3: 5 + 8 = 0x0D.
  EXPECT_EQ(b.bytes[0], 0x0D);
  EXPECT_EQ(b.stream.getBitPosition(), 4);

  BitStream in(b.bytes.data(), 1);
  EXPECT_EQ(in.readInt(3), 5);
  EXPECT_TRUE(in.readFlag());
}

TEST(BitStreamBits, UnalignedWordShiftsEveryByteAndKeepsTheBitsBelow)
{
  Buffer aligned;
  aligned.stream.writeInt(S32(0x89ABCDEF), 32);
  EXPECT_EQ(bytesOf(aligned.stream), (std::vector<U8>{0xEF, 0xCD, 0xAB, 0x89}));

  Buffer b;
  b.bytes.assign(8, 0xFF); // stale bits above the value are cleared
  // The assign cut the vector to 8 bytes, so the stream is bound again to take the new size
  // instead of the 512 it was built with.
  b.stream.setBuffer(b.bytes.data(), 8);
  b.stream.writeInt(0x6, 4);
  b.stream.writeInt(S32(0x89ABCDEF), 32);
  // After the nibble 6, the word's nibbles follow from the lowest, F E D C and so on, giving F6 DE
  // BC 9A. The top nibble 8 ends in byte 4, whose stale upper half becomes 0, while byte 5 was
  // never reached and keeps 0xFF.
  EXPECT_EQ(std::vector<U8>(b.bytes.begin(), b.bytes.begin() + 6),
            (std::vector<U8>{0xF6, 0xDE, 0xBC, 0x9A, 0x08, 0xFF}));

  BitStream in(b.bytes.data(), 8);
  EXPECT_EQ(in.readInt(4), 6);
  EXPECT_EQ(U32(in.readInt(32)), 0x89ABCDEFu);
}

TEST(BitStreamBits, IntegersRoundTripAtEveryWidthAndOffset)
{
  for (S32 offset = 0; offset < 8; offset++) {
    for (S32 n = 1; n <= 32; n++) {
      Buffer b(16);
      b.stream.writeInt(0x5A5, offset);
      const U32 value = 0xDEADBEEFu;
      b.stream.writeInt(S32(value), n);
      // This flag sits directly behind the value, so it reads back true only if writer and reader
      // both moved exactly n bits.
      b.stream.writeFlag(true);
      BitStream in(b.bytes.data(), 16);
      ASSERT_EQ(in.readInt(offset), offset ? S32(0x5A5 & ((1u << offset) - 1)) : 0);
      // Shifting a 32-bit value by 32 is undefined in C++, so the full width gets its own mask.
      const U32 mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
      ASSERT_EQ(U32(in.readInt(n)), value & mask) << "offset " << offset << " width " << n;
      ASSERT_TRUE(in.readFlag()) << "offset " << offset << " width " << n;
    }
  }
}

TEST(BitStreamBits, SignedIntegers)
{
  Buffer b;
  b.stream.writeSignedInt(-5, 4);
  // The sign takes the lowest bit and the magnitude follows: 1 + (5 << 1) = 0x0B. The width
  // includes the sign, so 16 bits reach 32767 either way.
  EXPECT_EQ(b.bytes[0], 0x0B); // sign 1, then 101
  b.stream.writeSignedInt(0, 6);
  EXPECT_EQ(b.stream.getBitPosition(), 10);
  b.stream.writeSignedInt(32767, 16);
  b.stream.writeSignedInt(-32767, 16);

  BitStream in(b.bytes.data(), 512);
  EXPECT_EQ(in.readSignedInt(4), -5);
  EXPECT_EQ(in.readSignedInt(6), 0);
  EXPECT_EQ(in.readSignedInt(16), 32767);
  EXPECT_EQ(in.readSignedInt(16), -32767);
}

TEST(BitStreamBits, RangedIntegersTakeJustEnoughBits)
{
  struct Case {
    U32 min, max, value;
    S32 bits;
  };
  // The width follows from the number of values, max - min + 1: 0..1000 has 1001 values and takes
  // 10 bits, 10..17 has 8 and takes 3, and 5..5 has one and takes none. For 0..0xFFFFFFFF that
  // count is 2^32, which no longer fits in a U32, yet the field must still be 32 bits wide.
  const Case cases[] = {
      {0, 1000, 1000, 10}, {5, 5, 5, 0},      {0, 1, 1, 1},           {10, 17, 13, 3},
      {0, 1024, 1024, 11}, {0, 0x80000000u, 0x80000000u, 32}, {0, 0xFFFFFFFFu, 0xFFFFFFFEu, 32},
  };
  for (const Case &c : cases) {
    Buffer b;
    b.stream.writeRangedU32(c.value, c.min, c.max);
    EXPECT_EQ(b.stream.getBitPosition(), c.bits) << c.min << ".." << c.max;
    BitStream in(b.bytes.data(), 512);
    EXPECT_EQ(in.readRangedU32(c.min, c.max), c.value) << c.min << ".." << c.max;
  }
}

TEST(BitStreamBits, StreamFormsAreTheLittleEndianBytesAtTheBitPosition)
{
  Buffer b;
  b.stream.writeFlag(true);
  EXPECT_TRUE(b.stream.write(U16(0x1234)));
  EXPECT_TRUE(b.stream.write(1.0f));
  EXPECT_EQ(b.stream.getPosition(), 7u); // 49 bits, rounded up
  // The flag shifts everything up by one bit: 0x1234 becomes 0x2468, plus the flag 0x2469, stored
  // as 69 24. 1.0f is 0x3F800000, and shifted it shows up as the 7F.
  EXPECT_EQ(bytesOf(b.stream), (std::vector<U8>{0x69, 0x24, 0x00, 0x00, 0x00, 0x7F, 0x00}));

  BitStream in(b.bytes.data(), 7);
  U16 u = 0;
  F32 f = 0;
  EXPECT_TRUE(in.readFlag());
  EXPECT_TRUE(in.read(&u) && in.read(&f));
  EXPECT_EQ(u, 0x1234);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(in.getRemainingBytes(), 0);
}

// ---- limits ----------------------------------------------------------------------

TEST(BitStreamLimits, TransfersPastALimitMoveNothingAndReportIt)
{
  U8 one = 0;
  BitStream s(&one, 1);
  // Eight flags fill the single byte exactly; reaching the limit is no error, only going past it
  // is.
  for (S32 i = 0; i < 8; i++)
    s.writeFlag(true);
  EXPECT_FALSE(s.getErrorFlag());
  EXPECT_EQ(s.getStatus(), Stream::Ok);
  EXPECT_TRUE(s.writeFlag(true)); // the flag given comes back
  EXPECT_TRUE(s.getErrorFlag());
  EXPECT_EQ(s.getStatus(), Stream::EOS);
  EXPECT_EQ(s.getBitPosition(), 8);
  EXPECT_FALSE(s.readFlag());

  struct Case {
    const char *name;
    bool (*op)(BitStream &);
  };
  // Each entry returns true if something moved that should not have. Most ask for 17 or 32 bits of
  // a 16-bit buffer, so part of the value would fit, and that part must not be transferred either.
  // Operations without a success result are judged by the position or by the value they return.
  const Case cases[] = {
      {"writeBits", [](BitStream &s) { U32 v = ~0u; return s.writeBits(17, &v); }},
      {"write U32", [](BitStream &s) { return s.write(U32(0xFFFFFFFF)); }},
      {"writeInt", [](BitStream &s) { s.writeInt(-1, 17); return s.getBitPosition() != 0; }},
      {"readBits", [](BitStream &s) { U32 v = 0; return s.readBits(17, &v); }},
      {"read U32", [](BitStream &s) { U32 v = 7; return s.read(&v) || v != 7; }},
      {"readInt", [](BitStream &s) { return s.readInt(17) != 0; }},
      {"readFlag", [](BitStream &s) { s.setPosition(2); return s.readFlag(); }},
  };
  for (const Case &c : cases) {
    U8 buf[2] = {0, 0};
    BitStream t(buf, 2);
    EXPECT_FALSE(c.op(t)) << c.name;
    EXPECT_TRUE(t.getErrorFlag()) << c.name;
    EXPECT_EQ(t.getStatus(), Stream::EOS) << c.name;
    EXPECT_EQ(buf[0] | buf[1], 0) << c.name;
    // 16 is the readFlag case, which starts at the end of the buffer; the others start at 0 and
    // must stay there.
    EXPECT_TRUE(t.getBitPosition() == 0 || t.getBitPosition() == 16) << c.name;
  }
}

TEST(BitStreamLimits, ErrorStaysUntilTheBufferIsRebound)
{
  U8 buf[4] = {};
  BitStream s(buf, 4, 1); // 4 bytes to read, 1 to write
  s.writeInt(0xAB, 8);
  s.writeFlag(true);
  EXPECT_TRUE(s.getErrorFlag());
  s.writeInt(0, 1); // later transfers still run their own checks
  EXPECT_TRUE(s.getErrorFlag());
  s.setPosition(0);
  // The read succeeds although the error flag is still up: the flag records an earlier failure and
  // does not block later transfers. The result is 0xAB alone because the writes past the first
  // byte stored nothing.
  EXPECT_EQ(s.readInt(32), 0xAB);
  EXPECT_TRUE(s.getErrorFlag());

  // Binding a buffer without a separate write size gives both directions the full 4 bytes, so the
  // write limit goes from 8 bits to 32.
  s.setBuffer(buf, 4);
  EXPECT_FALSE(s.getErrorFlag());
  EXPECT_EQ(s.getStatus(), Stream::Ok);
  EXPECT_EQ(s.getBitPosition(), 0);
  EXPECT_EQ(s.getWriteLimitBits(), 32);
}

TEST(BitStreamLimits, PositionIsInWholeBytes)
{
  U8 buf[8] = {};
  BitStream s(buf, 8);
  s.writeInt(0, 9);
  // Nine bits count as two bytes, leaving 6 of 8.
  EXPECT_EQ(s.getPosition(), 2u);
  EXPECT_EQ(s.getRemainingBytes(), 6);
  EXPECT_TRUE(s.setPosition(3));
  EXPECT_EQ(s.getBitPosition(), 24);
  // Eight times this byte position does not fit in 32 bits, so it must not wrap round to a bit
  // that can be read.
  EXPECT_TRUE(s.setPosition(0xFFFFFFFF)); // far past the end: every transfer fails
  EXPECT_FALSE(s.readFlag());
  EXPECT_TRUE(s.getErrorFlag());
  EXPECT_EQ(s.getStreamSize(), 8u);
  EXPECT_TRUE(s.hasCapability(Stream::StreamPosition));
}

TEST(BitStreamLimits, PacketStreamIsReboundForEveryPacket)
{
  BitStream *s = BitStream::getPacketStream(100);
  EXPECT_EQ(s->getStreamSize(), 100u);
  EXPECT_EQ(s->getReadLimitBits(), 800);
  // The size given bounds reading only: 100 bytes are 800 bits, while writing may use the whole
  // shared buffer of 0x40000 bytes, or 0x200000 bits.
  EXPECT_EQ(s->getWriteLimitBits(), 0x200000);
  s->setCompressionPoint(Point3F(1, 2, 3));
  s->setPosition(99);
  // One byte is left at position 99, so asking for 16 bits raises the error that the next call has
  // to clear.
  s->readInt(16);
  EXPECT_TRUE(s->getErrorFlag());

  // Both calls hand out the same stream, so a pointer kept from an earlier call sees its state
  // reset. A size of 0 stands for the whole buffer.
  BitStream *again = BitStream::getPacketStream(0);
  EXPECT_EQ(again, s);
  EXPECT_FALSE(again->getErrorFlag());
  EXPECT_EQ(again->getBitPosition(), 0);
  EXPECT_EQ(again->getStreamSize(), 0x40000u);
  // The point equals the compression point set earlier, so had that setting survived, the smallest
  // class, 0, would be written instead of 3.
  again->writeCompressedPoint(Point3F(1, 2, 3), 0.01f);
  EXPECT_EQ(again->getBuffer()[0] & 3, 3); // compression was switched off

  EXPECT_EQ(BitStream::getPacketStream(0x100000)->getStreamSize(), 0x40000u); // held to the buffer
}

// ---- floats, normals, transforms ----------------------------------------------------

TEST(BitStreamFloats, QuantisationTruncates)
{
  struct Case {
    F32 value;
    S32 bits, field;
  };
  // The field is the value times 2^bits - 1, cut down and not rounded: 0.5 * 255 = 127.5 gives
  // 127, and 0.999 * 15 = 14.985 gives 14.
  const Case cases[] = {{1.0f, 8, 255}, {0.5f, 8, 127}, {0.0f, 8, 0}, {0.999f, 4, 14}, {0.25f, 16, 16383}};
  for (const Case &c : cases) {
    Buffer b;
    b.stream.writeFloat(c.value, c.bits);
    EXPECT_EQ(b.stream.getBitPosition(), c.bits);
    BitStream in(b.bytes.data(), 512);
    EXPECT_EQ(in.readInt(c.bits), c.field) << c.value;
    in.setPosition(0);
    EXPECT_FLOAT_EQ(in.readFloat(c.bits), F32(c.field) / F32((1 << c.bits) - 1));
  }

  Buffer s;
  s.stream.writeSignedFloat(-1.0f, 8);
  s.stream.writeSignedFloat(0.0f, 8);
  s.stream.writeSignedFloat(1.0f, 8);
  // The range -1..1 is first mapped to 0..1, so 0 becomes 127.5 and is cut to 127. Zero therefore
  // has no exact code and reads back as about -1/255, hence the tolerance below.
  EXPECT_EQ(bytesOf(s.stream), (std::vector<U8>{0x00, 0x7F, 0xFF}));
  BitStream in(s.bytes.data(), 3);
  EXPECT_FLOAT_EQ(in.readSignedFloat(8), -1.0f);
  EXPECT_NEAR(in.readSignedFloat(8), 0.0f, 1.0f / 255);
  EXPECT_FLOAT_EQ(in.readSignedFloat(8), 1.0f);
}

TEST(BitStreamFloats, NormalVectorsAsTwoAngles)
{
  struct Case {
    Point3F v;
    std::vector<U8> bytes; // heading in 9 bits, then pitch in 8
  };
  // Heading runs from +y towards +x, and both angles are signed floats. For {1, 0, 0} it is a
  // quarter turn, 0.75 * 511 cut to 383 = 0x17F: 7F in the first byte and the ninth bit at the
  // bottom of the second. Pitch 0 is 127, which fills the other seven bits and makes that byte FF.
  // Straight up or down the heading has no meaning and is written as 0.
  const Case cases[] = {
      {{0, 1, 0}, {0xFF, 0xFE, 0x00}},   {{1, 0, 0}, {0x7F, 0xFF, 0x00}}, {{0, -1, 0}, {0xFF, 0xFF, 0x00}},
      {{-1, 0, 0}, {0x7F, 0xFE, 0x00}},  {{0, 0, 1}, {0xFF, 0xFE, 0x01}}, {{0, 0, -1}, {0xFF, 0x00, 0x00}},
      {{0.6f, 0, 0.8f}, {0x7F, 0x95, 0x01}},
  };
  for (const Case &c : cases) {
    Buffer b;
    b.stream.writeNormalVector(c.v, 8);
    EXPECT_EQ(b.stream.getBitPosition(), 17);
    EXPECT_EQ(bytesOf(b.stream), c.bytes) << c.v.x << " " << c.v.y << " " << c.v.z;
    BitStream in(b.bytes.data(), 512);
    Point3F r;
    in.readNormalVector(r, 8);
    EXPECT_NEAR(r.len(), 1.0f, 1e-5f);
    // Truncation can lose up to one step of about 0.7 degrees in each angle; a dot product of
    // 0.9997 allows about 1.4 degrees.
    EXPECT_GT(r.x * c.v.x + r.y * c.v.y + r.z * c.v.z, 0.9997f) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
}

TEST(BitStreamFloats, AffineTransformKeepsTranslationAndRotation)
{
  const EulerF angles[] = {{0, 0, 0}, {0.3f, -1.2f, 2.0f}, {3.0f, 0.1f, -2.9f}, {-1.5f, 1.5f, 3.1f}};
  bool sawNegativeW = false;
  for (const EulerF &e : angles) {
    MatrixF m(e, Point3F(1.5f, -2.0f, 300.25f));
    Buffer b;
    b.stream.writeAffineTransform(m);
    // Three floats of translation, three of the quaternion and one bit for the sign of w. A unit
    // quaternion gives the size of w from x, y and z, but not its sign.
    EXPECT_EQ(b.stream.getBitPosition(), 6 * 32 + 1);
    const QuatF q = QuatF(m).normalize();
    sawNegativeW |= q.w < 0.0f;
    EXPECT_EQ((b.bytes[24] & 1) != 0, q.w < 0.0f);

    BitStream in(b.bytes.data(), 512);
    MatrixF r(true);
    in.readAffineTransform(r);
    for (S32 i = 0; i < 16; i++)
      EXPECT_NEAR(r.m[i], m.m[i], 1e-5f) << "element " << i;
  }
  // Without an angle that yields a negative w, the sign bit would go untested.
  EXPECT_TRUE(sawNegativeW);

  // Translation then quaternion x, y, z as raw floats.
  Buffer b;
  MatrixF id(true);
  id.setPosition(Point3F(1, 2, 3));
  b.stream.writeAffineTransform(id);
  EXPECT_EQ(bytesOf(b.stream), (std::vector<U8>{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40,
                                                0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}));
}

// ---- compressed points --------------------------------------------------------------

TEST(BitStreamPoints, SizeClassesAndGoldenBytes)
{
  struct Case {
    const char *name;
    bool compression;
    Point3F p;
    S32 bits;
    std::vector<U8> bytes;
  };
  // Offsets from the origin are divided by the scale and sent as three signed integers of 16, 18
  // or 20 bits behind a 2-bit class. In the first case the offset (1, -2.5, 0.25) becomes 100,
  // -250 and 25, for 2 + 3 * 16 = 50 bits. In the fourth, 10000 / 0.01 is a million, too much for
  // 19 magnitude bits, so class 3 sends the absolute coordinates as floats.
  const Case cases[] = {
      {"class 0", true, {11.0f, 17.5f, 30.25f}, 50, {0x20, 0x03, 0xD4, 0x07, 0xC8, 0x00, 0x00}},
      {"class 1", true, {510.0f, 20.0f, 30.0f}, 56, {0x81, 0x1A, 0x06, 0x00, 0x00, 0x00, 0x00}},
      {"class 2", true, {10.0f, -1980.0f, 30.0f}, 62, {0x02, 0x00, 0x40, 0xA0, 0x86, 0x01, 0x00, 0x00}},
      {"class 3", true, {10010.0f, 20.0f, 30.0f}, 98,
       {0x03, 0xA0, 0x71, 0x18, 0x01, 0x00, 0x80, 0x06, 0x01, 0x00, 0xC0, 0x07, 0x01}},
      {"off", false, {1.5f, -2.25f, 1e6f}, 98,
       {0x03, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x40, 0x00, 0x03, 0x90, 0xD0, 0x25, 0x01}},
  };
  const Point3F origin(10, 20, 30);
  for (const Case &c : cases) {
    Buffer b;
    if (c.compression)
      b.stream.setCompressionPoint(origin);
    b.stream.writeCompressedPoint(c.p, 0.01f);
    EXPECT_EQ(b.stream.getBitPosition(), c.bits) << c.name;
    EXPECT_EQ(bytesOf(b.stream), c.bytes) << c.name;

    BitStream in(b.bytes.data(), 512);
    // The reader gets the origin even when the writer had none: the class in the data decides, and
    // class 3 must not have the origin added.
    in.setCompressionPoint(origin);
    Point3F r;
    in.readCompressedPoint(r, 0.01f);
    EXPECT_NEAR(r.x, c.p.x, 0.01f) << c.name;
    EXPECT_NEAR(r.y, c.p.y, 0.01f) << c.name;
    EXPECT_NEAR(r.z, c.p.z, 0.01f) << c.name;
    if (!c.compression) {
      EXPECT_EQ(r, c.p) << c.name; // absolute floats come back exactly
    }
  }
}

TEST(BitStreamPoints, ClassFollowsDistanceOverScale)
{
  const struct {
    F32 scale;
    S32 sizeClass;
  } cases[] = {{0.01f, 0}, {0.001f, 1}, {0.0002f, 2}, {0.0001f, 3}};
  for (const auto &c : cases) {
    Buffer b;
    b.stream.setCompressionPoint(Point3F(5, 5, 5));
    b.stream.writeCompressedPoint(Point3F(105, 5, 5), c.scale); // 100 units away
    EXPECT_EQ(b.bytes[0] & 3, c.sizeClass) << c.scale;
  }
}

// ---- strings ------------------------------------------------------------------------

TEST(BitStreamStrings, HuffmanAndRawGoldenBytes)
{
  struct Case {
    const char *name;
    std::string text;
    S32 bits;
    std::vector<U8> bytes;
  };
  // Every string here starts with a coding flag and an 8-bit length. Huffman codes are used only
  // if they take fewer bits than 8 per character: byte 255 with two e takes 15 + 4 + 4 = 23 bits
  // against 24, so it is coded, with 9 + 23 = 32 bits in all.
  const Case cases[] = {
      // flag 1, length 5, 24 code bits
      {"hello", "hello", 33, {0x0B, 0xE6, 0x1F, 0x43, 0x01}},
      {"empty", "", 9, {0x00, 0x00}},
      // A has an 8-bit code: no gain, so raw
      {"raw", "A", 17, {0x02, 0x82, 0x00}},
      // e is 1111, A is 8 bits
      {"eeeeA", "eeeeA", 33, {0x0B, 0xFE, 0xFF, 0x3B, 0x01}},
      // byte 255 takes 15 bits, e 4
      {"byte 255", "\xff"
                   "ee",
       32, {0x07, 0x1C, 0x64, 0xFF}},
      {"sentence", "The quick brown fox", 116,
       {0x27, 0xD6, 0xF3, 0x5F, 0x64, 0xF3, 0x8C, 0x27, 0xB7, 0x33, 0x2D, 0xE8, 0x36, 0x75, 0x02}},
  };
  for (const Case &c : cases) {
    Buffer b;
    b.stream.writeString(c.text.c_str());
    EXPECT_EQ(b.stream.getBitPosition(), c.bits) << c.name;
    EXPECT_EQ(bytesOf(b.stream), c.bytes) << c.name;

    BitStream in(b.bytes.data(), 512);
    char out[256];
    in.readString(out);
    EXPECT_EQ(std::string(out), c.text) << c.name;
    EXPECT_FALSE(in.getErrorFlag()) << c.name;
  }

  // A null pointer is written just like the empty string, so the reader cannot tell them apart.
  Buffer null;
  null.stream.writeString(nullptr);
  EXPECT_EQ(null.stream.getBitPosition(), 9);
  EXPECT_EQ(bytesOf(null.stream), (std::vector<U8>{0x00, 0x00}));
}

TEST(BitStreamStrings, EveryByteValueRoundTrips)
{
  std::string all;
  // Zero is left out because it ends a C string. The other 255 values also make the longest string
  // the 8-bit length can describe.
  for (S32 c = 1; c < 256; c++)
    all += char(c);
  Buffer b(1024);
  b.stream.writeString(all.c_str());
  // A second string shows that the first one was consumed to its exact last bit.
  b.stream.writeString("a long enough sentence for the huffman path");
  BitStream in(b.bytes.data(), 1024);
  char out[256];
  in.readString(out);
  EXPECT_EQ(std::string(out), all);
  in.readString(out);
  EXPECT_EQ(std::string(out), "a long enough sentence for the huffman path");
}

TEST(BitStreamStrings, LengthIsHeldToMaxLen)
{
  const std::string longText(300, 'e');
  // The limit works on the writing side: 300 characters are cut to 255, maxLen 3 keeps abc, and a
  // maxLen beyond the text adds nothing.
  Buffer b(1024);
  b.stream.writeString(longText.c_str());
  b.stream.writeString("abcdef", 3);
  b.stream.writeString("abcdef", 1000);
  BitStream in(b.bytes.data(), 1024);
  char out[256];
  in.readString(out);
  EXPECT_EQ(std::string(out), std::string(255, 'e'));
  in.readString(out);
  EXPECT_EQ(std::string(out), "abc");
  in.readString(out);
  EXPECT_EQ(std::string(out), "abcdef");
}

TEST(BitStreamStrings, PrefixCompressionAgainstThePreviousString)
{
  // Each end keeps its own copy of the previous string, and both must start out equal. Writing and
  // reading replace the copy with the new string, so every string must be read, in order, or later
  // prefixes are taken from the wrong text.
  char writerPrev[256] = "playerName", readerPrev[256] = "playerName";
  Buffer b;
  b.stream.setStringBuffer(writerPrev);
  b.stream.writeString("playerNumber");
  // flag 1, shared count 7, then umber
  EXPECT_EQ(b.stream.getBitPosition(), 43);
  EXPECT_EQ(bytesOf(b.stream), (std::vector<U8>{0x0F, 0x16, 0x78, 0xB4, 0x7B, 0x03}));
  EXPECT_STREQ(writerPrev, "playerNumber");

  // Two shared characters are not worth a count.
  Buffer s;
  char shortPrev[256] = "pa";
  s.stream.setStringBuffer(shortPrev);
  s.stream.writeString("pat");
  // With a string buffer set, a prefix flag comes first, here 0. Then come the coding flag 1 and
  // the length 3: 2 + (3 << 2) = 0x0E.
  EXPECT_EQ(bytesOf(s.stream), (std::vector<U8>{0x0E, 0xD4, 0x09}));

  BitStream in(b.bytes.data(), 512);
  in.setStringBuffer(readerPrev);
  char out[256];
  in.readString(out);
  EXPECT_STREQ(out, "playerNumber");
  EXPECT_STREQ(readerPrev, "playerNumber");
}

TEST(BitStreamStrings, SequenceOfStringsWithPrefixesRoundTrips)
{
  // The empty and null strings in the middle must leave both copies of the previous string in
  // step, or the names after them would come out wrong.
  const char *texts[] = {"$Pref::Player::Name", "$Pref::Player::Team", "$Pref::Server::Name", "", nullptr,
                         "$Pref::Server::Port", "x"};
  char wPrev[256] = "", rPrev[256] = "";
  Buffer b(2048);
  b.stream.setStringBuffer(wPrev);
  for (const char *t : texts)
    b.stream.writeString(t);
  BitStream in(b.bytes.data(), 2048);
  in.setStringBuffer(rPrev);
  for (const char *t : texts) {
    char out[256];
    in.readString(out);
    EXPECT_STREQ(out, t ? t : "");
  }
  EXPECT_FALSE(in.getErrorFlag());
}

TEST(BitStreamStrings, BadPeerPrefixOrLengthYieldsTheEmptyString)
{
  struct Case {
    const char *name;
    std::string previous;
    S32 shared;          // the count the peer claims
    std::string rest;    // sent raw after it
  };
  // The shared count must not exceed the previous string, and count plus rest must stay within
  // 255: 200 + 100 is too much, and 255 + 1 is the first total that leaves no room for the
  // terminator in a 256-byte buffer.
  const Case cases[] = {
      {"prefix longer than the previous string", "abc", 10, "x"},
      {"total above 255", std::string(200, 'p'), 200, std::string(100, 'q')},
      {"total 256", std::string(255, 'p'), 255, "q"},
  };
  for (const Case &c : cases) {
    // Handmade: prefix flag, count, raw flag, length, bytes.
    Buffer b(1024);
    b.stream.writeFlag(true);
    b.stream.writeInt(c.shared, 8);
    b.stream.writeFlag(false);
    b.stream.writeInt(S32(c.rest.size()), 8);
    b.stream.write(U32(c.rest.size()), c.rest.data());

    // The output starts full of z, so an empty result proves that the reader wrote the terminator.
    std::vector<char> prev(256, 0), out(256, 'z');
    c.previous.copy(prev.data(), c.previous.size());
    BitStream in(b.bytes.data(), 1024);
    in.setStringBuffer(prev.data());
    in.readString(out.data());
    EXPECT_TRUE(in.getErrorFlag()) << c.name;
    EXPECT_EQ(in.getStatus(), Stream::EOS) << c.name;
    EXPECT_STREQ(out.data(), "") << c.name;
    // A rejected string must not replace the previous one.
    EXPECT_EQ(std::string(prev.data()), c.previous) << c.name;
  }
}

TEST(BitStreamStrings, TruncatedStringIsEmptyWithTheErrorSet)
{
  const char *texts[] = {"a truncated sentence", "AB"}; // coded and raw
  for (const char *text : texts) {
    Buffer b;
    b.stream.writeString(text);
    const S32 bits = b.stream.getBitPosition();
    // Tries every whole-byte size too short for the string, from no bytes at all, so the cut falls
    // in the flag and length as well as in the text.
    for (S32 size = 0; size * 8 < bits; size++) {
      BitStream in(b.bytes.data(), size);
      char out[256] = "stale";
      in.readString(out);
      EXPECT_STREQ(out, "") << text << " in " << size << " bytes";
      EXPECT_TRUE(in.getErrorFlag()) << text << " in " << size << " bytes";
    }
  }
}

// ---- growing streams --------------------------------------------------------------------

TEST(BitStreamGrowth, InfiniteStreamTakesEveryWrite)
{
  InfiniteBitStream s;
  EXPECT_EQ(s.getStreamSize(), 3000u);
  // 10000 words are 40000 bytes, far beyond the initial 3000, so the buffer has to grow
  // repeatedly. The odd multiplier gives every word a different value, so a lost or repeated block
  // would show.
  for (U32 i = 0; i < 10000; i++)
    s.writeInt(S32(i * 2654435761u), 32);
  EXPECT_EQ(s.getPosition(), 40000u);
  EXPECT_FALSE(s.getErrorFlag());

  std::vector<U8> copy(50000, 0xEE);
  MemStream out(U32(copy.size()), copy.data());
  s.writeToStream(out);
  EXPECT_EQ(out.getPosition(), 40000u);
  // Only the written bytes go out, not the spare room behind them.
  EXPECT_EQ(copy[40000], 0xEE);
  BitStream in(copy.data(), 40000);
  for (U32 i = 0; i < 10000; i++)
    ASSERT_EQ(U32(in.readInt(32)), i * 2654435761u) << i;

  s.compact();
  // Compacting leaves 3000 bytes of room behind the 40000 in use.
  EXPECT_EQ(s.getStreamSize(), 43000u);
  s.reset();
  EXPECT_EQ(s.getPosition(), 0u);
  s.writeString("after reset");
  s.setPosition(0);
  char text[256];
  s.readString(text);
  EXPECT_STREQ(text, "after reset");
}

TEST(BitStreamGrowth, ResizeStreamGrowsByTheMarginAndKeepsContent)
{
  ResizeBitStream s(10);
  // Without a second argument the stream starts at twice the margin.
  EXPECT_EQ(s.getStreamSize(), 20u);
  for (S32 i = 0; i < 10; i++)
    s.writeInt(i, 8);
  s.validate(); // 10 left: enough
  EXPECT_EQ(s.getStreamSize(), 20u);
  s.writeInt(10, 8);
  // The new size is 11 + 2 * 10 = 31 bytes.
  s.validate(); // 9 left: grows to position + 2 x margin
  EXPECT_EQ(s.getStreamSize(), 31u);
  EXPECT_EQ(s.getWriteLimitBits(), 31 * 8);
  s.setPosition(0);
  for (S32 i = 0; i < 11; i++)
    EXPECT_EQ(s.readInt(8), i);

  // The second argument sets the starting size itself, 4 bytes instead of 20.
  ResizeBitStream fixed(10, 4);
  EXPECT_EQ(fixed.getStreamSize(), 4u);
  fixed.writeInt(0, 32);
  fixed.writeFlag(true);
  EXPECT_TRUE(fixed.getErrorFlag()); // only validate grows it
}
