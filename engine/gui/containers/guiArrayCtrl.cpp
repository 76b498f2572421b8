// GuiArrayCtrl: selection, keys, mouse and the visible-cells drawing.
#include "gui/containers/guiArrayCtrl.h"

#include "console/core/console.h"
#include "dgl/dgl.h"
#include "gui/containers/guiScrollCtrl.h"

// Works out a grid of equal cells by arithmetic on the cell and header sizes, so no data is stored
// per cell. Mouse points go through cellAt() and a range check, keyboard steps are clamped, and
// both end in applySelectedCell(), which stores the cell, scrolls to it and then calls
// onCellSelected(). Hovering takes a separate path that tracks mMouseOverCell and marks the
// affected cells for redraw. onRender() compares each cell it draws with these two fields to set
// the flags for the drawing hooks. In both fields (-1, -1) means no cell.
IMPLEMENT_CONOBJECT(GuiArrayCtrl);

GuiArrayCtrl::GuiArrayCtrl() { mActive = true; }

GuiArrayCtrl::~GuiArrayCtrl() { mFont.unlock(); }

bool GuiArrayCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  // The font is taken anew on each wake, so a changed profile font is picked up then; onSleep()
  // lets it go again.
  mFont = mProfile ? mProfile->mFont : Resource<GFont>();
  return true;
}

void GuiArrayCtrl::onSleep()
{
  Parent::onSleep();
  mFont.unlock();
}

void GuiArrayCtrl::setSize(Point2I newSize)
{
  mSize = newSize;
  // The control's extent follows from the grid: 5 x 30 cells of 80 x 30 without headers give 400 x
  // 900.
  resize(getPosition(), Point2I(mSize.x * mCellSize.x + mHeaderDim.x, mSize.y * mCellSize.y + mHeaderDim.y));
}

bool GuiArrayCtrl::applySelectedCell(Point2I cell)
{
  // An out-of-range cell clears the selection and returns false, without scrolling or calling
  // onCellSelected().
  if (!cellInRange(cell)) {
    mSelectedCell.set(-1, -1);
    return false;
  }
  mSelectedCell = cell;
  scrollSelectionVisible();
  onCellSelected(cell);
  setUpdate();
  return true;
}

void GuiArrayCtrl::scrollCellVisible(Point2I cell)
{
  GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(getParent());
  if (!scroll || cell.x < 0 || cell.y < 0)
    return;
  // Only a direct parent that is a scroll control is asked to scroll; the cell position becomes
  // pixels, so cell (2, 3) of 80 x 30 starts at (160, 90).
  scroll->scrollRectVisible(RectI(cell.x * mCellSize.x, cell.y * mCellSize.y, mCellSize.x, mCellSize.y));
}

void GuiArrayCtrl::onCellSelected(Point2I cell)
{
  char column[32], row[32];
  dSprintf(column, sizeof(column), "%g", F32(cell.x));
  dSprintf(row, sizeof(row), "%g", F32(cell.y));
  scriptCallback(3, "onSelect", column, row);
  if (mConsoleCommand && *mConsoleCommand) {
    // Set before the command runs, so that the script can tell which control called it.
    Con::setVariable("$ThisControl", getIdText());
    scriptCommand(mConsoleCommand);
  }
}

Point2I GuiArrayCtrl::cellAt(const Point2I &globalPoint) const
{
  const Point2I p = globalToLocalCoord(globalPoint) - mHeaderDim;
  // A cell size below 1 counts as 1.
  const S32 w = mCellSize.x < 1 ? 1 : mCellSize.x, h = mCellSize.y < 1 ? 1 : mCellSize.y;
  // Negative positions are handled apart because integer division truncates toward zero: -5 / 80
  // would give cell 0 instead of -1. With 80 pixel cells, x = 165 gives column 2.
  return Point2I(p.x < 0 ? -1 : p.x / w, p.y < 0 ? -1 : p.y / h);
}

void GuiArrayCtrl::updateCell(Point2I cell)
{
  setUpdateRegion(Point2I(mHeaderDim.x + cell.x * mCellSize.x, mHeaderDim.y + cell.y * mCellSize.y), mCellSize);
}

// ---- keys and mouse ----------------------------------------------------------------------------

