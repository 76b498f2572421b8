/*
 * Tests NetEventQueue with pairs of endpoints that exchange packets in memory, and with event
 * sections written or read bit by bit. An endpoint's sendData has the queue fill a packet, keeps
 * the returned notes and puts the bytes in the peer's inbox; deliverAll feeds them to the
 * protocol, which calls back for arriving data and for the fate of packets sent earlier. Test
 * events record what happens to them in one global log, so each test clears it first. Checks for
 * leftover notes come after the scope that owns the queues, because the destructors release what
 * is still held.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "sim/connectionProtocol.h"
#include "sim/netEvent.h"

// ---- test events ---------------------------------------------------------------

struct EventLog {
  std::vector<S32> processed;                // ids, in processing order
  std::map<S32, std::vector<bool>> notified; // id -> notifyDelivered flags
  std::map<S32, S32> sourceIds;              // id -> source connection id seen
  // Counts both the events a test posts and the copies the receiving end creates.
  S32 destroyed = 0;
  void clear() { *this = EventLog(); }
};
// Both ends write here, so events of the two directions need ids that do not overlap.
static EventLog gLog;

// An event with an id and some padding, so that packets fill up.
class TestEvent : public NetEvent {
public:
  // Travels in 20 bits, so ids must stay below 1,048,576; the largest used here is 100,299.
  S32 mId = -1;
  // Travels in 8 bits, so at most 255. With the default 40 an event body takes 20 + 8 + 40 = 68
  // bits.
  S32 mPadBits = 40;
  ~TestEvent() override { gLog.destroyed++; }
  void write(NetConnection *c, BitStream *s) override { pack(c, s); }
  void pack(NetConnection *, BitStream *s) override
  {
    s->writeInt(mId, 20);
    s->writeInt(mPadBits, 8);
    for (S32 i = 0; i < mPadBits; ++i)
      s->writeFlag(i & 1);
  }
  // Has to read exactly the bits that pack wrote, or whatever follows in the packet is read from
  // the wrong place.
  void unpack(NetConnection *, BitStream *s) override
  {
    mId = s->readInt(20);
    mPadBits = s->readInt(8);
    for (S32 i = 0; i < mPadBits; ++i)
      s->readFlag();
  }
  void process(NetConnection *) override
  {
    gLog.processed.push_back(mId);
    gLog.sourceIds[mId] = getSourceConnectionId();
  }
  // Runs on the sending side. Flags are appended, not overwritten, so a second report for the same
  // event makes the vector too long and fails the comparison.
  void notifyDelivered(NetConnection *, bool delivered) override { gLog.notified[mId].push_back(delivered); }
};

// Sets no guarantee type and so relies on the default of NetEvent, which the tests expect to be
// guaranteed and ordered.
class OrderedTestEvent : public TestEvent {
public:
  typedef TestEvent Parent;
  DECLARE_CONOBJECT(OrderedTestEvent);
};
IMPLEMENT_CO_NETEVENT_V1(OrderedTestEvent);

class GuaranteedTestEvent : public TestEvent {
public:
  typedef TestEvent Parent;
  GuaranteedTestEvent() { mGuaranteeType = Guaranteed; }
  DECLARE_CONOBJECT(GuaranteedTestEvent);
};
IMPLEMENT_CO_NETEVENT_V1(GuaranteedTestEvent);

class UnguaranteedTestEvent : public TestEvent {
public:
  typedef TestEvent Parent;
  UnguaranteedTestEvent() { mGuaranteeType = Unguaranteed; }
  DECLARE_CONOBJECT(UnguaranteedTestEvent);
};
IMPLEMENT_CO_NETEVENT_V1(UnguaranteedTestEvent);

// May only travel from server to client.
class ServerToClientTestEvent : public UnguaranteedTestEvent {
public:
  typedef UnguaranteedTestEvent Parent;
  DECLARE_CONOBJECT(ServerToClientTestEvent);
};
// The direction comes from this registration macro alone; the class body sets nothing for it.
IMPLEMENT_CO_SERVEREVENT_V1(ServerToClientTestEvent);

// Claims more of the packet than there is.
class GreedyTestEvent : public UnguaranteedTestEvent {
public:
  typedef UnguaranteedTestEvent Parent;
  void unpack(NetConnection *, BitStream *s) override
  {
    // The test packet holding this event is no larger than 64 bytes, so a read of 512 must run
    // past its end. The bytes themselves are not used.
    U8 bytes[512];
    s->read(sizeof(bytes), bytes);
  }
  DECLARE_CONOBJECT(GreedyTestEvent);
};
IMPLEMENT_CO_NETEVENT_V1(GreedyTestEvent);

namespace {

// The caller hands the event over by posting it and does not delete it; the queue releases it even
// when it refuses the post.
template <class T> T *makeEvent(S32 id)
{
  T *event = new T;
  event->mId = id;
  return event;
}

typedef std::vector<U8> Packet;

// One end of a connection: the packet protocol, the event queue and a notify
// record (the event notes) per data packet in flight.
class Endpoint : public ConnectionProtocol {
public:
  explicit Endpoint(bool toServer, S32 id) : mToServer(toServer), mId(id) {}
  ~Endpoint() override
  {
    // As a connection going away: packets in flight are lost, then the
    // queues are released.
    while (!mInFlight.empty())
      handleNotify(false);
    mEvents.releaseEventQueues();
  }

  // There is no connection behind this queue, which works because the test events ignore their
  // connection argument.
  NetEventQueue mEvents{nullptr};
  Endpoint *peer = nullptr;
  // Asked once for each packet sent; true loses the packet without telling the sender.
  std::function<bool()> drop = [] { return false; };
  std::deque<Packet> inbox;
  std::vector<std::string> errors;
  S32 packetSize = 200;

  // Sends nothing and returns false while the window is full, so events stay queued for a later
  // call.
  bool sendData()
  {
    if (windowFull())
      return false;
    U8 buffer[4096];
    BitStream stream(buffer, packetSize, sizeof(buffer));
    writePacketHeader(&stream, DataPacket);
    EventNote *notes = nullptr;
    mEvents.writeEvents(&stream, NetClassGroupGame, &notes);
    // One entry for each data packet, even when it carried no events and the notes are null,
    // because handleNotify takes one entry off for each packet reported.
    mInFlight.push_back(notes);
    sendPacket(&stream);
    return true;
  }
  void sendPacket(BitStream *stream) override
  {
    // The bytes are copied because the stream writes into a buffer on the stack of sendData.
    if (peer && !drop())
      peer->inbox.emplace_back(stream->getBuffer(), stream->getBuffer() + stream->getPosition());
  }
  void deliverAll()
  {
    while (!inbox.empty()) {
      // The copy has to live as long as the stream, which reads from it directly, so it is taken
      // before the inbox entry is popped.
      Packet p = inbox.front();
      inbox.pop_front();
      BitStream stream(p.data(), S32(p.size()));
      processRawPacket(&stream);
    }
  }
  void keepAlive() override {}
  void handleConnectionEstablished() override {}
  void handleNotify(bool delivered) override
  {
    // Relies on packets being reported in the order they were sent: the oldest entry belongs to
    // this report.
    EventNote *notes = mInFlight.front();
    mInFlight.pop_front();
    if (delivered)
      mEvents.onEventsDelivered(notes);
    else
      mEvents.onEventsDropped(notes);
  }
  void handlePacket(BitStream *stream) override
  {
    // The last error is global, so a message left by an earlier packet would otherwise be counted
    // against this one.
    clearNetLastError();
    mEvents.readEvents(stream, NetClassGroupGame, mToServer, mId);
    if (getNetLastError()[0])
      errors.push_back(getNetLastError());
  }

private:
  bool mToServer;
  S32 mId;
  std::deque<EventNote *> mInFlight;
};

void link(Endpoint &a, Endpoint &b)
{
  a.peer = &b;
  b.peer = &a;
}

// Both ends send before either receives, so the packets cross. The server's answer to a packet of
// one round therefore travels in its packet of the next round.
void exchange(Endpoint &a, Endpoint &b)
{
  a.sendData();
  b.sendData();
  b.deliverAll();
  a.deliverAll();
}

std::vector<S32> range(S32 first, S32 count)
{
  std::vector<S32> out;
  for (S32 i = 0; i < count; ++i)
    out.push_back(first + i);
  return out;
}

} // namespace

// ---- delivery guarantees ---------------------------------------------------------

TEST(NetEvents, ThreeGuaranteesUnderThirtyPercentLoss)
{
  for (U32 seed : {11u, 12u, 13u}) {
    SCOPED_TRACE(seed);
    gLog.clear();
    size_t arrivedCount = 0;
    {
      // A fixed seed gives the same losses in each run, so a failure can be repeated.
      std::mt19937 random(seed);
      bool lossy = true;
      auto lose = [&] { return lossy && random() % 100 < 30; };
      Endpoint client(true, 1), server(false, 2);
      link(client, server);
      client.drop = lose;
      server.drop = lose;

      // One event of each kind is posted per round, so posting ends after 300 rounds. The number
      // must stay below 10,000, or the id ranges that tell the kinds apart would overlap.
      const S32 perKind = 300;
      S32 posted = 0;
      for (S32 round = 0; round < 4000; ++round) {
        if (posted < perKind) {
          // Client to server ids 0.., server to client ids 100000..
          ASSERT_TRUE(client.mEvents.postNetEvent(makeEvent<OrderedTestEvent>(posted)));
          ASSERT_TRUE(client.mEvents.postNetEvent(makeEvent<GuaranteedTestEvent>(10000 + posted)));
          ASSERT_TRUE(client.mEvents.postNetEvent(makeEvent<UnguaranteedTestEvent>(20000 + posted)));
          ASSERT_TRUE(server.mEvents.postNetEvent(makeEvent<OrderedTestEvent>(100000 + posted)));
          posted++;
        }
        // The last 200 rounds lose nothing, so that outstanding resends and reports can finish.
        // The checks for empty queues below depend on it.
        if (round == 3800)
          lossy = false;
        exchange(client, server);
      }
      EXPECT_TRUE(client.errors.empty());
      EXPECT_TRUE(server.errors.empty());
      EXPECT_TRUE(client.mEvents.isEmpty());
      EXPECT_TRUE(server.mEvents.isEmpty());

      std::vector<S32> ordered, guaranteed, unguaranteed, reverse;
      for (S32 id : gLog.processed) {
        if (id < 10000)
          ordered.push_back(id);
        else if (id < 20000)
          guaranteed.push_back(id);
        else if (id < 100000)
          unguaranteed.push_back(id);
        else
          reverse.push_back(id);
        // The source id is the one the receiving endpoint passes to readEvents. Event 20005 is
        // handled by the server and shows 2; event 100005 is handled by the client and shows 1.
        EXPECT_EQ(gLog.sourceIds[id], id < 100000 ? 2 : 1);
      }
      // Ordered: exactly once, in posting order, both ways.
      EXPECT_EQ(ordered, range(0, perKind));
      EXPECT_EQ(reverse, range(100000, perKind));
      // Guaranteed: exactly once.
      std::sort(guaranteed.begin(), guaranteed.end());
      // Guaranteed events may arrive in a different order than posted, hence the sort; a gap or a
      // duplicate would still show.
      EXPECT_EQ(guaranteed, range(10000, perKind));
      // Unguaranteed: at most once; some were lost.
      std::set<S32> arrived(unguaranteed.begin(), unguaranteed.end());
      EXPECT_EQ(arrived.size(), unguaranteed.size());
      EXPECT_LT(arrived.size(), size_t(perKind));
      arrivedCount = arrived.size();

      // Every event is reported once, and truthfully.
      for (S32 i = 0; i < perKind; ++i) {
        EXPECT_EQ(gLog.notified[i], std::vector<bool>{true}) << i;
        EXPECT_EQ(gLog.notified[10000 + i], std::vector<bool>{true}) << i;
        EXPECT_EQ(gLog.notified[100000 + i], std::vector<bool>{true}) << i;
        EXPECT_EQ(gLog.notified[20000 + i], std::vector<bool>{arrived.count(20000 + i) == 1}) << i;
      }
    }
    // Both endpoints are gone by now. If 210 unguaranteed events arrived, the count below has to
    // be 1200 + 900 + 210 = 2310.
    EXPECT_EQ(NetEventQueue::getNoteCount(), 0u);
    // Every event posted, and every event received.
    EXPECT_EQ(size_t(gLog.destroyed), 4 * 300 + 3 * 300 + arrivedCount);
  }
}

TEST(NetEvents, OrderedSequenceWireForm)
{
  gLog.clear();
  NetEventQueue queue(nullptr);
  queue.postNetEvent(makeEvent<OrderedTestEvent>(1));
  queue.postNetEvent(makeEvent<OrderedTestEvent>(2));
  U8 buffer[256] = {};
  BitStream out(buffer, sizeof(buffer));
  EventNote *notes = nullptr;
  queue.writeEvents(&out, NetClassGroupGame, &notes);

  // The width and value of a class id depend on which event classes are registered in the program,
  // so they are looked up and not written as numbers.
  const S32 idBits = S32(AbstractClassRep::getNetClassBitSize(NetClassGroupGame, NetClassTypeEvent));
  const S32 orderedId = OrderedTestEvent::getStaticClassRep()->getClassId(NetClassGroupGame);
  BitStream in(buffer, sizeof(buffer));
  EXPECT_FALSE(in.readFlag()); // no unordered events
  EXPECT_TRUE(in.readFlag());
  EXPECT_FALSE(in.readFlag()); // the first carries its sequence
  // The first sequence is 0. The second event carries none and is taken as the one after it, which
  // saves 7 bits.
  EXPECT_EQ(in.readInt(7), 0);
  EXPECT_EQ(in.readInt(idBits), orderedId);
  EXPECT_EQ(in.readInt(20), 1);
  EXPECT_EQ(in.readInt(8), 40);
  // These two reads skip the 40 padding bits.
  in.readInt(20);
  in.readInt(20);
  EXPECT_TRUE(in.readFlag());
  EXPECT_TRUE(in.readFlag()); // the next follows on
  EXPECT_EQ(in.readInt(idBits), orderedId);
  EXPECT_EQ(in.readInt(20), 2);
  EXPECT_EQ(in.readInt(8), 40);
  in.readInt(20);
  in.readInt(20);
  EXPECT_FALSE(in.readFlag());
  // Nothing may follow the closing flag. The whole section is 149 bits plus two class ids: 1 for
  // the unordered list, 77 and 70 for the events, and 1 to close.
  EXPECT_EQ(in.getBitPosition(), out.getBitPosition());

  // Handing the notes back as delivered confirms sequences 0 and 1, so the last delivered one is
  // 1.
  queue.onEventsDelivered(notes);
  EXPECT_EQ(queue.getLastDeliveredSequence(), 1);
}

TEST(NetEvents, AtMost126OrderedEventsAreUnconfirmed)
{
  gLog.clear();
  {
    Endpoint client(true, 1), server(false, 2);
    link(client, server);
    // One event more than may be unconfirmed. Each takes at least 70 bits, so a packet of 200
    // bytes holds at most 22 and the first 126 need six packets or more; the ten sends below leave
    // room for that.
    for (S32 i = 0; i < 127; ++i)
      client.mEvents.postNetEvent(makeEvent<OrderedTestEvent>(i));
    // The server answers nothing, so nothing is confirmed.
    for (S32 i = 0; i < 10; ++i)
      client.sendData();
    server.deliverAll();
    EXPECT_EQ(gLog.processed, range(0, 126));
    // Event 126 is still held back here, although there were packets left to carry it.
    EXPECT_FALSE(client.mEvents.isEmpty());

    // The server's packet carries the confirmation of what it received. That makes room on the
    // client, whose next packet takes the last event along.
    server.sendData();
    client.deliverAll();
    client.sendData();
    server.deliverAll();
    EXPECT_EQ(gLog.processed, range(0, 127));
  }
  EXPECT_EQ(NetEventQueue::getNoteCount(), 0u);
}

TEST(NetEvents, LaterOrderedEventsWaitForALostOne)
{
  gLog.clear();
  Endpoint client(true, 1), server(false, 2);
  link(client, server);
  client.mEvents.postNetEvent(makeEvent<OrderedTestEvent>(0));
  client.sendData();
  // Emptying the inbox loses exactly this packet, which the random drop could not promise.
  server.inbox.clear(); // lost
  client.mEvents.postNetEvent(makeEvent<OrderedTestEvent>(1));
  client.mEvents.postNetEvent(makeEvent<OrderedTestEvent>(2));
  client.sendData();
  server.deliverAll();
  // Events 1 and 2 have arrived but are held, as the server still expects sequence 0.
  EXPECT_TRUE(gLog.processed.empty());
  EXPECT_EQ(server.mEvents.getNextReceiveSequence(), 0);

  server.sendData();
  client.deliverAll(); // the loss is reported: event 0 goes out again
  EXPECT_TRUE(gLog.notified[1].empty()); // delivered, but waits for 0
  client.sendData();
  server.deliverAll();
  // The arrival of 0 releases the two events held behind it in the same delivery.
  EXPECT_EQ(gLog.processed, (std::vector<S32>{0, 1, 2}));
  // Event 0 counts as delivered only once the client hears of it, and the report for 1 waits for
  // that too.
  server.sendData();
  client.deliverAll();
  EXPECT_EQ(gLog.notified[0], std::vector<bool>{true});
  EXPECT_EQ(gLog.notified[1], std::vector<bool>{true});
  EXPECT_EQ(client.mEvents.getLastDeliveredSequence(), 2);
}

TEST(NetEvents, ReleaseReportsOnlyWhatArrived)
{
  gLog.clear();
  {
    Endpoint client(true, 1), server(false, 2);
    link(client, server);
    client.mEvents.postNetEvent(makeEvent<OrderedTestEvent>(0));
    client.sendData();
    server.inbox.clear(); // lost
    client.mEvents.postNetEvent(makeEvent<OrderedTestEvent>(1));
    client.sendData();
    server.deliverAll(); // event 1 waits for event 0 on the server
    server.sendData();
    client.deliverAll(); // 0 back in the send queue, 1 waits for confirmation of 0
    client.mEvents.postNetEvent(makeEvent<GuaranteedTestEvent>(5));
    client.mEvents.postNetEvent(makeEvent<UnguaranteedTestEvent>(6));
    // Event 1 has reached the server, but the sender keeps its original until 0 is confirmed as
    // well.
    EXPECT_EQ(gLog.destroyed, 0);
  }
  // The destructors have run and each queue has reported what it still held. Event 1 gets true
  // although it was never processed: the flag tells that the packet arrived, not that the event
  // ran.
  EXPECT_EQ(gLog.notified[0], std::vector<bool>{false});
  EXPECT_EQ(gLog.notified[1], std::vector<bool>{true});
  EXPECT_EQ(gLog.notified[5], std::vector<bool>{false});
  EXPECT_EQ(gLog.notified[6], std::vector<bool>{false});
  EXPECT_TRUE(gLog.processed.empty());
  // Four sent, and the received event 1 that never had its turn.
  EXPECT_EQ(gLog.destroyed, 5);
  EXPECT_EQ(NetEventQueue::getNoteCount(), 0u);
}

TEST(NetEvents, APostOnAQueueThatSendsNothingReleasesTheEvent)
{
  gLog.clear();
  NetEventQueue queue(nullptr);
  queue.setSendingEvents(false);
  // The event is destroyed inside the call, so a caller must not touch it after a post that
  // returns false.
  EXPECT_FALSE(queue.postNetEvent(makeEvent<OrderedTestEvent>(1)));
  EXPECT_EQ(gLog.destroyed, 1);
  EXPECT_TRUE(queue.isEmpty());
}

// ---- bad packets ------------------------------------------------------------------

TEST(NetEvents, EventOfTheWrongDirectionStopsThePacket)
{
  gLog.clear();
  Endpoint server(false, 2), client(true, 1);
  link(server, client);
  // A client sends a server-to-client event to its server.
  client.mEvents.postNetEvent(makeEvent<ServerToClientTestEvent>(1));
  // This event is valid by itself but shares the packet with the wrong one, and it must not be
  // processed either.
  client.mEvents.postNetEvent(makeEvent<GuaranteedTestEvent>(2));
  client.sendData();
  server.deliverAll();
  // The comparison is exact: this message has a capital P, while the one for malformed sections
  // below has a small one.
  EXPECT_EQ(server.errors, std::vector<std::string>{"Invalid Packet."});
  EXPECT_TRUE(gLog.processed.empty());

  // The same event from the server is fine.
  server.mEvents.postNetEvent(makeEvent<ServerToClientTestEvent>(3));
  server.sendData();
  client.deliverAll();
  EXPECT_TRUE(client.errors.empty());
  EXPECT_EQ(gLog.processed, std::vector<S32>{3});
}

TEST(NetEvents, MalformedSectionsAreInvalidPackets)
{
  const S32 idBits = S32(AbstractClassRep::getNetClassBitSize(NetClassGroupGame, NetClassTypeEvent));
  const S32 classCount = S32(AbstractClassRep::getNetClassCount(NetClassGroupGame, NetClassTypeEvent));
  const S32 orderedId = OrderedTestEvent::getStaticClassRep()->getClassId(NetClassGroupGame);
  // The first case needs an id that fits in the bits but belongs to no class. With 8 classes in 3
  // bits, for example, there would be none.
  ASSERT_LT(classCount, 1 << idBits);

  // Writes the class id and then the body that TestEvent::unpack reads, with a padding length of
  // 0.
  auto orderedEvent = [&](BitStream &s, S32 id) {
    s.writeInt(orderedId, idBits);
    s.writeInt(id, 20);
    s.writeInt(0, 8);
  };
  struct Case {
    const char *what;
    std::function<void(BitStream &)> write;
  };
  const Case cases[] = {
      {"class id out of range",
       [&](BitStream &s) {
         s.writeFlag(true);
         s.writeInt(classCount, idBits);
       }},
      {"section cut short",
       [&](BitStream &s) {
         s.writeFlag(false);
         s.writeFlag(true);
         s.writeFlag(false);
         // The three flags and these 5 bits fill exactly one byte, so no spare bits are left from
         // which the 7-bit sequence could be completed.
         s.writeInt(0, 5); // the packet ends inside the sequence
       }},
      {"body beyond the packet",
       [&](BitStream &s) {
         s.writeFlag(true);
         // The packet stops after the class id, so the body has nothing to read but the rest of
         // the last byte.
         s.writeInt(GreedyTestEvent::getStaticClassRep()->getClassId(NetClassGroupGame), idBits);
       }},
      {"one ordered sequence twice",
       [&](BitStream &s) {
         s.writeFlag(false);
         for (S32 i = 0; i < 2; ++i) {
           s.writeFlag(true);
           s.writeFlag(false);
           // A new queue expects sequence 0, so the first event with sequence 4 is held and not
           // processed. The second then meets it there under the same number.
           s.writeInt(4, 7);
           orderedEvent(s, 40 + i);
         }
         s.writeFlag(false);
       }},
  };
  for (const Case &c : cases) {
    gLog.clear();
    {
      NetEventQueue queue(nullptr);
      U8 buffer[64] = {};
      BitStream out(buffer, sizeof(buffer));
      c.write(out);
      // Limits reading to the bytes the case wrote; over the whole 64-byte buffer the cut-short
      // cases would go on into zeros.
      BitStream in(buffer, S32(out.getPosition()));
      clearNetLastError();
      // Reads as the server end does, with false for the direction.
      queue.readEvents(&in, NetClassGroupGame, false, 7);
      EXPECT_STREQ(getNetLastError(), "Invalid packet.") << c.what;
      EXPECT_TRUE(gLog.processed.empty()) << c.what;
    }
    // Checked after the queue is gone, so an event still held from the duplicate case must have
    // been released with it.
    EXPECT_EQ(NetEventQueue::getNoteCount(), 0u) << c.what;
  }
  // The last error is global and would otherwise carry over into later tests.
  clearNetLastError();
}
