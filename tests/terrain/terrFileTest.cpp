// The ".ter" reader and writer, and the square tree built on load.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/memStream.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "terrain/zone.h"
#include "terrainTestUtil.h"

namespace {

// A file of any version laid out by the format table, with values that tell
// the points apart.
struct FileLayout {
  // The defaults describe a version 9 file; tests change just the fields they are about.
  U32 version = 9;
  U32 sizeX = 100, sizeY = 60; // squares
  std::vector<std::string> names = {"Aloe", "Birch", "", "", "", "", "", ""};
  // How many alpha maps buildFile writes. It has to equal the number of non-empty names, or the
  // reader would take the bytes that follow for something else.
  S32 usedSlots = 2;
  std::string textureScript = "tex";
};

// The + 1 keeps each stored height above 0, so a stored point can be told from a cleared one.
// Point (100, 60) gives 100 + 420 + 1 = 521.
U16 heightAt(S32 x, S32 y) { return U16(x + y * 7 + 1); }
// The material sits in the low three bits, and column 3 also carries the top bit, which loads as
// MaterialKeep.
U8 materialAt(S32 x, S32 y) { return U8(((x + y) & 7) | (x == 3 ? 0x80 : 0)); }
// Slot 0 gives 10 to 13 and slot 1 gives 20 to 23, so the slots cannot be confused with each other
// or with the fill values 0 and 255.
U8 alphaAt(S32 slot, S32 x, S32 y) { return U8(10 * (slot + 1) + ((x * y) & 3)); }

// Writes the sections in the order the reader takes them, each under the version test that decides
// whether it exists. There are no section marks, so one section too many or too few shifts all
// that follows.
std::vector<U8> buildFile(const FileLayout &layout)
{
  const U32 v = layout.version;
  // Points per row: 101 for 100 squares in version 9, which also stores the far edge; 100 in
  // versions 4 to 8; and a fixed 256 before that, where the layout's sizes are ignored.
  const S32 w = v >= 9 ? layout.sizeX + 1 : (v >= 4 ? layout.sizeX : 256);
  const S32 h = v >= 9 ? layout.sizeY + 1 : (v >= 4 ? layout.sizeY : 256);
  TerBytes b;
  b.u8(v);
  if (v >= 4)
    b.u8(layout.sizeX & 0xff).u8(layout.sizeY & 0xff);
  for (S32 y = 0; y < h; ++y)
    for (S32 x = 0; x < w; ++x)
      b.u16(heightAt(x, y));
  for (S32 y = 0; y < h; ++y)
    for (S32 x = 0; x < w; ++x)
      b.u8(materialAt(x, y));
  for (const std::string &name : layout.names)
    b.str(name);
  // Version 1 alone has no alpha maps; version 0 does have them.
  if (v != 1)
    for (S32 k = 0; k < layout.usedSlots; ++k)
      for (S32 y = 0; y < h; ++y)
        for (S32 x = 0; x < w; ++x)
          b.u8(alphaAt(k, x, y));
  if (v >= 3) {
    // A script is its length and then its characters, without a terminator. The zero after it is
    // the length of an empty heightfield script.
    b.u32(U32(layout.textureScript.size()));
    for (char c : layout.textureScript)
      b.u8(U8(c));
    b.u32(0);
  }
  if (v >= 6) {
    b.u32(1).u32(5);
    std::string name = "Lake";
    // The zone name takes a fixed 30 bytes, padded with zeros.
    name.resize(30, '\0');
    for (char c : name)
      b.u8(U8(c));
    // Two squares follow as x, y pairs: (3, 4) and (250, 6). Tests look up both through their zone
    // lists.
    b.u32(2).u8(3).u8(4).u8(250).u8(6);
  }
  if (v >= 5)
    for (S32 y = 0; y < h; ++y)
      for (S32 x = 0; x < w; ++x)
        b.u8((x + y) % 5);
  if (v >= 8)
    for (S32 y = 0; y < h; ++y)
      for (S32 x = 0; x < w; ++x)
        b.u16(x * 2 + 1);
  // Forty bytes counting up fill a table of 8 rows of 5, so entry [r][c] reads r * 5 + c: [1][1]
  // is 6 and [7][4] is 39.
  if (v >= 7)
    for (U32 i = 0; i < 40; ++i)
      b.u8(i);
  return b.bytes;
}

class TerrainFileFormat : public TerrainTest {};

TEST_F(TerrainFileFormat, AVersion9MapStoresOneMorePointASideAndRoundTripsByteForByte)
{
  const std::vector<U8> bytes = buildFile(FileLayout{});
  std::unique_ptr<TerrainFile> file = loadBytes(bytes);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->sizeX, 100);
  EXPECT_EQ(file->sizeY, 60);
  // The far corner is a stored point in version 9; the two checks after it look one step beyond,
  // where the grid must be cleared to 0.
  EXPECT_EQ(file->getHeight(100, 60), heightAt(100, 60));
  EXPECT_EQ(file->getHeight(101, 0), 0);
  EXPECT_EQ(file->getHeight(0, 61), 0);
  EXPECT_EQ(file->baseMaterialMap[60 * 256 + 100], materialAt(100, 60) & 7);
  // Column 3 had the top bit set, and it must arrive as this one flag with no other bits.
  EXPECT_EQ(file->materialMap[5 * 256 + 3].flags, MaterialMapEntry::MaterialKeep);
  EXPECT_EQ(file->baseMaterialMap[0 * 256 + 101], 0);
  // Fatal, because comparing a null name as a string below would be no clean failure.
  ASSERT_TRUE(file->materialNames[0] && file->materialNames[1]);
  EXPECT_STREQ(file->materialNames[0], "Aloe");
  EXPECT_STREQ(file->materialNames[1], "Birch");
  EXPECT_EQ(file->materialNames[2], nullptr);
  EXPECT_EQ(file->materialAlphaMaps[2], nullptr);
  EXPECT_EQ(file->materialAlphaMaps[1][60 * 256 + 100], alphaAt(1, 100, 60));
  EXPECT_EQ(file->materialAlphaMaps[0][10 * 256 + 101], 255); // outside: all material 0
  EXPECT_EQ(file->materialAlphaMaps[0][61 * 256 + 0], 255);
  EXPECT_EQ(file->materialAlphaMaps[1][10 * 256 + 101], 0);
  EXPECT_STREQ(file->textureScript, "tex");
  EXPECT_STREQ(file->heightfieldScript, "");
  EXPECT_EQ(file->findSquare(0, 100, 60)->tileVariant, 160 % 5);
  // The layout writes x * 2 + 1, so column 100 holds 201.
  EXPECT_EQ(file->findSquare(0, 100, 60)->cliffLevel, 201);
  EXPECT_EQ(file->tileProbabilities[7][4], 39);
  ASSERT_EQ(file->zones->size(), 1);
  EXPECT_STREQ((*file->zones)[0]->name, "Lake");
  // This square lies beyond the map's 100 x 60 squares, yet it still gets its zone.
  ASSERT_EQ(file->findSquare(0, 250, 6)->zoneList.size(), 1);
  // A file of the current version must load without the request to save it again.
  EXPECT_FALSE(printed(" PLEASE RESAVE THE TERRAIN FILE FOR THIS MISSION!  THANKS!", ConsoleLogEntry::Error));

