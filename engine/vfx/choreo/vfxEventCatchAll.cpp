/*
 * Hands each mouse event to the 3-D view above it, through a macro for the handlers that return
 * nothing and two hand-written methods for the wheel.
 */
#include "vfx/choreo/vfxEventCatchAll.h"

#include "gui/core/guiTSControl.h"

IMPLEMENT_CONOBJECT(vfxEventCatchAll);

namespace {
// Looked up afresh for each event, so a change of parent needs no upkeep. Null when the parent is
// missing or of another kind, and the event is then dropped.
GuiTSCtrl *viewParent(GuiControl *control) { return dynamic_cast<GuiTSCtrl *>(control->getParent()); }
} // namespace

#define VFX_FORWARD(name)                                                                                      \
  void vfxEventCatchAll::name(const GuiEvent &event)                                                           \
  {                                                                                                            \
    if (GuiTSCtrl *view = viewParent(this))                                                                    \
      view->name(event);                                                                                       \
  }

VFX_FORWARD(onMouseUp)
VFX_FORWARD(onMouseDown)
VFX_FORWARD(onMouseMove)
VFX_FORWARD(onMouseDragged)
VFX_FORWARD(onMouseEnter)
VFX_FORWARD(onMouseLeave)
VFX_FORWARD(onRightMouseDown)
VFX_FORWARD(onRightMouseUp)
VFX_FORWARD(onRightMouseDragged)
#undef VFX_FORWARD

bool vfxEventCatchAll::onMouseWheelUp(const GuiEvent &event)
{
  // The wheel handlers return a result, which the macro's void form can't carry.
  GuiTSCtrl *view = viewParent(this);
  return view ? view->onMouseWheelUp(event) : false;
}

bool vfxEventCatchAll::onMouseWheelDown(const GuiEvent &event)
{
  GuiTSCtrl *view = viewParent(this);
  return view ? view->onMouseWheelDown(event) : false;
}
