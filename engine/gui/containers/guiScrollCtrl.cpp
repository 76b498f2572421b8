// GuiScrollCtrl: layout of the content and bars, scrolling, input, drawing.
#include "gui/containers/guiScrollCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "gui/core/guiDefaultControlRender.h"
#include "console/core/mathTypes.h"
#include "platform/platform.h"

// Shows a window onto children that may be larger than the control and scrolls by moving them.
// computeSizes settles the layout: which bars show, the room left for the content, the children's
// position, then the bar rectangles and the thumbs. Arrows, pages, the wheel, keys and thumb drags
// end in scrollTo, which works from the extents computeSizes stored, so computeSizes has to run
// first and again after a size change. A press is held in mCurRegion and mDepressed, which
// onPreRender uses to repeat it and the drawing code to pick the held pieces.
IMPLEMENT_CONOBJECT(GuiScrollCtrl);

namespace {
const EnumTable::Enums gBarEnums[] = {
    {GuiScrollCtrl::ScrollBarAlwaysOn, "alwaysOn"},
    {GuiScrollCtrl::ScrollBarAlwaysOff, "alwaysOff"},
    {GuiScrollCtrl::ScrollBarDynamic, "dynamic"},
};
const EnumTable gBarTable(3, gBarEnums);

bool inRect(const RectI &r, const Point2I &p) { return r.pointInRect(p); }
} // namespace

GuiScrollCtrl::GuiScrollCtrl() { mBounds.extent.set(200, 200); }

void GuiScrollCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("willFirstRespond", TypeBool, Offset(mWillFirstRespond, GuiScrollCtrl));
  addField("hScrollBar", TypeEnum, Offset(mForceHScrollBar, GuiScrollCtrl), 1, &gBarTable);
  addField("vScrollBar", TypeEnum, Offset(mForceVScrollBar, GuiScrollCtrl), 1, &gBarTable);
  addField("constantThumbHeight", TypeBool, Offset(mUseConstantHeightThumb, GuiScrollCtrl));
  addField("childMargin", TypePoint2I, Offset(mChildMargin, GuiScrollCtrl));
}

bool GuiScrollCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  mTextureObject = mProfile ? mProfile->mTextureHandle : TextureHandle();
  if (mTextureObject)
    mTextureObject.setFilterNearest();
  // A profile that does not give every piece draws no bars; the bars keep
  // their default sizes so that the content still scrolls.
  mDrawsBars = mProfile && mProfile->constructBitmapArray() >= BitmapPieces;
  if (mDrawsBars) {
    const Vector<RectI> &r = mProfile->mBitmapArrayRects;
    // The end caps of the vertical thumb set the shortest thumb, since a smaller one could not
    // hold both. The horizontal bar shares this minimum, and it takes its thickness from the
    // vertical track's width.
    mBaseThumbSize = r[6].extent.y + r[12].extent.y;
    mScrollBarThickness = r[15].extent.x;
    mScrollBarArrowBtnLength = r[0].extent.y;
  } else {
    mBaseThumbSize = 8;
  }
  computeSizes();
  return true;
}

void GuiScrollCtrl::onSleep()
{
  Parent::onSleep();
  mTextureObject = TextureHandle();
}

void GuiScrollCtrl::addObject(SimObject *object)
{
  Parent::addObject(object);
  computeSizes();
}

void GuiScrollCtrl::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  Parent::resize(newPosition, newExtent);
  computeSizes();
}

void GuiScrollCtrl::childResized(GuiControl *) { computeSizes(); }

// Only the first child is measured; the others move along with it but do not affect the scroll
// range.
bool GuiScrollCtrl::calcChildExtents()
{
  if (!size())
    return false;
  mChildPos = getChildControl(0)->getPosition();
  mChildExt = getChildControl(0)->getExtent();
  return true;
}

