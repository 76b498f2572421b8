// The UDP game socket and the plain socket calls over BSD sockets.
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "console/core/console.h"
#include "platform/platform.h"
#include "platformLinux/linuxNetInternal.h"
#include "platform/hookList.h"

namespace Net {

namespace {

// Carries game datagrams over one UDP socket and wraps the plain TCP calls. openPort() sets up the
// UDP socket; process(), called regularly, drains it into the event sink, then serves the TCP side
// and retries queued bytes. send() hands whatever a TCP socket will not take to the send queue,
// which process() flushes later, while sendto() never queues. The sink, the journal hooks and the
// UDP socket are shared state in this namespace, and datagrams that arrive before a sink is set
// are lost.
EventSink gEventSink = nullptr;
// Each hook may be null; the journal helpers below test for that before calling.
JournalHooks gJournal;

// -1 means closed, and receiving and sending both test for it.
S32 gUdpSocket = -1;
// No IPX socket is ever opened; IPX sends fail on it.
S32 gIpxSocket = -1;
U8 gReceiveBuffer[MaxPacketSize];
// One record serves all datagrams: the next one overwrites it.
DatagramEvent gDatagramEvent;

void closeUdpSocket()
{
  if (gUdpSocket != -1)
    ::close(gUdpSocket);
  gUdpSocket = -1;
}

// One datagram from the UDP socket; false when there is none.
bool receiveDatagram()
{
  if (gUdpSocket == -1)
    return false;
  sockaddr_storage from{};
  socklen_t fromLen = sizeof(from);
  ssize_t bytes = ::recvfrom(gUdpSocket, gReceiveBuffer, sizeof(gReceiveBuffer), 0,
                             reinterpret_cast<sockaddr *>(&from), &fromLen);
  // The result tells process() whether to try again. An interrupted call returns true; an empty
  // socket fails with EAGAIN and returns false, which ends the loop.
  if (bytes < 0)
    return errno == EINTR;
  // A dropped datagram still returns true, since more may wait behind it.
  if (from.ss_family != AF_INET)
    return true;

  // Datagrams from the loopback address (a server of this machine or of this
  // process) are delivered like any other.
  NetAddress source;
  Internal::toNetAddress(reinterpret_cast<const sockaddr_in *>(&from), &source);
  // IPv4 datagrams never exceed the record; anything larger could not be
  // described by its size field.
  if (bytes < 1 || bytes > DatagramEvent::MaxDataSize)
    return true;

  gDatagramEvent.type = DatagramEventType;
  // Counts only the bytes in use: a 100 byte payload gives HeaderSize + 100, not the size of the
  // whole record.
  gDatagramEvent.size = U16(DatagramEvent::HeaderSize + bytes);
  gDatagramEvent.sourceAddress = source;
  dMemcpy(gDatagramEvent.data, gReceiveBuffer, dsize_t(bytes));
  Internal::postEvent(&gDatagramEvent);
  return true;
}

S32 setOption(S32 socket, S32 level, S32 name, S32 value)
{
  return ::setsockopt(socket, level, name, &value, sizeof(value));
}

} // namespace

// ---- internals shared with the other files ---------------------------------

namespace Internal {

// Reads errno, so it must run before another call can change it.
NetError lastError()
{
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS)
    return WouldBlock;
  return OtherError;
}

void postEvent(const void *record)
{
  if (gEventSink)
    gEventSink(record);
}

S32 journalMode() { return gJournal.getMode ? gJournal.getMode() : JournalNone; }

U32 journalRead()
{
  U32 value = 0;
  // A hook that fails may have left something in value, so it is cleared again.
  if (gJournal.readU32 && !gJournal.readU32(&value))
    value = 0;
  return value;
}

void journalWrite(U32 value)
{
  if (gJournal.writeU32)
    gJournal.writeU32(value);
}

// netNum already holds the address in network byte order and is copied as it is; only the port is
// swapped. Port 8080 (0x1F90) is stored as the bytes 1F 90.
void toSockAddr(const NetAddress *address, sockaddr_in *out)
{
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(address->port);
  dMemcpy(&out->sin_addr.s_addr, address->netNum, 4);
}

void toNetAddress(const sockaddr_in *in, NetAddress *out)
{
  *out = NetAddress{};
  out->type = NetAddress::IPAddress;
  dMemcpy(out->netNum, &in->sin_addr.s_addr, 4);
  out->port = ntohs(in->sin_port);
}

} // namespace Internal

