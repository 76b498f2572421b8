// The effect objects over time: an emitter node on server and client, an
// explosion's ticks, light and wire form, debris bouncing on a floor, and a
// splash's rings.
#include <cmath>
#include <cstring>

#include "core/bitStream.h"
#include "game/fx/debris.h"
#include "game/fx/explosion.h"
#include "game/fx/particleEmitter.h"
#include "game/fx/particleEmitterNode.h"
#include "game/fx/projectile.h"
#include "game/fx/splash.h"
#include "gameBaseTestEnv.h"
#include "lightingSystem/lightInfo.h"
#include "math/mRandom.h"
#include "sim/netEvent.h"
#include "sim/sceneObject.h"

namespace {

// Looks an object up by its console name. An unknown name and an object of another class both give
// null, so callers check the result before using it, except where a missing block would itself be
// a failed test.
template <class T> T *block(const char *name)
{
  return dynamic_cast<T *>(Sim::findObject(name));
}

// A flat floor at z = 0 that debris takes for terrain.
class TestFloor : public TestPlane {
public:
  TestFloor() : TestPlane(2, 0.0f, 1.0f, true) {}
};

// Shared base of the effect tests. Server and client run in one process, so a test can hold an
// object and its ghost side by side. The ghost tests define their blocks, connect with
// connectLocal(), activate ghosting, put the object in scope with setScopeAlways(), then wait in
// ghostOf(). Scoping may come before or after connecting.
class FxObjectsTest : public GameSimTest {
protected:
  // Runs frames of 32 ms, so the counts in the tests are times: frames(20) is 640 ms and
  // frames(100) is 3200 ms.
  void frames(U32 count)
  {
    for (U32 i = 0; i < count; i++)
      frame(32);
  }
  // Finds the client's copy of a server object through the ghost index: the server's end of the
  // connection gives the index, the client's end turns it into an object. Needs a local connection
  // with ghosting active. Gives null after 200 frames (6.4 s of game time) without a ghost of
  // class T. At least one frame runs even if the ghost is already there.
  template <class T> T *ghostOf(T *object)
  {
    GameConnection *server = GameConnection::getLocalClientConnection();
    GameConnection *client = GameConnection::getConnectionToServer();
    for (U32 i = 0; i < 200; ++i) {
      frame(32);
      // The index is negative while the object has no ghost on this connection. Even a valid index
      // may not resolve yet, because the client has to process the update first, so both are tried
      // again after the next frame.
      const S32 index = server->getGhostIndex(object);
      if (index >= 0)
        if (T *ghost = dynamic_cast<T *>(client->resolveGhost(index)))
          return ghost;
    }
    return nullptr;
  }
  // Defines Smoke, SmokeEmitter and SmokeNode. A particle leaves every 20 ms and lives 2000 ms,
  // which is why the tests wait 80 to 100 frames (2560 to 3200 ms) for the last smoke to end. A
  // test that repeats this in a loop deletes the blocks first.
  void defineSmoke()
  {
    eval("datablock ParticleData(Smoke) { lifetimeMS = 2000; gravityCoefficient = -0.1; };"
         "datablock ParticleEmitterData(SmokeEmitter) { particles = Smoke; ejectionPeriodMS = 20; thetaMax = 30;"
         " spreadMax = 30; };"
         "datablock ParticleEmitterNodeData(SmokeNode) { timeMultiple = 1; };");
  }
};

// ---- emitter nodes --------------------------------------------------------------------

TEST_F(FxObjectsTest, NodeDataAndNodesAreCheckedOnAdd)
{
  defineSmoke();
  {
    // The capture has to exist before the block is defined, since the warning is printed while the
    // block is being added.
    Lines lines;
    eval("datablock ParticleEmitterNodeData(TooFast) { timeMultiple = 500; };");
    EXPECT_TRUE(lines.contains("ParticleEmitterNodeData::onAdd(TooFast): timeMultiple must be between 0.01 and 100"));
    // The out-of-range value is corrected rather than refused: 500 becomes the upper limit 100 and
    // the block stays usable.
    EXPECT_FLOAT_EQ(block<ParticleEmitterNodeData>("TooFast")->timeMultiple, 100.0f);
  }
  eval("new ParticleEmitterNode(NoEmitter) { dataBlock = SmokeNode; emitter = Nothing; };");
  EXPECT_EQ(Sim::findObject("NoEmitter"), nullptr) << "a node whose emitter names no block is not added";
  eval("new ParticleEmitterNode(Chimney) { dataBlock = SmokeNode; emitter = SmokeEmitter; position = \"1 2 3\"; };");
  ParticleEmitterNode *node = block<ParticleEmitterNode>("Chimney");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getEmitter(), nullptr) << "the server throws no particles";
  EXPECT_NE(node->getTypeMask() & 0x10, 0u);
  node->deleteObject();
}

TEST_F(FxObjectsTest, APlacedNodeSmokesOnTheClientAtItsTimeMultiple)
{
  defineSmoke();
  eval("datablock ParticleEmitterNodeData(SlowNode) { timeMultiple = 0.5; };"
       "new ParticleEmitterNode(Chimney) { dataBlock = SlowNode; emitter = SmokeEmitter; position = \"1 2 3\"; };");
  ParticleEmitterNode *node = block<ParticleEmitterNode>("Chimney");
  ASSERT_NE(node, nullptr);
  node->setScopeAlways();
  connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();
  ParticleEmitterNode *ghost = ghostOf(node);
  ASSERT_NE(ghost, nullptr);
  // A weak reference, because the emitter outlives its node and later deletes itself. The checks
  // at the end read whether it still exists, which a plain pointer could not tell.
  SimObjectPtr<ParticleEmitter> emitter = ghost->getEmitter();
  ASSERT_TRUE(emitter);
  EXPECT_EQ(ghost->getEmitterDataBlock(), block<ParticleEmitterData>("SmokeEmitter"));
  // A 40-ms frame is 20 ms of emission.
  const U32 before = emitter->getInternalClock();
  // Drives the ghost by hand so the step is exact: 40 ms times the block's timeMultiple of 0.5
  // must move the emitter's clock by 20 ms.
  ghost->advanceTime(0.04f);
  EXPECT_EQ(emitter->getInternalClock() - before, 20u);
  frames(20);
  ASSERT_FALSE(emitter->getParticles().empty()) << "the chimney smokes";
  for (const ParticleEmitter::Particle &p : emitter->getParticles())
    EXPECT_GE(p.pos.z, 3.0f - 1e-3f) << "the smoke leaves upward from the node";
  // Removing the node lets the smoke finish.
  node->deleteObject();
  // Gives the removal time to reach the client. The emitter must still be there afterwards, now
  // marked to go once its particles are gone.
  frames(3);
  ASSERT_TRUE(emitter);
  EXPECT_TRUE(emitter->isDeletingWhenEmpty());
  // 80 frames are 2560 ms, longer than the 2000 ms a smoke particle lives, so the emitter has
  // become empty and deleted itself.
  frames(80);
  EXPECT_FALSE(emitter);
}

