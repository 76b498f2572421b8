// GuiFrameSetCtrl: the frame layout, the dividers and their drag limits,
// the script methods and the drawing.
#include "gui/containers/guiFrameCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"

// Lays child controls out as frames in a grid described by two offset lists, where an entry is the
// left edge of a column or the top edge of a row. The divider before a column or row fills the
// mFramesetDetailBorderWidth pixels just ahead of its offset. Dragging, script calls and resizing
// change the offsets and then call computeSizes(), which resizes the children through
// walkFrames(). mFrameDetails runs parallel to the child list and holds the minimum sizes and the
// per-frame drag setting, so both lists must change together.
IMPLEMENT_CONOBJECT(GuiFrameSetCtrl);

namespace {
const EnumTable::Enums gBorderStateEnums[] = {{GuiFrameSetCtrl::FRAME_STATE_ON, "alwaysOn"},
                                              {GuiFrameSetCtrl::FRAME_STATE_OFF, "alwaysOff"},
                                              {GuiFrameSetCtrl::FRAME_STATE_AUTO, "dynamic"}};
const EnumTable gBorderStateTable(3, gBorderStateEnums);

S32 larger(S32 a, S32 b) { return a > b ? a : b; }
S32 smaller(S32 a, S32 b) { return a < b ? a : b; }

// The state named exactly (case counts), dynamic for none, -1 for unknown.
S32 stateNamed(const char *name)
{
  // A missing state argument means dynamic, while a misspelt one yields -1, which the callers
  // ignore.
  if (!name)
    return GuiFrameSetCtrl::FRAME_STATE_AUTO;
  for (const EnumTable::Enums &e : gBorderStateEnums)
    if (dStrcmp(name, e.label) == 0)
      return e.index;
  return -1;
}
} // namespace

GuiFrameSetCtrl::GuiFrameSetCtrl()
{
  // Starts as a single frame: one column and one row, both at offset 0.
  mColumnOffsets.push_back(0);
  mRowOffsets.push_back(0);
  mActive = true;
  // Cursors not found yet are no problem here, because getCursor() tries again.
  initCursors();
}

GuiFrameSetCtrl::~GuiFrameSetCtrl()
{
  // The details are owned by this control; entries may be null, which delete accepts.
  for (FrameDetail *detail : mFrameDetails)
    delete detail;
  mFrameDetails.clear();
}

void GuiFrameSetCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("columns", TypeS32Vector, Offset(mColumnOffsets, GuiFrameSetCtrl));
  addField("rows", TypeS32Vector, Offset(mRowOffsets, GuiFrameSetCtrl));
  addField("borderWidth", TypeS32, Offset(mFramesetDetailBorderWidth, GuiFrameSetCtrl));
  addField("borderColor", TypeColorI, Offset(mBorderColor, GuiFrameSetCtrl));
  addField("borderEnable", TypeEnum, Offset(mBorderEnable, GuiFrameSetCtrl), 1, &gBorderStateTable);
  addField("borderMovable", TypeEnum, Offset(mBorderMovable, GuiFrameSetCtrl), 1, &gBorderStateTable);
  addField("fudgeFactor", TypeS32, Offset(mFudgeFactor, GuiFrameSetCtrl));
  addField("autoBalance", TypeBool, Offset(mAutoBalance, GuiFrameSetCtrl));
}

// ---- children --------------------------------------------------------------------------------

void GuiFrameSetCtrl::addObject(SimObject *object)
{
  // The parent class adds the object first; the entry pushed below then belongs to the new last
  // child.
  Parent::addObject(object);
  if (GuiControl *child = dynamic_cast<GuiControl *>(object)) {
    FrameDetail *detail = new FrameDetail;
    // The child's minimum extent is copied at this moment; later changes to the child do not reach
    // the frame, but frameMinExtent() does.
    detail->mMinExtent = child->getMinExtent();
    mFrameDetails.push_back(detail);
  } else {
    // A child that is not a control still gets an entry, a null one, so that later indexes keep
    // matching.
    mFrameDetails.push_back(nullptr);
  }
  if (mAwake)
    computeSizes(false);
}

