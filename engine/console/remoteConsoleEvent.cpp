/*
 * Copies a command line into a console event and posts it to the game.
 */
#include "console/remoteConsoleEvent.h"

#include "platform/event.h"
#include "platform/gameInterface.h"

namespace RemoteConsole {

void postConsoleLine(const char *line)
{
  // A null line is dropped silently too.
  if (!Game || !line)
    return;
  ConsoleEvent event;
  event.setLine(line);
  Game->postEvent(event.header);
}

} // namespace RemoteConsole