TEST_F(FxObjectsTest, OnlyAClientNodeSwitchesItsEmitter)
{
  defineSmoke();
  eval("datablock ParticleEmitterData(WeakSmokeEmitter) { particles = Smoke; ejectionPeriodMS = 200; };"
       "new ParticleEmitterNode(Chimney) { dataBlock = SmokeNode; emitter = SmokeEmitter; position = \"1 2 3\"; };");
  ParticleEmitterNode *node = block<ParticleEmitterNode>("Chimney");
  ASSERT_NE(node, nullptr);
  node->setScopeAlways();
  connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();
  ParticleEmitterNode *ghost = ghostOf(node);
  ASSERT_NE(ghost, nullptr);
  // Lets smoke build up before the switch. The old emitter goes when it is empty, so without
  // particles it could vanish before the test sees it living out its smoke.
  frames(10);
  SimObjectPtr<ParticleEmitter> strong = ghost->getEmitter();
  ASSERT_TRUE(strong);
  ASSERT_FALSE(strong->getParticles().empty());
  // The same console method is called on both ends. On the server node it must leave the block
  // alone, and the five frames that follow would carry a wrongly made change to the ghost.
  callMethod(node, {"setEmitterDataBlock", "WeakSmokeEmitter"});
  EXPECT_EQ(node->getEmitterDataBlock(), block<ParticleEmitterData>("SmokeEmitter")) << "a server node keeps its block";
  frames(5);
  EXPECT_EQ(ghost->getEmitter(), strong.getObject());
  callMethod(ghost, {"setEmitterDataBlock", "NoSuchEmitter"});
  EXPECT_EQ(ghost->getEmitter(), strong.getObject()) << "a bad name changes nothing";
  callMethod(ghost, {"setEmitterDataBlock", "WeakSmokeEmitter"});
  EXPECT_EQ(ghost->getEmitterDataBlock(), block<ParticleEmitterData>("WeakSmokeEmitter"));
  ASSERT_TRUE(ghost->getEmitter());
  // A switch makes a new emitter instead of changing the old one, so for a while both exist: the
  // new one on the ghost, the old one only finishing its particles.
  EXPECT_NE(ghost->getEmitter(), strong.getObject());
  ASSERT_TRUE(strong);
  EXPECT_TRUE(strong->isDeletingWhenEmpty()) << "the old smoke lives out";
  node->deleteObject();
  frames(100);
  EXPECT_FALSE(strong);
}

// A ghost update naming no emitter block, or one the client does not have,
// is a console line; the connection stays.
TEST_F(FxObjectsTest, ANodeGhostWithoutAnEmitterKeepsTheConnection)
{
  defineSmoke();
  struct Case {
    const char *emitter; // set on the live server node before its first update
    const char *line;
  };
  const Case cases[] = {{"\"\"", "ParticleEmitterNode::onAdd: ghost without an emitter data block"},
                        {"\"1 2\"", "ParticleEmitterNode::onAdd: ghost without an emitter data block"}};
  connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.emitter);
    Lines lines;
    // The node starts with a valid emitter because one that names no block would not be added at
    // all. The bad value is set afterwards on the live node, and no frame runs in between, so the
    // first update the client gets already carries it.
    eval("new ParticleEmitterNode(Chimney) { dataBlock = SmokeNode; emitter = SmokeEmitter; };");
    ParticleEmitterNode *node = block<ParticleEmitterNode>("Chimney");
    ASSERT_NE(node, nullptr);
    eval(std::string("Chimney.emitter = ") + c.emitter + ";");
    node->setScopeAlways();
    // The ghost must still appear although it has no emitter: the bad block costs the client its
    // smoke, not the object.
    ParticleEmitterNode *ghost = ghostOf(node);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->getEmitter(), nullptr);
    EXPECT_TRUE(lines.mentions(c.line));
    ASSERT_NE(GameConnection::getConnectionToServer(), nullptr) << "the local client is still connected";
    // Frees the name Chimney for the next case and lets the client drop its ghost.
    node->deleteObject();
    frames(3);
  }
}

