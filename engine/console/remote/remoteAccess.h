// What the telnet console and the script debugger share: their listening
// socket, and the way a command line reaches the main loop (a platform
// console event, which the game evaluates later on the main thread).
#pragma once

#include "platform/types.h"

namespace RemoteConsole {

// A non-blocking socket listening on the port (bound as the network layer
// binds: loopback unless "Pref::Net::BindAddress" names another address), or
// -1 after "<who>: unable to listen on port <port>." on the console.
S32 openListenSocket(S32 port, const char *who);

// Posts the line (cut to what one event holds) to the game's event queue;
// dropped when there is no game object.
void postConsoleLine(const char *line);

} // namespace RemoteConsole
