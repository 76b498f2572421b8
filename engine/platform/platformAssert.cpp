// Assertion handler: a console line while the console runs, then (for all
// but warnings) either an immediate exit when "$FP::DisableAsserts" is set,
// or the box, whose Cancel ends the process and whose Retry breaks.
#include "platform/platform.h"
#include "platform/platformAlert.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "console/core/console.h"

static PlatformAssert *gAssert = nullptr;
static Platform::DebugBreakRoutine gDebugBreakRoutine = nullptr;

static const char *typeName(PlatformAssert::Type type)
{
  static const char *const names[] = {"Unknown", "Fatal-ISV", "Fatal", "Warning"};
  S32 index = static_cast<S32>(type);
  // A value outside the table, such as 4, reads as "Unknown".
  return index >= 0 && index < S32(KV_ARRAY_COUNT(names)) ? names[index] : names[0];
}

[[noreturn]] static void endProcess()
{
  // _Exit runs no exit handlers or static destructors and need not flush stdio, so buffered output
  // is written out first.
  std::fflush(nullptr);
  std::_Exit(1);
}

PlatformAssert::PlatformAssert() = default;
PlatformAssert::~PlatformAssert() = default;

void PlatformAssert::create(PlatformAssert *newAssert)
{
  // An installed object must come from new, because destroy() deletes it. When a handler is
  // already in place, newAssert is neither kept nor deleted and stays the caller's.
  if (!gAssert)
    gAssert = newAssert ? newAssert : new PlatformAssert;
}

void PlatformAssert::destroy()
{
  delete gAssert;
  gAssert = nullptr;
}

bool PlatformAssert::processingAssert() { return gAssert && gAssert->mProcessing; }

bool PlatformAssert::displayMessageBox(const char *title, const char *message, bool retry)
{
  if (retry)
    return Platform::alertRetry(title, message);
  Platform::alertOk(title, message);
  return false;
}

bool PlatformAssert::process(Type type, const char *fileName, U32 lineNumber, const char *message)
{
  // A check that fails while another is being reported stops first.
  if (mProcessing)
    Platform::debugBreak();
  // Set before any reporting, so that a check failing inside the console or the box is caught by
  // the test above and processingAssert() answers true meanwhile.
  mProcessing = true;

  const long line = static_cast<long>(lineNumber);
  if (Con::isActive()) {
    if (type == Warning) {
      Con::warnfWithType(ConsoleLogEntry::Assert, "%s: (%s @ %ld) %s", typeName(type), fileName, line, message);
      mProcessing = false;
      return true;
    }
    // Logged before the exit below, so an active console gets the message even when no box is
    // shown.
    Con::errorfWithType(ConsoleLogEntry::Assert, "%s: (%s @ %ld) %s", typeName(type), fileName, line, message);
  }

  if (Con::getBoolVariable("$FP::DisableAsserts"))
    endProcess();

  char title[2048];
  dSprintf(title, sizeof(title), "%s: (%s @ %ld)", typeName(type), fileName, line);
  // Only Fatal offers Retry. For other types displayMessageBox() shows an OK box and returns
  // false, so the process ends here; after Retry it goes on to the break.
  if (!displayMessageBox(title, message, type == Fatal))
    endProcess();
  Platform::debugBreak();

  mProcessing = false;
  return true;
}

bool PlatformAssert::processAssert(Type type, const char *fileName, U32 lineNumber, const char *message)
{
  // With no handler installed the failure is only printed and the process goes on; true still
  // makes the assert macros call debugBreak().
  if (!gAssert) {
    dPrintf("\n%s: (%s @ %ld) %s\n", typeName(type), fileName, static_cast<long>(lineNumber), message);
    return true;
  }
  return gAssert->process(type, fileName, lineNumber, message);
}

// ---- debugger break ---------------------------------------------------------

static bool debuggerAttached()
{
  // A traced process shows its tracer's id in its status file.
  FILE *f = std::fopen("/proc/self/status", "r");
  if (!f)
    return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof(line), f)) {
    // The 10 is the length of "TracerPid:", so the number is read from just after it; an id of 0
    // means no tracer.
    if (!dStrncmp(line, "TracerPid:", 10)) {
      attached = dAtoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return attached;
}

namespace Platform {

void debugBreak()
{
  // An installed routine replaces the debugger test too. Without a tracer SIGTRAP would by default
  // kill the process, hence the check before raising it.
  if (gDebugBreakRoutine)
    gDebugBreakRoutine();
  else if (debuggerAttached())
    std::raise(SIGTRAP);
}

DebugBreakRoutine setDebugBreakRoutine(DebugBreakRoutine routine)
{
  DebugBreakRoutine previous = gDebugBreakRoutine;
  gDebugBreakRoutine = routine;
  return previous;
}

} // namespace Platform
