/*
 * Starts earthquakes and tornadoes over a few buildings and checks the health lost, the tornado's
 * heading and movement, its effect on a connected client, and a run continued from a save. Time
 * passes either through `Run` or through scripted `update` and `changeDirection` calls, which
 * isolate one step of a tornado. Terrain and a local connection exist only in tests that ask for
 * them, and `TearDown` removes both. The order within a test matters: the terrain precedes the
 * tornado placed on it, and ghosting starts only after the effect has been shown to wait.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "game/Disasters/kvEarthquake.h"
#include "game/Disasters/kvTornado.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "kindTestEnv.h"
#include "sim/netConnection.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"
#include "terrain/zone.h"

using namespace KVG;

// The two ends of the local client's connection in one process: the server
// end ghosts to the client end once the test activates its ghosting.
class LocalLink : public NetConnection {
public:
  typedef NetConnection Parent;
  DECLARE_CONOBJECT(LocalLink);
  bool canBeCreatedRemotely() override { return true; }
  // One class serves both ends, so the flag decides the role: the initiator receives ghosts and
  // returns early, while the other end sends them and joins the client group.
  void onConnectionEstablished(bool isInitiator) override
  {
    if (isInitiator) {
      setIsConnectionToServer();
      enableGhostReceive(true);
      return;
    }
    enableGhostSend(true);
    Sim::getClientGroup()->addObject(this);
  }
};
IMPLEMENT_CONOBJECT(LocalLink);

namespace {

class AreaTest : public KindTest {
protected:
  KVTornado *StartTornado() { return dynamic_cast<KVTornado *>(Start(DT_TORNADO)); }
  // A flat terrain "Terrain" of the given border radius, its file removed
  // with the fixture.
  TerrainBlock *AddTerrain(F32 borderRadius)
  {
    // The extension registration outlasts a single fixture, so it is made only when no loader is
    // known for such a file.
    if (!ResourceManager->getCreateFunction(mTerrainFile.c_str()))
      ResourceManager->registerExtension(".ter", loadTerrainFile);
    TerrainFile file;
    file.zones = new ZoneList;
    file.sizeX = file.sizeY = 255;
    file.materialNames[0] = StringTable->insert("grass");
    // Full weight at every point for the single material, so the ground is grass throughout.
    dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
    file.buildSquareTree();
    EXPECT_TRUE(file.save(mTerrainFile.c_str()));
    Con::evaluate(("new TerrainBlock(Terrain) { terrainFile = \"" + mTerrainFile +
                   "\"; borderRadius = " + std::to_string(borderRadius) + "; };")
                      .c_str());
    // Null when the script created no terrain; callers assert on it before going on.
    return dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
  }
  // The server end of a new local connection (both ends go with the fixture).
  LocalLink *ConnectLocal()
  {
    // Held through a SimObjectPtr, which turns null when its object is deleted, so `TearDown` can
    // tell whether an end still exists.
    mClient = new LocalLink;
    if (!mClient->registerObject() || dStrcmp(mClient->connectLocal(), "") != 0)
      return nullptr;
    mServer = static_cast<LocalLink *>(mClient->getRemoteConnection());
    return mServer;
  }
  void TearDown() override
  {
    // The loop walks the addresses of the two members, not copies. If deleting the server end
    // takes the client end along, the client pointer already reads null when its turn comes; the
    // same check covers tests that never connected.
    for (SimObjectPtr<LocalLink> *end : {&mServer, &mClient})
      if (LocalLink *link = *end)
        link->deleteObject();
    if (SimObject *terrain = Sim::findObject("Terrain"))
      terrain->deleteObject();
    std::remove(mTerrainFile.c_str());
    KindTest::TearDown();
  }
  SimObjectPtr<LocalLink> mClient, mServer;
  // The process id keeps test processes running side by side in one directory from overwriting or
  // removing each other's file.
  const std::string mTerrainFile = "tornado_" + std::to_string(getpid()) + ".ter";
  static F32 Heading(const Point3F &d) { return std::atan2(d.y, d.x) * 180.0f / 3.14159265f; }
  // Signed turn in degrees, brought into -180 to 180 so that crossing the half circle does not
  // look like a huge turn: from 170 to -170 the raw difference is -340, and adding 360 gives 20.
  static F32 Turn(const Point3F &from, const Point3F &to)
  {
    F32 turn = Heading(to) - Heading(from);
    while (turn > 180.0f)
      turn -= 360.0f;
    while (turn < -180.0f)
      turn += 360.0f;
    return turn;
  }
};

} // namespace

TEST_F(AreaTest, EarthquakeDamageDueByTimeTHoweverIrregularTheTicks)
{
  KVGameObj *a = mTown->AddBuilding(0, 0), *b = mTown->AddBuilding(50, 0);
  KVGameObj *sturdy = mTown->AddBuilding(100, 0);
  // This building and the enemy one are the controls: one is not vulnerable, the other belongs to
  // another owner, and neither may lose health.
  mTown->B(sturdy).vulnerable = false;
  KVGameObj *enemy = mTown->AddBuilding(150, 0, "TownHouse", 2);
  auto *quake = dynamic_cast<KVEarthquake *>(Start(DT_EARTHQUAKE));
  ASSERT_NE(quake, nullptr);
  EXPECT_FLOAT_EQ(quake->GetTotalDamage(), 25.0f);
  ASSERT_EQ(mTown->shakes.size(), 1u);
  EXPECT_EQ(mTown->shakes[0], std::make_pair(10.0f, 0.5f)) << "the camera shakes for the whole duration";
  // The uneven steps add up to 5 of the 10 seconds, so 25 * 5 / 10 = 12.5 damage is due.
  for (F32 step : {0.3f, 1.7f, 0.25f, 2.75f})
    Run(step, step);
  EXPECT_NEAR(a->GetHealth(), 100.0f - 12.5f, 1e-3f) << "half the time, half the damage";
  EXPECT_NEAR(b->GetHealth(), 100.0f - 12.5f, 1e-3f);
  // From 5 seconds on, steps of 0.7 reach 9.9 and then 10.6, so no tick falls on the end itself;
  // the total must still stop at 25.
  Run(7.0f, 0.7f);
  EXPECT_NEAR(a->GetHealth(), 75.0f, 1e-3f) << "the whole damage by the end, even with a late last tick";
  EXPECT_NEAR(b->GetHealth(), 75.0f, 1e-3f);
  EXPECT_EQ(sturdy->GetHealth(), 100.0f);
  EXPECT_EQ(enemy->GetHealth(), 100.0f);

  // Ended early, an earthquake takes its shake timer along.
  quake = dynamic_cast<KVEarthquake *>(Start(DT_EARTHQUAKE));
  ASSERT_NE(quake, nullptr);
  // The id is taken while the quake lives, since its pointers must not be used after
  // `DestroyDisaster`.
  const SimObjectId shake = quake->GetShakeTimer()->getId();
  Run(2.0f);
  Manager()->DestroyDisaster(quake);
  EXPECT_EQ(Sim::findObjectById(shake), nullptr);
  Run(2.0f);
  // Two seconds of the second quake cost 25 * 2 / 10 = 5; the two seconds after its destruction
  // cost nothing.
  EXPECT_NEAR(a->GetHealth(), 75.0f - 5.0f, 1e-3f);
}

TEST_F(AreaTest, TornadoSteersWithinTheAngleOrPicksAFreshHeading)
{
  ASSERT_NE(AddTerrain(100.0f), nullptr);
  const TerrainWorldRect rect = getWorldRect();
  const F32 cx = (rect.minX + rect.maxX) * 0.5f, cy = (rect.minY + rect.maxY) * 0.5f;
  ASSERT_EQ(getTerrainBorderRadius(), 100.0f);
  KVTornado *tornado = StartTornado();
  ASSERT_NE(tornado, nullptr);
  ASSERT_NE(tornado->GetBody(), nullptr);
  const Point3F at = tornado->getPosition();
  EXPECT_LE(std::hypot(at.x - cx, at.y - cy), 100.0f) << "placed within the terrain border";
  EXPECT_GT(std::hypot(at.x - cx, at.y - cy), 0.0f) << "a distance drawn within the border, not the bare centre";
  EXPECT_EQ(tornado->GetBody()->getPosition(), at);
  // With `travelRandom` 0 each change must steer from the current heading; with 100 each may pick
  // a fresh one, whatever the angle.
  struct Case {
    F32 travelRandom, travelAngle;
    bool steers;
  } cases[] = {{0, 10, true}, {0, 90, true}, {100, 10, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.travelRandom);
    Eval("KTornado.travelRandom = " + std::to_string(c.travelRandom) +
         "; KTornado.travelAngle = " + std::to_string(c.travelAngle) + ";");
    F32 widest = 0.0f;
    for (int i = 0; i < 200; i++) {
      const Point3F before = tornado->GetDirection();
      // Read before the call, because `changeDirection` replaces the timer.
      const SimObjectId earlier = tornado->GetTravelTimer()->getId();
      Eval("return " + std::to_string(tornado->getId()) + ".changeDirection();");
      const Point3F after = tornado->GetDirection();
      EXPECT_EQ(after.z, 0.0f);
      EXPECT_NEAR(std::hypot(after.x, after.y), 1.0f, 1e-4f);
      widest = std::max(widest, std::fabs(Turn(before, after)));
      EXPECT_EQ(Sim::findObjectById(earlier), nullptr) << "the earlier travel timer goes";
      const F32 speed = tornado->GetSpeed();
      EXPECT_TRUE(speed >= 5.0f && speed < 10.0f) << speed;
      const F32 period = tornado->GetTravelTimer()->GetTotalTime();
      EXPECT_TRUE(period >= 1.0f && period < 2.0f) << period;
    }
    // The angle is the full width of the cone, half to either side: 10 allows turns up to 5
    // degrees, 90 up to 45. The small margin absorbs float rounding.
    if (c.steers)
      EXPECT_LE(widest, c.travelAngle / 2 + 1e-3f);
    else
      EXPECT_GT(widest, 90.0f) << "fresh headings turn any way";
  }
}

TEST_F(AreaTest, TornadoMovesDamagesWithinItsRadiusAndTakesItsBodyAlong)
{
  KVTornado *tornado = StartTornado();
  ASSERT_NE(tornado, nullptr);
  tornado->setPosition(Point3F(0, 0, 0));
  // Without a direction the tornado stays at the origin, so the distances of 10 and 10.5 hold
  // while damage is measured.
  tornado->SetDirection(Point3F(0, 0, 0));
  // One building at exactly the radius, one just beyond it.
  KVGameObj *edge = mTown->AddBuilding(10.0f, 0), *beyond = mTown->AddBuilding(0, -10.5f);
  const std::string id = std::to_string(tornado->getId());
  Eval(id + ".update(0);");
  EXPECT_EQ(edge->GetHealth(), 100.0f) << "no time, no damage";
  Eval(id + ".update(1);");
  EXPECT_FLOAT_EQ(edge->GetHealth(), 98.0f);
  EXPECT_EQ(beyond->GetHealth(), 100.0f);
  tornado->SetDirection(Point3F(0, 1, 0));
  Eval(id + ".update(0);");
  EXPECT_EQ(tornado->getPosition(), Point3F(0, 0, 0)) << "no time, no move";
  Eval(id + ".update(2);");
  // Expected distance along y: the direction has length 1, so a speed of 6 would give 12 after two
  // seconds.
  const F32 x = 2.0f * tornado->GetSpeed();
  EXPECT_NEAR(tornado->getPosition().y, x, 1e-4f);
  EXPECT_EQ(tornado->GetBody()->getPosition(), tornado->getPosition());
  // The manager moves no tornado itself.
  Manager()->advanceTime(1.0f);
  EXPECT_NEAR(tornado->getPosition().y, x, 1e-4f);
  // The effect waits for the body's ghost on the local client.
  EXPECT_TRUE(mEffects->log.empty());
  LocalLink *server = ConnectLocal();
  ASSERT_NE(server, nullptr);
  ASSERT_EQ(NetConnection::getLocalClientConnection(), server);
  Eval(id + ".update(0.5);");
  EXPECT_TRUE(mEffects->log.empty()) << "connected, but nothing is ghosted yet";
  // A game object is ghosted to every client: with ghosting on, the body has
  // its ghost.
  KVGameObj *body = tornado->GetBody();
  // An index of -1 means that the connection holds no ghost of the body.
  ASSERT_EQ(server->getGhostIndex(body), -1);
  server->activateGhosting();
  ASSERT_NE(server->getGhostIndex(body), -1);
  Eval(id + ".update(0.5);");
  // A second update with the ghost present must not start the effect again; the log keeps one
  // entry.
  Eval(id + ".update(0.5);");
  EXPECT_EQ(mEffects->log, std::vector<std::string>{"start tornado " + std::to_string(body->getId())});
  const SimObjectId bodyId = body->getId();
  Manager()->DestroyDisaster(tornado);
  EXPECT_EQ(Sim::findObjectById(bodyId), nullptr);
}

TEST_F(AreaTest, EachKindSavedMidRunContinuesUnbroken)
{
  // The tornado is moved by the scripts' timer listener.
  Eval("function KVDisaster::updateTimer(%this, %t) { %this.update(0.25); }");
  // Four columns by three rows, 8 apart, from (460, 460) to (484, 476), so the tornado set at
  // (470, 470) has buildings within its reach.
  for (int i = 0; i < 12; i++)
    mTown->AddBuilding(460.0f + 8.0f * F32(i % 4), 460.0f + 8.0f * F32(i / 4));
  KVTornado *tornado = StartTornado();
  ASSERT_NE(tornado, nullptr);
  tornado->setPosition(Point3F(470, 470, 0));
  ASSERT_NE(Start(DT_EARTHQUAKE), nullptr);
  ExpectUnbrokenRun(3.25f, 5.0f, 0.25f);
  // A loaded tornado stays where it was saved.
  ExpectUnbrokenRun(0.0f, 6.0f, 0.25f);
}
