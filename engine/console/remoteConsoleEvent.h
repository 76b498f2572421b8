// How the telnet console and the script debugger hand a command line to the
// main loop: as a platform console event, which the game evaluates later on
// the main thread.
#pragma once

namespace RemoteConsole {

// Posts the line (cut to what one event holds) to the game's event queue;
// dropped when there is no game object.
void postConsoleLine(const char *line);

} // namespace RemoteConsole
