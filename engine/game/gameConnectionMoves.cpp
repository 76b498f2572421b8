// The move queue of the game connection: building and queueing moves on the
// client, sending every unacknowledged one, and running them on the server
// at most as fast as the client earned them.
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"

// The test lets a move through while the queue is exactly at its limit, so it can reach one more,
// the bound readState accepts.
bool GameConnection::getNextMove(Move *move)
{
  if (U32(mMoveList.size()) > MaxMoveQueueSize)
    return false;
  buildMoveFromVariables(move);
  return true;
}

void GameConnection::collectMove(U32)
{
  if (isPlayingBack())
    return;
  Move move;
  if (!getNextMove(&move))
    return;
  pushMove(move);
  // The record is taken from the queue, not from the local move, because pushMove assigned the id
  // to the queued copy.
  if (isRecording()) {
    U8 record[Move::RecordSize];
    mMoveList.last().writeRecord(record);
    recordBlock(DemoMoveBlock, Move::RecordSize, record);
  }
}

// Ids run without gaps from mFirstMoveIndex, which must stay the id of the front move: 100 with
// three queued gives 103.
void GameConnection::pushMove(const Move &move)
{
  Move queued = move;
  queued.id = mFirstMoveIndex + U32(mMoveList.size());
  queued.sendCount = 0;
  mMoveList.push_back(queued);
}

// A client gets the moves it has not run yet: first index 100, last client move 102 and five
// queued give three, from position 2. A server spends credit, and moves beyond it are dropped:
// five queued with credit 3 run three and lose two. The pointer leads into the queue, so it holds
// only until the queue changes.
void GameConnection::getMoveList(Move **moves, U32 *count)
{
  if (isConnectionToServer()) {
    const U32 start = mLastClientMove - mFirstMoveIndex;
    const U32 size = U32(mMoveList.size());
    *count = start < size ? size - start : 0;
    *moves = *count ? mMoveList.address() + start : nullptr;
    return;
  }
  U32 n = U32(mMoveList.size());
  if (n > mMoveCredit)
    n = mMoveCredit;
  mMoveCredit -= n;
  mMoveList.setSize(n);
  *count = n;
  *moves = n ? mMoveList.address() : nullptr;
}

// A client only advances its mark, since run moves must stay queued for resending until ackMoves
// removes them. A server erases them.
void GameConnection::clearMoves(U32 count)
{
  if (isConnectionToServer()) {
    mLastClientMove += count;
    return;
  }
  if (count >= U32(mMoveList.size()))
    mMoveList.clear();
  else
    while (count--)
      mMoveList.erase(U32(0));
}

bool GameConnection::areMovesPending()
{
  if (isConnectionToServer())
    return mLastClientMove - mFirstMoveIndex < U32(mMoveList.size());
  return mMoveList.size() != 0;
}

// True only on a client that has run everything it queued while at least MaxBacklog moves still
// await acknowledgement.
bool GameConnection::isMoveListFull()
{
  return isConnectionToServer() && mLastClientMove - mFirstMoveIndex == U32(mMoveList.size()) &&
         mMoveList.size() >= MaxBacklog;
}

void GameConnection::incMoveCredit(U32 ticks)
{
  mMoveCredit = mMoveCredit + ticks > MaxMoveCredit ? U32(MaxMoveCredit) : mMoveCredit + ticks;
  if (!mControlObject)
    mMoveList.clear();
}

void GameConnection::writeMoves(BitStream *stream)
{
  const U32 size = U32(mMoveList.size());
  U32 skip = 0;
  while (skip < size && mMoveList[skip].sendCount >= MaxMoveSendCount)
    skip++;
  // The newest move always goes out.
  if (skip == size && skip)
    skip--;
  // mLastMoveAck is the id of the queue's front, so skipping 2 after ack 100 starts at 102.
  U32 start = mLastMoveAck + skip;
  U32 count = size - skip;
  if (count > MaxMovesPerPacket)
    count = MaxMovesPerPacket;
  stream->write(start);
  // Five bits hold at most 31, so MaxMovesPerPacket must not exceed that.
  stream->writeInt(S32(count), 5);
  for (U32 i = 0; i < count; ++i) {
    Move &move = mMoveList[skip + i];
    move.sendCount++;
    move.pack(stream);
  }
}

void GameConnection::readMoves(BitStream *stream)
{
  U32 start = 0;
  stream->read(&start);
  U32 count = U32(stream->readInt(5));
  if (stream->getErrorFlag())
    return;
  // mLastMoveAck is the next id expected. With 10 expected, a packet of five from 8 has two
  // repeats: they are unpacked only to move the stream on, 10 to 12 are queued, and 13 comes next.
  // A negative value means moves were lost, and the count jumps ahead.
  const S32 skip = S32(mLastMoveAck - start);
  if (skip < 0) {
    mLastMoveAck = start;
  } else {
    const U32 drop = U32(skip) < count ? U32(skip) : count;
    Move ignored;
    for (U32 i = 0; i < drop; ++i)
      ignored.unpack(stream);
    start += drop;
    count -= drop;
  }
  for (U32 i = 0; i < count; ++i) {
    Move move;
    move.unpack(stream);
    move.id = start + i;
    mMoveList.push_back(move);
  }
  mLastMoveAck += count;
}

void GameConnection::ackMoves(U32 ack)
{
  mLastMoveAck = ack > mFirstMoveIndex ? ack : mFirstMoveIndex;
  // Keeps the client's mark from falling behind the front of the queue, where getMoveList's
  // unsigned subtraction would wrap.
  if (mLastClientMove < mLastMoveAck)
    mLastClientMove = mLastMoveAck;
  while (mFirstMoveIndex < mLastMoveAck && mMoveList.size()) {
    mMoveList.erase(U32(0));
    mFirstMoveIndex++;
  }
  // Acknowledged moves that were never queued here cannot be popped.
  if (mFirstMoveIndex < mLastMoveAck)
    mFirstMoveIndex = mLastMoveAck;
}
