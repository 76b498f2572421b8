// GuiWindowCtrl: buttons, dragging, resizing, minimize slots, the resize
// cursors, Ctrl+Tab and the frame drawing.
#include "gui/containers/guiWindowCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/core/guiCanvas.h"
#include "console/core/mathTypes.h"

// Runs a framed window drawn from pieces of its profile's bitmap. A mouse press is classified
// once, as a button, a move or a resize, and the flags it sets steer the drag and release
// handlers, which measure from the bounds and mouse point stored at the press. Waking caches the
// piece rectangles that button placement and drawing depend on, and sleeping drops them. The
// bounds of the normal state are kept while the window is maximized or minimized, so that it can
// return to them. Ctrl+Tab moves between sibling windows by numbers handed out on waking.
IMPLEMENT_CONOBJECT(GuiWindowCtrl);

namespace {
// Indices into the profile's bitmap rectangles, so their order must match the bitmap. Buttons are
// three apart: drawing takes the first piece for up and the next for pressed. The two top groups,
// starting at 12 and 15, share the order left, right, middle, which lets drawing choose between
// them by base index. The last piece is 22.
enum Piece {
  BmpClose = 0,
  BmpMaximize = 3,
  BmpRestore = 6,
  BmpMinimize = 9,
  BorderTopLeftKey = 12,
  BorderTopRightKey,
  BorderTopKey,
  BorderTopLeftNoKey,
  BorderTopRightNoKey,
  BorderTopNoKey,
  BorderLeft,
  BorderRight,
  BorderBottomLeft,
  BorderBottom,
  BorderBottomRight,
};

S32 larger(S32 a, S32 b) { return a > b ? a : b; }
S32 smaller(S32 a, S32 b) { return a < b ? a : b; }
} // namespace

GuiWindowCtrl::GuiWindowCtrl() : mCloseCommand(emptyStringEntry())
{
  mBounds.extent.set(100, 200);
  mActive = true;
}

GuiWindowCtrl::~GuiWindowCtrl() { mTextureHandle = TextureHandle(); }

void GuiWindowCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("resizeWidth", TypeBool, Offset(mResizeWidth, GuiWindowCtrl));
  addField("resizeHeight", TypeBool, Offset(mResizeHeight, GuiWindowCtrl));
  addField("canMove", TypeBool, Offset(mCanMove, GuiWindowCtrl));
  addField("canClose", TypeBool, Offset(mCanClose, GuiWindowCtrl));
  addField("canMinimize", TypeBool, Offset(mCanMinimize, GuiWindowCtrl));
  addField("canMaximize", TypeBool, Offset(mCanMaximize, GuiWindowCtrl));
  addField("minSize", TypePoint2I, Offset(mMinSize, GuiWindowCtrl));
  addField("closeCommand", TypeString, Offset(mCloseCommand, GuiWindowCtrl));
}

// ---- life ------------------------------------------------------------------------------------

bool GuiWindowCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  mTextureHandle = mProfile->mTextureHandle;
  // The parent is already awake at this point, so a bitmap with too few pieces must undo that with
  // the parent's onSleep before the failure is reported.
  if (mProfile->constructBitmapArray() < c_pieceCount) {
    mTextureHandle = TextureHandle();
    Parent::onSleep();
    return false;
  }
  mBitmapBounds = mProfile->mBitmapArrayRects.address();
  // A close button 16 high gives a title height of 20 and resize grips of 10 along the right and
  // bottom edges.
  mTitleHeight = mBitmapBounds[BmpClose].extent.y + 4;
  mResizeRightWidth = mTitleHeight / 2;
  mResizeBottomHeight = mTitleHeight / 2;
  // Has to follow the caching of the rectangles, since placement returns early without them.
  positionButtons();

  // Numbers the window for Ctrl+Tab by counting the earlier siblings that have a first responder.
  // A window without one keeps -1. For siblings A without a responder, then B and C with one, the
  // numbers are -1, 0 and 1.
  mTabIndex = -1;
  GuiControl *parent = getParent();
  if (parent && mFirstResponder) {
    mTabIndex = 0;
    for (U32 i = 0; i < parent->size(); i++) {
      GuiWindowCtrl *sibling = dynamic_cast<GuiWindowCtrl *>(parent->getChildControl(i));
      if (sibling == this)
        break;
      if (sibling && sibling->mFirstResponder)
        mTabIndex++;
    }
  }
  return true;
}

