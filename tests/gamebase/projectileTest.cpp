// Projectiles: their data block's checks and wire form, the tick flight
// against a wall (arming, bounce, pass-through), the shooter's immunity, and
// the ghost on the in-process connection.
#include <cmath>
#include <string>

#include "core/bitStream.h"
#include "game/fx/explosion.h"
#include "game/fx/projectile.h"
#include "gameBaseTestEnv.h"
#include "sceneGraph/decalManager.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneRoot.h"
#include "sim/sceneObject.h"

namespace {

// The cast gives null for a name that isn't registered as well as for a block of another type, so
// a test has to assert the result before relying on it.
template <class T> T *block(const char *name)
{
  return dynamic_cast<T *>(Sim::findObject(name));
}

// A wall across x, facing -x; terrain to the projectile.
class TestWall : public TestPlane {
public:
  // The leading 0 and the -1 put the plane on the x axis with its normal towards negative x, so a
  // projectile flying along +x meets its front. The ghost flag picks the side the wall stands on:
  // a test that wants both the server's projectile and its ghost to hit needs one wall for each.
  TestWall(F32 x, bool ghost, U32 type = TerrainObjectType) : TestPlane(0, x, -1.0f, ghost, type) {}
};

// A shooter the projectile starts inside: any ray starting in its box hits it.
class TestShooter : public TickObject {
public:
  // The player bit makes rays that look for players consider this object. The box reaches one unit
  // each way, the same extent castRay tests by hand.
  TestShooter()
  {
    mTypeMask |= GameBase::PlayerObjectType;
    mObjBox = Box3F(-1, -1, -1, 1, 1, 1);
  }
  // The base class has to accept the object first. The world box is then rebuilt from the object
  // box set in the constructor, before the scene files the object by it.
  bool onAdd() override
  {
    if (!TickObject::onAdd())
      return false;
    resetWorldBox();
    addToScene();
    return true;
  }
  // Undoes onAdd in reverse: the object leaves the scene while its base class is still fully
  // registered.
  void onRemove() override
  {
    removeFromScene();
    TickObject::onRemove();
  }
  // Only the start of the ray matters; the end is ignored. A start within one unit of the origin
  // on every axis is a hit at t = 0, so a projectile inside the box hits on every tick that
  // doesn't exempt its shooter.
  bool castRay(const Point3F &start, const Point3F &, RayHit *info) override
  {
    if (std::fabs(start.x) > 1.0f || std::fabs(start.y) > 1.0f || std::fabs(start.z) > 1.0f)
      return false;
    info->t = 0.0f;
    info->normal.set(1.0f, 0.0f, 0.0f);
    info->point = start;
    info->object = this;
    return true;
  }
};

// The tests drive a projectile in two ways: by calling processTick directly, which gives an exact
// number of ticks, or through frame(32), which runs the connection too and is needed wherever a
// ghost takes part.
class ProjectileTest : public GameSimTest {
protected:
  // Sets the launch values as script fields, in text form, and only then registers the projectile,
  // because onAdd already looks at the source id. The default source of -1 stands for no shooter.
  // The registration is checked with EXPECT since ASSERT can't be used in a function that returns
  // a value.
  Projectile *launch(const char *data, const Point3F &position, const Point3F &velocity, S32 source = -1)
  {
    Projectile *projectile = new Projectile;
    projectile->setDataBlock(block<GameBaseData>(data));
    projectile->setDataField(StringTable->insert("initialPosition"), nullptr,
                             (std::to_string(position.x) + " " + std::to_string(position.y) + " " +
                              std::to_string(position.z))
                                 .c_str());
    projectile->setDataField(StringTable->insert("initialVelocity"), nullptr,
                             (std::to_string(velocity.x) + " " + std::to_string(velocity.y) + " " +
                              std::to_string(velocity.z))
                                 .c_str());
    projectile->setDataField(StringTable->insert("sourceObject"), nullptr, std::to_string(source).c_str());
    EXPECT_TRUE(projectile->registerObject());
    return projectile;
  }
  // Runs frames until the server connection has a ghost index for the object and the client
  // connection resolves that index to a T. It gives up with null after 200 frames, so callers
  // assert the result. The object goes on flying while this waits, which uses up part of its
  // lifetime.
  template <class T> T *ghostOf(T *object)
  {
    GameConnection *server = GameConnection::getLocalClientConnection();
    GameConnection *client = GameConnection::getConnectionToServer();
    for (U32 i = 0; i < 200; ++i) {
      frame(32);
      const S32 index = server->getGhostIndex(object);
      if (index >= 0)
        if (T *ghost = dynamic_cast<T *>(client->resolveGhost(index)))
          return ghost;
    }
    return nullptr;
  }
};

TEST_F(ProjectileTest, DataFieldsAreClampedAndTimesBecomeTicks)
{
  Lines lines;
  eval("datablock ProjectileData(Odd) { lifetime = 100; armingDelay = 200000; fadeDelay = -50;"
       " lightRadius = 50; gravityMod = 3; bounceElasticity = 2; muzzleVelocity = 20000;"
       " lightColor = \"2 -1 0.5 1\"; };");
  ProjectileData *data = block<ProjectileData>("Odd");
  ASSERT_NE(data, nullptr) << "clamped values never reject the block";
  // Times are written in milliseconds and kept as ticks of 32: 100 / 32 rounds down to 3, while
  // 200000 / 32 = 6250 lies over the limit and ends at 4095.
  EXPECT_EQ(data->lifetime, 3);
  EXPECT_EQ(data->armingDelay, 4095);
  EXPECT_EQ(data->fadeDelay, 0);
  EXPECT_TRUE(lines.mentions("invalid value for armingDelay: Scaled value must be between 0 and 4095"))
      << "the scaled validator reports";
  EXPECT_FLOAT_EQ(data->lightRadius, 20.0f);
  EXPECT_FLOAT_EQ(data->gravityMod, 1.0f);
  EXPECT_FLOAT_EQ(data->bounceElasticity, 0.999f);
  EXPECT_FLOAT_EQ(data->muzzleVelocity, 10000.0f);
  EXPECT_FLOAT_EQ(data->lightColor.red, 1.0f);
  EXPECT_FLOAT_EQ(data->lightColor.green, 0.0f);
  eval("datablock ProjectileData(Plain) { hasLight = false; };");
  ProjectileData *plain = block<ProjectileData>("Plain");
  ASSERT_NE(plain, nullptr);
  // Only hasLight was set, so these are the defaults, already in ticks: 625 * 32 = 20000 ms.
  EXPECT_EQ(plain->lifetime, 625);
  EXPECT_EQ(plain->fadeDelay, 625);
  EXPECT_FLOAT_EQ(plain->bounceFriction, 0.3f);
}

TEST_F(ProjectileTest, DataCrossesTheWireAndKeepsDefaultsWhereNothingIsSent)
{
  eval("datablock ProjectileData(Shell) { isBallistic = true; gravityMod = 0.5; bounceElasticity = 0.4;"
       " bounceFriction = 0.1; hasLight = true; lightRadius = 10; lightColor = \"1 0.5 0 1\"; hasWaterLight = true;"
       " waterLightColor = \"0 0 1 1\"; lifetime = 3200; armingDelay = 320; fadeDelay = 1600; scale = \"2 2 3\"; };"
       "datablock ProjectileData(Bolt) { gravityMod = 0.2; bounceFriction = 0.9; };");
  struct Case {
    const char *name;
    bool ballistic;
    F32 gravityMod, friction, scaleZ;
  };
  // Bolt sets a gravityMod of 0.2 and a friction of 0.9 but isn't ballistic, so the reader is
  // expected to end up with the defaults 1.0 and 0.3 instead.
  const Case cases[] = {{"Shell", true, 0.5f, 0.1f, 3.0f}, {"Bolt", false, 1.0f, 0.3f, 1.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    U8 buffer[1024];
    BitStream out(buffer, sizeof(buffer));
    block<ProjectileData>(c.name)->packData(&out);
    BitStream in(buffer, sizeof(buffer));
    // A fresh block holds the constructor's defaults, which is how a value left out of the stream
    // can be told from one that was sent.
    ProjectileData copy;
    copy.unpackData(&in);
    // A single bit read too many or too few would shift whatever follows this block in the same
    // stream.
    EXPECT_EQ(in.getBitPosition(), out.getBitPosition()) << "the reader mirrors the writer";
    EXPECT_EQ(copy.isBallistic, c.ballistic);
    EXPECT_FLOAT_EQ(copy.gravityMod, c.gravityMod) << "not sent unless ballistic";
    EXPECT_FLOAT_EQ(copy.bounceFriction, c.friction);
    EXPECT_FLOAT_EQ(copy.scale.z, c.scaleZ);
  }
  U8 buffer[1024];
  BitStream out(buffer, sizeof(buffer));
  block<ProjectileData>("Shell")->packData(&out);
  BitStream in(buffer, sizeof(buffer));
  ProjectileData copy;
  copy.unpackData(&in);
  // The ticks cross the wire, not the milliseconds: 3200 / 32 = 100, 320 / 32 = 10 and 1600 / 32 =
  // 50.
  EXPECT_EQ(copy.lifetime, 100);
  EXPECT_EQ(copy.armingDelay, 10);
  EXPECT_EQ(copy.fadeDelay, 50);
  EXPECT_TRUE(copy.hasLight);
  EXPECT_NEAR(copy.lightRadius, 10.0f, 0.1f);
  EXPECT_NEAR(copy.lightColor.green, 0.5f, 0.01f);
  EXPECT_NEAR(copy.waterLightColor.blue, 1.0f, 0.01f);
}

TEST_F(ProjectileTest, AWallExplodesBouncesOrIsPassedByArming)
{
  TestWall *wall = new TestWall(2.0f, false);
  ASSERT_TRUE(wall->registerObject());
  // The script callbacks leave what they were given in globals, which the cases read back as text.
  // An empty string means that the callback didn't run.
  eval("$exploded = \"\"; $collided = \"\";"
       "function ProjectileData::onExplode(%data, %proj, %pos, %fade) { $exploded = %pos; }"
       "function ProjectileData::onCollision(%data, %proj, %hit, %fade, %pos, %normal)"
       " { $collided = %hit SPC %normal; }");
  enum Outcome { Explodes, Bounces, Passes };
  struct Case {
    S32 armingMs;
    bool ballistic;
    Outcome outcome;
  };
  // 100 units a second from x = 0 reaches the wall at x = 2 in the first tick.
  const Case cases[] = {{0, false, Explodes}, {0, true, Explodes}, {96, true, Bounces}, {96, false, Passes}};
  // A delay of 96 ms is 3 ticks, so the hit in the first tick comes before arming. An unarmed
  // projectile bounces if it is ballistic and flies through if it isn't; with no delay both kinds
  // explode.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.armingMs) + (c.ballistic ? " ballistic" : " straight"));
    // The block is made anew for each case, so the previous Dart has to go first. That is possible
    // because each round deletes its projectile before the next one starts.
    eval("if (isObject(Dart)) Dart.delete(); $exploded = \"\"; $collided = \"\";"
         "datablock ProjectileData(Dart) { gravityMod = 0; bounceElasticity = 0.5; bounceFriction = 0;"
         " armingDelay = " +
         std::to_string(c.armingMs) + "; isBallistic = " + (c.ballistic ? "1" : "0") + "; };");
    SimObjectPtr<Projectile> projectile = launch("Dart", Point3F(0, 0, 1), Point3F(100, 0, 0));
    // One direct tick of 32 ms covers 100 * 0.032 = 3.2 units, so the ray runs from x = 0 to 3.2
    // and meets the wall at 2 / 3.2 = 0.625 of its length.
    projectile->processTick(nullptr);
    ASSERT_TRUE(projectile);
    const F32 x = projectile->getCurrentPosition().x;
    switch (c.outcome) {
    case Explodes:
      EXPECT_TRUE(projectile->isHidden());
      EXPECT_EQ(eval("return $exploded;"), "2 0 1");
      EXPECT_EQ(eval("return $collided;"), std::to_string(wall->getId()) + " -1 0 0");
      EXPECT_NEAR(projectile->getExplosionPosition().x, 1.99f, 1e-4f) << "just off the surface";
      EXPECT_EQ(projectile->getCollisionType(), 0x20u);
      EXPECT_NEAR(x, 3.2f, 1e-4f) << "the tick still ends at the end of the ray";
      break;
    case Bounces:
      EXPECT_FALSE(projectile->isHidden());
      // The speed into the wall is reversed and multiplied by the elasticity of 0.5; with no
      // friction nothing else is lost. The position below comes to 2 - 0.05 - 0.6 = 1.35.
      EXPECT_NEAR(projectile->getVelocity().x, -50.0f, 1e-3f);
      // 0.05 off the wall, then the rest of the tick's travel (1 - 0.625) at the new speed.
      EXPECT_NEAR(x, 2.0f - 0.05f - 50.0f * 0.375f * 0.032f, 1e-4f);
      EXPECT_EQ(eval("return $exploded;"), "");
      break;
    case Passes:
      EXPECT_FALSE(projectile->isHidden());
      EXPECT_NEAR(x, 3.2f, 1e-4f);
      EXPECT_FLOAT_EQ(projectile->getVelocity().x, 100.0f);
      break;
    }
    projectile->deleteObject();
  }
  wall->deleteObject();
}

TEST_F(ProjectileTest, TheShooterIsImmuneForSevenTicksAndTheLifetimeEndsTheFlight)
{
  makeDataBlock("ShooterData");
  TestShooter *shooter = new TestShooter;
  shooter->setDataBlock(block<GameBaseData>("ShooterData"));
  ASSERT_TRUE(shooter->registerObject());
  eval("datablock ProjectileData(Slow) { lifetime = 3200; };");
  SimObjectPtr<Projectile> projectile = launch("Slow", Point3F(0, 0, 0), Point3F(1, 0, 0), S32(shooter->getId()));
  EXPECT_EQ(projectile->getSourceObject(), shooter);
  // At 1 unit a second the projectile moves 0.032 a tick and is only at 0.224 after seven, still
  // deep inside the shooter's box. Each of these ticks would therefore hit if the shooter weren't
  // exempt.
  for (U32 tick = 1; tick <= 7; tick++) {
    projectile->processTick(nullptr);
    EXPECT_FALSE(projectile->isHidden()) << "tick " << tick;
  }
  projectile->processTick(nullptr);
  EXPECT_TRUE(projectile->isHidden()) << "from tick 8 the shooter can be hit";
  EXPECT_EQ(projectile->getSourceId(), 0);
  projectile->deleteObject();

  Lines lines;
  // This one starts far from the shooter's box, with a source id that belongs to no object. That
  // is reported but doesn't stop the registration.
  SimObjectPtr<Projectile> lost = launch("Slow", Point3F(50, 0, 0), Point3F(1, 0, 0), 987654);
  EXPECT_TRUE(lines.contains("Projectile::onAdd: mSourceObjectId is invalid"));
  ASSERT_TRUE(lost) << "still added";
  // The lifetime of 3200 ms is 100 ticks, just what the loop allows. The pointer is tested before
  // each tick because it turns null as soon as the projectile deletes itself.
  for (U32 tick = 0; tick < 100 && lost; tick++)
    lost->processTick(nullptr);
  EXPECT_FALSE(lost) << "deleted when its lifetime is reached";
  shooter->deleteObject();
}

TEST_F(ProjectileTest, TheGhostFliesTheServersPathAndGoesWithIt)
{
  connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();
  eval("datablock ProjectileData(Fast) { lifetime = 640; };");
  struct Case {
    F32 speed;
    F32 received;
  };
  // 300 is above the 8191 / 32 limit that TheInitialUpdateCapsFastSpeedsAndDropsTinyOnes expects,
  // yet the ghost here must have the full speed.
  const Case cases[] = {{300.0f, 300.0f}, {10.0f, 10.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.speed);
    SimObjectPtr<Projectile> projectile = launch("Fast", Point3F(0, 0, 5), Point3F(0, c.speed, 0));
    projectile->setScopeAlways();
    // ghostOf deduces its type from a plain pointer, which a SimObjectPtr doesn't offer to a
    // template, hence getObject.
    SimObjectPtr<Projectile> ghost = ghostOf(projectile.getObject());
    ASSERT_TRUE(ghost);
    EXPECT_NEAR(ghost->getVelocity().len(), c.received, c.received * 0.001f);
    EXPECT_NEAR(ghost->getCurrentPosition().x, 0.0f, 0.02f);
    for (U32 i = 0; i < 200 && ghost; i++)
      frame(32);
    EXPECT_FALSE(projectile) << "the server deletes it at its lifetime";
    EXPECT_FALSE(ghost) << "and the ghost goes with it";
  }
}

// A lit projectile's ghost is a member of the sim set "LightSet" while it
// flies, and leaves it when it goes; an unlit one never joins.
TEST_F(ProjectileTest, ALitGhostIsInTheLightSetWhileItFlies)
{
  connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();
  eval("datablock ProjectileData(Lit) { lifetime = 320; hasLight = true; lightRadius = 5; };"
       "datablock ProjectileData(Unlit) { lifetime = 320; hasLight = false; };");
  SimSet *lightSet = Sim::getLightSet();
  ASSERT_NE(lightSet, nullptr);
  for (const char *name : {"Lit", "Unlit"}) {
    SCOPED_TRACE(name);
    const bool lit = std::string(name) == "Lit";
    SimObjectPtr<Projectile> projectile = launch(name, Point3F(0, 0, 5), Point3F(0, 10, 0));
    projectile->setScopeAlways();
    SimObjectPtr<Projectile> ghost = ghostOf(projectile.getObject());
    ASSERT_TRUE(ghost);
    bool member = false;
    // Membership is looked up while the ghost is still alive; the frames after it run until the
    // ghost is gone, and the set must then be empty.
    for (SimObject *object : *lightSet)
      member = member || object == ghost.getObject();
    EXPECT_EQ(member, lit);
    for (U32 i = 0; i < 200 && ghost; i++)
      frame(32);
    EXPECT_FALSE(ghost);
    EXPECT_EQ(lightSet->size(), 0u);
  }
}

TEST_F(ProjectileTest, TheInitialUpdateCapsFastSpeedsAndDropsTinyOnes)
{
  connectLocal();
  eval("datablock ProjectileData(Wire) { hasLight = false; };");
  struct Case {
    F32 speed;
    F32 received;
  };
  // The speed travels as 32nds in 13 bits: capped at 8191 / 32; next to
  // nothing is none.
  const Case cases[] = {{300.0f, 8191.0f / 32}, {1000.0f, 8191.0f / 32}, {12.5f, 12.5f}, {0.01f, 0.0f}};
  // In 32nds, 300 becomes 9600 and is cut to 8191, or about 255.97; 12.5 is exactly 400; 0.01 is
  // 0.32 and falls to 0.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.speed);
    SimObjectPtr<Projectile> projectile = launch("Wire", Point3F(1, 2, 3), Point3F(c.speed, 0, 0));
    // Ticking before the update is written shows that it carries the current state and not the
    // launch: at 12.5 units a second x has gone from 1 to 3, and the copy must report tick 5.
    for (U32 i = 0; i < 5; i++)
      projectile->processTick(nullptr);
    U8 buffer[512];
    BitStream out(buffer, sizeof(buffer));
    // packUpdate returns the mask bits that still have to be sent, so a cleared bit means that the
    // initial update went out whole.
    const U32 pending =
        projectile->packUpdate(GameConnection::getLocalClientConnection(), Projectile::InitialUpdateMask, &out);
    EXPECT_EQ(pending & Projectile::InitialUpdateMask, 0u);
    BitStream in(buffer, sizeof(buffer));
    Projectile copy;
    copy.unpackUpdate(GameConnection::getConnectionToServer(), &in);
    // The small constant keeps the tolerance above zero for the case that expects no speed at all.
    EXPECT_NEAR(copy.getVelocity().x, c.received, c.received * 0.001f + 1e-6f);
    EXPECT_NEAR(copy.getCurrentPosition().x, projectile->getCurrentPosition().x, 0.01f);
    EXPECT_EQ(copy.getCurrentTick(), 5u);
    projectile->deleteObject();
  }
}