void GuiFrameSetCtrl::removeObject(SimObject *object)
{
  // The detail has to go before the parent class removes the object, because its index is found by
  // looking the object up in the child list.
  for (U32 i = 0; i < size() && i < U32(mFrameDetails.size()); i++) {
    if (at(i) == object) {
      delete mFrameDetails[i];
      mFrameDetails.erase(i);
      break;
    }
  }
  Parent::removeObject(object);
}

GuiFrameSetCtrl::FrameDetail *GuiFrameSetCtrl::getFrameDetail(S32 index) const
{
  // Returns null for a bad index and also for a child that is not a control, so callers must test
  // the result.
  if (index < 0 || index >= S32(mFrameDetails.size()) || index >= S32(size()))
    return nullptr;
  return mFrameDetails[U32(index)];
}

bool GuiFrameSetCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  // Children added while asleep were not laid out by addObject(), so it is done here.
  computeSizes(false);
  return true;
}

// ---- layout ----------------------------------------------------------------------------------

template <class F> void GuiFrameSetCtrl::walkFrames(F visit)
{
  // Visits the child controls row by row and passes each its child index, row and column. With 2
  // columns, three controls land in (0, 0), (0, 1) and (1, 0). Objects that are not controls take
  // no cell, and controls beyond the grid are visited with row and column -1, which visitors must
  // check before indexing the offsets.
  const S32 n = S32(mColumnOffsets.size()), m = S32(mRowOffsets.size());
  S32 row = 0, column = 0;
  for (U32 i = 0; i < size(); i++) {
    if (column == n && n > 0) {
      row++;
      column = 0;
    }
    GuiControl *child = dynamic_cast<GuiControl *>(at(i));
    if (!child)
      continue;
    if (row >= m || n == 0) {
      visit(child, S32(i), -1, -1);
      continue;
    }
    visit(child, S32(i), row, column);
    column++;
  }
}

