// GuiTextEditSliderCtrl: a text edit that holds one number inside a range,
// shown through a printf format, with a column of up and down arrows at its
// right edge: a click steps by the increment, a held arrow keeps stepping
// ever faster, and a drag above or below the control changes the number
// continuously.
//
// The format must hold exactly one floating-point conversion (flags, width
// and precision allowed); any other format is refused with a console error.
#pragma once

#include "gui/controls/guiTextEditCtrl.h"
#include "math/mPoint.h"

class GuiTextEditSliderCtrl : public GuiTextEditCtrl {
  typedef GuiTextEditCtrl Parent;

public:
  enum HitArea { None = 0, Slider = 1, ArrowUp = 2, ArrowDown = 3 };
  static constexpr S32 c_arrowWidth = 14;

  GuiTextEditSliderCtrl();
  ~GuiTextEditSliderCtrl() override;
  DECLARE_CONOBJECT(GuiTextEditSliderCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI &updateRect) override;
  void onPreRender() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  bool onKeyDown(const GuiEvent &event) override;
  void setText(const char *text) override;

  // True for a format with exactly one floating conversion and nothing
  // else that reads an argument.
  static bool isValidFormat(const char *format);

  F32 getValue() const { return mValue; }
  F32 getAccumulator() const { return mIncCounter; }
  F32 getStepRate() const { return mMulInc; }
  HitArea getHitArea() const { return mTextAreaHit; }
  // The timed stepping that each render starts with.
  void stepTimed();

protected:
  static bool setFormatField(void *object, const char *data);
  void checkRange();
  void showValue();

  StringTableEntry mFormat;
  Point2F mRange{0.0f, 1.0f};
  F32 mIncAmount = 1.0f;
  F32 mValue = 0.0f;
  F32 mIncCounter = 0.0f;
  F32 mMulInc = 0.0f;
  U32 mMouseDownTime = 0;
  HitArea mTextAreaHit = None;
};
