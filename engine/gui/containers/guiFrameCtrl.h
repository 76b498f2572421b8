// GuiFrameSetCtrl: divides its area into a grid of frames (columns by rows,
// given as pixel offsets) and places one child in each, row by row. The
// dividers between frames can be dragged within the frames' minimum
// extents unless a frame forbids it; scripts add and remove columns and
// rows and set offsets and per-frame options.
#pragma once

#include "core/tVector.h"
#include "gui/core/guiControl.h"

class GuiFrameSetCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum FrameState { FRAME_STATE_ON = 0, FRAME_STATE_OFF = 1, FRAME_STATE_AUTO = 2 };
  enum Region { VERTICAL_DIVIDER = 0, HORIZONTAL_DIVIDER = 1, DIVIDER_INTERSECTION = 2, NONE = 3 };

  struct FrameDetail {
    S32 mBorderWidth = 4;
    ColorI mBorderColor{0, 0, 0, 255};
    S32 mBorderEnable = FRAME_STATE_AUTO;
    S32 mBorderMovable = FRAME_STATE_AUTO;
    Point2I mMinExtent{0, 0};
  };

  GuiFrameSetCtrl();
  ~GuiFrameSetCtrl() override;
  DECLARE_CONOBJECT(GuiFrameSetCtrl);
  static void initPersistFields();

  void addObject(SimObject *object) override;
  void removeObject(SimObject *object) override;
  void getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent) override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override { onMouseMove(event); }
  void onMouseLeave(const GuiEvent &event) override { onMouseMove(event); }

  void computeSizes(bool balanceFrames);
  Region findHitRegion(const Point2I &point, S32 &vertical, S32 &horizontal);

  // Script operations (errors on the console).
  void frameBorder(S32 index, const char *state);
  void frameMovable(S32 index, const char *state);
  void frameMinExtent(S32 index, const Point2I &extent);
  void addColumn();
  void addRow();
  void removeColumn();
  void removeRow();
  S32 getColumnOffset(S32 index) const;
  S32 getRowOffset(S32 index) const;
  void setColumnOffset(S32 index, S32 offset);
  void setRowOffset(S32 index, S32 offset);

  const Vector<S32> &getColumns() const { return mColumnOffsets; }
  const Vector<S32> &getRows() const { return mRowOffsets; }
  FrameDetail *getFrameDetail(S32 index) const;

protected:
  bool initCursors();
  // Visits the GuiControl children with their frame cell; stops at row m.
  template <class F> void walkFrames(F visit);

  Vector<S32> mColumnOffsets;
  Vector<S32> mRowOffsets;
  S32 mFramesetDetailBorderWidth = 4;
  ColorI mBorderColor{0, 0, 0, 255};
  S32 mBorderEnable = FRAME_STATE_AUTO;
  S32 mBorderMovable = FRAME_STATE_AUTO;
  S32 mFudgeFactor = 0;
  bool mAutoBalance = false;
  Vector<FrameDetail *> mFrameDetails;
  Region mCurHitRegion = NONE;
  S32 mCurVerticalHit = -1;
  S32 mCurHorizontalHit = -1;
  Point2I mLocOnDivider{0, 0};
  SimObjectPtr<GuiCursor> mMoveCursor, mUpDownCursor, mLeftRightCursor, mDefaultCursor;
};
