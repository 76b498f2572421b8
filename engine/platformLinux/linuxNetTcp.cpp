// Event-driven TCP sockets. Where a message window would receive socket
// notifications, Net::process polls the watched sockets and posts the same
// records: accepts on listening sockets, the result of a connect, received
// data (split into records that fit), and the close of a connection. Host
// names are looked up asynchronously (getaddrinfo_a) and collected there too.
//
// A socket that failed asynchronously (look-up or connect) stays open until
// closeConnectTo: its owner still holds the handle and will close it, and a
// descriptor closed early could by then name another socket or file.
#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include "console/core/console.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platformLinux/linuxNetInternal.h"

namespace Net {

namespace {

enum WatchKind { WatchListening, WatchConnecting, WatchConnected };

struct Watch {
  S32 socket;
  S32 kind;
};
Vector<Watch> gWatches;
// Connections accepted and not yet claimed by an owner.
Vector<S32> gAccepted;

void forgetAccepted(S32 socket)
{
  for (U32 i = 0; i < U32(gAccepted.size()); ++i)
    if (gAccepted[i] == socket) {
      gAccepted.erase(i);
      return;
    }
}

// One connect whose host name is being looked up.
struct HostLookup {
  gaicb request;
  addrinfo hints;
  char host[256];
  S32 socket;
  U16 port;
  HostLookup *next;
};
HostLookup *gLookups = nullptr; // newest first
// Cancelled while the resolver was still at work: freed once it is done.
HostLookup *gAbandoned = nullptr;

// Reads of up to 256 KB are posted in records of at most 65527 bytes.
U8 gReceiveBuffer[MaxPacketSize];
SocketDataEvent gDataEvent;
SocketAcceptEvent gAcceptEvent;
SocketStateEvent gStateEvent;

// Reads per socket in one pass, so that a fast sender cannot hold the loop.
constexpr S32 MaxReadsPerPass = 16;

// ---- watched sockets --------------------------------------------------------------

S32 findWatch(S32 socket)
{
  for (S32 i = 0; i < gWatches.size(); ++i)
    if (gWatches[i].socket == socket)
      return i;
  return -1;
}

void watch(S32 socket, S32 kind)
{
  S32 i = findWatch(socket);
  if (i >= 0)
    gWatches[i].kind = kind;
  else
    gWatches.push_back(Watch{socket, kind});
}

void unwatch(S32 socket)
{
  S32 i = findWatch(socket);
  if (i >= 0)
    gWatches.erase(U32(i));
}

// ---- posting ---------------------------------------------------------------------

void postData(S32 socket, const U8 *bytes, S32 count)
{
  while (count > 0) {
    S32 part = count < S32(SocketDataEvent::MaxDataSize) ? count : S32(SocketDataEvent::MaxDataSize);
    gDataEvent.type = SocketDataEventType;
    gDataEvent.size = U16(SocketDataEvent::HeaderSize + part);
    gDataEvent.tag = U32(socket);
    dMemcpy(gDataEvent.data, bytes, dsize_t(part));
    Internal::postEvent(&gDataEvent);
    bytes += part;
    count -= part;
  }
}

void postState(S32 socket, SocketState state)
{
  gStateEvent.type = SocketStateEventType;
  gStateEvent.size = sizeof(SocketStateEvent);
  gStateEvent.state = U32(state);
  gStateEvent.tag = U32(socket);
  Internal::postEvent(&gStateEvent);
}

// ---- serving a watched socket ----------------------------------------------------

void serveListening(S32 socket)
{
  for (;;) {
    NetAddress peer;
    S32 incoming = Net::accept(socket, &peer);
    if (incoming == -1)
      return;
    setBlocking(incoming, false);
    watch(incoming, WatchConnected);
    gAccepted.push_back(incoming);
    gAcceptEvent.type = SocketAcceptEventType;
    gAcceptEvent.size = sizeof(SocketAcceptEvent);
    gAcceptEvent.portTag = U32(socket);
    gAcceptEvent.connectionTag = U32(incoming);
    gAcceptEvent.address = peer;
    Internal::postEvent(&gAcceptEvent);
  }
}

void serveConnecting(S32 socket)
{
  S32 error = 0;
  socklen_t length = sizeof(error);
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
    error = errno;
  if (error == 0) {
    watch(socket, WatchConnected);
    postState(socket, Connected);
  } else {
    unwatch(socket);
    postState(socket, ConnectFailed);
  }
}

// Everything the socket holds, then Disconnected when the peer has closed.
void serveConnected(S32 socket)
{
  for (S32 reads = 0; reads < MaxReadsPerPass; ++reads) {
    ssize_t bytes = ::recv(socket, gReceiveBuffer, sizeof(gReceiveBuffer), 0);
    if (bytes > 0) {
      postData(socket, gReceiveBuffer, S32(bytes));
      continue;
    }
    if (bytes < 0 && errno == EINTR)
      continue;
    if (bytes < 0 && Internal::lastError() == WouldBlock)
      return;
    unwatch(socket);
    postState(socket, Disconnected);
    return;
  }
}

// ---- host look-ups ----------------------------------------------------------------

void freeLookup(HostLookup *lookup)
{
  if (gai_error(&lookup->request) == 0 && lookup->request.ar_result)
    freeaddrinfo(lookup->request.ar_result);
  delete lookup;
}

HostLookup *unlinkLookup(S32 socket)
{
  for (HostLookup **walk = &gLookups; *walk; walk = &(*walk)->next) {
    if ((*walk)->socket == socket) {
      HostLookup *found = *walk;
      *walk = found->next;
      return found;
    }
  }
  return nullptr;
}

void cancelLookup(HostLookup *lookup)
{
  if (gai_cancel(&lookup->request) == EAI_NOTCANCELED) {
    lookup->next = gAbandoned;
    gAbandoned = lookup;
  } else {
    freeLookup(lookup);
  }
}

// A finished look-up: start the connect to the address found.
void finishLookup(HostLookup *lookup)
{
  const S32 socket = lookup->socket;
  const addrinfo *found = gai_error(&lookup->request) == 0 ? lookup->request.ar_result : nullptr;
  if (!found) {
    postState(socket, DnsFailed);
    return;
  }
  sockaddr_in address = *reinterpret_cast<const sockaddr_in *>(found->ai_addr);
  address.sin_port = htons(lookup->port);
  watch(socket, WatchConnecting);
  if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 ||
      Internal::lastError() == WouldBlock) {
    postState(socket, DnsResolved);
  } else {
    Con::printf("Connect error: %d", errno);
    unwatch(socket);
    postState(socket, ConnectFailed);
  }
}

void processLookups()
{
  for (HostLookup **walk = &gLookups; *walk;) {
    HostLookup *lookup = *walk;
    if (gai_error(&lookup->request) == EAI_INPROGRESS) {
      walk = &lookup->next;
      continue;
    }
    *walk = lookup->next;
    finishLookup(lookup);
    freeLookup(lookup);
  }
  for (HostLookup **walk = &gAbandoned; *walk;) {
    HostLookup *lookup = *walk;
    if (gai_error(&lookup->request) == EAI_INPROGRESS) {
      walk = &lookup->next;
      continue;
    }
    *walk = lookup->next;
    freeLookup(lookup);
  }
}

// "[ip:]host[:port]" split into host and port; false for texts that name no
// TCP peer (IPX, broadcast, too long for the host buffer).
bool splitConnectAddress(const char *text, char host[252], U16 *port)
{
  if (!dStrnicmp(text, "ipx:", 4))
    return false;
  if (!dStrnicmp(text, "ip:", 3))
    text += 3;
  if (dStrlen(text) >= 252)
    return false;
  dStrcpy(host, text);
  *port = DefaultPort;
  if (char *colon = dStrchr(host, ':')) {
    *colon = 0;
    *port = U16(dAtoi(colon + 1));
  }
  return dStricmp(host, "broadcast") != 0;
}

// Starts the connect of a new non-blocking socket; false when it failed at once.
bool startConnect(S32 socket, const char *host, U16 port)
{
  in_addr ip;
  if (inet_aton(host, &ip)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr = ip;
    watch(socket, WatchConnecting);
    if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 ||
        Internal::lastError() == WouldBlock)
      return true;
    Con::printf("Connect error: %d", errno);
    unwatch(socket);
    return false;
  }

