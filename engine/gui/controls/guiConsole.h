// The in-game console's views: GuiConsole shows the console's in-memory
// log as one column of rows coloured by level (normal, warning, error);
// GuiConsoleTextCtrl shows the value of a script expression, evaluated
// every frame, in a white box.
#pragma once

#include "gui/containers/guiArrayCtrl.h"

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
