// The zone list: free ids, look-ups, its stream form inside the terrain file.
#include <gtest/gtest.h>

#include "console/sim/simBase.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "terrain/terrData.h"
#include "terrain/zone.h"
#include "terrainTestUtil.h"

namespace {

class Zones : public TerrainTest {};

std::vector<S32> idsOf(const ZoneList &list)
{
  std::vector<S32> ids;
  for (S32 i = 0; i < list.size(); ++i)
    ids.push_back(list[i]->id);
  return ids;
}

std::unique_ptr<ZoneList> readZones(const std::vector<U8> &bytes)
{
  std::vector<U8> copy = bytes;
  MemStream stream(U32(copy.size()), copy.data(), true, false);
  return std::unique_ptr<ZoneList>(ZoneList::read(stream));
}

TerBytes &zoneBytes(TerBytes &b, S32 id, const std::string &name, std::vector<std::pair<U8, U8>> tiles)
{
  b.u32(U32(id));
  std::string field = name;
  field.resize(30, '\0');
  for (char c : field)
    b.u8(U8(c));
  b.u32(U32(tiles.size()));
  for (auto [x, y] : tiles)
    b.u8(x).u8(y);
  return b;
}

TEST_F(Zones, ANewZoneTakesTheSmallestFreeIdInOrder)
{
  struct Case {
    std::vector<S32> existing;
    S32 expectedId;
    std::vector<S32> after;
  };
  const Case cases[] = {
      {{}, 0, {0}},
      {{0, 2}, 1, {0, 1, 2}},
      {{1, 2}, 0, {0, 1, 2}},
      {{0, 1, 2}, 3, {0, 1, 2, 3}},
      {{0, 5}, 1, {0, 1, 5}},
  };
  for (const Case &c : cases) {
    TerBytes b;
    b.u32(U32(c.existing.size()));
    for (S32 id : c.existing)
      zoneBytes(b, id, "z", {});
    std::unique_ptr<ZoneList> list = readZones(b.bytes);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->addZone()->id, c.expectedId);
    EXPECT_EQ(idsOf(*list), c.after);
  }
}

