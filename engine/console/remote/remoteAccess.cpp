/*
 * Opens listening sockets for the remote consoles and turns a text line into an event on the
 * game's queue, so the caller never evaluates it directly.
 */
#include "console/remote/remoteAccess.h"

#include "console/core/console.h"
#include "platform/event.h"
#include "platform/gameInterface.h"
#include "platform/platformNet.h"

namespace RemoteConsole {

S32 openListenSocket(S32 port, const char *who)
{
  S32 socket = Net::openSocket();
  // Each step runs only if the one before succeeded; a socket opened before a later failure is
  // closed below.
  bool listening = socket != -1 && Net::bindAddress(socket, static_cast<U16>(port), true) == Net::Ok &&
                   Net::listen(socket, 4) == Net::Ok && Net::setBlocking(socket, false) == Net::Ok;
  if (listening)
    return socket;
  Con::errorf("%s: unable to listen on port %d.", who, port);
  if (socket != -1)
    Net::closeSocket(socket);
  return -1;
}

void postConsoleLine(const char *line)
{
  if (!Game || !line)
    return;
  ConsoleEvent event;
  event.setLine(line);
  Game->postEvent(event.header);
}

} // namespace RemoteConsole
