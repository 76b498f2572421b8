#include "platform/platform.h"

#include <csignal>
#include <cstdio>

static PlatformAssert *gAssert = nullptr;
static const char *const kTypeNames[] = {"Unknown", "Fatal-ISV", "Fatal", "Warning"};

PlatformAssert::PlatformAssert() = default;
PlatformAssert::~PlatformAssert() = default;

void PlatformAssert::create(PlatformAssert *newAssert)
{
  if (!gAssert)
    gAssert = newAssert ? newAssert : new PlatformAssert;
}

void PlatformAssert::destroy()
{
  delete gAssert;
  gAssert = nullptr;
}

bool PlatformAssert::processingAssert() { return gAssert && gAssert->processing; }

bool PlatformAssert::displayMessageBox(const char *, const char *, bool) { return false; }

bool PlatformAssert::process(Type type, const char *fileName, U32 lineNumber, const char *message)
{
  std::fprintf(stderr, "%s: (%s @ %u) %s\n", kTypeNames[type], fileName, lineNumber, message);
  return false;
}

bool PlatformAssert::processAssert(Type type, const char *fileName, U32 lineNumber, const char *message)
{
  if (!gAssert) {
    std::printf("\n%s: (%s @ %ld) %s\n", kTypeNames[type], fileName, static_cast<long>(lineNumber), message);
    return true;
  }
  return gAssert->process(type, fileName, lineNumber, message);
}

void Platform_debugBreak() { std::raise(SIGTRAP); }
