#include "console/remoteConsoleEvent.h"

#include "platform/gameInterface.h"
#include "platform/platform.h"

namespace RemoteConsole {

void postConsoleLine(const char *line)
{
  if (!Game || !line)
    return;
  ConsoleEvent event;
  dsize_t len = dStrlen(line);
  if (len > ConsoleEvent::MaxDataSize - 1)
    len = ConsoleEvent::MaxDataSize - 1;
  dMemcpy(event.data, line, len);
  event.data[len] = 0;
  event.header.size = static_cast<U16>(ConsoleEvent::HeaderSize + len + 1);
  Game->postEvent(event.header);
}

} // namespace RemoteConsole