  const std::vector<U8> saved = writeBytes(*file);
  // Sizes first: the mismatch below walks bytes as far as saved goes and would run past its end if
  // saved were longer. Its result is the offset of the first differing byte, which a failure then
  // prints.
  ASSERT_EQ(saved.size(), bytes.size());
  EXPECT_EQ(std::mismatch(saved.begin(), saved.end(), bytes.begin()).first - saved.begin(), S64(saved.size()));
}

// The flags tell which sections a version holds, and so whether the test expects the file's values
// or the defaults.
struct VersionCase {
  U32 version;
  bool tileVariants, cliffLevels, probabilities, zones, scripts;
};

TEST_F(TerrainFileFormat, OlderVersionsLoadTheirSectionsWithTheBannerAndDefaultTheRest)
{
  const VersionCase cases[] = {
      {0, false, false, false, false, false}, {2, false, false, false, false, false},
      {3, false, false, false, false, true},  {4, false, false, false, false, true},
      {5, true, false, false, false, true},   {6, true, false, false, true, true},
      {7, true, false, true, true, true},     {8, true, true, true, true, true},
  };
  for (const VersionCase &c : cases) {
    SCOPED_TRACE(c.version);
    // Each turn counts its own banner lines, so those of the turn before have to go first.
    console().clear();
    FileLayout layout;
    layout.version = c.version;
    layout.sizeX = 30;
    layout.sizeY = 20;
    std::unique_ptr<TerrainFile> file = loadBytes(buildFile(layout));
    ASSERT_TRUE(file);
    EXPECT_EQ(countPrinted(" ****************************************************"), 6u);
    EXPECT_TRUE(printed(" PLEASE RESAVE THE TERRAIN FILE FOR THIS MISSION!  THANKS!", ConsoleLogEntry::Error));
    // Before version 4 the file names no size and the full 256 x 256 grid is loaded, whatever the
    // layout says.
    const S32 w = c.version >= 4 ? 30 : 256, h = c.version >= 4 ? 20 : 256;
    EXPECT_EQ(file->sizeX, c.version >= 4 ? 30 : 256);
    EXPECT_EQ(file->getHeight(w - 1, h - 1), heightAt(w - 1, h - 1));
    // At 256 column w would lie outside the grid, so there is no cleared point to look at.
    if (w < 256) {
      EXPECT_EQ(file->getHeight(w, 0), 0);
    }
    EXPECT_EQ(file->materialAlphaMaps[1][(h - 1) * 256 + w - 1], alphaAt(1, w - 1, h - 1));
    // Point (4, 3) was written as 7 % 5 = 2, and its cliff level as 4 * 2 + 1 = 9; both read 0
    // where the version lacks the section.
    EXPECT_EQ(file->findSquare(0, 4, 3)->tileVariant, c.tileVariants ? 7 % 5 : 0);
    EXPECT_EQ(file->findSquare(0, 4, 3)->cliffLevel, c.cliffLevels ? 9 : 0);
    // Without the section the table holds defaults, 80 in its first entry and 5 at [1][1]; with it
    // these read 0 and 6.
    EXPECT_EQ(file->tileProbabilities[0][0], c.probabilities ? 0 : 80);
    EXPECT_EQ(file->tileProbabilities[1][1], c.probabilities ? 6 : 5);
    // The zone list exists even when the file has no zones; it is just empty.
    ASSERT_NE(file->zones, nullptr);
    EXPECT_EQ(file->zones->size(), c.zones ? 1 : 0);
    if (c.scripts)
      EXPECT_STREQ(file->textureScript, "tex");
    else
      EXPECT_EQ(file->textureScript, nullptr);
  }
}