// Looks only at the group's direct members. A client connection is itself a group, and the test
// below finds the client's explosions in it.
U32 explosionsOf(SimGroup *group)
{
  U32 count = 0;
  for (SimObject *object : *group)
    if (dynamic_cast<Explosion *>(object))
      count++;
  return count;
}

TEST_F(ProjectileTest, AHitSeenByBothSidesShowsOneExplosionAndBothGo)
{
  GameConnection *client = connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();
  TestWall *serverWall = new TestWall(3.0f, false);
  ASSERT_TRUE(serverWall->registerObject());
  TestWall *clientWall = new TestWall(3.0f, true);
  ASSERT_TRUE(clientWall->registerObject());
  // The explosion's 5000 ms are far longer than the flight of about 0.3 s to the wall, so a second
  // explosion would still be there to be counted.
  eval("datablock ExplosionData(Pop) { lifetimeMS = 5000; };"
       "datablock ProjectileData(Rocket) { explosion = Pop; hasLight = true; lightRadius = 4; };");
  SimObjectPtr<Projectile> projectile = launch("Rocket", Point3F(0, 0, 1), Point3F(10, 0, 0));
  projectile->setScopeAlways();
  SimObjectPtr<Projectile> ghost = ghostOf(projectile.getObject());
  ASSERT_TRUE(ghost);
  EXPECT_FALSE(ghost->isHidden());
  // Waits for both to go, since the server's projectile and the ghost needn't disappear in the
  // same frame.
  for (U32 i = 0; i < 400 && (projectile || ghost); i++)
    frame(32);
  EXPECT_FALSE(projectile) << "deleted after its explosion";
  EXPECT_FALSE(ghost);
  EXPECT_EQ(explosionsOf(client), 1u);
  serverWall->deleteObject();
  clientWall->deleteObject();
}

