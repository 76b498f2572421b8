/*
 * Tests the socket layer's UDP side against real sockets on the loopback address. Each test opens
 * a port through Net::openPort and exchanges datagrams with a UdpPeer, a plain socket that
 * bypasses the layer under test. Incoming datagrams are seen only through a PostedEvents that is
 * pumped, while outgoing ones are read straight from the peer. Console lines are checked too, so a
 * LineCapture has to exist before the port is opened.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "netTestUtil.h"

namespace {

// A plain UDP socket on 127.0.0.1 standing for the remote peer.
class UdpPeer {
public:
  UdpPeer()
  {
    // The zeroed address leaves the port at 0, so bind lets the system choose a free one and
    // getsockname reads back which it was.
    mSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(mSocket, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(mSocket, reinterpret_cast<sockaddr *>(&a), &len);
    mPort = ntohs(a.sin_port);
  }
  ~UdpPeer() { ::close(mSocket); }
  U16 port() const { return mPort; }

  void sendTo(U16 port, const std::string &bytes) const
  {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::sendto(mSocket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof(a));
  }
  // One datagram within five seconds, and the port it came from.
  bool receive(std::string *bytes, U16 *fromPort) const
  {
    // Waiting in poll bounds the blocking recvfrom: if nothing arrives within 5000 ms the result
    // is false and the outputs stay untouched.
    pollfd p{mSocket, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1)
      return false;
    // A datagram longer than this buffer would be cut to 2048 bytes, so replies expected through
    // the peer must be shorter.
    char buffer[2048];
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    ssize_t n = ::recvfrom(mSocket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&from), &len);
    if (n < 0)
      return false;
    bytes->assign(buffer, size_t(n));
    *fromPort = ntohs(from.sin_port);
    return true;
  }

private:
  int mSocket;
  U16 mPort;
};

NetAddress loopback(U16 port)
{
  NetAddress a;
  EXPECT_TRUE(Net::stringToAddress(("127.0.0.1:" + std::to_string(port)).c_str(), &a));
  return a;
}

std::string dataOf(const DatagramEvent *e)
{
  return std::string(reinterpret_cast<const char *>(e->data), e->size - DatagramEvent::HeaderSize);
}

} // namespace

TEST(NetUdp, ExchangesDatagramsWithAPeerOnLoopback)
{
  LineCapture lines;
  PostedEvents events;
  const U16 port = findFreePort(false);
  ASSERT_TRUE(Net::openPort(port));
  EXPECT_TRUE(lines.contains("Binding server port to default IP"));
  EXPECT_TRUE(lines.contains("UDP initialized on port " + std::to_string(port)));

  UdpPeer peer;
  const std::string big(20000, 'x');
  peer.sendTo(port, "hello");
  peer.sendTo(port, big);
  ASSERT_TRUE(events.pumpUntil([&] { return events.datagrams().size() == 2; }));
  const DatagramEvent *first = events.datagrams()[0];
  EXPECT_EQ(first->type, Net::DatagramEventType);
  // The size includes the 20-byte header: 20 + 5 for "hello" here, and 20 + 20000 for the big
  // datagram below.
  EXPECT_EQ(first->size, 25);
  EXPECT_EQ(dataOf(first), "hello");
  NetAddress expected = loopback(peer.port());
  EXPECT_TRUE(Net::compareAddresses(&first->sourceAddress, &expected));
  EXPECT_EQ(events.datagrams()[1]->size, 20020);
  EXPECT_EQ(dataOf(events.datagrams()[1]), big);

  NetAddress to = loopback(peer.port());
  const U8 reply[] = {'o', 'k'};
  // The send needs no Net::process afterwards; the peer can receive at once.
  EXPECT_EQ(Net::sendto(&to, reply, 2), Net::Ok);
  std::string got;
  U16 fromPort = 0;
  ASSERT_TRUE(peer.receive(&got, &fromPort));
  EXPECT_EQ(got, "ok");
  EXPECT_EQ(fromPort, port);
}

TEST(NetUdp, DeliversLoopbackDatagramsFromItsOwnPortToo)
{
  // A process pinging its own server at 127.0.0.1 hears the answer.
  PostedEvents events;
  const U16 port = findFreePort(false);
  ASSERT_TRUE(Net::openPort(port));

  NetAddress self = loopback(port);
  const U8 own[] = {'o', 'w', 'n'};
  EXPECT_EQ(Net::sendto(&self, own, 3), Net::Ok);
  UdpPeer peer;
  // The marker is sent after the datagram to itself. Waiting for two records and checking their
  // order shows that the first was delivered and not filtered out because it came from the layer's
  // own port.
  peer.sendTo(port, "marker");
  ASSERT_TRUE(events.pumpUntil([&] { return events.datagrams().size() == 2; }));
  EXPECT_EQ(dataOf(events.datagrams()[0]), "own");
  EXPECT_TRUE(Net::compareAddresses(&events.datagrams()[0]->sourceAddress, &self));
  EXPECT_EQ(dataOf(events.datagrams()[1]), "marker");
}

TEST(NetUdp, PortZeroTakesAFreePortAndNamesIt)
{
  LineCapture lines;
  PostedEvents events;
  ASSERT_TRUE(Net::openPort(0));
  U16 port = 0;
  // The chosen port is known only from the console line. Its prefix is 24 characters long, so the
  // number starts at index 24; without such a line port stays 0 and the assertion below stops the
  // test.
  for (const std::string &line : lines.lines())
    if (line.rfind("UDP initialized on port ", 0) == 0)
      port = U16(std::stoi(line.substr(24)));
  ASSERT_NE(port, 0);
  UdpPeer peer;
  peer.sendTo(port, "hi");
  ASSERT_TRUE(events.pumpUntil([&] { return events.datagrams().size() == 1; }));
  EXPECT_EQ(dataOf(events.datagrams()[0]), "hi");
}

TEST(NetUdp, BindAddressPreference)
{
  LineCapture lines;
  PostedEvents events;
  UdpPeer peer;

  Con::setVariable("Pref::Net::BindAddress", "not-an-address");
  U16 port = findFreePort(false);
  ASSERT_TRUE(Net::openPort(port));
  // A preference that cannot be parsed is reported but does not fail openPort, and the port still
  // hears the loopback peer.
  EXPECT_TRUE(lines.contains("inet_addr() failed for not-an-address while binding!"));
  peer.sendTo(port, "a");
  EXPECT_TRUE(events.pumpUntil([&] { return events.datagrams().size() == 1; }));

  Con::setVariable("Pref::Net::BindAddress", "127.0.0.1");
  port = findFreePort(false);
  ASSERT_TRUE(Net::openPort(port));
  EXPECT_TRUE(lines.contains("Binding server port to 127.0.0.1"));
  peer.sendTo(port, "b");
  // The records of the first half are still held, so the second datagram brings the count to 2.
  EXPECT_TRUE(events.pumpUntil([&] { return events.datagrams().size() == 2; }));
  Con::setVariable("Pref::Net::BindAddress", "");
}

TEST(NetUdp, PortInUseLeavesNoSocket)
{
  LineCapture lines;
  UdpPeer holder;
  EXPECT_FALSE(Net::openPort(holder.port()));
  EXPECT_TRUE(lines.contains("Unable to initialize UDP - error 5"));
  // The target is a live socket, so the failed send points to the sender having no socket,
  // including one left from an earlier openPort.
  NetAddress to = loopback(holder.port());
  const U8 byte = 1;
  EXPECT_EQ(Net::sendto(&to, &byte, 1), Net::OtherError);
}

TEST(NetUdp, SharedPacketStreamSendsWhatWasWritten)
{
  const U16 port = findFreePort(false);
  ASSERT_TRUE(Net::openPort(port));
  UdpPeer peer;
  BitStream *stream = BitStream::getPacketStream(200);
  stream->writeInt(0x1234, 16);
  stream->writeFlag(true); // 17 bits: three bytes
  NetAddress to = loopback(peer.port());
  BitStream::sendPacketStream(&to);
  std::string got;
  U16 fromPort = 0;
  ASSERT_TRUE(peer.receive(&got, &fromPort));
  // The low byte goes first: 0x1234 becomes 34 12, and the flag is the lowest bit of the third
  // byte, 01. The length is 17 bits rounded up to whole bytes.
  EXPECT_EQ(got, std::string("\x34\x12\x01", 3));
}