TEST_F(TerrainFileFormat, AVersion8FileSavesAsVersion9WithOneMoreRowAndColumn)
{
  FileLayout layout;
  layout.version = 8;
  layout.sizeX = 3;
  layout.sizeY = 2;
  std::unique_ptr<TerrainFile> file = loadBytes(buildFile(layout));
  ASSERT_TRUE(file);
  const std::vector<U8> saved = writeBytes(*file);
  // Three header bytes and 4 x 3 heights of two bytes, 27 in all, must be there before the bytes
  // below are indexed.
  ASSERT_GT(saved.size(), 3u + 4 * 3 * 2);
  EXPECT_EQ(saved[0], 9);
  EXPECT_EQ(saved[1], 3);
  EXPECT_EQ(saved[2], 2);
  // Row 0 holds the four stored points 0-2 and the cleared point 3.
  EXPECT_EQ(saved[3] | saved[4] << 8, heightAt(0, 0));
  // Point 3 starts at byte 3 + 2 * 3 = 9. Version 8 stored only three points a row, so the added
  // one is written as 0.
  EXPECT_EQ(saved[3 + 2 * 3] | saved[4 + 2 * 3] << 8, 0);
  std::unique_ptr<TerrainFile> again = loadBytes(saved);
  ASSERT_TRUE(again);
  // Loading the saved file and saving it again changes nothing, so the added row and column do not
  // grow with each save.
  EXPECT_EQ(writeBytes(*again), saved);
}

