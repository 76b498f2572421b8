// Shape base objects, static shapes and mounted images over the local
// connection, on the shapes the build makes (box: eye, cam and mount0 nodes,
// a "spin" cycle, detail "Collision-1").
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <AL/al.h>

#include "audio/audio.h"
#include "collision/concretePolyList.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "gameBaseTestEnv.h"
#include "game/fx/debris.h"
#include "game/fx/particleEmitter.h"
#include "game/shapeImage.h"
#include "game/staticShape.h"
#include "ts/tsPartInstance.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"

namespace {

// Script builds shape objects on the server, and the tests check both that object and its ghost on
// a client connected within the same process, which is why a ghost's data block can be compared
// with the server's by pointer. The fixture makes a box, opens the connection, scopes the object
// and then steps 32 ms frames until a ghost resolves. A derived fixture adds a two-state image
// whose state machine is stepped by hand, by the object's tick or by whole frames. Changes made on
// the server need frames before the ghost shows them, so tests wait on a condition, not on a fixed
// packet.
class ShapeSimTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    mShapes = std::make_unique<ShapeScratch>("shapebase_", KV_SHAPES_DIR);
  }
  void TearDown() override
  {
    // The scratch shapes are released after the base teardown, so whatever that teardown still
    // does to objects and resources happens while the shapes are in place. Resetting mShapes first
    // would take them away under a running simulation.
    GameSimTest::TearDown();
    mShapes.reset();
  }

  // A box on the server, named, with its data block "BoxData".
  StaticShape *makeBox(const char *name)
  {
    // The block is declared once per simulation: a second call, such as makeBox("Other") after
    // makeBox("Box"), reuses it. Tests that derive a block from BoxData, or call methods on it,
    // have to call makeBox first.
    if (!Sim::findObject("BoxData"))
      eval("datablock StaticShapeData(BoxData) { shapeFile = \"shapes/box/box.dts\"; };");
    // Several tests build on this fixed, unturned position: the ray and poly list checks expect
    // the box's foot at z = 30 and its top at 32. If creation fails the lookup finds nothing and
    // the caller gets null, so callers assert on the result.
    eval(std::string("new StaticShape(") + name + ") { dataBlock = BoxData; position = \"10 20 30\"; };");
    return dynamic_cast<StaticShape *>(Sim::findObject(name));
  }

  // Connects a client and runs frames until the server object has a ghost.
  template <class T> T *ghostOf(T *object, GameConnection *&client)
  {
    // The client end is handed back through the reference because tests need it to look through
    // its members or to delete it. Connecting comes first, since getLocalClientConnection() is
    // what the next two lines work on, and the scope object is set before ghosting starts.
    client = connectLocal();
    GameConnection::getLocalClientConnection()->setScopeObject(object);
    GameConnection::getLocalClientConnection()->activateGhosting();
    return waitForGhost(object);
  }
  // Can be called without ghostOf once a connection exists and ghosting is active, which is how
  // the scope-always test uses it. It gives up with null after 200 frames of 32 ms, 6.4 s of
  // virtual time.
  template <class T> T *waitForGhost(T *object)
  {
    GameConnection *server = GameConnection::getLocalClientConnection();
    GameConnection *client = GameConnection::getConnectionToServer();
    for (U32 i = 0; i < 200; ++i) {
      frame(32);
      // Two things have to happen, possibly in different frames: the server assigns an index, then
      // the client builds an object for it. A negative index, or an index that does not yet
      // resolve to a T, just means another frame.
      const S32 index = server->getGhostIndex(object);
      if (index >= 0)
        if (T *ghost = dynamic_cast<T *>(client->resolveGhost(index)))
          return ghost;
    }
    return nullptr;
  }
  // Time is counted in steps of 32 ms, so frames(8) is 256 ms and frames(40) is 1280 ms; the fade
  // and lifetime checks are worked out from this.
  void frames(U32 count)
  {
    for (U32 i = 0; i < count; ++i)
      frame(32);
  }
  // Runs frames until the condition holds (an update has come across, in
  // whichever packet of the connection's rate carries it); false after 100.
  template <class Condition> bool framesUntil(Condition condition)
  {
    // The condition is tested before a frame is run, so one that already holds costs no time. It
    // is evaluated again at the return, which lets an update that came in the last frame count; it
    // must therefore have no side effects.
    for (U32 i = 0; i < 100 && !condition(); ++i)
      frame(32);
    return condition();
  }

  // Holds the scratch copy of the built shapes for the length of one test; made in SetUp and
  // dropped in TearDown.
  std::unique_ptr<ShapeScratch> mShapes;
};

TEST_F(ShapeSimTest, DataBlockFindsNodesAndDetailsWithoutChangingShapeNames)
{
  StaticShape *box = makeBox("Box");
  ASSERT_NE(box, nullptr);
  ShapeBaseData *data = box->getShapeData();
  ASSERT_NE(box->getShapeInstance(), nullptr);
  TSShape *shape = box->getShape();
  EXPECT_EQ(data->eyeNodeIndex, shape->findNode("eye"));
  EXPECT_EQ(data->cameraNodeIndex, shape->findNode("cam"));
  EXPECT_NE(data->cameraNodeIndex, data->eyeNodeIndex);
  EXPECT_EQ(data->mountNodeIndices[0], shape->findNode("mount0"));
  // A mount node the shape lacks is recorded as -1 rather than left at 0, which would be a valid
  // node index.
  EXPECT_EQ(data->mountNodeIndices[1], -1);
  const S32 collision = shape->findDetail("Collision-1");
  ASSERT_GE(collision, 0);
  ASSERT_EQ(data->collisionDetailIndices.size(), 1);
  EXPECT_EQ(data->collisionDetailIndices[0], collision);
  ASSERT_EQ(data->losDetailIndices.size(), 1);
  EXPECT_EQ(data->losDetailIndices[0], collision); // no "LOS-<n + 9>": the detail serves both
  // (The string table keeps the first spelling of a name seen in the process.)
  EXPECT_STRCASEEQ(shape->names[shape->details[collision].nameIndex], "Collision-1");
  // The camera reaches at least half the shape's depth.
  EXPECT_GE(data->cameraMaxDist, (shape->bounds.max.y - shape->bounds.min.y) * 0.5f);
  // Static shapes are static, shape base objects and what dynamicType adds (low 24 bits only).
  EXPECT_EQ(box->getTypeMask() & 0x5u, 0x5u);
  // 0x1008000 is bit 24 plus bit 15. Bit 24 lies above the 24 bits that are taken over, so masking
  // the object's type with the same value must leave 0x8000 alone.
  eval("datablock StaticShapeData(Typed : BoxData) { dynamicType = 0x1008000; };");
  eval("new StaticShape(TypedBox) { dataBlock = Typed; };");
  StaticShape *typed = dynamic_cast<StaticShape *>(Sim::findObject("TypedBox"));
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->getTypeMask() & 0x1008000u, 0x8000u);
}

TEST_F(ShapeSimTest, DataBlockNetworkFormClampsTheFieldOfView)
{
  eval("datablock StaticShapeData(Wide) { cameraDefaultFov = 150; mass = 3; useEyePoint = true; };");
  StaticShapeData *sent = dynamic_cast<StaticShapeData *>(Sim::findObject("Wide"));
  ASSERT_NE(sent, nullptr);
  U8 buffer[2000];
  BitStream out(buffer, sizeof(buffer));
  sent->packData(&out);
  // Packing clamps the sender's own field as well as what goes on the wire: the 150 set by the
  // script reads back as 120 on the server's block after packData.
  EXPECT_FLOAT_EQ(sent->cameraDefaultFov, 120.0f);
  BitStream in(buffer, sizeof(buffer));
  StaticShapeData received;
  // A value that neither the sender nor a fresh block would have, so the 3 found afterwards can
  // only have come out of the stream.
  received.mass = 99.0f;
  received.unpackData(&in);
  EXPECT_FLOAT_EQ(received.cameraDefaultFov, 120.0f);
  EXPECT_FLOAT_EQ(received.mass, 3.0f);
  EXPECT_FLOAT_EQ(received.drag, 0.0f);
  EXPECT_TRUE(received.useEyePoint);
  // Reading has to consume exactly the bits that were written. One field more or less on either
  // side would shift everything that follows it in a packet, even when the fields checked above
  // look right.
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
}

TEST_F(ShapeSimTest, DeployTransformAndPositionChecks)
{
  makeBox("Box");
  // The normal (0, 0, 1) already points up, so no turn is needed: the result is the given position
  // followed by the axis 1 0 0 with angle 0.
  EXPECT_EQ(eval("return BoxData.getDeployTransform(\"1 2 3\", \"0 0 1\");"), "1 2 3 1 0 0 0");
  eval("datablock StaticShapeData(NoShape) { mass = 2; };");
  // With no shapeFile there is nothing to place, and the check answers 0 instead of failing.
  EXPECT_EQ(eval("return NoShape.checkDeployPos(\"0 0 0 0 0 1 0\");"), "0");
}

