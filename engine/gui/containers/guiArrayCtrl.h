// GuiArrayCtrl: a grid of equally sized cells with optional header bands,
// one selected cell and one cell under the mouse. Keys and clicks change
// the selection, which a parent scroll control keeps in view; derived
// classes draw the cells, headers and react to selections.
#pragma once

#include "core/resManager.h"
#include "gui/core/guiControl.h"

class GFont;

class GuiArrayCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiArrayCtrl();
  ~GuiArrayCtrl() override;
  DECLARE_CONOBJECT(GuiArrayCtrl);

  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  void onRightMouseDown(const GuiEvent &event) override;
  bool onKeyDown(const GuiEvent &event) override;

  virtual void onCellSelected(Point2I cell);
  virtual void onCellHighlighted(Point2I cell) {}
  virtual void setSize(Point2I newSize);
  virtual void onRenderColumnHeaders(Point2I offset, Point2I parentOffset, Point2I headerDim);
  virtual void onRenderRowHeader(Point2I offset, Point2I parentOffset, Point2I headerDim, Point2I cell);
  virtual void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver);

  Point2I getSelectedCell() const { return mSelectedCell; }
  void setSelectedCell(Point2I cell) { applySelectedCell(cell); }
  bool applySelectedCell(Point2I cell);
  void scrollSelectionVisible() { scrollCellVisible(mSelectedCell); }
  void scrollCellVisible(Point2I cell);
  Point2I getSize() const { return mSize; }
  Point2I getMouseOverCell() const { return mMouseOverCell; }
  // The cell under a point in canvas coordinates (maybe out of range).
  Point2I cellAt(const Point2I &globalPoint) const;
  bool cellInRange(Point2I cell) const
  {
    return cell.x >= 0 && cell.x < mSize.x && cell.y >= 0 && cell.y < mSize.y;
  }

protected:
  void updateCell(Point2I cell);

  Point2I mSize{5, 30};
  Point2I mCellSize{80, 30};
  Point2I mHeaderDim{0, 0};
  Point2I mSelectedCell{-1, -1};
  Point2I mMouseOverCell{-1, -1};
  Resource<GFont> mFont;
};
