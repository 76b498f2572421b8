// The socket layer: the one UDP game socket, network addresses in text and
// binary form, plain TCP calls on caller-managed sockets and event-driven TCP
// sockets. Nothing received is returned to a caller: every datagram and every
// TCP notification becomes an event record handed to the event sink (the
// platform event queue), from Net::process on the main thread.
//
// Main thread only. Sockets are integer handles, -1 meaning none.
#pragma once

#include "platform/netAddress.h"
#include "platform/types.h"

namespace Net {

// Result of every socket operation that reports one; 1 and 2 are unused.
enum Error { Ok = 0, WouldBlock = 3, InvalidSocket = 4, OtherError = 5 };

// States carried by SocketStateEvent.
enum SocketState { DnsResolved = 0, DnsFailed = 1, Connected = 2, ConnectFailed = 3, Disconnected = 4 };

// Platform event types of the records below.
enum EventType { DatagramEventType = 2, SocketDataEventType = 6, SocketAcceptEventType = 7, SocketStateEventType = 8 };

enum {
  DefaultPort = 28000,
  // Receive buffers of the UDP and TCP paths.
  MaxPacketSize = 0x40000,
};

} // namespace Net

typedef Net::Error NetError;

// Each record starts with the platform event header (U16 type, U16 total size
// in bytes); the queue copies exactly size bytes. The 16-bit size bounds the
// data one record can carry.
struct DatagramEvent {
  enum { HeaderSize = 20, MaxDataSize = 0xFFFF - HeaderSize };
  U16 type;
  U16 size; // HeaderSize + data length
  NetAddress sourceAddress;
  U8 data[MaxDataSize];
};

struct SocketDataEvent {
  enum { HeaderSize = 8, MaxDataSize = 0xFFFF - HeaderSize };
  U16 type;
  U16 size; // HeaderSize + data length
  U32 tag;  // the socket
  U8 data[MaxDataSize];
};

struct SocketAcceptEvent {
  U16 type;
  U16 size;          // 28
  U32 portTag;       // the listening socket
  U32 connectionTag; // the new socket
  NetAddress address;
};

struct SocketStateEvent {
  U16 type;
  U16 size;  // 12
  U32 state; // Net::SocketState
  U32 tag;   // the socket
};

static_assert(offsetof(DatagramEvent, data) == DatagramEvent::HeaderSize, "datagram record layout");
static_assert(offsetof(SocketDataEvent, data) == SocketDataEvent::HeaderSize, "socket data record layout");
static_assert(sizeof(SocketAcceptEvent) == 28, "accept record layout");
static_assert(sizeof(SocketStateEvent) == 12, "state record layout");

namespace Net {

// ---- hooks into the platform event queue and its journal ------------------
// Receives every record posted here; the record begins with its type and
// total size and is valid only during the call. Unset: records are dropped.
typedef void (*EventSink)(const void *record);
void setEventSink(EventSink sink);

// Journal of the event queue. Unset hooks mean no journal.
struct JournalHooks {
  S32 (*getMode)() = nullptr; // 0 none, 1 record, 2 playback
  bool (*readU32)(U32 *value) = nullptr;
  void (*writeU32)(U32 value) = nullptr;
};
enum JournalMode { JournalNone = 0, JournalRecord = 1, JournalPlayback = 2 };
void setJournalHooks(const JournalHooks &hooks);

// ---- addresses ----------------------------------------------------------
// "ipx:broadcast[:port]", "ipx:<8 hex>:<12 hex>[:port]", or an IP text
// "[ip:]host[:port]" where host is "broadcast", a dotted address or a host
// name (resolved synchronously). False when the text does not parse.
bool stringToAddress(const char *text, NetAddress *address);
// At most 256 characters including the terminator.
void addressToString(const NetAddress *address, char text[256]);
// Type, network bytes and port; the node bytes too for IPX.
bool compareAddresses(const NetAddress *a, const NetAddress *b);

// ---- the UDP game socket --------------------------------------------------
bool init();
// Cancels the pending host look-ups and closes the UDP socket.
void shutdown();
// Closes the socket if open and opens one on the port (0: the system picks).
bool openPort(S32 port);
// Drains the UDP socket into DatagramEvents and serves the event-driven TCP
// sockets: accepts, connect results, received data, closes, finished host
// look-ups and bytes still queued for sending.
void process();
NetError sendto(const NetAddress *address, const U8 *buffer, S32 bufferSize);

// ---- TCP on caller-managed sockets -----------------------------------------
S32 openSocket();
NetError closeSocket(S32 socket);
// Binds to the address in $Pref::Net::BindAddress, else to any address (to
// 127.0.0.1 with loopbackByDefault, for listeners that must not be reachable
// from elsewhere unless the preference says so).
NetError bindAddress(S32 socket, U16 port, bool loopbackByDefault = false);
NetError listen(S32 socket, S32 backlog);
// The new socket has the blocking mode of the listening one; -1 on failure.
S32 accept(S32 acceptSocket, NetAddress *remoteAddress);
NetError setBlocking(S32 socket, bool blockingIO);
// Ok when every byte was handed to the system or is queued behind bytes still
// waiting there; queued bytes go out in order from Net::process.
NetError send(S32 socket, const U8 *buffer, S32 bufferSize);
// bytesRead: the count, 0 when the peer closed, -1 on failure.
NetError recv(S32 socket, U8 *buffer, S32 bufferSize, S32 *bytesRead);
NetError setBufferSize(S32 socket, S32 bufferSize);
NetError setBroadcast(S32 socket, bool broadcastEnable);

// ---- event-driven TCP sockets (journalled) ---------------------------------
// Posts a SocketAcceptEvent for every connection accepted.
S32 openListenPort(U16 port);
// "[ip:]host[:port]"; -1 for IPX and broadcast texts and immediate failures.
// Progress arrives as SocketStateEvents, data as SocketDataEvents.
S32 openConnectTo(const char *addressString);
NetError sendToSocket(S32 socket, const U8 *buffer, S32 bufferSize);
// Cancels a pending host look-up of the socket; no event follows.
void closeConnectTo(S32 socket);
// Hands a connection accepted by a listening socket to its one owner: true
// once for each such connection still open, false for any other number.
bool claimAcceptedSocket(S32 socket);

} // namespace Net