// Deleting the blocks a smoking node uses: the particles of a deleted kind
// go at once, an emitter without its block goes on the next tick, and the
// node goes on without one.
TEST_F(FxObjectsTest, BlocksDeletedWhileANodeSmokesLeaveNothingBehind)
{
  // One row for each kind of block the smoke depends on. emitterGoes tells whether deleting that
  // block also ends the emitter and clears the block on the server's node.
  struct Case {
    const char *deleted;
    bool emitterGoes;
  };
  const Case cases[] = {{"Smoke", false}, {"SmokeEmitter", true}};
  connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.deleted);
    defineSmoke();
    // A second particle kind gives the emitter something left to throw once Smoke is deleted. The
    // list is changed after the block was defined, so reload() is called before the node is made.
    eval("datablock ParticleData(Spark) { lifetimeMS = 2000; };"
         "SmokeEmitter.particles = \"Smoke Spark\"; SmokeEmitter.reload();"
         "new ParticleEmitterNode(Chimney) { dataBlock = SmokeNode; emitter = SmokeEmitter; };");
    ParticleEmitterNode *node = block<ParticleEmitterNode>("Chimney");
    ASSERT_NE(node, nullptr);
    node->setScopeAlways();
    ParticleEmitterNode *ghost = ghostOf(node);
    ASSERT_NE(ghost, nullptr);
    frames(20);
    SimObjectPtr<ParticleEmitter> emitter = ghost->getEmitter();
    ASSERT_TRUE(emitter);
    ASSERT_FALSE(emitter->getParticles().empty());
    SimObject *gone = Sim::findObject(c.deleted);
    gone->deleteObject();
    // Checked before another frame runs: particles of the deleted kind must already be gone when
    // deleteObject() returns. The emitter can still be read here even when its own block was
    // deleted, since it goes on the next tick.
    for (const ParticleEmitter::Particle &p : emitter->getParticles())
      EXPECT_NE(static_cast<SimObject *>(p.dataBlock), gone);
    frames(20);
    // Only the weak reference tells the cases apart: it is empty after SmokeEmitter was deleted
    // and still set after Smoke was.
    EXPECT_EQ(!emitter, c.emitterGoes);
    if (emitter) {
      ASSERT_FALSE(emitter->getParticles().empty()) << "the other kind goes on";
      for (const ParticleEmitter::Particle &p : emitter->getParticles())
        EXPECT_EQ(p.dataBlock, block<ParticleData>("Spark"));
    }
    EXPECT_EQ(node->getEmitterDataBlock() == nullptr, c.emitterGoes);
    node->deleteObject();
    frames(100);
    // The next case defines the same names again, so what is left has to go. The isObject tests
    // are needed because each case has already deleted one of these blocks; SmokeNode is deleted
    // by neither and needs no test.
    eval("if (isObject(Smoke)) Smoke.delete(); if (isObject(Spark)) Spark.delete();"
         "if (isObject(SmokeEmitter)) SmokeEmitter.delete(); SmokeNode.delete();");
  }
}

// An emitter block deleted while effect blocks name it: each name is cleared
// (a later effect reads no freed block), the other emitters stay.
TEST_F(FxObjectsTest, EffectBlocksForgetADeletedEmitterBlock)
{
  struct Case {
    const char *block;     // defined naming Gone (and Kept)
    const char *field;     // the field that named Gone
    const char *keptField; // the field naming Kept, which stays
    // Reads the C++ field behind the console field, so the pointer itself is checked and not just
    // what the console shows. The static_cast relies on Holder being of the class its row defines.
    ParticleEmitterData *(*gone)(SimObject *);
  };
  // Gone sits in a different slot in each row, and Kept shows that clearing is limited to the
  // deleted block. The first row names Gone twice and leaves emitter[1] empty, so the clearing has
  // to get past a gap. The two ProjectileData rows swap the blocks to cover both fields.
  const Case cases[] = {
      {"datablock ExplosionData(Holder) { emitter[0] = Kept; emitter[2] = Gone; particleEmitter = Gone; };",
       "emitter[2]", "emitter[0]",
       [](SimObject *o) { return static_cast<ExplosionData *>(o)->emitterList[2]; }},
      {"datablock ExplosionData(Holder) { emitter[0] = Kept; particleEmitter = Gone; };", "particleEmitter",
       "emitter[0]", [](SimObject *o) { return static_cast<ExplosionData *>(o)->particleEmitter; }},
      {"datablock DebrisData(Holder) { emitters[0] = Kept; emitters[1] = Gone; };", "emitters[1]", "emitters[0]",
       [](SimObject *o) { return static_cast<DebrisData *>(o)->emitterList[1]; }},
      {"datablock SplashData(Holder) { emitter[0] = Gone; emitter[1] = Kept; };", "emitter[0]", "emitter[1]",
       [](SimObject *o) { return static_cast<SplashData *>(o)->emitterList[0]; }},
      {"datablock ProjectileData(Holder) { particleEmitter = Gone; particleWaterEmitter = Kept; };",
       "particleEmitter", "particleWaterEmitter",
       [](SimObject *o) { return static_cast<ProjectileData *>(o)->particleEmitter; }},
      {"datablock ProjectileData(Holder) { particleEmitter = Kept; particleWaterEmitter = Gone; };",
       "particleWaterEmitter", "particleEmitter",
       [](SimObject *o) { return static_cast<ProjectileData *>(o)->particleWaterEmitter; }},
  };
  defineSmoke();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.block);
    eval("datablock ParticleEmitterData(Gone) { particles = Smoke; };"
         "datablock ParticleEmitterData(Kept) { particles = Smoke; };");
    eval(c.block);
    SimObject *holder = Sim::findObject("Holder");
    ASSERT_NE(holder, nullptr);
    // Shows that the name was resolved to the block beforehand. Without this a field that was
    // never set would pass the null check below.
    ASSERT_EQ(c.gone(holder), block<ParticleEmitterData>("Gone"));
    eval("Gone.delete();");
    EXPECT_EQ(c.gone(holder), nullptr);
    EXPECT_EQ(eval(std::string("return Holder.") + c.field + ";"), "");
    EXPECT_EQ(eval(std::string("return Holder.") + c.keptField + ".getName();"), "Kept");
    eval("Holder.delete(); Kept.delete();");
  }
  // An explosion made after its emitter block went throws from what is left.
  connectLocal();
  eval("datablock ParticleEmitterData(Gone) { particles = Smoke; };"
       "datablock ParticleEmitterData(Kept) { particles = Smoke; };"
       "datablock ExplosionData(Holder) { lifetimeMS = 200; emitter[0] = Gone; emitter[1] = Kept; particleEmitter = Gone;"
       " particleDensity = 5; };"
       "Gone.delete();");
  // The data block and initial state are set before registerObject(), as in the other tests. From
  // then on the explosion ends and deletes itself, hence the weak reference and the loop that
  // stops when it is empty. 300 frames are 9.6 s, far more than its 200 ms lifetime.
  Explosion *explosion = new Explosion;
  explosion->setDataBlock(block<GameBaseData>("Holder"));
  explosion->setInitialState(Point3F(0, 0, 0), Point3F(0, 0, 1), 1.0f);
  ASSERT_TRUE(explosion->registerObject());
  SimObjectPtr<Explosion> live = explosion;
  for (U32 i = 0; i < 300 && live; i++)
    frame(32);
  EXPECT_FALSE(live) << "the explosion ended";
  eval("Holder.delete(); Kept.delete();");
  // Runs on for 3200 ms after Holder and Kept were deleted, so an emitter the explosion left
  // behind has to get through its ticks without its block.
  frames(100);
}

