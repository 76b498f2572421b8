// GuiListBoxCtrl: items, selection, sizing, drawing, clicks and script methods.
#include "gui/controls/guiListBoxCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiDefaultControlRender.h"

// Keeps a vertical list of text rows, tracks which are selected, and draws and sizes itself to fit
// them. mItems owns the items, while mSelectedItems and mLastClickItem only point into it, so an
// item has to leave those before it is deleted. Selection is held twice, as a mark on each item
// and as the mSelectedItems list, and both must change together. Mouse clicks and script calls
// meet in the protected addSelection and removeSelection, which call the script's onSelect and
// onUnSelect only on a real change. Insertion, waking and a parent resize go through updateSize,
// which sets the row size that drawing and hit testing rely on.
IMPLEMENT_CONOBJECT(GuiListBoxCtrl);

namespace {

// "r g b" as three words; false (with the warning) for any other count.
bool parseColor(const char *text, ColorF &color)
{
  F32 values[3] = {0, 0, 0};
  U32 words = 0;
  const char *p = text;
  while (*p) {
    while (*p == ' ' || *p == '\t' || *p == '\n')
      ++p;
    if (!*p)
      break;
    // Further words are counted but not stored, so "1 0 0 1" reaches a count of four and is
    // refused without writing past the array.
    if (words < 3)
      values[words] = dAtof(p);
    words++;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n')
      ++p;
  }
  if (words != 3) {
    Con::warnf("GuiListBoxCtrl::addItem() - Invalid number of parameters for the color!");
    return false;
  }
  // The components are fractions from 0 to 1, since drawing multiplies them by 255. The alpha is
  // fixed at full.
  color.set(values[0], values[1], values[2], 1.0f);
  return true;
}

// Minus one in all three components stands for no colour at all, and insertItemWithColor refuses
// it.
bool isNullColor(const ColorF &c) { return c.red == -1.0f && c.green == -1.0f && c.blue == -1.0f; }

} // namespace

GuiListBoxCtrl::GuiListBoxCtrl() { mActive = true; }

GuiListBoxCtrl::~GuiListBoxCtrl()
{
  // Only mItems owns the items. The selection list points at the same objects and must not delete
  // them again.
  for (LBItem *item : mItems)
    delete item;
}

void GuiListBoxCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("AllowMultipleSelections", TypeBool, Offset(mMultipleSelections, GuiListBoxCtrl));
  addField("FitParentWidth", TypeBool, Offset(mFitParentWidth, GuiListBoxCtrl));
}

// ---- items ------------------------------------------------------------------------------------

S32 GuiListBoxCtrl::insertItem(S32 index, const char *text, U32 data)
{
  if (!text) {
    Con::errorf("GuiListBoxCtrl::insertItem - cannot add NULL string");
    return -1;
  }
  // The black colour is just a filler: no swatch is drawn until hasColor is set.
  LBItem *item = new LBItem{StringTable->insert(text, true), false, data, ColorF(0, 0, 0, 1), false};
  // With three items, index -5 becomes 0 and index 99 becomes 3, which appends.
  const S32 at = index < 0 ? 0 : (index > S32(mItems.size()) ? S32(mItems.size()) : index);
  mItems.insert(U32(at), item);
  updateSize();
  return at;
}

S32 GuiListBoxCtrl::insertItemWithColor(S32 index, const char *text, const ColorF &color, U32 data)
{
  if (isNullColor(color)) {
    Con::errorf("GuiListBoxCtrl::insertItem - cannot add NULL color");
    return -1;
  }
  // Colours the row at the returned position, not at the requested index, because insertItem may
  // have clamped it.
  const S32 at = insertItem(index, text, data);
  if (at >= 0) {
    mItems[U32(at)]->color = color;
    mItems[U32(at)]->hasColor = true;
  }
  return at;
}

