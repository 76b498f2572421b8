// Doors: the pathed interior's path time, its clamps and wrap, where its
// geometry stands along the path, and the doors magicButton makes with the
// game classes present.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "console/sim/simSet.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/fileStream.h"
#include "game/pathedInterior.h"
#include "game/trigger.h"
#include "interior/interiorInstance.h"
#include "interior/interiorMap.h"
#include "interior/interiorRes.h"
#include "sceneGraph/simPath.h"
#include "sim/netConnection.h"
#include "sim/pathManager.h"
#include "support/consoleRecorder.h"

namespace {

std::string eval(const std::string &code) { return Con::evaluate(code.c_str(), false, nullptr); }

class DoorTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    namespace fs = std::filesystem;
    mHome = fs::current_path();
    mScratch = mHome / ("door_scratch_" + std::to_string(::getpid()));
    fs::remove_all(mScratch);
    fs::create_directories(mScratch / "interiors");
    fs::copy_file(fs::path(KV_INTERIORS_DIR) / "room.dif", mScratch / "interiors" / "room.dif");
    fs::current_path(mScratch);
    ResManager::destroy();
    ResManager::create();
    ResourceManager->registerExtension(".dif", interiorResourceLoader);
    const char *paths[] = {"interiors"};
    ResourceManager->setModPaths(1, paths);
    if (!gServerPathManager)
      PathManager::create();
    ConsoleRecorder lines;
    eval("datablock PathedInteriorData(DoorTestData) { category = \"doors\"; };");
    if (!Sim::findObject("DoorTestData"))
      for (const std::string &line : lines.lines())
        ADD_FAILURE() << line;
  }

  void TearDown() override
  {
    eval("if (isObject(DoorTestGroup)) DoorTestGroup.delete();");
    eval("if (isObject(DoorTestRoom)) DoorTestRoom.delete();");
    ResManager::destroy();
    ResManager::create();
    std::filesystem::current_path(mHome);
    std::filesystem::remove_all(mScratch);
  }

  // A door on a path of two nodes (the times to next given) in a group.
  PathedInterior *makeDoor(U32 toSecond, U32 toFirst, bool withPath = true)
  {
    std::string path;
    if (withPath)
      path = "new Path() { new Marker() { seqNum = 0; msToNext = " + std::to_string(toSecond) +
             "; position = \"10 0 0\"; }; new Marker() { seqNum = 1; msToNext = " + std::to_string(toFirst) +
             "; position = \"10 4 0\"; }; };";
    ConsoleRecorder lines;
    eval("new SimGroup(DoorTestGroup) { " + path +
         " new PathedInterior(DoorTestDoor) { dataBlock = DoorTestData; interiorResource = \"interiors/room.dif\";"
         " interiorIndex = 0; basePosition = \"100 200 10\"; }; };");
    auto *door = dynamic_cast<PathedInterior *>(Sim::findObject("DoorTestDoor"));
    if (!door)
      for (const std::string &line : lines.lines())
        ADD_FAILURE() << line;
    return door;
  }

  std::filesystem::path mHome, mScratch;
};

TEST_F(DoorTest, TicksTowardItsTargetAndWrapsWhenRunningForEver)
{
  PathedInterior *door = makeDoor(600, 400);
  ASSERT_TRUE(door);
  EXPECT_TRUE(door->getInterior());
  EXPECT_EQ(door->getTypeMask(), PathedInterior::InteriorObjectType);

  // Rows: script call, ticks, path time and target after them.
  struct Row {
    const char *call;
    int ticks;
    double position;
    int target;
  };
  const Row rows[] = {
      {"DoorTestDoor.setTargetPosition(100);", 3, 96, 100},  // 32 ms a tick
      {"", 1, 100, 100},                                     // the last step is shorter
      {"", 5, 100, 100},                                     // at the target nothing moves
      {"DoorTestDoor.setTargetPosition(-5);", 0, 100, 0},    // below -2 means 0
      {"DoorTestDoor.setTargetPosition(5000);", 0, 100, 1000}, // beyond the total time
      {"DoorTestDoor.setPathPosition(-10);", 0, 0, 0},       // both set, clamped to 0
      {"DoorTestDoor.setPathPosition(2000);", 0, 1000, 1000},
      {"DoorTestDoor.setPathPosition(0); DoorTestDoor.setTargetPosition(-1);", 40, 280, -1},
      {"DoorTestDoor.setTargetPosition(-2);", 10, 960, -2}, // 280 - 320 wraps to 960
  };
  for (const Row &row : rows) {
    eval(row.call);
    for (int i = 0; i < row.ticks; i++)
      door->processTick(nullptr);
    EXPECT_DOUBLE_EQ(door->getPathPosition(), row.position) << row.call;
    EXPECT_EQ(door->getTargetPosition(), row.target) << row.call;
  }
}

