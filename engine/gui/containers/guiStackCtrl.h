// Layout containers that place their children by rule: GuiStackControl
// stacks its visible children with a gap and fits itself to them;
// GuiControlArrayControl places them in a table of rows and given column
// widths; GuiPaneControl is a collapsible pane with a header and one child.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "gui/core/guiControl.h"

// Declares three containers that each derive straight from GuiControl, share no state with one
// another and override resize, the call through which a new position and extent reach them. The
// stack also overrides the calls that add, remove, reorder and resize children, because its own
// size depends on them. The pane adds mouse handling and its own wake and sleep. GFont is named
// here without its header, since the pane merely holds a Resource to one.
class GFont;

class GuiStackControl : public GuiControl {
  typedef GuiControl Parent;

public:
  // The three enums share the number range 0 to 6 without overlap, so a value identifies its enum
  // even though the fields below store plain S32.
  enum StackingType { Vertical = 4, Horizontal = 5, Dynamic = 6 };
  enum HorizStacking { LeftToRight = 0, RightToLeft = 1 };
  enum VertStacking { TopToBottom = 2, BottomToTop = 3 };

  GuiStackControl();
  DECLARE_CONOBJECT(GuiStackControl);
  static void initPersistFields();

  bool reorderObject(SimObject *object, SimObject *target) override;
  void addObject(SimObject *object) override;
  void removeObject(SimObject *object) override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void childResized(GuiControl *child) override;
  bool onWake() override;

  void updatePanes();

protected:
  void stackFromTop();
  void stackFromBottom();
  void stackFromLeft();

  S32 mStackingType = Vertical;
  S32 mStackHorizSizing = LeftToRight;
  S32 mStackVertSizing = TopToBottom;
  S32 mPadding = 0;
  bool mResizing = false;
};

class GuiControlArrayControl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiControlArrayControl);
  static void initPersistFields();
  void inspectPostApply() override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;

protected:
  S32 mCols = 0;
  // One width per column, in the order of the columns; rows have no such list and share the single
  // mRowSize.
  Vector<S32> mColumnSizes;
  S32 mRowSize = 30;
  S32 mRowSpacing = 2;
  S32 mColSpacing = 0;
};

class GuiPaneControl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiPaneControl();
  ~GuiPaneControl() override;
  DECLARE_CONOBJECT(GuiPaneControl);
  static void initPersistFields();

  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  virtual void setCaptionIDByName(const char *name);
  virtual void setCaptionID(S32 id);

  void setCollapsed(bool collapsed);
  bool isCollapsed() const { return mCollapsed; }
  // Returns mThumbSize itself, so the header's size does not depend on whether the pane is
  // collapsed.
  Point2I getHeaderSize() const { return mThumbSize; }

protected:
  bool inHeader(const GuiEvent &event) const;

  StringTableEntry mCaption;
  StringTableEntry mCaptionID;
  bool mCollapsable = true;
  bool mBarBehindText = true;
  bool mCollapsed = false;
  bool mMouseOver = false;
  // Kept apart from mMouseOver, so a press and a hover can be told from each other.
  bool mDepressed = false;
  Point2I mOriginalExtents{10, 10};
  Point2I mThumbSize{20, 20};
  Resource<GFont> mFont;
};