void GuiListBoxCtrl::deleteItem(S32 index)
{
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::deleteItem - index out of range!");
    return;
  }
  LBItem *item = mItems[U32(index)];
  if (!item) {
    Con::warnf("GuiListBoxCtrl::deleteItem - Bad Item Data!");
    return;
  }
  // The borrowed pointers go before the item is deleted. If they stayed they would dangle, and
  // getSelCount would still count the deleted row.
  for (U32 i = 0; i < U32(mSelectedItems.size()); i++) {
    if (mSelectedItems[i] == item) {
      mSelectedItems.erase_fast(i);
      break;
    }
  }
  if (mLastClickItem == item)
    mLastClickItem = nullptr;
  mItems.erase(U32(index));
  delete item;
}

void GuiListBoxCtrl::clearItems()
{
  for (LBItem *item : mItems)
    delete item;
  mItems.clear();
  mSelectedItems.clear();
  mLastClickItem = nullptr;
}

void GuiListBoxCtrl::setItemText(S32 index, const char *text)
{
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::getItemText - index out of range!");
    return;
  }
  if (!text) {
    Con::warnf("GuiListBoxCtrl::setItemText - Invalid Text Specified!");
    return;
  }
  mItems[U32(index)]->itemText = StringTable->insert(text, true);
}

const char *GuiListBoxCtrl::getItemText(S32 index) const
{
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::getItemText - index out of range!");
    return "";
  }
  // The text belongs to the string table, so the pointer outlives a later deletion of the item.
  return mItems[U32(index)]->itemText;
}

void GuiListBoxCtrl::setItemColor(S32 index, const ColorF &color)
{
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::setItemColor - invalid index");
    return;
  }
  mItems[U32(index)]->color = color;
  mItems[U32(index)]->hasColor = true;
}

void GuiListBoxCtrl::clearItemColor(S32 index)
{
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::setItemColor - invalid index");
    return;
  }
  // Only the flag goes; the old colour stays in the item but is no longer drawn.
  mItems[U32(index)]->hasColor = false;
}

S32 GuiListBoxCtrl::findItemText(const char *text, bool caseSensitive) const
{
  if (!text || !*text) {
    Con::warnf("GuiListBoxCtrl::findItemText - No Text Specified!");
    return -1;
  }
  for (U32 i = 0; i < U32(mItems.size()); i++) {
    const char *itemText = mItems[i]->itemText;
    // The whole text must match, not a part of it, and the first matching row wins.
    if (caseSensitive ? !dStrcmp(itemText, text) : !dStricmp(itemText, text))
      return S32(i);
  }
  return -1;
}

S32 GuiListBoxCtrl::indexOf(const LBItem *item) const
{
  for (U32 i = 0; i < U32(mItems.size()); i++)
    if (mItems[i] == item)
      return S32(i);
  return -1;
}

// ---- selection --------------------------------------------------------------------------------

void GuiListBoxCtrl::clearSelection()
{
  // Marks and list are emptied together, because getSelectedItem reads the marks and getSelCount
  // reads the list. No onUnSelect is sent for rows dropped this way.
  for (LBItem *item : mItems)
    item->isSelected = false;
  mSelectedItems.clear();
}

void GuiListBoxCtrl::addSelection(S32 index)
{
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::addSelection- index out of range!");
    return;
  }
  addSelection(mItems[U32(index)], index);
}

void GuiListBoxCtrl::addSelection(LBItem *item, S32 index)
{
  // In multiple mode an already selected item returns early, so onSelect isn't repeated. In single
  // mode the same holds for the current item, while any other selected item is dropped first.
  if (mMultipleSelections) {
    for (LBItem *selected : mSelectedItems)
      if (selected == item)
        return;
  } else if (!mSelectedItems.empty()) {
    if (mSelectedItems[0] == item)
      return;
    clearSelection();
  }
  item->isSelected = true;
  mSelectedItems.push_front(item);
  // Called after the mark and the list are up to date, so a script that queries the selection from
  // onSelect sees the new row.
  scriptCallback(3, "onSelect", Con::getIntArg(index), item->itemText);
}

void GuiListBoxCtrl::removeSelection(S32 index)
{
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::removeSelection - index out of range!");
    return;
  }
  removeSelection(mItems[U32(index)], index);
}

