// GuiCanvas: input routing. Keys go to the focus, then Tab, then the
// accelerator table; the mouse goes to the locked control or the control
// under the cursor, with enter and leave as it moves between controls.
#include "console/core/console.h"
#include "gui/core/guiCanvas.h"
#include "platform/platform.h"
#include "platform/platformInput.h"

namespace {
// Click counting windows: the left button counts presses within 500 ms,
// the right and middle within 50 ms (they share one count).
constexpr U32 kLeftClickWindow = 500;
constexpr U32 kOtherClickWindow = 50;

// Widens either side of a modifier pair to both bits, so left Shift alone and right Shift alone
// give the same result. Bits outside Shift, Ctrl and Alt are dropped, which keeps them from
// spoiling the exact comparison in the accelerator lookup.
U8 normalisedModifiers(U8 flags)
{
  U8 result = 0;
  if (flags & (InputModifier::LShift | InputModifier::RShift))
    result |= InputModifier::LShift | InputModifier::RShift;
  if (flags & (InputModifier::LCtrl | InputModifier::RCtrl))
    result |= InputModifier::LCtrl | InputModifier::RCtrl;
  if (flags & (InputModifier::LAlt | InputModifier::RAlt))
    result |= InputModifier::LAlt | InputModifier::RAlt;
  return result;
}
} // namespace

// ---- cursor and lock ------------------------------------------------------------------------

void GuiCanvas::setCursorOn(bool onOff)
{
  mCursorEnabled = onOff;
  if (mCursorEnabled || !mMouseControl)
    return;
  // The mouse is ignored while the cursor is off, so the real release would not be delivered. The
  // control under the cursor therefore gets an up event for each held button, before the flags and
  // the pointer to it are cleared.
  if (mMouseButtonDown)
    mMouseControl->onMouseUp(mLastEvent);
  if (mMouseRightButtonDown)
    mMouseControl->onRightMouseUp(mLastEvent);
  if (mMouseMiddleButtonDown)
    mMouseControl->onMiddleMouseUp(mLastEvent);
  mMouseButtonDown = mMouseRightButtonDown = mMouseMiddleButtonDown = false;
  mMouseControl = nullptr;
}

void GuiCanvas::setCursorPos(const Point2I &point)
{
  // The point is relative to the canvas origin. The last event is updated too, so handlers that
  // are given it see the new position; no enter or leave is sent here.
  mCursorPt = mBounds.point + point;
  Platform::setCursorPos(mCursorPt.x, mCursorPt.y);
  mLastEvent.mousePoint = mCursorPt;
}

S32 GuiCanvas::getDefaultCursorHeight() const
{
  return mDefaultCursor ? mDefaultCursor->getExtent().y : 1;
}

void GuiCanvas::mouseLock(GuiControl *lockingControl)
{
  // The first lock wins: a second request is ignored until the holder unlocks.
  if (mMouseCapturedControl)
    return;
  mMouseCapturedControl = lockingControl;
  // The control under the cursor loses the mouse to the locker and is told so, but mMouseControl
  // keeps pointing at it, because checkLockMouseMove() tracks the real position during the lock.
  if (mMouseControl && mMouseControl != mMouseCapturedControl) {
    GuiEvent event;
    event.mousePoint = mCursorPt;
    mMouseControl->onMouseLeave(event);
  }
}

void GuiCanvas::mouseUnlock(GuiControl *lockingControl)
{
  // Only the holder can release the lock, so a stray unlock from another control has no effect.
  if (!lockingControl || mMouseCapturedControl != lockingControl)
    return;
  GuiEvent event;
  event.mousePoint = mCursorPt;
  GuiControl *hit = findHitControl(mCursorPt);
  // If the cursor ended up over another control, that one is entered now, since it got no enter
  // event during the lock.
  if (hit != mMouseCapturedControl) {
    mMouseControl = hit;
    mMouseControl->onMouseEnter(event);
  }
  mMouseCapturedControl = nullptr;
}