// A ghost update of an effect class naming a block the client lacks, or no
// block at all, is a console line: a ghost keeps the block it has, a new
// ghost without one joins but stays out of the world; the connection stays.
TEST_F(FxObjectsTest, EffectGhostsTakeABadOrMissingBlockAsAConsoleLine)
{
  // Both blocks are defined with the class's own data type. BlockA is the one the server object
  // keeps; BlockB exists only long enough to be named in a packed update.
  struct Case {
    const char *className;
    const char *blocks; // BlockA and BlockB of the class's data
    const char *create; // the server object Target with BlockA
  };
  // The long lifetimes keep short-lived effects such as splashes and projectiles alive until their
  // case is over. The vfxEffectron is started by a function instead of new, so it is named Target
  // afterwards to be found like the others.
  const Case cases[] = {
      {"Lightning", "datablock LightningData(BlockA) { t = 1; }; datablock LightningData(BlockB) { t = 1; };",
       "new Lightning(Target) { dataBlock = BlockA; };"},
      {"WeatherLightning", "datablock WeatherLightningData(BlockA) { t = 1; }; datablock WeatherLightningData(BlockB) { t = 1; };",
       "new WeatherLightning(Target) { dataBlock = BlockA; };"},
      {"Precipitation", "datablock PrecipitationData(BlockA) { t = 1; }; datablock PrecipitationData(BlockB) { t = 1; };",
       "new Precipitation(Target) { dataBlock = BlockA; };"},
      {"FireballAtmosphere",
       "datablock FireballAtmosphereData(BlockA) { t = 1; }; datablock FireballAtmosphereData(BlockB) { t = 1; };",
       "new FireballAtmosphere(Target) { dataBlock = BlockA; };"},
      {"Projectile",
       "datablock ProjectileData(BlockA) { lifetime = 100000; }; datablock ProjectileData(BlockB) { lifetime = 100000; };",
       "new Projectile(Target) { dataBlock = BlockA; initialPosition = \"0 0 50\"; initialVelocity = \"0 0 0\"; };"},
      {"ParticleEmitterNode", "datablock ParticleEmitterNodeData(BlockA) { t = 1; }; datablock ParticleEmitterNodeData(BlockB) { t = 1; };",
       "new ParticleEmitterNode(Target) { dataBlock = BlockA; emitter = SmokeEmitter; };"},
      {"Splash",
       "datablock SplashData(BlockA) { lifetimeMS = 100000; }; datablock SplashData(BlockB) { lifetimeMS = 100000; };",
       "new Splash(Target) { dataBlock = BlockA; };"},
      {"vfxEffectron",
       "datablock vfxEffectronData(BlockA) { duration = -1; }; datablock vfxEffectronData(BlockB) { duration = -1; };",
       "%e = startEffectron(BlockA); %e.setName(Target);"},
      {"vfxZodiac", "datablock vfxZodiacData(BlockA) { t = 1; }; datablock vfxZodiacData(BlockB) { t = 1; };",
       "new vfxZodiac(Target) { dataBlock = BlockA; };"},
  };
  defineSmoke();
  connectLocal();
  GameConnection *serverEnd = GameConnection::getLocalClientConnection();
  GameConnection *client = GameConnection::getConnectionToServer();
  serverEnd->activateGhosting();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.className);
    // Captures what creating the object prints, so that a failed creation shows the console's
    // reason in the test's message.
    Lines made;
    eval(c.blocks);
    eval(c.create);
    GameBase *server = block<GameBase>("Target");
    ASSERT_NE(server, nullptr) << ::testing::PrintToString(made.lines());
    server->setScopeAlways();
    GameBase *ghost = ghostOf(server);
    ASSERT_NE(ghost, nullptr);
    GameBaseData *a = block<GameBaseData>("BlockA");
    // Server and client share one set of blocks here, so the ghost must hold the very same BlockA
    // object, not a copy of it.
    ASSERT_EQ(ghost->getDataBlock(), a);

    // Updates packed while the server named BlockB, which then goes, and one
    // naming no block.
    static U8 withB[8192], without[8192];
    // The buffers are static and still hold the bytes of the case before, so both are cleared
    // before packing.
    std::memset(withB, 0, sizeof(withB));
    std::memset(without, 0, sizeof(without));
    // BlockB is set just long enough to pack one update that names it. No frame runs until BlockA
    // is back, so the connection does not send the change to the live ghost. The server object
    // also has to let go of BlockB before it is deleted.
    ASSERT_TRUE(server->setDataBlock(block<GameBaseData>("BlockB")));
    BitStream outB(withB, sizeof(withB));
    server->packUpdate(serverEnd, 0xFFFFFFFF, &outB);
    BitStream outNone(without, sizeof(without));
    // All update bits except the data block's, so this update carries the rest of the object's
    // state but names no block.
    server->packUpdate(serverEnd, 0xFFFFFFFF & ~U32(GameBase::DataBlockMask), &outNone);
    ASSERT_TRUE(server->setDataBlock(a));
    eval("BlockB.delete();");

    // Clears an error left by earlier traffic, so the checks below see what unpacking these
    // updates reports.
    clearNetLastError();
    {
      Lines lines;
      BitStream in(withB, sizeof(withB));
      ghost->unpackUpdate(client, &in);
      EXPECT_STREQ(getNetLastError(), "");
      // A bad block must not upset the reading of what follows it: the update still has to be read
      // without running off the stream.
      EXPECT_FALSE(in.getErrorFlag());
      EXPECT_EQ(ghost->getDataBlock(), a) << "the ghost keeps its block";
      EXPECT_TRUE(lines.mentions(std::string(c.className) + "::unpackUpdate: bad datablockId"));
    }
    // A new ghost meets both updates. Unlike the live ghost it has no earlier block to fall back
    // on, so either one leaves it without a block.
    for (U8 *update : {withB, without}) {
      Lines lines;
      GameBase *fresh = dynamic_cast<GameBase *>(AbstractClassRep::createByName(c.className));
      ASSERT_NE(fresh, nullptr);
      // Marked as a ghost before unpacking and registering, because both depend on it: without a
      // block it may join only as a ghost.
      fresh->setNetFlags(NetObject::IsGhost);
      // Takes the size from withB because update is a pointer, whose own size would be that of an
      // address. Both buffers are 8192 bytes.
      BitStream in(update, sizeof(withB));
      fresh->unpackUpdate(client, &in);
      EXPECT_STREQ(getNetLastError(), "");
      ASSERT_TRUE(fresh->registerObject()) << "a new ghost without its block still joins";
      EXPECT_EQ(fresh->getDataBlock(), nullptr);
      EXPECT_TRUE(fresh->isBlocklessGhost());
      EXPECT_TRUE(lines.mentions("ghost without a data block"));
      // Lets the blockless ghost live through some ticks, where code that reads the block without
      // a check would fail.
      frames(3);
      fresh->deleteObject();
    }
    frames(3);
    // Compared with the pointer taken before the loop, so a connection that was dropped and made
    // again would not pass.
    ASSERT_EQ(GameConnection::getConnectionToServer(), client) << "the local client is still connected";
    server->deleteObject();
    frames(3);
    // The next case uses the names BlockA and BlockB for another class's data, so both have to be
    // free.
    eval("BlockA.delete();");
  }
}

