// The light-map cache file: a byte-exact round trip of every chunk type in
// both bitmap forms, and damaged files that must fail to read, never crash
// or allocate without bound.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memStream.h"
#include "lightingSystem/persistInfo.h"

namespace {

// Fills each byte with seed + i * 7, cut to 8 bits, so neighbouring bytes differ and the three
// channels of a texel never match. With seed 1 the first texel is 1, 8, 15. A shifted, swapped or
// dropped byte therefore shows up in the comparisons.
std::unique_ptr<GBitmap> makeLightmap(U32 w, U32 h, U8 seed)
{
  auto bitmap = std::make_unique<GBitmap>(w, h, false, GBitmap::FormatRGB24);
  U8 *bits = bitmap->getWritableBits();
  for (U32 i = 0; i < w * h * 3; ++i)
    bits[i] = U8(seed + i * 7);
  return bitmap;
}

// Two detail levels with three light maps; the second level's alarm colours
// equal its normal ones, the first level's differ.
void fill(PersistInfo &info)
{
  auto mission = std::make_unique<PersistInfo::MissionChunk>();
  mission->mChunkCRC = 17u ^ 0xCAFEF00Du;
  info.mChunks.push_back(std::move(mission));

  auto interior = std::make_unique<PersistInfo::InteriorChunk>();
  interior->mChunkCRC = 0x12345678u;
  // The counts split the flat index list by detail level: 2 + 1 must equal the three indices, so
  // level 0 owns 0 and 3 and level 1 owns 1.
  interior->mDetailLightmapCount = {2, 1};
  interior->mDetailLightmapIndices = {0, 3, 1};
  interior->mLightmaps.push_back(makeLightmap(16, 8, 1));
  interior->mLightmaps.push_back(makeLightmap(4, 4, 50));
  interior->mLightmaps.push_back(makeLightmap(8, 16, 99));
  interior->mHasAlarmState = true;
  // These counts split the colour lists the same way: vertices 0 to 2 are level 0, and 3 and 4 are
  // level 1. Both colour lists need 3 + 2 = 5 entries.
  interior->mDetailVertexCount = {3, 2};
  for (U8 i = 0; i < 5; ++i) {
    interior->mVertexColorsNormal.push_back(ColorI(i, U8(i * 2), U8(i * 3), 255));
    interior->mVertexColorsAlarm.push_back(i < 3 ? ColorI(200, i, 0, 128) : ColorI(i, U8(i * 2), U8(i * 3), 255));
  }
  info.mChunks.push_back(std::move(interior));

  auto terrain = std::make_unique<PersistInfo::TerrainChunk>();
  terrain->mChunkCRC = 0xDEADBEEFu;
  terrain->mLightmap = std::make_unique<U16[]>(PersistInfo::TerrainTexelCount);
  // Three 5-bit fields sit at bits 11, 6 and 1, with the lowest bit set. Texel 1000 is row 1,
  // column 488: fields 1, 8 and 10 give 2048 + 512 + 20 + 1 = 2581. Bit 0 has to be set here, as a
  // terrain image read back from three-channel colour has it set too.
  for (U32 i = 0; i < PersistInfo::TerrainTexelCount; ++i)
    terrain->mLightmap[i] = U16((((i / 512) & 31) << 11) | (((i % 512) & 31) << 6) | (((i / 97) & 31) << 1) | 1);
  info.mChunks.push_back(std::move(terrain));
}

std::vector<U8> writeFile(const PersistInfo &info)
{
  // The stream writes straight into this fixed 4 MiB buffer, which is then cut to the bytes used.
  // A larger fill needs a larger buffer.
  std::vector<U8> buffer(4u << 20);
  MemStream stream(U32(buffer.size()), buffer.data());
  EXPECT_TRUE(info.write(stream));
  buffer.resize(stream.getPosition());
  return buffer;
}

// Takes the bytes by value, since the stream wants a writable pointer and the callers keep their
// own copy unchanged.
bool readFile(std::vector<U8> bytes, PersistInfo &info)
{
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  return info.read(stream);
}

// Reads four bytes, lowest first, whatever the host's byte order. The caller must keep at + 4
// within the buffer.
U32 word(const std::vector<U8> &b, size_t at)
{
  return U32(b[at]) | U32(b[at + 1]) << 8 | U32(b[at + 2]) << 16 | U32(b[at + 3]) << 24;
}

void setWord(std::vector<U8> &b, size_t at, U32 v)
{
  for (int i = 0; i < 4; ++i)
    b[at + i] = U8(v >> (8 * i));
}

// The parameter goes into mOptions.rawBitmaps. Only the TEST_P case runs in both forms; the plain
// TEST cases below keep the default options.
class CacheFile : public ::testing::TestWithParam<bool> {};

TEST_P(CacheFile, WriteReadWriteIsByteExact)
{
  PersistInfo original;
  original.mOptions.rawBitmaps = GetParam();
  fill(original);
  const std::vector<U8> first = writeFile(original);
  ASSERT_GT(first.size(), 16u);
  EXPECT_EQ(word(first, 0), 17u);
  EXPECT_EQ(word(first, 4), 3u);
  EXPECT_EQ(word(first, 8), 0u);
  EXPECT_EQ(word(first, 12), 17u ^ 0xCAFEF00Du);
  // The next chunk's type follows the mission CRC directly: the mission chunk has no body beyond
  // its type and CRC.
  EXPECT_EQ(word(first, 16), 1u);

  PersistInfo copy;
  copy.mOptions.rawBitmaps = GetParam();
  ASSERT_TRUE(readFile(first, copy));
  ASSERT_EQ(copy.mChunks.size(), 3u);
  auto *interior = static_cast<PersistInfo::InteriorChunk *>(copy.mChunks[1].get());
  auto *source = static_cast<PersistInfo::InteriorChunk *>(original.mChunks[1].get());
  EXPECT_EQ(interior->mDetailLightmapIndices, source->mDetailLightmapIndices);
  ASSERT_EQ(interior->mLightmaps.size(), 3u);
  EXPECT_EQ(interior->mLightmaps[2]->getWidth(), 8u);
  EXPECT_EQ(std::memcmp(interior->mLightmaps[2]->getBits(), source->mLightmaps[2]->getBits(), 8 * 16 * 3), 0);
  EXPECT_TRUE(interior->mHasAlarmState);
  ASSERT_EQ(interior->mVertexColorsAlarm.size(), 5u);
  EXPECT_EQ(interior->mVertexColorsAlarm[0].red, 200);
  // Vertex 4 is in the second level, whose alarm colours equal the normal ones, so its blue is 4 *
  // 3 = 12.
  EXPECT_EQ(interior->mVertexColorsAlarm[4].blue, 12);
  auto *terrain = static_cast<PersistInfo::TerrainChunk *>(copy.mChunks[2].get());
  EXPECT_EQ(std::memcmp(terrain->mLightmap.get(),
                        static_cast<PersistInfo::TerrainChunk *>(original.mChunks[2].get())->mLightmap.get(),
                        PersistInfo::TerrainTexelCount * 2),
            0);

  // Writing the copy again also covers the fields not compared above: one lost or altered in
  // reading would change the bytes.
  EXPECT_EQ(writeFile(copy), first);
}

INSTANTIATE_TEST_SUITE_P(PngAndRaw, CacheFile, ::testing::Bool());

TEST(CacheFile, VertexLightingSkipsTheLightMapsBySize)
{
  PersistInfo original;
  fill(original);
  PersistInfo copy;
  copy.mOptions.skipLightMaps = true;
  ASSERT_TRUE(readFile(writeFile(original), copy));
  auto *interior = static_cast<PersistInfo::InteriorChunk *>(copy.mChunks[1].get());
  EXPECT_TRUE(interior->mLightmaps.empty());
  // The vertex colours come after the light maps in the file, so they are right only if the reader
  // moved exactly past the skipped section.
  EXPECT_EQ(interior->mVertexColorsNormal.size(), 5u);
  EXPECT_EQ(copy.mChunks[2]->mChunkCRC, 0xDEADBEEFu);
}

TEST(CacheFile, EveryCutOfTheFileFailsToRead)
{
  PersistInfo original;
  fill(original);
  const std::vector<U8> bytes = writeFile(original);
  // Every cut in the header and the interior chunk, then a spread over the
  // terrain image.
  for (size_t cut = 0; cut < bytes.size(); cut += cut < 2048 ? 1 : 997) {
    PersistInfo info;
    EXPECT_FALSE(readFile(std::vector<U8>(bytes.begin(), bytes.begin() + cut), info)) << cut;
  }
}

TEST(CacheFile, DamagedHeadersAndCountsAreRefused)
{
  PersistInfo original;
  fill(original);
  const std::vector<U8> bytes = writeFile(original);
  // Offsets: 0 version, 4 count, 8 type 0, 12 mission crc, 16 type 1,
  // 20 interior crc, 24 section size, 28 detail count.
  struct Case {
    const char *name;
    size_t at;
    // The detail count 0x40000000 times four bytes is 2^32, which wraps to 0 in 32 bits, so a size
    // check must not rely on a 32-bit product. In the last case the counts become 5 + 1 against
    // three indices.
    U32 value;
  } cases[] = {
      {"version 16", 0, 16},         {"no chunks", 4, 0},           {"huge chunk count", 4, 0xFFFFFFFFu},
      {"first chunk not mission", 8, 1}, {"second chunk mission", 16, 0}, {"unknown type", 16, 3},
      {"section past the end", 24, 0x7FFFFFFFu}, {"short section", 24, 12},
      {"huge detail count", 28, 0x40000000u}, {"counts unlike indices", 32, 5},
  };
  for (const Case &c : cases) {
    // Each case starts from an intact copy, so the one changed word alone must cause the refusal.
    std::vector<U8> damaged = bytes;
    setWord(damaged, c.at, c.value);
    PersistInfo info;
    EXPECT_FALSE(readFile(damaged, info)) << c.name;
  }
}

TEST(CacheFile, DamagedVertexSectionIsRefused)
{
  PersistInfo original;
  fill(original);
  std::vector<U8> bytes = writeFile(original);
  // The light-map section's size word is at 24 and its body starts at 28; the vertex section's
  // size word follows that body.
  const size_t vertexSizeAt = 24 + 4 + word(bytes, 24);
  const U32 vertexSize = word(bytes, vertexSizeAt);
  // With an empty section the loop below would change nothing and the file would still read.
  ASSERT_GT(vertexSize, 0u);
  // Flips bits in every byte of the body but leaves the size word alone, so the section still ends
  // in the right place and the refusal must come from its contents.
  for (U32 i = 0; i < vertexSize; ++i)
    bytes[vertexSizeAt + 4 + i] ^= 0x5A;
  PersistInfo info;
  EXPECT_FALSE(readFile(bytes, info));
}

TEST(CacheFile, TerrainImageMustBe512SquareAndFieldsAreMasked)
{
  auto writeTerrain = [](const GBitmap &bitmap) {
    std::vector<U8> buffer(2u << 20);
    MemStream stream(U32(buffer.size()), buffer.data());
    // The chunk's own read starts at the CRC; the type word that precedes it in a whole file is
    // left out here.
    EXPECT_TRUE(stream.write(U32(7)));
    EXPECT_TRUE(bitmap.writePNG(stream));
    buffer.resize(stream.getPosition());
    return buffer;
  };
  PersistInfo::Options options;
  {
    // A valid image with a valid CRC word, so only its dimensions can make the read fail.
    GBitmap small(256, 256, false, GBitmap::FormatRGB24);
    std::memset(small.getWritableBits(), 0, 256 * 256 * 3);
    std::vector<U8> bytes = writeTerrain(small);
    MemStream stream(U32(bytes.size()), bytes.data(), true, false);
    PersistInfo::TerrainChunk chunk;
    EXPECT_FALSE(chunk.read(stream, options));
  }
  {
    GBitmap full(512, 512, false, GBitmap::FormatRGB24);
    std::memset(full.getWritableBits(), 0xFF, 512 * 512 * 3);
    std::vector<U8> bytes = writeTerrain(full);
    MemStream stream(U32(bytes.size()), bytes.data(), true, false);
    PersistInfo::TerrainChunk chunk;
    ASSERT_TRUE(chunk.read(stream, options));
    EXPECT_EQ(chunk.mChunkCRC, 7u);
    // White fills all three fields: 0xF800 + 0x07C0 + 0x003E = 0xFFFE, and the set lowest bit
    // makes it 0xFFFF.
    EXPECT_EQ(chunk.mLightmap[0], 0xFFFF);
    EXPECT_EQ(chunk.mLightmap[PersistInfo::TerrainTexelCount - 1], 0xFFFF);
  }
}

} // namespace
