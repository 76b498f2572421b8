/*
 * Checks a player's move from input to the server's queue. Clamping rounds each axis and angle to
 * the whole number that travels and writes the rounded value back, so sender and receiver hold the
 * same move; the bit form and the demo record both carry those numbers. Moves are built from
 * console variables, then queued on the client end, written to a packet and read by the server
 * end. The server uses move ids to drop repeats and a credit to limit how many moves it runs.
 */
#include "gameBaseTestEnv.h"

#include "console/core/console.h"
#include "core/bitStream.h"
#include "game/moveManager.h"

namespace {

TEST(Move, QuantizationOfAxesAndAngles)
{
  // An axis from -1 to 1 becomes 0 to 32, rounded: 0.04 gives 1.04 * 16 = 16.64, so 17, which
  // reads back as 17 / 16 - 1 = 0.0625.
  struct Axis {
    F32 in;
    U32 q;
    F32 out;
  } axes[] = {{1.0f, 32, 1.0f},    {-1.0f, 0, -1.0f},  {0.0f, 16, 0.0f}, {0.03f, 16, 0.0f},
              {0.04f, 17, 0.0625f}, {5.0f, 32, 1.0f}, {-7.0f, 0, -1.0f}};
  for (const Axis &a : axes) {
    SCOPED_TRACE(a.in);
    Move move;
    move.x = a.in;
    move.clamp();
    EXPECT_EQ(move.px, a.q);
    EXPECT_FLOAT_EQ(move.x, a.out);
  }
  // A full turn is 65536 steps, so -0.5 rad is about -5215 steps and wraps to 60321. Half a turn,
  // 32768, reads back as minus pi.
  struct Angle {
    F32 in;
    U32 q;
    F32 out;
  } angles[] = {{3.1415927f, 32768, -3.14159265f}, {-0.5f, 60321, -0.49998f}, {0.0f, 0, 0.0f}};
  for (const Angle &a : angles) {
    SCOPED_TRACE(a.in);
    Move move;
    move.yaw = a.in;
    move.clamp();
    EXPECT_EQ(move.pyaw, a.q);
    EXPECT_NEAR(move.yaw, a.out, 1e-5);
  }
}

TEST(Move, BitFormRoundTripsAndBadAxesStayInRange)
{
  Move move;
  move.x = 0.5f;
  move.y = -0.25f;
  move.pitch = 0.3f;
  move.freeLook = true;
  move.trigger[2] = true;
  move.clamp();
  U8 buffer[64] = {};
  BitStream out(buffer, sizeof(buffer));
  move.pack(&out);
  // Only pitch is non-zero: 1 + 17 + 1 flag bits, 18 axis bits, 7 flags.
  EXPECT_EQ(out.getBitPosition(), 1 + 17 + 1 + 18 + 7);
  BitStream in(buffer, sizeof(buffer));
  Move back;
  back.unpack(&in);
  EXPECT_EQ(back.px, move.px);
  EXPECT_EQ(back.ppitch, move.ppitch);
  EXPECT_FLOAT_EQ(back.y, move.y);
  EXPECT_TRUE(back.freeLook);
  EXPECT_TRUE(back.trigger[2]);
  EXPECT_FALSE(back.trigger[0]);

  // 6 bits can carry 63; a peer's 63 reads as the largest axis, 1.0.
  U8 bad[8] = {};
  BitStream forge(bad, sizeof(bad));
  forge.writeFlag(false);
  forge.writeFlag(false);
  forge.writeFlag(false);
  forge.writeInt(63, 6);
  BitStream read(bad, sizeof(bad));
  Move clamped;
  clamped.unpack(&read);
  EXPECT_FLOAT_EQ(clamped.x, 1.0f);
}

TEST(Move, DemoRecordKeepsTheQuantizedMove)
{
  Move move;
  move.y = 1.0f;
  move.yaw = -0.5f;
  move.trigger[5] = true;
  move.clamp();
  U8 record[Move::RecordSize];
  move.writeRecord(record);
  // A zero axis is stored as 16, the middle of its range; y = 1.0 gives the 32 four bytes on.
  EXPECT_EQ(record[0], 16); // px, little-endian
  EXPECT_EQ(record[4], 32);
  EXPECT_EQ(record[62], 1);
  EXPECT_EQ(record[63], 0);
  Move back;
  back.readRecord(record);
  EXPECT_FLOAT_EQ(back.y, 1.0f);
  EXPECT_EQ(back.pyaw, 60321u);
  EXPECT_TRUE(back.trigger[5]);
}

class MoveBuildTest : public GameSimTest {};

TEST_F(MoveBuildTest, TriggersFireOncePerPress)
{
  // An even count that has changed is a press and release between two moves and fires once. An odd
  // count is a button held down and fires each time. Going from 3 to 4 is only the release.
  struct Step {
    S32 count;
    bool fired;
  } steps[] = {{2, true}, {2, false}, {3, true}, {3, true}, {4, false}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.count);
    Con::setIntVariable("mvTriggerCount0", s.count);
    Move move;
    buildMoveFromVariables(&move);
    EXPECT_EQ(move.trigger[0], s.fired);
  }
  Con::setIntVariable("mvTriggerCount0", 0);
}