TEST_F(FxObjectsTest, AnAttachedNodeFollowsItsObjectAndGoesWithIt)
{
  defineSmoke();
  ShapeBaseData *data = makeDataBlock("CartData");
  TickObject *cart = makeObject("Cart", data);
  eval("new ParticleEmitterNode(Trail) { dataBlock = SmokeNode; emitter = SmokeEmitter; };");
  // Weak, because the node is expected to be deleted along with the cart and is read after that.
  SimObjectPtr<ParticleEmitterNode> node = block<ParticleEmitterNode>("Trail");
  ASSERT_TRUE(node);
  callMethod(node, {"attachToObject", "Cart", "2"});
  EXPECT_TRUE(node->isAttached());
  EXPECT_EQ(node->getAttachOffset(), Point3F(2, 0, 0)) << "missing offsets are 0";
  MatrixF at(true);
  at.setPosition(Point3F(10, 0, 0));
  // With the offset (2, 0, 0) from attachToObject, moving the cart to x = 10 must bring the node
  // to x = 12 within two frames.
  cart->setTransform(at);
  frames(2);
  EXPECT_EQ(node->getPosition(), Point3F(12, 0, 0));
  cart->deleteObject();
  frames(2);
  EXPECT_FALSE(node) << "the node goes with the object it is attached to";
}

// ---- explosions -----------------------------------------------------------------------

class ExplosionTest : public FxObjectsTest {
protected:
  // Makes and registers an explosion from a named block. On success the simulation owns it and it
  // deletes itself when it ends, so a caller that looks at it later keeps a SimObjectPtr. If it is
  // refused, as without a connection, it still belongs to this method, which deletes it and
  // returns null.
  Explosion *explode(const char *dataName, const Point3F &at = Point3F(0, 0, 0))
  {
    Explosion *explosion = new Explosion;
    explosion->setDataBlock(block<GameBaseData>(dataName));
    MatrixF transform(true);
    transform.setPosition(at);
    explosion->setTransform(transform);
    explosion->setInitialState(at, Point3F(0, 0, 1), 1.0f);
    if (!explosion->registerObject()) {
      delete explosion;
      return nullptr;
    }
    return explosion;
  }
};

TEST_F(ExplosionTest, TicksStartAndEndAnExplosion)
{
  eval("datablock ExplosionData(Bang) { lifetimeMS = 1000; };"
       "datablock ExplosionData(LateBang) { lifetimeMS = 1000; delayMS = 100; };");
  EXPECT_EQ(explode("Bang"), nullptr) << "no connection to a server";
  connectLocal();
  struct Case {
    const char *data;
    U32 startTick; // the tick after which it is active (0: at once)
    U32 endTick;
  };
  // A tick is 32 ms. A lifetime of 1000 ms takes 31.25 ticks and so ends in the 32nd; a delay of
  // 100 ms takes 3.125 and so starts in the fourth. Both rows end at 32 because the delay runs
  // within the lifetime and does not add to it.
  const Case cases[] = {{"Bang", 0, 32}, {"LateBang", 4, 32}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    SimObjectPtr<Explosion> explosion = explode(c.data);
    ASSERT_TRUE(explosion);
    EXPECT_EQ(explosion->isActive(), c.startTick == 0);
    // ~0u stands for not started yet, so that a start at tick 0 stays distinct from no start at
    // all.
    U32 ticks = 0, started = explosion->isActive() ? 0 : ~0u;
    while (explosion && ticks < 100) {
      frame(32);
      ticks++;
      // Tested again after the frame, since that frame may have deleted the explosion.
      if (explosion && explosion->isActive() && started == ~0u)
        started = ticks;
    }
    EXPECT_EQ(ticks, c.endTick) << "deleted in the tick in which 1024 ms are reached";
    EXPECT_EQ(started, c.startTick);
  }
}

