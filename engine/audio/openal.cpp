// The OpenAL binding: stand-ins, and binding by name from the library the
// platform loads.
#include "audio/openal.h"

#include <stdlib.h>

#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformSystem.h"

namespace {
// A do-nothing function of the entry's signature answering a fixed result.
template <typename Sig, auto Result> struct StandIn;
// Matching on the pointer type gives call exactly the entry's parameters, so its address can be
// assigned without a cast. R(Result) turns the listed value into the return type, such as nullptr
// into a device pointer.
template <typename R, typename... A, auto Result> struct StandIn<R (*)(A...), Result> {
  static R call(A...) { return R(Result); }
};
template <typename... A, auto Result> struct StandIn<void (*)(A...), Result> {
  static void call(A...) {}
};

const char *const kDefaultLibrary = "libopenal.so.1";
char gLibraryName[256] = "";
void *gLibrary = nullptr;
} // namespace

namespace OpenAL {
// The initial value is a constant address, so the entries are callable even from constructors of
// static objects in other files.
#define KV_OPENAL_DEFINE(name, type, result) type name = &StandIn<type, result>::call;
KV_OPENAL_ENTRIES(KV_OPENAL_DEFINE)
#undef KV_OPENAL_DEFINE

void resetOpenALEntryPoints()
{
#define KV_OPENAL_RESET(name, type, result) name = &StandIn<type, result>::call;
  KV_OPENAL_ENTRIES(KV_OPENAL_RESET)
#undef KV_OPENAL_RESET
}

bool bindOpenALEntryPoints()
{
  if (!gLibrary)
    return false;
  // The loop goes on after a miss, so one run logs every absent name. Entries found by then stay
  // bound; loadOpenALLibrary undoes them by unloading.
  bool all = true;
#define KV_OPENAL_BIND(entry, type, result)                                                       \
  if (void *found = Platform::findLibrarySymbol(gLibrary, #entry)) {                                                    \
    entry = reinterpret_cast<type>(found);                                                        \
  } else {                                                                                        \
    Con::errorf(" Missing OpenAL function '%s'", #entry);                                         \
    all = false;                                                                                  \
  }
  KV_OPENAL_ENTRIES(KV_OPENAL_BIND)
#undef KV_OPENAL_BIND
  return all;
}

void unloadOpenALLibrary()
{
  Platform::closeLibrary(gLibrary);
  gLibrary = nullptr;
  // Without this the entries would still point into the library just closed.
  resetOpenALEntryPoints();
}

bool loadOpenALLibrary()
{
  // Dropping the old library first keeps its handle from being lost and lets a changed name take
  // effect.
  unloadOpenALLibrary();
  gLibrary = Platform::openLibrary(getOpenALLibraryName());
  if (!gLibrary)
    return false;
  if (!bindOpenALEntryPoints()) {
    unloadOpenALLibrary();
    return false;
  }
  return true;
}

bool isOpenALLoaded() { return gLibrary != nullptr; }

void setOpenALLibraryName(const char *name)
{
  if (!name)
    name = "";
  // Names over 255 characters are cut; the next line supplies the terminator.
  dStrncpy(gLibraryName, name, sizeof(gLibraryName) - 1);
  gLibraryName[sizeof(gLibraryName) - 1] = 0;
}

const char *getOpenALLibraryName()
{
  // A name set by the program wins over the environment, which wins over the default. An empty
  // string at either step falls through to the next.
  if (gLibraryName[0])
    return gLibraryName;
  const char *fromEnvironment = getenv("KV_OPENAL_LIBRARY");
  return fromEnvironment && fromEnvironment[0] ? fromEnvironment : kDefaultLibrary;
}
} // namespace OpenAL