bool GuiArrayCtrl::onKeyDown(const GuiEvent &event)
{
  // An inactive, hidden or sleeping grid swallows the key instead of passing it to the parent
  // class.
  if (!mVisible || !mActive || !mAwake)
    return true;
  S32 page = 1;
  if (GuiControl *parent = getParent(); parent && mCellSize.y >= 1) {
    // A page is one row less than fits in the parent, so one row stays in view as context: 300 /
    // 30 - 1 = 9 rows. It is at least 1.
    const S32 rows = parent->getExtent().y / mCellSize.y - 1;
    page = rows > 1 ? rows : 1;
  }
  Point2I step(0, 0);
  switch (event.keyCode) {
  case KeyCode::Left: step.set(-1, 0); break;
  case KeyCode::Right: step.set(1, 0); break;
  case KeyCode::Up: step.set(0, -1); break;
  case KeyCode::Down: step.set(0, 1); break;
  case KeyCode::PageUp: step.set(0, -page); break;
  case KeyCode::PageDown: step.set(0, page); break;
  case KeyCode::Home:
    // Home and End skip the empty-grid test below; applySelectedCell() rejects their cell if the
    // grid has no such cell.
    applySelectedCell(Point2I(0, 0));
    return true;
  case KeyCode::End:
    applySelectedCell(Point2I(0, mSize.y - 1));
    return true;
  default:
    return Parent::onKeyDown(event);
  }
  if (mSize.x < 1 || mSize.y < 1)
    return true;
  // With nothing selected, a step key selects the first cell instead of moving.
  if (mSelectedCell.x == -1 || mSelectedCell.y == -1) {
    applySelectedCell(Point2I(0, 0));
    return true;
  }
  auto clamp = [](S32 v, S32 n) { return v < 0 ? 0 : (v > n - 1 ? n - 1 : v); };
  applySelectedCell(Point2I(clamp(mSelectedCell.x + step.x, mSize.x), clamp(mSelectedCell.y + step.y, mSize.y)));
  return true;
}

void GuiArrayCtrl::onMouseDown(const GuiEvent &event)
{
  if (!mActive || !mAwake || !mVisible)
    return;
  const Point2I cell = cellAt(event.mousePoint);
  if (!cellInRange(cell))
    return;
  // Taken before the selection changes, so that a double click runs the alternate command only if
  // its last click hit the cell that was already selected.
  const Point2I previous = mSelectedCell;
  applySelectedCell(cell);
  if (event.mouseClickCount >= 2 && mSelectedCell == previous && mAltConsoleCommand && *mAltConsoleCommand)
    scriptCommand(mAltConsoleCommand);
}

void GuiArrayCtrl::onRightMouseDown(const GuiEvent &event)
{
  if (!mActive || !mAwake || !mVisible)
    return;
  // A right click reports the cell to script but leaves the selection alone.
  const Point2I cell = cellAt(event.mousePoint);
  if (!cellInRange(cell))
    return;
  char column[16], row[16], point[32];
  dSprintf(column, sizeof(column), "%d", cell.x);
  dSprintf(row, sizeof(row), "%d", cell.y);
  dSprintf(point, sizeof(point), "%d %d", event.mousePoint.x, event.mousePoint.y);
  scriptCallback(4, "onRightMouseDown", column, row, point);
}

void GuiArrayCtrl::onMouseMove(const GuiEvent &event)
{
  const Point2I cell = cellAt(event.mousePoint);
  if (cell != mMouseOverCell) {
    // The old and the new cell are both marked for redraw, since each changes its look. Outside
    // the grid the field falls back to (-1, -1).
    if (mMouseOverCell.x != -1)
      updateCell(mMouseOverCell);
    if (cellInRange(cell)) {
      updateCell(cell);
      mMouseOverCell = cell;
    } else {
      mMouseOverCell.set(-1, -1);
    }
  }
  // Called on each move, even within the same cell, so overrides must tolerate repeats.
  onCellHighlighted(mMouseOverCell);
}

// The qualified name bypasses virtual dispatch: a derived class's onMouseMove() is not run for
// drags.
void GuiArrayCtrl::onMouseDragged(const GuiEvent &event) { GuiArrayCtrl::onMouseMove(event); }

void GuiArrayCtrl::onMouseEnter(const GuiEvent &event)
{
  const Point2I cell = cellAt(event.mousePoint);
  if (!cellInRange(cell))
    return;
  mMouseOverCell = cell;
  updateCell(cell);
  onCellHighlighted(cell);
}