TEST_F(ExplosionTest, TheLightShrinksToNothingAndTheBurstLeavesParticles)
{
  eval("datablock ParticleData(Spark) { lifetimeMS = 500; };"
       "datablock ParticleEmitterData(Sparks) { particles = Spark; };"
       "datablock ExplosionData(Flash) { lifetimeMS = 1024; lightStartRadius = 5; lightEndRadius = 0;"
       " lightStartColor = \"1 0.5 0 1\"; lightEndColor = \"0 0 0 1\"; particleEmitter = Sparks;"
       " particleDensity = 12; particleRadius = 2; };"
       "datablock ExplosionData(Dark) { lifetimeMS = 1024; };");
  GameConnection *client = connectLocal();
  Explosion *dark = explode("Dark");
  ASSERT_NE(dark, nullptr);
  EXPECT_FALSE(dark->hasLight());
  SimObjectPtr<Explosion> flash = explode("Flash", Point3F(1, 2, 3));
  ASSERT_TRUE(flash);
  ASSERT_TRUE(flash->hasLight());
  // A member of the sim set "LightSet" while it lives; the dark one is not.
  SimSet *lightSet = Sim::getLightSet();
  ASSERT_NE(lightSet, nullptr);
  auto inLightSet = [&](SimObject *object) {
    for (SimObject *member : *lightSet)
      if (member == object)
        return true;
    return false;
  };
  EXPECT_TRUE(inLightSet(flash));
  EXPECT_FALSE(inLightSet(dark));
  frames(16); // 512 of 1024 ms
  // The lights are gathered by this call, so it has to run before getLights() is read, here and
  // again after the explosion has ended.
  gClientLightManager().registerLights(false);
  const std::vector<LightInfo *> &lights = gClientLightManager().getLights();
  EXPECT_NE(std::find(lights.begin(), lights.end(), &flash->getLight()), lights.end());
  // Half the lifetime has passed, so radius and colour are halfway between start and end: 5 to 0
  // gives 2.5 and red 1 to 0 gives 0.5.
  EXPECT_NEAR(flash->getLight().mRadius, 2.5f, 1e-3f);
  EXPECT_NEAR(flash->getLight().mColor.red, 0.5f, 1e-3f);
  ParticleEmitter *burst = nullptr;
  // The burst's emitter is found among the members of the client's connection. Flash sets
  // particleEmitter but no emitter[] entries, and Dark sets neither, so there is just one to find.
  for (SimObject *member : *client)
    if (ParticleEmitter *e = dynamic_cast<ParticleEmitter *>(member))
      burst = e;
  ASSERT_NE(burst, nullptr);
  EXPECT_TRUE(burst->isDeletingWhenEmpty());
  EXPECT_EQ(burst->getParticles().size(), 0u) << "the burst's particles have lived their 500 ms";
  // 16 + 20 frames are 1152 ms, past the 1024 ms that both explosions last, so no light may be
  // left.
  frames(20);
  gClientLightManager().registerLights(false);
  EXPECT_TRUE(gClientLightManager().getLights().empty()) << "the light goes with the explosion";
  EXPECT_FALSE(flash);
  EXPECT_EQ(lightSet->size(), 0u);
}

TEST_F(ExplosionTest, ExplosionDataIsClampedToItsWireAndCrossesIt)
{
  Lines lines;
  eval("datablock ExplosionData(Big) { explosionScale = \"1000 1 0\"; playSpeed = 2000; particleDensity = 20000;"
       " debrisVelocity = 5000; times[1] = 0.5; times[2] = 0.8; times[3] = 1; sizes[3] = \"2 3 4\";"
       " lifetimeMS = 1500; delayMS = 100; };"
       "datablock ExplosionData(Small) { sizes[2] = \"5 5 5\"; };");
  ExplosionData *big = block<ExplosionData>("Big");
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(lines.contains("ExplosionData(Big)::onAdd: ExplosionScale components must be >= 0.01"));
  // The limits are the largest counts the steps allow: 655.35 is 65535 hundredths, 819.15 is 16383
  // twentieths and 1638.3 is 16383 tenths. A value clamped here therefore survives packing nearly
  // unchanged, as the copy below shows.
  EXPECT_FLOAT_EQ(big->explosionScale.x, 655.35f);
  EXPECT_FLOAT_EQ(big->explosionScale.z, 0.01f);
  EXPECT_FLOAT_EQ(big->playSpeed, 819.15f);
  EXPECT_EQ(big->particleDensity, 16383);
  EXPECT_FLOAT_EQ(big->debrisVelocity, 1638.3f);
  U8 buffer[1024];
  BitStream out(buffer, sizeof(buffer));
  big->packData(&out);
  BitStream in(buffer, sizeof(buffer));
  ExplosionData copy;
  copy.unpackData(&in);
  EXPECT_NEAR(copy.explosionScale.x, 655.35f, 0.02f);
  EXPECT_NEAR(copy.playSpeed, 819.15f, 0.05f);
  EXPECT_EQ(copy.particleDensity, 16383);
  // Times cross in whole steps of 32 ms, rounded down: 1500 ms is 46 steps, or 1472 ms, and 100 ms
  // is 3 steps, or 96 ms.
  EXPECT_EQ(copy.lifetimeMS, 1472);
  EXPECT_EQ(copy.delayMS, 96);
  EXPECT_NEAR(copy.times[2], 0.8f, 0.004f) << "four keys go";
  EXPECT_NEAR(copy.sizes[3].z, 4.0f, 0.01f);
  // (0, 1, 1, 1) sends two keys; the third keeps the receiver's default.
  BitStream out2(buffer, sizeof(buffer));
  block<ExplosionData>("Small")->packData(&out2);
  BitStream in2(buffer, sizeof(buffer));
  ExplosionData small;
  small.unpackData(&in2);
  // Small sets sizes[2] to 5, but its key times already reach 1 at the second key, so the third is
  // not sent and the copy keeps its own 1.
  EXPECT_FLOAT_EQ(small.sizes[2].x, 1.0f);
}

TEST_F(ExplosionTest, EachLightRadiusWarningNamesItsOwnField)
{
  struct Case {
    const char *field;
    const char *other;
  };
  const Case cases[] = {{"lightStartRadius", "lightEndRadius"}, {"lightEndRadius", "lightStartRadius"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.field);
    Lines lines;
    // The field is part of the block's name, so the two cases define separate blocks. 50 lies
    // outside the allowed 0 to 20 for either field.
    eval((std::string("datablock ExplosionData(Wide_") + c.field + ") { " + c.field + " = 50; };").c_str());
    EXPECT_TRUE(lines.mentions((std::string("invalid value for ") + c.field + ": Must be between 0 and 20").c_str()));
    EXPECT_FALSE(lines.mentions((std::string("invalid value for ") + c.other).c_str()));
  }
}