void GuiListBoxCtrl::removeSelection(LBItem *item, S32 index)
{
  // An item that isn't in the selection falls through the loop, with no change and no callback.
  for (U32 i = 0; i < U32(mSelectedItems.size()); i++) {
    if (mSelectedItems[i] != item)
      continue;
    mSelectedItems.erase(i);
    item->isSelected = false;
    scriptCallback(3, "onUnSelect", Con::getIntArg(index), item->itemText);
    return;
  }
}

void GuiListBoxCtrl::setCurSel(S32 index)
{
  // -1 ends the selection: the marks go with the list, so nothing stays
  // drawn as selected.
  if (index == -1) {
    clearSelection();
    return;
  }
  if (index < 0 || index >= S32(mItems.size())) {
    Con::warnf("GuiListBoxCtrl::setCurSel - index out of range!");
    return;
  }
  // In multiple mode this adds the row to the current selection; in single mode it replaces it.
  addSelection(mItems[U32(index)], index);
}

void GuiListBoxCtrl::setCurSelRange(S32 start, S32 stop)
{
  if (mItems.empty())
    return;
  const S32 last = S32(mItems.size()) - 1;
  // Both ends are clamped and then put in order. With five items, 3 to 999999 selects rows 3 and
  // 4, and 4 to 1 selects rows 1 to 4.
  start = start < 0 ? 0 : (start > last ? last : start);
  stop = stop < 0 ? 0 : (stop > last ? last : stop);
  if (start > stop) {
    const S32 t = start;
    start = stop;
    stop = t;
  }
  // Rows already selected elsewhere stay selected in multiple mode. In single mode each step
  // replaces the one before, so only the last row of the range remains.
  for (S32 i = start; i <= stop; i++)
    addSelection(mItems[U32(i)], i);
}

S32 GuiListBoxCtrl::getSelectedItem() const
{
  // Scanning the marks from the top gives the lowest row, whatever the order of selection.
  for (U32 i = 0; i < U32(mItems.size()); i++)
    if (mItems[i]->isSelected)
      return S32(i);
  return -1;
}

void GuiListBoxCtrl::getSelectedItems(Vector<S32> &indices) const
{
  for (U32 i = 0; i < U32(mItems.size()); i++)
    if (mItems[i]->isSelected)
      indices.push_back(S32(i));
}

// ---- size, drawing and clicks -----------------------------------------------------------------

void GuiListBoxCtrl::updateSize()
{
  // Without a profile there is no font to measure with, so the size waits for a later call, such
  // as the one in onWake.
  if (!mProfile)
    return;
  GFont *font = mProfile->mFont;
  GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(getParent());
  // Inside a scroll control the row can take its content width. Otherwise the widest text decides:
  // texts of 40 and 75 pixels give a width of 81.
  if (mFitParentWidth && scroll) {
    mItemSize.x = scroll->getContentExtent().x;
  } else {
    S32 widest = 1;
    if (font)
      for (LBItem *item : mItems) {
        const S32 w = S32(font->getStrWidth(item->itemText));
        if (w > widest)
          widest = w;
      }
    mItemSize.x = widest + 6;
  }
  // A font height of 14 gives rows of 16 pixels, so ten items make the control 160 pixels high.
  mItemSize.y = (font ? S32(font->getHeight()) : 0) + 2;
  resize(getPosition(), Point2I(mItemSize.x, S32(mItems.size()) * mItemSize.y));
}

void GuiListBoxCtrl::parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent)
{
  Parent::parentResized(oldParentExtent, newParentExtent);
  // The row width may follow the parent's, so it has to be worked out again after the parent
  // changes.
  updateSize();
}

bool GuiListBoxCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  // Covers items that were inserted while updateSize still had no profile to work with.
  updateSize();
  return true;
}

void GuiListBoxCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (!mProfile || mItemSize.y <= 0)
    return;
  for (U32 i = 0; i < U32(mItems.size()); i++) {
    const S32 top = offset.y + S32(i) * mItemSize.y;
    // Draws only the rows that touch the update area. With 16-pixel rows, no offset and an area
    // from 100 to 150, rows 0 to 5 are skipped, 6 to 9 are drawn and row 10 ends the loop, since
    // later rows lie lower still.
    if (top + mItemSize.y < updateRect.point.y)
      continue;
    if (top > updateRect.point.y + updateRect.extent.y)
      break;
    LBItem *item = mItems[i];
    S32 left = offset.x + mProfile->mTextOffset.x;
    if (item->hasColor) {
      const Point2I centre(left + 3, top + 8);
      // A black square of 7 pixels under a coloured one of 5 leaves a border one pixel wide. The
      // text then moves 6 pixels right to clear the swatch.
      dglDrawRectFill(RectI(centre.x - 3, centre.y - 3, 7, 7), ColorI(0, 0, 0, 255));
      const ColorI swatch(U8(item->color.red * 255), U8(item->color.green * 255), U8(item->color.blue * 255),
                          U8(item->color.alpha * 255));
      dglDrawRectFill(RectI(centre.x - 2, centre.y - 2, 5, 5), swatch);
      left += 6;
    }
    drawItem(RectI(left, top, mItemSize.x, mItemSize.y), item);
  }
}

void GuiListBoxCtrl::drawItem(const RectI &rect, const LBItem *item)
{
  // The highlight must come before the text, or it would cover it.
  if (item->isSelected)
    dglDrawRectFill(rect, mProfile->mFillColor);
  dglSetBitmapModulation(mProfile->fontColor().toColorF());
  renderJustifiedText(mProfile, Point2I(rect.point.x + 2, rect.point.y), rect.extent, item->itemText);
}

void GuiListBoxCtrl::onMouseDown(const GuiEvent &event)
{
  const Point2I local = globalToLocalCoord(event.mousePoint);
  // Integer division rounds toward zero, so a slightly negative y would otherwise count as row 0.
  // The height test also prevents a division by zero.
  if (local.y < 0 || mItemSize.y <= 0)
    return;
  const S32 row = local.y / mItemSize.y;
  // A click below the last row leaves the selection as it is.
  if (row >= S32(mItems.size()))
    return;
  LBItem *hit = mItems[U32(row)];
  const bool ctrl = (event.modifier & 12) != 0;
  const bool shift = (event.modifier & 3) != 0;

  if (mMultipleSelections) {
    if (ctrl) {
      // Toggles the row. Only adding it moves the anchor for a later range; removing it leaves the
      // anchor alone.
      if (hit->isSelected) {
        removeSelection(hit, row);
      } else {
        addSelection(hit, row);
        mLastClickItem = hit;
      }
    } else if (shift) {
      // With the anchor at row 2, a click on row 5 adds rows 2 to 5, and row 5 becomes the next
      // anchor. Without an anchor only the clicked row is added.
      const S32 anchor = mLastClickItem ? indexOf(mLastClickItem) : -1;
      if (anchor >= 0)
        setCurSelRange(anchor, row);
      else
        addSelection(hit, row);
      mLastClickItem = hit;
    } else {
      const S32 lowest = getSelectedItem();
      if (lowest != row) {
        if (!mSelectedItems.empty())
          clearSelection();
        addSelection(hit, row);
        mLastClickItem = hit;
      }
    }
    return;
  }

  const S32 lowest = getSelectedItem();
  // Must be read before the selection changes, because the double-click command below depends on
  // the state before this press.
  const bool wasSelected = lowest == row;
  if (!wasSelected)
    clearSelection();
  addSelection(hit, row);
  mLastClickItem = hit;
  // The first press of a double click selects the row and the second one, finding it selected,
  // runs the command. This happens in single mode only, as the multiple branch has already
  // returned.
  if (wasSelected && event.mouseClickCount > 1 && mAltConsoleCommand && *mAltConsoleCommand)
    scriptCommand(mAltConsoleCommand);
}

// ---- script methods ---------------------------------------------------------------------------