void GuiScrollCtrl::computeSizes()
{
  const S32 t = borderThickness();
  mContentPos = Point2I(t, t) + mChildMargin;
  // With an extent of 200, a border of 1 and a margin of 4, the content starts at 5 and is 200 - 8
  // - 2 = 190 long.
  mContentExt = getExtent() - Point2I(mChildMargin.x * 2, mChildMargin.y * 2) - Point2I(t * 2, t * 2);
  mHBarEnabled = mVBarEnabled = false;
  mHasVScrollBar = mForceVScrollBar == ScrollBarAlwaysOn;
  mHasHScrollBar = mForceHScrollBar == ScrollBarAlwaysOn;
  setUpdate();

  if (calcChildExtents()) {
    if (mHasVScrollBar)
      mContentExt.x -= mScrollBarThickness;
    if (mHasHScrollBar)
      mContentExt.y -= mScrollBarThickness;
    // Each bar takes room from the other axis, so the order matters. With an area of 198 by 198
    // and a child of 190 by 300, no horizontal bar is needed at first; the vertical one then cuts
    // the width to 182, 190 no longer fits, and the inner test adds the horizontal bar too.
    if (mChildExt.x > mContentExt.x && mForceHScrollBar == ScrollBarDynamic) {
      mHasHScrollBar = true;
      mContentExt.y -= mScrollBarThickness;
    }
    if (mChildExt.y > mContentExt.y && mForceVScrollBar == ScrollBarDynamic) {
      mHasVScrollBar = true;
      mContentExt.x -= mScrollBarThickness;
      if (mChildExt.x > mContentExt.x && !mHasHScrollBar && mForceHScrollBar == ScrollBarDynamic) {
        mHasHScrollBar = true;
        mContentExt.y -= mScrollBarThickness;
      }
    }
    // Empty space beyond the content's far edge is taken back.
    Point2I delta(0, 0);
    // Gives the shift for one axis. A child that starts inside the area is pulled back to its near
    // edge. One that ends short of the far edge moves by the smaller of its hidden part and the
    // gap: content at 1 and 100 long with a child at -49 and 120 long gives 50 and 30, so the
    // child moves 30 and ends at 101. A child 60 long gives 50 and 90 and moves 50, to start at 1.
    auto axis = [](S32 contentPos, S32 contentExt, S32 childPos, S32 childExt) {
      if (childPos > contentPos)
        return contentPos - childPos;
      if (contentPos + contentExt > childPos + childExt) {
        const S32 a = contentPos - childPos, b = (contentPos + contentExt) - (childPos + childExt);
        return a < b ? a : b;
      }
      return 0;
    };
    delta.x = axis(mContentPos.x, mContentExt.x, mChildPos.x, mChildExt.x);
    delta.y = axis(mContentPos.y, mContentExt.y, mChildPos.y, mChildExt.y);
    if (delta.x || delta.y) {
      for (U32 i = 0; i < size(); i++) {
        GuiControl *child = getChildControl(i);
        child->setPositionDirect(child->getPosition() + delta);
      }
      mChildPos = mChildPos + delta;
    }
    // Enabled means that there is something to scroll, whether or not the bar is shown. An
    // alwaysOff bar can still be enabled, so the wheel and keys work without it, and an alwaysOn
    // bar is drawn disabled while the content fits.
    mHBarEnabled = mChildExt.x > mContentExt.x;
    mVBarEnabled = mChildExt.y > mContentExt.y;
    mChildRelPos = mContentPos - mChildPos;
  }
  calcScrollRects();
  calcThumbs();
}

// With an extent of 200 by 200, a border of 1, both bars and 16 for thickness and arrow length,
// the right arrow ends at x 183, where the vertical bar starts, and the down arrow ends at y 182,
// where the horizontal bar starts.
void GuiScrollCtrl::calcScrollRects()
{
  const S32 t = borderThickness(), T = mScrollBarThickness, L = mScrollBarArrowBtnLength;
  const S32 W = getExtent().x, H = getExtent().y;
  mLeftArrowRect = mRightArrowRect = mHTrackRect = mUpArrowRect = mDownArrowRect = mVTrackRect = RectI(0, 0, 0, 0);
  if (mHasHScrollBar) {
    mLeftArrowRect.set(t, H - t - T - 1, L, T);
    mRightArrowRect.set(W - t - (mHasVScrollBar ? T : 0) - L, H - t - T - 1, L, T);
    mHTrackRect.set(mLeftArrowRect.point.x + L, mLeftArrowRect.point.y,
                    mRightArrowRect.point.x - (mLeftArrowRect.point.x + L), T);
  }
  if (mHasVScrollBar) {
    mUpArrowRect.set(W - t - T, t, T, L);
    mDownArrowRect.set(W - t - T, H - t - L - (mHasHScrollBar ? T + 1 : 0), T, L);
    mVTrackRect.set(mUpArrowRect.point.x, mUpArrowRect.point.y + L, T,
                    mDownArrowRect.point.y - (mUpArrowRect.point.y + L));
  }
}