void GuiWindowCtrl::onSleep()
{
  mTextureHandle = TextureHandle();
  // With the pointer cleared, button placement and frame drawing take their early exits until the
  // next wake.
  mBitmapBounds = nullptr;
  Parent::onSleep();
}

void GuiWindowCtrl::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  Parent::resize(newPosition, newExtent);
  positionButtons();
}

void GuiWindowCtrl::positionButtons()
{
  // A resize can arrive while the window is asleep and has no rectangles; waking places the
  // buttons then.
  if (!mAwake || !mBitmapBounds || !mProfile)
    return;
  const S32 w = mBitmapBounds[BmpClose].extent.x;
  const S32 h = mBitmapBounds[BmpClose].extent.y;
  const Point2I off = mProfile->mTextOffset;
  S32 closeX, step;
  // A left justified title puts the buttons at the right edge, otherwise they go to the left. With
  // width 200, button width 16 and text offset 4, they start at 180, 162 and 144 on the right, or
  // at 4, 22 and 40 on the left.
  if (mProfile->mAlignment == GuiControlProfile::LeftJustify) {
    closeX = getExtent().x - off.x - w;
    step = -(w + 2);
  } else {
    closeX = off.x;
    step = w + 2;
  }
  mCloseButton.set(closeX, off.y, w, h);
  RectI next(closeX + step, off.y, w, h);
  RectI after(closeX + 2 * step, off.y, w, h);
  // Close takes the outer place on either side. Read from left to right, the order is close,
  // minimize, maximize on the left and minimize, maximize, close on the right.
  if (step > 0) {
    mMinimizeButton = next;
    mMaximizeButton = after;
  } else {
    mMaximizeButton = next;
    mMinimizeButton = after;
  }
}

// ---- state -----------------------------------------------------------------------------------

void GuiWindowCtrl::selectWindow()
{
  if (GuiControl *parent = getParent())
    parent->reorderObject(this, nullptr);
  // Focus returns to the control this window remembers; without one, the focus stays where it is.
  if (GuiControl *focus = mFirstResponder)
    setFirstResponder(focus);
}

bool GuiWindowCtrl::isMinimized(S32 &index) const
{
  // The index is written even when the result is false, so callers must test the result first. A
  // hidden window reports false and thus does not hold its slot.
  index = mMinimizeIndex;
  return mMinimized && mVisible;
}

void GuiWindowCtrl::restore()
{
  GuiControl *parent = getParent();
  if (!parent)
    return;
  const Point2I &ext = parent->getExtent();
  // The parent may have shrunk since the bounds were stored, so the position is pulled back
  // inside. A window 300 wide stored at x 600 in a parent of 800 returns to 500, and one wider
  // than the parent goes to 0. The state flags are left to the caller.
  const Point2I pos(larger(0, smaller(ext.x - mStandardBounds.extent.x, mStandardBounds.point.x)),
                    larger(0, smaller(ext.y - mStandardBounds.extent.y, mStandardBounds.point.y)));
  resize(pos, mStandardBounds.extent);
}

GuiControl *GuiWindowCtrl::findHitControl(const Point2I &pt, S32 initialLayer)
{
  // The children of a minimized window are not drawn, so they must not take hits either.
  if (mMinimized)
    return this;
  return Parent::findHitControl(pt, initialLayer);
}

// ---- mouse -----------------------------------------------------------------------------------