  HostLookup *lookup = new HostLookup{};
  dStrcpy(lookup->host, host);
  lookup->hints.ai_family = AF_INET;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->host;
  lookup->request.ar_request = &lookup->hints;
  lookup->socket = socket;
  lookup->port = port;
  gaicb *list[1] = {&lookup->request};
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    delete lookup;
    return false;
  }
  lookup->next = gLookups;
  gLookups = lookup;
  return true;
}

} // namespace

// ---- internals --------------------------------------------------------------------

namespace Internal {

void forgetSocket(S32 socket)
{
  unwatch(socket);
  forgetAccepted(socket);
  if (HostLookup *lookup = unlinkLookup(socket))
    cancelLookup(lookup);
}

void cancelAllLookups()
{
  while (HostLookup *lookup = gLookups) {
    gLookups = lookup->next;
    cancelLookup(lookup);
  }
}

void processTcp()
{
  processLookups();
  if (gWatches.empty())
    return;

  // Posting may close sockets (a sink that handles records at once), so
  // serve from a snapshot and skip what has left the list meanwhile.
  Vector<pollfd> polled;
  polled.reserve(U32(gWatches.size()));
  for (const Watch &w : gWatches)
    polled.push_back(pollfd{w.socket, S16(w.kind == WatchConnecting ? POLLOUT : POLLIN), 0});
  if (::poll(polled.address(), nfds_t(polled.size()), 0) <= 0)
    return;

  for (const pollfd &p : polled) {
    if (!p.revents)
      continue;
    S32 i = findWatch(p.fd);
    if (i < 0)
      continue;
    switch (gWatches[i].kind) {
    case WatchListening:
      serveListening(p.fd);
      break;
    case WatchConnecting:
      serveConnecting(p.fd);
      break;
    default:
      serveConnected(p.fd);
      break;
    }
  }
}

} // namespace Internal

