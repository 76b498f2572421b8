/*
 * Checks calculateCrc against zlib and over split input, and how DataChunker places allocations in
 * its blocks.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "core/crc.h"
#include "core/dataChunker.h"

TEST(Crc, KnownBuffersMatchZlibBeforeInversion)
{
  const std::string cases[] = {"123456789", "", "a", "The quick brown fox jumps over the lazy dog",
                               std::string(5000, '\xA5')};
  for (const std::string &text : cases) {
    // The register comes back without zlib's final inversion, hence the ~ below. The known value
    // 0xCBF43926 for "123456789" therefore appears as 0x340BC6D9.
    U32 reg = calculateCrc(text.data(), static_cast<S32>(text.size()), InitialCRC);
    uLong z = crc32(0L, reinterpret_cast<const Bytef *>(text.data()), static_cast<uInt>(text.size()));
    EXPECT_EQ(~reg, static_cast<U32>(z)) << text.substr(0, 20);
  }
  EXPECT_EQ(calculateCrc("123456789", 9, 0xFFFFFFFFu), 0x340BC6D9u);
}

TEST(Crc, RegisterCarriesAcrossPieces)
{
  const char *text = "split across two calls";
  U32 whole = calculateCrc(text, 22);
  // An earlier result passed as the start value continues the run: 5 + 17 = 22 characters.
  U32 part = calculateCrc(text + 5, 17, calculateCrc(text, 5));
  EXPECT_EQ(whole, part);
}

TEST(DataChunker, AllocationsStepByEightAndChainBlocks)
{
  // The first two requests use 16 of 64 bytes, leaving 48, too few for 56.
  DataChunker chunker(64);
  U8 *a = static_cast<U8 *>(chunker.alloc(5));
  U8 *b = static_cast<U8 *>(chunker.alloc(3));
  EXPECT_EQ(b - a, 8);
  U8 *c = static_cast<U8 *>(chunker.alloc(56)); // does not fit: new block
  EXPECT_TRUE(c < a || c >= a + 64);
  U8 *big = static_cast<U8 *>(chunker.alloc(1000)); // larger than a block
  ASSERT_NE(big, nullptr);
  for (int i = 0; i < 1000; ++i)
    big[i] = static_cast<U8>(i);
  U8 *d = static_cast<U8 *>(chunker.alloc(4)); // still served by the current block
  EXPECT_EQ(d - c, 56);
}