TEST_F(ShapeSimTest, StaticShapeGhostsWithThreadsFadesSkinsAndPower)
{
  StaticShape *box = makeBox("Box");
  ASSERT_NE(box, nullptr);
  GameConnection *client = nullptr;
  StaticShape *ghost = ghostOf(box, client);
  ASSERT_NE(ghost, nullptr);
  ASSERT_NE(ghost->getShapeInstance(), nullptr);
  EXPECT_EQ(ghost->getPosition(), Point3F(10, 20, 30));
  EXPECT_EQ(ghost->getObjBox().max, box->getObjBox().max);

  const S32 spin = box->getShape()->findSequence("spin");
  EXPECT_EQ(callMethod(box, {"playThread", "0", "spin"}), "1");
  box->setDirtyBits(0); // nothing marked by the repeat below
  EXPECT_EQ(callMethod(box, {"playThread", "0", "spin"}), "1");
  EXPECT_EQ(callMethod(box, {"playThread", "0", "noSuchSequence"}), "0");
  // A shape has four script threads, slots 0 to 3, so 4 is the first index past the end and is
  // refused.
  EXPECT_EQ(callMethod(box, {"stopThread", "4"}), "0");
  callMethod(box, {"setSkinName", "red"});
  callMethod(box, {"setShapeName", "Hut"});
  callMethod(box, {"setPoweredState", "1"});
  // Thread, power, skin and name are waited for together, since they need not arrive in the same
  // packet. The separate checks below then name whichever one is wrong.
  ASSERT_TRUE(framesUntil([&] {
    return ghost->getScriptThread(0).sequence == spin && ghost->getPowered() &&
           callMethod(ghost, {"getSkinName"}) == "red" && callMethod(ghost, {"getShapeName"}) == "Hut";
  }));
  EXPECT_EQ(ghost->getScriptThread(0).sequence, spin);
  EXPECT_EQ(ghost->getScriptThread(0).state, U32(ShapeBase::Play));
  EXPECT_NE(ghost->getScriptThread(0).thread, nullptr);
  // The client's clock turns the playing thread.
  TSThread *turning = ghost->getScriptThread(0).thread;
  // The position is read before further frames run, and the wait ends when it differs. Comparing
  // for a difference rather than for growth keeps the test right when the cycle wraps back to its
  // start.
  const F32 startPos = ghost->getShapeInstance()->getPos(turning);
  EXPECT_TRUE(framesUntil([&] { return ghost->getShapeInstance()->getPos(turning) != startPos; }));
  EXPECT_EQ(callMethod(ghost, {"getSkinName"}), "red");
  EXPECT_EQ(callMethod(ghost, {"getShapeName"}), "Hut");
  EXPECT_NE(ghost->getSkinHash(), 0u);
  EXPECT_TRUE(ghost->getPowered());
  EXPECT_EQ(callMethod(ghost, {"getPoweredState"}), "0"); // clients always answer false
  EXPECT_EQ(callMethod(box, {"getPoweredState"}), "1");

  callMethod(box, {"pauseThread", "0"});
  ASSERT_TRUE(framesUntil([&] { return ghost->getScriptThread(0).state == U32(ShapeBase::Pause); }));
  EXPECT_EQ(ghost->getScriptThread(0).state, U32(ShapeBase::Pause));
  callMethod(box, {"endThread", "0"});
  EXPECT_EQ(box->getScriptThread(0).sequence, -1);

  // A fade out of 1 s after 0.5 s: clients start it only once the delay is over.
  callMethod(box, {"startFade", "1000", "500", "1"});
  // 8 frames are 256 ms, still inside the 500 ms delay. 12 more make 640 ms, about 140 ms into the
  // fade, so the value has begun to drop. 40 more make 1920 ms, well past the end at 1500 ms, with
  // room for the time an update takes to cross.
  frames(8);
  EXPECT_FALSE(ghost->isFading());
  EXPECT_FLOAT_EQ(ghost->getFadeValue(), 1.0f);
  frames(12);
  EXPECT_TRUE(ghost->isFading());
  EXPECT_LT(ghost->getFadeValue(), 1.0f);
  frames(40);
  EXPECT_FALSE(box->isFading());
  EXPECT_FLOAT_EQ(box->getFadeValue(), 0.0f);
  EXPECT_FALSE(ghost->isFading());
  EXPECT_FLOAT_EQ(ghost->getFadeValue(), 0.0f);

  // A transform change travels with the position bit; with the direct path it is there at once.
  MatrixF moved(true);
  moved.setPosition(Point3F(1, 2, 3));
  box->setTransform(moved);
  EXPECT_TRUE(framesUntil([&] { return ghost->getPosition() == Point3F(1, 2, 3); }));
  box->setTransformViaNetwork(false);
  // The position bit may already be set from the move above, so it is compared with its earlier
  // value instead of with zero. The direct path has to leave it alone: the ghost has moved with no
  // frame run in between, and marking it would send the same move again.
  const U32 before = box->getDirtyBits();
  moved.setPosition(Point3F(4, 5, 6));
  box->setTransform(moved);
  EXPECT_EQ(ghost->getPosition(), Point3F(4, 5, 6));
  EXPECT_EQ(box->getDirtyBits() & StaticShape::PositionMask, before & StaticShape::PositionMask);
  client->deleteObject();
}

TEST_F(ShapeSimTest, ScopeAlwaysShapesReachClientsWithoutBeingInView)
{
  makeBox("Box");
  // The box is 5000 units off and, unlike in ghostOf, no scope object is set, so the ghost can
  // come only from the object being always in scope. The extra 0x400 in the type check is what
  // this class adds to the 0x5 of a plain static shape.
  eval("new ScopeAlwaysShape(Far) { dataBlock = BoxData; position = \"5000 5000 0\"; };");
  ScopeAlwaysShape *far = dynamic_cast<ScopeAlwaysShape *>(Sim::findObject("Far"));
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->getTypeMask() & 0x405u, 0x405u);
  GameConnection *client = connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();
  EXPECT_NE(waitForGhost(far), nullptr);
  client->deleteObject();
}

TEST_F(ShapeSimTest, ThreadSequencesAboveTheWireLimitAreRefused)
{
  StaticShape *box = makeBox("Box");
  // Refusal comes before anything is stored: the slot keeps sequence -1 and gets no thread, so the
  // server never holds a sequence number that it could not send.
  EXPECT_FALSE(box->setThreadSequence(0, 63));
  EXPECT_EQ(box->getScriptThread(0).sequence, -1);
  EXPECT_EQ(box->getScriptThread(0).thread, nullptr);
  EXPECT_EQ(callMethod(box, {"getSequenceDuration", "spin"}), "1");
  EXPECT_EQ(callMethod(box, {"getSequenceDuration", "none"}), "0");
}

TEST_F(ShapeSimTest, SavedThreadRecords)
{
  StaticShape *box = makeBox("Box");
  // Four empty threads: four records of 15 bytes, each starting with 0.
  U8 buffer[256];
  MemStream out(sizeof(buffer), buffer);
  ASSERT_TRUE(box->saveState(out));
  ASSERT_EQ(out.getPosition(), 60u);
  // With 15 bytes a slot, the records start at 0, 15, 30 and 45. The sequence sits 5 bytes into
  // its record, an offset not aligned for a 32-bit read, hence the byte copy.
  for (U32 i = 0; i < 4; i++) {
    EXPECT_EQ(buffer[i * 15], 0);
    S32 sequence;
    dMemcpy(&sequence, buffer + i * 15 + 5, 4);
    EXPECT_EQ(sequence, -1);
  }

  // A playing thread in slot 1 adds its 20-byte record and comes back.
  ASSERT_EQ(callMethod(box, {"playThread", "1", "spin"}), "1");
  MemStream second(sizeof(buffer), buffer);
  // The same four records take 60 bytes and the playing thread adds 20, giving 80. Slot 1's first
  // byte is at 15, right after slot 0's record, and now reads 1.
  ASSERT_TRUE(box->saveState(second));
  ASSERT_EQ(second.getPosition(), 80u);
  EXPECT_EQ(buffer[15], 1);

  StaticShape *other = makeBox("Other");
  // The stream is opened for reading and sized to the 80 bytes written, not to the whole buffer,
  // so a loader that asks for more than was saved fails here.
  MemStream in(second.getPosition(), buffer, true, false);
  // The dirty bits are cleared so that ThreadMask, when found set below, was set by loadState: a
  // loaded thread has to be marked for sending or clients would not learn of it.
  other->setDirtyBits(0);
  ASSERT_TRUE(other->loadState(in));
  EXPECT_EQ(other->getScriptThread(1).sequence, box->getScriptThread(1).sequence);
  EXPECT_EQ(other->getScriptThread(1).state, U32(ShapeBase::Play));
  EXPECT_NE(other->getScriptThread(1).thread, nullptr);
  EXPECT_EQ(other->getDirtyBits() & ShapeBase::ThreadMask, U32(ShapeBase::ThreadMask));

  // Cut short, the read fails.
  MemStream truncated(30, buffer, true, false);
  // 30 of the 80 bytes is enough for two base records but not for the rest of the saved state, so
  // loadState must report failure and not accept a partly read set of threads.
  EXPECT_FALSE(makeBox("Third")->loadState(truncated));
}

