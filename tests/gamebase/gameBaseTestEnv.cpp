/*
 * Provides the surroundings for tests of the game layer: the console and the tables live for the
 * whole binary, while the sim, the net interface, the process list clocks and the move state are
 * renewed around each test. Tests call frame to push time through server ticks, server packets,
 * sim events and the client's half, in that order. TickObject logs its ticks in a list shared by
 * all its instances and can spawn or delete objects in mid-tick, and TestPlane gives rays
 * something to hit.
 */
#include "gameBaseTestEnv.h"

#include <cctype>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/game.h"
#include "game/missionArea.h"
#include "game/moveManager.h"
#include "game/processList.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "sim/netStringTable.h"

IMPLEMENT_CO_NETOBJECT_V1(TickObject);

std::vector<std::string> TickObject::order;

namespace {
class Environment : public ::testing::Environment {
public:
  void SetUp() override
  {
    // The console comes first because the later steps add to it; TearDown takes the three services
    // down in reverse order.
    Con::init();
    NetStringTable::create();
    ResManager::create();
    GameInit::consoleInit();
    initMoveVariables();
  }
  void TearDown() override
  {
    ResManager::destroy();
    NetStringTable::destroy();
    Con::shutdown();
  }
};
// Registered during static initialisation, before the tests run; the test framework owns and
// deletes the object.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

void TickObject::initPersistFields() { Parent::initPersistFields(); }

void TickObject::processTick(const Move *move)
{
  Parent::processTick(move);
  // Lower case: the string table keeps a name's first spelling for the
  // whole process, and another case may have spelled it otherwise.
  std::string name = getName() ? getName() : "?";
  for (char &c : name)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  order.push_back(name);
  ticks++;
  if (move) {
    moveTicks++;
    position += Point3F(move->x, move->y, move->z);
  }
  if (spawnOnTick) {
    // Cleared first so that one request spawns one object. The block is set before registerObject,
    // which refuses an object without one.
    spawnOnTick = false;
    spawned = new TickObject;
    spawned->assignName("spawned");
    spawned->setDataBlock(getDataBlock());
    spawned->registerObject();
    Sim::getRootGroup()->addObject(spawned);
  }
  if (deleteOnTick) {
    // The pointer is dropped before the deletion, so no later tick uses it again.
    GameBase *other = deleteOnTick;
    deleteOnTick = nullptr;
    other->deleteObject();
  }
  if (deleteSelfOnTick) {
    // The object may be gone after this call, so nothing that follows may touch a member.
    deleteObject();
    return;
  }
  if (onTick) {
    // The hook runs from a copy because it may delete this object and with it the onTick member.
    const std::function<void()> hook = onTick;
    hook();
  }
}

void TickObject::advanceTime(F32 dt)
{
  Parent::advanceTime(dt);
  frameTime += dt;
  if (onFrame) {
    const std::function<void()> hook = onFrame;
    hook();
  }
}

void TickObject::writePacketData(GameConnection *, BitStream *stream)
{
  stream->write(position.x);
  stream->write(position.y);
  stream->write(position.z);
}

void TickObject::readPacketData(GameConnection *, BitStream *stream)
{
  stream->read(&position.x);
  stream->read(&position.y);
  stream->read(&position.z);
}

U32 TickObject::getPacketDataChecksum(GameConnection *)
{
  U32 bits[3];
  dMemcpy(bits, &position, sizeof(bits));
  // Works on the raw float bits with wrapping arithmetic. The zero position gives 1, and the
  // unequal factors make the order of the axes count.
  return bits[0] * 3 + bits[1] * 5 + bits[2] * 7 + 1;
}

U32 TickObject::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  // The position is written whatever the mask says, so unpackUpdate can read it without a flag.
  const U32 result = Parent::packUpdate(connection, mask, stream);
  stream->write(position.x);
  stream->write(position.y);
  stream->write(position.z);
  return result;
}

void TickObject::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  stream->read(&position.x);
  stream->read(&position.y);
  stream->read(&position.z);
}

void GameSimTest::SetUp()
{
  Sim::init();
  mNet = new NetInterface;
  gServerProcessList.resetClocks();
  gClientProcessList.resetClocks();
  resetMoveHistory();
  MissionArea::resetSmArea();
  TickObject::order.clear();
  for (const char *name : {"mvForwardAction", "mvBackwardAction", "mvLeftAction", "mvRightAction", "mvUpAction",
                           "mvDownAction"})
    Con::setFloatVariable(name, 0.0f);
}

