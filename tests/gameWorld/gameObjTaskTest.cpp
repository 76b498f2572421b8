// A game object's task-dialog list (client objects only) and the debug
// drawing of hot spots and doors.
#include <string>

#include "game/Utilities/componentIds.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "objTestEnv.h"

using namespace KVG;

namespace {

// Tests a game object's task-dialog list and its debug quads. The fixture declares one data block
// with two hot spots, and makeHouse registers an object built from it. The first test works with a
// server object and its client ghost in the same process and sends script to each by id. The
// second needs no connection: it flips the script display switches and reads what GetDebugQuads
// returns.
class GameObjTaskTest : public PairTest {
protected:
  void SetUp() override
  {
    PairTest::SetUp();
    evalScript("datablock KVGameObjData(DialogHouse) { healthMax = 100; footprintXSize = 4; footprintYSize = 4;"
               "  addHotSpot = \"1 0 0 work\"; addHotSpot = \"3 2 0 rest\"; };");
  }
  void TearDown() override
  {
    // The switches name no object, so a test's setting would carry over to objects made later.
    // Both are turned off before the base fixture's own teardown.
    evalScript("KVGRenderHotspots(0); KVGRenderDoors(0);");
    PairTest::TearDown();
  }
  KVGameObj *makeHouse(const Point3F &at)
  {
    KVGameObj *house = new KVGameObj;
    house->setDataBlock(dynamic_cast<KVGameObjData *>(Sim::findObject("DialogHouse")));
    house->setPosition(at);
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(house->registerObject());
    Sim::getRootGroup()->addObject(house);
    return house;
  }
};

} // namespace

TEST_F(GameObjTaskTest, OnlyAClientObjectKeepsTaskDialogs)
{
  KVGameObj *house = makeHouse(Point3F(0, 0, 0));
  connectLocal();
  ASSERT_TRUE(pumpUntil([&] { return ghostOf(house) != nullptr; }));
  const std::string server = std::to_string(house->getId()), client = std::to_string(ghostOf(house)->getId());
  // Two dialogs share alert type 2 and one has 5, so that NumTaskDialog(2) must give 2 out of 3
  // and NumTaskDialog(9) none. $other is an object of the wrong kind for the list.
  evalScript("$a = new KVTaskDlgData() { alertType = 2; }; $b = new KVTaskDlgData() { alertType = 5; };"
             "$c = new KVTaskDlgData() { alertType = 2; }; $other = new ScriptObject();");
  struct Row {
    std::string script;
    std::string answer;
  } rows[] = {
      // A server object has no list.
      {server + ".PushTaskDialog($a); return " + server + ".NumTaskDialog() SPC " + server + ".GetTaskDialog(0);",
       "0 0"},
      // Only task dialogs join, in push order.
      {client + ".PushTaskDialog($other); " + client + ".PushTaskDialog(\"nothing\"); return " + client +
           ".NumTaskDialog();",
       "0"},
      {client + ".PushTaskDialog($a); " + client + ".PushTaskDialog($b); " + client + ".PushTaskDialog($c);"
                                                                                     "return " +
           client + ".NumTaskDialog() SPC " + client + ".NumTaskDialog(2) SPC " + client + ".NumTaskDialog(9);",
       "3 2 0"},
      {"return (" + client + ".GetTaskDialog(1) == $b) SPC " + client + ".GetTaskDialog(3) SPC " + client +
           ".GetTaskDialog(-1);",
       "1 0 0"},
      // Popping by an index outside the list does nothing; by index and by object.
      {client + ".PopTaskDialog(3); " + client + ".PopTaskDialog(-1); return " + client + ".NumTaskDialog();", "3"},
      {client + ".PopTaskDialog(0); " + client + ".PopTaskDialogObject($c); return " + client +
           ".NumTaskDialog() SPC (" + client + ".GetTaskDialog(0) == $b);",
       "1 1"},
      // A deleted dialog drops out.
      {"$b.delete(); return " + client + ".NumTaskDialog() SPC " + client + ".GetTaskDialog(0);", "0 0"},
  };
  // The rows depend on their order, since they share one client list: it grows to a, b, c,
  // survives the pops at 3 and -1, shrinks to b and is empty once $b is deleted.
  for (const Row &row : rows)
    EXPECT_EQ(evalScript(row.script), row.answer) << row.script;
}

TEST_F(GameObjTaskTest, TheSwitchedOnDisplaysDrawHotSpotsAndTheBuildingsDoor)
{
  KVGameObj *house = makeHouse(Point3F(10, 20, 0));
  EXPECT_TRUE(house->GetDebugQuads().empty());

  evalScript("KVGRenderHotspots(1);");
  std::vector<KVGameObj::DebugQuad> quads = house->GetDebugQuads();
  ASSERT_EQ(quads.size(), 2u);
  for (S32 i = 0; i < 2; ++i) {
    const Point3F spot = house->GetHotSpotPosition(i);
    const KVGameObj::DebugQuad &q = quads[size_t(i)];
    EXPECT_EQ(q.corners[0], Point3F(spot.x - 0.2f, spot.y - 0.2f, spot.z + 0.05f));
    EXPECT_EQ(q.corners[2], Point3F(spot.x + 0.2f, spot.y + 0.2f, spot.z + 0.05f));
    EXPECT_EQ(q.colour[0], 1.0f);
    EXPECT_EQ(q.colour[1], 0.0f);
  }
  // The door shows only on a building, round its door.
  gGameObjHooks.doorPosition = [](KVGameObj *, Point3F &door) {
    // The height of 7 must not reach the quad: the corners expected below lie at 0.05, half a unit
    // to each side of 12 and 18.
    door.set(12.0f, 18.0f, 7.0f);
    return true;
  };
  evalScript("KVGRenderHotspots(0); KVGRenderDoors(1);");
  // The hook already answers for this object, so the empty result comes from the missing building
  // id. The single quad found after AddComponentId is the door's, as hot spots are off.
  EXPECT_TRUE(house->GetDebugQuads().empty());
  house->AddComponentId(CID_BUILDING);
  quads = house->GetDebugQuads();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].corners[0], Point3F(11.5f, 17.5f, 0.05f));
  EXPECT_EQ(quads[0].corners[2], Point3F(12.5f, 18.5f, 0.05f));
  EXPECT_EQ(quads[0].colour[1], 0.75f);
  EXPECT_EQ(quads[0].colour[2], 0.75f);
}
