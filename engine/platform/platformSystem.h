// What the operating system gives beyond files, threads and the window: its
// random source and libraries loaded at run time.
#pragma once

#include "platform/types.h"

namespace Platform {

// Fills the buffer from the system's random source; false when it gives
// fewer bytes than asked.
bool fillSystemRandom(void *buffer, U32 size);

// A shared library by file name (its symbols kept to itself); null when it
// does not load.
void *openLibrary(const char *name);
// The address of a symbol of an open library; null when it has none.
void *findLibrarySymbol(void *library, const char *name);
// Null is ignored.
void closeLibrary(void *library);

} // namespace Platform