// The image state table: state 0 waits its timeout and goes to state 1, which fires and goes back.
class ImageStateTest : public ShapeSimTest {
protected:
  // The times are in seconds. The block is always named Gun, so a test that wants another timing
  // has to delete the first one before calling again. State 1 forbids an image change, which the
  // pending-image test relies on.
  ShapeBaseImageData *makeImage(F32 idle, F32 fire)
  {
    char script[512];
    dSprintf(script, sizeof(script),
             "datablock ShapeBaseImageData(Gun) { shapeFile = \"shapes/box/box.dts\";"
             " stateName[0] = \"Ready\"; stateTimeoutValue[0] = %g; stateTransitionOnTimeout[0] = \"Fire\";"
             " stateName[1] = \"Fire\"; stateFire[1] = true; stateTimeoutValue[1] = %g;"
             " stateTransitionOnTimeout[1] = \"Ready\"; stateAllowImageChange[1] = false; };",
             idle, fire);
    eval(script);
    return dynamic_cast<ShapeBaseImageData *>(Sim::findObject("Gun"));
  }
};

TEST_F(ImageStateTest, StatesLastWholeTicksAndTheFireCounterWraps)
{
  struct Case {
    F32 idle, fire, timeScale;
    U32 idleTicks, fireTicks;
  };
  // Ticks are the timeout over 0.032 s, rounded up: 0.5 gives 15.6, so 16, and 0.2 gives 6.25, so
  // 7. What is left over is not carried on: if the 0.012 s spare from 16 ticks counted toward the
  // fire state, that would last 6 ticks, not 7. At time scale 2 a tick counts 0.064 s, so 0.5
  // takes 8.
  const Case cases[] = {
      {0.5f, 0.2f, 1.0f, 16, 7},
      {0.1f, 0.3f, 1.0f, 4, 10},
      {0.5f, 0.2f, 2.0f, 8, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.idle);
    StaticShape *box = makeBox("Box");
    ShapeBaseImageData *gun = makeImage(c.idle, c.fire);
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->firingState, 1);
    box->setAnimationTimeScale(c.timeScale);
    ASSERT_EQ(callMethod(box, {"mountImage", "Gun", "0"}), "1");
    // Names are interned, so equal names share one pointer and comparing pointers is enough.
    EXPECT_EQ(box->getFileMount(0), StringTable->insert("Gun"));
    // Nine cycles take the counter through its wrap: it reads 7 after the seventh shot, 0 after
    // the eighth and 1 after the ninth. The limit of 100 ticks in the loops turns an image stuck
    // in a state into a failed count instead of a hang.
    for (U32 cycle = 1; cycle <= 9; cycle++) {
      U32 ticks = 0;
      while (!dStrcmp(box->getImageState(0), "Ready") && ticks < 100) {
        box->updateImageState(0, 0.032f);
        ticks++;
      }
      EXPECT_EQ(ticks, c.idleTicks);
      EXPECT_EQ(box->getImageSlot(0).fireCounter, cycle % 8);
      EXPECT_TRUE(box->isImageFiring(0));
      ticks = 0;
      while (!dStrcmp(box->getImageState(0), "Fire") && ticks < 100) {
        box->updateImageState(0, 0.032f);
        ticks++;
      }
      EXPECT_EQ(ticks, c.fireTicks);
    }
    // Both names are used again by the next case, so the box and the image block must be gone
    // first: makeBox and makeImage look their objects up by name.
    box->deleteObject();
    Sim::findObject("Gun")->deleteObject();
  }
}

// The object's own tick runs the image in any slot, the last one too, and
// goes on with the rest when a lower slot is emptied.
TEST_F(ImageStateTest, TheTickRunsEveryMountedSlotAsSlotsComeAndGo)
{
  StaticShape *box = makeBox("Box");
  ShapeBaseImageData *gun = makeImage(0.5f, 0.2f);
  ASSERT_NE(gun, nullptr);
  // The highest slot is mounted together with slot 0, and slot 0 is then emptied. A tick that
  // stopped at the first empty slot, or ran only as many slots as there are images, would never
  // bring this one to its fire state.
  const U32 last = ShapeBase::MaxMountedImages - 1;
  box->mountImage(gun, 0, true, NetStringHandle());
  box->mountImage(gun, last, true, NetStringHandle());
  box->unmountImage(0);
  auto ticksToFire = [&](U32 slot) {
    U32 ticks = 0;
    while (!dStrcmp(box->getImageState(slot), "Ready") && ticks < 100) {
      box->processTick(nullptr);
      ticks++;
    }
    return ticks;
  };
  // 16 ticks, the same as when updateImageState is called by hand for a 0.5 s state: the object's
  // tick has to advance a mounted slot once, by one tick's time, and not twice.
  EXPECT_EQ(ticksToFire(last), 16u);
  EXPECT_EQ(box->getImageSlot(last).fireCounter, 1u);
  EXPECT_EQ(box->getMountedImageData(0), nullptr);
  // Emptied, the slot is passed over; mounted again, it runs from its first state.
  box->unmountImage(last);
  box->mountImage(gun, 3, true, NetStringHandle());
  EXPECT_EQ(ticksToFire(3), 16u);
  box->deleteObject();
  Sim::findObject("Gun")->deleteObject();
}

// Entering the fire state on the server poses the object's nodes: a
// thread moved since the last pose shows in the node transforms.
TEST_F(ImageStateTest, TheServerPosesTheShapeWhenItFires)
{
  eval("datablock StaticShapeData(WalkerData) { shapeFile = \"shapes/character/character.dts\"; };");
  eval("new StaticShape(Walker) { dataBlock = WalkerData; };");
  StaticShape *walker = dynamic_cast<StaticShape *>(Sim::findObject("Walker"));
  ASSERT_NE(walker, nullptr);
  TSShapeInstance *si = walker->getShapeInstance();
  ASSERT_NE(si, nullptr);
  const S32 walk = si->getShape()->findSequence("walk");
  ASSERT_GE(walk, 0);
  ASSERT_NE(makeImage(0.1f, 0.2f), nullptr);
  ASSERT_EQ(callMethod(walker, {"mountImage", "Gun", "0"}), "1");
  TSThread *thread = si->addThread();
  si->setSequence(thread, walk, 0.0f);
  si->animate();
  // The transforms are copied, because the instance overwrites its own when it is posed again; a
  // reference would compare them with themselves and never show a move.
  const Vector<MatrixF> posed = si->mNodeTransforms;
  si->setPos(thread, 0.25f);
  // A node counts as moved when any matrix element differs by more than 1e-4, so rounding between
  // two posings of the same thread position is not taken for motion.
  auto moved = [&] {
    for (S32 i = 0; i < posed.size(); i++)
      for (U32 k = 0; k < 16; k++)
        if (std::fabs(posed[i].m[k] - si->mNodeTransforms[i].m[k]) > 1e-4f)
          return true;
    return false;
  };
  // This guards the meaning of the last check: if setPos alone changed the node transforms,
  // finding them moved after the shot would say nothing about the fire state.
  ASSERT_FALSE(moved()) << "a new position alone does not pose the nodes";
  for (U32 ticks = 0; ticks < 100 && dStrcmp(walker->getImageState(0), "Fire"); ticks++)
    walker->updateImageState(0, 0.032f);
  ASSERT_STREQ(walker->getImageState(0), "Fire");
  EXPECT_TRUE(moved()) << "the fire state posed them";
}