TEST_F(Zones, LookUpsIgnoreCaseAndLongNamesAreCutToWhatTheFileKeeps)
{
  ZoneList list;
  Zone *lake = list.addNamedZone("LakeShore");
  EXPECT_EQ(list.findByName("lakeshore"), lake);
  EXPECT_EQ(list.findByName("lake"), nullptr);
  EXPECT_EQ(list.findById(lake->id), lake);
  EXPECT_EQ(list.findById(7), nullptr);
  EXPECT_EQ(lake->visible, 0);
  for (F32 channel : lake->color) {
    EXPECT_GE(channel, 0.0f);
    EXPECT_LT(channel, 1.0f);
  }

  Zone *longName = list.addNamedZone("abcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_STREQ(longName->name, "abcdefghijklmnopqrstuvwxyz012");

  lake->addTile(3, 4);
  lake->addTile(3, 4);
  lake->addTile(5, 4);
  EXPECT_EQ(lake->tiles.size(), 2);
  S32 x, y;
  EXPECT_TRUE(lake->getTile(1, x, y));
  EXPECT_EQ(Point2I(x, y), Point2I(5, 4));
  EXPECT_FALSE(lake->getTile(2, x, y));
  EXPECT_FALSE(lake->getTile(-1, x, y));
  lake->removeTile(3, 4);
  EXPECT_FALSE(lake->contains(3, 4));
  list.removeZone(lake->id);
  list.removeZone(99);
  EXPECT_EQ(idsOf(list), std::vector<S32>{longName->id});
}

TEST_F(Zones, TheStreamFormRoundTripsAndTheLoadedListIsSortedWithoutDuplicates)
{
  ZoneList list;
  Zone *a = list.addNamedZone("North");
  a->addTile(1, 2);
  a->addTile(255, 0);
  list.addNamedZone("South");
  std::vector<U8> buffer(1024);
  MemStream out(U32(buffer.size()), buffer.data(), false, true);
  ASSERT_TRUE(list.write(out));
  buffer.resize(out.getPosition());
  ASSERT_EQ(buffer.size(), 4u + (4 + 30 + 4 + 4) + (4 + 30 + 4));
  std::unique_ptr<ZoneList> back = readZones(buffer);
  ASSERT_TRUE(back);
  ASSERT_EQ(idsOf(*back), (std::vector<S32>{0, 1}));
  EXPECT_STREQ((*back)[0]->name, "North");
  EXPECT_TRUE((*back)[0]->contains(255, 0));
  EXPECT_EQ((*back)[1]->tiles.size(), 0);

  // Stored out of order with a repeated id and a repeated tile.
  TerBytes b;
  b.u32(3);
  zoneBytes(b, 4, "Four", {{1, 1}, {1, 1}, {2, 1}});
  zoneBytes(b, 0, "Zero", {});
  zoneBytes(b, 4, "AgainFour", {});
  std::unique_ptr<ZoneList> sorted = readZones(b.bytes);
  ASSERT_TRUE(sorted);
  EXPECT_EQ(idsOf(*sorted), (std::vector<S32>{0, 4}));
  EXPECT_STREQ((*sorted)[1]->name, "Four");
  EXPECT_EQ((*sorted)[1]->tiles.size(), 2);
  EXPECT_EQ(sorted->addZone()->id, 1); // a new zone no longer reuses a loaded id
  EXPECT_TRUE(printed("ZoneList::read: zone id 4 appears twice; the second is dropped.", ConsoleLogEntry::Error));

  // A name field without a terminator ends at 30 characters.
  TerBytes full;
  full.u32(1);
  zoneBytes(full, 2, std::string(30, 'z'), {});
  std::unique_ptr<ZoneList> named = readZones(full.bytes);
  ASSERT_TRUE(named);
  EXPECT_EQ(std::string((*named)[0]->name), std::string(30, 'z'));

  std::vector<U8> cut(b.bytes.begin(), b.bytes.end() - 3);
  EXPECT_FALSE(readZones(cut));
}

TEST_F(Zones, ScriptsCountAndPlaceTheSquaresOfAZoneOnTheTerrain)
{
  EXPECT_EQ(callFunction({"KVGGetZonePointCount", "Pond"}), "0"); // no terrain yet
  TerrainFile file;
  file.zones = new ZoneList;
  file.sizeX = file.sizeY = 255;
  file.materialNames[0] = StringTable->insert("grass");
  dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
  file.heightMap[TerrainFile::pointIndex(3, 4)] = 2 * 32;
  Zone *pond = file.zones->addNamedZone("Pond");
  pond->addTile(3, 4);
  pond->addTile(5, 6);
  file.buildSquareTree();
  const std::string path = outDir() + "/zones.ter";
  ASSERT_TRUE(file.save(path.c_str()));
  TerrainBlock *block = new TerrainBlock;
  block->assignName("Terrain");
  block->setDataField(StringTable->insert("terrainFile"), nullptr, path.c_str());
  ASSERT_TRUE(block->registerObject());
  Sim::getRootGroup()->addObject(block);

  EXPECT_EQ(callFunction({"KVGGetZonePointCount", "pond"}), "2");
  EXPECT_EQ(callFunction({"KVGGetZonePointCount", "lake"}), "0");
  // Square (3, 4) runs from (-500, -496) to (-496, -492).
  EXPECT_EQ(callFunction({"KVGGetZonePoint", "Pond", "0"}), "-498.000000 -494.000000 2.000000");
  EXPECT_EQ(callFunction({"KVGGetZonePoint", "Pond", "2"}), "");
  EXPECT_EQ(callFunction({"KVGGetZonePoint", "Lake", "0"}), "");
  ASSERT_EQ(block->getFile()->findSquare(0, 5, 6)->zoneList.size(), 1);
  EXPECT_EQ(block->getFile()->findSquare(0, 5, 6)->zoneList[0], block->getFile()->zones->findByName("Pond"));

  callMethod(block, {"showAllZones", "1"});
  EXPECT_EQ(block->getFile()->zones->findByName("Pond")->visible, 1);
}

} // namespace
