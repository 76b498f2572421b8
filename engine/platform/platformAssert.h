// Assertion handler. A failed check goes to PlatformAssert::processAssert,
// which reports it (console line, box) and decides whether the process ends;
// a true result asks the caller to break into the debugger.
#pragma once

#include "platform/types.h"

class PlatformAssert {
public:
  // ORDER: the names in platformAssert.cpp.
  enum Type { Unknown = 0, FatalISV = 1, Fatal = 2, Warning = 3 };

  // Installs newAssert (or a new default object) when none is installed yet.
  static void create(PlatformAssert *newAssert = nullptr);
  static void destroy();
  // True while an assertion is being handled; the event dispatch ignores
  // every event meanwhile.
  static bool processingAssert();
  // True tells the caller to break into the debugger.
  static bool processAssert(Type type, const char *fileName, U32 lineNumber, const char *message);

  PlatformAssert();
  // Shows the box; true means Retry was chosen.
  virtual bool displayMessageBox(const char *title, const char *message, bool retry);
  virtual bool process(Type type, const char *fileName, U32 lineNumber, const char *message);
  virtual ~PlatformAssert();

private:
  bool mProcessing = false;
};

namespace Platform {
// Stops in the debugger when one is attached; does nothing otherwise.
void debugBreak();
// Replaces what debugBreak does (null restores the default); returns the
// previous routine. Lets tests see the breaks.
typedef void (*DebugBreakRoutine)();
DebugBreakRoutine setDebugBreakRoutine(DebugBreakRoutine routine);
} // namespace Platform

// Both fatal checks report as Fatal-ISV (an OK box that ends the process);
// only a direct Fatal report offers Retry.
#define KV_ASSERT_AS(type, cond, msg)                                                \
  do {                                                                               \
    if (!(cond) && PlatformAssert::processAssert(type, __FILE__, __LINE__, (msg)))   \
      Platform::debugBreak();                                                        \
  } while (0)

#define AssertFatal(cond, msg) KV_ASSERT_AS(PlatformAssert::FatalISV, cond, msg)
#define AssertISV(cond, msg) KV_ASSERT_AS(PlatformAssert::FatalISV, cond, msg)
#define AssertWarn(cond, msg) KV_ASSERT_AS(PlatformAssert::Warning, cond, msg)