void GuiFrameSetCtrl::computeSizes(bool balanceFrames)
{
  // With balanceFrames set, the frames are spaced evenly and the old offsets are lost. Otherwise
  // the offsets stay, apart from shifts that make room for minimum sizes. Either way the children
  // are then resized to match.
  const S32 n = S32(mColumnOffsets.size()), m = S32(mRowOffsets.size());
  const S32 b = mFramesetDetailBorderWidth;
  const S32 W = getExtent().x, H = getExtent().y;
  if (balanceFrames && n > 0 && m > 0) {
    // The step is one frame plus one divider. For W = 300, 3 columns and a border of 6 it is 288 /
    // 3 + 6 = 102, giving offsets 0, 102, 204 and three frames 96 wide.
    const F32 columnStep = F32(W - (n - 1) * b) / F32(n) + F32(b);
    for (S32 k = 0; k < n; k++)
      mColumnOffsets[U32(k)] = S32(F32(k) * columnStep);
    const F32 rowStep = F32(H - (m - 1) * b) / F32(m) + F32(b);
    for (S32 k = 0; k < m; k++)
      mRowOffsets[U32(k)] = S32(F32(k) * rowStep);
  } else if (!balanceFrames && S32(size()) == n * m) {
    // Minimum sizes are applied only if the children exactly fill the grid, because the index
    // arithmetic below takes child index = n * row + column.
    auto minOf = [&](S32 index, bool width) {
      FrameDetail *detail = getFrameDetail(index);
      return detail ? (width ? detail->mMinExtent.x : detail->mMinExtent.y) : 0;
    };
    if (n > 1) {
      S32 c = n - 1;
      // Works from the right edge leftwards: a column that does not fit is moved left, which may
      // in turn squeeze its neighbour. With W = 200, offsets 0 and 150 and a minimum of 80, the
      // overflow is 80 + 150 - 200 = 30, so the offset becomes 120. The minimums are read from the
      // first row.
      S32 overflow = minOf(c, true) + mColumnOffsets[U32(c)] - W;
      while (overflow > 0) {
        mColumnOffsets[U32(c)] -= overflow;
        if (c == 0)
          break;
        overflow = minOf(c - 1, true) + mColumnOffsets[U32(c - 1)] - mColumnOffsets[U32(c)];
        c--;
      }
    }
    if (m > 1) {
      S32 r = m - 1;
      // The same from the bottom edge upwards, with n * r as the index of the first frame in row
      // r.
      S32 overflow = minOf(n * r, false) + mRowOffsets[U32(r)] - H;
      while (overflow > 0) {
        mRowOffsets[U32(r)] -= overflow;
        if (r == 0)
          break;
        overflow = minOf(n * (r - 1), false) + mRowOffsets[U32(r - 1)] - mRowOffsets[U32(r)];
        r--;
      }
    }
  }
  walkFrames([&](GuiControl *child, S32, S32 row, S32 column) {
    if (row < 0) {
      // Controls without a cell are parked at the lower right corner, just outside the visible
      // area.
      child->resize(Point2I(W, H), Point2I(64, 64));
      return;
    }
    const S32 x = mColumnOffsets[U32(column)], y = mRowOffsets[U32(row)];
    // A frame ends one border width before the next offset; the last one runs to the edge of the
    // control.
    const S32 w = column + 1 < n ? mColumnOffsets[U32(column + 1)] - b - x : W - x;
    const S32 h = row + 1 < m ? mRowOffsets[U32(row + 1)] - b - y : H - y;
    child->resize(Point2I(x, y), Point2I(w, h));
  });
}

void GuiFrameSetCtrl::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  // The old extent must be read before Parent::resize() replaces it, since the scaling needs the
  // ratio of new to old.
  const Point2I old = getExtent();
  if (mAutoBalance) {
    // Offsets keep their proportions: 100 in a width of 200 becomes 150 in 300. The first entry is
    // left out, and a zero old size skips the scaling to avoid dividing by it.
    for (U32 i = 1; i < U32(mColumnOffsets.size()); i++)
      if (old.x)
        mColumnOffsets[i] = S32(F32(mColumnOffsets[i]) * F32(newExtent.x) / F32(old.x));
    for (U32 i = 1; i < U32(mRowOffsets.size()); i++)
      if (old.y)
        mRowOffsets[i] = S32(F32(mRowOffsets[i]) * F32(newExtent.y) / F32(old.y));
  }
  Parent::resize(newPosition, newExtent);
  // Comes after the parent's resize because computeSizes() reads the current extent. If
  // mAutoBalance is off, the frames are spaced evenly on each resize, which discards dragged
  // positions.
  computeSizes(!mAutoBalance);
}

// ---- dividers --------------------------------------------------------------------------------

GuiFrameSetCtrl::Region GuiFrameSetCtrl::findHitRegion(const Point2I &point, S32 &vertical, S32 &horizontal)
{
  const S32 b = mFramesetDetailBorderWidth;
  const S32 W = getExtent().x, H = getExtent().y;
  // Takes a point in local coordinates and returns the divider indexes, -1 for no hit. Index d is
  // the divider before column or row d, so the search starts at 1.
  vertical = horizontal = -1;
  for (U32 v = 1; v < U32(mColumnOffsets.size()) && vertical < 0; v++) {
    const S32 offset = mColumnOffsets[v];
    // The range is half open: offset 102 with a border of 6 is hit from x = 96 to 101, and 102
    // already belongs to the frame.
    if (offset - b <= point.x && point.x < offset && point.y >= 0 && point.y < H)
      vertical = S32(v);
  }
  for (U32 r = 1; r < U32(mRowOffsets.size()) && horizontal < 0; r++) {
    const S32 offset = mRowOffsets[r];
    if (offset - b <= point.y && point.y < offset && point.x >= 0 && point.x < W)
      horizontal = S32(r);
  }
  if (vertical >= 0 && horizontal >= 0)
    return DIVIDER_INTERSECTION;
  if (vertical >= 0)
    return VERTICAL_DIVIDER;
  if (horizontal >= 0)
    return HORIZONTAL_DIVIDER;
  return NONE;
}