ConsoleMethod(GuiListBoxCtrl, setMultipleSelection, void, 3, 3, "(allow)")
{
  object->setMultipleSelection(dAtob(argv[2]));
}
ConsoleMethod(GuiListBoxCtrl, clearItems, void, 2, 2, "") { object->clearItems(); }
ConsoleMethod(GuiListBoxCtrl, clearSelection, void, 2, 2, "") { object->clearSelection(); }
ConsoleMethod(GuiListBoxCtrl, setSelected, void, 3, 4, "(index, select = true)")
{
  // With the second argument left out the row is selected; only an explicit false deselects it.
  if (argc < 4 || dAtob(argv[3]))
    object->addSelection(dAtoi(argv[2]));
  else
    object->removeSelection(dAtoi(argv[2]));
}
ConsoleMethod(GuiListBoxCtrl, getItemCount, S32, 2, 2, "") { return S32(object->getItemCount()); }
ConsoleMethod(GuiListBoxCtrl, getSelCount, S32, 2, 2, "") { return S32(object->getSelCount()); }
ConsoleMethod(GuiListBoxCtrl, getSelectedItem, S32, 2, 2, "") { return object->getSelectedItem(); }
ConsoleMethod(GuiListBoxCtrl, getSelectedItems, const char *, 2, 2, "")
{
  Vector<S32> indices;
  object->getSelectedItems(indices);
  // The result has three shapes: "-1" for none, a bare number for one, and for more a list in
  // which each number is followed by a space, as in "1 4 7 ".
  if (indices.empty())
    return "-1";
  if (indices.size() == 1)
    return Con::getIntArg(indices[0]);
  // Twelve bytes hold the longest index, ten digits, with its space and terminator. Each write
  // starts over the previous terminator, so only the last one remains.
  char *result = Con::getReturnBuffer(U32(indices.size()) * 12 + 1);
  result[0] = 0;
  U32 length = 0;
  for (S32 index : indices)
    length += U32(dSprintf(result + length, 12, "%d ", index));
  return result;
}
ConsoleMethod(GuiListBoxCtrl, findItemText, S32, 3, 4, "(text, caseSensitive = false)")
{
  return object->findItemText(argv[2], argc > 3 && dAtob(argv[3]));
}
ConsoleMethod(GuiListBoxCtrl, setCurSel, void, 3, 3, "(index)") { object->setCurSel(dAtoi(argv[2])); }
ConsoleMethod(GuiListBoxCtrl, setCurSelRange, void, 3, 4, "(start, stop = 999999)")
{
  // The large default is clamped to the last row, so a call with only a start selects to the end
  // of the list.
  object->setCurSelRange(dAtoi(argv[2]), argc > 3 ? dAtoi(argv[3]) : 999999);
}
ConsoleMethod(GuiListBoxCtrl, addItem, S32, 3, 4, "(text, color)")
{
  if (argc < 4)
    return object->addItem(argv[2]);
  ColorF color;
  // A bad colour returns before the insertion, so no uncoloured row is left behind.
  if (!parseColor(argv[3], color))
    return -1;
  return object->insertItemWithColor(S32(object->getItemCount()), argv[2], color);
}
ConsoleMethod(GuiListBoxCtrl, setItemColor, void, 4, 4, "(index, color)")
{
  ColorF color;
  if (parseColor(argv[3], color))
    object->setItemColor(dAtoi(argv[2]), color);
}
ConsoleMethod(GuiListBoxCtrl, clearItemColor, void, 3, 3, "(index)") { object->clearItemColor(dAtoi(argv[2])); }
// Scripts pass the text first and the index second, the reverse of the C++ method.
ConsoleMethod(GuiListBoxCtrl, insertItem, void, 4, 4, "(text, index)") { object->insertItem(dAtoi(argv[3]), argv[2]); }
ConsoleMethod(GuiListBoxCtrl, deleteItem, void, 3, 3, "(index)") { object->deleteItem(dAtoi(argv[2])); }
ConsoleMethod(GuiListBoxCtrl, getItemText, const char *, 3, 3, "(index)") { return object->getItemText(dAtoi(argv[2])); }
ConsoleMethod(GuiListBoxCtrl, setItemText, void, 4, 4, "(index, text)")
{
  object->setItemText(dAtoi(argv[2]), argv[3]);
}
