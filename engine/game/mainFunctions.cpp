// The engine main's script functions.
#include "console/builtins/builtinSupport.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/gameManagers.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "platform/platformWindow.h"

// Lets scripts reach the mouse lock, the network port and the journal by converting their string
// arguments for Platform, Net and Game; two further functions answer a constant false.
ConsoleFunction(lockMouse, void, 2, 2, "") { Platform::setMouseLock(dAtob(argv[1])); }

ConsoleFunction(setNetPort, bool, 2, 2, "") { return Net::openPort(dAtoi(argv[1])); }

ConsoleFunction(saveJournal, void, 2, 2, "")
{
  // A refused path returns here, before the journal or the hook is touched.
  if (!Con::checkScriptWritePath("saveJournal", argv[1]))
    return;
  if (Game && !Game->saveJournal(argv[1]))
    Con::errorf("saveJournal: cannot open %s.", argv[1]);
  if (Game && EngineMain::gameManagers().journalStarted)
    EngineMain::gameManagers().journalStarted();
}

ConsoleFunction(playJournal, void, 2, 3, "")
{
  // argv[0] is the function's name, so argv[2] exists only when argc is 3; without it the flag is
  // false.
  if (Game && !Game->playJournal(argv[1], argc > 2 && dAtob(argv[2])))
    Con::errorf("playJournal: cannot open %s.", argv[1]);
  if (Game && EngineMain::gameManagers().journalStarted)
    EngineMain::gameManagers().journalStarted();
}

ConsoleFunction(KVGEditorMode, bool, 1, 1, "") { return false; }

ConsoleFunction(isDebugBuild, bool, 1, 1, "") { return false; }
