// GuiColorPickerCtrl: draws a colour field (a flat base colour, hue bars,
// brightness fields, a blend, alpha ramps) with a selector, and picks the
// colour under the selector by reading one pixel back from the frame being
// drawn. In the Dropper mode it draws nothing and picks what lies under the
// mouse.
#pragma once

#include "gui/core/guiControl.h"
#include "math/mColor.h"

class GuiColorPickerCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum PickMode {
    pPallet = 0,
    pHorizColorRange,
    pVertColorRange,
    pHorizColorBrightnessRange,
    pVertColorBrightnessRange,
    pBlendColorRange,
    pHorizAlphaRange,
    pVertAlphaRange,
    pDropperBackground,
  };

  GuiColorPickerCtrl();
  ~GuiColorPickerCtrl() override;
  DECLARE_CONOBJECT(GuiColorPickerCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI &updateRect) override;
  const char *getScriptValue() override;
  void setScriptValue(const char *value) override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override { mMouseOver = true; }
  void onMouseLeave(const GuiEvent &event) override { mMouseOver = false; }

  void setSelectorPos(const Point2I &pos);
  Point2I getSelectorPos() const { return mSelectorPos; }
  void updateColor() { mPositionChanged = true; }
  const ColorF &getPickColor() const { return mPickColor; }
  const ColorF &getBaseColor() const { return mBaseColor; }
  bool positionChanged() const { return mPositionChanged; }

protected:
  void drawBlendBox(const RectI &bounds, const ColorF &c1, const ColorF &c2, const ColorF &c3, const ColorF &c4);
  void drawBlendRangeBox(const RectI &bounds, bool vertical, U8 numColors, const ColorI *colors);
  void drawSelector(const RectI &bounds, const Point2I &selectorPos, bool vertical);
  void renderColorBox(const RectI &bounds);

  ColorF mBaseColor{1.0f, 0.0f, 1.0f, 1.0f};
  ColorF mPickColor{0.0f, 0.0f, 0.0f, 1.0f};
  S32 mSelectorGap = 1;
  S32 mDisplayMode = pPallet;
  bool mActionOnMove = false;
  Point2I mSelectorPos{0, 0};
  bool mPositionChanged = false;
  bool mMouseOver = false;
  bool mMouseDown = false;
};