// Needs a captured control; routeMouseEvent() calls it only when there is one. While A holds the
// lock, moving from A to B sends A a leave, moving from B back to A sends A an enter, and moving
// from B to C tells nobody.
void GuiCanvas::checkLockMouseMove(const GuiEvent &event)
{
  GuiControl *hit = findHitControl(event.mousePoint);
  if (hit == mMouseControl)
    return;
  if (mMouseControl == mMouseCapturedControl)
    mMouseCapturedControl->onMouseLeave(event);
  else if (hit == mMouseCapturedControl)
    mMouseCapturedControl->onMouseEnter(event);
  mMouseControl = hit;
}

void GuiCanvas::findMouseControl(const GuiEvent &event)
{
  if (!size()) {
    mMouseControl = nullptr;
    return;
  }
  GuiControl *hit = findHitControl(event.mousePoint);
  // Movement inside one control sends neither enter nor leave.
  if (hit == mMouseControl)
    return;
  // The old control is left before the new one is entered, so two controls do not both believe
  // they hold the cursor.
  if (mMouseControl)
    mMouseControl->onMouseLeave(event);
  mMouseControl = hit;
  mMouseControl->onMouseEnter(event);
}

void GuiCanvas::refreshMouseControl()
{
  // Adding or removing a layer can put a different control under a cursor that has not moved, so a
  // lookup is made at the last known position.
  GuiEvent event;
  event.mousePoint = mCursorPt;
  findMouseControl(event);
}

// ---- root handlers ----------------------------------------------------------------------------

void GuiCanvas::rootMouseDown(const GuiEvent &event)
{
  mLastMouseDownTime = Platform::getVirtualMilliseconds();
  mMouseButtonDown = true;
  if (mMouseCapturedControl) {
    mMouseCapturedControl->onMouseDown(event);
    return;
  }
  // Presses are offered layer by layer from the top instead of through findMouseControl(). A hit
  // that is neither active nor modal lets the press fall to the layer below, while a modal one
  // takes it even when inactive. No enter or leave is sent on this path.
  for (S32 i = S32(size()) - 1; i >= 0; i--) {
    // A child's hit test expects coordinates relative to that child, hence the subtraction of its
    // position.
    GuiControl *hit = getChildControl(U32(i))->findHitControl(event.mousePoint - getChildControl(U32(i))->getPosition());
    if (hit && (hit->isActive() || (hit->mProfile && hit->mProfile->mModal))) {
      hit->onMouseDown(event);
      return;
    }
  }
}

// The captured control gets the event, otherwise the control under the
// cursor (entered and left as it changes); moves while captured first check
// the mouse lock.
void GuiCanvas::routeMouseEvent(void (GuiControl::*handler)(const GuiEvent &), const GuiEvent &event,
                                bool checksLock)
{
  if (mMouseCapturedControl) {
    // Moves and drags pass true, presses and releases false, because only movement can carry the
    // cursor across the edge of the locked control.
    if (checksLock)
      checkLockMouseMove(event);
    (mMouseCapturedControl->*handler)(event);
    return;
  }
  findMouseControl(event);
  // The pointer is null when the canvas has no layers.
  if (mMouseControl)
    (mMouseControl->*handler)(event);
}

bool GuiCanvas::routeWheelEvent(bool (GuiControl::*handler)(const GuiEvent &), const GuiEvent &event)
{
  // The wheel follows the lock as well, but without the enter and leave check, as it does not move
  // the cursor.
  if (mMouseCapturedControl)
    return (mMouseCapturedControl->*handler)(event);
  findMouseControl(event);
  return mMouseControl && (mMouseControl->*handler)(event);
}

void GuiCanvas::rootMouseUp(const GuiEvent &event)
{
  mLastMouseDownTime = Platform::getVirtualMilliseconds();
  // Cleared before routing, so a handler that asks mouseButtonDown() already sees the button up,
  // and later moves are no longer drags.
  mMouseButtonDown = false;
  routeMouseEvent(&GuiControl::onMouseUp, event, false);
}

void GuiCanvas::rootMouseMove(const GuiEvent &event) { routeMouseEvent(&GuiControl::onMouseMove, event, true); }

