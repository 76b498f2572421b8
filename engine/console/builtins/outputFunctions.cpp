// Script functions of console output, the log modes, tracing and the map and
// task logs.
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "console/builtins/mapTaskLog.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "platform/platform.h"

namespace {
// The arguments after the function name, joined without separator.
void joinArguments(S32 argc, const char **argv, Vector<char> &out)
{
  dsize_t len = 0;
  for (S32 i = 1; i < argc; ++i)
    len += dStrlen(argv[i]);
  out.setSize(static_cast<U32>(len + 1));
  char *p = out.address();
  for (S32 i = 1; i < argc; ++i) {
    dsize_t n = dStrlen(argv[i]);
    dMemcpy(p, argv[i], n);
    p += n;
  }
  *p = 0;
}
} // namespace

ConsoleFunction(echo, void, 2, 0, "")
{
  Vector<char> text;
  joinArguments(argc, argv, text);
  Con::printf("%s", text.address());
}

ConsoleFunction(warn, void, 2, 0, "")
{
  Vector<char> text;
  joinArguments(argc, argv, text);
  Con::warnf("%s", text.address());
}

ConsoleFunction(error, void, 2, 0, "")
{
  Vector<char> text;
  joinArguments(argc, argv, text);
  Con::errorf("%s", text.address());
}

ConsoleFunction(cls, void, 1, 1, "") { Con::clearLogBuffer(); }

ConsoleFunction(setLogMode, void, 2, 2, "") { Con::setLogMode(dAtoi(argv[1])); }

ConsoleFunction(setEchoFileLoads, void, 2, 2, "")
{
  if (ResourceManager)
    ResourceManager->setFileAccessLogging(dAtob(argv[1]));
}

ConsoleFunction(trace, void, 2, 2, "")
{
  gEvalState.setTrace(dAtob(argv[1]));
  Con::printf("Console trace is %s", gEvalState.tracing() ? "on." : "off.");
}

ConsoleFunction(KVGRedirectTaskToMap, void, 2, 2, "") { Con::redirectTaskToMap(argv[1]); }

ConsoleFunction(KVGSetMapOutput, void, 2, 2, "") { Con::setMapOutput(argv[1]); }

ConsoleFunction(KVGTurnOffOutput, void, 1, 1, "") { Con::turnOffMapOutput(); }

// KVGLog(text) writes an entry of kind 4; KVGLog(kind, text) one of that kind.
ConsoleFunction(KVGLog, void, 2, 3, "")
{
  if (argc == 2)
    Con::mapPrintf(4, "%s", argv[1]);
  else
    Con::mapPrintf(dAtoi(argv[1]), "%s", argv[2]);
}
