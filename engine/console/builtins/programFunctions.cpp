// Script functions of program control: quitting, fatal errors, the build
// check, the web browser, the input devices, the clipboard and the clocks.
#include "console/core/buildIdentity.h"
#include "console/builtins/builtinPlatform.h"
#include "console/builtins/builtinSupport.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "platform/platform.h"
#include "platform/platformAlert.h"
#include "platform/platformAssert.h"
#include "platform/platformFile.h"
#include "platform/platformWindow.h"
#include "platform/gameInterface.h"


namespace {
const char *const kErrorTitle = "A Brookfen: Tarrowin Error";
} // namespace

ConsoleFunction(quit, void, 1, 1, "") { Platform::postQuitMessage(0); }

ConsoleFunction(quitWithErrorMessage, void, 2, 2, "") { AssertFatal(false, argv[1]); }

ConsoleFunction(quitWithErrorMessageSimple, void, 2, 2, "")
{
  Platform::alertOk(kErrorTitle, argv[1]);
  Platform::exitProcess(1);
}

ConsoleFunction(validateBuild, void, 2, 2, "")
{
  if (!dStricmp(argv[1], KV_BUILD_IDENTITY))
    return;
  Platform::alertOk(kErrorTitle,
                    "This executable cannot identify the task scripts it was given and cannot recover.");
  Platform::exitProcess(1);
}

ConsoleFunction(restartInstance, void, 1, 1, "") { Platform::postQuitMessage(0); }

ConsoleFunction(getSimTime, S32, 1, 1, "") { return S32(Sim::getCurrentTime()); }

// A recorded journal keeps every reading and its playback reads them back,
// so a script that waits on real time takes the same way both times.
ConsoleFunction(getRealTime, S32, 1, 1, "")
{
  U32 now = 0;
  const GameInterface::JournalMode mode = Game ? Game->getJournalMode() : GameInterface::JournalOff;
  if (mode == GameInterface::JournalPlay && Game->journalReadU32(&now))
    return S32(now);
  now = Platform::getRealMilliseconds();
  if (mode == GameInterface::JournalSave)
    Game->journalWriteU32(now);
  return S32(now);
}

// An address without "://" is a file or folder (opened as a file address
// below the working directory) or else a web address.
ConsoleFunction(gotoWebPage, void, 2, 2, "")
{
  const char *address = argv[1];
  char url[2048 + 16];
  if (dStrstr(address, "://")) {
    if (dStrlen(address) >= sizeof(url)) {
      Con::errorf("gotoWebPage: the address is too long.");
      return;
    }
    dStrcpy(url, address);
  } else {
    char expanded[2048];
    if (!Con::expandScriptFilename(expanded, sizeof(expanded), address))
      return;
    S32 n = Platform::isFile(expanded) || Platform::isDirectory(expanded)
                ? dSprintf(url, sizeof(url), "file://%s/%s", Platform::getCurrentDirectory(), expanded)
                : dSprintf(url, sizeof(url), "http://%s", expanded);
    if (n < 0 || static_cast<U32>(n) >= sizeof(url)) {
      Con::errorf("gotoWebPage: the address is too long.");
      return;
    }
  }
  if (!Platform::openWebBrowser(url))
    Con::errorf("gotoWebPage: could not open %s in the web browser.", url);
}

ConsoleFunction(deactivateDirectInput, void, 1, 1, "")
{
  if (Con::isInputActive())
    Con::deactivateInput();
}

ConsoleFunction(activateDirectInput, void, 1, 1, "")
{
  if (!Con::isInputActive())
    Con::activateInput();
}

ConsoleFunction(getClipboard, const char *, 1, 1, "") { return Con::returnText(Con::getClipboard()); }

ConsoleFunction(setClipboard, bool, 2, 2, "") { return Con::setClipboard(argv[1]); }
