// The terrain block over its file: heights, grid conversions, hole runs,
// materials, the test terrain and files made by kvterrain.
#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>
#include <filesystem>

#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "sim/netConnection.h"
#include "core/stringTable.h"
#include "terrain/terrData.h"
#include "terrain/zone.h"
#include "terrainTestUtil.h"

namespace {

// Runs a terrain block over small files made for each test and checks what it answers and what it
// writes back. A test edits a flat file in memory, saves it, and has a new block load it through
// its terrainFile field, so saving and loading are part of the path. From there the tests read
// heights, convert between grid and world, turn hole flags into runs and back, and reassign
// materials. The later ones compare saved bytes and send the block's settings through a bit stream
// into a second block.
class TerrainBlockTest : public TerrainTest {
protected:
  // A block named "Terrain" over the given file, added like a mission's.
  TerrainBlock *addBlock(const std::string &file)
  {
    TerrainBlock *block = new TerrainBlock;
    block->assignName("Terrain");
    block->setDataField(StringTable->insert("terrainFile"), nullptr, file.c_str());
    // Registration fails when the terrain file cannot be loaded. The block has not been added to a
    // group by then, so it is deleted here, and the caller gets null.
    if (!block->registerObject()) {
      delete block;
      return nullptr;
    }
    Sim::getRootGroup()->addObject(block);
    return block;
  }
  // A flat test file with the given corner heights (world units) at square
  // (10, 20) and its neighbours.
  std::string writeFile(const std::function<void(TerrainFile &)> &edit)
  {
    TerrainFile file;
    file.zones = new ZoneList;
    file.sizeX = file.sizeY = 255;
    file.materialNames[0] = StringTable->insert("grass");
    // Material 0 covers the whole map at full weight unless the edit changes it.
    dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
    // The edit runs after the defaults, so it can override them, and before the square tree is
    // built, so the tree matches the edited heights.
    edit(file);
    file.buildSquareTree();
    // The counter gives each file of a test its own name, starting at block0.ter; the save test
    // below relies on that first name.
    const std::string path = outDir() + "/block" + std::to_string(mFiles++) + ".ter";
    EXPECT_TRUE(file.save(path.c_str()));
    return path;
  }
  S32 mFiles = 0;
};

// Stores a height in world units as steps of 1/32, so 40 becomes 1280. The value must not be
// negative and must stay below 2048 to fit 16 bits.
void setH(TerrainFile &f, S32 x, S32 y, F32 h) { f.heightMap[TerrainFile::pointIndex(x, y)] = U16(h * 32.0f); }

TEST_F(TerrainBlockTest, HeightsFollowTheSquaresCutOnBothTrianglesAndAcrossTheWrap)
{
  // Square (10, 20) is split (even x + y), square (11, 20) is not.
  const std::string path = writeFile([](TerrainFile &f) {
    setH(f, 10, 20, 0), setH(f, 11, 20, 8), setH(f, 10, 21, 16), setH(f, 11, 21, 40);
    setH(f, 12, 20, 4), setH(f, 12, 21, 0);
    setH(f, 255, 0, 12), setH(f, 0, 0, 20), setH(f, 255, 1, 12), setH(f, 0, 1, 20);
  });
  TerrainBlock *block = addBlock(path);
  ASSERT_TRUE(block);
  // The expected heights below depend on which diagonal cuts the square, so the split flags are
  // checked first.
  ASSERT_TRUE(block->getFile()->findSquare(0, 10, 20)->flags & TerrainSquare::SquareSplit);
  ASSERT_FALSE(block->getFile()->findSquare(0, 11, 20)->flags & TerrainSquare::SquareSplit);
  struct Case {
    F32 fx, fy, height; // within the square, in squares
    S32 sx, sy;
  };
  // Square (10, 20) has corners 0, 8, 16 and 40 for 00, 10, 01 and 11. At (0.5, 0.25) the lower
  // triangle gives 4 + 8 = 12, and at (0.25, 0.5) the upper one gives 6 + 8 = 14. In the unsplit
  // square the two cases come to 15 and 11.
  const Case cases[] = {
      // split: triangle (00, 10, 11) below the diagonal, (00, 11, 01) above
      {0.5f, 0.25f, 0 + 0.5f * 8 + 0.25f * 32, 10, 20},
      {0.25f, 0.5f, 0 + 0.25f * 24 + 0.5f * 16, 10, 20},
      {0.5f, 0.5f, 20.0f, 10, 20}, // on the diagonal: both formulas give the middle of 0 and 40
      // unsplit (11, 20): h00 8, h10 4, h01 40, h11 0; triangle (00, 10, 01), then (10, 11, 01)
      {0.25f, 0.25f, 4 + 0.25f * 32 + 0.75f * 4, 11, 20},
      {0.75f, 0.75f, 4 + 0.75f * -4 + 0.25f * 40, 11, 20},
      // the wrap: square 255 reaches column 0 of the grid
      {0.5f, 0.5f, 16.0f, 255, 0},
      {0.5f, 0.5f, 16.0f, -1, 0},
      {0.5f, 0.25f, 0 + 0.5f * 8 + 0.25f * 32, 10 + 256, 20 - 256},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << " " << c.fx << "," << c.fy);
    // getHeight takes units from the block's corner: the first case asks at (42, 81) and expects
    // 12.
    EXPECT_FLOAT_EQ(block->getHeight((c.sx + c.fx) * 4.0f, (c.sy + c.fy) * 4.0f), c.height);
  }
  Point3F normal;
  F32 height;
  block->getNormalAndHeight(10.5f * 4, 20.25f * 4, normal, height, false);
  // The raw normal holds the height differences along x and y, with the square size of 4 as its z.
  // Only the last argument makes it unit length.
  EXPECT_EQ(normal, Point3F(0 - 8, 8 - 40, 4));
  block->getNormalAndHeight(10.5f * 4, 20.25f * 4, normal, height, true);
  EXPECT_NEAR(normal.len(), 1.0f, 1e-6f);