// ---- start-up and hooks -----------------------------------------------------

void setEventSink(EventSink sink) { gEventSink = sink; }
void setJournalHooks(const JournalHooks &hooks) { gJournal = hooks; }

bool init()
{
  // BSD sockets need no start-up. A write to a socket whose peer has gone
  // must come back as an error, not end the process: sends pass MSG_NOSIGNAL.
  return true;
}

void shutdown()
{
  Internal::cancelAllLookups();
  closeUdpSocket();
  if (gIpxSocket != -1)
    ::close(gIpxSocket);
  gIpxSocket = -1;
}

// ---- UDP ----------------------------------------------------------------------

bool openPort(S32 port)
{
  // A second call replaces the earlier socket, which also frees its port for the new bind.
  closeUdpSocket();
  if (gIpxSocket != -1)
    ::close(gIpxSocket);
  gIpxSocket = -1;

  gUdpSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Each step runs only if the one before it gave Ok, so error holds the first failure.
  if (gUdpSocket != -1) {
    NetError error = bindAddress(gUdpSocket, U16(port));
    if (error == Ok)
      error = setBufferSize(gUdpSocket, 32768);
    if (error == Ok)
      error = setBroadcast(gUdpSocket, true);
    // process() reads until the socket has nothing left; on a blocking socket that last read would
    // hang the caller.
    if (error == Ok)
      error = setBlocking(gUdpSocket, false);
    if (error == Ok) {
      // Port 0 takes one the system picks: name that one.
      sockaddr_in bound{};
      socklen_t boundLen = sizeof(bound);
      if (port == 0 && ::getsockname(gUdpSocket, reinterpret_cast<sockaddr *>(&bound), &boundLen) == 0)
        port = ntohs(bound.sin_port);
      Con::printf("UDP initialized on port %d", port);
    } else {
      // Resets the handle to -1 as well, which makes the return value below false.
      closeUdpSocket();
      Con::printf("Unable to initialize UDP - error %d", S32(error));
    }
  }
  return gUdpSocket != -1 || gIpxSocket != -1;
}

void process()
{
  while (receiveDatagram()) {
  }
  Internal::processTcp();
  Internal::flushAllQueues();
}

NetError sendto(const NetAddress *address, const U8 *buffer, S32 bufferSize)
{
  // Playback sends nothing to the network, yet the caller sees success.
  if (Internal::journalMode() == JournalPlayback)
    return Ok;
  if (address->type != NetAddress::IPAddress || gUdpSocket == -1)
    return OtherError;
  sockaddr_in to;
  Internal::toSockAddr(address, &to);
  // When the socket's buffer is full the datagram is not sent and the caller gets WouldBlock.
  ssize_t sent = ::sendto(gUdpSocket, buffer, dsize_t(bufferSize), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&to),
                          sizeof(to));
  return sent < 0 ? Internal::lastError() : Ok;
}

// ---- plain TCP calls ----------------------------------------------------------

S32 openSocket()
{
  S32 socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A restarted listener may take its port while old connections linger.
  if (socket != -1)
    setOption(socket, SOL_SOCKET, SO_REUSEADDR, 1);
  return socket;
}

NetError closeSocket(S32 socket)
{
  if (socket == -1)
    return InvalidSocket;
  // The queue and the look-up must go before close(): the system may give the same number to the
  // next socket, which would then inherit the old bytes.
  Internal::dropQueue(socket);
  Internal::forgetSocket(socket);
  return ::close(socket) == 0 ? Ok : Internal::lastError();
}