// A hit on terrain or an interior leaves one of the data block's decals at
// the hit point; other surfaces leave none.
TEST_F(ProjectileTest, TerrainAndInteriorHitsLeaveADecal)
{
  // Scene graphs that already exist are used and left alone; only those created here are destroyed
  // at the end.
  const bool ownGraphs = gClientSceneGraph == nullptr;
  if (ownGraphs)
    createSceneGraphs();
  DecalManager *decals = new DecalManager;
  gClientSceneGraph->addObjectToScene(decals);
  connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();
  // The only decal sits in slot 2 with the slots before it empty, so that preload has a gap to
  // close.
  eval("datablock ExplosionData(Scorch) { lifetimeMS = 200; };"
       "datablock DecalData(Mark) { sizeX = 1; sizeY = 1; textureName = \"mark.png\"; };"
       "datablock ProjectileData(Marker) { explosion = Scorch; hasLight = false; decals[2] = Mark; };");
  ASSERT_NE(block<DecalData>("Mark"), nullptr);
  char error[256] = {};
  ASSERT_TRUE(block<ProjectileData>("Marker")->preload(false, error)) << error;
  EXPECT_EQ(block<ProjectileData>("Marker")->decals[0], block<DecalData>("Mark")) << "packed to the front";
  struct Case {
    U32 type;
    U32 decals;
  };
  // 0x20 is the type a TestWall has by default, as the collision type in the wall test shows.
  const Case cases[] = {{0x20, 1}, {0x80, 1}, {0x1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    // Decals of earlier cases may still be there, so each case counts only what it adds.
    const U32 before = decals->getDecalCount();
    TestWall *serverWall = new TestWall(3.0f, false, c.type);
    ASSERT_TRUE(serverWall->registerObject());
    TestWall *clientWall = new TestWall(3.0f, true, c.type);
    ASSERT_TRUE(clientWall->registerObject());
    SimObjectPtr<Projectile> projectile = launch("Marker", Point3F(0, 0, 1), Point3F(10, 0, 0));
    projectile->setScopeAlways();
    for (U32 i = 0; i < 400 && projectile; i++)
      frame(32);
    EXPECT_FALSE(projectile);
    // This has to be an ASSERT: the index below is the count less one and needs the new decal to
    // exist.
    ASSERT_EQ(decals->getDecalCount() - before, c.decals);
    if (c.decals) {
      const DecalRecord *mark = decals->getDecal(decals->getDecalCount() - 1);
      EXPECT_EQ(mark->data, block<DecalData>("Mark"));
      // Corners 0 and 2 lie across from each other, so their mean is the middle of the decal,
      // which belongs at the wall's x of 3.
      EXPECT_NEAR((mark->corners[0].x + mark->corners[2].x) / 2, 3.0f, 0.05f) << "on the wall";
    }
    serverWall->deleteObject();
    clientWall->deleteObject();
  }
  // The manager has to leave the graph before it is deleted, and both must happen before the graph
  // itself may be destroyed.
  gClientSceneGraph->removeObjectFromScene(decals);
  delete decals;
  if (ownGraphs)
    destroySceneGraphs();
}

TEST_F(ProjectileTest, AnUnghostedSourceKeepsTheInitialUpdatePending)
{
  connectLocal();
  makeDataBlock("GunnerData");
  TestShooter *gunner = new TestShooter;
  gunner->setDataBlock(block<GameBaseData>("GunnerData"));
  ASSERT_TRUE(gunner->registerObject());
  eval("datablock ProjectileData(Pellet) { hasLight = false; };");
  SimObjectPtr<Projectile> projectile =
      launch("Pellet", Point3F(10, 0, 0), Point3F(1, 0, 0), S32(gunner->getId()));
  U8 buffer[512];
  BitStream out(buffer, sizeof(buffer));
  // No frame has run since the gunner was registered, so the client has no ghost of it to name as
  // the source. The initial bit must therefore come back set, unlike for the projectiles without a
  // source above.
  const U32 pending =
      projectile->packUpdate(GameConnection::getLocalClientConnection(), Projectile::InitialUpdateMask, &out);
  EXPECT_NE(pending & Projectile::InitialUpdateMask, 0u) << "sent again once the source has a ghost";
  projectile->deleteObject();
  gunner->deleteObject();
}

} // namespace