void GuiCanvas::rootMouseDragged(const GuiEvent &event) { routeMouseEvent(&GuiControl::onMouseDragged, event, true); }

void GuiCanvas::rootRightMouseDown(const GuiEvent &event)
{
  mLastMouseDownTime = Platform::getVirtualMilliseconds();
  mMouseRightButtonDown = true;
  routeMouseEvent(&GuiControl::onRightMouseDown, event, false);
}

void GuiCanvas::rootRightMouseUp(const GuiEvent &event)
{
  mLastMouseDownTime = Platform::getVirtualMilliseconds();
  mMouseRightButtonDown = false;
  routeMouseEvent(&GuiControl::onRightMouseUp, event, false);
}

void GuiCanvas::rootRightMouseDragged(const GuiEvent &event)
{
  mLastMouseDownTime = Platform::getVirtualMilliseconds();
  routeMouseEvent(&GuiControl::onRightMouseDragged, event, true);
}

void GuiCanvas::rootMiddleMouseDown(const GuiEvent &event)
{
  mLastMouseDownTime = Platform::getVirtualMilliseconds();
  mMouseMiddleButtonDown = true;
  routeMouseEvent(&GuiControl::onMiddleMouseDown, event, false);
}

void GuiCanvas::rootMiddleMouseUp(const GuiEvent &event)
{
  mLastMouseDownTime = Platform::getVirtualMilliseconds();
  mMouseMiddleButtonDown = false;
  routeMouseEvent(&GuiControl::onMiddleMouseUp, event, false);
}

void GuiCanvas::rootMiddleMouseDragged(const GuiEvent &event)
{
  mLastMouseDownTime = Platform::getVirtualMilliseconds();
  routeMouseEvent(&GuiControl::onMiddleMouseDragged, event, true);
}

bool GuiCanvas::rootMouseWheelUp(const GuiEvent &event) { return routeWheelEvent(&GuiControl::onMouseWheelUp, event); }

bool GuiCanvas::rootMouseWheelDown(const GuiEvent &event)
{
  return routeWheelEvent(&GuiControl::onMouseWheelDown, event);
}

// ---- focus ----------------------------------------------------------------------------------

bool GuiCanvas::tabNext()
{
  if (!size())
    return false;
  // Tab stays inside the topmost layer, so focus cannot move into a window behind a dialog.
  GuiControl *top = getChildControl(size() - 1);
  GuiControl *found = top->findNextTabable(mFirstResponder);
  // Past the last control the search wraps to the first. If that is the one already focused, the
  // result is false and processInputEvent() goes on to try Tab as an accelerator.
  if (!found)
    found = top->findFirstTabable();
  if (!found || found == mFirstResponder)
    return false;
  found->setFirstResponderSelf();
  return true;
}

bool GuiCanvas::tabPrev()
{
  if (!size())
    return false;
  GuiControl *top = getChildControl(size() - 1);
  // Remembered here because setFirstResponderSelf() changes mFirstResponder, and the old focus is
  // still needed afterwards.
  GuiControl *previous = mFirstResponder;
  GuiControl *found = top->findPrevTabable(previous);
  // Wraps from the first control to the last, the mirror of tabNext().
  if (!found)
    found = top->findLastTabable();
  if (!found || found == previous)
    return false;
  found->setFirstResponderSelf();
  if (previous)
    previous->onLoseFirstResponder();
  return true;
}

// ---- events -----------------------------------------------------------------------------------

