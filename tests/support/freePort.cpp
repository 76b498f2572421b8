/*
 * Lets the system choose a port by binding a short-lived loopback socket, then reads the number
 * back in host byte order.
 */
#include "support/freePort.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

U16 boundPort(int socket)
{
  sockaddr_in address{};
  socklen_t size = sizeof(address);
  if (::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &size) != 0 || address.sin_family != AF_INET)
    return 0;
  return ntohs(address.sin_port);
}

U16 freePort(bool tcp)
{
  const int s = ::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
  if (s < 0)
    return 0;
  // The zeroed address leaves the port at 0, which asks the system to pick one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  U16 port = 0;
  if (::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0)
    port = boundPort(s);
  ::close(s);
  return port;
}