void GuiFrameSetCtrl::onMouseDown(const GuiEvent &event)
{
  if (mBorderEnable == FRAME_STATE_OFF || mBorderMovable == FRAME_STATE_OFF)
    return;
  const Point2I local = globalToLocalCoord(event.mousePoint);
  mCurHitRegion = findHitRegion(local, mCurVerticalHit, mCurHorizontalHit);
  // Remembers where on the divider the mouse took hold, a value from -border to -1, so that the
  // divider does not jump to the pointer on the first drag.
  if (mCurVerticalHit >= 0)
    mLocOnDivider.x = local.x - mColumnOffsets[U32(mCurVerticalHit)];
  if (mCurHorizontalHit >= 0)
    mLocOnDivider.y = local.y - mRowOffsets[U32(mCurHorizontalHit)];
  if (mCurHitRegion != NONE) {
    // The lock keeps mouse events coming here when the pointer leaves the divider; each way of
    // ending the drag must release it.
    mouseLock();
    setFirstResponderSelf();
    setUpdate();
  }
}

void GuiFrameSetCtrl::onMouseUp(const GuiEvent &)
{
  if (mCurHitRegion == NONE)
    return;
  mCurHitRegion = NONE;
  mCurVerticalHit = mCurHorizontalHit = -1;
  mouseUnlock();
  setUpdate();
}