void GuiCanvas::processMouseMoveEvent(S32 x, S32 y, U8 modifier)
{
  if (!mCursorEnabled)
    return;
  mLastEvent.modifier = modifier;
  Point2I pos(x, y);
  // The preference counts as true when unset, which leaves the position as reported. When false,
  // each coordinate is held between 0 and extent - 1: on an 800 wide canvas, x = 805 becomes 799
  // and x = -3 becomes 0.
  if (!Con::getBoolVariable("$pref::Gui::noClampZadaruCursorToWindow", true)) {
    pos.x = pos.x < 0 ? 0 : (pos.x >= mBounds.extent.x ? mBounds.extent.x - 1 : pos.x);
    pos.y = pos.y < 0 ? 0 : (pos.y >= mBounds.extent.y ? mBounds.extent.y - 1 : pos.y);
  }
  mCursorPt = pos;
  mLastEvent.mousePoint = pos;
  // One handler runs per move. With several buttons held, left takes precedence over right and
  // right over middle.
  if (mMouseButtonDown)
    rootMouseDragged(mLastEvent);
  else if (mMouseRightButtonDown)
    rootRightMouseDragged(mLastEvent);
  else if (mMouseMiddleButtonDown)
    rootMiddleMouseDragged(mLastEvent);
  else
    rootMouseMove(mLastEvent);
}

