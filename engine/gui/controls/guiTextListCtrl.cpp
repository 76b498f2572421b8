// GuiTextListCtrl: rows, sizing, drawing, sorting, keys and script methods.
#include "gui/controls/guiTextListCtrl.h"

#include <algorithm>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiDefaultControlRender.h"

// Holds a list of text rows, each with an id and an active flag, and draws them as tab-separated
// columns in a one-column cell grid. Changes to the rows go through a few methods that own the
// text copies and then call setSize(), which measures the cells again and resizes the control. The
// selection is a row number in mSelectedCell, so removing, deactivating and sorting rows each take
// care of it. The script methods at the end are thin wrappers that turn string arguments into ids
// or row numbers and check ranges where they read a row directly.
IMPLEMENT_CONOBJECT(GuiTextListCtrl);

namespace {

// The text from the column-th tab on; empty when there are fewer tabs.
const char *sortKey(const char *text, S32 column)
{
  // A negative column gives each row the same empty key, so the rows all compare as equal.
  if (column < 0)
    return "";
  for (S32 i = 0; i < column; i++) {
    text = dStrchr(text, '\t');
    if (!text)
      return "";
    text++;
  }
  // The key runs to the end of the row, not to the next tab: column 1 of "a\tb\tc" is "b\tc". In a
  // text sort the later columns therefore break ties.
  return text;
}

S32 compareKeys(const char *a, const char *b, bool numerical)
{
  if (numerical) {
    // Parsing stops at the first character that is not part of a number, so the tab and the
    // columns after it do not matter here.
    const F32 x = dAtof(a), y = dAtof(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const S32 c = dStricmp(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

GuiTextListCtrl::GuiTextListCtrl()
{
  mActive = true;
  mSize.set(1, 0);
  // One column at offset 0, so that plain text without tabs is measured and drawn by default.
  mColumnOffsets.push_back(0);
}

GuiTextListCtrl::~GuiTextListCtrl()
{
  // The rows own their text copies. After onRemove() the list is already empty and this loop has
  // nothing to do.
  for (Entry &entry : mList)
    dFree(entry.text);
}

void GuiTextListCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("enumerate", TypeBool, Offset(mEnumerate, GuiTextListCtrl));
  addField("resizeCell", TypeBool, Offset(mResizeCell, GuiTextListCtrl));
  addField("columns", TypeS32Vector, Offset(mColumnOffsets, GuiTextListCtrl));
  addField("fitParentWidth", TypeBool, Offset(mFitParentWidth, GuiTextListCtrl));
  addField("clipColumnText", TypeBool, Offset(mClipColumnText, GuiTextListCtrl));
}

void GuiTextListCtrl::onRemove()
{
  clear();
  Parent::onRemove();
}

bool GuiTextListCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  // setSize() leaves the cell size alone while mFont is null, so rows added in that state are
  // measured only now.
  setSize(mSize);
  return true;
}

// ---- rows -------------------------------------------------------------------------------------

void GuiTextListCtrl::addEntry(S32 id, const char *text) { insertEntry(id, text, S32(mList.size())); }

void GuiTextListCtrl::insertEntry(S32 id, const char *text, S32 index)
{
  // A negative index inserts at the front, one past the end appends.
  const U32 at = index < 0 ? 0 : (U32(index) > U32(mList.size()) ? U32(mList.size()) : U32(index));
  // The list takes its own copy of the text, a null text becoming "", and frees it when the row is
  // replaced or removed. Ids are not checked for duplicates.
  mList.insert(at, Entry{dStrdup(text ? text : ""), id, true});
  setSize(Point2I(1, S32(mList.size())));
}

void GuiTextListCtrl::setEntry(S32 id, const char *text)
{
  // Adds the row when the id is unknown and otherwise replaces only the text, so the row keeps its
  // place and its active flag.
  const S32 row = findEntryById(id);
  if (row < 0) {
    addEntry(id, text);
  } else {
    dFree(mList[U32(row)].text);
    mList[U32(row)].text = dStrdup(text ? text : "");
    // The row count is the same, but the new text may change the widest row and with it the cell
    // width.
    setSize(Point2I(1, S32(mList.size())));
  }
  setUpdate();
}

void GuiTextListCtrl::removeEntryByIndex(S32 index)
{
  // Out-of-range numbers are ignored; removeEntry() relies on this when findEntryById() returns -1
  // for an unknown id.
  if (index < 0 || index >= S32(mList.size()))
    return;
  dFree(mList[U32(index)].text);
  mList.erase(U32(index));
  setSize(Point2I(1, S32(mList.size())));
  // The selection is dropped whichever row went, since the rows after it have moved up by one
  // number.
  setSelectedCell(Point2I(-1, -1));
}

void GuiTextListCtrl::removeEntry(S32 id) { removeEntryByIndex(findEntryById(id)); }

void GuiTextListCtrl::clear()
{
  // Goes through the virtual removeEntryByIndex(), so a subclass that overrides it sees each row
  // leave.
  while (mList.size())
    removeEntryByIndex(0);
  mMouseOverCell.set(-1, -1);
  setSelectedCell(Point2I(-1, -1));
}

S32 GuiTextListCtrl::findEntryById(S32 id) const
{
  // The first match wins, so with duplicate ids the later rows cannot be reached by id.
  for (U32 i = 0; i < U32(mList.size()); i++)
    if (mList[i].id == id)
      return S32(i);
  return -1;
}

S32 GuiTextListCtrl::findEntryByText(const char *text) const
{
  // Compares the whole row, tabs included, without regard to case.
  for (U32 i = 0; i < U32(mList.size()); i++)
    if (!dStricmp(mList[i].text, text))
      return S32(i);
  return -1;
}

void GuiTextListCtrl::setEntryActive(S32 id, bool active)
{
  const S32 row = findEntryById(id);
  if (row < 0 || mList[U32(row)].active == active)
    return;
  mList[U32(row)].active = active;
  // An inactive row may not stay selected.
  if (!active && mSelectedCell.y == row)
    setSelectedCell(Point2I(-1, -1));
  setUpdate();
}

bool GuiTextListCtrl::isEntryActive(S32 id) const
{
  const S32 row = findEntryById(id);
  return row >= 0 && mList[U32(row)].active;
}

// ---- sorting ------------------------------------------------------------------------------------

void GuiTextListCtrl::sortRows(S32 column, bool increasing, bool numerical)
{
  // Fewer than two rows are already in order.
  if (mList.size() < 2)
    return;
  // The selection is kept on its row, not on its row number.
  const char *selected = mSelectedCell.y >= 0 && mSelectedCell.y < S32(mList.size()) ? mList[U32(mSelectedCell.y)].text
                                                                                        : nullptr;
  // Both directions use a strict comparison, as std::sort requires: equal keys must give false
  // either way round. The sort is not stable, so rows with equal keys may change places.
  std::sort(mList.begin(), mList.end(), [&](const Entry &a, const Entry &b) {
    const S32 c = compareKeys(sortKey(a.text, column), sortKey(b.text, column), numerical);
    return increasing ? c < 0 : c > 0;
  });
  // The text pointer identifies the row, because each row has its own allocation that moves along
  // with it; two rows with the same words are still told apart. mSelectedCell is written directly,
  // so no selection handling runs for a mere change of number.
  if (selected) {
    for (U32 i = 0; i < U32(mList.size()); i++)
      if (mList[i].text == selected)
        mSelectedCell.y = S32(i);
  }
}

void GuiTextListCtrl::sort(S32 column, bool increasing) { sortRows(column, increasing, false); }
void GuiTextListCtrl::sortNumerical(S32 column, bool increasing) { sortRows(column, increasing, true); }

// ---- sizing and drawing -------------------------------------------------------------------------

S32 GuiTextListCtrl::rowWidth(const char *text) const
{
  GFont *font = mFont;
  S32 width = 1;
  // The result is the right edge of the furthest column. With offsets 0 and 100, and text widths
  // 14 and 12, it is the larger of 0 + 14 and 100 + 12, so 112. A negative offset hides its
  // column, but the text is still stepped over to keep later columns lined up.
  for (U32 c = 0; c < U32(mColumnOffsets.size()); c++) {
    const char *tab = dStrchr(text, '\t');
    const U32 length = tab ? U32(tab - text) : dStrlen(text);
    if (mColumnOffsets[c] >= 0 && font) {
      const S32 w = mColumnOffsets[c] + S32(font->getStrNWidth(text, length));
      width = w > width ? w : width;
    }
    if (!tab)
      break;
    text = tab + 1;
  }
  return width;
}

void GuiTextListCtrl::setSize(Point2I newSize)
{
  mSize = newSize;
  if (GFont *font = mFont) {
    GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(getParent());
    // A single column that fits its parent takes the scroll control's content width; with no such
    // parent the earlier cell width stays.
    if (mSize.x == 1 && mFitParentWidth) {
      if (scroll)
        mCellSize.x = scroll->getContentExtent().x;
    } else {
      S32 widest = 0;
      for (const Entry &entry : mList) {
        const S32 w = rowWidth(entry.text);
        widest = w > widest ? w : widest;
      }
      // Text is drawn 4 pixels into the cell, so 8 leaves the same margin on the right.
      mCellSize.x = widest + 8;
    }
    mCellSize.y = S32(font->getHeight()) + 2;
  }
  // Runs without a font too, so the row count still reaches the control's extent. Ten rows with a
  // font height of 14 make 10 * 16 = 160 pixels plus the header.
  resize(getPosition(), Point2I(mSize.x * mCellSize.x + mHeaderDim.x, mSize.y * mCellSize.y + mHeaderDim.y));
}

void GuiTextListCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
  if (!mProfile || cell.y < 0 || cell.y >= S32(mList.size()))
    return;
  const Entry &entry = mList[U32(cell.y)];
  ColorI color = mProfile->fontColor();
  // Tested first, so an inactive row looks inactive even while it is selected or under the mouse.
  if (!entry.active) {
    color = mProfile->fontColorNA();
  } else if (selected || (mouseOver && mProfile->mMouseOverSelected)) {
    // The highlight reaches one pixel above and below the cell.
    renderFilledBorder(RectI(offset.x, offset.y - 1, mCellSize.x, mCellSize.y + 2), mProfile->mBorderColorHL,
                       mProfile->mFillColorHL);
    color = mProfile->fontColorHL();
  } else if (mouseOver) {
    color = mProfile->fontColorHL();
  }
  dglSetBitmapModulation(color.toColorF());
  GFont *font = mFont;
  if (!font)
    return;
  const char *text = entry.text;
  for (U32 c = 0; c < U32(mColumnOffsets.size()); c++) {
    const char *tab = dStrchr(text, '\t');
    const U32 length = tab ? U32(tab - text) : dStrlen(text);
    const S32 columnOffset = mColumnOffsets[c];
    if (columnOffset >= 0) {
      const Point2I at(offset.x + 4 + columnOffset, offset.y);
      // The last column has no right neighbour and is not clipped; the index below then stays on
      // c, which keeps it inside the vector.
      const bool clipped = mClipColumnText && c + 1 < U32(mColumnOffsets.size());
      const RectI saved = dglGetClipRect();
      RectI clip(at, Point2I(mColumnOffsets[c + (clipped ? 1 : 0)] - columnOffset - 4, mCellSize.y));
      // Cut with the current clip rect, so a column cannot draw outside the area the caller
      // allowed. With offsets 0 and 100 the first column starts at 4 and is 96 wide, ending 4
      // pixels before the second column's text.
      const bool set = clipped && clip.intersect(saved);
      if (set)
        dglSetClipRect(clip);
      dglDrawTextN(font, at, text, length, mProfile->mFontColors);
      if (set)
        dglSetClipRect(saved);
    }
    if (!tab)
      break;
    text = tab + 1;
  }
}

// ---- selection and keys -----------------------------------------------------------------------------

void GuiTextListCtrl::onCellSelected(Point2I cell)
{
  // Only a real row is reported to onSelect; the console command below runs for any cell, an empty
  // selection included.
  if (cell.y >= 0 && cell.y < S32(mList.size())) {
    char id[16];
    dSprintf(id, sizeof(id), "%d", mList[U32(cell.y)].id);
    scriptCallback(3, "onSelect", id, mList[U32(cell.y)].text);
  }
  if (mConsoleCommand && *mConsoleCommand) {
    Con::setVariable("$ThisControl", getIdText());
    scriptCommand(mConsoleCommand);
  }
}

const char *GuiTextListCtrl::getScriptValue()
{
  // Null means no selection. Otherwise the pointer is the row's own text and lasts only until that
  // row is changed or removed.
  if (mSelectedCell.y < 0 || mSelectedCell.y >= S32(mList.size()))
    return nullptr;
  return mList[U32(mSelectedCell.y)].text;
}

void GuiTextListCtrl::setScriptValue(const char *value)
{
  const S32 row = findEntryByText(value);
  // Text that matches no row clears the selection.
  setSelectedCell(row >= 0 ? Point2I(0, row) : Point2I(-1, -1));
}

bool GuiTextListCtrl::onKeyDown(const GuiEvent &event)
{
  if (!mVisible || !mActive || !mAwake)
    return true;
  const S32 count = S32(mList.size());
  S32 step = 0;
  switch (event.keyCode) {
  case KeyCode::Return:
    if (mAltConsoleCommand && *mAltConsoleCommand)
      scriptCommand(mAltConsoleCommand);
    return true;
  case KeyCode::Left:
  case KeyCode::Up:
    if (mSelectedCell.y > 0) {
      mSelectedCell.y--;
      step = -mCellSize.y;
    }
    break;
  case KeyCode::Right:
  case KeyCode::Down:
    // With nothing selected the row is -1, so Down picks row 0; in an empty list count - 1 is also
    // -1 and nothing happens.
    if (mSelectedCell.y < count - 1) {
      mSelectedCell.y++;
      step = mCellSize.y;
    }
    break;
  case KeyCode::Home:
    if (count) {
      mSelectedCell.y = 0;
      // One pixel more than all rows together, for example 161 for ten rows of 16, so the distance
      // covers the list from any position.
      step = -(mCellSize.y * count + 1);
    }
    break;
  case KeyCode::End:
    if (count) {
      mSelectedCell.y = count - 1;
      step = mCellSize.y * count + 1;
    }
    break;
  // Only tells the script; the row stays until the script removes it.
  case KeyCode::Delete:
    if (mSelectedCell.y >= 0 && mSelectedCell.y < count) {
      char id[16];
      dSprintf(id, sizeof(id), "%d", mList[U32(mSelectedCell.y)].id);
      scriptCallback(2, "onDeleteKey", id);
    }
    return true;
  default:
    return Parent::onKeyDown(event);
  }
  if (GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(getParent()))
    scroll->scrollDelta(0, step);
  return true;
}

// ---- script methods ---------------------------------------------------------------------------------

ConsoleMethod(GuiTextListCtrl, getSelectedId, S32, 2, 2, "")
{
  const S32 row = object->getSelectedCell().y;
  return row >= 0 && row < S32(object->getRowCount()) ? object->getEntry(U32(row)).id : -1;
}

ConsoleMethod(GuiTextListCtrl, setSelectedById, void, 3, 3, "")
{
  const S32 row = object->findEntryById(dAtoi(argv[2]));
  if (row >= 0)
    object->setSelectedCell(Point2I(0, row));
}

ConsoleMethod(GuiTextListCtrl, setSelectedRow, void, 3, 3, "") { object->setSelectedCell(Point2I(0, dAtoi(argv[2]))); }
ConsoleMethod(GuiTextListCtrl, getSelectedRow, S32, 2, 2, "") { return object->getSelectedCell().y; }
ConsoleMethod(GuiTextListCtrl, clearSelection, void, 2, 2, "") { object->setSelectedCell(Point2I(-1, -1)); }

ConsoleMethod(GuiTextListCtrl, addRow, S32, 4, 5, "")
{
  // The count from before the insertion is returned, which is the row number of an appended row.
  const S32 before = S32(object->getRowCount());
  if (argc == 5)
    object->insertEntry(dAtoi(argv[2]), argv[3], dAtoi(argv[4]));
  else
    object->addEntry(dAtoi(argv[2]), argv[3]);
  return before;
}

ConsoleMethod(GuiTextListCtrl, setRowById, void, 4, 4, "") { object->setEntry(dAtoi(argv[2]), argv[3]); }
// Without a direction argument the order is increasing.
ConsoleMethod(GuiTextListCtrl, sort, void, 3, 4, "") { object->sort(dAtoi(argv[2]), argc == 3 || dAtob(argv[3])); }
ConsoleMethod(GuiTextListCtrl, sortNumerical, void, 3, 4, "")
{
  object->sortNumerical(dAtoi(argv[2]), argc == 3 || dAtob(argv[3]));
}
ConsoleMethod(GuiTextListCtrl, clear, void, 2, 2, "") { object->clear(); }
ConsoleMethod(GuiTextListCtrl, rowCount, S32, 2, 2, "") { return S32(object->getRowCount()); }

ConsoleMethod(GuiTextListCtrl, getRowId, S32, 3, 3, "")
{
  const S32 row = dAtoi(argv[2]);
  return row >= 0 && row < S32(object->getRowCount()) ? object->getEntry(U32(row)).id : -1;
}

ConsoleMethod(GuiTextListCtrl, getRowTextById, const char *, 3, 3, "")
{
  const S32 row = object->findEntryById(dAtoi(argv[2]));
  return row >= 0 ? object->getEntry(U32(row)).text : "";
}

ConsoleMethod(GuiTextListCtrl, getRowNumById, S32, 3, 3, "") { return object->findEntryById(dAtoi(argv[2])); }

ConsoleMethod(GuiTextListCtrl, getRowText, const char *, 3, 3, "")
{
  const S32 row = dAtoi(argv[2]);
  return row >= 0 && row < S32(object->getRowCount()) ? object->getEntry(U32(row)).text : "";
}

ConsoleMethod(GuiTextListCtrl, removeRowById, void, 3, 3, "") { object->removeEntry(dAtoi(argv[2])); }
ConsoleMethod(GuiTextListCtrl, removeRow, void, 3, 3, "") { object->removeEntryByIndex(dAtoi(argv[2])); }

ConsoleMethod(GuiTextListCtrl, scrollVisible, void, 3, 3, "")
{
  const S32 row = dAtoi(argv[2]);
  if (row >= 0)
    object->scrollCellVisible(Point2I(0, row));
}

ConsoleMethod(GuiTextListCtrl, findTextIndex, S32, 3, 3, "") { return object->findEntryByText(argv[2]); }
// Takes an id, not a row number, as isRowActive does.
ConsoleMethod(GuiTextListCtrl, setRowActive, void, 4, 4, "") { object->setEntryActive(dAtoi(argv[2]), dAtob(argv[3])); }
ConsoleMethod(GuiTextListCtrl, isRowActive, bool, 3, 3, "") { return object->isEntryActive(dAtoi(argv[2])); }