void GuiFrameSetCtrl::onMouseDragged(const GuiEvent &event)
{
  if (mCurHitRegion == NONE)
    return;
  const S32 n = S32(mColumnOffsets.size()), m = S32(mRowOffsets.size());
  const S32 b = mFramesetDetailBorderWidth;

  // Frames that forbid moving their sides.
  bool blocked = false;
  // Copies, because the visitor below may reset the members during the walk, while the frames must
  // be tested against the dividers first grabbed.
  const S32 v = mCurVerticalHit, r = mCurHorizontalHit;
  walkFrames([&](GuiControl *, S32 index, S32 row, S32 column) {
    if (row < 0 || blocked || mCurHitRegion == NONE)
      return;
    FrameDetail *detail = getFrameDetail(index);
    if (!detail || detail->mBorderMovable != FRAME_STATE_OFF)
      return;
    // Divider v lies between columns v - 1 and v, so a locked frame in either one holds it in
    // place.
    const bool inColumn = v >= 0 && (column == v - 1 || column == v);
    const bool inRow = r >= 0 && (row == r - 1 || row == r);
    switch (mCurHitRegion) {
    case VERTICAL_DIVIDER:
      blocked = inColumn;
      break;
    case HORIZONTAL_DIVIDER:
      blocked = inRow;
      break;
    case DIVIDER_INTERSECTION:
      // At a crossing, a locked frame touching both dividers stops the drag. One that touches only
      // the vertical divider drops that direction, and the drag goes on with the horizontal one;
      // the reverse holds for rows. Later frames are then checked against the reduced region.
      if (inColumn && inRow)
        blocked = true;
      else if (inColumn) {
        mCurHitRegion = HORIZONTAL_DIVIDER;
        mCurVerticalHit = -1;
      } else if (inRow) {
        mCurHitRegion = VERTICAL_DIVIDER;
        mCurHorizontalHit = -1;
      }
      break;
    default:
      break;
    }
  });
  if (blocked) {
    // The drag ends here for good: onMouseUp() returns early once the region is NONE, so the mouse
    // must be unlocked now.
    mCurHitRegion = NONE;
    mCurVerticalHit = mCurHorizontalHit = -1;
    mouseUnlock();
    setUpdate();
    return;
  }

  const Point2I local = globalToLocalCoord(event.mousePoint);
  const bool moveVertical = mCurHitRegion == VERTICAL_DIVIDER || mCurHitRegion == DIVIDER_INTERSECTION;
  const bool moveHorizontal = mCurHitRegion == HORIZONTAL_DIVIDER || mCurHitRegion == DIVIDER_INTERSECTION;
  if (moveVertical && mCurVerticalHit > 0) {
    const S32 d = mCurVerticalHit;
    // The hard limits keep the frames on both sides from getting a negative width; the walk
    // tightens them by the largest minimum found in each of the two columns. With offsets 0, 102,
    // 204, a border of 6 and minimums of 40 and 30, divider 1 may move from 6 + 40 = 46 to 204 - 6
    // - 30 = 168.
    const S32 hardLow = d <= 1 ? b : mColumnOffsets[U32(d - 1)] + b;
    const S32 hardHigh = d < n - 1 ? mColumnOffsets[U32(d + 1)] - b : getExtent().x;
    S32 low = hardLow, high = hardHigh;
    walkFrames([&](GuiControl *, S32 index, S32 row, S32 column) {
      FrameDetail *detail = getFrameDetail(index);
      if (row < 0 || !detail)
        return;
      if (column == d - 1)
        low = larger(low, hardLow + detail->mMinExtent.x);
      if (column == d)
        high = smaller(high, hardHigh - detail->mMinExtent.x);
    });
    // If the minimums leave no room and low exceeds high, high wins.
    mColumnOffsets[U32(d)] = smaller(larger(local.x - mLocOnDivider.x, low), high);
  }
  if (moveHorizontal && mCurHorizontalHit > 0) {
    const S32 d = mCurHorizontalHit;
    // Rows follow the same scheme, with heights in place of widths.
    const S32 hardLow = d <= 1 ? b : mRowOffsets[U32(d - 1)] + b;
    const S32 hardHigh = d < m - 1 ? mRowOffsets[U32(d + 1)] - b : getExtent().y;
    S32 low = hardLow, high = hardHigh;
    walkFrames([&](GuiControl *, S32 index, S32 row, S32) {
      FrameDetail *detail = getFrameDetail(index);
      if (row < 0 || !detail)
        return;
      if (row == d - 1)
        low = larger(low, hardLow + detail->mMinExtent.y);
      if (row == d)
        high = smaller(high, hardHigh - detail->mMinExtent.y);
    });
    mRowOffsets[U32(d)] = smaller(larger(local.y - mLocOnDivider.y, low), high);
  }
  computeSizes(false);
}

bool GuiFrameSetCtrl::initCursors()
{
  auto find = [](SimObjectPtr<GuiCursor> &slot, const char *name) {
    if (!slot) {
      GuiCursor *found = nullptr;
      if (Sim::findObject(name, found))
        slot = found;
    }
    return bool(slot);
  };
  // Calling find() ahead of && makes sure each cursor is looked up even when an earlier one is
  // missing. The result is true only if all four are there.
  bool all = find(mMoveCursor, "MoveCursor");
  all = find(mUpDownCursor, "UpDownCursor") && all;
  all = find(mLeftRightCursor, "LeftRightCursor") && all;
  all = find(mDefaultCursor, "DefaultCursor") && all;
  return all;
}

