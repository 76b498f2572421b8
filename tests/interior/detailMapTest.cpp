// Detail bitmaps fade toward grey level by level, so the detail goes in the
// distance; grey itself stays grey.
#include <gtest/gtest.h>

#include "dgl/gBitmap.h"
#include "lightingSystem/lkDetailMapping.h"

TEST(DetailMapping, MipLevelsFadeTowardGrey)
{
  // 8 x 8 has four levels (8, 4, 2, 1): factors 1, 0.5, 0, 0.
  GBitmap bitmap(8, 8, true, GBitmap::FormatRGB24);
  ASSERT_EQ(bitmap.getNumMipLevels(), 4u);
  for (U32 level = 0; level < 4; level++) {
    U8 *bits = bitmap.getWritableBits(level);
    const U32 count = bitmap.getWidth(level) * bitmap.getHeight(level);
    for (U32 p = 0; p < count; p++) {
      bits[p * 3 + 0] = 227; // grey + 100
      bits[p * 3 + 1] = 27;  // grey - 100
      bits[p * 3 + 2] = 127; // grey
    }
  }
  lkDetailMapping::fadeMips(bitmap);
  struct Row {
    U32 level;
    U8 red, green, blue;
  };
  const Row rows[] = {{0, 227, 27, 127}, {1, 177, 77, 127}, {2, 127, 127, 127}, {3, 127, 127, 127}};
  for (const Row &row : rows) {
    const U8 *bits = bitmap.getBits(row.level);
    EXPECT_EQ(bits[0], row.red) << "level " << row.level;
    EXPECT_EQ(bits[1], row.green) << "level " << row.level;
    EXPECT_EQ(bits[2], row.blue) << "level " << row.level;
  }
}
