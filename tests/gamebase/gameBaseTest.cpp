/*
 * Tests how a game object takes and keeps its data block, how its network update is packed and
 * read, how it scales and moves over time, and how the single mission area reaches a client. The
 * tests build their objects through the fixture or from script, drive them, and read back state,
 * console lines or the net error. One test writes an update bit by bit, so its field order must
 * stay in step with GameBase's own packing.
 */
#include "gameBaseTestEnv.h"

#include "console/core/console.h"
#include "core/bitStream.h"
#include "game/gameManagers.h"
#include "game/missionArea.h"

namespace {

class GameBaseTest : public GameSimTest {};

TEST_F(GameBaseTest, DataBlocksAreRequiredAndSetOnce)
{
  Lines lines;
  // Without a data block registration fails, and an object that never registered is freed with
  // plain delete rather than deleteObject.
  TickObject *bare = new TickObject;
  EXPECT_FALSE(bare->registerObject());
  delete bare;

  ShapeBaseData *data = makeDataBlock("BoxData");
  TickObject *box = makeObject("box", data);
  EXPECT_EQ(gServerProcessList.getFirst(), box);
  EXPECT_EQ(callMethod(box, {"getDataBlock"}), std::to_string(data->getId()));
  EXPECT_EQ(callMethod(box, {"setDataBlock", "BoxData"}), "1");
  EXPECT_EQ(callMethod(box, {"setDataBlock", "NoSuchData"}), "0");
  EXPECT_TRUE(lines.contains("Could not find data block \"NoSuchData\""));
  EXPECT_EQ(box->getDataBlock(), data);

  // The field type names blocks and refuses other objects.
  // (Names as the string table first spelled them in this process.)
  EXPECT_EQ(eval("return box.dataBlock;"), data->getName());
  eval("box.dataBlock = box;");
  EXPECT_TRUE(lines.contains("Object '" + std::string(box->getName()) +
                             "' is not a member of the 'GameBaseData' data block class"));
  // className is compared as a pointer: insert returns the table's one entry for the name.
  EXPECT_EQ(data->className, StringTable->insert("ShapeBaseData"));
}

TEST_F(GameBaseTest, UpdatesCarryTheirFlagsAndRejectUnknownBlocks)
{
  ShapeBaseData *data = makeDataBlock("BoxData");
  TickObject *box = makeObject("box", data);
  U8 buffer[256] = {};
  // Bit 16 with the vertical rate already sent: the two flags 1, 0.
  BitStream out(buffer, sizeof(buffer));
  // The qualified call skips TickObject's override, which would append three position floats and
  // upset the bit counts.
  box->GameBase::packUpdate(nullptr, GameBase::ExtendedInfoMask | GameBase::DataBlockMask, &out);
  const S32 afterFirst = out.getBitPosition();
  // Without DataBlockMask no block id goes out, so this update is five single flag bits.
  box->GameBase::packUpdate(nullptr, GameBase::ExtendedInfoMask, &out);
  // The scene object's mesh flag comes first.
  EXPECT_EQ(out.getBitPosition() - afterFirst, 1 + 1 + 1 + 1 + 1);

  // A ghost that reads the first update takes the block; an unknown id is
  // a bad packet.
  TickObject ghost;
  ghost.setNetFlags(NetObject::IsGhost);
  BitStream in(buffer, sizeof(buffer));
  clearNetLastError();
  ghost.GameBase::unpackUpdate(nullptr, &in);
  EXPECT_EQ(ghost.getDataBlock(), data);
  EXPECT_STREQ(getNetLastError(), "");

  U8 bad[16] = {};
  BitStream forge(bad, sizeof(bad));
  forge.writeFlag(false); // no mesh change
  forge.writeFlag(false);
  forge.writeFlag(true);
  // 4000 fits the 12 bits of the id but belongs to no block.
  forge.writeInt(4000, 12);
  BitStream read(bad, sizeof(bad));
  ghost.GameBase::unpackUpdate(nullptr, &read);
  EXPECT_STREQ(getNetLastError(), "Invalid packet GameBase::unpackUpdate()");
  clearNetLastError();
}

TEST_F(GameBaseTest, ScaleRateGrowsClientObjectsPerSecondUnlessPaused)
{
  ShapeBaseData *data = makeDataBlock("BoxData");
  TickObject *box = makeObject("box", data);
  box->setScaleRate(0.5f);
  EXPECT_EQ(callMethod(box, {"getScaleRate"}), "0.5");
  // The scale starts at 1 and gains 0.5 in each of 2 seconds, giving 2.
  box->advanceTime(2.0f);
  EXPECT_FLOAT_EQ(box->getScale().x, 2.0f);
  EXPECT_FLOAT_EQ(box->getScale().z, 2.0f);
  box->setVerticalRate(3.0f);
  // This second also raises the scale from 2 to 2.5, the value the paused second must leave alone.
  box->advanceTime(1.0f);
  EXPECT_FLOAT_EQ(box->getPosition().z, 3.0f);
  EngineMain::gameManagers().isPaused = [] { return true; };
  box->advanceTime(1.0f);
  // The hook outlives the test, so it is cleared before anything else runs.
  EngineMain::gameManagers().isPaused = nullptr;
  EXPECT_FLOAT_EQ(box->getScale().x, 2.5f);
}

class MissionAreaTest : public GameSimTest {};

TEST_F(MissionAreaTest, OneServerAreaWhoseRectangleReachesGhosts)
{
  Lines lines;
  EXPECT_EQ(MissionArea::getSmArea().point.x, 768);
  EXPECT_EQ(MissionArea::getSmArea().extent.x, 512);
  eval("new MissionArea(Area);");
  EXPECT_EQ(eval("return Area.getArea();"), "-1024 -1024 0 0");
  EXPECT_EQ(MissionArea::getServerObject(), Sim::findObject("Area"));
  EXPECT_EQ(MissionArea::getSmArea().point.x, -1024);
  eval("new MissionArea(Second);");
  EXPECT_EQ(Sim::findObject("Second"), nullptr);
  EXPECT_TRUE(lines.contains("MissionArea::onAdd - MissionArea already instantiated!"));

  GameConnection *client = connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  server->activateGhosting();
  MissionArea *ghost = nullptr;
  // The inner break leaves only the member loop; the outer one stops because ghost is then set,
  // and a failed cast leaves it null for the next frame.
  for (U32 i = 0; i < 200 && !ghost; ++i) {
    frame(32);
    for (SimObject *member : *client)
      if ((ghost = dynamic_cast<MissionArea *>(member)))
        break;
  }
  ASSERT_NE(ghost, nullptr);
  eval("Area.setArea(1, 2, 300, 400);");
  for (U32 i = 0; i < 20; ++i)
    frame(32);
  EXPECT_EQ(callMethod(ghost, {"getArea"}), "1 2 300 400");
  callMethod(ghost, {"setArea", "5", "5", "5", "5"});
  EXPECT_TRUE(lines.contains("MissionArea::cSetArea - cannot alter client object!"));
  EXPECT_EQ(callMethod(ghost, {"getArea"}), "1 2 300 400");
  client->deleteObject();
}

} // namespace
