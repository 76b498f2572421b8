#include "gameBaseTestEnv.h"

#include "game/processList.h"

namespace {

class ProcessListTest : public GameSimTest {};

TEST_F(ProcessListTest, TickCountsFollowTheRoundingOfEachSide)
{
  struct Case {
    U32 elapsed;
    bool serverTicked;
    U32 serverTick;
    bool clientTicked;
    U32 clientTick;
    U32 clientDelta;
  } cases[] = {
      {31, false, 0, true, 32, 1},  // the client rounds up, the server down
      {1, true, 32, false, 32, 0},  // 32 reached on both
      {64, true, 96, true, 96, 0},  // two ticks each
      {5, false, 96, true, 128, 27},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(gServerProcessList.advanceServerTime(c.elapsed), c.serverTicked);
    EXPECT_EQ(gServerProcessList.getLastTick(), c.serverTick);
    EXPECT_EQ(gClientProcessList.advanceClientTime(c.elapsed), c.clientTicked);
    EXPECT_EQ(gClientProcessList.getLastTick(), c.clientTick);
    EXPECT_EQ(gClientProcessList.getLastDelta(), c.clientDelta);
  }
}

TEST_F(ProcessListTest, EveryServerObjectTicksOncePerBoundaryInListOrder)
{
  ShapeBaseData *data = makeDataBlock("TickData");
  TickObject *a = makeObject("a", data);
  TickObject *b = makeObject("b", data);
  gServerProcessList.advanceServerTime(64);
  EXPECT_EQ(a->ticks, 2u);
  EXPECT_EQ(b->ticks, 2u);
  EXPECT_EQ(TickObject::order, (std::vector<std::string>{"a", "b", "a", "b"}));
  a->setProcessTick(false);
  gServerProcessList.advanceServerTime(32);
  EXPECT_EQ(a->ticks, 2u);
  EXPECT_EQ(b->ticks, 3u);
}

TEST_F(ProcessListTest, ProcessAfterChainsAreOrderedDeepestFirst)
{
  ShapeBaseData *data = makeDataBlock("TickData");
  TickObject *z = makeObject("z", data);
  TickObject *y = makeObject("y", data);
  TickObject *x = makeObject("x", data);
  z->processAfter(y);
  y->processAfter(x);
  EXPECT_TRUE(gServerProcessList.isDirty());
  gServerProcessList.advanceServerTime(32);
  EXPECT_FALSE(gServerProcessList.isDirty());
  EXPECT_EQ(TickObject::order, (std::vector<std::string>{"x", "y", "z"}));

  // Two objects never wait on each other: the newer link wins.
  x->processAfter(z);
  EXPECT_EQ(z->getProcessAfter(), y);
  y->processAfter(z);
  EXPECT_EQ(z->getProcessAfter(), nullptr);
  EXPECT_EQ(y->getProcessAfter(), z);
  // A cycle x -> z -> ... still ends; everything ticks once.
  TickObject::order.clear();
  gServerProcessList.advanceServerTime(32);
  EXPECT_EQ(TickObject::order.size(), 3u);
}

TEST_F(ProcessListTest, DeletionsAndCreationsDuringATick)
{
  ShapeBaseData *data = makeDataBlock("TickData");
  TickObject *a = makeObject("a", data);
  TickObject *b = makeObject("b", data);
  TickObject *c = makeObject("c", data);
  TickObject *d = makeObject("d", data);
  a->deleteSelfOnTick = true;
  b->deleteOnTick = c; // the next one in line
  d->spawnOnTick = true;
  gServerProcessList.advanceServerTime(32);
  EXPECT_EQ(TickObject::order, (std::vector<std::string>{"a", "b", "d"}));
  ASSERT_NE(d->spawned, nullptr);
  EXPECT_EQ(d->spawned->ticks, 0u); // first tick in the next one
  gServerProcessList.advanceServerTime(32);
  EXPECT_EQ(d->spawned->ticks, 1u);
  EXPECT_EQ(b->ticks, 2u);
}

TEST_F(ProcessListTest, ServerCreditsEveryClientPerTick)
{
  ShapeBaseData *data = makeDataBlock("TickData");
  GameConnection *client = connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  ASSERT_NE(server, nullptr);
  TickObject *player = makeObject("player", data);
  server->setControlObject(player);
  // A controlled object without queued moves does not tick.
  gServerProcessList.advanceServerTime(64);
  EXPECT_EQ(player->ticks, 0u);
  EXPECT_EQ(server->getMoveCredit(), 30u);
  client->deleteObject();
}

TEST_F(ProcessListTest, ABackloggedClientFreezesItsObjects)
{
  ShapeBaseData *data = makeDataBlock("TickData");
  GameConnection *client = connectLocal();
  TickObject *ghostLike = makeObject("local", data);
  for (U32 i = 0; i < GameConnection::MaxBacklog; ++i)
    client->pushMove(Move());
  client->clearMoves(GameConnection::MaxBacklog); // all run locally
  ASSERT_TRUE(client->isMoveListFull());
  // Server objects are not on the client list; check the clock and the frame.
  EXPECT_FALSE(gClientProcessList.advanceClientTime(64));
  EXPECT_EQ(gClientProcessList.getLastTick(), 64u);
  EXPECT_EQ(ghostLike->frameTime, 0.0f);
  client->deleteObject();
}

} // namespace