  // The console functions take world positions. The block's corner is at -512, so -470 is 42 units
  // in, or 10.5 squares.
  EXPECT_EQ(callFunction({"getTerrainHeight", "-470 -430"}), "20"); // point (10.5, 20.5) square units
  EXPECT_EQ(callFunction({"GetTerrainElevation", "-470", "-430"}), "20");
  // Far away the terrain repeats: a point many blocks off (a multiple of
  // the block there) answers the height of the block's own point.
  const F32 far = 1e30f;
  EXPECT_FLOAT_EQ(block->getHeight(far, -far), block->getHeight(0.0f, 0.0f));
  // 1024 * 4096 is 2 to the 22nd, where a float still resolves half units. Adding 42 is therefore
  // exact, and the point must give the same 12 as in the home block.
  EXPECT_FLOAT_EQ(block->getHeight(1024.0f * 4096.0f + (10.5f * 4), 20.25f * 4), 0 + 0.5f * 8 + 0.25f * 32);
  EXPECT_EQ(callFunction({"GetTerrainElevation", "1e30", "-1e30"}),
            callFunction({"GetTerrainElevation", "-512", "-512"}));
  // Not a number gives 0 and is not wrapped to the corner, whose height is 20 here.
  EXPECT_EQ(block->getHeight(std::nanf(""), 0.0f), 0.0f);
  EXPECT_EQ(callFunction({"GetTerrainElevation", "-470"}), ""); // wrong count: a warning
}