TEST_F(ImageStateTest, AChangeWaitsForAStateThatAllowsIt)
{
  StaticShape *box = makeBox("Box");
  ShapeBaseImageData *gun = makeImage(0.1f, 0.3f);
  eval("datablock ShapeBaseImageData(Other : Gun) { mountPoint = 1; };");
  ShapeBaseImageData *other = dynamic_cast<ShapeBaseImageData *>(Sim::findObject("Other"));
  ASSERT_NE(other, nullptr);
  box->mountImage(gun, 0, true, NetStringHandle());
  // The 0.1 s idle state takes 4 ticks (3.125 rounded up), which puts the image in Fire, the state
  // that does not allow a change.
  for (U32 i = 0; i < 4; i++)
    box->updateImageState(0, 0.032f);
  ASSERT_STREQ(box->getImageState(0), "Fire");
  // Since Fire forbids the change, the mounted image stays and the new one is only noted as
  // pending.
  box->mountImage(other, 0, true, NetStringHandle());
  EXPECT_EQ(box->getMountedImageData(0), gun);
  EXPECT_EQ(box->getPendingImage(0), other);
  // The same image again cancels the pending change.
  box->mountImage(gun, 0, true, NetStringHandle());
  EXPECT_EQ(box->getPendingImage(0), nullptr);
  box->mountImage(other, 0, true, NetStringHandle());
  // Fire lasts 0.3 s, 10 ticks. The tenth brings the image back to Ready, which allows changes,
  // and the pending image takes the slot without another mount call.
  for (U32 i = 0; i < 10; i++)
    box->updateImageState(0, 0.032f);
  EXPECT_EQ(box->getMountedImageData(0), other);
  // Slot 9 does not exist and answers Error, whereas slot 3 exists but is empty and answers an
  // empty string; scripts can tell the two apart.
  EXPECT_EQ(callMethod(box, {"getImageState", "9"}), "Error");
  EXPECT_EQ(callMethod(box, {"getImageState", "3"}), "");
  EXPECT_EQ(callMethod(box, {"getMountSlot", "Other"}), "0");
  EXPECT_EQ(callMethod(box, {"unmountImage", "0"}), "1");
  EXPECT_EQ(box->getMountedImageData(0), nullptr);
}

// A state's emitter block deleted while an image names it: the sparks it
// throws go, and the client's image entering that state again starts none.
TEST_F(ImageStateTest, AStateWhoseEmitterBlockWentStartsNoEmitter)
{
  StaticShape *box = makeBox("Box");
  ASSERT_NE(makeImage(0.1f, 0.3f), nullptr);
  eval("datablock ParticleData(Spark) { lifetimeMS = 300; };"
       "datablock ParticleEmitterData(Sparks) { particles = Spark; ejectionPeriodMS = 10; };"
       "datablock ShapeBaseImageData(SparkGun : Gun) { stateEmitter[1] = Sparks; stateEmitterTime[1] = 0.2; };");
  GameConnection *client = nullptr;
  StaticShape *ghost = ghostOf(box, client);
  ASSERT_NE(ghost, nullptr);
  ASSERT_EQ(callMethod(box, {"mountImage", "SparkGun", "0"}), "1");
  // An emitter record stays in the slot whether or not it is in use, so the pointer in it is what
  // tells if sparks are being thrown.
  auto emitting = [&] {
    for (const ShapeBase::MountedImage::ImageEmitter &e : ghost->getImageSlot(0).emitters)
      if (e.emitter)
        return true;
    return false;
  };
  ASSERT_TRUE(framesUntil(emitting)) << "the fire state throws sparks on the client";
  eval("Sparks.delete();");
  EXPECT_TRUE(framesUntil([&] { return !emitting(); })) << "its sparks go with the block";
  EXPECT_EQ(eval("return SparkGun.stateEmitter[1];"), "");
  // Through Ready into Fire twice more: nothing starts.
  for (const char *state : {"Ready", "Fire", "Ready", "Fire"}) {
    // The wait also ends the moment an emitter shows up, so one that starts briefly on the way to
    // the named state is caught by the check below instead of being gone again by the time the
    // state is reached.
    EXPECT_TRUE(framesUntil([&] { return emitting() || !dStrcmp(ghost->getImageState(0), state); })) << state;
    EXPECT_FALSE(emitting()) << state;
  }
}

TEST_F(ImageStateTest, UnknownTransitionsResolveToTheFirstStateWithAnError)
{
  // The collector is made before the block is declared, because the error is printed while the
  // declaration runs.
  Lines lines;
  eval("datablock ShapeBaseImageData(Lost) { shapeFile = \"shapes/box/box.dts\"; stateName[0] = \"A\";"
       " stateTransitionOnTimeout[0] = \"Nowhere\"; };");
  ShapeBaseImageData *lost = dynamic_cast<ShapeBaseImageData *>(Sim::findObject("Lost"));
  ASSERT_NE(lost, nullptr);
  // A transition that names an unknown state falls back to state 0, while one that was never set
  // is -1. The block therefore stays usable, but this image goes back to its own first state when
  // the timeout runs out.
  EXPECT_EQ(lost->states[0].onTimeout, 0);
  EXPECT_EQ(lost->states[0].onLoaded, -1);
  EXPECT_TRUE(lines.contains("ShapeBaseImageData:: Could not resolve state \"Nowhere\" for image \"Lost\""));
  // Named states only travel; the others stay unnamed with no transitions.
  U8 buffer[2000];
  BitStream out(buffer, sizeof(buffer));
  lost->packData(&out);
  BitStream in(buffer, sizeof(buffer));
  ShapeBaseImageData received;
  received.unpackData(&in);
  EXPECT_STREQ(received.states[0].name, "A");
  EXPECT_EQ(received.states[0].onTimeout, 0);
  EXPECT_EQ(received.states[1].name, nullptr);
  EXPECT_EQ(received.states[1].onTimeout, -1);
  EXPECT_TRUE(received.stateDataFromNetwork);
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());
}

TEST_F(ImageStateTest, FileMountsMountByNameAndRememberWhatWasAssigned)
{
  StaticShape *box = makeBox("Box");
  ShapeBaseImageData *gun = makeImage(0.5f, 0.2f);
  eval("Box.fileMount3 = \"Gun\";");
  EXPECT_EQ(box->getMountedImageData(3), gun);
  eval("Box.fileMount3 = \"\";");
  EXPECT_EQ(box->getMountedImageData(3), nullptr);
  EXPECT_EQ(box->getAppliedMountName(3), StringTable->insert(""));
  eval("Box.fileMount2 = \"Gun\";");
  // Two names are kept for a slot. An unknown image empties the slot, so Gun goes and the file
  // mount reads empty, yet the applied name still holds what was assigned. Reading only the first
  // would lose the name the script gave.
  eval("Box.fileMount2 = \"NoSuchImage\";");
  EXPECT_EQ(box->getMountedImageData(2), nullptr);
  EXPECT_EQ(box->getFileMount(2), StringTable->insert(""));
  EXPECT_EQ(box->getAppliedMountName(2), StringTable->insert("NoSuchImage"));
}

TEST_F(ImageStateTest, MountedImagesReachTheClientWithTheirFireCount)
{
  StaticShape *box = makeBox("Box");
  ShapeBaseImageData *gun = makeImage(0.1f, 0.3f);
  box->mountImage(gun, 5, true, NetStringHandle());
  callMethod(box, {"playThread", "2", "spin"});
  GameConnection *client = nullptr;
  StaticShape *ghost = ghostOf(box, client);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getMountedImageData(5), gun);
  EXPECT_EQ(ghost->getScriptThread(2).sequence, box->getScriptThread(2).sequence);
  // The remaining thread and image slots are checked as well, since an update applied to the wrong
  // index, or to more slots than were sent, would pass a test of slots 2 and 5 alone.
  for (U32 slot : {0u, 1u, 3u})
    EXPECT_EQ(ghost->getScriptThread(slot).sequence, -1);
  for (U32 slot : {0u, 1u, 2u, 3u, 4u, 6u, 7u})
    EXPECT_EQ(ghost->getMountedImageData(slot), nullptr);
  // 30 frames are 960 ms. One cycle takes 4 + 10 ticks, 448 ms, so the image has fired by then and
  // the server's count is above 0, small enough not to have wrapped at 8.
  frames(30);
  // The count the server last sent arrives within a frame or two.
  for (U32 i = 0; i < 4 && ghost->getImageSlot(5).fireCounter != box->getImageSlot(5).fireCounter; i++)
    frame(32);
  EXPECT_EQ(ghost->getImageSlot(5).fireCounter, box->getImageSlot(5).fireCounter);
  EXPECT_GT(box->getImageSlot(5).fireCounter, 0u);
  box->unmountImage(5);
  for (U32 i = 0; i < 10 && ghost->getMountedImageData(5); i++)
    frame(32);
  EXPECT_EQ(ghost->getMountedImageData(5), nullptr);
  client->deleteObject();
}

// A mono 16-bit tone of that many seconds as a WAV file.
void writeTone(const std::string &path, F32 seconds)
{
  // One 16-bit sample per frame makes two bytes each: 5 s gives 110250 frames and 220500 bytes.
  const U32 rate = 22050, frames = U32(seconds * F32(rate)), bytes = frames * 2;
  std::ofstream out(path, std::ios::binary);
  // WAV fields are little-endian, so the value goes out one byte at a time, lowest first, whatever
  // the byte order of the machine.
  auto put = [&](U32 value, int size) {
    for (int i = 0; i < size; i++)
      out.put(char(value >> (8 * i)));
  };
  out << "RIFF";
  // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the format chunk and 8 of the
  // data chunk's header make 36, plus the samples.
  put(36 + bytes, 4);
  out << "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
  out << "data";
  put(bytes, 4);
  // Half of the samples are negative. Going through a signed integer keeps their two's complement
  // form, and the low 16 bits of that are the sample as the file wants it.
  for (U32 i = 0; i < frames; i++)
    put(U32(S32(8000.0 * std::sin(i * 2.0 * 3.14159265 * 440.0 / rate))) & 0xFFFF, 2);
}