// The thumb is to the track as the area is to the content, but not shorter than mBaseThumbSize. A
// track of 150, an area of 182 and content of 364 give 182 * 150 / 364 = 75. The scroll range of
// 182 is then spread over the 75 pixels the thumb can travel, so a scroll of 91 puts it 37 pixels
// along. A disabled bar keeps its old values, so check the enabled flag before reading them.
void GuiScrollCtrl::calcThumbs()
{
  if (mHBarEnabled) {
    const S32 track = mHTrackRect.extent.x;
    const S32 ratio = mContentExt.x * track / mChildExt.x;
    mHThumbSize = mUseConstantHeightThumb || ratio < mBaseThumbSize ? mBaseThumbSize : ratio;
    const S32 range = mChildExt.x - mContentExt.x;
    mHThumbPos = mHTrackRect.point.x + (range ? mChildRelPos.x * (track - mHThumbSize) / range : 0);
  }
  if (mVBarEnabled) {
    const S32 track = mVTrackRect.extent.y;
    const S32 ratio = mContentExt.y * track / mChildExt.y;
    mVThumbSize = mUseConstantHeightThumb || ratio < mBaseThumbSize ? mBaseThumbSize : ratio;
    const S32 range = mChildExt.y - mContentExt.y;
    mVThumbPos = mVTrackRect.point.y + (range ? mChildRelPos.y * (track - mVThumbSize) / range : 0);
  }
}

void GuiScrollCtrl::scrollTo(S32 x, S32 y)
{
  if (!size())
    return;
  setUpdate();
  const S32 maxX = mChildExt.x - mContentExt.x, maxY = mChildExt.y - mContentExt.y;
  // The upper limit has to be applied before the lower one: content smaller than the area gives a
  // negative limit, which the test against 0 then corrects.
  x = x > maxX ? maxX : x;
  x = x < 0 ? 0 : x;
  y = y > maxY ? maxY : y;
  y = y < 0 ? 0 : y;
  const Point2I delta = Point2I(x, y) - mChildRelPos;
  // Both positions change in step, so that their sum stays mContentPos.
  mChildRelPos = mChildRelPos + delta;
  mChildPos = mChildPos - delta;
  for (U32 i = 0; i < size(); i++) {
    GuiControl *child = getChildControl(i);
    child->setPositionDirect(child->getPosition() - delta);
  }
  calcThumbs();
}

void GuiScrollCtrl::scrollDelta(S32 dx, S32 dy) { scrollTo(mChildRelPos.x + dx, mChildRelPos.y + dy); }

void GuiScrollCtrl::scrollRectVisible(const RectI &rect)
{
  // The rectangle is measured from the content's start, like mChildRelPos. Cutting it to the area
  // lets its start win: with an area of 100 at scroll 0, a span from 50 to 200 scrolls by 50, not
  // by 100, which would push its start out of view.
  Point2I extent = rect.extent;
  extent.x = extent.x > mContentExt.x ? mContentExt.x : extent.x;
  extent.y = extent.y > mContentExt.y ? mContentExt.y : extent.y;
  auto axis = [](S32 start, S32 length, S32 spanStart, S32 spanLength) {
    if (start < spanStart)
      return start - spanStart;
    if (start + length > spanStart + spanLength)
      return (start + length) - (spanStart + spanLength);
    return 0;
  };
  const S32 dx = axis(rect.point.x, extent.x, mChildRelPos.x, mContentExt.x);
  const S32 dy = axis(rect.point.y, extent.y, mChildRelPos.y, mContentExt.y);
  if (dx || dy)
    scrollDelta(dx, dy);
}

