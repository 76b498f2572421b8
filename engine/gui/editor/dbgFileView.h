// DbgFileView: the script debugger's view of one script file: a row per
// line with a breakpoint gutter, the arrow where execution stopped, text
// selection, search and the variable under the mouse, which it reports to
// "DbgSetCursorWatch" every frame.
#pragma once

#include <string>
#include <vector>

#include "core/stringTable.h"
#include "gui/containers/guiArrayCtrl.h"

class DbgFileView : public GuiArrayCtrl {
  typedef GuiArrayCtrl Parent;

public:
  struct Line {
    bool breakable = false;
    bool breakpoint = false;
    std::string text;
  };
  // Where the text of a row starts, the marker and arrow columns, and the
  // widest press that counts as a gutter click.
  enum { TextStart = 44, MarkerX = 4, ArrowX = 12, GutterWidth = 12 };

  DECLARE_CONOBJECT(DbgFileView);

  bool onWake() override;
  void onPreRender() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

  bool open(const char *fileName);
  void setCurrentLine(S32 line, bool selected);
  std::string getCurrentLine() const;
  void clearBreakPositions();
  void setBreakPosition(S32 line);
  void setBreak(S32 line);
  void removeBreak(S32 line);
  bool findString(const char *text);

  const std::vector<Line> &getLines() const { return mFileView; }
  S32 getSelectionStart() const { return mBlockStart; }
  S32 getSelectionEnd() const { return mBlockEnd; }
  const char *getMouseOverVariable() const { return mMouseOverVariable; }
  // The character of row under x (view coordinates); -1 for none.
  S32 findMouseOverChar(const char *text, S32 x) const;
  // Finds the variable under a point in canvas coordinates.
  bool findMouseOverVariable(const Point2I &canvasPoint);

private:
  void adjustCellSize();
  void scrollToLine(S32 line);
  Line *lineAt(S32 line);

  std::vector<Line> mFileView;
  StringTableEntry mFileName = nullptr;
  StringTableEntry mPCFileName = nullptr;
  S32 mPCCurrentLine = -1;
  S32 mBlockStart = -1, mBlockEnd = -1;
  S32 mMouseDownChar = -1;
  bool mbMouseDragging = false;
  char mMouseOverVariable[256] = {0};
  S32 mMouseOverValue[2] = {-1, -1};
  char mFindString[256] = {0};
  S32 mFindLineNumber = -1;
};