TEST_F(TerrainBlockTest, GridAndWorldConversionsCentreTheBlockOnTheOrigin)
{
  TerrainBlock *block = addBlock(writeFile([](TerrainFile &f) { setH(f, 128, 128, 3); }));
  ASSERT_TRUE(block);
  Point3F world;
  EXPECT_TRUE(block->gridToWorld(Point2I(128, 128), world));
  EXPECT_EQ(world, Point3F(0, 0, 3));
  EXPECT_FALSE(block->gridToWorld(Point2I(384, 128), world));
  // A grid point outside the block returns false but is still converted: x is (384 - 128) * 4 =
  // 1024, and the height comes from the wrapped column 128.
  EXPECT_EQ(world, Point3F(1024, 0, 3));
  Point2I grid;
  // In squares from the corner, 1.9 is 128.475 and -2.1 is 127.475, giving 128 and 127. The -515
  // below comes to -0.75, which is off the grid.
  EXPECT_TRUE(block->worldToGridPoint(Point2F(1.9f, -2.1f), grid));
  EXPECT_EQ(grid, Point2I(128, 127));
  EXPECT_FALSE(block->worldToGridPoint(Point2F(-515.0f, 0.0f), grid));
  EXPECT_EQ(block->getPosition(), Point3F(-512, -512, 0));
  EXPECT_EQ(block->mapSizeX, 255);
  // The editor's brush scales follow the `squareSize` field.
  EXPECT_FLOAT_EQ(block->getScaledSquareSize(), 4.0f);
  // The fine scale is 0.375 of the square size: 1.5 for 4 and 3 for 8.
  EXPECT_FLOAT_EQ(block->getScaledSquareSizeFine(), 1.5f);
  block->setDataField(StringTable->insert("squareSize"), nullptr, "8");
  EXPECT_FLOAT_EQ(block->getScaledSquareSize(), 8.0f);
  EXPECT_FLOAT_EQ(block->getScaledSquareSizeFine(), 3.0f);
}

TEST_F(TerrainBlockTest, HoleRunsPackUnpackAndRefuseRunsPastTheLastPoint)
{
  TerrainBlock *block = addBlock(writeFile([](TerrainFile &) {}));
  ASSERT_TRUE(block);
  MaterialMapEntry *map = block->getFile()->materialMap;
  // Points 5 to 7 form one run, while 300 and 65535 stand alone, so five holes give three runs.
  for (S32 p : {5, 6, 7, 300, 65535})
    map[p].flags |= MaterialMapEntry::MaterialEmpty;
  block->packEmptySquares();
  EXPECT_EQ(block->getEmptySquareRuns().size(), 3);
  EXPECT_EQ(block->getEmptySquareRuns()[0], 5 | 3 << 16);
  EXPECT_EQ(block->getEmptySquareRuns()[2], 65535 | 1 << 16);

  block->emptySquareRuns().clear();
  block->emptySquareRuns().push_back(40 | 2 << 16);
  // The runs replace the earlier holes and do not add to them, so the flags from before must be
  // gone. Points 40 and 41 are set and 42 is the first one past the run; the squares in the tree
  // follow the same flags.
  EXPECT_TRUE(block->unpackEmpties());
  for (S32 p : {5, 300, 65535})
    EXPECT_FALSE(map[p].flags & MaterialMapEntry::MaterialEmpty) << p;
  EXPECT_TRUE(map[41].flags & MaterialMapEntry::MaterialEmpty);
  EXPECT_TRUE(block->getFile()->findSquare(0, 40, 0)->flags & TerrainSquare::SquareEmpty);
  EXPECT_FALSE(block->getFile()->findSquare(0, 42, 0)->flags & TerrainSquare::SquareEmpty);

  block->emptySquareRuns().clear();
  // An empty list is valid and clears the remaining holes.
  EXPECT_TRUE(block->unpackEmpties());
  EXPECT_FALSE(map[41].flags & MaterialMapEntry::MaterialEmpty);

  // A run of two from the last point, 65535, would end at 65537, past the 65536 points of the map.
  block->emptySquareRuns().push_back(65535 | 2 << 16);
  EXPECT_FALSE(block->unpackEmpties());
  EXPECT_TRUE(printed("TerrainBlock::unpackEmpties: invalid entry.", ConsoleLogEntry::Error));

  // Alternating holes make 32768 runs; all of them fit.
  for (S32 p = 0; p < TerrainFile::PointCount; ++p)
    map[p].flags = (p & 1) ? 0 : MaterialMapEntry::MaterialEmpty;
  block->packEmptySquares();
  EXPECT_EQ(block->getEmptySquareRuns().size(), 32768);
}

TEST_F(TerrainBlockTest, ABlockWithoutItsFileIsNotAdded)
{
  EXPECT_EQ(addBlock(outDir() + "/missing.ter"), nullptr);
  EXPECT_EQ(addBlock(""), nullptr);
}