TEST_F(DoorTest, SettingThePathTimeMarksPositionAndTarget)
{
  PathedInterior *door = makeDoor(600, 400);
  ASSERT_TRUE(door);
  NetObject::flushDirtyBits();
  eval("DoorTestDoor.setPathPosition(300);");
  EXPECT_EQ(door->getDirtyBits() & 0x60u, 0x60u);
  NetObject::flushDirtyBits();
  eval("DoorTestDoor.setTargetPosition(300);");
  EXPECT_EQ(door->getDirtyBits() & 0x20u, 0u) << "the same target marks nothing";
  eval("DoorTestDoor.setTargetPosition(500);");
  EXPECT_EQ(door->getDirtyBits() & 0x60u, 0x20u);
}

TEST_F(DoorTest, StandsAtItsBaseMovedByThePathsTravel)
{
  PathedInterior *door = makeDoor(600, 400);
  ASSERT_TRUE(door);
  eval("DoorTestDoor.setPathPosition(0);");
  EXPECT_NEAR((door->getPosition() - Point3F(100, 200, 10)).len(), 0.0f, 1e-4f);
  eval("DoorTestDoor.setPathPosition(300);"); // half way to the second node
  EXPECT_NEAR((door->getPosition() - Point3F(100, 202, 10)).len(), 0.0f, 1e-4f);
  eval("DoorTestDoor.setPathPosition(800);"); // half way back
  EXPECT_NEAR((door->getPosition() - Point3F(100, 202, 10)).len(), 0.0f, 1e-4f);
}

// The network form: the initial state, then the path time and the target
// (a positive one, and each of the two that run for ever).
TEST_F(DoorTest, ItsStateCrossesTheWire)
{
  PathedInterior *door = makeDoor(600, 400);
  ASSERT_TRUE(door);
  eval("DoorTestDoor.setPathPosition(300);");
  for (int target : {700, -1, -2}) {
    eval("DoorTestDoor.setTargetPosition(" + std::to_string(target) + ");");
    U8 buffer[1024];
    BitStream out(buffer, sizeof(buffer));
    door->packUpdate(nullptr, PathedInterior::InitialStateMask | PathedInterior::TargetMask |
                                  PathedInterior::PositionMask, &out);
    BitStream in(buffer, sizeof(buffer));
    PathedInterior copy;
    copy.unpackUpdate(nullptr, &in);
    EXPECT_EQ(in.getPosition(), out.getPosition()) << target;
    EXPECT_EQ(copy.getPathKey(), door->getPathKey());
    EXPECT_DOUBLE_EQ(copy.getPathPosition(), 300.0);
    EXPECT_EQ(copy.getTargetPosition(), target);
    EXPECT_NEAR((copy.getBaseTransform().getPosition() - Point3F(100, 200, 10)).len(), 0.0f, 1e-4f);
  }
}

