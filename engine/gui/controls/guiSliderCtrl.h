// GuiSliderCtrl: a number picked in a range by dragging a thumb along a
// rail (horizontal or vertical by the control's shape), optionally snapped
// to tick marks. GuiProgressCtrl: a number from 0 to 1 shown as a filled
// bar with its text over it.
#pragma once

#include "gui/controls/guiTextCtrl.h"

class GuiSliderCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiSliderCtrl();
  DECLARE_CONOBJECT(GuiSliderCtrl);
  static void initPersistFields();

  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void setScriptValue(const char *value) override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;

  void updateThumb(F32 value, bool quiet);
  // The value under a point in canvas coordinates (not clamped).
  F32 valueAt(const Point2I &globalPoint) const;
  // The value snapped to the nearest of the tick steps.
  F32 snap(F32 value) const;
  F32 getValue() const { return mValue; }
  const RectI &getThumb() const { return mThumb; }
  void setDisplayValue(bool display) { mDisplayValue = display; }

protected:
  Point2F mRange{0.0f, 1.0f};
  S32 mTicks = 10;
  F32 mValue = 0.5f;
  RectI mThumb{0, 0, 8, 20};
  Point2I mThumbSize{8, 20};
  S32 mShiftPoint = 5;
  S32 mShiftExtent = 10;
  bool mDisplayValue = false;
  bool mDepressed = false;
  bool mMouseOver = false;
  bool mUsesBitmapArray = false;
};

class GuiProgressCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  DECLARE_CONOBJECT(GuiProgressCtrl);
  void onRender(Point2I offset, const RectI &updateRect) override;
  void onPreRender() override;
  const char *getScriptValue() override;
  void setScriptValue(const char *value) override;
  F32 getProgress() const { return mProgress; }
  // The filled width of a bar of that width.
  static S32 filledWidth(S32 width, F32 progress) { return S32(F32(width) * progress); }

protected:
  F32 mProgress = 0.0f;
};
