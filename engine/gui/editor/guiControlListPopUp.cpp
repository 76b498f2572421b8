/*
 * Fills the pop-up once, when the object is registered. onAdd goes through the linked list of
 * class records and adds the names that isPlaceable accepts, then sorts them.
 */
#include "gui/editor/guiControlListPopUp.h"

#include "console/core/consoleRegistration.h"
#include "gui/core/guiCanvas.h"
#include "gui/utility/guiInputCtrl.h"

IMPLEMENT_CONOBJECT(GuiControlListPopUp);

// Walks the parent chain of the class records; no object is constructed.
bool GuiControlListPopUp::isPlaceable(const AbstractClassRep *rep)
{
  const AbstractClassRep *gui = GuiControl::getStaticClassRep();
  const AbstractClassRep *canvas = GuiCanvas::getStaticClassRep();
  const AbstractClassRep *input = GuiInputCtrl::getStaticClassRep();
  bool isGui = false;
  for (const AbstractClassRep *r = rep; r; r = r->getParentClass()) {
    // The walk starts at rep itself, so the canvas, the input control and classes derived from
    // either are refused.
    if (r == canvas || r == input)
      return false;
    if (r == gui)
      isGui = true;
  }
  return isGui;
}

bool GuiControlListPopUp::onAdd()
{
  if (!Parent::onAdd())
    return false;
  clear();
  for (AbstractClassRep *rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass())
    if (isPlaceable(rep))
      addEntry(rep->getClassName(), 0, 0);
  sort();
  return true;
}
