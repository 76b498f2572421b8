// GuiFilterCtrl: shows a filter curve and lets the user drag its control
// values up and down; scripts read and write the values as a string.
#pragma once

#include "core/tVector.h"
#include "editor/filter.h"
#include "gui/core/guiControl.h"

class GuiFilterCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiFilterCtrl();
  DECLARE_CONOBJECT(GuiFilterCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onPreRender() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;

  // The curve of the present values.
  Filter getFilter() const;
  void setValues(S32 argc, const char **argv);
  void identity();
  // The nearest value to a local x, clamped to the values; -1 with fewer
  // than two values.
  S32 pickPoint(S32 localX) const;
  // 1 at the top edge, 0 at and below the bottom edge.
  F32 valueAt(S32 localY) const;

  S32 mControlPoints = 7;
  Vector<F32> mFilter;

private:
  // The values follow controlPoints (at least two), reset to the ramp.
  bool syncPointCount();
  S32 mCurKnot = -1;
};
