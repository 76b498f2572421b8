/*
 * Drives two protocol ends against each other over a link held in memory. sendData writes a header
 * and a payload, sendPacket puts the bytes into the peer's inbox unless they are dropped, and
 * deliverAll feeds them to the peer's processRawPacket, whose callbacks record what happened. As
 * packets wait in the inbox until delivery, a test can lose, repeat or reorder them first.
 * Hand-built headers cover what a regular end would not send, and the logging switch is shared by
 * all ends, so tests that turn it on turn it off again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "netTestUtil.h"
#include "sim/connectionProtocol.h"

namespace {

typedef std::vector<U8> Packet;

// A protocol end whose packets go into its peer's inbox unless the drop rule
// says they are lost. Data packets carry a 32-bit payload id.
class Endpoint : public ConnectionProtocol {
public:
  // Not owned. While it is null, packets are only recorded in sent.
  Endpoint *peer = nullptr;
  std::function<bool()> drop = [] { return false; };
  std::deque<Packet> inbox;

  std::vector<U32> sentIds;     // payload of each data packet sent, in order
  // Entry k belongs to entry k of sentIds, as packets are reported in the order they were sent.
  std::vector<bool> notifies;   // handleNotify flags, in order
  std::vector<U32> receivedIds; // payloads handed to handlePacket
  std::vector<Packet> sent;     // every packet put on the link
  // Rises for each accepted packet, duplicates included, so 0 shows that a header was dropped.
  S32 keepAlives = 0;
  S32 establishedCalls = 0;

  void sendData(U32 id)
  {
    U8 buffer[64];
    BitStream stream(buffer, sizeof(buffer));
    // The header has to come first, because handlePacket reads the payload from where the header
    // ended.
    writePacketHeader(&stream, DataPacket);
    stream.writeInt(S32(id), 32);
    sentIds.push_back(id);
    sendPacket(&stream);
  }
  void sendPacket(BitStream *stream) override
  {
    // The bytes are copied out, since the stream writes into a buffer on the caller's stack.
    Packet bytes(stream->getBuffer(), stream->getBuffer() + stream->getPosition());
    sent.push_back(bytes);
    if (peer && !drop())
      peer->inbox.push_back(bytes);
  }
  void receive(Packet bytes)
  {
    BitStream stream(bytes.data(), S32(bytes.size()));
    processRawPacket(&stream);
  }
  void deliverAll()
  {
    while (!inbox.empty()) {
      // The packet is copied and taken off the queue before it is handled, as pop_front destroys
      // the front element.
      Packet p = inbox.front();
      inbox.pop_front();
      receive(p);
    }
  }
  void keepAlive() override { keepAlives++; }
  void handleConnectionEstablished() override { establishedCalls++; }
  void handleNotify(bool delivered) override { notifies.push_back(delivered); }
  void handlePacket(BitStream *stream) override { receivedIds.push_back(U32(stream->readInt(32))); }
};

void link(Endpoint &a, Endpoint &b)
{
  a.peer = &b;
  b.peer = &a;
}

// A header as a peer might send it.
Packet craft(U32 connectBit, U32 sequence, U32 highestAck, U32 type, U32 ackBytes, U32 mask = 0)
{
  // Zeroed, so the unused bits after the last field have a fixed value.
  U8 buffer[16] = {};
  BitStream s(buffer, sizeof(buffer));
  s.writeFlag(true);
  s.writeInt(S32(connectBit), 1);
  // Only nine bits travel: 512 goes out as 0, and the receiver has to work out the full number
  // from its own count.
  s.writeInt(S32(sequence & 0x1FF), 9);
  s.writeInt(S32(highestAck & 0x1FF), 9);
  s.writeInt(S32(type), 2);
  s.writeInt(S32(ackBytes), 3);
  // Counts of 5 to 7 fit the three-bit field but would exceed one 32-bit write, so the mask stops
  // at four bytes and a bad count can still be sent.
  if (ackBytes)
    s.writeInt(S32(mask), S32(std::min<U32>(ackBytes, 4) * 8));
  s.writeInt(77, 32); // a body
  return Packet(buffer, buffer + s.getPosition());
}

// Checks every notification against what the peer really received.
void expectTruthfulNotifies(const Endpoint &sender, const Endpoint &receiver)
{
  // Packets in flight have no report yet, so there may be fewer reports than packets. More would
  // index past sentIds.
  ASSERT_LE(sender.notifies.size(), sender.sentIds.size());
  for (size_t k = 0; k < sender.notifies.size(); ++k) {
    // Found by payload, so ids must be unique per sender; a repeated id could make a lost packet
    // look received.
    const bool arrived = std::find(receiver.receivedIds.begin(), receiver.receivedIds.end(), sender.sentIds[k]) !=
                         receiver.receivedIds.end();
    EXPECT_EQ(sender.notifies[k], arrived) << "data packet " << k + 1;
  }
}

} // namespace

TEST(ConnectionProtocol, FirstDataHeaderLayout)
{
  Endpoint a;
  U8 buffer[16] = {};
  BitStream s(buffer, sizeof(buffer));
  a.writePacketHeader(&s, ConnectionProtocol::DataPacket);
  // flag 1, connect bit 0, sequence 1, received 0, type 0, no ack bytes.
  EXPECT_EQ(s.getBitPosition(), 25);
  // Fields fill each byte from the lowest bit: flag 1 at bit 0 and sequence 1 at bit 2 make 0x05.
  EXPECT_EQ(Packet(buffer, buffer + 4), (Packet{0x05, 0x00, 0x00, 0x00}));
  EXPECT_EQ(a.getLastSendSequence(), 1u);

  // The header carries only the lowest bit of this number, which is 1 for 3.
  a.setProtocolConnectSequence(3);
  s.setBuffer(buffer, sizeof(buffer));
  a.writePacketHeader(&s, ConnectionProtocol::PingPacket);
  // Pings do not count: sequence stays 1; connect bit 1; type 1 at bit 20.
  EXPECT_EQ(a.getLastSendSequence(), 1u);
  // 0x07 is the flag, the connect bit and sequence 1; bit 20 is bit 4 of the third byte, hence
  // 0x10.
  EXPECT_EQ(Packet(buffer, buffer + 4), (Packet{0x07, 0x00, 0x10, 0x00}));
}

TEST(ConnectionProtocol, AckMaskCoversWhatArrived)
{
  Endpoint a, b;
  link(a, b);
  a.sendData(10);
  a.sendData(11);
  a.sendData(12);
  b.inbox.erase(b.inbox.begin() + 1); // the second is lost
  b.deliverAll();
  EXPECT_EQ(b.receivedIds, (std::vector<U32>{10, 12}));
  // The acknowledgement rides on b's own data packet; a learns nothing before this arrives.
  b.sendData(0);
  a.deliverAll();
  EXPECT_EQ(a.notifies, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(a.establishedCalls, 1);
  EXPECT_TRUE(a.isProtocolEstablished());
  // The ack of sequences 1..3 needed one mask byte.
  BitStream header(b.sent.back().data(), S32(b.sent.back().size()));
  // Skips the flag, the connect bit, two nine-bit numbers and the two-bit type, up to the ack byte
  // count.
  header.readInt(22);
  EXPECT_EQ(header.readInt(3), 1);
  // Binary 101: the first and third packets arrived, the middle one did not.
  EXPECT_EQ(header.readInt(8), 0x5);
}

TEST(ConnectionProtocol, WindowHoldsThirtyPacketsInFlight)
{
  Endpoint a;
  // Without a peer nothing is acknowledged, so each packet stays in flight. The thirtieth fills
  // the window, and senders must ask windowFull before sending.
  for (U32 i = 0; i < 29; ++i)
    a.sendData(i);
  EXPECT_FALSE(a.windowFull());
  a.sendData(29);
  EXPECT_TRUE(a.windowFull());
}

TEST(ConnectionProtocol, DuplicateDataIsAcknowledgedButNotHandedOn)
{
  Endpoint a, b;
  link(a, b);
  a.sendData(5);
  b.inbox.push_back(b.inbox.front());
  b.deliverAll();
  EXPECT_EQ(b.receivedIds, (std::vector<U32>{5}));
  // Both copies pass the header checks, but only the first reaches handlePacket.
  EXPECT_EQ(b.keepAlives, 2);
}

TEST(ConnectionProtocol, SequenceWindowOnReceipt)
{
  LineCapture lines;
  Endpoint b;
  // 32 ahead of the last received number is one too far and changes nothing; 31 is the largest
  // step accepted.
  b.receive(craft(0, 32, 0, ConnectionProtocol::DataPacket, 0));
  EXPECT_EQ(b.keepAlives, 0);
  EXPECT_EQ(b.getLastReceivedSequence(), 0u);

  ConnectionProtocol::smLogging = true;
  b.receive(craft(0, 31, 0, ConnectionProtocol::DataPacket, 0));
  ConnectionProtocol::smLogging = false;
  EXPECT_EQ(b.keepAlives, 1);
  EXPECT_EQ(b.getLastReceivedSequence(), 31u);
  // The jump from 0 to 31 reports the skipped numbers 1 to 30 as missing.
  EXPECT_TRUE(lines.contains("Not recv 1"));
  EXPECT_TRUE(lines.contains("Not recv 30"));
  EXPECT_FALSE(lines.contains("Not recv 31"));
  EXPECT_TRUE(lines.contains("Recv 31 DataPacket"));

  // Up to 511, then the wire value 0 is sequence 512.
  U32 sequence = 31;
  while (sequence < 511) {
    // Moves by the largest accepted step, through 496, and ends exactly on 511, the highest
    // nine-bit value.
    sequence = std::min<U32>(sequence + 31, 511);
    b.receive(craft(0, sequence, 0, ConnectionProtocol::DataPacket, 0));
  }
  b.receive(craft(0, 0, 0, ConnectionProtocol::DataPacket, 0));
  EXPECT_EQ(b.getLastReceivedSequence(), 512u);
}

TEST(ConnectionProtocol, DropsMalformedAndStaleHeaders)
{
  struct Case {
    const char *what;
    Packet packet;
  };
  // The crafted rows each break one rule of a header that would otherwise be accepted. The unsent
  // packet is number 1, acknowledged to an end that has sent nothing. The short one holds 16 of
  // the 25 header bits.
  const Case cases[] = {
      {"ack byte count 5", craft(0, 1, 0, 0, 5)},
      {"ack byte count 6", craft(0, 1, 0, 0, 6)},
      {"ack byte count 7", craft(0, 1, 0, 0, 7)},
      {"packet type 3", craft(0, 1, 0, 3, 0)},
      {"other connection", craft(1, 1, 0, 0, 0)},
      {"acknowledges an unsent packet", craft(0, 1, 1, 0, 1, 1)},
      {"cut short", Packet{0x05, 0x00}},
      {"empty", Packet{}},
  };
  for (const Case &c : cases) {
    // A new end for each row, so no row depends on what an earlier one left behind.
    Endpoint b;
    b.receive(c.packet);
    EXPECT_EQ(b.keepAlives, 0) << c.what;
    EXPECT_TRUE(b.receivedIds.empty()) << c.what;
    EXPECT_EQ(b.getLastReceivedSequence(), 0u) << c.what;
  }
}

TEST(ConnectionProtocol, PingIsAnsweredWithOneAck)
{
  Endpoint a, b;
  link(a, b);
  a.sendPingPacket();
  b.deliverAll();
  ASSERT_EQ(b.sent.size(), 1u);
  BitStream reply(b.sent[0].data(), S32(b.sent[0].size()));
  // Skips to the packet type, after the flag, the connect bit and the two nine-bit numbers.
  reply.readInt(20);
  EXPECT_EQ(reply.readInt(2), ConnectionProtocol::AckPacket);
  // Like pings, acks do not use up a sequence number.
  EXPECT_EQ(b.getLastSendSequence(), 0u);
  a.deliverAll();
  // The ack gets no answer of its own; otherwise the two ends would reply to each other without
  // end.
  EXPECT_TRUE(a.sent.size() == 1 && a.notifies.empty());
}

// A ping carrying the number of a lost data packet: the answer must not
// describe the ack mask against the older sequence.
TEST(ConnectionProtocol, AckAfterPingTellsTheTruth)
{
  Endpoint a, b;
  link(a, b);
  a.sendData(1);
  b.deliverAll();
  a.sendData(2);
  b.inbox.clear(); // lost
  // The ping carries sequence 2, so b learns that a second packet was sent although it never came.
  a.sendPingPacket();
  b.deliverAll();
  a.deliverAll();
  EXPECT_EQ(a.notifies, (std::vector<bool>{true, false}));

  // A data packet overtaken by the ping that carries its number was already
  // answered as missing; it stays missing even when that answer is lost.
  Endpoint c, d;
  link(c, d);
  c.sendData(7);
  c.sendPingPacket();
  // The ping now arrives before the data packet whose number it carries.
  std::swap(d.inbox[0], d.inbox[1]);
  d.deliverAll();
  EXPECT_TRUE(d.receivedIds.empty());
  // Loses the ack that reported the packet as missing, so c hears of it only through d's next data
  // packet.
  c.inbox.clear();
  d.sendData(0);
  c.deliverAll();
  EXPECT_EQ(c.notifies, (std::vector<bool>{false}));
}

TEST(ConnectionProtocol, NotifiesTellTheTruthUnderLoss)
{
  for (U32 seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    bool lossy = true;
    // Captures by reference, so clearing lossy below stops the loss on both ends at once.
    auto lose = [&] { return lossy && random() % 100 < 30; };
    Endpoint a, b;
    link(a, b);
    a.drop = lose;
    b.drop = lose;

    U32 nextId = 1;
    for (S32 round = 0; round < 3000; ++round) {
      // The last 100 rounds lose nothing, which lets outstanding packets be reported before the
      // final checks.
      if (round == 2900)
        lossy = false;
      for (Endpoint *e : {&a, &b}) {
        // Six in ten rolls send data while the window has room. A full window sends a ping
        // instead: its ack can free the window, where two full ends sending nothing would wait
        // forever.
        const U32 roll = random() % 10;
        if (roll < 6 && !e->windowFull())
          e->sendData(nextId++);
        else if (roll == 6 || e->windowFull())
          e->sendPingPacket();
      }
      // Either end may go first.
      if (random() % 2) {
        a.deliverAll();
        b.deliverAll();
      } else {
        b.deliverAll();
        a.deliverAll();
      }
    }
    SCOPED_TRACE(seed);
    expectTruthfulNotifies(a, b);
    expectTruthfulNotifies(b, a);
    // Everything but what is still in flight has been reported.
    EXPECT_GE(a.notifies.size() + 30, a.sentIds.size());
    EXPECT_GE(b.notifies.size() + 30, b.sentIds.size());
    // Each data packet is handed on at most once, in sending order.
    EXPECT_TRUE(std::is_sorted(b.receivedIds.begin(), b.receivedIds.end()));
    // is_sorted lets equal neighbours pass, so this rules out duplicates; together they show
    // strictly rising ids.
    EXPECT_EQ(std::adjacent_find(b.receivedIds.begin(), b.receivedIds.end()), b.receivedIds.end());
  }
}

TEST(ConnectionProtocol, StateRoundTrip)
{
  Endpoint a, b;
  link(a, b);
  // Both ends need the same number, or the connect bit makes each drop the other's packets.
  a.setProtocolConnectSequence(5);
  b.setProtocolConnectSequence(5);
  // 40 packets are more than the 32 entries in the saved state, so entries have been reused by the
  // time it is written.
  for (U32 i = 0; i < 40; ++i) {
    a.sendData(i);
    b.deliverAll();
    b.sendData(i);
    a.deliverAll();
  }
  U8 stateBytes[256];
  BitStream out(stateBytes, sizeof(stateBytes));
  a.writeState(&out);
  // 38 four-byte values and one more byte, 153 in all, which fits the 256-byte buffer.
  EXPECT_EQ(out.getPosition(), 32u * 4 + 6 * 4 + 1);

  Endpoint copy;
  BitStream in(stateBytes, S32(out.getPosition()));
  EXPECT_TRUE(copy.readState(&in));
  EXPECT_TRUE(copy.isProtocolEstablished());
  EXPECT_EQ(copy.getProtocolConnectSequence(), 5u);
  U8 again[256];
  BitStream out2(again, sizeof(again));
  copy.writeState(&out2);
  // Writing the copy out again must give the same bytes, which shows that readState restored each
  // value writeState stores.
  EXPECT_EQ(Packet(stateBytes, stateBytes + out.getPosition()), Packet(again, again + out2.getPosition()));
}

TEST(ConnectionProtocol, GarbageNeverCrashes)
{
  std::mt19937 random(99);
  Endpoint b;
  Endpoint a;
  link(b, a);
  for (S32 i = 0; i < 20000; ++i) {
    // 0 to 11 bytes, so empty packets and ones shorter than a header occur too.
    Packet junk(random() % 12);
    for (U8 &byte : junk)
      byte = U8(random());
    b.receive(junk);
    // Real packets are kept in flight so that random acks have something to match; the window
    // limit still applies.
    if (i % 7 == 0 && !b.windowFull())
      b.sendData(U32(i));
  }
  // Even made-up acks must not report more packets than were sent.
  EXPECT_LE(b.notifies.size(), b.sentIds.size());
}

TEST(ConnectionProtocol, ScriptSwitchesTheLog)
{
  LineCapture lines;
  // The function name is argument 0 and counts, hence the 2 below.
  const char *on[] = {"DNetSetLogging", "true"};
  Con::executeFunction(2, on);
  EXPECT_TRUE(ConnectionProtocol::smLogging);

  Endpoint a, b;
  link(a, b);
  a.sendData(1);
  a.sendPingPacket();
  b.deliverAll();
  a.deliverAll();
  const char *off[] = {"DNetSetLogging", "0"};
  Con::executeFunction(2, off);
  EXPECT_FALSE(ConnectionProtocol::smLogging);

  // The header lines show the sequence and then the type: 0 data, 1 ping, 2 ack. b has sent no
  // data, so its ack carries 0. Only the presence of the lines is checked, not their order.
  for (const char *line : {"build hdr 1 0", "build hdr 1 1", "send ping 1", "Recv 1 DataPacket", "Recv 1 PingPacket",
                           "build hdr 0 2", "send ack 0", "Recv 0 AckPacket", "Ack 1 1"})
    EXPECT_TRUE(lines.contains(line)) << line;
}
