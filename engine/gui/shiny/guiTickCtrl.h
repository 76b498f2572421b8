// GuiTickCtrl: a control that also takes the engine's fixed 32 ms ticks;
// GUI classes that animate per tick derive from it.
#pragma once

#include "core/iTickable.h"
#include "gui/core/guiControl.h"

class GuiTickCtrl : public GuiControl, public virtual ITickable {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiTickCtrl);
  static void initPersistFields();

  void interpolateTick(F32 delta) override {}
  void processTick() override {}
  void advanceTime(F32 timeDelta) override {}
};
