/*
 * Runs connections against each other inside one process and checks event delivery, rate
 * agreement, loss reports, time-outs and deletion from script. Most tests make a client and server
 * end with makeLocalPair, post probe events or change the rate preferences, and then move packets
 * by hand with sendNow or by letting simulated time pass with tick. Probe events record in gProbes
 * what the receiving end processed and what the sending end was told about delivery. That log and
 * the rate preferences are global, so the fixture clears the first and RatePrefs restores the
 * second. The ping test uses a real UDP socket, because the ends of a local pair do not time out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "netConnectionTestUtil.h"
#include "netTestUtil.h"
#include "platform/platform.h"

namespace {

// What the probe events saw, by receiving side.
struct ProbeLog {
  // Filled by the end that reads the event, while notified is filled by the end that sent it;
  // comparing the two shows whether the sender was told the truth.
  std::vector<S32> atServer, atClient;       // ids, in processing order
  // A vector and not a single flag, so that a second notification for the same event shows up as
  // an extra element.
  std::map<S32, std::vector<bool>> notified; // id -> notifyDelivered flags
  void clear() { *this = ProbeLog(); }
};
ProbeLog gProbes;

} // namespace

// Carries one id across the wire and logs it. The guarantee is left to the subclasses, since it is
// fixed by the constructor and the reading end builds the event from its class.
class ProbeEvent : public NetEvent {
public:
  S32 mId = -1;
  void write(NetConnection *c, BitStream *s) override { pack(c, s); }
  // The largest id used here is 120149 (server side, unguaranteed, round 149), well within 24
  // bits. Reading must use the same width.
  void pack(NetConnection *, BitStream *s) override { s->writeInt(mId, 24); }
  void unpack(NetConnection *, BitStream *s) override { mId = s->readInt(24); }
  // Runs on the reading end: if that end's connection leads to a server, the reader is the client.
  void process(NetConnection *c) override { (c->isConnectionToServer() ? gProbes.atClient : gProbes.atServer).push_back(mId); }
  void notifyDelivered(NetConnection *, bool delivered) override { gProbes.notified[mId].push_back(delivered); }
};

// Makes a probe class that differs from its siblings in name and guarantee alone. Each needs its
// own class registration, hence a macro and not a constructor argument. The last line has no
// semicolon; the use supplies it.
#define KV_PROBE_EVENT(name, guarantee)                   \
  class name : public ProbeEvent {                        \
  public:                                                 \
    typedef ProbeEvent Parent;                            \
    name() { mGuaranteeType = guarantee; }                \
    DECLARE_CONOBJECT(name);                              \
  };                                                      \
  IMPLEMENT_CO_NETEVENT_V1(name)

KV_PROBE_EVENT(OrderedProbeEvent, NetEvent::GuaranteedOrdered);
KV_PROBE_EVENT(GuaranteedProbeEvent, NetEvent::Guaranteed);
KV_PROBE_EVENT(UnguaranteedProbeEvent, NetEvent::Unguaranteed);

namespace {

// The caller posts the result at once and does not delete it.
template <class T> T *probe(S32 id)
{
  T *event = new T;
  event->mId = id;
  return event;
}

// The rate preferences back at their defaults when a test ends.
struct RatePrefs {
  // A destructor, so that the defaults come back even when a failed ASSERT leaves the test early;
  // otherwise later tests would compute their rates from the changed values.
  ~RatePrefs()
  {
    Con::setIntVariable("pref::Net::PacketRateToServer", 32);
    Con::setIntVariable("pref::Net::PacketRateToClient", 10);
    Con::setIntVariable("pref::Net::PacketSize", 200);
  }
};

class NetConnectionTest : public NetSimTest {
protected:
  void SetUp() override
  {
    NetSimTest::SetUp();
    // Drops what an earlier test logged, as ids are reused between tests.
    gProbes.clear();
  }
};

} // namespace

// ---- the in-process pair ------------------------------------------------------------------

TEST_F(NetConnectionTest, LocalPairIsEstablishedBothWays)
{
  TestConnection *client = makeLocalPair();
  NetConnection *server = client->getRemoteConnection();
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->getRemoteConnection(), client);
  EXPECT_TRUE(client->isEstablished() && server->isEstablished());
  EXPECT_TRUE(client->isConnectionToServer());
  EXPECT_TRUE(server->isLocalClientConnection());
  EXPECT_EQ(NetConnection::getLocalClientConnection(), server);
  EXPECT_EQ(Sim::findObject("LocalClientConnection"), static_cast<SimObject *>(server));
  EXPECT_EQ(NetConnection::getConnectionToServer(), client);
  EXPECT_EQ(server->getGroup(), Sim::getClientGroup());
  // The order matters too: the client end is told of the connection before the server end.
  EXPECT_EQ(TestConnection::log, (std::vector<std::string>{"established client", "established server"}));
  EXPECT_EQ(callMethod(client, {"getAddress"}), "local");
}

TEST_F(NetConnectionTest, ConnectLocalOfAClassThatMayNotBeCreatedRemotelyDeletesTheCaller)
{
  NetConnection *plain = make<NetConnection>();
  // The id is taken first, because the failing connectLocal deletes the object and the pointer may
  // not be used afterwards.
  const SimObjectId id = plain->getId();
  EXPECT_EQ(callMethod(plain, {"connectLocal"}), "Unknown Error");
  EXPECT_EQ(Sim::findObjectById(id), nullptr);
  EXPECT_EQ(NetConnection::getConnectionList(), nullptr);
}

TEST_F(NetConnectionTest, EventsOfAllThreeGuaranteesUnderThirtyPercentLoss)
{
  TestConnection *client = makeLocalPair();
  NetConnection *server = client->getRemoteConnection();
  // Both directions lose packets, so acknowledgements get lost as well as events.
  client->setSimulatedNetParams(0.3f, 0);
  server->setSimulatedNetParams(0.3f, 0);

  // Client ids: ordered 0.., guaranteed 10000.., unguaranteed 20000..; the
  // server's are the same plus 100000.
  const S32 rounds = 150;
  for (S32 r = 0; r < rounds; ++r) {
    for (S32 side = 0; side < 2; ++side) {
      // The cast gives both arms of the conditional the same pointer type.
      NetConnection *from = side ? server : static_cast<NetConnection *>(client);
      const S32 base = side ? 100000 : 0;
      EXPECT_TRUE(from->postNetEvent(probe<OrderedProbeEvent>(base + r)));
      EXPECT_TRUE(from->postNetEvent(probe<GuaranteedProbeEvent>(base + 10000 + r)));
      EXPECT_TRUE(from->postNetEvent(probe<UnguaranteedProbeEvent>(base + 20000 + r)));
    }
    tick();
  }
  // Three events from each of two sides in 150 rounds: 900 distinct ids. An id enters the map when
  // its sender is notified, so reaching this size means the fate of each event is known and the
  // checks below can run.
  const size_t total = size_t(rounds) * 6;
  ASSERT_TRUE(tickUntil([&] { return gProbes.notified.size() == total; }, 20000));

  for (S32 side = 0; side < 2; ++side) {
    // What the client received was sent by the server, so side 1 goes with the base 100000.
    const std::vector<S32> &received = side ? gProbes.atClient : gProbes.atServer;
    const S32 base = side ? 100000 : 0;
    std::vector<S32> ordered, guaranteed, unguaranteed;
    for (S32 id : received) {
      // Server id 110007, for example: less the base it is 10007, so its kind is 1 (guaranteed)
      // and its round is 7.
      const S32 kind = (id - base) / 10000;
      (kind == 0 ? ordered : kind == 1 ? guaranteed : unguaranteed).push_back(id - base - kind * 10000);
    }
    std::vector<S32> all(rounds);
    for (S32 r = 0; r < rounds; ++r)
      all[r] = r;
    // Compared before any sorting, since here the order of arrival is itself under test.
    EXPECT_EQ(ordered, all) << "guaranteed ordered: exactly once, in order";
    std::sort(guaranteed.begin(), guaranteed.end());
    EXPECT_EQ(guaranteed, all) << "guaranteed: exactly once";
    std::sort(unguaranteed.begin(), unguaranteed.end());
    // Equal neighbours in the sorted list would be an event processed twice.
    EXPECT_EQ(std::adjacent_find(unguaranteed.begin(), unguaranteed.end()), unguaranteed.end());
    EXPECT_LT(unguaranteed.size(), size_t(rounds)) << "some unguaranteed events go with their packets";
    // At 30 percent loss about 105 of 150 should arrive; the bound of 50 leaves wide room for
    // chance.
    EXPECT_GT(unguaranteed.size(), size_t(rounds) / 3);

    // notifyDelivered tells each sender the truth, once per event.
    for (S32 r = 0; r < rounds; ++r) {
      for (S32 kind = 0; kind < 3; ++kind) {
        const S32 id = base + kind * 10000 + r;
        // The two guaranteed kinds must have arrived. For the third, the search relies on the list
        // having been sorted above.
        const bool arrived =
            kind < 2 || std::binary_search(unguaranteed.begin(), unguaranteed.end(), r);
        // An id that was never notified gives an empty vector here, and one notified twice gives
        // two flags; both fail.
        EXPECT_EQ(gProbes.notified[id], std::vector<bool>{arrived}) << "event " << id;
      }
    }
  }
  client->deleteObject();
  EXPECT_EQ(NetEventQueue::getNoteCount(), 0u);
}

TEST_F(NetConnectionTest, SimulatedLatencyHoldsPacketsBack)
{
  TestConnection *client = makeLocalPair();
  client->setSimulatedNetParams(0.0f, 200);
  client->postNetEvent(probe<OrderedProbeEvent>(7));
  client->sendNow();
  EXPECT_TRUE(gProbes.atServer.empty());
  // One millisecond short of the 200 set above, so the packet must still be held; the next step
  // reaches 200 exactly.
  Sim::advanceTime(199);
  EXPECT_TRUE(gProbes.atServer.empty());
  Sim::advanceTime(1);
  EXPECT_EQ(gProbes.atServer, std::vector<S32>{7});
}

// ---- rates ---------------------------------------------------------------------------------

TEST_F(NetConnectionTest, RatePreferencesAreClampedInPlace)
{
  RatePrefs restore;
  struct Case {
    const char *name;
    S32 value, expected;
  };
  // Together the rows pin the ranges 8 to 32 packets a second to the server, 1 to 32 to the
  // client, and 100 to 450 bytes. The value is corrected in the variable itself, so script sees
  // the clamped number.
  const Case cases[] = {
      {"pref::Net::PacketRateToServer", 40, 32}, {"pref::Net::PacketRateToServer", 5, 8},
      {"pref::Net::PacketRateToClient", 0, 1},   {"pref::Net::PacketRateToClient", 33, 32},
      {"pref::Net::PacketSize", 50, 100},        {"pref::Net::PacketSize", 500, 450},
      {"pref::Net::PacketSize", 300, 300},
  };
  NetConnection *connection = make<NetConnection>();
  for (const Case &c : cases) {
    Con::setIntVariable(c.name, c.value);
    callMethod(connection, {"checkMaxRate"});
    EXPECT_EQ(Con::getIntVariable(c.name), c.expected) << c.name << " " << c.value;
  }
  // The loop left 32 and 300 behind, so the known values are set again before the computed rate is
  // checked.
  Con::setIntVariable("pref::Net::PacketRateToClient", 10);
  Con::setIntVariable("pref::Net::PacketSize", 200);
  connection->checkMaxRate();
  // The delay is 1024 divided by the packets per second, rounded down: 1024 / 10 = 102.
  EXPECT_EQ(connection->getMaxRate().updateDelay, 102u);
  EXPECT_EQ(connection->getMaxRate().packetSize, 200u);
}

TEST_F(NetConnectionTest, EachSideSendsAtItsRate)
{
  TestConnection *client = makeLocalPair();
  NetConnection *server = client->getRemoteConnection();
  // Lateness carried over (up to a second) is caught up first.
  tick(64);
  const U32 clientStart = client->getLastSendSequence(), serverStart = server->getLastSendSequence();
  tick(32); // 1024 ms
  EXPECT_EQ(client->getLastSendSequence() - clientStart, 32u);
  // At 102 ms a packet, 1024 ms hold about ten; where the window starts within a delay can shift
  // that by one.
  const U32 serverSent = server->getLastSendSequence() - serverStart;
  EXPECT_GE(serverSent, 9u);
  EXPECT_LE(serverSent, 11u);
}

TEST_F(NetConnectionTest, APeersRateIsHeldToOurOwnLimits)
{
  struct Case {
    U32 delay, size;
    U32 expectedDelay, expectedSize;
  };
  // The client accepts packets every 102 ms of at most 200 bytes.
  const Case cases[] = {
      {0, 1023, 102, 200}, // as fast and as large as the wire allows
      {1023, 0, 1023, 100}, // size 0 would mean the whole packet buffer
      {150, 150, 150, 150}, // within the limits: taken as it is
  };
  TestConnection *client = makeLocalPair();
  TestConnection *server = static_cast<TestConnection *>(client->getRemoteConnection());
  for (const Case &c : cases) {
    // The forged rate goes out with the next packet, and the client must settle on the longer
    // delay and the smaller size, with a floor of 100 bytes.
    server->forgeCurrentRate(c.delay, c.size);
    server->sendNow();
    EXPECT_EQ(client->getCurrentRate().updateDelay, c.expectedDelay) << c.delay;
    EXPECT_EQ(client->getCurrentRate().packetSize, c.expectedSize) << c.size;
  }
}

TEST_F(NetConnectionTest, PeersAgreeOnTheSlowerOfTheirMaximumRates)
{
  RatePrefs restore;
  // The server would take packets every 32 ms of up to 450 bytes, the client
  // every 51 ms of up to 300.
  Con::setIntVariable("pref::Net::PacketRateToClient", 32);
  Con::setIntVariable("pref::Net::PacketSize", 450);
  TestConnection *client = makeLocalPair();
  NetConnection *server = client->getRemoteConnection();
  // Both ends read the same global preferences, so the server end must already have taken its
  // limits when they change. After this, checkMaxRate is called for the client alone.
  Con::setIntVariable("pref::Net::PacketRateToClient", 20);
  Con::setIntVariable("pref::Net::PacketSize", 300);
  client->checkMaxRate();
  tick(10);
  for (NetConnection *end : {server, static_cast<NetConnection *>(client)}) {
    // The longer of 32 and 51 ms (1024 / 20) and the smaller of 450 and 300 bytes, the same on
    // both ends.
    EXPECT_EQ(end->getCurrentRate().updateDelay, 51u);
    EXPECT_EQ(end->getCurrentRate().packetSize, 300u);
  }
}

TEST_F(NetConnectionTest, LostRateFieldsAreSentAgain)
{
  RatePrefs restore;
  TestConnection *client = makeLocalPair();
  TestConnection *server = static_cast<TestConnection *>(client->getRemoteConnection());
  Con::setIntVariable("pref::Net::PacketRateToClient", 5);
  client->checkMaxRate();
  ASSERT_TRUE(client->maxRateChanged());

  client->setSimulatedNetParams(1.0f, 0);
  client->sendNow(); // carries the maximum rate, and is lost
  // Sending clears the mark at once, before anyone knows whether the packet arrived.
  EXPECT_FALSE(client->maxRateChanged());
  client->setSimulatedNetParams(0.0f, 0);
  // The mark is clear, so this packet does not repeat the rate; it is there to give the server
  // something to acknowledge, which exposes the gap.
  client->sendNow();
  server->sendNow(); // acknowledges the second, reports the first lost
  EXPECT_TRUE(client->maxRateChanged());
  // The loss report set the mark again, so this packet carries the rate: 1024 / 5 = 204 ms.
  client->sendNow();
  EXPECT_EQ(server->getCurrentRate().updateDelay, 1024u / 5);
}

TEST_F(NetConnectionTest, EveryLostPacketIsReportedOnceAPacketGetsThrough)
{
  TestConnection *client = makeLocalPair();
  TestConnection *server = static_cast<TestConnection *>(client->getRemoteConnection());
  client->setSimulatedNetParams(1.0f, 0);
  for (S32 i = 0; i < 10; ++i) {
    // One event for each packet, so ten lost packets must give ten separate reports.
    client->postNetEvent(probe<UnguaranteedProbeEvent>(i));
    client->sendNow();
  }
  EXPECT_EQ(client->notifyQueueLength(), 10u);
  EXPECT_TRUE(gProbes.atServer.empty());
  client->setSimulatedNetParams(0.0f, 0);
  client->sendNow();
  server->sendNow();
  // The server's answer settles the ten lost packets and the eleventh, which arrived, so no record
  // remains.
  EXPECT_EQ(client->notifyQueueLength(), 0u);
  for (S32 i = 0; i < 10; ++i)
    EXPECT_EQ(gProbes.notified[i], std::vector<bool>{false}) << i;
}

// ---- time-outs -----------------------------------------------------------------------------

namespace {

// A UDP socket on the loopback address that counts what reaches it.
class DatagramCounter {
public:
  DatagramCounter()
  {
    // The zeroed port in the address lets the system choose a free one, which getsockname then
    // reads back.
    mSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(mSocket, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(mSocket, reinterpret_cast<sockaddr *>(&a), &len);
    mPort = ntohs(a.sin_port);
  }
  ~DatagramCounter() { ::close(mSocket); }
  U16 port() const { return mPort; }
  // Waits up to a second for each datagram while fewer than expected came.
  S32 count(S32 expected)
  {
    for (;;) {
      pollfd p{mSocket, POLLIN, 0};
      // Once the expected number is in, the wait drops to zero but reading goes on, so surplus
      // datagrams already queued are counted too. A result below the expected one costs a second
      // of waiting.
      if (::poll(&p, 1, mCount < expected ? 1000 : 0) <= 0)
        return mCount;
      U8 buffer[2048];
      if (::recv(mSocket, buffer, sizeof(buffer), 0) > 0)
        mCount++;
    }
  }

private:
  int mSocket;
  U16 mPort;
  S32 mCount = 0;
};

} // namespace

TEST_F(NetConnectionTest, ASilentNetworkConnectionIsPingedFifteenTimesThenTimedOut)
{
  ASSERT_TRUE(Net::openPort(0));
  DatagramCounter peer;
  TestConnection *connection = make<TestConnection>();
  NetAddress address;
  ASSERT_TRUE(Net::stringToAddress(("127.0.0.1:" + std::to_string(peer.port())).c_str(), &address));
  // Sets up by hand what a handshake would have done: an address, the network flag and the
  // established state. Nobody answers at the other end.
  connection->setNetAddress(&address);
  connection->setNetworkConnection(true);
  connection->setEstablished();
  // Turns null when the time-out deletes the connection, which ends the loop below.
  SimObjectPtr<NetConnection> alive = connection;

  const U32 start = Platform::getVirtualMilliseconds();
  U32 firstPing = 0;
  // The clock is virtual, so the 200 seconds cost little real time; they are a bound in case no
  // time-out comes.
  while (alive && Platform::getVirtualMilliseconds() - start < 200000) {
    Platform::advanceTime(100);
    mNet->checkTimeouts();
    if (!firstPing && alive && connection->pingsSent() > 0)
      firstPing = Platform::getVirtualMilliseconds() - start;
  }
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(TestConnection::logged("timed out"));
  // The pings waited in the socket's queue during the loop, so they can be counted now that the
  // connection is gone.
  EXPECT_EQ(peer.count(15), 15);
  // Checks run every 1.5 s: the first ping follows 4.5 s of silence within one.
  EXPECT_GT(firstPing, 4500u);
  // The 1600 is the 1500 ms between checks plus one 100 ms step of the loop.
  EXPECT_LE(firstPing, 4500u + 1600u);
}

TEST_F(NetConnectionTest, TheEndsOfALocalPairNeverTimeOut)
{
  TestConnection *client = makeLocalPair();
  SimObjectPtr<NetConnection> server = client->getRemoteConnection();
  // 1000 steps of 200 ms are 200 seconds, the bound within which the silent network connection
  // above had to time out.
  for (S32 i = 0; i < 1000; ++i) {
    Platform::advanceTime(200);
    mNet->checkTimeouts();
  }
  EXPECT_FALSE(server.isNull());
  EXPECT_FALSE(TestConnection::logged("timed out"));
}

// ---- script methods ----------------------------------------------------------------------

TEST_F(NetConnectionTest, GhostLookupsOutsideTheIndexRangeGiveZero)
{
  TestConnection *client = makeLocalPair();
  NetConnection *server = client->getRemoteConnection();
  for (const char *index : {"-1", "4096", "0"}) {
    EXPECT_EQ(callMethod(client, {"resolveGhostID", index}), "0") << index;
    EXPECT_EQ(callMethod(server, {"resolveObjectFromGhostIndex", index}), "0") << index;
  }
  LineCapture lines;
  EXPECT_EQ(callMethod(server, {"getGhostID", "NoSuchObject"}), "-1");
  EXPECT_TRUE(lines.contains("NetConnection::serverToGhostID - could not find specified object"));
}

TEST_F(NetConnectionTest, ConnectWithABadAddressChangesNothing)
{
  TestConnection *connection = make<TestConnection>();
  LineCapture lines;
  callMethod(connection, {"connect", "ipx:nonsense"});
  EXPECT_TRUE(lines.contains("NetConnection::connect: invalid address - ipx:nonsense"));
  // A refused address must leave nothing pending, and the connection itself survives to be looked
  // at.
  EXPECT_EQ(mNet->getPendingCount(), 0u);
  EXPECT_EQ(connection->getConnectionState(), U32(NetConnection::NotConnected));
}

// ---- script callbacks that delete a connection -------------------------------------------

// A script run by an event of a packet (a chunk's progress, the ghost-always
// count, a remote command) deletes the connection reading it, or its
// in-process peer whose send is under way: a deleted reader reads none of the
// packet's later events (a reader whose peer went reads on), a deleted peer
// sends nothing more, and the deleted end goes by the next sim advance.
TEST_F(NetConnectionTest, AConnectionAScriptDeletesWhileItReadsAPacketReadsNoMoreAndGoesAfterIt)
{
  // The victim is named by a global holding its id, so the same functions serve both ends. The
  // calls counter tells how many events of the packet were run.
  Con::evaluate("function onFileChunkReceived(%name, %at, %size) { $calls++; $victim.delete(); }"
                "function onGhostAlwaysStarted(%count) { $calls++; $victim.delete(); }"
                "function clientCmdVictimCmd() { $calls++; $victim.delete(); }");
  // The tagged string completes the function name: the command VictimCmd reaches
  // clientCmdVictimCmd.
  const std::string command = callFunction({"addTaggedString", "VictimCmd"});
  enum Kind { Chunk, GhostAlwaysCount, RemoteCommand };
  struct Case {
    Kind kind;
    bool peer; // the server end goes, not the client end
  };
  const Case cases[] = {{Chunk, false},        {Chunk, true},         {GhostAlwaysCount, false},
                        {GhostAlwaysCount, true}, {RemoteCommand, false}, {RemoteCommand, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.peer ? " peer" : " self"));
    // Watched pointers, since either end may be gone by the end of a case.
    SimObjectPtr<TestConnection> client = makeLocalPair();
    SimObjectPtr<NetConnection> server = client->getRemoteConnection();
    Con::setIntVariable("calls", 0);
    Con::setIntVariable("victim", S32(c.peer ? server->getId() : client->getId()));
    const U8 bytes[63] = {};
    switch (c.kind) {
    case Chunk:
      client->addMissingFile("data/victim.bin");
      // Three chunks of 63 bytes are 189 of the 500 announced, so the download is still under way
      // at each chunk.
      server->postNetEvent(new ConnectionMessageEvent(NetConnection::FileDownloadSizeMessage, 500, 0));
      for (int i = 0; i < 3; ++i)
        server->postNetEvent(new FileChunkEvent(bytes, 63));
      break;
    case GhostAlwaysCount:
      for (int i = 0; i < 3; ++i)
        server->postNetEvent(new ConnectionMessageEvent(NetConnection::GhostAlwaysStarting, 0, 7));
      break;
    case RemoteCommand:
      for (int i = 0; i < 3; ++i)
        callFunction({"commandToClient", std::to_string(server->getId()), command});
      break;
    }
    server->checkPacketSend(true);
    // A deleted reader stops after its first event. With the peer deleted the reader goes on
    // through the three events already in the packet.
    const S32 calls = c.peer ? 3 : 1;
    EXPECT_EQ(Con::getIntVariable("calls"), calls);
    // The deletion is put off: the object must still exist here, because the code sending or
    // reading the packet is using it. Both arms are wrapped in the same pointer type for the
    // conditional.
    EXPECT_FALSE((c.peer ? SimObjectPtr<NetConnection>(server) : SimObjectPtr<NetConnection>(client)).isNull())
        << "deleted inside its own packet";
    tick();
    // Had the deleted end read or sent again during the tick, the counter would have moved.
    EXPECT_EQ(Con::getIntVariable("calls"), calls) << "the deleted end ran on";
    if (c.peer)
      EXPECT_TRUE(server.isNull());
    else
      EXPECT_TRUE(client.isNull());
    // Clears away the surviving end before the next case. The server is tested after the client's
    // deletion, as that may have taken it along.
    if (client)
      client->deleteObject();
    if (server)
      server->deleteObject();
  }
}
