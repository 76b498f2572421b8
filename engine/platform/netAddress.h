// A network address as the socket layer and the event records carry it.
#pragma once

#include "platform/types.h"

// 16 bytes; the same layout travels inside DatagramEvent and
// SocketAcceptEvent, and so into journals.
struct NetAddress {
  enum Type { IPAddress = 0, IPXAddress = 1 };
  U32 type;
  U8 netNum[4];  // IP: a.b.c.d in that order; IPX: the network number
  U8 nodeNum[6]; // IPX node address; unused for IP
  U16 port;      // host byte order
};
static_assert(sizeof(NetAddress) == 16, "NetAddress travels in event records");