TEST_F(TerrainBlockTest, AFifthMaterialOnASquareDropsTheWeakestLowestSlotFirst)
{
  TerrainBlock *block = addBlock(writeFile([](TerrainFile &f) {
    const char *names[] = {"a", "b", "c", "d", "e"};
    // A square keeps at most four materials, so one of these five has to go.
    const U8 weights[] = {40, 10, 90, 10, 70}; // b and d tie as the weakest
    for (S32 k = 0; k < 5; ++k) {
      f.materialNames[k] = StringTable->insert(names[k]);
      U8 *map = f.getMaterialAlphaMap(k);
      // Clears the map first, so the weights stand alone at one point; for slot 0 this also
      // removes the full cover set by writeFile.
      dMemset(map, 0, TerrainFile::PointCount);
      map[TerrainFile::pointIndex(50, 50)] = weights[k];
    }
  }));
  ASSERT_TRUE(block);
  block->updateGridMaterials(50, 50, 50, 50);
  const U16 bits = block->getFile()->findSquare(0, 50, 50)->flags & TerrainSquare::MaterialMask;
  // Material slot k is bit k + 3 of the square's flags, so slots 0, 2, 3 and 4 set bits 3, 5, 6
  // and 7.
  EXPECT_EQ(bits, (1 << 3) | (1 << 5) | (1 << 6) | (1 << 7)); // a, c, d, e
  // The dropped material also loses its weight at that point. Of the tied pair, slot 1 goes to 0
  // and slot 3 keeps its 10.
  EXPECT_EQ(block->getFile()->materialAlphaMaps[1][TerrainFile::pointIndex(50, 50)], 0);
  EXPECT_EQ(block->getFile()->materialAlphaMaps[3][TerrainFile::pointIndex(50, 50)], 10);
  EXPECT_EQ(block->getFirstMaterialAt(50, 50), 0);
  // Names match whatever their case. An unknown name does not fail: "f" takes the next slot, 5,
  // and gets an alpha map of its own.
  EXPECT_EQ(block->getMaterialIndex("C"), 2);
  EXPECT_EQ(block->getMaterialIndex("f"), 5);
  EXPECT_NE(block->getFile()->materialAlphaMaps[5], nullptr);
}

TEST_F(TerrainBlockTest, SaveNamesGetTerAppendedUnlessTheirLastExtensionIsTer)
{
  // The ending is compared without regard to case and kept as given. Only the last extension
  // counts, and a dot in a folder name is not one.
  const std::pair<const char *, const char *> cases[] = {
      {"maps/hills", "maps/hills.ter"},
      {"maps/hills.TER", "maps/hills.TER"},
      {"maps/hills.ter.bak", "maps/hills.ter.bak.ter"},
      {"maps.v2/hills", "maps.v2/hills.ter"},
  };
  for (const auto &[given, expected] : cases) {
    char out[260];
    TerrainBlock::terrainFileName(given, out);
    EXPECT_STREQ(out, expected);
  }
  TerrainBlock *block = addBlock(writeFile([](TerrainFile &f) { f.setTextureScript("paint()"); }));
  ASSERT_TRUE(block);
  EXPECT_EQ(callMethod(block, {"save", outDir() + "/saved"}), "1");
  // Saving an unchanged block must reproduce its source byte for byte. That source is block0.ter,
  // because this test writes just one file.
  EXPECT_EQ(readWholeFile(outDir() + "/saved.ter"), readWholeFile(outDir() + "/block0.ter"));
  EXPECT_EQ(callMethod(block, {"getTextureScript"}), "paint()");
  EXPECT_EQ(callMethod(block, {"getHeightfieldScript"}), "");
  EXPECT_EQ(callMethod(block, {"getSquareSize"}), "4");
}

