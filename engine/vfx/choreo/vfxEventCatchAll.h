// A look-less control laid over a 3-D view: every mouse event that reaches
// it goes on to its parent when the parent is a GuiTSCtrl, so that controls
// placed over the view do not keep clicks from it.
#pragma once

#include "gui/core/guiControl.h"

class vfxEventCatchAll : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(vfxEventCatchAll);

  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  bool onMouseWheelUp(const GuiEvent &event) override;
  bool onMouseWheelDown(const GuiEvent &event) override;
  void onRightMouseDown(const GuiEvent &event) override;
  void onRightMouseUp(const GuiEvent &event) override;
  void onRightMouseDragged(const GuiEvent &event) override;
};