TEST_F(TerrainFileFormat, EmptyNamesTakeNoSlotAndOnlyUsedSlotsHaveAlphaMaps)
{
  FileLayout layout;
  // Birch stands fourth in the file but loads into slot 1, since names are packed together; the
  // alpha maps follow the packed order.
  layout.names = {"", "Aloe", "", "Birch", "", "", "", ""};
  std::unique_ptr<TerrainFile> file = loadBytes(buildFile(layout));
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->materialNames[0] && file->materialNames[1]);
  EXPECT_STREQ(file->materialNames[0], "Aloe");
  EXPECT_STREQ(file->materialNames[1], "Birch");
  for (S32 k = 2; k < 8; ++k) {
    EXPECT_EQ(file->materialNames[k], nullptr);
    EXPECT_EQ(file->materialAlphaMaps[k], nullptr);
  }
  EXPECT_EQ(file->materialAlphaMaps[1][0], alphaAt(1, 0, 0));
  EXPECT_STREQ(file->textureScript, "tex"); // every alpha byte was read
}

TEST_F(TerrainFileFormat, VersionOneGivesEachBaseMaterialItsOwnFullAlphaMap)
{
  FileLayout layout;
  layout.version = 1;
  std::unique_ptr<TerrainFile> file = loadBytes(buildFile(layout));
  ASSERT_TRUE(file);
  for (S32 k = 0; k < 8; ++k) {
    ASSERT_NE(file->materialAlphaMaps[k], nullptr) << k;
    // Each map is 255 where its material is the base one and 0 elsewhere. Point 300 is row 1,
    // column 44, with material (44 + 1) & 7 = 5, so only map 5 is full there. 65535 is the last
    // point of the grid.
    for (S32 p : {0, 1, 300, 65535})
      EXPECT_EQ(file->materialAlphaMaps[k][p], file->baseMaterialMap[p] == k ? 255 : 0) << k << " " << p;
  }
}

TEST_F(TerrainFileFormat, BadFilesLoadNothing)
{
  FileLayout tooNew;
  tooNew.version = 10;
  EXPECT_FALSE(loadBytes(buildFile(tooNew)));
  // A version that is too new is refused without a word in the console.
  EXPECT_TRUE(console().lines().empty());

  // A version-9 size byte of 0 stands for 256 squares: 257 points a row
  // cannot fit the grid.
  EXPECT_FALSE(loadBytes(TerBytes().u8(9).u8(0).u8(10).fill(300000, 0).bytes));
  // The same for the other side. The 300000 zero bytes are far more than 257 rows of 11 points
  // need, so it is the size and not a short file that is refused.
  EXPECT_FALSE(loadBytes(TerBytes().u8(9).u8(10).u8(0).fill(300000, 0).bytes));

  const std::vector<U8> good = buildFile(FileLayout{});
  // The cuts fall before the version byte, between the two size bytes, in the heights, in the
  // alpha maps and one byte before the end. A file short by a single byte must fail as a whole.
  for (size_t cut : {size_t(0), size_t(2), size_t(100), good.size() / 2, good.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(loadBytes(std::vector<U8>(good.begin(), good.begin() + cut)));
  }
}

TEST_F(TerrainFileFormat, TheMaterialByteKeepsOnlyItsMaterialAndKeepBits)
{
  // The smallest version 4 map: one square, and so one point, with height 7 and all material bits
  // set.
  std::vector<U8> bytes = TerBytes().u8(4).u8(1).u8(1).u16(7).u8(0xff).str("A").bytes;
  // Seven empty names, a zero byte each, complete the eight slots.
  for (int i = 0; i < 7; ++i)
    bytes.push_back(0);
  bytes.push_back(200); // slot 0's one alpha value
  TerBytes tail;
  // Both scripts are empty, so each is only a length of 0.
  tail.u32(0).u32(0);
  bytes.insert(bytes.end(), tail.bytes.begin(), tail.bytes.end());
  std::unique_ptr<TerrainFile> file = loadBytes(bytes);
  ASSERT_TRUE(file);
  // 0xff & 7 = 7. Of the other bits only the top one survives, as MaterialKeep.
  EXPECT_EQ(file->baseMaterialMap[0], 7);
  EXPECT_EQ(file->materialMap[0].flags, MaterialMapEntry::MaterialKeep);
  EXPECT_EQ(file->materialMap[0].index, 0);
}

TEST_F(TerrainFileFormat, SavingForgetsMaterialsWithoutWeightAndRefusesSizesItCannotStore)
{
  std::unique_ptr<TerrainFile> file = loadBytes(buildFile(FileLayout{}));
  ASSERT_TRUE(file);
  file->materialNames[2] = StringTable->insert("C");
  // Gives slot 2 a map, but one without weight at any point, so the name alone must not keep the
  // slot alive.
  file->getMaterialAlphaMap(2); // zero everywhere
  std::vector<U8> saved = writeBytes(*file);
  // Saving changes the file in memory too: the slot loses its name there and not just in the bytes
  // written.
  EXPECT_EQ(file->materialNames[2], nullptr);
  std::unique_ptr<TerrainFile> again = loadBytes(saved);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->materialNames[2], nullptr);
  EXPECT_EQ(again->materialAlphaMaps[2], nullptr);
  EXPECT_EQ(writeBytes(*again), saved);

  // A size is stored in one byte, where 256 would turn into 0, so neither value can be written.
  for (S32 size : {0, 256}) {
    file->sizeX = size;
    // One megabyte is ample for the map, so the refusal cannot come from a full stream.
    std::vector<U8> buffer(1 << 20);
    MemStream stream(U32(buffer.size()), buffer.data(), false, true);
    EXPECT_FALSE(file->write(stream)) << size;
  }
}

