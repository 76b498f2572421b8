// The zone list: free ids, look-ups, its stream form inside the terrain file.
#include <gtest/gtest.h>

#include "console/sim/simBase.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "terrain/terrData.h"
#include "terrain/terGrid.h"
#include "terrain/zone.h"
#include "gridTestObjects.h"
#include "terrainTestUtil.h"

namespace {

// Checks zones from three sides: lists built in memory, lists read from hand-made bytes, and lists
// loaded with a terrain and queried by console functions. The byte tests go through zoneBytes to
// lay out records and readZones to parse them, while the terrain tests save a small file, load it
// through a TerrainBlock and then ask about objects or cells. Several tests query before the
// terrain exists, so the order of those calls and the terrain set-up matters.
class Zones : public TerrainTest {
protected:
  // The terrain "Terrain" over a file whose zones "Pond" (squares (3, 4)
  // and (5, 6)) and "Reeds" (square (3, 4)) overlap.
  TerrainBlock *addZonedTerrain()
  {
    // This object is only a source for the saved file. The block gets the path, so what the tests
    // query has been through save and load.
    TerrainFile file;
    file.zones = new ZoneList;
    file.sizeX = file.sizeY = 255;
    file.materialNames[0] = StringTable->insert("grass");
    // Material 0 gets full weight at each point, so the ground is grass throughout.
    dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
    // Heights are stored in 1/32 units, so this is a height of 2.
    file.heightMap[TerrainFile::pointIndex(3, 4)] = 2 * 32;
    Zone *pond = file.zones->addNamedZone("Pond");
    pond->addTile(3, 4);
    pond->addTile(5, 6);
    file.zones->addNamedZone("Reeds")->addTile(3, 4);
    file.buildSquareTree();
    const std::string path = outDir() + "/zones.ter";
    EXPECT_TRUE(file.save(path.c_str()));
    TerrainBlock *block = new TerrainBlock;
    // Name and file are set before registerObject, so the block already knows its file when it
    // registers.
    block->assignName("Terrain");
    block->setDataField(StringTable->insert("terrainFile"), nullptr, path.c_str());
    EXPECT_TRUE(block->registerObject());
    Sim::getRootGroup()->addObject(block);
    return block;
  }
  // A registered game object at a world point.
  FakeGameObject *addObject(F32 x, F32 y)
  {
    FakeGameObject *object = new FakeGameObject;
    object->position.set(x, y, 0.0f);
    EXPECT_TRUE(object->registerObject());
    Sim::getRootGroup()->addObject(object);
    return object;
  }
};

// Keeps the list's own order, so comparing the result checks the sorting as well as the ids.
std::vector<S32> idsOf(const ZoneList &list)
{
  std::vector<S32> ids;
  for (S32 i = 0; i < list.size(); ++i)
    ids.push_back(list[i]->id);
  return ids;
}

// Returns null when the list can't be read, which callers must test first. The bytes are copied
// because the stream takes a writable pointer, and the copy outlives the read. The caller owns the
// list.
std::unique_ptr<ZoneList> readZones(const std::vector<U8> &bytes)
{
  std::vector<U8> copy = bytes;
  MemStream stream(U32(copy.size()), copy.data(), true, false);
  return std::unique_ptr<ZoneList>(ZoneList::read(stream));
}

// Appends one zone record: a 4-byte id, a 30-byte name, a 4-byte tile count, then two bytes per
// tile. A zone without tiles takes 38 bytes. The zone count that starts the stream is left to the
// caller. Nothing is checked here, so tests can write repeated ids and tiles.
TerBytes &zoneBytes(TerBytes &b, S32 id, const std::string &name, std::vector<std::pair<U8, U8>> tiles)
{
  b.u32(U32(id));
  std::string field = name;
  // Pads a short name with zeros and cuts a longer one; exactly 30 characters leave no terminator.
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
  // The new zone goes in at its sorted place, not at the end: with 0 and 2 present it gets 1 and
  // sits between them, and with 1 and 2 it gets 0 and comes first. Only a list without gaps grows
  // at the end.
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
  // The whole name has to match; a leading part is not enough.
  EXPECT_EQ(list.findByName("lake"), nullptr);
  EXPECT_EQ(list.findById(lake->id), lake);
  EXPECT_EQ(list.findById(7), nullptr);
  EXPECT_EQ(lake->visible, 0);
  for (F32 channel : lake->color) {
    EXPECT_GE(channel, 0.0f);
    EXPECT_LT(channel, 1.0f);
  }

  Zone *longName = list.addNamedZone("abcdefghijklmnopqrstuvwxyz0123456789");
  // 26 letters and three digits make 29 characters, which with the terminator fill the 30-byte
  // name field.
  EXPECT_STREQ(longName->name, "abcdefghijklmnopqrstuvwxyz012");

  lake->addTile(3, 4);
  // Adding a tile again changes nothing, so (5, 4) ends up at index 1 and index 2 is already past
  // the end.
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
  // Removing an id that isn't in the list leaves the list as it was.
  list.removeZone(99);
  EXPECT_EQ(idsOf(list), std::vector<S32>{longName->id});
}

TEST_F(Zones, TheStreamFormRoundTripsAndTheLoadedListIsSortedWithoutDuplicates)
{
  ZoneList list;
  Zone *a = list.addNamedZone("North");
  a->addTile(1, 2);
  // 255 is the largest coordinate that fits the single byte a tile coordinate gets.
  a->addTile(255, 0);
  list.addNamedZone("South");
  std::vector<U8> buffer(1024);
  MemStream out(U32(buffer.size()), buffer.data(), false, true);
  ASSERT_TRUE(list.write(out));
  buffer.resize(out.getPosition());
  // The count, then North with two tiles (42 bytes), then South with none (38 bytes): 84 in all.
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

  // A name field without a terminator keeps 29 characters: the 30 stored
  // bytes hold the terminator.
  TerBytes full;
  full.u32(1);
  zoneBytes(full, 2, std::string(30, 'z'), {});
  std::unique_ptr<ZoneList> named = readZones(full.bytes);
  ASSERT_TRUE(named);
  EXPECT_EQ(std::string((*named)[0]->name), std::string(29, 'z'));

  // The last record has no tiles, so its final four bytes are the tile count. Cutting three leaves
  // the count incomplete, and the whole read fails rather than returning the zones before it.
  std::vector<U8> cut(b.bytes.begin(), b.bytes.end() - 3);
  EXPECT_FALSE(readZones(cut));
}

// Square (3, 4) runs from (-500, -496) to (-496, -492); (5, 6) from
// (-492, -488) to (-488, -484).
TEST_F(Zones, ObjectsAreCountedAndListedByTheSquareTheyStandOn)
{
  FakeObjectList *list = new FakeObjectList;
  list->assignName("Settlers");
  ASSERT_TRUE(list->registerObject());
  Sim::getRootGroup()->addObject(list);
  const std::pair<F32, F32> spots[] = {
      {-498.0f, -494.0f},  // in (3, 4)
      {-500.0f, -496.0f},  // on its low edge: in (3, 4)
      {-500.001f, -494.0f}, // a hair below: in (2, 4)
      {-490.0f, -486.0f},  // in (5, 6)
      {-480.0f, -480.0f},  // elsewhere
  };
  // Grid ids in the order of the spots, so that ids[n] is the object at spots[n].
  std::vector<S32> ids;
  for (auto [x, y] : spots) {
    FakeGameObject *object = addObject(x, y);
    list->ids.push_back(object->getGridId());
    ids.push_back(object->getGridId());
  }
  EXPECT_EQ(callFunction({"TSGetObjectCountInZone", "Settlers", "Pond"}), "0"); // no terrain yet
  addZonedTerrain();
  // Two objects in (3, 4) and one in (5, 6). Reeds covers only (3, 4) and so counts two.
  EXPECT_EQ(callFunction({"TSGetObjectCountInZone", "Settlers", "Pond"}), "3");
  EXPECT_EQ(callFunction({"TSGetObjectCountInZone", "Settlers", "reeds"}), "2");
  EXPECT_EQ(callFunction({"TSGetObjectCountInZone", "Settlers", "Lake"}), "0");
  EXPECT_EQ(callFunction({"TSGetObjectCountInZone", "Nobody", "Pond"}), "0");
  EXPECT_EQ(callFunction({"TSGetObjectCountInZone", "Settlers"}), ""); // wrong count: a warning

  Vector<S32> inPond;
  getObjectsInZone(list, "Pond", inPond);
  // The result follows the order of the object list; the third and fifth spots lie outside the
  // zone.
  EXPECT_EQ(std::vector<S32>(inPond.begin(), inPond.end()), (std::vector<S32>{ids[0], ids[1], ids[3]}));
}

// An object cell is half a terrain square wide, so halving gives the square: (7, 9) becomes (3, 4)
// and (10, 12) becomes (5, 6). The same vector is passed to each call without being emptied, so
// the sizes also show that a call replaces earlier names.
TEST_F(Zones, AnObjectCellNamesTheZonesOfItsSquareAndARemovedZoneLeavesTheSquares)
{
  Vector<const char *> names;
  getZoneNamesAtObjectCell(6, 8, names);
  EXPECT_EQ(names.size(), 0); // no terrain
  TerrainBlock *block = addZonedTerrain();
  ZoneList *zones = block->getFile()->zones;
  // Object cells (6, 8) and (7, 9) lie in square (3, 4); the last zone first.
  for (Point2I cell : {Point2I(6, 8), Point2I(7, 9)}) {
    getZoneNamesAtObjectCell(cell.x, cell.y, names);
    ASSERT_EQ(names.size(), 2);
    EXPECT_STREQ(names[0], "Reeds");
    EXPECT_STREQ(names[1], "Pond");
  }
  getZoneNamesAtObjectCell(10, 12, names);
  ASSERT_EQ(names.size(), 1);
  EXPECT_STREQ(names[0], "Pond");
  getZoneNamesAtObjectCell(-1, 8, names);
  EXPECT_EQ(names.size(), 0);
  // Cell 600 would be square 300, beyond the 256 squares of a side; like a negative cell, it gives
  // no names.
  getZoneNamesAtObjectCell(600, 8, names);
  EXPECT_EQ(names.size(), 0);

  // Squares hold pointers to the zones over them, so removal has to clear those entries too.
  // Square (5, 6) becomes empty, while (3, 4) keeps Reeds.
  zones->removeZone(zones->findByName("Pond")->id);
  EXPECT_EQ(block->getFile()->findSquare(0, 5, 6)->zoneList.size(), 0);
  ASSERT_EQ(block->getFile()->findSquare(0, 3, 4)->zoneList.size(), 1);
  EXPECT_STREQ(block->getFile()->findSquare(0, 3, 4)->zoneList[0]->name, "Reeds");
  getZoneNamesAtObjectCell(6, 8, names);
  ASSERT_EQ(names.size(), 1);
  EXPECT_STREQ(names[0], "Reeds");
}

TEST_F(Zones, ScriptsCountAndPlaceTheSquaresOfAZoneOnTheTerrain)
{
  EXPECT_EQ(callFunction({"KVGGetZonePointCount", "Pond"}), "0"); // no terrain yet
  // Built like addZonedTerrain but without Reeds, so Pond is the only zone on its squares.
  TerrainFile file;
  file.zones = new ZoneList;
  file.sizeX = file.sizeY = 255;
  file.materialNames[0] = StringTable->insert("grass");
  dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
  // This height comes back as the z of Pond's point 0, whose x and y are the middle of square (3,
  // 4).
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
  // Points are numbered from 0, so with two tiles index 2 is past the end and gives an empty
  // string.
  EXPECT_EQ(callFunction({"KVGGetZonePoint", "Pond", "2"}), "");
  EXPECT_EQ(callFunction({"KVGGetZonePoint", "Lake", "0"}), "");
  ASSERT_EQ(block->getFile()->findSquare(0, 5, 6)->zoneList.size(), 1);
  // The square refers to the very zone in the list, not to a copy, so a change to the zone shows
  // through both.
  EXPECT_EQ(block->getFile()->findSquare(0, 5, 6)->zoneList[0], block->getFile()->zones->findByName("Pond"));

  callMethod(block, {"showAllZones", "1"});
  // Visibility has no place in the stream record, so the 1 comes from the call and not from the
  // file.
  EXPECT_EQ(block->getFile()->zones->findByName("Pond")->visible, 1);
}

} // namespace