// A file name that a remote server sends in a ghost stays inside the game
// folders: a name that leaves them is refused with a line and never kept.
TEST_F(DoorTest, GhostFileNamesFromARemoteServerStayInTheGameFolders)
{
  NetConnection remote, local;
  remote.setNetworkConnection(true);
  struct Case {
    const char *field, *name;
    bool kept;
  } cases[] = {
      {"interiorResource", "interiors/room.dif", true},
      {"interiorResource", "../outside.dif", false},
      {"interiorResource", "/etc/outside.dif", false},
      {"File", "interiors/room.map", true},
      {"File", "../outside.map", false},
      {"File", "/etc/outside.map", false},
  };
  for (const Case &c : cases) {
    for (NetConnection *connection : {&remote, &local}) {
      const bool door = !std::strcmp(c.field, "interiorResource");
      std::unique_ptr<NetObject> sent, arrived;
      if (door)
        sent = std::make_unique<PathedInterior>(), arrived = std::make_unique<PathedInterior>();
      else
        sent = std::make_unique<InteriorMap>(), arrived = std::make_unique<InteriorMap>();
      sent->setDataField(StringTable->insert(c.field), nullptr, c.name);
      U8 buffer[1024];
      BitStream out(buffer, sizeof(buffer));
      sent->packUpdate(connection, 0xFFFFFFFF, &out);
      BitStream in(buffer, sizeof(buffer));
      ConsoleRecorder lines;
      arrived->unpackUpdate(connection, &in);
      const bool kept = connection == &local || c.kept;
      EXPECT_STREQ(arrived->getDataField(StringTable->insert(c.field), nullptr), kept ? c.name : "") << c.name;
      EXPECT_EQ(lines.mentions("leaves the game folders"), !kept) << c.name;
    }
  }
}

// A path of no length: running for ever holds the time at 0.
TEST_F(DoorTest, APathOfNoLengthDoesNotLoop)
{
  PathedInterior *door = makeDoor(0, 0);
  ASSERT_TRUE(door);
  eval("DoorTestDoor.setTargetPosition(-1);");
  for (int i = 0; i < 5; i++)
    door->processTick(nullptr);
  EXPECT_DOUBLE_EQ(door->getPathPosition(), 0.0);
}

TEST_F(DoorTest, WithoutAPathItHasNoKey)
{
  PathedInterior *door = makeDoor(0, 0, false);
  ASSERT_TRUE(door);
  eval("DoorTestDoor.setTargetPosition(50);");
  EXPECT_EQ(door->getPathKey(), -1);
  EXPECT_EQ(door->getTargetPosition(), 0) << "no path: the total time is 0";
}

TEST_F(DoorTest, AMissingResourceOrPartFailsTheAdd)
{
  for (const char *fields : {"interiorResource = \"none.dif\"; interiorIndex = 0;",
                             "interiorResource = \"interiors/room.dif\"; interiorIndex = 7;",
                             "interiorResource = \"interiors/room.dif\"; interiorIndex = -1;"}) {
    eval(std::string("new PathedInterior(DoorTestBad) { dataBlock = DoorTestData; ") + fields + " };");
    EXPECT_FALSE(Sim::findObject("DoorTestBad")) << fields;
  }
}

// With the game classes present, magicButton makes the room's entity and
// door: the door stands at the instance's scaled place and each press
// replaces the set of the one before.
TEST_F(DoorTest, MagicButtonMakesTheRoomsDoor)
{
  eval("datablock PathedInteriorData(SlidingDoor) { category = \"doors\"; };");
  eval("datablock StaticShapeData(Crate) { category = \"crates\"; };");
  eval("new SimGroup(DoorTestGroup) { new InteriorInstance(DoorTestRoom) { interiorFile = \"interiors/room.dif\";"
       " position = \"100 200 10\"; scale = \"2 2 2\"; }; };");
  auto *room = dynamic_cast<InteriorInstance *>(Sim::findObject("DoorTestRoom"));
  ASSERT_TRUE(room);
  SimGroup *group = room->getGroup();
  ASSERT_TRUE(group);
  for (int press = 0; press < 2; press++) {
    ConsoleRecorder lines;
    eval("DoorTestRoom.magicButton();");
    EXPECT_FALSE(lines.has("Warning, could not register door. Door skipped!"));
    // The room, the door's group and the entity (whose data block names no
    // shape, so it may fail to register).
    EXPECT_LE(group->size(), 3u) << "press " << press;
    auto *door = dynamic_cast<PathedInterior *>(Sim::findObject("door"));
    ASSERT_TRUE(door) << "press " << press;
    EXPECT_EQ(door->getGroup(), Sim::findObject("door_g"));
    EXPECT_NEAR((door->getBaseTransform().getPosition() - Point3F(100, 200, 10)).len(), 0.0f, 1e-4f);
    EXPECT_NEAR(door->getScale().x, 2.0f, 1e-5f);
    // Opening runs the door to the path's second node, 2 units back along x
    // of interior space, at scale 2.
    eval("door.setPathPosition(1000);");
    EXPECT_NEAR(door->getPosition().x, 100 - 2 * 2.0f, 1e-3f);
  }
  eval("door_g.delete();");
}