// The Pref::Net::BindAddress variable, when set to a dotted address, overrides both defaults,
// loopback included. Text that does not parse gives a warning and the default address stays in
// use.
NetError bindAddress(S32 socket, U16 port, bool loopbackByDefault)
{
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(loopbackByDefault ? INADDR_LOOPBACK : INADDR_ANY);

  const char *bindText = Con::getVariable("Pref::Net::BindAddress");
  if (!bindText || !bindText[0]) {
    Con::printf(loopbackByDefault ? "Binding server port to 127.0.0.1" : "Binding server port to default IP");
  } else {
    in_addr parsed;
    if (inet_aton(bindText, &parsed)) {
      address.sin_addr = parsed;
      Con::printf("Binding server port to %s", bindText);
    } else {
      Con::warnf("inet_addr() failed for %s while binding!", bindText);
    }
  }
  return ::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 ? Ok : Internal::lastError();
}

NetError listen(S32 socket, S32 backlog) { return ::listen(socket, backlog) == 0 ? Ok : Internal::lastError(); }

S32 accept(S32 acceptSocket, NetAddress *remoteAddress)
{
  sockaddr_in peer{};
  socklen_t peerLen = sizeof(peer);
  S32 socket = ::accept4(acceptSocket, reinterpret_cast<sockaddr *>(&peer), &peerLen, SOCK_CLOEXEC);
  if (socket == -1)
    return -1;
  // Accepted sockets take the blocking mode of the listening one.
  S32 flags = ::fcntl(acceptSocket, F_GETFL);
  // On Linux accept4() does not pass O_NONBLOCK on from the listening socket, so it is copied by
  // hand.
  if (flags != -1 && (flags & O_NONBLOCK))
    setBlocking(socket, false);
  if (remoteAddress)
    Internal::toNetAddress(&peer, remoteAddress);
  return socket;
}

NetError setBlocking(S32 socket, bool blockingIO)
{
  S32 flags = ::fcntl(socket, F_GETFL);
  if (flags == -1)
    return Internal::lastError();
  // Starts from the current flags so that the others survive.
  flags = blockingIO ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(socket, F_SETFL, flags) == 0 ? Ok : Internal::lastError();
}

// Ok means that the bytes were sent or copied to the queue, not that the peer has them. OtherError
// means the connection failed, perhaps after part of the buffer went out.
NetError send(S32 socket, const U8 *buffer, S32 bufferSize)
{
  // Older bytes must leave first. If some remain after a flush, the new ones join the queue behind
  // them, as sending directly would break the stream's order.
  if (Internal::hasQueuedBytes(socket)) {
    if (!Internal::flushQueue(socket))
      return OtherError;
    if (Internal::hasQueuedBytes(socket)) {
      Internal::queueBytes(socket, buffer, bufferSize);
      return Ok;
    }
  }
  S32 sent = 0;
  while (sent < bufferSize) {
    ssize_t n = ::send(socket, buffer + sent, dsize_t(bufferSize - sent), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (Internal::lastError() != WouldBlock)
        return OtherError;
      // Only the unsent rest is queued: if 600 of 1000 bytes went out, the 400 from offset 600 are
      // kept.
      Internal::queueBytes(socket, buffer + sent, bufferSize - sent);
      return Ok;
    }
    sent += S32(n);
  }
  return Ok;
}

// For a non-empty buffer, Ok with 0 bytes read means that the peer closed its side of the stream;
// on an error the count is -1.
NetError recv(S32 socket, U8 *buffer, S32 bufferSize, S32 *bytesRead)
{
  ssize_t n;
  do {
    n = ::recv(socket, buffer, dsize_t(bufferSize), 0);
  } while (n < 0 && errno == EINTR);
  *bytesRead = n < 0 ? -1 : S32(n);
  return n < 0 ? Internal::lastError() : Ok;
}

NetError setBufferSize(S32 socket, S32 bufferSize)
{
  if (setOption(socket, SOL_SOCKET, SO_RCVBUF, bufferSize) != 0)
    return Internal::lastError();
  if (setOption(socket, SOL_SOCKET, SO_SNDBUF, bufferSize) != 0)
    return Internal::lastError();
  return Ok;
}

// Without this option the system refuses to send to the broadcast address that stringToAddress()
// makes from "broadcast".
NetError setBroadcast(S32 socket, bool broadcastEnable)
{
  return setOption(socket, SOL_SOCKET, SO_BROADCAST, broadcastEnable ? 1 : 0) == 0 ? Ok : Internal::lastError();
}

} // namespace Net

KV_DECLARE_HOOK_TABLE(Net::gJournal, getMode, readU32, writeU32);
