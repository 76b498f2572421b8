// Script functions of evaluation, calls and global variables.
#include "console/builtins/builtinSupport.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "platform/platform.h"

ConsoleFunction(eval, const char *, 2, 2, "") { return Con::evaluate(argv[1], false, nullptr); }

// call(function, arguments...).
ConsoleFunction(call, const char *, 2, 0, "") { return Con::executeFunction(argc - 1, argv + 1); }

ConsoleFunction(getVariable, const char *, 2, 2, "") { return Con::getVariable(argv[1]); }

ConsoleFunction(isFunction, bool, 2, 2, "") { return Con::isFunction(argv[1]); }

// export(pattern [, file name [, append = false]]): without a file name the
// assignments go to the console.
ConsoleFunction(export, void, 2, 4, "")
{
  char name[1024];
  const char *fileName = nullptr;
  if (argc >= 3 && Con::expandScriptFilename(name, sizeof(name), argv[2])) {
    if (!Con::checkScriptWritePath("export", name))
      return;
    fileName = name;
  }
  bool append = argc == 4 && dAtob(argv[3]);
  gEvalState.globalVars.exportVariables(argv[1], fileName, append);
}

ConsoleFunction(deleteVariables, void, 2, 2, "") { gEvalState.globalVars.deleteVariables(argv[1]); }