// A bar takes hits only while it is both shown and enabled. On a track, the thumb's place decides
// between paging back, dragging and paging on.
GuiScrollCtrl::Region GuiScrollCtrl::findHitRegion(const Point2I &pt) const
{
  if (mVBarEnabled && mHasVScrollBar) {
    if (inRect(mUpArrowRect, pt))
      return UpArrow;
    if (inRect(mDownArrowRect, pt))
      return DownArrow;
    if (inRect(mVTrackRect, pt))
      return pt.y < mVThumbPos ? UpPage : (pt.y < mVThumbPos + mVThumbSize ? VertThumb : DownPage);
  }
  if (!mHBarEnabled || !mHasHScrollBar)
    return None;
  if (inRect(mLeftArrowRect, pt))
    return LeftArrow;
  if (inRect(mRightArrowRect, pt))
    return RightArrow;
  if (inRect(mHTrackRect, pt))
    return pt.x < mHThumbPos ? LeftPage : (pt.x < mHThumbPos + mHThumbSize ? HorizThumb : RightPage);
  return None;
}

void GuiScrollCtrl::scrollByRegion(Region region)
{
  setUpdate();
  if (!size())
    return;
  U32 rowHeight = 0, columnWidth = 0;
  getChildControl(0)->getScrollLineSizes(&rowHeight, &columnWidth);
  const S32 row = S32(rowHeight), column = S32(columnWidth);
  // A page is the area less one line, so that a line stays in view: an area of 182 with rows of 20
  // pages by 162. If a line is as large as the area, the step is 1 and paging still moves.
  const S32 pageHeight = row < mContentExt.y ? mContentExt.y - row : 1;
  const S32 pageWidth = column < mContentExt.x ? mContentExt.x - column : 1;
  if (mVBarEnabled) {
    switch (region) {
    case UpPage: scrollDelta(0, -pageHeight); break;
    case DownPage: scrollDelta(0, pageHeight); break;
    case UpArrow: scrollDelta(0, -row); break;
    case DownArrow: scrollDelta(0, row); break;
    default: break;
    }
  }
  if (mHBarEnabled) {
    switch (region) {
    case LeftPage: scrollDelta(-pageWidth, 0); break;
    case RightPage: scrollDelta(pageWidth, 0); break;
    case LeftArrow: scrollDelta(-column, 0); break;
    case RightArrow: scrollDelta(column, 0); break;
    default: break;
    }
  }
}

// ---- input -----------------------------------------------------------------------------------

void GuiScrollCtrl::onMouseDown(const GuiEvent &event)
{
  mouseLock();
  setUpdate();
  const Point2I pt = globalToLocalCoord(event.mousePoint);
  mCurRegion = findHitRegion(pt);
  mDepressed = true;
  // The time lies half a second ahead, so the press acts once here and onPreRender holds off
  // repeating until it has passed.
  mLastUpdated = Platform::getVirtualMilliseconds() + 500;
  scrollByRegion(mCurRegion);
  if (mCurRegion == VertThumb) {
    // The anchor is where the content returns if the drag strays. The delta keeps the grabbed
    // point under the pointer: a press 10 pixels into the thumb stays 10 pixels into it.
    mChildRelPosAnchor = mChildRelPos;
    mThumbMouseDelta = pt.y - mVThumbPos;
  } else if (mCurRegion == HorizThumb) {
    mChildRelPosAnchor = mChildRelPos;
    mThumbMouseDelta = pt.x - mHThumbPos;
  }
}