// State sounds on the client through OpenAL Soft's wave back end: a looping
// hum stops when its state is left; a one-shot click plays on past its state.
TEST_F(ImageStateTest, StateSoundsStartOnEntryAndOnlyLoopingOnesStopOnExit)
{
  // The paths are absolute so that the library finds its configuration and its output file without
  // depending on the working directory. The environment is set before the driver is opened, since
  // OpenAL Soft reads it when it starts up.
  const std::string conf = std::filesystem::absolute("alsoft.conf").string();
  std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = "
                      << std::filesystem::absolute("mixer.wav").string() << "\n";
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  setenv("ALSOFT_DRIVERS", "wave", 1);
  ASSERT_EQ(callFunction({"OpenALInitDriver"}), "1") << "the wave back end did not open";
  // The tone is long so that a one-shot sound is still running several steps after its state has
  // ended; a short one could stop by itself and look as if it had been cut.
  writeTone("shapes/tone.wav", 5.0f);
  // The file was written after the shapes folder was set up, so the resource manager has to look
  // through the folder again before the audio profiles can load it.
  ResourceManager->rescanPath("shapes");
  eval("datablock AudioDescription(LoopDesc) { is3D = 1; isLooping = 1; maxDistance = 1000; };"
       "datablock AudioDescription(OnceDesc) { is3D = 1; maxDistance = 1000; };"
       "datablock AudioProfile(Hum) { filename = \"shapes/tone.wav\"; description = LoopDesc; };"
       "datablock AudioProfile(Click) { filename = \"shapes/tone.wav\"; description = OnceDesc; };"
       "datablock ShapeBaseImageData(Tool) { shapeFile = \"shapes/box/box.dts\";"
       " stateName[0] = \"Hum\"; stateSound[0] = Hum; stateTimeoutValue[0] = 0.064;"
       " stateTransitionOnTimeout[0] = \"Click\";"
       " stateName[1] = \"Click\"; stateSound[1] = Click; stateTimeoutValue[1] = 0.064;"
       " stateTransitionOnTimeout[1] = \"Quiet\";"
       " stateName[2] = \"Quiet\"; stateTimeoutValue[2] = 0.064; stateTransitionOnTimeout[2] = \"Hum\"; };");
  ShapeBaseImageData *tool = dynamic_cast<ShapeBaseImageData *>(Sim::findObject("Tool"));
  ASSERT_NE(tool, nullptr);
  StaticShape *box = makeBox("Box");
  box->mountImage(tool, 0, true, NetStringHandle());
  GameConnection *client = nullptr;
  StaticShape *ghost = ghostOf(box, client);
  ASSERT_NE(ghost, nullptr);
  ASSERT_EQ(ghost->getMountedImageData(0), tool);
  // Only clients play state sounds.
  EXPECT_EQ(box->getImageSlot(0).soundHandle, 0u);

  struct Step {
    const char *state;
    bool newSound, looping;
  };
  // Quiet has no sound of its own. It starts nothing and leaves the click's handle in the slot,
  // which is why the walk below expects the handle to be unchanged there.
  const Step steps[] = {{"Hum", true, true}, {"Click", true, false}, {"Quiet", false, false}};
  const ShapeBase::MountedImage &slot = ghost->getImageSlot(0);
  auto stepOf = [&](const char *name) -> const Step * {
    for (const Step &s : steps)
      if (!dStrcmp(s.state, name))
        return &s;
    return nullptr;
  };
  // Walk the cycle twice from wherever the ghost stands.
  for (U32 i = 0; i < 6; i++) {
    const char *before = ghost->getImageState(0);
    const AUDIOHANDLE oldHandle = slot.soundHandle;
    const bool wasLooping = slot.soundLooping;
    // 0.064 s equals the timeout of every state in this image, so one call moves the ghost on by
    // exactly one state. The ghost is stepped directly, with no frame run, so no server update can
    // shift it in between.
    ghost->updateImageState(0, 0.064f);
    const char *now = ghost->getImageState(0);
    SCOPED_TRACE(testing::Message() << before << " -> " << now);
    const Step *step = stepOf(now);
    ASSERT_NE(step, nullptr);
    ASSERT_STRNE(before, now);
    EXPECT_EQ(slot.soundLooping, step->looping);
    if (step->newSound) {
      EXPECT_NE(slot.soundHandle, 0u);
      EXPECT_NE(slot.soundHandle, oldHandle);
      EXPECT_TRUE(alxSourceIsPlaying(slot.soundHandle));
    } else {
      EXPECT_EQ(slot.soundHandle, oldHandle);
    }
    if (oldHandle && wasLooping) {
      EXPECT_FALSE(alxSourceIsPlaying(oldHandle)) << "a looping sound outlived its state";
    }
    // On the first step the old sound began while the ghost was still being waited for, at an
    // unknown time, so it is not required to be playing. From the second step on, the sound was
    // started within this loop.
    if (oldHandle && !wasLooping && i > 0) {
      EXPECT_TRUE(alxSourceIsPlaying(oldHandle)) << "a one-shot sound was cut at its state's end";
    }
  }
  // The sound follows the object.
  while (dStrcmp(ghost->getImageState(0), "Hum"))
    ghost->updateImageState(0, 0.064f);
  ghost->updateImageAnimation(0, 0.032f);
  F32 x = 0, y = 0, z = 0;
  alxSourceGetFloat3(slot.soundHandle, AL_POSITION, &x, &y, &z);
  const Point3F at = ghost->getRenderTransform().getPosition();
  EXPECT_NEAR(x, at.x, 0.01f);
  EXPECT_NEAR(y, at.y, 0.01f);
  EXPECT_NEAR(z, at.z, 0.01f);
  // Unmounting, and the ghost's removal, stop a looping sound.
  AUDIOHANDLE hum = slot.soundHandle;
  ghost->unmountImage(0);
  EXPECT_FALSE(alxSourceIsPlaying(hum));
  EXPECT_EQ(slot.soundHandle, 0u);
  ghost->mountImage(tool, 0, true, NetStringHandle());
  hum = slot.soundHandle;
  EXPECT_TRUE(alxSourceIsPlaying(hum));
  // The handle was copied into hum because slot refers into the ghost, which goes with the
  // connection; after this line only the copy may be used.
  client->deleteObject();
  EXPECT_FALSE(alxSourceIsPlaying(hum));
  alxTeardown();
}

// A random-flash state holds its sequence still at a random pose while the
// sequence's "_vis" companion plays over the state's timeout; a plain state
// plays its sequence over its timeout.
TEST_F(ImageStateTest, AFlashStateHoldsARandomPoseAndPlaysItsVisibilitySequence)
{
  // Both states play the same sequence and differ only in the random flash flag, so any difference
  // between them in thread speed or position comes from that flag.
  eval("datablock ShapeBaseImageData(Flasher) { shapeFile = \"shapes/gun/gun.dts\";"
       " stateName[0] = \"Ready\"; stateSequence[0] = \"fire\"; stateTimeoutValue[0] = 0.25;"
       " stateTransitionOnTimeout[0] = \"Flash\";"
       " stateName[1] = \"Flash\"; stateSequence[1] = \"fire\"; stateSequenceRandomFlash[1] = true;"
       " stateTimeoutValue[1] = 0.25; stateTransitionOnTimeout[1] = \"Ready\"; };");
  ShapeBaseImageData *flasher = dynamic_cast<ShapeBaseImageData *>(Sim::findObject("Flasher"));
  ASSERT_NE(flasher, nullptr);
  EXPECT_TRUE(flasher->hasFlashSequences);
  EXPECT_TRUE(flasher->states[1].randomFlash);
  EXPECT_FALSE(flasher->states[0].randomFlash);
  StaticShape *box = makeBox("Box");
  GameConnection *client = nullptr;
  StaticShape *ghost = ghostOf(box, client);
  ASSERT_NE(ghost, nullptr);
  box->mountImage(flasher, 0, true, NetStringHandle());
  for (U32 i = 0; i < 10 && !ghost->getMountedImageData(0); i++)
    frame(32);
  ASSERT_EQ(ghost->getMountedImageData(0), flasher);
  const ShapeBase::MountedImage &image = ghost->getImageSlot(0);
  TSShapeInstance *si = image.shapeInstance;
  // One image runs two threads: the first carries the state's sequence, the second its visibility
  // companion. Both exist from the mount on and are stopped by a time scale of 0 when a state does
  // not use them.
  ASSERT_TRUE(si && image.sequenceThread && image.flashVisThread);
  const TSShape::Sequence *vis = &si->getShape()->sequences[flasher->states[1].visSequence];

  std::vector<F32> poses;
  for (U32 round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    // A full cycle is 0.25 s + 0.25 s. 20 frames are 640 ms, so the wanted state is met within the
    // loop wherever the ghost starts.
    for (U32 i = 0; i < 20 && dStrcmp(ghost->getImageState(0), "Ready"); i++)
      frame(32);
    ASSERT_STREQ(ghost->getImageState(0), "Ready");
    // "fire" lasts 0.5 s: over a 0.25 s timeout it plays at twice its speed.
    EXPECT_FLOAT_EQ(si->getTimeScale(image.sequenceThread), 2.0f);
    EXPECT_EQ(si->getTimeScale(image.flashVisThread), 0.0f);
    for (U32 i = 0; i < 20 && dStrcmp(ghost->getImageState(0), "Flash"); i++)
      frame(32);
    ASSERT_STREQ(ghost->getImageState(0), "Flash");
    EXPECT_EQ(si->getTimeScale(image.sequenceThread), 0.0f);
    EXPECT_EQ(image.flashVisThread->getSequence(), vis);
    EXPECT_FLOAT_EQ(si->getTimeScale(image.flashVisThread), 2.0f);
    const F32 pose = si->getPos(image.sequenceThread), flash = si->getPos(image.flashVisThread);
    EXPECT_GE(pose, 0.0f);
    EXPECT_LE(pose, 1.0f);
    // At twice its speed the 0.5 s flash moves on by about 0.128 a frame, so just after the state
    // is entered it is still far below one half. A thread that had not been set back to its start
    // could stand anywhere.
    EXPECT_LT(flash, 0.5f) << "the flash starts over on entering";
    // One frame more stays inside the 0.25 s state, which lasts 8 ticks, so both positions can be
    // compared without a new flash having begun.
    frame(32);
    ASSERT_STREQ(ghost->getImageState(0), "Flash");
    EXPECT_EQ(si->getPos(image.sequenceThread), pose) << "the pose holds still";
    EXPECT_GT(si->getPos(image.flashVisThread), flash) << "the flash plays";
    poses.push_back(pose);
  }
  EXPECT_NE(poses[0], poses[1]) << "each flash takes its own pose";
  box->deleteObject();
}