// A door's trigger takes its record's volume as it stands: a wedge stays a
// wedge of six corners and five planes, not the box around it.
TEST_F(DoorTest, MagicButtonGivesTheTriggerItsRecordsVolume)
{
  {
    InteriorResource copy;
    {
      FileStream in;
      ASSERT_TRUE(in.open("interiors/room.dif", File::Read));
      ASSERT_TRUE(copy.read(in));
    }
    ASSERT_FALSE(copy.triggers.empty());
    InteriorResource::TriggerRecord &t = *copy.triggers[0];
    // A prism over the triangle (1,1) (3,1) (1,3), z 0..2.
    t.points = {{1, 1, 0}, {3, 1, 0}, {1, 3, 0}, {1, 1, 2}, {3, 1, 2}, {1, 3, 2}};
    t.planes = {{0, 0, -1, 0}, {0, 0, 1, -2}, {0, -1, 0, 1}, {-1, 0, 0, 1}, {0.7071068f, 0.7071068f, 0, -2.828427f}};
    // Face 0, face 1, vertex 0, vertex 1.
    t.edges = {{{0, 2, 0, 1}}, {{0, 4, 1, 2}}, {{0, 3, 2, 0}}, {{1, 2, 3, 4}}, {{1, 4, 4, 5}},
               {{1, 3, 5, 3}}, {{2, 3, 0, 3}}, {{2, 4, 1, 4}}, {{3, 4, 2, 5}}};
    FileStream out;
    ASSERT_TRUE(out.open("interiors/wedge.dif", File::Write) && copy.write(out));
  }
  eval("datablock PathedInteriorData(SlidingDoor) { category = \"doors\"; };");
  eval("datablock TriggerData(DefaultTrigger) { tickPeriodMS = 100; };");
  eval("new SimGroup(DoorTestGroup) { new InteriorInstance(DoorTestRoom) { interiorFile = \"interiors/wedge.dif\";"
       " position = \"100 200 10\"; }; };");
  ASSERT_TRUE(Sim::findObject("DoorTestRoom"));
  eval("DoorTestRoom.magicButton();");
  auto *trigger = dynamic_cast<Trigger *>(Sim::findObject("doorTrigger"));
  ASSERT_TRUE(trigger);
  const Polyhedron &volume = trigger->getTriggerPolyhedron();
  ASSERT_EQ(volume.pointList.size(), 6u) << "the box around the wedge";
  EXPECT_EQ(volume.planeList.size(), 5u);
  ASSERT_EQ(volume.edgeList.size(), 9u);
  EXPECT_EQ(volume.pointList[4], Point3F(3, 1, 2));
  EXPECT_EQ(volume.edgeList[1].face[1], 4);
  EXPECT_EQ(volume.edgeList[1].vertex[0], 1);
  const Box3F box = trigger->getWorldBox();
  EXPECT_NEAR((box.min - Point3F(101, 201, 10)).len(), 0.0f, 1e-3f);
  EXPECT_NEAR((box.max - Point3F(103, 203, 12)).len(), 0.0f, 1e-3f);
  eval("door_g.delete();");
}

} // namespace
