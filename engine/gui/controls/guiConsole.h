// The in-game console's views: GuiConsole shows the console's in-memory
// log as one column of rows coloured by level (normal, warning, error);
// GuiConsoleEditCtrl is its input line, with tab completion of script names
// and page keys that scroll the log; GuiConsoleTextCtrl shows the value of a
// script expression, evaluated every frame, in a white box.
#pragma once

#include "gui/containers/guiArrayCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"

class GuiScrollCtrl;

class GuiConsole : public GuiArrayCtrl {
  typedef GuiArrayCtrl Parent;

public:
  GuiConsole();
  ~GuiConsole() override;
  DECLARE_CONOBJECT(GuiConsole);
  static void initPersistFields();

  bool onWake() override;
  void onPreRender() override;
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

  Point2I getCellSize() const { return mCellSize; }

private:
  S32 getMaxWidth(S32 startIndex, S32 endIndex);
};

class GuiConsoleEditCtrl : public GuiTextEditCtrl {
  typedef GuiTextEditCtrl Parent;

public:
  GuiConsoleEditCtrl();
  ~GuiConsoleEditCtrl() override;
  DECLARE_CONOBJECT(GuiConsoleEditCtrl);
  static void initPersistFields();

  // Tab completes (Shift+Tab backwards); Page Up and Page Down go to the
  // scroll control beside it; the rest is the text edit's.
  bool onKeyDown(const GuiEvent &event) override;

  bool usesSiblingScroller() const { return mUseSiblingScroller; }

private:
  GuiScrollCtrl *findSiblingScroller();

  bool mUseSiblingScroller = true;
  SimObjectPtr<GuiScrollCtrl> mSiblingScroller;
};

class GuiConsoleTextCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiConsoleTextCtrl();
  ~GuiConsoleTextCtrl() override;
  DECLARE_CONOBJECT(GuiConsoleTextCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;
  const char *getScriptValue() override { return mConsoleExpression; }
  void setScriptValue(const char *value) override { setText(value); }
  virtual void setText(const char *text);

  const char *getResult() const { return mResult; }

private:
  StringTableEntry mConsoleExpression = nullptr;
  char *mResult = nullptr;
  Resource<GFont> mFont;
};