void GuiFrameSetCtrl::getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent)
{
  showCursor = true;
  if (mBorderEnable == FRAME_STATE_OFF || mBorderMovable == FRAME_STATE_OFF || !initCursors())
    return;
  // Locals are used so that hovering does not disturb the hit indexes of a drag. Away from a
  // divider the cursor is left as the caller passed it.
  S32 vertical, horizontal;
  switch (findHitRegion(globalToLocalCoord(lastGuiEvent.mousePoint), vertical, horizontal)) {
  case VERTICAL_DIVIDER:
    cursor = mLeftRightCursor;
    break;
  case HORIZONTAL_DIVIDER:
    cursor = mUpDownCursor;
    break;
  case DIVIDER_INTERSECTION:
    cursor = mMoveCursor;
    break;
  default:
    break;
  }
}

// ---- drawing ---------------------------------------------------------------------------------

void GuiFrameSetCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  const RectI whole(offset, getExtent());
  const S32 b = mFramesetDetailBorderWidth;
  if (mProfile && mProfile->mOpaque)
    dglDrawRectFill(whole, mProfile->mFillColor);
  if (mBorderEnable != FRAME_STATE_OFF) {
    // Dividers are drawn before the children and shortened by mFudgeFactor at both ends, hence the
    // factor of 2 in their length.
    for (U32 v = 1; v < U32(mColumnOffsets.size()); v++)
      dglDrawRectFill(RectI(offset.x + mColumnOffsets[v] - b, offset.y + mFudgeFactor, b,
                            getExtent().y - 2 * mFudgeFactor),
                      mBorderColor);
    for (U32 r = 1; r < U32(mRowOffsets.size()); r++)
      dglDrawRectFill(RectI(offset.x + mFudgeFactor, offset.y + mRowOffsets[r] - b,
                            getExtent().x - 2 * mFudgeFactor, b),
                      mBorderColor);
  }
  if (mProfile && mProfile->mBorder)
    dglDrawRect(whole, mProfile->mBorderColor);
  renderChildControls(offset, updateRect);
}

// ---- script operations -----------------------------------------------------------------------

void GuiFrameSetCtrl::frameBorder(S32 index, const char *state)
{
  // An unknown state name leaves the frame's setting unchanged, as does an index without a detail.
  const S32 value = stateNamed(state);
  if (FrameDetail *detail = getFrameDetail(index); detail && value >= 0)
    detail->mBorderEnable = value;
}

void GuiFrameSetCtrl::frameMovable(S32 index, const char *state)
{
  const S32 value = stateNamed(state);
  if (FrameDetail *detail = getFrameDetail(index); detail && value >= 0)
    detail->mBorderMovable = value;
}

void GuiFrameSetCtrl::frameMinExtent(S32 index, const Point2I &extent)
{
  // Negative sizes become 0. No layout is done here; the new minimum counts from the next drag or
  // computeSizes().
  if (FrameDetail *detail = getFrameDetail(index))
    detail->mMinExtent.set(larger(0, extent.x), larger(0, extent.y));
}

void GuiFrameSetCtrl::addColumn()
{
  // The 0 is only a placeholder, since balancing rewrites all offsets. Existing children may move
  // to other cells, because they are assigned in order.
  mColumnOffsets.push_back(0);
  computeSizes(true);
}

void GuiFrameSetCtrl::addRow()
{
  mRowOffsets.push_back(0);
  computeSizes(true);
}

void GuiFrameSetCtrl::removeColumn()
{
  if (mColumnOffsets.empty()) {
    Con::errorf("No columns exist to remove");
    return;
  }
  // The last column can be removed as well; with none left, computeSizes() parks the child
  // controls outside the visible area.
  mColumnOffsets.pop_back();
  computeSizes(true);
}

void GuiFrameSetCtrl::removeRow()
{
  if (mRowOffsets.empty()) {
    Con::errorf("No rows exist to remove");
    return;
  }
  mRowOffsets.pop_back();
  computeSizes(true);
}

S32 GuiFrameSetCtrl::getColumnOffset(S32 index) const
{
  // The 0 returned for a bad index can also be a valid offset, so only the console message tells
  // them apart.
  if (index < 0 || index >= S32(mColumnOffsets.size())) {
    Con::errorf("Column index out of range");
    return 0;
  }
  return mColumnOffsets[U32(index)];
}

