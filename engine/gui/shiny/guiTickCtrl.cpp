/*
 * Registers the ticking control and lets scripts switch its ticks; without an argument they go on.
 */
#include "gui/shiny/guiTickCtrl.h"

#include "console/core/consoleRegistration.h"

IMPLEMENT_CONOBJECT(GuiTickCtrl);

void GuiTickCtrl::initPersistFields() { Parent::initPersistFields(); }

ConsoleMethod(GuiTickCtrl, setProcessTicks, void, 2, 3, "")
{
  object->setProcessTicks(argc == 2 ? true : dAtob(argv[2]));
}