// ---- the event-driven socket calls -------------------------------------------------

S32 openListenPort(U16 port)
{
  const S32 mode = Internal::journalMode();
  if (mode == JournalPlayback)
    return S32(Internal::journalRead());

  S32 socket = openSocket();
  if (socket != -1) {
    // A socket that cannot listen would never report anything: give none.
    if (bindAddress(socket, port) != Ok || listen(socket, 4) != Ok) {
      closeSocket(socket);
      socket = -1;
    } else {
      setBlocking(socket, false);
      watch(socket, WatchListening);
    }
  }
  if (mode == JournalRecord)
    Internal::journalWrite(U32(socket));
  return socket;
}

S32 openConnectTo(const char *addressString)
{
  char host[252];
  U16 port;
  if (!splitConnectAddress(addressString, host, &port))
    return -1;

  const S32 mode = Internal::journalMode();
  if (mode == JournalPlayback)
    return S32(Internal::journalRead());

  S32 socket = openSocket();
  if (socket != -1) {
    setBlocking(socket, false);
    if (!startConnect(socket, host, port)) {
      ::close(socket);
      socket = -1;
    }
  }
  if (mode == JournalRecord)
    Internal::journalWrite(U32(socket));
  return socket;
}

NetError sendToSocket(S32 socket, const U8 *buffer, S32 bufferSize)
{
  const S32 mode = Internal::journalMode();
  if (mode == JournalPlayback)
    return NetError(Internal::journalRead());
  NetError result = send(socket, buffer, bufferSize);
  if (mode == JournalRecord)
    Internal::journalWrite(U32(result));
  return result;
}

bool claimAcceptedSocket(S32 socket)
{
  // Played back, the numbers are the journal's and name no descriptor.
  if (Internal::journalMode() == JournalPlayback)
    return socket >= 0;
  for (U32 i = 0; i < U32(gAccepted.size()); ++i)
    if (gAccepted[i] == socket) {
      gAccepted.erase(i);
      return true;
    }
  return false;
}

void closeConnectTo(S32 socket)
{
  if (Internal::journalMode() == JournalPlayback || socket == -1)
    return;
  Internal::forgetSocket(socket);
  Internal::dropQueue(socket);
  ::close(socket);
}

} // namespace Net
