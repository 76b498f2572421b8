// Network addresses: parsing (with synchronous host-name resolution),
// formatting and comparison.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "platform/platform.h"
#include "platformLinux/linuxNetInternal.h"

namespace Net {

namespace {

// The rest of an "ipx:" text: broadcast, broadcast:port, or network and node
// bytes in hexadecimal with an optional port.
bool parseIpx(const char *text, NetAddress *address)
{
  // These defaults already form the broadcast address, with a zero network and a node of all FF,
  // so the "broadcast" forms need at most a port.
  address->type = NetAddress::IPXAddress;
  dMemset(address->netNum, 0, sizeof(address->netNum));
  dMemset(address->nodeNum, 0xFF, sizeof(address->nodeNum));
  address->port = DefaultPort;

  if (!dStricmp(text, "broadcast"))
    return true;
  S32 port = 0;
  if (!dStrnicmp(text, "broadcast:", 10) && dSscanf(text + 10, "%d", &port) == 1) {
    address->port = U16(port);
    return true;
  }

  // %x stores a whole unsigned int, so the values are read here and narrowed to bytes afterwards.
  U32 net[4];
  U32 node[6];
  S32 fields = dSscanf(text, "%2x%2x%2x%2x:%2x%2x%2x%2x%2x%2x:%d", &net[0], &net[1], &net[2], &net[3], &node[0],
                       &node[1], &node[2], &node[3], &node[4], &node[5], &port);
  // Ten fields are an address without a port, eleven one with it. "00000001:0A0B0C0D0E0F:2000"
  // gives network 0, 0, 0, 1, node 0A to 0F and port 2000.
  if (fields != 10 && fields != 11)
    return false;
  for (S32 i = 0; i < 4; ++i)
    address->netNum[i] = U8(net[i]);
  for (S32 i = 0; i < 6; ++i)
    address->nodeNum[i] = U8(node[i]);
  if (fields == 11)
    address->port = U16(port);
  return true;
}

// A dotted address, else the first IPv4 address the resolver gives.
bool resolveHost(const char *host, in_addr *out)
{
  if (inet_aton(host, out))
    return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing each address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
    return false;
  *out = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

} // namespace

bool stringToAddress(const char *text, NetAddress *address)
{
  if (!dStrnicmp(text, "ipx:", 4))
    return parseIpx(text + 4, address);

  if (!dStrnicmp(text, "ip:", 3))
    text += 3;
  // 255 characters and the terminator just fill host.
  if (dStrlen(text) > 255)
    return false;

  char host[256];
  dStrcpy(host, text);
  U16 port = DefaultPort;
  if (char *colon = dStrchr(host, ':')) {
    *colon = 0;
    port = U16(dAtoi(colon + 1));
  }

  in_addr ip;
  if (!dStricmp(host, "broadcast"))
    ip.s_addr = htonl(INADDR_BROADCAST);
  else if (!resolveHost(host, &ip))
    return false;

  *address = NetAddress{};
  address->type = NetAddress::IPAddress;
  dMemcpy(address->netNum, &ip.s_addr, 4);
  address->port = port;
  return true;
}

// Writes forms that stringToAddress() reads back, "IP:Broadcast:" with its port among them.
void addressToString(const NetAddress *address, char text[256])
{
  const U8 *n = address->netNum;
  if (address->type == NetAddress::IPXAddress) {
    const U8 *node = address->nodeNum;
    dSprintf(text, 256, "IPX:%.2X%.2X%.2X%.2X:%.2X%.2X%.2X%.2X%.2X%.2X:%d", n[0], n[1], n[2], n[3], node[0], node[1],
             node[2], node[3], node[4], node[5], address->port);
  } else if (n[0] == 255 && n[1] == 255 && n[2] == 255 && n[3] == 255) {
    dSprintf(text, 256, "IP:Broadcast:%d", address->port);
  } else {
    dSprintf(text, 256, "IP:%d.%d.%d.%d:%d", n[0], n[1], n[2], n[3], address->port);
  }
}

bool compareAddresses(const NetAddress *a, const NetAddress *b)
{
  if (a->type != b->type || a->port != b->port || dMemcmp(a->netNum, b->netNum, sizeof(a->netNum)))
    return false;
  // The node counts only for IPX; IP addresses are equal once type, port and netNum match.
  return a->type != NetAddress::IPXAddress || !dMemcmp(a->nodeNum, b->nodeNum, sizeof(a->nodeNum));
}

} // namespace Net