// The client's copy of an image throws its state's particles and its shell
// casing; the server's copy never does.
TEST_F(ImageStateTest, StateEmittersAndShellCasingsLiveOnTheClientOnly)
{
  // The blocks are set so that results can be computed: one particle every 32 ms frame, each
  // living 96 ms, with no spread or variance so that it goes straight up. The casing does vary, by
  // up to 10 degrees, which the check below allows for.
  eval("datablock ParticleData(Puff) { lifetimeMS = 96; };"
       "datablock ParticleEmitterData(PuffEmitter) { particles = \"Puff\"; ejectionPeriodMS = 32;"
       " ejectionVelocity = 1; thetaMax = 0; spreadMax = 0; velocityVariance = 0; };"
       "datablock DebrisData(Shell) { lifetime = 0.5; };"
       "datablock ShapeBaseImageData(Smoker) { shapeFile = \"shapes/box/box.dts\"; casing = Shell;"
       " shellVelocity = 3; shellExitDir = \"0 1 0\"; shellExitVariance = 10;"
       " stateName[0] = \"Smoke\"; stateEmitter[0] = PuffEmitter; stateEmitterTime[0] = 0.2;"
       " stateEjectShell[0] = true; stateTimeoutValue[0] = 0.064; stateTransitionOnTimeout[0] = \"Burn\";"
       " stateName[1] = \"Burn\"; stateEmitter[1] = PuffEmitter; stateEmitterTime[1] = 0.5;"
       " stateTimeoutValue[1] = 5; stateTransitionOnTimeout[1] = \"Smoke\"; };");
  ShapeBaseImageData *smoker = dynamic_cast<ShapeBaseImageData *>(Sim::findObject("Smoker"));
  ASSERT_NE(smoker, nullptr);
  ASSERT_EQ(smoker->casing, Sim::findObject("Shell"));
  ASSERT_EQ(smoker->states[1].emitter, Sim::findObject("PuffEmitter"));
  StaticShape *box = makeBox("Box");
  // The box is turned a quarter about the vertical axis, so a casing thrown along the unturned
  // exit direction would be 90 degrees off and fail the angle check.
  eval("Box.setTransform(\"10 20 30 0 0 1 1.5708\");");
  GameConnection *client = nullptr;
  StaticShape *ghost = ghostOf(box, client);
  ASSERT_NE(ghost, nullptr);
  // Effects on the client are members of its connection, so they are found by going through it.
  // The argument is a null pointer that serves just to choose T, since a lambda's template
  // parameter has to be deduced from the call.
  auto childrenOf = [&]<class T>(T *) {
    std::vector<T *> found;
    for (SimObject *member : *client)
      if (T *object = dynamic_cast<T *>(member))
        found.push_back(object);
    return found;
  };

  box->mountImage(smoker, 0, true, NetStringHandle());
  for (U32 i = 0; i < 10 && !ghost->getMountedImageData(0); i++)
    frame(32);
  ASSERT_EQ(ghost->getMountedImageData(0), smoker);
  for (const ShapeBase::MountedImage::ImageEmitter &e : box->getImageSlot(0).emitters)
    EXPECT_EQ((ParticleEmitter *)e.emitter, nullptr) << "the server throws no particles";

  // Entering "Smoke" threw one casing out of the image along the object's
  // turned exit direction at the shell speed.
  std::vector<Debris *> shells = childrenOf((Debris *)nullptr);
  ASSERT_EQ(shells.size(), 1u);
  // A SimObjectPtr turns null when its object is deleted, so the test can ask later whether the
  // casing or the emitter is gone without reading freed memory.
  SimObjectPtr<Debris> shell = shells[0];
  MatrixF imageAt;
  ghost->getImageTransform(0, &imageAt);
  EXPECT_LT((shell->getPosition() - imageAt.getPosition()).len(), 1e-3f);
  Point3F exit(0, 1, 0);
  ghost->getTransform().mulVInPlace(exit);
  // (Gravity has worked on it for the time its lifetime has run.)
  const F32 flown = 0.5f - shell->getLifetime();
  const Point3F v0 = shell->getVelocity() + Point3F(0, 0, 9.81f * flown);
  EXPECT_NEAR(v0.len(), 3.0f, 1e-3f);
  EXPECT_GT(mDot(v0 / 3.0f, exit), std::cos(mDegToRad(15.0f)));

  // One emitter for both states: "Burn" only raises its time.
  std::vector<ParticleEmitter *> emitters = childrenOf((ParticleEmitter *)nullptr);
  ASSERT_EQ(emitters.size(), 1u);
  SimObjectPtr<ParticleEmitter> emitter = emitters[0];
  // Smoke lasts 0.064 s, two ticks, so three frames are enough to be in Burn. Burn then holds for
  // 5 s, which keeps the image from entering Smoke and throwing another casing during the checks
  // that follow.
  frames(3);
  ASSERT_STREQ(ghost->getImageState(0), "Burn");
  EXPECT_EQ(childrenOf((ParticleEmitter *)nullptr).size(), 1u);
  const ShapeBase::MountedImage::ImageEmitter *record = nullptr;
  for (const ShapeBase::MountedImage::ImageEmitter &e : ghost->getImageSlot(0).emitters)
    if (e.emitter == emitter)
      record = &e;
  ASSERT_NE(record, nullptr);
  // Entering Burn sets the emitter's time to 0.5 s. Had the 0.2 s from Smoke been kept, the record
  // would be well below 0.4 here.
  EXPECT_GT(record->time, 0.4f);
  EXPECT_LE(record->time, 0.5f);
  // Particles start at the image and rise.
  ASSERT_FALSE(emitter->getParticles().empty());
  ghost->getRenderImageTransform(0, &imageAt);
  const Point3F source = imageAt.getPosition();
  for (const ParticleEmitter::Particle &p : emitter->getParticles()) {
    EXPECT_LT(Point2F(p.pos.x - source.x, p.pos.y - source.y).len(), 1e-3f);
    EXPECT_GE(p.pos.z, source.z - 1e-3f);
  }
  // The casing falls under gravity and goes when its lifetime is up.
  ASSERT_TRUE(shell);
  EXPECT_NEAR(shell->getVelocity().z, v0.z - 9.81f * (0.5f - shell->getLifetime()), 1e-3f);
  EXPECT_LT(shell->getLifetime(), 0.5f - 0.032f * 3.0f + 1e-4f);
  // With the three frames before them, 14 frames come to at least 544 ms, past the casing's 500 ms
  // lifetime.
  frames(14);
  EXPECT_FALSE(shell) << "a casing outlived its lifetime";

  // Once its time is up the emitter is dropped and goes after its last particle.
  for (U32 i = 0; i < 20 && emitter; i++)
    frame(32);
  EXPECT_FALSE(emitter);
  for (const ShapeBase::MountedImage::ImageEmitter &e : ghost->getImageSlot(0).emitters)
    EXPECT_EQ((ParticleEmitter *)e.emitter, nullptr);

  // Unmounting lets a running emitter finish its particles.
  ghost->unmountImage(0);
  ghost->mountImage(smoker, 0, true, NetStringHandle());
  emitters = childrenOf((ParticleEmitter *)nullptr);
  ASSERT_EQ(emitters.size(), 1u);
  emitter = emitters[0];
  ghost->unmountImage(0);
  // The emitter outlives the unmount: particles already thrown finish their flight, and it deletes
  // itself once the last has gone. It must therefore still exist here, but be marked to go.
  ASSERT_TRUE(emitter);
  EXPECT_TRUE(emitter->isDeletingWhenEmpty());
  // So does the ghost's removal.
  ghost->mountImage(smoker, 0, true, NetStringHandle());
  frame(32);
  emitters = childrenOf((ParticleEmitter *)nullptr);
  ASSERT_FALSE(emitters.empty());
  // The emitter from the earlier unmount may still be finishing its particles, so there can be
  // two; the newest one was added last.
  emitter = emitters.back();
  ASSERT_FALSE(emitter->isDeletingWhenEmpty());
  box->deleteObject();
  for (U32 i = 0; i < 20 && emitter; i++)
    frame(32);
  EXPECT_FALSE(emitter) << "an emitter outlived its object";
  // This emitter belongs to no image, so nothing but the connection's own removal can delete it,
  // which separates that case from the ghost's cleanup above.
  emitter = new ParticleEmitter;
  emitter->setDataBlock(smoker->states[0].emitter);
  ASSERT_TRUE(emitter->registerObject());
  client->deleteObject();
  EXPECT_FALSE(emitter) << "client-side effects go with their connection";
}

