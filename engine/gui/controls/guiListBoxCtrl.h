// GuiListBoxCtrl: a plain vertical list of text items, each with an
// optional colour swatch and a data word, with single or multiple
// selection by mouse and by script. It draws itself and sizes itself to its
// items, normally inside a scroll control whose width it can follow.
#pragma once

#include "core/tVector.h"
#include "gui/core/guiControl.h"
#include "math/mColor.h"

class GuiListBoxCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  struct LBItem {
    StringTableEntry itemText;
    bool isSelected;
    U32 itemData;
    ColorF color;
    bool hasColor;
  };

  GuiListBoxCtrl();
  ~GuiListBoxCtrl() override;
  DECLARE_CONOBJECT(GuiListBoxCtrl);
  static void initPersistFields();

  void parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onMouseDown(const GuiEvent &event) override;
  virtual void drawItem(const RectI &rect, const LBItem *item);

  // Inserting: the index clamped to the list; -1 (with a console error) for
  // no text.
  S32 insertItem(S32 index, const char *text, U32 data = 0);
  S32 insertItemWithColor(S32 index, const char *text, const ColorF &color, U32 data = 0);
  S32 addItem(const char *text, U32 data = 0) { return insertItem(S32(mItems.size()), text, data); }
  void deleteItem(S32 index);
  void clearItems();
  void clearSelection();
  void addSelection(S32 index);
  void removeSelection(S32 index);
  void setCurSel(S32 index);
  void setCurSelRange(S32 start, S32 stop);
  void setMultipleSelection(bool allow) { mMultipleSelections = allow; }
  S32 findItemText(const char *text, bool caseSensitive) const;
  void setItemText(S32 index, const char *text);
  const char *getItemText(S32 index) const;
  void setItemColor(S32 index, const ColorF &color);
  void clearItemColor(S32 index);
  // The lowest selected index, -1 when none.
  S32 getSelectedItem() const;
  void getSelectedItems(Vector<S32> &indices) const;

  U32 getItemCount() const { return U32(mItems.size()); }
  U32 getSelCount() const { return U32(mSelectedItems.size()); }
  const LBItem *getItem(U32 index) const { return mItems[index]; }
  S32 getItemHeight() const { return mItemSize.y; }
  S32 getItemWidth() const { return mItemSize.x; }
  void updateSize();

protected:
  S32 indexOf(const LBItem *item) const;
  void addSelection(LBItem *item, S32 index);
  void removeSelection(LBItem *item, S32 index);

  Vector<LBItem *> mItems;
  Vector<LBItem *> mSelectedItems; // newest first
  Point2I mItemSize{10, 20};
  LBItem *mLastClickItem = nullptr;
  bool mMultipleSelections = true;
  bool mFitParentWidth = true;
};