void GuiWindowCtrl::onMouseDown(const GuiEvent &event)
{
  setUpdate();
  // Dragging works from these two values rather than from the last step, so clamping on the way
  // does not add up to an error.
  mOrigBounds = getBounds();
  mMouseDownPosition = event.mousePoint;
  const Point2I local = globalToLocalCoord(event.mousePoint);
  selectWindow();

  mPressClose = mPressMaximize = mPressMinimize = false;
  mMouseMovingWin = mMouseResizeWidth = mMouseResizeHeight = false;
  // In the title area a button wins over moving, and a button that is not allowed counts as plain
  // title. Below it, both resize flags can be set at once, which makes the corner drag both ways.
  if (local.y < mTitleHeight) {
    if (mCanClose && mCloseButton.pointInRect(local))
      mPressClose = true;
    else if (mCanMaximize && mMaximizeButton.pointInRect(local))
      mPressMaximize = true;
    else if (mCanMinimize && mMinimizeButton.pointInRect(local))
      mPressMinimize = true;
    else
      mMouseMovingWin = mCanMove;
  } else {
    mMouseResizeWidth = mResizeWidth && local.x > getExtent().x - mResizeRightWidth;
    mMouseResizeHeight = mResizeHeight && local.y > getExtent().y - mResizeBottomHeight;
  }

  if (mMouseMovingWin || mMouseResizeWidth || mMouseResizeHeight || mPressClose || mPressMaximize ||
      mPressMinimize) {
    // The lock keeps drag and release events coming here when the mouse leaves the window; the
    // release handler gives it back.
    mouseLock();
    return;
  }
  GuiControl *hit = findHitControl(local);
  if (hit && hit != this)
    hit->onMouseDown(event);
}

void GuiWindowCtrl::onMouseDragged(const GuiEvent &event)
{
  GuiCanvas *root = getRoot();
  if (!root)
    return;
  GuiControl *parent = getParent();
  const Point2I delta = event.mousePoint - mMouseDownPosition;
  Point2I newPosition = getPosition();
  Point2I newExtent = getExtent();
  bool update = false;
  if (mMouseMovingWin && parent) {
    const Point2I &pext = parent->getExtent();
    // Keeps the window inside its parent: 200 wide in a parent of 800, its x stays within 0 to
    // 600. The outer limit of 0 wins when the window is the larger one.
    newPosition.x = larger(0, smaller(mOrigBounds.point.x + delta.x, pext.x - getExtent().x));
    newPosition.y = larger(0, smaller(mOrigBounds.point.y + delta.y, pext.y - getExtent().y));
    update = true;
  } else if (mPressClose || mPressMaximize || mPressMinimize) {
    // Nothing moves while a button is held, but a redraw is needed because its picture depends on
    // whether the cursor is still over it.
    setUpdate();
    return;
  } else if (parent) {
    const Point2I &pext = parent->getExtent();
    if (mMouseResizeWidth) {
      // The minimum is applied after the parent's limit and so wins over it. With a minimum of
      // 100, dragging a width of 200 by -150 gives 50, which is raised to 100.
      newExtent.x = larger(0, larger(mMinSize.x, smaller(pext.x, mOrigBounds.extent.x + delta.x)));
      update = true;
    }
    if (mMouseResizeHeight) {
      newExtent.y = larger(0, larger(mMinSize.y, smaller(pext.y, mOrigBounds.extent.y + delta.y)));
      update = true;
    }
  }
  if (update) {
    // The area is marked before the resize, while the old bounds are still known, so that what the
    // window uncovers is drawn again.
    const Point2I global = localToGlobalCoord(Point2I(0, 0));
    root->addUpdateRegion(global.x, global.y, getExtent().x, getExtent().y);
    resize(newPosition, newExtent);
  }
}

