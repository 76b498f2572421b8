// ConnectionProtocol: the sliding-window packet layer under every connection.
//
// Every packet carries a 9-bit sequence number and acknowledges the peer's
// packets with a bit mask. When an acknowledgement arrives the owner is told,
// one call per data packet and oldest first, whether it arrived
// (handleNotify). Nothing is resent here: the owner decides what a loss means.
// At most 30 data packets are in flight (windowFull), which keeps every
// acknowledgement inside the 32-entry ack history.
//
// Header, written least significant bit first:
//   1  always 1 (a connection packet; handshake and info packets have it clear)
//   1  connect sequence & 1 (packets of an older connection are dropped)
//   9  last send sequence (already incremented for a data packet)
//   9  last sequence received
//   2  packet type
//   3  ack byte count n = (last received - last received ack-ack + 7) >> 3, <= 4
//   8n the low 8n bits of the ack mask
#pragma once

#include "platform/types.h"

class BitStream;

class ConnectionProtocol {
public:
  enum PacketType { DataPacket = 0, PingPacket = 1, AckPacket = 2, InvalidPacketType = 3 };

  ConnectionProtocol();
  virtual ~ConnectionProtocol() = default;
  ConnectionProtocol(const ConnectionProtocol &) = delete;
  ConnectionProtocol &operator=(const ConnectionProtocol &) = delete;

  // The protocol state as raw little-endian words (a demo's start block).
  virtual void writeState(BitStream *stream);
  virtual bool readState(BitStream *stream);
  // Reads one received packet: header checks, acknowledgements (handleNotify),
  // the ack answer to a ping, keepAlive, and handlePacket for new data.
  virtual void processRawPacket(BitStream *stream);

  // Puts the bytes written to the stream on the link.
  virtual void sendPacket(BitStream *stream) = 0;
  // Every packet that passes the header checks.
  virtual void keepAlive() = 0;
  // Once, when the first of our data packets is reported delivered.
  virtual void handleConnectionEstablished() = 0;
  // One call per acknowledged data packet, oldest first.
  virtual void handleNotify(bool delivered) = 0;
  // The body of a new data packet; the stream is positioned after the header.
  virtual void handlePacket(BitStream *stream) = 0;

  // A data packet header increments the send sequence first and remembers
  // what it acknowledges in the ack history.
  void writePacketHeader(BitStream *stream, PacketType packetType);
  // Header-only packets; neither advances the send sequence.
  void sendPingPacket();
  void sendAckPacket();

  // 30 or more data packets unacknowledged: send no data packet now.
  bool windowFull() const { return mLastSendSeq - mHighestAckedSeq > 29; }

  U32 getProtocolConnectSequence() const { return mConnectSequence; }
  void setProtocolConnectSequence(U32 sequence) { mConnectSequence = sequence; }
  bool isProtocolEstablished() const { return mConnectionEstablished; }
  U32 getLastSendSequence() const { return mLastSendSeq; }
  U32 getLastReceivedSequence() const { return mLastSeqRecvd; }
  U32 getHighestAckedSequence() const { return mHighestAckedSeq; }

  // The log switch of the script function DNetSetLogging.
  static bool smLogging;
  // Byte size of the last packet received (Stats::netBitsReceived).
  static S32 smBitsReceived;

protected:
  U32 mAckHistory[32];
  U32 mLastSeqRecvd = 0;
  U32 mHighestAckedSeq = 0;
  U32 mLastSendSeq = 0;
  U32 mAckMask = 0;
  U32 mConnectSequence = 0;
  U32 mLastRecvAckAck = 0;
  bool mConnectionEstablished = false;
};
