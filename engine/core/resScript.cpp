// Script functions of the resource manager.
#include "console/core/consoleRegistration.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "platform/platform.h"

static constexpr U32 ModPathTextSize = 512; // at most 511 characters of the list are used

// The list is cut up in a local copy: each ';' becomes a terminator and the entries of paths point
// into buffer, so they last only until this function returns. Empty pieces are skipped, so "a;;b"
// yields "a" and "b".
ConsoleFunction(setModPaths, void, 2, 2, "")
{
  char buffer[ModPathTextSize];
  dStrncpy(buffer, argv[1], sizeof(buffer) - 1);
  buffer[sizeof(buffer) - 1] = 0;

  Vector<const char *> paths;
  char *start = buffer;
  for (char *p = buffer;; ++p) {
    if (*p == ';' || *p == 0) {
      // Noted before the terminator is stored, since afterwards a ';' would look like the end.
      bool last = *p == 0;
      *p = 0;
      if (*start)
        paths.push_back(start);
      if (last)
        break;
      start = p + 1;
    }
  }
  ResourceManager->setModPaths(paths.size(), paths.address());
}

ConsoleFunction(setModZipExt, void, 2, 2, "") { ResourceManager->setModZipExtension(argv[1]); }

ConsoleFunction(getModPaths, const char *, 1, 1, "") { return ResourceManager->getModPaths(); }

ConsoleFunction(purgeResources, void, 1, 1, "") { ResourceManager->purge(); }