TEST_F(ShapeSimTest, RaysAndPolyListsReachAStaticShapesCollisionDetail)
{
  StaticShape *box = makeBox("Box");
  ASSERT_NE(box, nullptr);
  RayHit hit;
  // The collision box (-1 -1 0, 1 1 2) at (10, 20, 30).
  ASSERT_TRUE(gServerContainer.castRay(Point3F(10, 20, 40), Point3F(10, 20, 20), 0xFFFFFFFFu, &hit));
  EXPECT_EQ(hit.object, box);
  EXPECT_NEAR(hit.t, 0.4f, 1e-4f);
  EXPECT_LT((hit.point - Point3F(10, 20, 32)).len(), 1e-3f);
  EXPECT_FALSE(gServerContainer.castRay(Point3F(13, 20, 40), Point3F(13, 20, 20), 0xFFFFFFFFu, &hit));
  ConcretePolyList list;
  ASSERT_TRUE(box->buildPolyList(&list, box->getWorldBox(), SphereF(box->getPosition(), 5)));
  // Six faces of two triangles each make 12 polygons, and the vertices must be in world space: z
  // is 30 or 32, not 0 or 2.
  EXPECT_EQ(list.mPolyList.size(), 12u);
  for (const Point3F &p : list.mVertexList)
    EXPECT_TRUE(p.z == 30 || p.z == 32) << p.z;
}

TEST_F(ImageStateTest, ALitImageLightsTheClientSceneWhileMounted)
{
  StaticShape *box = makeBox("Box");
  eval("datablock ShapeBaseImageData(Lamp) { shapeFile = \"shapes/box/box.dts\"; lightType = \"ConstantLight\";"
       " lightColor = \"1 0.5 0.25 1\"; lightRadius = 7; };");
  ShapeBaseImageData *lamp = dynamic_cast<ShapeBaseImageData *>(Sim::findObject("Lamp"));
  ASSERT_NE(lamp, nullptr);
  box->mountImage(lamp, 2, true, NetStringHandle());
  GameConnection *client = nullptr;
  StaticShape *ghost = ghostOf(box, client);
  ASSERT_NE(ghost, nullptr);
  ASSERT_EQ(ghost->getMountedImageData(2), lamp);

  LightManager &lights = gClientLightManager();
  // The radius 7 set in the block picks this lamp out of the manager's list, so other lights that
  // may be registered do not disturb the count.
  auto lampLights = [&]() {
    std::vector<const LightInfo *> found;
    for (const LightInfo *light : lights.getLights())
      if (light->mRadius == 7.0f)
        found.push_back(light);
    return found;
  };
  lights.registerLights(false);
  ASSERT_EQ(lampLights().size(), 1u) << "the client's copy lights the scene, the server's does not";
  const LightInfo *light = lampLights()[0];
  EXPECT_EQ(light->mType, LightInfo::Point);
  EXPECT_FLOAT_EQ(light->mColor.green, 0.5f);
  EXPECT_FLOAT_EQ(light->mColor.blue, 0.25f);
  MatrixF mount;
  // The argument is a mount point, not the image slot: the lamp sits in slot 2, but its block sets
  // no other mountPoint and the light is expected at mount 0.
  ghost->getRenderMountTransform(0, &mount);
  EXPECT_LT((light->mPos - mount.getPosition()).len(), 1e-4f);
  lights.registerLights(true);
  EXPECT_TRUE(lampLights().empty()) << "the mission lighting pass takes no image light";

  box->unmountImage(2);
  for (U32 i = 0; i < 10 && ghost->getMountedImageData(2); i++)
    frame(32);
  ASSERT_EQ(ghost->getMountedImageData(2), nullptr);
  lights.registerLights(false);
  EXPECT_TRUE(lampLights().empty());
  client->deleteObject();
}

TEST_F(ImageStateTest, TheMuzzleAimsWhereTheFirstPersonEyeLooks)
{
  StaticShape *box = makeBox("Box");
  eval("Box.setTransform(\"10 20 30 0 0 1 0.7\");");
  ASSERT_NE(makeImage(0.5f, 0.2f), nullptr);
  eval("datablock ShapeBaseImageData(StraightGun : Gun) { correctMuzzleVector = false; };");
  ASSERT_EQ(callMethod(box, {"mountImage", "Gun", "0"}), "1");
  ASSERT_EQ(callMethod(box, {"mountImage", "StraightGun", "1"}), "1");
  // The mount nodes have to be posed before muzzle transforms are read, or the expected values
  // below would come from stale nodes.
  box->getShapeInstance()->animate();

  MatrixF muzzle;
  Point3F forward, muzzlePoint;
  // Column 1 of a transform is its forward axis and column 3 its position. Both images share shape
  // and mount point, so the muzzle of slot 1 also gives the uncorrected axis and the point for
  // slot 0.
  box->getMuzzleTransform(1, &muzzle);
  muzzle.getColumn(1, forward);
  muzzle.getColumn(3, muzzlePoint);
  Point3F vec;
  box->getMuzzleVector(1, &vec);
  EXPECT_LT((vec - forward).len(), 1e-5f) << "no correction: the muzzle's own axis";
  box->getMuzzleVector(0, &vec);
  EXPECT_LT((vec - forward).len(), 1e-5f) << "no first-person client: no correction";
  EXPECT_EQ(callMethod(box, {"getMuzzleVector", "9"}), "0 1 0");
  EXPECT_EQ(callMethod(box, {"getMuzzlePoint", "9"}), "0 0 0");
  Point3F point;
  box->getMuzzlePoint(1, &point);
  EXPECT_LT((point - muzzlePoint).len(), 1e-5f);

  // A first-person client aims the corrected image at the far end of the
  // eye's 500-unit ray when it meets nothing.
  MatrixF eye;
  box->getEyeTransform(&eye);
  Point3F eyePoint, eyeForward;
  eye.getColumn(3, eyePoint);
  eye.getColumn(1, eyeForward);
  connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  // Controlling the box in first person is what turns the correction on; the same call for slot 0
  // gave the plain axis a few lines earlier.
  server->setControlObject(box);
  ASSERT_TRUE(server->isFirstPerson());
  box->getMuzzleVector(0, &vec);
  // The vector starts at the muzzle and not at the eye, so it crosses the eye's line at the
  // target: the far end of the ray minus the muzzle point, made unit length.
  Point3F aim = eyePoint + eyeForward * 500.0f - muzzlePoint;
  aim.normalize();
  EXPECT_LT((vec - aim).len(), 1e-5f);
  EXPECT_GT((vec - forward).len(), 1e-4f) << "the eye sits off the muzzle";
  box->getMuzzleVector(1, &vec);
  EXPECT_LT((vec - forward).len(), 1e-5f) << "an image that does not correct keeps its axis";

  // Something in the way: the aim is the point the eye's ray meets, pushed
  // out to 6 units when it is nearer than that.
  struct Case {
    F32 distance;
    bool pushedOut;
  };
  // At 100 units the aim is the hit point itself. At 3.5 the wall's near face is closer than 6
  // units, so the target moves out along the eye's ray to 6; without that, the offset between eye
  // and muzzle would turn the aim sharply aside.
  const Case cases[] = {{100.0f, false}, {3.5f, true}};
  U32 count = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.distance);
    const Point3F at = eyePoint + eyeForward * c.distance;
    // The box's origin is at its foot and it is 2 high, so it is set 1 unit below the ray to have
    // its middle on it.
    eval("new StaticShape(Wall" + std::to_string(count) + ") { dataBlock = BoxData; position = \"" +
         std::to_string(at.x) + " " + std::to_string(at.y) + " " + std::to_string(at.z - 1.0f) + "\"; };");
    SceneObject *wall = dynamic_cast<SceneObject *>(Sim::findObject(("Wall" + std::to_string(count++)).c_str()));
    ASSERT_NE(wall, nullptr);
    RayHit hit;
    // The expected hit is found with the box's own collision off, because the ray starts at its
    // eye, within or near its shape. It is turned on again before the muzzle vector is asked for,
    // so that call is tested in the normal state.
    box->disableCollision();
    ASSERT_TRUE(gServerContainer.castRay(eyePoint, eyePoint + eyeForward * 500.0f, 0xFFFFFFFFu, &hit));
    box->enableCollision();
    ASSERT_EQ(hit.object, wall);
    const Point3F target = c.pushedOut ? eyePoint + eyeForward * 6.0f : hit.point;
    aim = target - muzzlePoint;
    aim.normalize();
    box->getMuzzleVector(0, &vec);
    EXPECT_LT((vec - aim).len(), 1e-4f);
    wall->deleteObject();
  }
}