// ---- the square tree ----

TEST_F(TerrainFileFormat, HolesMarkTheirSquareButPointsOnTheFarEdgeDoNot)
{
  TerrainFile file;
  // A file made by hand, not loaded, has no zone list yet, so the test supplies one before
  // building the tree.
  file.zones = new ZoneList;
  file.getMaterialAlphaMap(0);
  // Full weight everywhere gives each point a material, so the build does not warn about a quad
  // without one.
  dMemset(file.materialAlphaMaps[0], 255, TerrainFile::PointCount);
  auto hole = [&](S32 x, S32 y) { file.materialMap[TerrainFile::pointIndex(x, y)].flags |= MaterialMapEntry::MaterialEmpty; };
  hole(10, 10);                              // square (10, 10) alone
  for (S32 y = 20; y < 22; ++y)              // all four points of level-1 square (10, 10)
    for (S32 x = 20; x < 22; ++x)
      hole(x, y);
  // This point is the near corner of square (31, 30), so the hole is that square's and not its
  // left neighbour's.
  hole(31, 30);                              // far edge of square (30, 30)
  file.buildSquareTree();
  // SquareEmpty means that the whole square is a hole, SquareHasEmpty that some part of it is. A
  // level-0 hole therefore has both, and a larger square gets the first only when all four below
  // it are empty.
  const U16 empty = TerrainSquare::SquareEmpty, has = TerrainSquare::SquareHasEmpty;
  EXPECT_EQ(file.findSquare(0, 10, 10)->flags & (empty | has), empty | has);
  EXPECT_EQ(file.findSquare(1, 10, 10)->flags & (empty | has), has);
  // findSquare takes level-0 coordinates at any level, so (20, 20) at level 1 names the 2 x 2
  // square over the four holes.
  EXPECT_EQ(file.findSquare(1, 20, 20)->flags & (empty | has), empty | has);
  EXPECT_EQ(file.findSquare(0, 30, 30)->flags & (empty | has), 0);
  EXPECT_EQ(file.findSquare(8, 0, 0)->flags & (empty | has), has);
  // Chunks are 4 x 4 points, 64 to a side. Point 10 is 2 * 4 + 2 on both axes, so it is bit 2 * 4
  // + 2 = 10 of the mask of chunk (2, 2).
  EXPECT_EQ(file.chunkMap[2 * 64 + 2].emptyMask, 1 << (2 * 4 + 2)); // point (10, 10) in chunk (2, 2)
}

