// Assertion handler.
#pragma once

#include "platform/types.h"

class PlatformAssert {
public:
  enum Type { Unknown = 0, FatalISV = 1, Fatal = 2, Warning = 3 };

  static void create(PlatformAssert *newAssert = nullptr);
  static void destroy();
  static bool processingAssert();
  // True tells the caller to break into the debugger.
  static bool processAssert(Type type, const char *fileName, U32 lineNumber, const char *message);

  PlatformAssert();
  virtual bool displayMessageBox(const char *title, const char *message, bool retry);
  virtual bool process(Type type, const char *fileName, U32 lineNumber, const char *message);
  virtual ~PlatformAssert();

private:
  bool processing = false;
};

void Platform_debugBreak();

#define AssertFatal(cond, msg)                                                                       \
  do {                                                                                               \
    if (!(cond) && PlatformAssert::processAssert(PlatformAssert::Fatal, __FILE__, __LINE__, (msg)))  \
      Platform_debugBreak();                                                                         \
  } while (0)
#define AssertWarn(cond, msg)                                                                        \
  do {                                                                                               \
    if (!(cond) && PlatformAssert::processAssert(PlatformAssert::Warning, __FILE__, __LINE__, (msg))) \
      Platform_debugBreak();                                                                         \
  } while (0)
#define AssertISV(cond, msg)                                                                          \
  do {                                                                                                \
    if (!(cond) && PlatformAssert::processAssert(PlatformAssert::FatalISV, __FILE__, __LINE__, (msg))) \
      Platform_debugBreak();                                                                          \
  } while (0)
