/*
 * Pins down the edge values of the power-of-two helpers and the way the bit vector sizes its
 * storage in whole 32-bit words.
 */
#include <gtest/gtest.h>

#include "core/bitOps.h"
#include "core/bitVector.h"

TEST(BitOps, NextPowerOfTwoAndFloorLog2)
{
  // The ends need care: 0 gives 0x80000000, and anything above 0x80000000 gives 0 because 2^32
  // does not fit.
  struct Pow {
    U32 x, next;
  } pows[] = {{0, 0x80000000u}, {1, 1},      {2, 2},        {3, 4},          {5, 8},
              {1000, 1024},     {1024, 1024}, {1025, 2048}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
  for (const Pow &p : pows)
    EXPECT_EQ(nextPowerOfTwo(p.x), p.next) << p.x;

  struct Log {
    U32 x;
    S32 log;
  } logs[] = {{0, -1}, {1, 0}, {2, 1}, {8, 3}, {9, 3}, {1023, 9}, {1024, 10}, {0xFFFFFFFFu, 31}};
  for (const Log &l : logs)
    EXPECT_EQ(floorLog2(l.x), l.log) << l.x;

  // Bit widths of ranged fields: values in [0, n) need this many bits.
  struct Width {
    U32 values;
    S32 bits;
  } widths[] = {{1, 0}, {3, 2}, {15, 4}, {1001, 10}, {4096, 12}, {4097, 13}};
  for (const Width &w : widths)
    EXPECT_EQ(floorLog2(nextPowerOfTwo(w.values)), w.bits) << w.values;
}

TEST(BitVector, SetSizeKeepsWholeWordsAndGrowsOnly)
{
  struct Step {
    U32 bits, byteSize;
    // When false, the pointer must stay the same: 33 bits take two words, and going from 65 down
    // to 8 keeps all 12 bytes.
    bool newStorage;
  } steps[] = {{1, 4, true}, {32, 4, false}, {33, 8, true}, {64, 8, false},
               {65, 12, true}, {8, 12, false}, {200, 28, true}};
  BitVector v;
  EXPECT_EQ(v.getBits(), nullptr);
  EXPECT_EQ(v.getSize(), 0u);
  for (const Step &s : steps) {
    U8 *before = v.getBits();
    v.setSize(s.bits);
    EXPECT_EQ(v.getSize(), s.bits);
    EXPECT_EQ(v.getByteSize(), s.byteSize) << s.bits;
    if (!s.newStorage) {
      EXPECT_EQ(v.getBits(), before) << s.bits;
    }
  }
  // Size 0 is the exception to growing only: it gives the storage up.
  v.setSize(0);
  EXPECT_EQ(v.getBits(), nullptr);
  EXPECT_EQ(v.getByteSize(), 0u);
  EXPECT_EQ(v.getSize(), 0u);

  v.setSize(40);
  for (U32 i = 0; i < 5; ++i)
    v.getBits()[i] = 0;
  v.set(0);
  v.set(9);
  v.set(39);
  v.unset(9);
  EXPECT_TRUE(v.test(0));
  EXPECT_FALSE(v.test(9));
  EXPECT_TRUE(v.test(39));
  // Bit 39 is bit 7 of byte 4.
  EXPECT_EQ(v.getBits()[4], 0x80);
  // Clearing drops the storage rather than zeroing the bits.
  v.clear();
  EXPECT_EQ(v.getBits(), nullptr);
  EXPECT_EQ(v.getSize(), 0u);
  EXPECT_EQ(v.getByteSize(), 0u);
}
