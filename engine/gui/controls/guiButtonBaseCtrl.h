// The button family: GuiButtonBaseCtrl holds what a button does with input
// (pressed and mouse-over states, the on state of toggle and radio
// buttons, radio groups among siblings, keyboard and accelerator
// activation, the caption and its language-table id, "onClick" and
// "onRightClick"); GuiButtonCtrl, GuiCheckBoxCtrl, GuiRadioCtrl and
// GuiBorderButtonCtrl add their looks.
#pragma once

#include "gui/core/guiControl.h"

class GuiButtonBaseCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum ButtonType { PushButton = 0, ToggleButton = 1, RadioButton = 2 };

  GuiButtonBaseCtrl();
  DECLARE_CONOBJECT(GuiButtonBaseCtrl);
  static void initPersistFields();

  bool onWake() override;
  const char *getScriptValue() override;
  void setScriptValue(const char *value) override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  void onRightMouseUp(const GuiEvent &event) override;
  void acceleratorKeyPress(U32 index) override;
  void acceleratorKeyRelease(U32 index) override;
  bool onKeyDown(const GuiEvent &event) override;
  bool onKeyUp(const GuiEvent &event) override;
  void onAction() override;
  void onMessage(GuiControl *sender, S32 msg) override;

  void setStateOn(bool on);
  void setTextID(const char *name);
  void setText(const char *text);
  const char *getText() const { return mButtonText; }
  bool isDepressed() const { return mDepressed; }
  bool isMouseOver() const { return mMouseOver; }
  bool getStateOn() const { return mStateOn; }

protected:
  // The steps of a press and a release, without the active test.
  void press();
  void release();

  StringTableEntry mButtonText;
  StringTableEntry mButtonTextID;
  S32 mRadioGroup = -1;
  S32 mButtonType = PushButton;
  bool mDepressed = false;
  bool mMouseOver = false;
  bool mStateOn = false;
};

class GuiButtonCtrl : public GuiButtonBaseCtrl {
  typedef GuiButtonBaseCtrl Parent;

public:
  GuiButtonCtrl();
  DECLARE_CONOBJECT(GuiButtonCtrl);
  bool onWake() override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  // The bitmap-array state drawn now: 3 mouse over, 2 pressed or on,
  // 1 active, 4 inactive.
  S32 bitmapState() const;
  bool usesBitmapArray() const { return mUsesBitmapArray; }

protected:
  bool mUsesBitmapArray = false;
};

class GuiCheckBoxCtrl : public GuiButtonBaseCtrl {
  typedef GuiButtonBaseCtrl Parent;

public:
  GuiCheckBoxCtrl();
  DECLARE_CONOBJECT(GuiCheckBoxCtrl);
  static void initPersistFields();
  bool onWake() override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  const char *getScriptValue() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onAction() override;
  // The script method's reading of "true", "false" or a number.
  void setStateFromText(const char *text);

  bool mUseInactiveState = false;
  // Pixels between the left edge and the check bitmap.
  S32 mIndent = 0;
};

class GuiRadioCtrl : public GuiCheckBoxCtrl {
  typedef GuiCheckBoxCtrl Parent;

public:
  GuiRadioCtrl();
  DECLARE_CONOBJECT(GuiRadioCtrl);
};

class GuiBorderButtonCtrl : public GuiButtonBaseCtrl {
  typedef GuiButtonBaseCtrl Parent;

public:
  DECLARE_CONOBJECT(GuiBorderButtonCtrl);
  void onRender(Point2I offset, const RectI &updateRect) override;
};