void GameSimTest::TearDown()
{
  // Objects go before the data blocks they point to, and connections before the net interface. The
  // checks then catch a connection or ticking object that the test left in the global lists.
  Sim::shutdown();
  SimDataBlock::deleteAll();
  delete mNet;
  mNet = nullptr;
  EXPECT_EQ(NetConnection::getConnectionList(), nullptr);
  EXPECT_EQ(GameConnection::getConnectionToServer(), nullptr);
  EXPECT_EQ(gServerProcessList.getFirst(), nullptr);
  EXPECT_EQ(gClientProcessList.getFirst(), nullptr);
}

ShapeBaseData *GameSimTest::makeDataBlock(const char *name)
{
  ShapeBaseData *block = new ShapeBaseData;
  block->assignName(name);
  EXPECT_TRUE(block->assignId());
  EXPECT_TRUE(block->registerObject());
  return block;
}

TickObject *GameSimTest::makeObject(const char *name, GameBaseData *dataBlock)
{
  TickObject *object = new TickObject;
  if (name)
    object->assignName(name);
  object->setDataBlock(dataBlock);
  EXPECT_TRUE(object->registerObject());
  Sim::getRootGroup()->addObject(object);
  return object;
}

GameConnection *GameSimTest::connectLocal()
{
  GameConnection *client = new GameConnection;
  EXPECT_TRUE(client->registerObject());
  Sim::getRootGroup()->addObject(client);
  EXPECT_STREQ(client->connectLocal(), "");
  return client;
}

void GameSimTest::frame(U32 ms)
{
  Platform::advanceTime(ms);
  if (gServerProcessList.advanceServerTime(ms))
    mNet->processServerConnections();
  Sim::advanceToTime(Sim::getCurrentTime() + ms);
  if (gClientProcessList.advanceClientTime(ms))
    mNet->processClientConnections();
}

namespace {
std::vector<const char *> pointers(const std::vector<std::string> &args)
{
  std::vector<const char *> out;
  for (const std::string &a : args)
    out.push_back(a.c_str());
  return out;
}
} // namespace

std::string callMethod(SimObject *object, std::vector<std::string> args)
{
  // Slot 0 is the method name and slot 1 is kept for the object. The insert comes before
  // pointers(), whose result points into args.
  args.insert(args.begin() + 1, "");
  std::vector<const char *> argv = pointers(args);
  return Con::execute(object, S32(argv.size()), argv.data());
}

std::string callFunction(std::vector<std::string> args)
{
  std::vector<const char *> argv = pointers(args);
  return Con::executeFunction(S32(argv.size()), argv.data());
}

std::string eval(const std::string &script) { return Con::evaluate(script.c_str(), false, nullptr); }

TestPlane::TestPlane(S32 axis, F32 at, F32 facing, bool ghost, U32 type) : mAxis(axis), mAt(at), mFacing(facing)
{
  if (ghost)
    mNetFlags |= IsGhost;
  mTypeMask |= type;
  Point3F low(-100.0f, -100.0f, -100.0f), high(100.0f, 100.0f, 100.0f);
  low[axis] = at - 1.0f;
  high[axis] = at + 1.0f;
  mObjBox = Box3F(low, high);
}

bool TestPlane::onAdd()
{
  if (!SceneObject::onAdd())
    return false;
  // The scene places the object by its world box, so the box is computed first.
  resetWorldBox();
  addToScene();
  return true;
}

void TestPlane::onRemove()
{
  removeFromScene();
  SceneObject::onRemove();
}

bool TestPlane::castRay(const Point3F &start, const Point3F &end, RayHit *info)
{
  // A floor at 0 facing +1 and a ray from 2 down to -2 give t = (0 - 2) / (-2 - 2) = 0.5. The
  // reversed ray starts behind the plane and misses, and a ray with no travel along the axis is
  // turned away before it could divide by zero. The box plays no part here.
  const F32 from = start[mAxis], to = end[mAxis];
  if (mFacing * (from - mAt) < 0.0f || mFacing * (to - mAt) > 0.0f || from == to)
    return false;
  info->t = (mAt - from) / (to - from);
  info->normal.set(0.0f, 0.0f, 0.0f);
  info->normal[mAxis] = mFacing;
  info->point.interpolate(start, end, info->t);
  info->object = this;
  return true;
}