// Saving and loading again gives the same bytes: the test terrain and a
// seeded kvterrain map.
TEST_F(TerrainBlockTest, MadeTerrainsSaveAndReloadToIdenticalBytes)
{
  // The texture names are given with and without extensions; the material names checked below have
  // none.
  callFunction({"makeTestTerrain", outDir() + "/hills", "grass.png", "rock.jpg", "snow"});
  const std::string seeded = outDir() + "/seeded.ter";
  const std::string command = std::string(KV_KVTERRAIN_PATH) + " --seed 11 --size 200 --scale 60 --base 20" +
                              " --material sand --material grass --material rock " + seeded;
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const std::string &path : {outDir() + "/hills.ter", seeded}) {
    SCOPED_TRACE(path);
    const std::vector<U8> bytes = readWholeFile(path);
    std::unique_ptr<TerrainFile> file = loadBytes(bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(writeBytes(*file), bytes);
  }
  std::unique_ptr<TerrainFile> hills = loadBytes(readWholeFile(outDir() + "/hills.ter"));
  ASSERT_TRUE(hills);
  EXPECT_STREQ(hills->materialNames[0], "grass");
  EXPECT_STREQ(hills->materialNames[1], "rock");
  EXPECT_STREQ(hills->materialNames[2], "snow");
  // These are stored steps, so 20000 is 625 units. Each hill falls to 0 at 64 squares from its
  // peak; the corner (0, 0) is about 90 squares away and stays flat.
  EXPECT_EQ(hills->getHeight(64, 64), 20000);
  EXPECT_EQ(hills->getHeight(192, 64), 20000);
  EXPECT_EQ(hills->getHeight(0, 0), 0);
  EXPECT_EQ(hills->getHeight(96, 64), U16(0.25f * 20000)); // half way down: (1 - 1/2)^2
}

} // namespace

namespace {

class TerrainBlockUpdate : public TerrainBlockTest {};

TEST_F(TerrainBlockUpdate, SettingsAndHoleRunsTravelAndBadCountsAreRefused)
{
  const std::string path = writeFile([](TerrainFile &) {});
  TerrainBlock *server = addBlock(path);
  ASSERT_TRUE(server);
  // A bump scale of 0 is accepted by the field and corrected only when the block is packed, which
  // prints the error and sends 0.0001.
  server->setDataField(StringTable->insert("bumpScale"), nullptr, "0");
  server->setDataField(StringTable->insert("tile"), nullptr, "0");
  server->setDataField(StringTable->insert("ObjGridcolor"), nullptr, "1 0.5 0 1");
  server->getFile()->materialMap[77].flags |= MaterialMapEntry::MaterialEmpty;
  server->packEmptySquares();

  // The receiving block is never registered and loads no file, so the values checked on it come
  // from the stream or its own defaults.
  TerrainBlock client;
  std::vector<U8> buffer(1 << 16);
  BitStream out(buffer.data(), S32(buffer.size()));
  server->packUpdate(nullptr, TerrainBlock::InitMask, &out);
  EXPECT_TRUE(printed("Bump scale cannot be less than or equal to 0.  Setting to 0.0001.", ConsoleLogEntry::Error));
  BitStream in(buffer.data(), S32(buffer.size()));
  client.unpackUpdate(nullptr, &in);
  EXPECT_FALSE(in.getErrorFlag());
  EXPECT_EQ(client.mapSizeX, 255);
  EXPECT_FALSE(client.isTiling());
  EXPECT_EQ(client.getEmptySquareRuns().size(), 1);
  EXPECT_EQ(client.getEmptySquareRuns()[0], 77 | 1 << 16);
  EXPECT_STREQ(client.getDataField(StringTable->insert("terrainFile"), nullptr), path.c_str());
  EXPECT_STREQ(client.getDataField(StringTable->insert("bumpScale"), nullptr), "0.0001");
  // Colours travel as bytes: 0.5 * 255 is 127.5, cut to 127, and 127 / 255 reads back as 0.498039.
  EXPECT_STREQ(client.getDataField(StringTable->insert("ObjGridcolor"), nullptr), "1 0.498039 0 1");

  // A hole-run update whose count is beyond any block.
  std::vector<U8> bad(64);
  BitStream forged(bad.data(), S32(bad.size()));
  // Two clear flags skip the parts before the hole runs and the third announces them, in the order
  // unpackUpdate reads. The count of 1048576 is far above the 65536 points of a block.
  forged.writeFlag(false);
  forged.writeFlag(false);
  forged.writeFlag(true);
  forged.write(S32(1 << 20));
  BitStream read(bad.data(), S32(bad.size()));
  client.unpackUpdate(nullptr, &read);
  EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
  // The refused update leaves the list as it was, with the one run from the first update.
  EXPECT_EQ(client.getEmptySquareRuns().size(), 1);
}

} // namespace