bool GuiCanvas::processInputEvent(const InputEvent *event)
{
  // Starts as consumed. A handler can clear it through setConsumedLastInputEvent(), and the
  // returns of mConsumedFlag below then report the event as not consumed although a control
  // handled it.
  mConsumedFlag = true;
  // The focus sees the raw event first, whatever the device, and can end the processing here.
  if (mFirstResponder && mFirstResponder->onInputEvent(*event))
    return mConsumedFlag;

  if (event->deviceType == InputDevice::Keyboard) {
    mLastEvent.ascii = event->character;
    mLastEvent.modifier = event->modifier;
    // Controls get the low 8 bits of the key code, while the accelerator lookup compares the full
    // value.
    mLastEvent.keyCode = U8(event->objectInstance);
    const U32 flags = normalisedModifiers(event->modifier);
    // Gives the index of the first entry whose key and modifiers both match exactly, or -1. An
    // entry for a key with Ctrl is not found when Shift is held as well.
    auto findAccelerator = [&]() -> S32 {
      for (S32 i = 0; i < S32(mAcceleratorMap.size()); i++) {
        if (mAcceleratorMap[i].keyCode == event->objectInstance && mAcceleratorMap[i].modifier == flags)
          return i;
      }
      return -1;
    };

    if (event->action == InputAction::Make) {
      if (mFirstResponder && mFirstResponder->onKeyDown(mLastEvent))
        return mConsumedFlag;
      if (mCursorEnabled && event->objectInstance == KeyCode::Tab && size()) {
        // Shift with any other modifier still steps backwards, but stepping forwards needs no
        // modifier at all. Ctrl+Tab therefore skips both branches and can serve as an accelerator.
        if (event->modifier & (InputModifier::LShift | InputModifier::RShift)) {
          if (tabPrev())
            return mConsumedFlag;
        } else if (event->modifier == 0) {
          if (tabNext())
            return mConsumedFlag;
        }
      }
      const S32 entry = findAccelerator();
      // Nothing wanted the key, so it is reported as not consumed and can go on to the action
      // maps.
      if (entry < 0)
        return false;
      mAcceleratorMap[U32(entry)].ctrl->acceleratorKeyPress(mAcceleratorMap[U32(entry)].index);
      return mConsumedFlag;
    }
    if (event->action == InputAction::Break) {
      if (mFirstResponder && mFirstResponder->onKeyUp(mLastEvent))
        return mConsumedFlag;
      // The release is matched with the modifiers it carries itself, so a shortcut whose Ctrl went
      // up before its key finds no entry here.
      const S32 entry = findAccelerator();
      if (entry < 0)
        return false;
      mAcceleratorMap[U32(entry)].ctrl->acceleratorKeyRelease(mAcceleratorMap[U32(entry)].index);
      return mConsumedFlag;
    }
    if (event->action == InputAction::Repeat) {
      // The order is reversed from a press: a matching accelerator repeats first, and the focus
      // gets the repeat only when there is none.
      const S32 entry = findAccelerator();
      if (entry >= 0)
        mAcceleratorMap[U32(entry)].ctrl->acceleratorKeyPress(mAcceleratorMap[U32(entry)].index);
      else if (mFirstResponder)
        mFirstResponder->onKeyRepeat(mLastEvent);
      return mConsumedFlag;
    }
    return false;
  }

  if (event->deviceType != InputDevice::Mouse || !mCursorEnabled)
    return false;
  mLastEvent.modifier = event->modifier;

  // Each axis arrives as its own event with a relative distance, so a diagonal movement is routed
  // as two steps.
  if (event->objectType == InputObject::XAxis || event->objectType == InputObject::YAxis) {
    const bool isX = event->objectType == InputObject::XAxis;
    const S32 limit = (isX ? mBounds.extent.x : mBounds.extent.y) - 1;
    // The fraction is cut off and the result always held inside the canvas. At x = 790 on a width
    // of 800, a step of 20 gives 810 and is held at 799; a further step right changes nothing and
    // sends no event.
    S32 value = S32((isX ? F32(mCursorPt.x) : F32(mCursorPt.y)) + event->value);
    value = value < 0 ? 0 : (value > limit ? limit : value);
    S32 &coordinate = isX ? mCursorPt.x : mCursorPt.y;
    if (value == coordinate)
      return mConsumedFlag;
    coordinate = value;
    mLastEvent.mousePoint = mCursorPt;
    if (mMouseButtonDown)
      rootMouseDragged(mLastEvent);
    else if (mMouseRightButtonDown)
      rootRightMouseDragged(mLastEvent);
    else if (mMouseMiddleButtonDown)
      rootMiddleMouseDragged(mLastEvent);
    else
      rootMouseMove(mLastEvent);
    return mConsumedFlag;
  }

  if (event->objectType == InputObject::ZAxis) {
    mLastEvent.mousePoint = mCursorPt;
    if (event->value < 0.0f)
      rootMouseWheelDown(mLastEvent);
    else
      rootMouseWheelUp(mLastEvent);
    // Reported as not consumed even if a control used the wheel, so the action maps see it too.
    return false;
  }

  if (event->objectType != InputObject::Button)
    return false;
  mLastEvent.mousePoint = mCursorPt;
  const U32 button = event->objectInstance;
  // Any button action other than Make is treated as a release below.
  const bool press = event->action == InputAction::Make;
  const U32 now = Platform::getVirtualMilliseconds();
  auto count = [&](U32 window) {
    // Presses of one button at 1000, 1400 and 2000 ms with a window of 500 count 1, 2, 1: the gap
    // of 400 continues the series and the gap of 600 restarts it. A gap equal to the window still
    // continues. The unsigned subtraction stays right when the millisecond counter wraps.
    mLastMouseClickCount = now - mLastClickTime > window ? 1 : U8(mLastMouseClickCount + 1);
  };
  if (button == KeyCode::FirstButton) {
    if (press) {
      // A left press after a right one starts at 1, however quick it was, so alternating the two
      // buttons cannot build a double click.
      if (!mLeftMouseLast) {
        mLeftMouseLast = true;
        mLastMouseClickCount = 1;
      } else {
        count(kLeftClickWindow);
      }
      mLastClickTime = now;
      mLastEvent.mouseClickCount = mLastMouseClickCount;
      rootMouseDown(mLastEvent);
    } else {
      rootMouseUp(mLastEvent);
    }
    return mConsumedFlag;
  }
  if (button == KeyCode::FirstButton + 1) {
    if (press) {
      if (mLeftMouseLast) {
        mLeftMouseLast = false;
        mLastMouseClickCount = 1;
      } else {
        count(kOtherClickWindow);
      }
      mLastClickTime = now;
      mLastEvent.mouseClickCount = mLastMouseClickCount;
      rootRightMouseDown(mLastEvent);
    } else {
      rootRightMouseUp(mLastEvent);
    }
    return mConsumedFlag;
  }
  if (button == KeyCode::FirstButton + 2) {
    if (press) {
      // Middle presses leave mLeftMouseLast alone and go straight to the shared count: one made 30
      // ms after a single right press counts as 2.
      count(kOtherClickWindow);
      mLastClickTime = now;
      mLastEvent.mouseClickCount = mLastMouseClickCount;
      rootMiddleMouseDown(mLastEvent);
    } else {
      rootMiddleMouseUp(mLastEvent);
    }
    return mConsumedFlag;
  }
  return false;
}
