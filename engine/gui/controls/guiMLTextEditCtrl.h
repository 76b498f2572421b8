// GuiMLTextEditCtrl: the editable rich-text control. The user types,
// deletes, pastes and moves a caret through a text laid out with the same
// mark-up (typed mark-up is laid out as mark-up). It sits inside a scroll
// control, which it fills at least to its height.
#pragma once

#include "gui/controls/guiMLTextCtrl.h"

class GuiMLTextEditCtrl : public GuiMLTextCtrl {
  typedef GuiMLTextCtrl Parent;

public:
  GuiMLTextEditCtrl();
  DECLARE_CONOBJECT(GuiMLTextEditCtrl);
  static void initPersistFields();

  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onKeyDown(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseUp(const GuiEvent &event) override;

  // Inserts at most what fits under maxChars; false (with the denied
  // sound) when nothing does.
  bool insertText(const char *text, U32 length, U32 position);

  StringTableEntry mEscapeCommand;

private:
  void handleMoveKeys(const GuiEvent &event);
  bool mVertMoveAnchorValid = false;
  S32 mVertMoveAnchor = 0;
};