// Sub-explosions that lead back to their own block stop at the repeat,
// whether they start at once or after a delay.
TEST_F(ExplosionTest, ASubExplosionCycleMakesEachBlockOnce)
{
  // A block can be named only once it exists, so the loops are closed by assignments after the
  // definitions: Loop to itself, PingA to PingB and back, and LateLoop to itself in two slots.
  eval("datablock ExplosionData(Loop) { lifetimeMS = 200; };"
       "Loop.subExplosion[0] = Loop;"
       "datablock ExplosionData(PingA) { lifetimeMS = 200; };"
       "datablock ExplosionData(PingB) { lifetimeMS = 200; subExplosion[0] = PingA; };"
       "PingA.subExplosion[0] = PingB;"
       "datablock ExplosionData(LateLoop) { lifetimeMS = 200; delayMS = 64; };"
       "LateLoop.subExplosion[0] = LateLoop; LateLoop.subExplosion[1] = LateLoop;");
  GameConnection *client = connectLocal();
  struct Case {
    const char *data;
    U32 made; // explosions alive once the chain has run
  };
  // The block that started the chain counts as made. PingA makes PingB, whose PingA is refused,
  // which gives 2; Loop and LateLoop are refused at their first step, which leaves 1.
  const Case cases[] = {{"Loop", 1}, {"PingA", 2}, {"LateLoop", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    Lines lines;
    ASSERT_NE(explode(c.data), nullptr);
    // Four frames are 128 ms: past LateLoop's delay of 64 ms, so its sub-explosions have been
    // tried, but short of the 200 ms lifetime, so what was made is still there to count.
    frames(4);
    U32 count = 0;
    for (SimObject *member : *client)
      if (dynamic_cast<Explosion *>(member))
        count++;
    EXPECT_EQ(count, c.made);
    EXPECT_TRUE(lines.mentions("leads back to itself; not made"));
    // Lets this case's explosions end, so they are not counted in the next one.
    frames(20);
  }
}

TEST_F(ExplosionTest, CoverageOfAnObjectThatDoesNotExistIsFull)
{
  Lines lines;
  // The id belongs to no object. The call still returns a usable value, full coverage, and reports
  // the id on the console.
  EXPECT_EQ(callFunction({"calcExplosionCoverage", "0 0 0", "987654", "0"}), "1");
  EXPECT_TRUE(lines.contains("calcExplosionCoverage: couldn't find object: 987654"));
}

// ---- debris ---------------------------------------------------------------------------

TEST_F(FxObjectsTest, DebrisBouncesItsCountThenLiesStill)
{
  connectLocal();
  TestFloor *floor = new TestFloor;
  ASSERT_TRUE(floor->registerObject());
  struct Case {
    S32 numBounces;
    U32 bouncesBeforeStatic;
  };
  // numBounces 0: the first bounce is already the last.
  const Case cases[] = {{0, 1}, {1, 1}, {2, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.numBounces);
    eval("if (isObject(Chip)) Chip.delete();"
         "datablock DebrisData(Chip) { lifetime = 20; elasticity = 0.8; friction = 0; staticOnMaxBounce = true;"
         " numBounces = " +
         std::to_string(c.numBounces) + "; };");
    SimObjectPtr<Debris> debris = new Debris;
    debris->setDataBlock(block<GameBaseData>("Chip"));
    // Dropped from rest at height 2 with no friction, so only the vertical speed matters and a
    // bounce shows as its change of sign.
    debris->setPositionAndVelocity(Point3F(0, 0, 2), Point3F(0, 0, 0));
    ASSERT_TRUE(debris->registerObject());
    const S32 start = debris->getBouncesLeft();
    EXPECT_EQ(start, c.numBounces);
    U32 bounces = 0;
    F32 lastVz = debris->getVelocity().z;
    // 400 frames of 16 ms are 6.4 s, well inside the 20 s lifetime, so the debris cannot expire
    // during the loop and may be read without checking that it still exists.
    for (U32 i = 0; i < 400 && !debris->isStatic(); i++) {
      frame(16);
      // A bounce is counted when the vertical speed turns from falling or zero to rising between
      // two frames. The start value of 0 does not count, as the debris falls first.
      if (debris->getVelocity().z > 0.0f && lastVz <= 0.0f)
        bounces++;
      lastVz = debris->getVelocity().z;
    }
    EXPECT_TRUE(debris->isStatic());
    EXPECT_EQ(bounces, c.bouncesBeforeStatic);
    EXPECT_GE(debris->getRenderTransform().getPosition().z, -1e-3f) << "it never falls through the floor";
    debris->deleteObject();
  }
  floor->deleteObject();
}

// A slow machine draws fewer, longer frames: a piece thrown the same way must
// come to rest on the floor at the same spot whatever the frames' length.
TEST_F(FxObjectsTest, DebrisComesToRestAtTheSameSpotAtAnyFrameRate)
{
  connectLocal();
  TestFloor *floor = new TestFloor;
  ASSERT_TRUE(floor->registerObject());
  eval("if (isObject(Chip)) Chip.delete();"
       "datablock DebrisData(Chip) { lifetime = 60; elasticity = 0.35; friction = 0.5; numBounces = 2;"
       " staticOnMaxBounce = true; };");
  // From frames shorter than a 32 ms tick to ones that span many ticks, in which the debris may
  // fall, bounce and slide within a single frame.
  const U32 frameMs[] = {5, 16, 33, 120, 250, 700};
  std::vector<Point3F> rests;
  for (U32 ms : frameMs) {
    SCOPED_TRACE(ms);
    SimObjectPtr<Debris> debris = new Debris;
    debris->setDataBlock(block<GameBaseData>("Chip"));
    // Thrown sideways as well as up. With friction at the bounces, an error in when or where the
    // floor is hit would show in the resting x and y.
    debris->setPositionAndVelocity(Point3F(0, 0, 1), Point3F(3, 1, 5));
    ASSERT_TRUE(debris->registerObject());
    // Limited by game time rather than by number of frames, so short and long frames get the same
    // 20 s, well within the 60 s lifetime.
    for (U32 spent = 0; spent < 20000 && !debris->isStatic(); spent += ms)
      frame(ms);
    ASSERT_TRUE(debris->isStatic());
    const Point3F rest = debris->getRenderTransform().getPosition();
    EXPECT_NEAR(rest.z, 0.0f, 0.2f) << "it lies on the floor";
    rests.push_back(rest);
    debris->deleteObject();
  }
  // The run with 5 ms frames, the finest, is what the others are compared with. The entries of
  // rests line up with frameMs because a piece that does not come to rest ends the test.
  for (size_t i = 1; i < rests.size(); i++) {
    EXPECT_NEAR(rests[i].x, rests[0].x, 0.05f) << frameMs[i] << " ms frames";
    EXPECT_NEAR(rests[i].y, rests[0].y, 0.05f) << frameMs[i] << " ms frames";
  }
  floor->deleteObject();
}

TEST_F(FxObjectsTest, DebrisDataIsCorrectedAndLifetimesAreNeverNegative)
{
  Lines lines;
  eval("datablock DebrisData(Spun) { minSpinSpeed = 5; maxSpinSpeed = 2; lifetime = 2; lifetimeVariance = 1; };");
  DebrisData *spun = block<DebrisData>("Spun");
  ASSERT_NE(spun, nullptr);
  EXPECT_TRUE(lines.contains("DebrisData(Spun)::onAdd: minSpinSpeed invalid"));
  // The minimum of 5 lies above the maximum of 2 and is brought down to 1, below the maximum,
  // instead of the block being refused.
  EXPECT_FLOAT_EQ(spun->minSpinSpeed, 1.0f);
  connectLocal();
  F32 low = 100.0f;
  // Debris draws from the particles' generator, not the game's.
  mSeedGlobalRandom(5);
  for (U32 i = 0; i < 40; i++) {
    Debris *debris = new Debris;
    debris->setDataBlock(spun);
    ASSERT_TRUE(debris->registerObject());
    // With a lifetime of 2 and a variance of 1, three variances below would be -1, so the result
    // has to be held at 0. Upward the limit is one variance: 3.
    EXPECT_GE(debris->getLifetime(), 0.0f);
    EXPECT_LE(debris->getLifetime(), 3.0f);
    low = debris->getLifetime() < low ? debris->getLifetime() : low;
    debris->deleteObject();
  }
  EXPECT_LT(low, 1.0f) << "the spread reaches three variances below";
  // The first number drawn after the loop must equal the first one after seeding again with 5. Had
  // any debris used this generator, the sequence would have moved on and the two would differ.
  const U32 after = U32(gGlobalRandom.randI());
  mSeedGlobalRandom(5);
  EXPECT_EQ(after, U32(gGlobalRandom.randI())) << "the global generator was not drawn from";
}

// ---- splashes -------------------------------------------------------------------------

U32 explosionsIn(SimGroup *group)
{
  U32 count = 0;
  for (SimObject *member : *group)
    if (dynamic_cast<Explosion *>(member))
      count++;
  return count;
}

TEST_F(FxObjectsTest, ASplashThrowsRingsAtItsRateAndGoesWhenTheyAre)
{
  eval("datablock ParticleData(Drop) { lifetimeMS = 300; };"
       "datablock ParticleEmitterData(Drops) { particles = Drop; ejectionPeriodMS = 10; };"
       "datablock ExplosionData(Plop) { lifetimeMS = 100; };"
       "datablock SplashData(Splosh) { numSegments = 10; ejectionFreq = 5; lifetimeMS = 1000; ringLifetime = 1;"
       " emitter[0] = Drops; explosion = Plop; };");
  GameConnection *client = connectLocal();
  // A ghost runs its emitters and explosion; one a projectile makes on its
  // own runs neither. Both go with the connection.
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local" : "ghost");
    Splash *other = new Splash;
    if (local)
      other->setLocal();
    else
      other->addNetFlags(NetObject::IsGhost);
    other->setDataBlock(block<GameBaseData>("Splosh"));
    other->setInitialState(Point3F(0, 0, 0), Point3F(0, 0, 1));
    // Counted anew on each pass, so that an explosion left from the pass before is not taken for a
    // new one.
    const U32 before = explosionsIn(client);
    ASSERT_TRUE(other->registerObject());
    EXPECT_EQ(other->getGroup(), client);
    EXPECT_EQ(other->getEmitter(0) != nullptr, !local);
    EXPECT_EQ(explosionsIn(client) - before, local ? 0u : 1u);
    other->deleteObject();
  }
  SimObjectPtr<Splash> splash = new Splash;
  splash->setLocal();
  splash->setDataBlock(block<GameBaseData>("Splosh"));
  splash->setInitialState(Point3F(0, 0, 0), Point3F(0, 0, 1));
  ASSERT_TRUE(splash->registerObject());

  std::vector<U32> ringsAt;
  // Steps the splash by hand. A frequency of 5 throws a ring every 200 ms, which is 6.7 steps of
  // 30 ms: after six steps (180 ms) there is still one ring, after eight (240 ms) there are two.
  // The ring lifetime of 1 s keeps the first from going meanwhile.
  for (U32 i = 0; i < 15; i++) {
    splash->advanceTime(0.03f);
    ringsAt.push_back(splash->getRingCount());
  }
  EXPECT_EQ(ringsAt[0], 1u) << "the first frame throws a ring";
  EXPECT_EQ(ringsAt[5], 1u);
  EXPECT_EQ(ringsAt[7], 2u) << "about every seventh frame another";
  ASSERT_NE(splash->getFirstRing(), nullptr);
  // One point more than the block's 10 segments.
  EXPECT_EQ(splash->getFirstRing()->points.size(), 11u);

  // Ring alpha over its life.
  const F32 alphas[][2] = {{0.25f, 0.5f}, {0.4999f, 0.9998f}, {0.5f, 0.5f}, {0.75f, 0.25f}};
  for (const auto &a : alphas)
    EXPECT_NEAR(Splash::ringAlpha(a[0]), a[1], 1e-4f) << a[0];

  // Emission ends at 1000 ms; the splash goes when its last ring could.
  U32 ticks = 0;
  // The last ring could be thrown at 1000 ms and live 1000 ms more. 2000 ms are 62.5 ticks, so the
  // splash goes in the 63rd. The steps made by hand above do not shorten this, as the lifetime is
  // counted in ticks.
  while (splash && ticks < 100) {
    frame(32);
    ticks++;
  }
  EXPECT_EQ(ticks, 63u);
}

} // namespace