S32 GuiFrameSetCtrl::getRowOffset(S32 index) const
{
  if (index < 0 || index >= S32(mRowOffsets.size())) {
    Con::errorf("Row index out of range");
    return 0;
  }
  return mRowOffsets[U32(index)];
}

void GuiFrameSetCtrl::setColumnOffset(S32 index, S32 offset)
{
  const S32 n = S32(mColumnOffsets.size());
  if (index < 0 || index >= n) {
    Con::errorf("Column index out of range");
    return;
  }
  // The offsets must stay in ascending order, equal values included: with 0, 102, 204, index 1
  // accepts 0 to 204. computeSizes() may still shift the value to honour minimum sizes.
  if ((index > 0 && offset < mColumnOffsets[U32(index - 1)]) ||
      (index < n - 1 && offset > mColumnOffsets[U32(index + 1)])) {
    Con::errorf("Invalid column offset");
    return;
  }
  mColumnOffsets[U32(index)] = offset;
  computeSizes(false);
}

void GuiFrameSetCtrl::setRowOffset(S32 index, S32 offset)
{
  const S32 m = S32(mRowOffsets.size());
  if (index < 0 || index >= m) {
    Con::errorf("Row index out of range");
    return;
  }
  if ((index > 0 && offset < mRowOffsets[U32(index - 1)]) || (index < m - 1 && offset > mRowOffsets[U32(index + 1)])) {
    Con::errorf("Invalid row offset");
    return;
  }
  mRowOffsets[U32(index)] = offset;
  computeSizes(false);
}

// The argument counts include the method name and the object, so the script's own arguments start
// at argv[2]; 3 to 4 makes the state optional.
ConsoleMethod(GuiFrameSetCtrl, frameBorder, void, 3, 4, "") { object->frameBorder(dAtoi(argv[2]), argc > 3 ? argv[3] : nullptr); }
ConsoleMethod(GuiFrameSetCtrl, frameMovable, void, 3, 4, "") { object->frameMovable(dAtoi(argv[2]), argc > 3 ? argv[3] : nullptr); }
ConsoleMethod(GuiFrameSetCtrl, frameMinExtent, void, 5, 5, "")
{
  object->frameMinExtent(dAtoi(argv[2]), Point2I(dAtoi(argv[3]), dAtoi(argv[4])));
}
ConsoleMethod(GuiFrameSetCtrl, addColumn, void, 2, 2, "") { object->addColumn(); }
ConsoleMethod(GuiFrameSetCtrl, addRow, void, 2, 2, "") { object->addRow(); }
ConsoleMethod(GuiFrameSetCtrl, removeColumn, void, 2, 2, "") { object->removeColumn(); }
ConsoleMethod(GuiFrameSetCtrl, removeRow, void, 2, 2, "") { object->removeRow(); }
ConsoleMethod(GuiFrameSetCtrl, getColumnCount, S32, 2, 2, "") { return S32(object->getColumns().size()); }
ConsoleMethod(GuiFrameSetCtrl, getRowCount, S32, 2, 2, "") { return S32(object->getRows().size()); }
ConsoleMethod(GuiFrameSetCtrl, getColumnOffset, S32, 3, 3, "") { return object->getColumnOffset(dAtoi(argv[2])); }
ConsoleMethod(GuiFrameSetCtrl, getRowOffset, S32, 3, 3, "") { return object->getRowOffset(dAtoi(argv[2])); }
ConsoleMethod(GuiFrameSetCtrl, setColumnOffset, void, 4, 4, "") { object->setColumnOffset(dAtoi(argv[2]), dAtoi(argv[3])); }
ConsoleMethod(GuiFrameSetCtrl, setRowOffset, void, 4, 4, "") { object->setRowOffset(dAtoi(argv[2]), dAtoi(argv[3])); }