TEST_F(ShapeSimTest, EyeMountAndCameraTransforms)
{
  StaticShape *box = makeBox("Box");
  MatrixF eye, camera;
  box->getEyeTransform(&eye);
  box->getShapeInstance()->animate();
  box->getEyeTransform(&eye);
  EXPECT_NE(eye.getPosition(), box->getPosition());
  F32 pos = 0.0f;
  // A camera distance of 0 is first person, so the camera must sit at the render eye. The distance
  // is passed by pointer, which is why it is a variable.
  box->getCameraTransform(&pos, &camera);
  MatrixF renderEye;
  box->getRenderEyeTransform(&renderEye);
  EXPECT_EQ(camera.getPosition(), renderEye.getPosition());
  EXPECT_EQ(eval("return Box.getSlotTransform(9);"), "0 0 0 1 0 0 0");
  EXPECT_EQ(eval("return Box.getAIRepairPoint();"), "0 0 0");
  EXPECT_EQ(eval("return Box.getCameraFov();"), "90");
}


// ---- a shape broken into debris ------------------------------------------------------------

// The client's debris: the connection to the server holds it.
std::vector<Debris *> clientDebris()
{
  std::vector<Debris *> out;
  // With no connection the list is simply empty. The pointers are plain ones and hold only until a
  // piece is deleted or its lifetime ends, so after running frames the list should be fetched
  // again.
  if (GameConnection *client = GameConnection::getConnectionToServer())
    for (SimObject *object : *client)
      if (auto *debris = dynamic_cast<Debris *>(object))
        out.push_back(debris);
  return out;
}

TEST_F(ShapeSimTest, ABrokenShapeThrowsItsPiecesFromWhereTheyStoodAndTheyShareOneSource)
{
  StaticShape *box = makeBox("Box");
  GameConnection *client = nullptr;
  StaticShape *ghost = ghostOf(box, client);
  ASSERT_NE(ghost, nullptr);
  eval("datablock DebrisData(Chips) { lifetime = 3; fade = true; };"
       "datablock DebrisData(Steady : Chips) { fade = false; };");
  Lines lines;
  // The ghost is called by its id, because the name Box finds the server's object, which throws
  // nothing. The answer is the number of pieces made.
  const S32 thrown = std::atoi(eval("return " + std::to_string(ghost->getId()) + ".breakIntoDebris(Chips, \"2 2 2\", 6);").c_str());
  ASSERT_GE(thrown, 2);
  std::vector<Debris *> pieces = clientDebris();
  ASSERT_EQ(pieces.size(), size_t(thrown));
  TSShapeInstance *source = pieces[0]->getPartInstance()->getSourceShapeInstance();
  EXPECT_NE(source, ghost->getShapeInstance()) << "the ghost keeps its own instance";
  // The pieces share one shape instance, and its use count equals their number; the instance has
  // to live as long as any piece still draws from it.
  EXPECT_EQ(source->getUseCount(), thrown);
  for (Debris *debris : pieces) {
    TSPartInstance *part = debris->getPartInstance();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getSourceShapeInstance(), source);
    EXPECT_FLOAT_EQ(debris->getRadius(), part->getRadius() * 0.5f);
    EXPECT_EQ(debris->getObjBox().min, part->getBounds().min);
    EXPECT_EQ(debris->getObjBox().max, part->getBounds().max);
    // Where the piece stood in the box (the box is not turned), clear of
    // the ground under its foot by its bounce radius, thrown up and away.
    Point3F stood = part->getCenter();
    // A piece whose centre is nearer the shape's bottom than its bounce radius starts higher up.
    // With the bottom at 0 and a part radius of 1, the bounce radius is 0.5, so a centre at 0.3 is
    // raised to 0.5 while one at 1.2 stays.
    const F32 lowest = ghost->getShape()->bounds.min.z + part->getRadius() * 0.5f;
    stood.z = stood.z < lowest ? lowest : stood.z;
    ghost->getRenderTransform().mulP(stood);
    EXPECT_LT((debris->getRenderTransform().getPosition() - stood).len(), 1e-3f);
    EXPECT_GT(debris->getVelocity().z, 0.0f);
    EXPECT_NEAR(debris->getVelocity().len(), 6.0f, 1e-3f);
  }
  // One gone: its use with it; the rest keep the source.
  pieces.back()->deleteObject();
  // The deleted piece leaves the list as well, since its pointer is no longer valid.
  pieces.pop_back();
  EXPECT_EQ(source->getUseCount(), thrown - 1);

  // Fading over the last second of the lifetime, and only with fade.
  EXPECT_EQ(pieces[0]->getFadeAlpha(), 1.0f);
  // From 3 s down to 0.5 s takes about 80 frames, so the limit of 200 is not reached unless the
  // lifetime stands still.
  for (U32 i = 0; i < 200 && pieces[0]->getLifetime() > 0.5f; ++i)
    frame(32);
  const F32 left = pieces[0]->getLifetime();
  ASSERT_GT(left, 0.0f);
  // In the last second the alpha equals the seconds left: 0.49 s left gives 0.49. Before that it
  // is 1, as checked above.
  EXPECT_NEAR(pieces[0]->getFadeAlpha(), left, 1e-5f);
  EXPECT_LT(pieces[0]->getFadeAlpha(), 0.6f);
  // Changing the block on the same piece keeps its remaining lifetime, so the alpha going back to
  // 1 is due to the fade flag alone.
  pieces[0]->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject("Steady")));
  EXPECT_EQ(pieces[0]->getFadeAlpha(), 1.0f);
  // All end with their lifetime.
  for (U32 i = 0; i < 200 && !clientDebris().empty(); ++i)
    frame(32);
  EXPECT_TRUE(clientDebris().empty());
  EXPECT_TRUE(lines.atLeast(ConsoleLogEntry::Warning).empty());
}

TEST_F(ShapeSimTest, BreakingIntoDebrisRefusesWhatItCannotUse)
{
  StaticShape *box = makeBox("Box");
  GameConnection *client = nullptr;
  StaticShape *ghost = ghostOf(box, client);
  ASSERT_NE(ghost, nullptr);
  eval("datablock DebrisData(Chips) { lifetime = 3; };");
  const std::string g = std::to_string(ghost->getId());
  struct Case {
    std::string call, line;
  } cases[] = {
      {g + ".breakIntoDebris(NoSuchBlock);", "breakIntoDebris: no DebrisData 'NoSuchBlock'"},
      {g + ".breakIntoDebris(BoxData);", "breakIntoDebris: no DebrisData 'BoxData'"},
      {g + ".breakIntoDebris(Chips, \"2 2\");", "cells '2 2' are not three whole numbers"},
      {g + ".breakIntoDebris(Chips, \"0 2 2\");", "cells '0 2 2' outside 1 to 8"},
      {g + ".breakIntoDebris(Chips, \"9 1 1\");", "cells '9 1 1' outside 1 to 8"},
      {"Box.breakIntoDebris(Chips);", ""}, // the server's object throws nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    // A new collector for each case, so a message printed by an earlier call cannot satisfy a
    // later one.
    Lines lines;
    EXPECT_EQ(eval("return " + c.call), "0");
    if (!c.line.empty()) {
      EXPECT_TRUE(lines.mentions(c.line));
    }
    EXPECT_TRUE(clientDebris().empty());
  }
}

} // namespace
