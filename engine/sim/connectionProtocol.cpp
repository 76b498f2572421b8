// Packet headers, acknowledgements and the protocol state of a connection.
#include "sim/connectionProtocol.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/bitStream.h"
#include "platform/platform.h"

bool ConnectionProtocol::smLogging = false;
S32 ConnectionProtocol::smBitsReceived = 0;

namespace {

const char *const gPacketTypeNames[] = {"DataPacket", "PingPacket", "AckPacket"};

// The full count of a 9-bit wire sequence: the first value at or above the
// reference whose low 9 bits match.
U32 widenSequence(U32 wire, U32 reference)
{
  U32 full = wire | (reference & ~0x1FFu);
  if (full < reference)
    full += 0x200;
  return full;
}

} // namespace

ConnectionProtocol::ConnectionProtocol()
{
  for (U32 &entry : mAckHistory)
    entry = 0;
}

void ConnectionProtocol::writePacketHeader(BitStream *stream, PacketType packetType)
{
  if (packetType == DataPacket)
    mLastSendSeq++;

  stream->writeFlag(true);
  stream->writeInt(S32(mConnectSequence & 1), 1);
  stream->writeInt(S32(mLastSendSeq & 0x1FF), 9);
  stream->writeInt(S32(mLastSeqRecvd & 0x1FF), 9);
  stream->writeInt(packetType, 2);

  U32 ackByteCount = (mLastSeqRecvd - mLastRecvAckAck + 7) >> 3;
  if (ackByteCount > 4)
    ackByteCount = 4;
  stream->writeInt(S32(ackByteCount), 3);
  if (ackByteCount)
    stream->writeInt(S32(mAckMask), S32(ackByteCount * 8));

  if (packetType == DataPacket)
    mAckHistory[mLastSendSeq & 31] = mLastSeqRecvd;
  if (smLogging)
    Con::printf("build hdr %d %d", mLastSendSeq, packetType);
}

void ConnectionProtocol::sendPingPacket()
{
  U8 buffer[16];
  BitStream stream(buffer, sizeof(buffer));
  writePacketHeader(&stream, PingPacket);
  if (smLogging)
    Con::printf("send ping %d", mLastSendSeq);
  sendPacket(&stream);
}

void ConnectionProtocol::sendAckPacket()
{
  U8 buffer[16];
  BitStream stream(buffer, sizeof(buffer));
  writePacketHeader(&stream, AckPacket);
  if (smLogging)
    Con::printf("send ack %d", mLastSendSeq);
  sendPacket(&stream);
}

void ConnectionProtocol::processRawPacket(BitStream *stream)
{
  smBitsReceived = S32(stream->getStreamSize());

  stream->readFlag();
  const U32 connectBit = stream->readFlag() ? 1 : 0;
  const U32 wireSequence = U32(stream->readInt(9));
  const U32 wireHighestAck = U32(stream->readInt(9));
  const U32 packetType = U32(stream->readInt(2));
  const U32 ackByteCount = U32(stream->readInt(3));

  if (connectBit != (mConnectSequence & 1) || ackByteCount > 4 || packetType == InvalidPacketType)
    return;
  const U32 ackMask = ackByteCount ? U32(stream->readInt(S32(ackByteCount * 8))) : 0;
  // A packet too short for its own header.
  if (stream->getErrorFlag())
    return;

  const U32 sequence = widenSequence(wireSequence, mLastSeqRecvd);
  // Older than the last received, or more than 31 ahead (a state read from a
  // demo may sit near the top of the range, where the sum would wrap).
  if (sequence < mLastSeqRecvd || sequence - mLastSeqRecvd > 31)
    return;
  const U32 highestAck = widenSequence(wireHighestAck, mHighestAckedSeq);
  if (highestAck > mLastSendSeq)
    return;
  // A data packet overtaken by a ping or ack that carried its number: the
  // answer to that one may already have reported it missing, so it stays
  // missing, like any packet older than the last received.
  if (packetType == DataPacket && sequence == mLastSeqRecvd && !(mAckMask & 1))
    return;

  if (smLogging) {
    for (U32 skipped = mLastSeqRecvd + 1; skipped < sequence; ++skipped)
      Con::printf("Not recv %d", skipped);
    Con::printf("Recv %d %s", sequence, gPacketTypeNames[packetType]);
  }

  const bool newData = packetType == DataPacket && sequence != mLastSeqRecvd;

  mAckMask <<= sequence - mLastSeqRecvd;
  if (packetType == DataPacket)
    mAckMask |= 1;

  for (U32 s = mHighestAckedSeq + 1; s <= highestAck; ++s) {
    const U32 bit = highestAck - s;
    const bool delivered = bit < 32 && (ackMask & (1u << bit));
    handleNotify(delivered);
    if (smLogging)
      Con::printf("Ack %d %d", s, delivered ? 1 : 0);
    if (delivered) {
      mLastRecvAckAck = mAckHistory[s & 31];
      if (!mConnectionEstablished) {
        mConnectionEstablished = true;
        handleConnectionEstablished();
      }
    }
  }

  if (sequence - mLastRecvAckAck > 32)
    mLastRecvAckAck = sequence - 32;
  mHighestAckedSeq = highestAck;

  // The ack answering a ping must describe the mask as it now stands, so the
  // received sequence is taken before it is built.
  mLastSeqRecvd = sequence;
  if (packetType == PingPacket)
    sendAckPacket();
  keepAlive();
  if (newData)
    handlePacket(stream);
}

void ConnectionProtocol::writeState(BitStream *stream)
{
  for (U32 entry : mAckHistory)
    stream->write(entry);
  stream->write(mLastSeqRecvd);
  stream->write(mHighestAckedSeq);
  stream->write(mLastSendSeq);
  stream->write(mAckMask);
  stream->write(mConnectSequence);
  stream->write(mLastRecvAckAck);
  stream->write(mConnectionEstablished);
}

bool ConnectionProtocol::readState(BitStream *stream)
{
  for (U32 &entry : mAckHistory)
    stream->read(&entry);
  stream->read(&mLastSeqRecvd);
  stream->read(&mHighestAckedSeq);
  stream->read(&mLastSendSeq);
  stream->read(&mAckMask);
  stream->read(&mConnectSequence);
  stream->read(&mLastRecvAckAck);
  bool established;
  if (stream->read(&established))
    mConnectionEstablished = established;
  return true;
}

ConsoleFunction(DNetSetLogging, void, 2, 2, "") { ConnectionProtocol::smLogging = dAtob(argv[1]); }
