// Script functions of the game data application.
#include "console/builtins/builtinSupport.h"
#include "console/core/consoleRegistration.h"
#include "game/Utilities/GameApp.h"
#include "platform/platformFile.h"
#include "src/kvg/KVString.h"

// Copies the named file to the same name followed by ".backup", replacing an
// older backup.
ConsoleFunction(SaveBackupFile, void, 2, 2, "")
{
  KVG::KVString backup = KVG::KVString(argv[1]) + ".backup";
  if (!Con::checkScriptWritePath("SaveBackupFile", backup.CStr()))
    return;
  if (!Platform::isFile(argv[1]) || !Platform::copyPath(argv[1], backup.CStr(), false))
    Con::warnf("SaveBackupFile: cannot copy %s to %s", argv[1], backup.CStr());
}

ConsoleFunction(kvgLoadXML, void, 1, 1, "")
{
  if (KVG::gGameApp)
    KVG::gGameApp->LoadNextXML();
}

ConsoleFunction(kvgXMLLoadCount, S32, 1, 1, "") { return KVG::gGameApp ? KVG::gGameApp->GetXMLLoadCount() : 0; }

ConsoleFunction(kvgXMLLoadCurrent, S32, 1, 1, "") { return KVG::gGameApp ? KVG::gGameApp->GetXMLLoadIndex() : 0; }

ConsoleFunction(KVGUpdateXMLResources, void, 1, 1, "")
{
  if (KVG::gGameApp)
    KVG::gGameApp->RescanArchives();
}
