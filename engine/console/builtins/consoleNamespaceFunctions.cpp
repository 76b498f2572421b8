// Script functions of packages and the call-frame back trace.
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "platform/platform.h"

// Passes package requests on to Namespace and prints the script call stack as one console line.
// Package names go through the string table first, so Namespace receives them as table entries.
ConsoleFunction(isPackage, bool, 2, 2, "")
{
  return Namespace::isPackage(StringTable->insert(argv[1]));
}

ConsoleFunction(activatePackage, void, 2, 2, "")
{
  Namespace::activatePackage(StringTable->insert(argv[1]));
}

ConsoleFunction(deactivatePackage, void, 2, 2, "")
{
  Namespace::deactivatePackage(StringTable->insert(argv[1]));
}

ConsoleFunction(backtrace, void, 1, 1, "")
{
  // Counts what the second loop appends, so both must change together: 1 for the terminator, 2 for
  // each "->", and the names with 2 for "::". One frame Foo::bar needs 1 + 2 + 3 + 2 + 3 = 11.
  U32 totalSize = 1;
  for (VariableDictionary *frame : gEvalState.stack) {
    totalSize += 2;
    if (frame->scopeNamespace && frame->scopeNamespace->mName)
      totalSize += static_cast<U32>(dStrlen(frame->scopeNamespace->mName)) + 2;
    if (frame->scopeName)
      totalSize += static_cast<U32>(dStrlen(frame->scopeName));
  }
  Vector<char> buf;
  buf.setSize(totalSize);
  // dStrcat looks for a terminator to append at.
  buf[0] = 0;
  for (VariableDictionary *frame : gEvalState.stack) {
    dStrcat(buf.address(), "->");
    if (frame->scopeNamespace && frame->scopeNamespace->mName) {
      dStrcat(buf.address(), frame->scopeNamespace->mName);
      dStrcat(buf.address(), "::");
    }
    if (frame->scopeName)
      dStrcat(buf.address(), frame->scopeName);
  }
  Con::printf("BackTrace: %s", buf.address());
}
