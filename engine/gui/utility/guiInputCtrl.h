// Controls that hand raw input to scripts.
// GuiInputCtrl: while awake, takes every input event first and reports key,
// button and POV presses by device and event name ("onInputEvent"), as a
// key-binding dialog needs.
// GuiMouseEventCtrl: reports every mouse event over it with the modifier
// bits, the point and the click count.
// GuiBubbleTextCtrl: a label that opens a bubble with its text when clicked
// and closes it on the next click (or when the label goes).
#pragma once

#include "gui/controls/guiTextCtrl.h"

class GuiInputCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiInputCtrl);
  bool onWake() override;
  void onSleep() override;
  bool onInputEvent(const InputEvent &event) override;
};

class GuiMouseEventCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiMouseEventCtrl);
  static void initPersistFields();

  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  void onRightMouseDown(const GuiEvent &event) override;
  void onRightMouseUp(const GuiEvent &event) override;
  void onRightMouseDragged(const GuiEvent &event) override;

protected:
  void sendEvent(const char *name, const GuiEvent &event);
  bool mLockMouse = false;
};

class GuiBubbleTextCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  DECLARE_CONOBJECT(GuiBubbleTextCtrl);
  ~GuiBubbleTextCtrl() override;
  void onRemove() override;
  void onMouseDown(const GuiEvent &event) override;

  bool isPopupOpen() const { return mPopupOpen; }
  GuiControl *getPopupFrame() const { return mPopup; }
  GuiControl *getPopupText() const { return mMLText; }

protected:
  void closePopup();

  bool mPopupOpen = false;
  GuiControl *mDlg = nullptr;
  GuiControl *mPopup = nullptr;
  GuiControl *mMLText = nullptr;
};
