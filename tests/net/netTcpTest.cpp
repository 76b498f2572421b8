/*
 * These tests run the TCP side of Net over the loopback address. Opening or sending returns at
 * once with a socket number or a result code, while accepts, connects, data and disconnects arrive
 * later as posted events. A test that waits for them creates a PostedEvents first and calls
 * pumpUntil with a condition over what has been gathered so far, so an event that came during an
 * earlier wait still counts. Plain system sockets stand in for the peer where a test must control
 * when bytes are read, sent or cut off. The journal test replaces hooks shared by the whole
 * process and has to put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "netTestUtil.h"

namespace {

// Asks the system for the port, which is how a socket bound to port 0, or a client that never
// chose one, learns its number.
U16 localPort(S32 socket)
{
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  ::getsockname(socket, reinterpret_cast<sockaddr *>(&a), &len);
  return ntohs(a.sin_port);
}

sockaddr_in loopback(U16 port)
{
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// A plain blocking client socket connected to a port on 127.0.0.1.
int connectRaw(U16 port, int sendBuffer = 0)
{
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // Set before connecting; 0 keeps the system's default size.
  if (sendBuffer)
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
  sockaddr_in a = loopback(port);
  EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
  return s;
}

// Multiplying by 7 alone would repeat every 256 bytes. The i / 251 term shifts the cycle, so byte
// 0 is 0 but byte 256 is 1, and a block lost or moved by 256 bytes is noticed.
std::vector<U8> pattern(size_t count)
{
  std::vector<U8> bytes(count);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = U8((i * 7 + i / 251) & 0xFF);
  return bytes;
}

bool hasState(const PostedEvents &events, S32 socket, Net::SocketState state)
{
  for (const SocketStateEvent *e : events.states(socket))
    if (e->state == U32(state))
      return true;
  return false;
}

// A listening socket of ours with the port it got.
struct Listener {
  explicit Listener(int receiveBuffer = 0)
  {
    socket = Net::openListenPort(0);
    // Accepted sockets take over the buffer size of the listening socket, so it is set here,
    // before a peer connects.
    if (receiveBuffer)
      ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    port = localPort(socket);
  }
  ~Listener() { Net::closeConnectTo(socket); }
  S32 socket;
  U16 port;
};

// The socket of the accept event for a listener, once it has arrived.
S32 acceptedOn(PostedEvents &events, const Listener &listener)
{
  // Stays -1 when no accept arrives in time, which callers check for.
  S32 accepted = -1;
  events.pumpUntil([&] {
    for (const SocketAcceptEvent *e : events.accepts())
      if (e->portTag == U32(listener.socket))
        accepted = S32(e->connectionTag);
    return accepted != -1;
  });
  return accepted;
}

} // namespace

TEST(NetTcp, ConnectAcceptExchangeAndDisconnect)
{
  PostedEvents events;
  Listener listener;
  ASSERT_NE(listener.socket, -1);

  const S32 client = Net::openConnectTo(("IP:127.0.0.1:" + std::to_string(listener.port)).c_str());
  ASSERT_NE(client, -1);
  const S32 server = acceptedOn(events, listener);
  ASSERT_NE(server, -1);
  ASSERT_TRUE(events.pumpUntil([&] { return hasState(events, client, Net::Connected); }));

  const SocketAcceptEvent *accept = events.accepts()[0];
  EXPECT_EQ(accept->size, 28);
  char peerText[256];
  Net::addressToString(&accept->address, peerText);
  EXPECT_EQ(std::string(peerText), "IP:127.0.0.1:" + std::to_string(localPort(client)));

  const U8 ping[] = {'p', 'i', 'n', 'g'};
  EXPECT_EQ(Net::sendToSocket(client, ping, 4), Net::Ok);
  // TCP may deliver the bytes in several pieces, so the wait is for the total that dataOf joins
  // together, not for one event.
  ASSERT_TRUE(events.pumpUntil([&] { return events.dataOf(server).size() == 4; }));
  EXPECT_EQ(events.dataOf(server), std::vector<U8>(ping, ping + 4));

  const U8 pong[] = {'p', 'o', 'n', 'g', '!'};
  EXPECT_EQ(Net::sendToSocket(server, pong, 5), Net::Ok);
  ASSERT_TRUE(events.pumpUntil([&] { return events.dataOf(client).size() == 5; }));

  Net::closeConnectTo(server);
  ASSERT_TRUE(events.pumpUntil([&] { return hasState(events, client, Net::Disconnected); }));
  // The side that closes gets no state event; only the other end is told.
  EXPECT_TRUE(events.states(server).empty());
  Net::closeConnectTo(client);
}

TEST(NetTcp, BytesTheSystemCannotTakeStayQueuedInOrder)
{
  PostedEvents events;
  // A peer that reads nothing until everything has been sent.
  int peerListen = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in any = loopback(0);
  ASSERT_EQ(::bind(peerListen, reinterpret_cast<sockaddr *>(&any), sizeof(any)), 0);
  ASSERT_EQ(::listen(peerListen, 1), 0);
  const S32 client = Net::openConnectTo(("127.0.0.1:" + std::to_string(localPort(peerListen))).c_str());
  ASSERT_NE(client, -1);
  ASSERT_TRUE(events.pumpUntil([&] { return hasState(events, client, Net::Connected); }));
  // This blocking accept returns at once, since the client has already reported Connected.
  int peer = ::accept(peerListen, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  // Far more than the socket buffers of both ends hold.
  const std::vector<U8> bulk = pattern(32 * 1024 * 1024);
  const U8 tail[] = {'E', 'N', 'D'};
  // Ok is returned although the system can't take all 32 MiB yet; the rest waits in a queue. The
  // tail is sent while bulk is still pending and must not overtake it.
  EXPECT_EQ(Net::sendToSocket(client, bulk.data(), S32(bulk.size())), Net::Ok);
  EXPECT_EQ(Net::sendToSocket(client, tail, 3), Net::Ok);

  std::vector<U8> received;
  received.reserve(bulk.size() + 3);
  ::fcntl(peer, F_SETFL, O_NONBLOCK);
  std::vector<U8> buffer(1 << 20);
  // Reading here makes room in the socket buffers and pumping lets Net send more of its queue; the
  // transfer needs both in turn.
  const bool all = events.pumpUntil([&] {
    for (;;) {
      ssize_t n = ::recv(peer, buffer.data(), buffer.size(), 0);
      // Covers an empty non-blocking socket as well as a closed one; the size check below decides
      // whether to go on pumping.
      if (n <= 0)
        break;
      received.insert(received.end(), buffer.begin(), buffer.begin() + n);
    }
    return received.size() >= bulk.size() + 3;
  });
  ASSERT_TRUE(all) << received.size();
  // The wait ends at this size or more, so the exact comparison also catches bytes sent twice.
  ASSERT_EQ(received.size(), bulk.size() + 3);
  EXPECT_TRUE(std::equal(bulk.begin(), bulk.end(), received.begin()));
  EXPECT_EQ(std::vector<U8>(received.end() - 3, received.end()), std::vector<U8>(tail, tail + 3));

  Net::closeConnectTo(client);
  ::close(peer);
  ::close(peerListen);
}

TEST(NetTcp, LargeReadsArriveInRecordsThatFit)
{
  PostedEvents events;
  Listener listener(1 << 20);
  // Both buffers are asked to be 1 MiB so that all 200000 bytes can wait unread at the same time.
  const int peer = connectRaw(listener.port, 1 << 20);
  const S32 server = acceptedOn(events, listener);
  ASSERT_NE(server, -1);

  const std::vector<U8> bytes = pattern(200000);
  ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  // Everything waits in the receive buffer, so that one read takes it all.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int waiting = 0;
  // Polls the socket directly and not through Net, because pumping would read a part early and
  // change the record sizes checked below.
  while (waiting < int(bytes.size()) && std::chrono::steady_clock::now() < deadline)
    ::ioctl(server, FIONREAD, &waiting);
  ASSERT_EQ(waiting, int(bytes.size()));

  Net::process();
  // Three full records carry 3 * 65527 = 196581 bytes, which leaves 3419 of the 200000 for the
  // last.
  EXPECT_EQ(events.dataSizesOf(server), (std::vector<S32>{65527, 65527, 65527, 3419}));
  EXPECT_EQ(events.dataOf(server), bytes);
  ::close(peer);
  Net::closeConnectTo(server);
}

TEST(NetTcp, DataSentBeforeACloseArrivesBeforeDisconnected)
{
  PostedEvents events;
  Listener listener;
  const int peer = connectRaw(listener.port);
  const S32 server = acceptedOn(events, listener);
  ASSERT_NE(server, -1);

  const std::string last = "last words";
  ::send(peer, last.data(), last.size(), 0);
  ::close(peer);
  // Pumping stops once Disconnected is seen, so the data must have been posted by then to be found
  // below.
  ASSERT_TRUE(events.pumpUntil([&] { return hasState(events, server, Net::Disconnected); }));
  const std::vector<U8> got = events.dataOf(server);
  EXPECT_EQ(std::string(got.begin(), got.end()), last);
  // The state record is the last one of the socket.
  const auto &records = events.records();
  // Records are raw bytes, so the type is compared before the tag is taken as that of a state
  // event.
  const SocketStateEvent *lastRecord = reinterpret_cast<const SocketStateEvent *>(records.back().data());
  EXPECT_EQ(lastRecord->type, Net::SocketStateEventType);
  EXPECT_EQ(lastRecord->tag, U32(server));
  Net::closeConnectTo(server);
}

TEST(NetTcp, ConnectionRefusedIsReportedLater)
{
  PostedEvents events;
  // Nothing listens on the free port. The open still yields a socket number, and the refusal
  // follows as one ConnectFailed event with no Disconnected after it.
  const S32 client = Net::openConnectTo(("127.0.0.1:" + std::to_string(findFreePort(true))).c_str());
  ASSERT_NE(client, -1);
  ASSERT_TRUE(events.pumpUntil([&] { return hasState(events, client, Net::ConnectFailed); }));
  EXPECT_EQ(events.states(client).size(), 1u);
  Net::closeConnectTo(client);
}

TEST(NetTcp, ConnectRefusesTextsThatNameNoTcpPeer)
{
  // Ten characters and 245 digits make a text of 255 characters.
  const std::string overlong = "127.0.0.1:" + std::string(245, '1');
  for (const std::string &text : {std::string("ipx:broadcast"), std::string("IPX:0a0b0c0d:010203040506:80"),
                                  std::string("broadcast:80"), std::string("IP:Broadcast:80"), overlong})
    EXPECT_EQ(Net::openConnectTo(text.c_str()), -1) << text;
}

TEST(NetTcp, HostNamesAreLookedUpBeforeTheConnect)
{
  PostedEvents events;
  Listener listener;
  const S32 client = Net::openConnectTo(("localhost:" + std::to_string(listener.port)).c_str());
  ASSERT_NE(client, -1);
  ASSERT_TRUE(events.pumpUntil([&] { return hasState(events, client, Net::Connected); }));
  const auto states = events.states(client);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0]->state, U32(Net::DnsResolved));
  EXPECT_EQ(states[1]->state, U32(Net::Connected));
  EXPECT_NE(acceptedOn(events, listener), -1);
  Net::closeConnectTo(client);
}

TEST(NetTcp, ClosingDuringTheLookupCancelsIt)
{
  PostedEvents events;
  Listener listener;
  const std::string text = "localhost:" + std::to_string(listener.port);
  const S32 cancelled = Net::openConnectTo(text.c_str());
  ASSERT_NE(cancelled, -1);
  // Closed before any pumping, so no result of the look-up has been posted yet.
  Net::closeConnectTo(cancelled);
  // A second look-up of the same name: once it is through, the first would
  // have been too.
  const S32 other = Net::openConnectTo(text.c_str());
  ASSERT_TRUE(events.pumpUntil([&] { return hasState(events, other, Net::Connected); }));
  // The system may give the second socket the number just freed. Events of both would then share
  // it, and exactly two, DnsResolved and Connected, show that the cancelled one added none.
  if (other != cancelled)
    EXPECT_TRUE(events.states(cancelled).empty());
  else
    EXPECT_EQ(events.states(other).size(), 2u);
  Net::closeConnectTo(other);
}

TEST(NetTcp, JournalRecordsAndReplaysResults)
{
  // The hooks capture nothing and reach these variables because they are static. Statics keep
  // their values when the test is repeated, hence the resets below.
  static std::vector<U32> journal;
  static S32 mode = Net::JournalRecord;
  static size_t readAt = 0;
  journal.clear();
  readAt = 0;
  Net::JournalHooks hooks;
  hooks.getMode = [] { return mode; };
  hooks.readU32 = [](U32 *value) {
    // Returning false tells the reader that the journal is used up.
    if (readAt >= journal.size())
      return false;
    *value = journal[readAt++];
    return true;
  };
  hooks.writeU32 = [](U32 value) { journal.push_back(value); };
  Net::setJournalHooks(hooks);

  mode = Net::JournalRecord;
  const S32 listenSocket = Net::openListenPort(0);
  const S32 refused = Net::openConnectTo("127.0.0.1:1");
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(S32(journal[0]), listenSocket);
  EXPECT_EQ(S32(journal[1]), refused);

  // Both recorded sockets are still open, so really opening new ones would give other numbers;
  // equal results show that they came from the journal, in recorded order.
  mode = Net::JournalPlayback;
  EXPECT_EQ(Net::openListenPort(0), listenSocket);
  EXPECT_EQ(Net::openConnectTo("127.0.0.1:1"), refused);
  EXPECT_EQ(Net::openConnectTo("broadcast:1"), -1); // refused before the journal
  // Still two after three calls, so the refused text used up no journal entry.
  EXPECT_EQ(readAt, 2u);
  NetAddress nowhere;
  Net::stringToAddress("ipx:broadcast", &nowhere);
  const U8 byte = 0;
  EXPECT_EQ(Net::sendto(&nowhere, &byte, 1), Net::Ok);

  // The mode is left at playback, so hooks kept in place would make later tests replay this
  // journal.
  Net::setJournalHooks(Net::JournalHooks());
  Net::closeConnectTo(listenSocket);
  Net::closeConnectTo(refused);
}
