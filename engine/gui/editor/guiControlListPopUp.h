// GuiControlListPopUp: a pop-up of every GUI control class that can be
// placed in a GUI, for the GUI editor's "new control" choice.
#pragma once

#include "gui/controls/guiPopUpCtrl.h"

class GuiControlListPopUp : public GuiPopUpMenuCtrl {
  typedef GuiPopUpMenuCtrl Parent;

public:
  DECLARE_CONOBJECT(GuiControlListPopUp);
  bool onAdd() override;
  const Entry &entryAt(U32 index) const { return mEntries[index]; }

  // True when the class record descends from GuiControl and is placeable
  // (not the canvas, not the raw input control).
  static bool isPlaceable(const AbstractClassRep *rep);
};