void GuiArrayCtrl::onMouseLeave(const GuiEvent &)
{
  updateCell(mMouseOverCell);
  mMouseOverCell.set(-1, -1);
  onCellHighlighted(mMouseOverCell);
}

// ---- drawing --------------------------------------------------------------------------------------

void GuiArrayCtrl::onRenderColumnHeaders(Point2I offset, Point2I parentOffset, Point2I headerDim)
{
  if (mProfile && mProfile->mBorder)
    dglDrawRectFill(RectI(offset.x + headerDim.x, parentOffset.y, getExtent().x - headerDim.x, headerDim.y),
                    mProfile->mBorderColor);
}

void GuiArrayCtrl::onRenderRowHeader(Point2I, Point2I parentOffset, Point2I headerDim, Point2I cell)
{
  const ColorI color = cell.x % 2 ? ColorI(255, 0, 0, 255) : ColorI(0, 255, 0, 255);
  dglDrawRectFill(RectI(parentOffset.x, parentOffset.y, headerDim.x, mCellSize.y), color);
}

void GuiArrayCtrl::onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver)
{
  // Placeholder colours from the parity of the cell: (1, 0) gives red and blue, (1, 1) red and
  // green. Selected takes precedence over mouse-over.
  ColorI color(U8(255 * (cell.x % 2)), U8(255 * (cell.y % 2)), U8(255 * ((cell.x + cell.y) % 2)), 255);
  if (selected)
    color.set(255, 0, 0, 255);
  else if (mouseOver)
    color.set(0, 0, 255, 255);
  dglDrawRectFill(RectI(offset, mCellSize), color);
}

void GuiArrayCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  GuiControl *parent = getParent();
  if (!parent)
    return;
  // The headers are placed from the parent's origin, not from offset, so they stay put along the
  // parent's edge while the grid scrolls beneath.
  const Point2I parentOffset = parent->localToGlobalCoord(Point2I(0, 0));
  RectI clip = updateRect;
  if (mHeaderDim.y > 0) {
    RectI header(parentOffset.x + mHeaderDim.x, parentOffset.y, updateRect.extent.x, mHeaderDim.y);
    if (header.intersect(clip)) {
      dglSetClipRect(header);
      onRenderColumnHeaders(offset, parentOffset, mHeaderDim);
      const S32 bottom = header.point.y + header.extent.y;
      clip.point.y = bottom - 1;
    }
    offset.y += mHeaderDim.y;
  }
  if (mHeaderDim.x > 0) {
    const S32 left = parentOffset.x + mHeaderDim.x;
    clip.point.x = clip.point.x > left ? clip.point.x : left;
    offset.x += mHeaderDim.x;
  }
  const S32 updateBottom = updateRect.point.y + updateRect.extent.y;
  const S32 updateRight = updateRect.point.x + updateRect.extent.x;
  for (S32 j = 0; j < mSize.y; j++) {
    // Rows above the update rectangle are skipped, and the first one below it ends the loop;
    // columns are treated likewise. This limits drawing to cells near the visible part.
    if (offset.y + (j + 1) * mCellSize.y < updateRect.point.y)
      continue;
    if (offset.y + j * mCellSize.y >= updateBottom)
      break;
    if (mHeaderDim.x > 0) {
      RectI header(parentOffset.x, offset.y + j * mCellSize.y, mHeaderDim.x, mCellSize.y);
      if (header.intersect(clip)) {
        dglSetClipRect(header);
        onRenderRowHeader(Point2I(0, offset.y + j * mCellSize.y), Point2I(parentOffset.x, offset.y + j * mCellSize.y),
                          mHeaderDim, Point2I(0, j));
      }
    }
    for (S32 i = 0; i < mSize.x; i++) {
      if (offset.x + (i + 1) * mCellSize.x < updateRect.point.x)
        continue;
      if (offset.x + i * mCellSize.x >= updateRight)
        break;
      RectI cellRect(offset.x + i * mCellSize.x, offset.y + j * mCellSize.y, mCellSize.x, mCellSize.y);
      // Saved before intersect() trims cellRect to the clip area, as onRenderCell() needs the
      // cell's full origin even when its left or top part is hidden.
      const Point2I at = cellRect.point;
      if (!cellRect.intersect(clip))
        continue;
      dglSetClipRect(cellRect);
      const Point2I cell(i, j);
      onRenderCell(at, cell, cell == mSelectedCell, cell == mMouseOverCell);
    }
  }
}
