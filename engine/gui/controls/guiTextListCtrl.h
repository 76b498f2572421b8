// GuiTextListCtrl: the scripted list box, a one-column cell array whose
// rows are records of an id, a text (tab-separated columns drawn at set
// offsets) and an active flag. Scripts fill, query, sort and select rows
// by number or id and hear "onSelect" and "onDeleteKey".
#pragma once

#include "core/tVector.h"
#include "gui/containers/guiArrayCtrl.h"

class GuiTextListCtrl : public GuiArrayCtrl {
  typedef GuiArrayCtrl Parent;

public:
  struct Entry {
    char *text;
    S32 id;
    bool active;
  };

  GuiTextListCtrl();
  ~GuiTextListCtrl() override;
  DECLARE_CONOBJECT(GuiTextListCtrl);
  static void initPersistFields();

  void onRemove() override;
  bool onWake() override;
  const char *getScriptValue() override;
  void setScriptValue(const char *value) override;
  bool onKeyDown(const GuiEvent &event) override;
  void onCellSelected(Point2I cell) override;
  void setSize(Point2I newSize) override;
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

  virtual void setCellSize(const Point2I &size) { mCellSize = size; }
  virtual Point2I getCellSize() const { return mCellSize; }
  virtual void addEntry(S32 id, const char *text);
  virtual void insertEntry(S32 id, const char *text, S32 index);
  virtual void removeEntryByIndex(S32 index);
  // Sorts by the text from the column-th tab on; the selection stays on
  // the row it named.
  virtual void sort(S32 column, bool increasing = true);
  virtual void sortNumerical(S32 column, bool increasing = true);

  void setEntry(S32 id, const char *text);
  void removeEntry(S32 id);
  void clear();
  S32 findEntryById(S32 id) const;
  S32 findEntryByText(const char *text) const;
  void setEntryActive(S32 id, bool active);
  bool isEntryActive(S32 id) const;
  U32 getRowCount() const { return U32(mList.size()); }
  const Entry &getEntry(U32 row) const { return mList[row]; }
  // The width of a row's measured columns (1 at least), given a width of n bytes.
  S32 rowWidth(const char *text) const;

protected:
  void sortRows(S32 column, bool increasing, bool numerical);

  Vector<Entry> mList;
  Vector<S32> mColumnOffsets;
  bool mEnumerate = false;
  bool mResizeCell = true;
  bool mFitParentWidth = true;
  bool mClipColumnText = false;
};