void GuiScrollCtrl::onMouseDragged(const GuiEvent &event)
{
  setUpdate();
  const Point2I pt = globalToLocalCoord(event.mousePoint);
  if (mCurRegion != VertThumb && mCurRegion != HorizThumb) {
    // Held arrows and pages pause while the pointer is off them and resume when it returns, as
    // onPreRender repeats only while mDepressed is set.
    mDepressed = findHitRegion(pt) == mCurRegion;
    return;
  }
  const S32 tol = mScrollBarDragTolerance;
  const bool vertical = mCurRegion == VertThumb;
  const RectI &track = vertical ? mVTrackRect : mHTrackRect;
  const bool near = pt.x >= track.point.x - tol && pt.x <= track.point.x + track.extent.x - 1 + tol &&
                    pt.y >= track.point.y - tol && pt.y <= track.point.y + track.extent.y - 1 + tol;
  // Straying from the track by more than the tolerance undoes the drag, but the region stays held,
  // so coming back picks it up again.
  if (!near) {
    scrollTo(mChildRelPosAnchor.x, mChildRelPosAnchor.y);
    return;
  }
  const S32 newPos = (vertical ? pt.y : pt.x) - mThumbMouseDelta;
  // Recomputing from an unmoved thumb could shift the content by rounding. With the numbers in
  // calcThumbs, 37 pixels along maps back to 182 * 37 / 75 = 89, not 91.
  if (newPos == (vertical ? mVThumbPos : mHThumbPos))
    return;
  if (vertical) {
    // This inverts calcThumbs; a thumb that fills its track has no room to travel and would divide
    // by zero.
    const S32 room = track.extent.y - mVThumbSize;
    if (room > 0)
      scrollTo(mChildRelPosAnchor.x, (mChildExt.y - mContentExt.y) * (newPos - track.point.y) / room);
  } else {
    const S32 room = track.extent.x - mHThumbSize;
    if (room > 0)
      scrollTo((mChildExt.x - mContentExt.x) * (newPos - track.point.x) / room, mChildRelPosAnchor.y);
  }
}

void GuiScrollCtrl::onMouseUp(const GuiEvent &)
{
  mouseUnlock();
  setUpdate();
  mCurRegion = None;
  mDepressed = false;
}

void GuiScrollCtrl::onPreRender()
{
  Parent::onPreRender();
  if (!mDepressed)
    return;
  const U32 now = Platform::getVirtualMilliseconds();
  // The signed difference is negative until the time set in onMouseDown has passed. An unsigned
  // one would wrap to a huge value and repeat at once.
  const S32 elapsed = S32(now - mLastUpdated);
  // These tests rely on the order of Region: four arrows, four pages, then the thumbs and None,
  // which do not repeat.
  if (mCurRegion <= RightArrow) {
    if (elapsed > 20) {
      mLastUpdated = now;
      scrollByRegion(mCurRegion);
    }
  } else if (mCurRegion <= RightPage) {
    if (elapsed > 200) {
      mLastUpdated = now;
      scrollByRegion(mCurRegion);
    }
  }
}

bool GuiScrollCtrl::onMouseWheelUp(const GuiEvent &event)
{
  if (!mAwake || !mVisible)
    return false;
  const Point2I before = mChildPos;
  scrollByRegion(event.modifier & (InputModifier::LCtrl | InputModifier::RCtrl) ? UpPage : UpArrow);
  for (U32 i = 0; i < size(); i++)
    getChildControl(i)->onMouseMove(event);
  // If nothing moved, because the content fits or is at its end, the wheel goes on to the parent,
  // so an outer scroll control can take over.
  if (GuiControl *parent = getParent(); parent && before == mChildPos)
    return parent->onMouseWheelUp(event);
  return true;
}

bool GuiScrollCtrl::onMouseWheelDown(const GuiEvent &event)
{
  if (!mAwake || !mVisible)
    return false;
  const Point2I before = mChildPos;
  scrollByRegion(event.modifier & (InputModifier::LCtrl | InputModifier::RCtrl) ? DownPage : DownArrow);
  for (U32 i = 0; i < size(); i++)
    getChildControl(i)->onMouseMove(event);
  if (GuiControl *parent = getParent(); parent && before == mChildPos)
    return parent->onMouseWheelDown(event);
  return true;
}