TEST_F(MoveBuildTest, AxesAndOneShotAngles)
{
  Con::setFloatVariable("mvForwardAction", 1.0f);
  Con::setFloatVariable("mvLeftAction", 1.0f);
  Con::setFloatVariable("mvYaw", 0.5f);
  Move move;
  buildMoveFromVariables(&move);
  EXPECT_FLOAT_EQ(move.y, 1.0f);
  EXPECT_FLOAT_EQ(move.x, -1.0f);
  EXPECT_NEAR(move.yaw, 0.5f, 1e-4);
  // Building a move uses the yaw up, so the next one does not turn again.
  EXPECT_FLOAT_EQ(Con::getFloatVariable("mvYaw"), 0.0f);
  Move next;
  buildMoveFromVariables(&next);
  EXPECT_FLOAT_EQ(next.yaw, 0.0f);
}

// The server end of a pair, whose move queue reads what a client wrote.
class MoveQueueTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    mClient = connectLocal();
    mServer = GameConnection::getLocalClientConnection();
  }
  void TearDown() override
  {
    mClient->deleteObject();
    GameSimTest::TearDown();
  }
  // Writes the client's moves and reads them on the server: start, count.
  std::pair<U32, U32> transfer()
  {
    std::vector<U8> buffer(4096);
    BitStream out(buffer.data(), S32(buffer.size()));
    mClient->writeMoves(&out);
    // A second stream peeks at the header, so the server's own read still starts at the first bit.
    BitStream peek(buffer.data(), S32(buffer.size()));
    U32 start = 0;
    peek.read(&start);
    const U32 count = U32(peek.readInt(5));
    BitStream in(buffer.data(), S32(buffer.size()));
    mServer->readMoves(&in);
    return {start, count};
  }
  GameConnection *mClient = nullptr;
  GameConnection *mServer = nullptr;
};

TEST_F(MoveQueueTest, APacketCarriesAtMostThirtyMoves)
{
  for (U32 i = 0; i < 35; ++i)
    mClient->pushMove(Move());
  EXPECT_EQ(transfer(), std::make_pair(0u, 30u));
  EXPECT_EQ(mServer->getMoveCount(), 30u);
  // The acknowledgement is the id expected next, one past the last move read.
  EXPECT_EQ(mServer->getLastMoveAck(), 30u);
}

TEST_F(MoveQueueTest, MovesSentFourTimesGiveWayToTheNewest)
{
  for (U32 i = 0; i < 3; ++i)
    mClient->pushMove(Move());
  for (U32 i = 0; i < 4; ++i)
    transfer();
  // No acknowledgement has come back, so all three moves are still queued with four sends each.
  // The fifth packet skips moves 0 and 1 and carries only the newest, move 2.
  EXPECT_EQ(transfer(), std::make_pair(2u, 1u));
  EXPECT_EQ(mClient->getMove(2).sendCount, 5u);
  // The server saw each move once.
  EXPECT_EQ(mServer->getMoveCount(), 3u);
}

TEST_F(MoveQueueTest, AServerDropsMovesItHasAndRunsOnlyItsCredit)
{
  U8 buffer[256] = {};
  BitStream out(buffer, sizeof(buffer));
  out.write(U32(0));
  out.writeInt(12, 5);
  for (U32 i = 0; i < 12; ++i)
    Move().pack(&out);
  BitStream in(buffer, sizeof(buffer));
  mServer->readMoves(&in);
  // Moves 10 to 14 when 12 was acknowledged: 2 dropped, 3 appended.
  U8 again[256] = {};
  BitStream out2(again, sizeof(again));
  out2.write(U32(10));
  out2.writeInt(5, 5);
  for (U32 i = 0; i < 5; ++i)
    Move().pack(&out2);
  BitStream in2(again, sizeof(again));
  mServer->readMoves(&in2);
  EXPECT_EQ(mServer->getMoveCount(), 15u);
  EXPECT_EQ(mServer->getMove(12).id, 12u);
  EXPECT_EQ(mServer->getMove(14).id, 14u);
  EXPECT_EQ(mServer->getLastMoveAck(), 15u);

}

TEST_F(MoveQueueTest, AServerRunsOnlyTheMovesItsClientEarned)
{
  TickObject *player = makeObject("player", makeDataBlock("PlayerData"));
  mServer->setControlObject(player);
  // A new connection has credit for all 30, and running them uses it up.
  for (U32 i = 0; i < 30; ++i)
    mServer->pushMove(Move());
  Move *moves = nullptr;
  U32 count = 0;
  mServer->getMoveList(&moves, &count);
  EXPECT_EQ(count, 30u);
  mServer->clearMoves(count);
  EXPECT_EQ(mServer->getMoveCredit(), 0u);

  mServer->incMoveCredit(2);
  for (U32 i = 0; i < 5; ++i)
    mServer->pushMove(Move());
  mServer->getMoveList(&moves, &count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(mServer->getMoveCount(), 2u); // the other 3 dropped
  mServer->incMoveCredit(100);
  EXPECT_EQ(mServer->getMoveCredit(), 30u);

  // Without a control object the queue is emptied.
  mServer->setControlObject(nullptr);
  mServer->incMoveCredit(1);
  EXPECT_EQ(mServer->getMoveCount(), 0u);
}

} // namespace
