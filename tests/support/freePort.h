// Ports for tests that run side by side: bind port 0 and ask which one was
// taken, rather than naming a fixed port two runs could share.
#pragma once

#include "platform/types.h"

// The local port a socket is bound to (0 when it is not).
U16 boundPort(int socket);
// A port of 127.0.0.1 that was free a moment ago; only for a program that
// must be told its port before it binds (prefer port 0 and boundPort).
U16 freePort(bool tcp);