bool GuiScrollCtrl::onKeyDown(const GuiEvent &event)
{
  if (mWillFirstRespond) {
    Region region = None;
    switch (event.keyCode) {
    case KeyCode::PageDown: region = DownPage; break;
    case KeyCode::PageUp: region = UpPage; break;
    case KeyCode::Up: region = UpArrow; break;
    case KeyCode::Down: region = DownArrow; break;
    case KeyCode::Left: region = LeftArrow; break;
    case KeyCode::Right: region = RightArrow; break;
    default: break;
    }
    // A mapped key counts as handled even if the content could not move.
    if (region != None) {
      scrollByRegion(region);
      return true;
    }
  }
  return Parent::onKeyDown(event);
}

// The border and the bars belong to this control. Scrolled children can extend beneath them, so
// without these tests a click on a bar could land on content that is out of view.
GuiControl *GuiScrollCtrl::findHitControl(const Point2I &pt, S32 initialLayer)
{
  const S32 t = borderThickness(), T = mScrollBarThickness;
  const S32 W = getExtent().x, H = getExtent().y;
  if (pt.x < t || pt.y < t)
    return this;
  if (mHasVScrollBar ? pt.x >= W - t - T : pt.x >= W - t)
    return this;
  if (mHasHScrollBar ? pt.y >= H - t - T : pt.y >= H - t)
    return this;
  return Parent::findHitControl(pt, initialLayer);
}

// ---- drawing ---------------------------------------------------------------------------------

void GuiScrollCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (mProfile) {
    const RectI bounds(offset, getExtent());
    if (mProfile->mOpaque)
      dglDrawRectFill(bounds, mProfile->mFillColor);
    if (mProfile->mBorder)
      renderProfileBorderFill(bounds, mProfile);
  }
  if (mDrawsBars) {
    if (mHasVScrollBar)
      drawVScrollBar(offset);
    if (mHasHScrollBar)
      drawHScrollBar(offset);
    if (mHasVScrollBar && mHasHScrollBar)
      drawScrollCorner(offset);
  }
  // Children are clipped to the content area. They get the plain offset because their own
  // positions already include border, margin and scroll.
  RectI content(mContentPos + offset, mContentExt);
  if (content.intersect(updateRect))
    renderChildControls(offset, content);
}

// Draws from top to bottom with pos as the running edge: arrow, track, thumb, track, arrow. Arrow
// and track pieces come in threes: normal, held, disabled. A disabled bar has no thumb, and its
// track runs straight to the down arrow.
void GuiScrollCtrl::drawVScrollBar(const Point2I &offset)
{
  const Vector<RectI> &r = mProfile->mBitmapArrayRects;
  const TextureHandle &t = mTextureObject;
  dglClearBitmapModulation();
  Point2I pos = offset + mUpArrowRect.point;
  dglDrawBitmapRegion(t, pos, r[U32(mVBarEnabled ? (regionHeld(UpArrow) ? 1 : 0) : 2)]);
  pos.y += mScrollBarArrowBtnLength;
  S32 end = (mVBarEnabled ? mVThumbPos : mDownArrowRect.point.y) + offset.y;
  const U32 track = U32(mVBarEnabled ? (regionHeld(UpPage) ? 16 : 15) : 17);
  if (end > pos.y)
    dglDrawBitmapStretchRegion(t, RectI(pos.x, pos.y, r[track].extent.x, end - pos.y), r[track]);
  pos.y = end;
  if (mVBarEnabled) {
    const bool held = regionHeld(VertThumb);
    const RectI &top = r[held ? 7 : 6], &middle = r[held ? 10 : 9], &bottom = r[held ? 13 : 12];
    dglDrawBitmapRegion(t, pos, top);
    pos.y += top.extent.y;
    end = mVThumbPos + mVThumbSize - bottom.extent.y + offset.y;
    if (end > pos.y)
      dglDrawBitmapStretchRegion(t, RectI(pos.x, pos.y, middle.extent.x, end - pos.y), middle);
    pos.y = end;
    dglDrawBitmapRegion(t, pos, bottom);
    pos.y += bottom.extent.y;
    end = mVTrackRect.point.y + mVTrackRect.extent.y - 1 + offset.y;
    const RectI &lower = r[regionHeld(DownPage) ? 16 : 15];
    if (end > pos.y)
      dglDrawBitmapStretchRegion(t, RectI(pos.x, pos.y, lower.extent.x, end - pos.y), lower);
    pos.y = end;
  }
  dglDrawBitmapRegion(t, pos, r[U32(mVBarEnabled ? (regionHeld(DownArrow) ? 4 : 3) : 5)]);
}