void GuiWindowCtrl::onMouseUp(const GuiEvent &event)
{
  // The flags are copied and cleared and the lock released before any action, so a command that
  // runs script finds the press already finished.
  const bool closing = mPressClose, maximizing = mPressMaximize, minimizing = mPressMinimize;
  mPressClose = mPressMaximize = mPressMinimize = false;
  mouseUnlock();
  mMouseMovingWin = mMouseResizeWidth = mMouseResizeHeight = false;
  GuiControl *parent = getParent();
  if (!parent)
    return;
  const Point2I local = globalToLocalCoord(event.mousePoint);
  // A button acts when the mouse is released over the one that was pressed; sliding off cancels
  // it. The return after the command means the window is not touched again once the script has
  // run.
  if (closing && mCloseButton.pointInRect(local)) {
    scriptCommand(mCloseCommand);
    return;
  }
  if (maximizing && mMaximizeButton.pointInRect(local)) {
    if (mMaximized) {
      restore();
      mMaximized = false;
    } else {
      // A minimized window already has its normal bounds stored; saving the current ones would
      // replace them with those of its slot. Minimizing a maximized window below follows the same
      // rule.
      if (mMinimized)
        mMinimized = false;
      else
        mStandardBounds = getBounds();
      resize(Point2I(0, 0), parent->getExtent());
      mMaximized = true;
    }
    return;
  }
  if (minimizing && mMinimizeButton.pointInRect(local)) {
    if (mMinimized) {
      restore();
      mMinimized = false;
      return;
    }
    const Point2I &pext = parent->getExtent();
    // A parent too small for one slot leaves the window as it is.
    if (pext.x < 100 || pext.y < mTitleHeight + 3)
      return;
    if (mMaximized)
      mMaximized = false;
    else
      mStandardBounds = getBounds();
    // Marks the slots held by minimized siblings among the parent's first 32 children, so that the
    // lowest free one can be taken.
    bool used[32] = {};
    for (U32 i = 0; i < parent->size() && i < 32; i++) {
      GuiWindowCtrl *sibling = dynamic_cast<GuiWindowCtrl *>(parent->getChildControl(i));
      S32 index;
      if (sibling && sibling != this && sibling->isMinimized(index) && index >= 0 && index < 32)
        used[index] = true;
    }
    S32 slot = 0;
    while (slot < 32 && used[slot])
      slot++;
    // Slots fill from the lower left, each 100 wide with a bar of 98. In a parent of 640 by 480
    // with title height 20 there are 6 per row, so slot 0 lies at (2, 456) and slot 7 at (102,
    // 434).
    const S32 n = larger(1, pext.x / 100);
    resize(Point2I((slot % n) * 100 + 2, pext.y - (slot / n + 1) * (mTitleHeight + 2) - 2),
           Point2I(98, mTitleHeight));
    mMinimizeIndex = slot;
    mMinimized = true;
  }
}

// ---- cursor ----------------------------------------------------------------------------------

bool GuiWindowCtrl::initCursors()
{
  // A cursor already found is kept, and an empty slot is looked up again on the next call, so
  // cursors created later are still picked up.
  auto find = [](SimObjectPtr<GuiCursor> &slot, const char *name) {
    if (!slot) {
      GuiCursor *found = nullptr;
      if (Sim::findObject(name, found))
        slot = found;
    }
    return bool(slot);
  };
  bool all = find(mDefaultCursor, "DefaultCursor");
  // The lookup stands left of the && so that it runs even after an earlier one has failed.
  all = find(mLeftRightCursor, "LeftRightCursor") && all;
  all = find(mUpDownCursor, "UpDownCursor") && all;
  all = find(mNWSECursor, "NWSECursor") && all;
  all = find(mNESWCursor, "NESWCursor") && all;
  return all;
}

