// The handshake in one process: the test plays the peer, handing its packets
// to the net interface and reading the answers from a UDP socket of its own.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "netConnectionTestUtil.h"
#include "netTestUtil.h"
#include "platform/platform.h"

// Counts its constructions: a class a peer may name but that is no connection.
class ConstructionProbe : public SimObject {
public:
  typedef SimObject Parent;
  DECLARE_CONOBJECT(ConstructionProbe);
  // Counting in the constructor catches even an object that is made and thrown away at once when
  // its class is refused.
  ConstructionProbe() { smCount++; }
  static S32 smCount;
};
IMPLEMENT_CONOBJECT(ConstructionProbe);
S32 ConstructionProbe::smCount = 0;

namespace {

typedef std::vector<U8> Packet;

// One handshake packet from its fields.
class PacketWriter {
public:
  PacketWriter() : mStream(mBuffer, sizeof(mBuffer)) {}
  PacketWriter &u8(U8 v)
  {
    mStream.write(v);
    return *this;
  }
  PacketWriter &u32(U32 v)
  {
    mStream.write(v);
    return *this;
  }
  PacketWriter &text(const char *t)
  {
    mStream.writeString(t);
    return *this;
  }
  Packet bytes() { return Packet(mBuffer, mBuffer + mStream.getPosition()); }

private:
  // Declared before the stream, because members are initialised in this order and the stream is
  // given the buffer's address.
  U8 mBuffer[512] = {};
  BitStream mStream;
};

struct Reply {
  Packet bytes;
  // An empty reply, as after a time-out, gives 0 and does not read past the end.
  U8 type() const { return bytes.empty() ? 0 : bytes[0]; }
  // Words follow the type byte, so word 1 lies in bytes 5 to 8 and needs a packet of at least 9
  // bytes; a shorter one gives 0. Copied bytewise, since the offsets are not aligned.
  U32 word(U32 index) const
  {
    U32 v = 0;
    if (bytes.size() >= 1 + 4 * (index + 1))
      dMemcpy(&v, &bytes[1 + 4 * index], 4);
    return v;
  }
  // Reads the string behind the type byte and the given number of words. A reject has one word
  // before its text, a connect request has five: the sequence and four challenge words, so its
  // text starts at byte 21.
  std::string text(U32 afterWords) const
  {
    // The stream takes a buffer it may write to, so it works on a copy and the reply stays
    // unchanged.
    Packet copy = bytes;
    BitStream stream(copy.data(), S32(copy.size()));
    stream.setPosition(1 + 4 * afterWords);
    char out[256];
    stream.readString(out);
    return out;
  }
};

class HandshakeTest : public NetSimTest {
protected:
  void SetUp() override
  {
    NetSimTest::SetUp();
    // Port 0 lets the system choose a free port, so test runs side by side do not collide. The
    // peer's socket below gets its port the same way.
    ASSERT_TRUE(Net::openPort(0));
    mSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(mSocket, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
    // The port is known only after the bind, so it is read back here. It becomes part of mPeer,
    // the address the interface sends its answers to.
    socklen_t len = sizeof(a);
    ::getsockname(mSocket, reinterpret_cast<sockaddr *>(&a), &len);
    ASSERT_TRUE(Net::stringToAddress(("127.0.0.1:" + std::to_string(ntohs(a.sin_port))).c_str(), &mPeer));
    ConstructionProbe::smCount = 0;
  }
  void TearDown() override
  {
    ::close(mSocket);
    // The setting is global and would outlast a test that turned it off, so it is restored even
    // when that test failed halfway.
    callFunction({"allowConnections", "1"});
    NetSimTest::TearDown();
  }

  // Hands the packet straight to the interface as if it had come from mPeer. The handling is
  // finished on return, so state can be checked at once; the answers alone go through the socket.
  void deliver(const Packet &packet) { mNet->processPacket(&mPeer, packet.data(), U32(packet.size())); }

  // The next datagram the interface sent to the peer, waiting up to two
  // seconds; empty when none came.
  Reply receive()
  {
    Reply reply;
    pollfd p{mSocket, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0)
      return reply;
    U8 buffer[2048];
    const ssize_t n = ::recv(mSocket, buffer, sizeof(buffer), 0);
    if (n > 0)
      reply.bytes.assign(buffer, buffer + n);
    return reply;
  }

  // Lays out the fields in the order the interface reads them: type, sequence, challenge, class
  // name, class group and checksum. The checksum defaults to the right one, so a test can pass a
  // wrong one on purpose.
  Packet connectRequest(U32 sequence, const U32 challenge[4], const char *className,
                        U32 checksum = getNetClassChecksum(NetClassGroupGame))
  {
    PacketWriter w;
    w.u8(NetInterface::ConnectRequest).u32(sequence);
    for (U32 i = 0; i < 4; ++i)
      w.u32(challenge[i]);
    return w.text(className).u32(NetClassGroupGame).u32(checksum).bytes();
  }

  // A challenge request and the connect request that answers it.
  Packet requestFor(U32 sequence, const char *className = "TestConnection")
  {
    // The challenge depends on the interface's secret, so it has to be fetched and cannot be made
    // up. Reading the response here also clears it off the socket, so the next receive sees the
    // answer to the connect request.
    deliver(PacketWriter().u8(NetInterface::ConnectChallengeRequest).u32(sequence).bytes());
    const Reply r = receive();
    EXPECT_EQ(r.type(), NetInterface::ConnectChallengeResponse);
    EXPECT_EQ(r.word(0), sequence);
    const U32 challenge[4] = {r.word(1), r.word(2), r.word(3), r.word(4)};
    return connectRequest(sequence, challenge, className);
  }

  // Runs the whole handshake and insists that the next datagram is the accept for this sequence. A
  // stray earlier answer would fail here, and several tests use that to show that nothing was
  // sent.
  void connect(U32 sequence)
  {
    deliver(requestFor(sequence));
    const Reply accept = receive();
    ASSERT_EQ(accept.type(), NetInterface::ConnectAccept);
    ASSERT_EQ(accept.word(0), sequence);
  }

  NetConnection *established() { return NetConnection::findByAddress(&mPeer); }

  // Reads off what the interface has sent to the peer so far (a loopback
  // datagram is there once its send returned); how many there were.
  U32 drain()
  {
    U32 count = 0;
    pollfd p{mSocket, POLLIN, 0};
    // With a time-out of 0 the poll does not wait, so this ends as soon as the socket is empty.
    while (::poll(&p, 1, 0) > 0) {
      U8 buffer[2048];
      if (::recv(mSocket, buffer, sizeof(buffer), 0) <= 0)
        break;
      count++;
    }
    return count;
  }

  int mSocket = -1;
  NetAddress mPeer;
};

} // namespace

// ---- the server side ------------------------------------------------------------------------

TEST_F(HandshakeTest, AnsweredChallengeGivesAnEstablishedNetworkConnection)
{
  connect(5);
  NetConnection *server = established();
  ASSERT_NE(server, nullptr);
  EXPECT_NE(dynamic_cast<TestConnection *>(server), nullptr);
  EXPECT_TRUE(server->isNetworkConnection());
  EXPECT_FALSE(server->isConnectionToServer());
  EXPECT_EQ(server->getConnectSequence(), 5u);
  EXPECT_EQ(server->getProtocolConnectSequence(), 5u);
  // Server ends are gathered in the client group, which is why other tests count its members to
  // find duplicates.
  EXPECT_EQ(server->getGroup(), Sim::getClientGroup());
  EXPECT_TRUE(TestConnection::logged("established server"));
}

TEST_F(HandshakeTest, ARepeatedConnectRequestGetsTheAcceptAgain)
{
  // Kept so that the very same bytes can be delivered twice, as when the accept was lost and the
  // client asks again.
  const Packet request = requestFor(8);
  deliver(request);
  EXPECT_EQ(receive().type(), NetInterface::ConnectAccept);
  NetConnection *first = established();
  deliver(request);
  const Reply again = receive();
  EXPECT_EQ(again.type(), NetInterface::ConnectAccept);
  EXPECT_EQ(again.word(0), 8u);
  // The same object and a group of one show that the repeat was answered from the existing
  // connection and made no second one.
  EXPECT_EQ(established(), first);
  EXPECT_EQ(Sim::getClientGroup()->size(), 1u);
}

TEST_F(HandshakeTest, AChallengeForAnotherSequenceOrAddressIsIgnored)
{
  U32 forOther[4];
  // A challenge computed for sequence 6 is sent with sequence 7. The second attempt below has the
  // right sequence, but its challenge belongs to the neighbouring port.
  mNet->computeChallenge(&mPeer, 6, forOther);
  deliver(connectRequest(7, forOther, "TestConnection"));
  NetAddress elsewhere = mPeer;
  elsewhere.port++;
  U32 forElsewhere[4];
  mNet->computeChallenge(&elsewhere, 7, forElsewhere);
  deliver(connectRequest(7, forElsewhere, "TestConnection"));
  EXPECT_EQ(established(), nullptr);
  // Nothing was answered: the next datagram is the accept of a sound request.
  connect(9);
}

TEST_F(HandshakeTest, ANewerRequestReplacesTheConnectionAndAnOlderOneIsIgnored)
{
  connect(5);
  // This pointer turns null when the object is deleted, so it can tell a removed connection from
  // one that was merely replaced in the lookup.
  SimObjectPtr<NetConnection> old = established();
  // Sequence 3 is older than the 5 in use. It still gets a challenge, but its connect request must
  // leave the connection alone.
  deliver(requestFor(3));
  EXPECT_EQ(established(), old.getObject());
  EXPECT_FALSE(TestConnection::logged("removed"));

  connect(9);
  EXPECT_TRUE(old.isNull());
  EXPECT_TRUE(TestConnection::logged("removed"));
  ASSERT_NE(established(), nullptr);
  EXPECT_EQ(established()->getConnectSequence(), 9u);
  EXPECT_EQ(Sim::getClientGroup()->size(), 1u);
}

TEST_F(HandshakeTest, NothingIsMadeOfAClassThatIsNoRemoteConnection)
{
  // A class that is no connection, the plain base class, an unknown name and an empty one. Each
  // comes with a valid challenge, so the class is the sole reason to refuse it.
  for (const char *name : {"ConstructionProbe", "NetConnection", "NoSuchClass", ""})
    deliver(requestFor(11, name));
  EXPECT_EQ(ConstructionProbe::smCount, 0);
  EXPECT_EQ(established(), nullptr);
  EXPECT_EQ(NetConnection::getConnectionList(), nullptr);
  // The first datagram after the challenge must be this accept, so the four requests above went
  // unanswered.
  connect(12);
}

TEST_F(HandshakeTest, DifferentNetworkClassesAreRejected)
{
  deliver(PacketWriter().u8(NetInterface::ConnectChallengeRequest).u32(4).bytes());
  const Reply r = receive();
  const U32 challenge[4] = {r.word(1), r.word(2), r.word(3), r.word(4)};
  // One off the right checksum, with everything else valid. Unlike a bad class name, this gets an
  // answer: a reject with the sequence and a reason.
  deliver(connectRequest(4, challenge, "TestConnection", getNetClassChecksum(NetClassGroupGame) + 1));
  const Reply reject = receive();
  EXPECT_EQ(reject.type(), NetInterface::ConnectReject);
  EXPECT_EQ(reject.word(0), 4u);
  EXPECT_EQ(reject.text(1), "CHR_INVALID");
  EXPECT_EQ(established(), nullptr);
}

TEST_F(HandshakeTest, WhileConnectionsAreNotAllowedNothingIsAnswered)
{
  // Fetched while connections are still allowed, because the challenge request goes unanswered
  // afterwards too.
  const Packet request = requestFor(1);
  callFunction({"allowConnections", "0"});
  LineCapture lines;
  deliver(PacketWriter().u8(NetInterface::ConnectChallengeRequest).u32(1).bytes());
  EXPECT_TRUE(lines.contains("Got Connect challenge Request from IP:127.0.0.1:" + std::to_string(mPeer.port)));
  deliver(request);
  EXPECT_EQ(established(), nullptr);
  callFunction({"allowConnections", "1"});
  connect(2);
}

TEST_F(HandshakeTest, ADisconnectNeedsTheConnectionsSequence)
{
  connect(5);
  // Sequence 6 does not match the connection's 5, so the text "wrong" must not reach the drop
  // notification.
  deliver(PacketWriter().u8(NetInterface::Disconnect).u32(6).text("wrong").bytes());
  ASSERT_NE(established(), nullptr);
  deliver(PacketWriter().u8(NetInterface::Disconnect).u32(5).text("leaving now").bytes());
  EXPECT_EQ(established(), nullptr);
  EXPECT_TRUE(TestConnection::logged("dropped leaving now"));
  EXPECT_FALSE(TestConnection::logged("dropped wrong"));
}

TEST_F(HandshakeTest, TheChallengeSecretIsRandomNotTheClock)
{
  // A second interface made at the same virtual time answers differently.
  U32 ours[4], theirs[4], again[4];
  deliver(PacketWriter().u8(NetInterface::ConnectChallengeRequest).u32(1).bytes());
  const Reply r = receive();
  for (U32 i = 0; i < 4; ++i)
    ours[i] = r.word(1 + i);
  // The interface gives the same challenge for the same address and sequence when asked directly,
  // so the difference found below comes from the interface and not from the call.
  mNet->computeChallenge(&mPeer, 1, again);
  EXPECT_EQ(std::vector<U32>(ours, ours + 4), std::vector<U32>(again, again + 4));

  // deliver works on mNet, so the second interface is put in its place for one request. The first
  // is put back before the comparison, since the fixture still needs it.
  NetInterface *saved = mNet;
  mNet = new NetInterface;
  deliver(PacketWriter().u8(NetInterface::ConnectChallengeRequest).u32(1).bytes());
  const Reply other = receive();
  for (U32 i = 0; i < 4; ++i)
    theirs[i] = other.word(1 + i);
  delete mNet;
  mNet = saved;
  EXPECT_NE(std::vector<U32>(ours, ours + 4), std::vector<U32>(theirs, theirs + 4));
}

TEST_F(HandshakeTest, AMalformedPacketFromAnEstablishedPeerDropsIt)
{
  TestConnection::smDropOnError = true;
  connect(5);
  // A data packet whose event section names an event class that is not there.
  U8 buffer[32] = {};
  BitStream s(buffer, sizeof(buffer));
  // This first bit makes the first byte odd, which sets packets of a connection apart from
  // handshake packets. The fields after it form the header, followed by the rate flags and the
  // event section.
  s.writeFlag(true);
  // One bit of the connect sequence is carried, here 5 & 1 = 1. With the wrong bit the packet
  // would be taken for one of another connection and ignored.
  s.writeInt(5 & 1, 1);
  s.writeInt(1, 9);
  s.writeInt(0, 9);
  s.writeInt(ConnectionProtocol::DataPacket, 2);
  s.writeInt(0, 3);
  s.writeFlag(false); // no current rate
  s.writeFlag(false); // no maximum rate
  s.writeFlag(true);  // an unordered event
  s.writeInt(-1, 31); // class id past every class
  // The fields add up to 59 bits: 25 for the header, 3 flags and 31 for the class id. The position
  // is in whole bytes, so 8 are delivered.
  deliver(Packet(buffer, buffer + s.getPosition()));
  EXPECT_TRUE(TestConnection::logged("error Invalid packet."));
  // Running the clock by 0 ms carries out what is due now, and the connection is gone after that.
  Sim::advanceTime(0);
  EXPECT_EQ(established(), nullptr);
  // The peer is told why; packets of the connection may come before.
  Reply reply;
  // Skips packets of the connection, which have an odd first byte. An empty reply has type 0, so
  // the loop also ends when nothing more comes.
  do
    reply = receive();
  while (reply.type() & 1);
  EXPECT_EQ(reply.type(), NetInterface::Disconnect);
  EXPECT_EQ(reply.word(0), 5u);
  EXPECT_EQ(reply.text(1), "Invalid packet.");
}

// ---- the client side ----------------------------------------------------------------------

TEST_F(HandshakeTest, AClientConnectsThroughChallengeAndRequest)
{
  TestConnection *client = make<TestConnection>();
  LineCapture lines;
  callMethod(client, {"connect", "127.0.0.1:" + std::to_string(mPeer.port)});
  EXPECT_TRUE(lines.contains("Adding a pending connection"));
  EXPECT_EQ(mNet->getPendingCount(), 1u);
  EXPECT_TRUE(client->isConnectionToServer());

  const Reply request = receive();
  ASSERT_EQ(request.type(), NetInterface::ConnectChallengeRequest);
  const U32 sequence = request.word(0);
  EXPECT_EQ(sequence, client->getConnectSequence());

  // The client cannot check a challenge and just sends it back, so the made-up words 1 to 4 serve
  // to show that they return in their places.
  deliver(PacketWriter().u8(NetInterface::ConnectChallengeResponse).u32(sequence).u32(1).u32(2).u32(3).u32(4).bytes());
  const Reply connect = receive();
  ASSERT_EQ(connect.type(), NetInterface::ConnectRequest);
  EXPECT_EQ(connect.word(0), sequence);
  EXPECT_EQ(connect.word(1), 1u);
  EXPECT_EQ(connect.word(4), 4u);
  EXPECT_EQ(connect.text(5), "TestConnection");
  EXPECT_EQ(client->getConnectionState(), U32(NetConnection::AwaitingConnectResponse));

  // An accept for another sequence is not ours.
  deliver(PacketWriter().u8(NetInterface::ConnectAccept).u32(sequence + 1).bytes());
  EXPECT_FALSE(client->isEstablished());
  deliver(PacketWriter().u8(NetInterface::ConnectAccept).u32(sequence).bytes());
  EXPECT_TRUE(client->isEstablished());
  EXPECT_TRUE(client->isNetworkConnection());
  // Once established, the client leaves the pending list and is found by address, as the lookup
  // shows.
  EXPECT_EQ(mNet->getPendingCount(), 0u);
  EXPECT_EQ(established(), client);
  EXPECT_TRUE(TestConnection::logged("established client"));

  LineCapture sent;
  client->sendDisconnectPacket("bye");
  EXPECT_TRUE(sent.contains("Issuing Disconnect packet."));
  const Reply disconnect = receive();
  EXPECT_EQ(disconnect.type(), NetInterface::Disconnect);
  EXPECT_EQ(disconnect.word(0), sequence);
  EXPECT_EQ(disconnect.text(1), "bye");
}

// Clients started in one moment (a first frame: the virtual clock still 0)
// get connect sequences that are neither 0 nor the clock and that still
// rise, so a later connect supersedes an earlier one.
TEST_F(HandshakeTest, ConnectSequencesAreNotTheClockAndRiseWithinTheProcess)
{
  std::vector<U32> sequences;
  // The clock does not move in this loop, so sequences taken from the time alone would come out
  // equal.
  for (int i = 0; i < 3; i++) {
    TestConnection *client = make<TestConnection>();
    callMethod(client, {"connect", "127.0.0.1:" + std::to_string(mPeer.port)});
    const Reply request = receive();
    ASSERT_EQ(request.type(), NetInterface::ConnectChallengeRequest);
    EXPECT_EQ(request.word(0), client->getConnectSequence());
    sequences.push_back(client->getConnectSequence());
  }
  const U32 now = Platform::getVirtualMilliseconds();
  for (U32 sequence : sequences) {
    EXPECT_NE(sequence, 0u);
    // Unsigned, so a sequence below the clock wraps to a huge value and passes. What fails is the
    // clock itself or the clock plus 1 or 2, as a simple counter for three clients would give.
    EXPECT_GT(sequence - now, 2u) << "the sequence follows the clock";
  }
  EXPECT_NE(sequences[0], sequences[1]);
  EXPECT_NE(sequences[1], sequences[2]);
  // The unsigned difference is small when the sequence rises, even across the wrap to 0, and huge
  // when it falls. One bound therefore checks both the direction and the size of the step.
  EXPECT_LT(sequences[1] - sequences[0], 1u << 20);
  EXPECT_LT(sequences[2] - sequences[1], 1u << 20);
}

TEST_F(HandshakeTest, AnUnansweredClientRetriesFourTimesThenGivesUp)
{
  TestConnection *client = make<TestConnection>();
  SimObjectPtr<NetConnection> alive = client;
  client->connect(("127.0.0.1:" + std::to_string(mPeer.port)).c_str());
  std::vector<U32> sendTimes;
  const U32 start = Platform::getVirtualMilliseconds();
  // Thirty seconds of virtual time at most, in steps of 100 ms; the loop ends early once the
  // client has deleted itself.
  for (U32 t = 0; t < 30000 && alive; t += 100) {
    mNet->checkTimeouts();
    pollfd p{mSocket, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
      U8 buffer[64];
      // Noted as the time since the connect. The first request goes out with the connect itself
      // and is read in the first round, so it counts as 0.
      if (::recv(mSocket, buffer, sizeof(buffer), 0) > 0 && buffer[0] == NetInterface::ConnectChallengeRequest)
        sendTimes.push_back(Platform::getVirtualMilliseconds() - start);
    }
    Platform::advanceTime(100);
  }
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(TestConnection::logged("request timed out"));
  EXPECT_EQ(mNet->getPendingCount(), 0u);
  // The first request and four retries make five.
  ASSERT_EQ(sendTimes.size(), 5u);
  for (size_t i = 1; i < sendTimes.size(); ++i) {
    // A retry comes more than 2500 ms and at most 2500 + 1600 = 4100 ms after the one before. In
    // steps of 100 ms that means gaps from 2600 to 4100.
    EXPECT_GT(sendTimes[i] - sendTimes[i - 1], 2500u);
    EXPECT_LE(sendTimes[i] - sendTimes[i - 1], 2500u + 1600u);
  }
}

TEST_F(HandshakeTest, ARejectedClientIsDeletedWithTheReason)
{
  TestConnection *client = make<TestConnection>();
  SimObjectPtr<NetConnection> alive = client;
  client->connect(("127.0.0.1:" + std::to_string(mPeer.port)).c_str());
  // The client chose the sequence, so it is read from its challenge request. The reject thus comes
  // while the client still waits for a challenge.
  const U32 sequence = receive().word(0);
  deliver(PacketWriter().u8(NetInterface::ConnectReject).u32(sequence).text("server full").bytes());
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(TestConnection::logged("rejected server full"));
  EXPECT_EQ(mNet->getPendingCount(), 0u);
}

TEST_F(HandshakeTest, APendingConnectionDeletedByItsOwnerLeavesTheInterface)
{
  TestConnection *client = make<TestConnection>();
  client->connect(("127.0.0.1:" + std::to_string(mPeer.port)).c_str());
  const U32 sequence = receive().word(0);
  client->deleteObject();
  EXPECT_EQ(mNet->getPendingCount(), 0u);
  // A late answer for the deleted client. Neither it nor the time-out check may touch the
  // connection: 5000 ms is longer than the longest retry gap of 4100, so a leftover entry would be
  // due.
  deliver(PacketWriter().u8(NetInterface::ConnectChallengeResponse).u32(sequence).u32(1).u32(2).u32(3).u32(4).bytes());
  Platform::advanceTime(5000);
  mNet->checkTimeouts();
}

// A connection whose notification deletes it (as a script handler may): it
// is gone once the notification returns, deleted once, and a server end
// deleted as it is established is never answered.
TEST_F(HandshakeTest, AConnectionDeletedInItsOwnNotificationGoesOnce)
{
  enum Ending { Rejected, RequestTimedOut, Dropped, TimedOut, Established };
  struct Case {
    Ending ending;
    const char *logged;
  };
  const Case cases[] = {{Rejected, "rejected full"},  {RequestTimedOut, "request timed out"},
                        {Dropped, "dropped bye"},     {TimedOut, "timed out"},
                        {Established, "established server"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.logged);
    // The log grows from case to case; an entry of an earlier case could otherwise satisfy the
    // check at the end.
    TestConnection::log.clear();
    // The server ends of the drop and the time-out are established first.
    TestConnection::smDeleteInNotifications = c.ending != Dropped && c.ending != TimedOut;
    SimObjectPtr<NetConnection> alive;
    if (c.ending == Rejected || c.ending == RequestTimedOut) {
      TestConnection *client = make<TestConnection>();
      alive = client;
      client->connect(("127.0.0.1:" + std::to_string(mPeer.port)).c_str());
      const U32 sequence = receive().word(0);
      if (c.ending == Rejected)
        deliver(PacketWriter().u8(NetInterface::ConnectReject).u32(sequence).text("full").bytes());
      // The rejected client is gone by now and skips this loop. For the other, 30000 ms is ample:
      // even five waits of 4100 ms come to 20500.
      for (U32 t = 0; t < 30000 && alive; t += 100) {
        Platform::advanceTime(100);
        mNet->checkTimeouts();
      }
    } else {
      deliver(requestFor(5));
      // Null if the connection deleted itself while it was being established, which is what the
      // first branch expects.
      alive = established();
      if (c.ending == Established) {
        EXPECT_TRUE(alive.isNull());
        EXPECT_EQ(drain(), 0u) << "a deleted connection was accepted";
      } else {
        ASSERT_EQ(receive().type(), NetInterface::ConnectAccept);
        ASSERT_FALSE(alive.isNull());
        // Switched on after the accept; earlier, the connection would have gone in its established
        // notification and not in the one this case is about.
        TestConnection::smDeleteInNotifications = true;
      }
      if (c.ending == Dropped)
        deliver(PacketWriter().u8(NetInterface::Disconnect).u32(5).text("bye").bytes());
      // The peer stays silent, so the connection is left to time out. A dropped one is already
      // null here and the loop does not run.
      for (U32 t = 0; t < 200000 && alive; t += 100) {
        Platform::advanceTime(100);
        mNet->checkTimeouts();
      }
    }
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(TestConnection::logged(c.logged));
    EXPECT_EQ(mNet->getPendingCount(), 0u);
    // An empty list shows that the connection was taken out of it on deletion, and gives the next
    // case a fresh start.
    EXPECT_EQ(NetConnection::getConnectionList(), nullptr);
    // What the timed-out ends sent is read off before the next case.
    drain();
  }
}