void GuiScrollCtrl::drawHScrollBar(const Point2I &offset)
{
  const Vector<RectI> &r = mProfile->mBitmapArrayRects;
  const TextureHandle &t = mTextureObject;
  dglClearBitmapModulation();
  Point2I pos = offset + mLeftArrowRect.point;
  dglDrawBitmapRegion(t, pos, r[U32(mHBarEnabled ? (regionHeld(LeftArrow) ? 19 : 18) : 20)]);
  pos.x += mLeftArrowRect.extent.x;
  S32 end = (mHBarEnabled ? mHThumbPos : mRightArrowRect.point.x) + offset.x;
  const U32 track = U32(mHBarEnabled ? (regionHeld(LeftPage) ? 34 : 33) : 35);
  if (end > pos.x)
    dglDrawBitmapStretchRegion(t, RectI(pos.x, pos.y, end - pos.x, r[track].extent.y), r[track]);
  pos.x = end;
  if (mHBarEnabled) {
    const bool held = regionHeld(HorizThumb);
    const RectI &left = r[held ? 25 : 24], &middle = r[held ? 28 : 27], &right = r[held ? 31 : 30];
    dglDrawBitmapRegion(t, pos, left);
    pos.x += left.extent.x;
    // The middle is stretched only if the caps leave a gap between them.
    end = mHThumbPos + mHThumbSize - right.extent.x + offset.x;
    if (end > pos.x)
      dglDrawBitmapStretchRegion(t, RectI(pos.x, pos.y, end - pos.x, middle.extent.y), middle);
    pos.x = end;
    dglDrawBitmapRegion(t, pos, right);
    pos.x += right.extent.x;
    end = mHTrackRect.point.x + mHTrackRect.extent.x - 1 + offset.x;
    const RectI &rest = r[regionHeld(RightPage) ? 34 : 33];
    if (end > pos.x)
      dglDrawBitmapStretchRegion(t, RectI(pos.x, pos.y, end - pos.x, rest.extent.y), rest);
    pos.x = end;
  }
  dglDrawBitmapRegion(t, pos, r[U32(mHBarEnabled ? (regionHeld(RightArrow) ? 22 : 21) : 23)]);
}

void GuiScrollCtrl::drawScrollCorner(const Point2I &offset)
{
  // The right arrow ends where the vertical bar's column begins, so this is the corner both bars
  // leave free.
  const Point2I at = offset + Point2I(mRightArrowRect.point.x + mRightArrowRect.extent.x, mRightArrowRect.point.y);
  dglDrawBitmapRegion(mTextureObject, at, mProfile->mBitmapArrayRects[36]);
}

ConsoleMethod(GuiScrollCtrl, scrollToTop, void, 2, 2, "") { object->scrollTo(0, 0); }
// scrollTo clamps the huge value to the end of the content; the horizontal position goes back to
// 0.
ConsoleMethod(GuiScrollCtrl, scrollToBottom, void, 2, 2, "") { object->scrollTo(0, 0x7FFFFFFF); }
ConsoleMethod(GuiScrollCtrl, setScrollPosition, void, 4, 4, "") { object->scrollTo(dAtoi(argv[2]), dAtoi(argv[3])); }
ConsoleMethod(GuiScrollCtrl, getScrollPositionX, S32, 2, 2, "") { return object->getChildRelPos().x; }
ConsoleMethod(GuiScrollCtrl, getScrollPositionY, S32, 2, 2, "") { return object->getChildRelPos().y; }
ConsoleMethod(GuiScrollCtrl, updateScrollBars, void, 2, 2, "") { object->computeSizes(); }