TEST_F(TerrainFileFormat, LevelZeroCutsFollowAChessboardAndFlatSquaresAboveStayUnsplit)
{
  TerrainFile file;
  file.zones = new ZoneList;
  // Stepping by a large factor makes neighbouring heights differ strongly, so the chessboard has
  // to hold even where another cut would fit the ground better.
  for (S32 p = 0; p < TerrainFile::PointCount; ++p)
    file.heightMap[p] = U16((p * 7919) % 4000); // rough
  EXPECT_FALSE(file.squaresChessboard);
  file.buildSquareTree();
  EXPECT_TRUE(file.squaresChessboard);
  for (S32 y = 0; y < TerrainFile::BlockSize; ++y)
    for (S32 x = 0; x < TerrainFile::BlockSize; ++x)
      ASSERT_EQ((file.findSquare(0, x, y)->flags & TerrainSquare::SquareSplit) != 0, ((x + y) & 1) == 0) << x << " " << y;

  TerrainFile flat;
  flat.zones = new ZoneList;
  dMemset(flat.heightMap, 0, sizeof(flat.heightMap));
  flat.buildSquareTree();
  // Level 0 is left out because its cut follows the chessboard even on flat ground.
  for (S32 level = 4; level <= 8; ++level)
    EXPECT_EQ(flat.findSquare(level, 0, 0)->flags & TerrainSquare::SquareSplit, 0) << level;
  EXPECT_EQ(flat.findSquare(8, 0, 0)->heightDeviance, 0);
  EXPECT_TRUE(printed("No material in quad (0,0)", ConsoleLogEntry::Warning));
  // Neither file here has an alpha map, and the console is not cleared between the two builds.
  EXPECT_EQ(countPrinted("No material in quad (0,0)"), 2u); // once for each of the two builds
}

TEST_F(TerrainFileFormat, HeightBoundsAndDevianceComeFromThePointsOfEachSquare)
{
  TerrainFile file;
  file.zones = new ZoneList;
  file.heightMap[TerrainFile::pointIndex(5, 5)] = 320; // a spike of 10 world units
  file.buildSquareTree();
  // The spike is the far corner of square (4, 4) and inside level-1 square (2, 2).
  EXPECT_EQ(file.findSquare(0, 4, 4)->maxHeight, 320);
  // Square (3, 3) ends at point (4, 4) and so does not touch the spike.
  EXPECT_EQ(file.findSquare(0, 3, 3)->maxHeight, 0);
  EXPECT_EQ(file.findSquare(1, 4, 4)->maxHeight, 320);
  // The level-1 square runs from point 4 to point 6 with all its corners at 0, so its surface
  // passes 320 below the spike.
  EXPECT_EQ(file.findSquare(1, 4, 4)->heightDeviance, 320); // the point sits in the middle of the square
  EXPECT_EQ(file.findSquare(0, 4, 4)->heightDeviance, 0);   // corners lie on the square's own planes
  // The largest deviance below is carried up, so the top square reports the spike although its own
  // corners are far away.
  EXPECT_EQ(file.findSquare(8, 0, 0)->heightDeviance, 320);
  // Chunk (1, 1): (5, 5) lies on no two-step edge but is the centre of a
  // 2 x 2 sub-block.
  EXPECT_EQ(file.chunkMap[1 * 64 + 1].deviance0, 0);
  EXPECT_EQ(file.chunkMap[1 * 64 + 1].deviance1, 320);
  EXPECT_EQ(file.chunkMap[1 * 64 + 1].deviance2, 320);
}

TEST_F(TerrainFileFormat, ARebuildKeepsTileVariantsAndStartsTheZoneListsAfresh)
{
  std::unique_ptr<TerrainFile> file = loadBytes(buildFile(FileLayout{}));
  ASSERT_TRUE(file);
  const U8 variant = file->findSquare(0, 7, 1)->tileVariant;
  // Square (7, 1) was written as 8 % 5 = 3. Were it 0, a rebuild that cleared the variant would go
  // unnoticed.
  ASSERT_NE(variant, 0);
  file->buildSquareTree();
  file->buildSquareTree();
  EXPECT_EQ(file->findSquare(0, 7, 1)->tileVariant, variant);
  // Loading built the tree once and the test twice more; a build that only appended would leave
  // the zone in this list three times.
  EXPECT_EQ(file->findSquare(0, 3, 4)->zoneList.size(), 1);
}

} // namespace