void GuiWindowCtrl::getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent)
{
  showCursor = true;
  // Unless the whole set is found, the caller's cursor stays as it was passed in.
  if (!initCursors())
    return;
  GuiControl *parent = getParent();
  // The window's bounds are in its parent's coordinates, so the parent converts the mouse point.
  const Point2I p = parent ? parent->globalToLocalCoord(lastGuiEvent.mousePoint) : lastGuiEvent.mousePoint;
  const RectI &b = getBounds();
  const bool inside = b.pointInRect(p);
  const bool right = inside && p.x >= b.point.x + b.extent.x - mResizeRightWidth;
  const bool bottom = inside && p.y >= b.point.y + b.extent.y - mResizeBottomHeight;
  // The corner is tested first, since it also satisfies both edge tests. When just one direction
  // may be resized, the corner falls through to that edge's cursor.
  if (right && bottom && mResizeWidth && mResizeHeight)
    cursor = mNWSECursor;
  else if (bottom && mResizeHeight)
    cursor = mUpDownCursor;
  else if (right && mResizeWidth)
    cursor = mLeftRightCursor;
}

// ---- keys and tabbing ------------------------------------------------------------------------

bool GuiWindowCtrl::onKeyDown(const GuiEvent &event)
{
  // A hidden, inactive or sleeping window reports the key as handled, so it goes no further.
  if (!mVisible || !mActive || !mAwake)
    return true;
  GuiControl *parent = getParent();
  if (event.keyCode == KeyCode::Tab && (event.modifier & (InputModifier::LCtrl | InputModifier::RCtrl)) && parent) {
    GuiWindowCtrl *first = nullptr;
    for (U32 i = 0; i < parent->size(); i++) {
      GuiWindowCtrl *sibling = dynamic_cast<GuiWindowCtrl *>(parent->getChildControl(i));
      if (!sibling)
        continue;
      // Looks for the next number and otherwise wraps to the window numbered 0: with 0, 1 and 2,
      // the step from 2 finds no 3 and goes to 0. A window numbered -1 moves to 0 as well. If the
      // only candidate is this window, the key goes on to the parent class.
      if (sibling->mTabIndex == mTabIndex + 1) {
        sibling->selectWindow();
        return true;
      }
      if (sibling->mTabIndex == 0)
        first = sibling;
    }
    if (first && first != this) {
      first->selectWindow();
      return true;
    }
  }
  return Parent::onKeyDown(event);
}

GuiControl *GuiWindowCtrl::findPrevTabable(GuiControl *curResponder, bool firstCall)
{
  return findPrevTabableWithin(curResponder, firstCall);
}

GuiControl *GuiWindowCtrl::findNextTabable(GuiControl *curResponder, bool firstCall)
{
  return findNextTabableWithin(curResponder, firstCall);
}

// ---- drawing ---------------------------------------------------------------------------------

void GuiWindowCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (!mBitmapBounds || !mProfile) {
    renderChildControls(offset, updateRect);
    return;
  }
  GuiCanvas *root = getRoot();
  GuiControl *focus = root ? root->getFirstResponder() : nullptr;
  // With no focus anywhere the window is drawn as focused, just as when the focus lies in one of
  // its children.
  const bool focused = !focus || controlIsChild(focus);
  const S32 topBase = focused ? BorderTopLeftKey : BorderTopLeftNoKey;
  const RectI *b = mBitmapBounds;
  const RectI &topLeft = b[topBase], &topRight = b[topBase + 1], &top = b[topBase + 2];
  const Point2I &ext = getExtent();

  // The area left inside the borders; its width also serves as the room for aligning the title.
  const RectI inside(offset.x + b[BorderLeft].extent.x, offset.y + top.extent.y,
                     ext.x - b[BorderLeft].extent.x - b[BorderRight].extent.x,
                     ext.y - top.extent.y - b[BorderBottom].extent.y);
  dglDrawRectFill(inside, mProfile->mFillColor);

  dglClearBitmapModulation();
  // Trims one pixel from both ends of a piece before it is stretched, so the pixels next to its
  // neighbours are not smeared along the edge. A piece at x 20 and 8 wide is read from 21 with
  // width 6.
  auto narrowX = [](RectI r) {
    r.point.x += 1;
    r.extent.x -= 2;
    return r;
  };
  auto narrowY = [](RectI r) {
    r.point.y += 1;
    r.extent.y -= 2;
    return r;
  };
  dglDrawBitmapRegion(mTextureHandle, offset, topLeft);
  dglDrawBitmapRegion(mTextureHandle, Point2I(offset.x + ext.x - topRight.extent.x, offset.y), topRight);
  dglDrawBitmapStretchRegion(mTextureHandle,
                             RectI(offset.x + topLeft.extent.x, offset.y,
                                   ext.x - topLeft.extent.x - topRight.extent.x, top.extent.y),
                             narrowX(top));
  dglDrawBitmapStretchRegion(mTextureHandle,
                             RectI(offset.x, offset.y + topLeft.extent.y, b[BorderLeft].extent.x,
                                   ext.y - topLeft.extent.y - b[BorderBottomLeft].extent.y),
                             narrowY(b[BorderLeft]));
  dglDrawBitmapStretchRegion(mTextureHandle,
                             RectI(offset.x + ext.x - b[BorderRight].extent.x, offset.y + topRight.extent.y,
                                   b[BorderRight].extent.x,
                                   ext.y - topRight.extent.y - b[BorderBottomRight].extent.y),
                             narrowY(b[BorderRight]));
  dglDrawBitmapRegion(mTextureHandle, Point2I(offset.x, offset.y + ext.y - b[BorderBottomLeft].extent.y),
                      b[BorderBottomLeft]);
  dglDrawBitmapRegion(mTextureHandle, offset + ext - b[BorderBottomRight].extent, b[BorderBottomRight]);
  dglDrawBitmapStretchRegion(mTextureHandle,
                             RectI(offset.x + b[BorderBottomLeft].extent.x,
                                   offset.y + ext.y - b[BorderBottom].extent.y,
                                   ext.x - b[BorderBottomLeft].extent.x - b[BorderBottomRight].extent.x,
                                   b[BorderBottom].extent.y),
                             narrowX(b[BorderBottom]));

  dglSetBitmapModulation(mProfile->fontColor().toColorF());
  if (GFont *font = mProfile->mFont) {
    const S32 textWidth = S32(font->getStrWidth(reinterpret_cast<const UTF8 *>(mText)));
    const S32 room = inside.extent.x;
    S32 start = 0;
    // In a room of 180, a title of 80 starts at 100 when right justified and at 50 when centred.
    // One that does not fit starts at 0.
    if (textWidth <= room) {
      if (mProfile->mAlignment == GuiControlProfile::RightJustify)
        start = room - textWidth;
      else if (mProfile->mAlignment == GuiControlProfile::CenterJustify)
        start = (room - textWidth) / 2;
    }
    if (GFont *own = mFont)
      font = own;
    dglDrawText(font, Point2I(offset.x + mProfile->mTextOffset.x + start, offset.y + mProfile->mTextOffset.y),
                reinterpret_cast<const UTF8 *>(mText));
  }

  // Without a canvas the point (-1, -1) stands in, which lies outside buttons placed at offsets of
  // zero or more, so they are drawn up.
  const Point2I cursor = root ? globalToLocalCoord(root->getCursorPos()) : Point2I(-1, -1);
  dglClearBitmapModulation();
  auto button = [&](bool shown, const RectI &rect, S32 piece, bool pressed) {
    if (!shown)
      return;
    // The pressed picture needs both the press and the cursor over the button, the same condition
    // on which the release acts.
    const bool down = pressed && rect.pointInRect(cursor);
    dglDrawBitmapRegion(mTextureHandle, offset + rect.point, b[piece + (down ? 1 : 0)]);
  };
  button(mCanClose, mCloseButton, BmpClose, mPressClose);
  // Maximize and minimize share the restore picture, shown on whichever button would bring the
  // normal bounds back.
  button(mCanMaximize, mMaximizeButton, mMaximized ? BmpRestore : BmpMaximize, mPressMaximize);
  button(mCanMinimize, mMinimizeButton, mMinimized ? BmpRestore : BmpMinimize, mPressMinimize);

  if (!mMinimized)
    renderChildControls(offset, updateRect);
}
