/*
 * Implements the HUD panels: hit tests, mouse routing, tooltips and drawing, with a text dialog, a
 * text edit field and a console point type built on top. A mouse event first goes to the panel's
 * own children; if they don't take it, it passes through transparent pixels to a panel below, then
 * to overlay targets beside the panel, then to the parent. The pressed, focus and hover references
 * carry state from one event to the next, and the tooltip timer reads the focus and pressed items.
 * Callbacks may run scripts that delete the panel, so handlers hold it and check isDeletePending
 * between steps.
 */
#include "game/HUD/kvHud.h"

#include <exception>

#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "console/core/consoleTypes.h"
#include "console/core/dynamicTypes.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "game/HUD/kvItemBase.h"
#include "game/Economy/kvResourceStack.h"
#include "game/UI/kvControl.h"
#include "game/UI/kvGuiTarget.h"
#include "game/Utilities/Exception.h"
#include "game/Utilities/exceptionHandler.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "console/core/mathTypes.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"

namespace KVG {

namespace {

const char *const c_sourceFile = "game/HUD/kvHud.cpp";

KVItemBase *AsItem(GuiControl *control) { return dynamic_cast<KVItemBase *>(control); }

bool IsLocked(GuiControl *control)
{
  // Reads the script-set field "locked"; a field that isn't set counts as unlocked.
  const char *locked = control->getDataField(StringTable->insert("locked"), nullptr);
  return locked && dAtob(locked);
}

} // namespace

bool ControlContainsPoint(GuiControl *control, const Point2I &point)
{
  // Items do their own hit test. Input is demanded of them only outside the editor, so that items
  // without input can still be picked while editing.
  if (KVItemBase *item = AsItem(control))
    return item->HitTest(point, !IsGuiEditorOn());
  if (!control->isVisible())
    return false;
  // In the editor a locked control is passed over, so a click reaches what lies behind it.
  if (IsGuiEditorOn() && IsLocked(control))
    return false;
  // The point is in the parent's coordinates, as the bounds are. Left and top edges belong to the
  // control, right and bottom do not: at x 10 with width 20 it covers 10 to 29.
  const RectI &b = control->getBounds();
  return point.x >= b.point.x && point.x < b.point.x + b.extent.x && point.y >= b.point.y &&
         point.y < b.point.y + b.extent.y;
}

// ---- KVLayout ---------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVLayout);

// A plain layout starts hidden. KVHud's constructor sets its panels visible again.
KVLayout::KVLayout() { mVisible = false; }

KVLayout::~KVLayout()
{
  mPressedItem = nullptr;
  mFocusItem = nullptr;
  mHoverControl = nullptr;
  mTooltipControl = nullptr;
}

void KVLayout::initPersistFields()
{
  addField("alpha", TypeF32, Offset(mAlpha, KVLayout), 1, nullptr,
           "This sets the alpha for the hud image and all other objects and images contained in the hud");
  Parent::initPersistFields();
}

// The references hold general objects, so each getter casts and gives null for an empty reference
// or for a control that is no item.
KVItemBase *KVLayout::GetPressedItem() const { return AsItem(mPressedItem.getObject()); }
KVItemBase *KVLayout::GetFocusItem() const { return AsItem(mFocusItem.getObject()); }
KVItemBase *KVLayout::GetTooltipControl() const { return AsItem(mTooltipControl.getObject()); }

GuiControl *KVLayout::findHitControl(const Point2I &pt, S32)
{
  const bool inputRequired = !IsGuiEditorOn();
  // Goes from the last child to the first because RenderChildren draws in list order, so the last
  // child lies on top.
  for (S32 i = S32(size()) - 1; i >= 0; --i) {
    GuiControl *child = dynamic_cast<GuiControl *>(at(U32(i)));
    if (!child)
      continue;
    if (KVItemBase *item = AsItem(child)) {
      if (item->HitTest(pt, inputRequired))
        return item;
    } else if (ControlContainsPoint(child, pt)) {
      return child;
    }
  }
  // Null, not this: a point that meets no child doesn't hit the layout itself.
  return nullptr;
}

namespace {
void TooltipCallback(KVItemBase *item, bool begin)
{
  if (!item)
    return;
  // An item with both kinds of tip panel gets only the first pair of callbacks; one with neither
  // gets none.
  if (item->HasTipPanel())
    item->scriptCallback(1, begin ? "onToolTipBegin" : "onToolTipEnd");
  else if (item->HasCommandTipPanel())
    item->scriptCallback(1, begin ? "onCommandToolTipBegin" : "onCommandToolTipEnd");
}
} // namespace

void KVLayout::ClearTooltip()
{
  KVItemBase *item = GetTooltipControl();
  if (!item)
    return;
  // Emptied before the callback, so that a script which comes back here finds no tooltip and the
  // end isn't reported twice.
  mTooltipControl = nullptr;
  TooltipCallback(item, false);
}

bool KVLayout::renderTooltip(Point2I cursorPos, const char *tipText)
{
  if (isDeletePending())
    return false;
  SimDeletionHold hold(this);
  KVItemBase *focus = GetFocusItem();
  // A pressed item shows no tooltip; while it is held, the code falls through to ClearTooltip
  // below.
  if (focus && focus != GetPressedItem()) {
    const U32 now = Platform::getRealMilliseconds();
    // A new focus item restarts the clock and owes one begin callback. The old item's end callback
    // goes out first.
    if (mTooltipControl.getObject() != focus) {
      ClearTooltip();
      mTooltipStart = now;
      mTooltipControl = focus;
      mTooltipBeginPending = true;
    }
    // The unsigned difference stays right when the millisecond counter wraps: a start 100 ms
    // before the wrap and a now 50 ms after it give 150.
    if (S32(now - mTooltipStart) < focus->mTipHoverTime)
      return false;
    // This runs each time the tooltip is drawn, so the flag limits the begin callback to one per
    // focus change.
    if (mTooltipBeginPending) {
      mTooltipBeginPending = false;
      TooltipCallback(focus, true);
      // The callback's script may have deleted the item or this panel, and neither may draw after
      // that.
      if (focus->isDeletePending() || isDeletePending())
        return false;
    }
    return focus->renderTooltip(cursorPos, nullptr);
  }
  ClearTooltip();
  return GuiControl::renderTooltip(cursorPos, tipText);
}

void KVLayout::onSleep()
{
  // Sends the end callback for a tooltip still up when the layout goes off screen.
  ClearTooltip();
  Parent::onSleep();
}

// ---- KVHud: fields, hit tests -----------------------------------------------------------

IMPLEMENT_CONOBJECT(KVHud);

KVHud::KVHud() { mVisible = true; }
KVHud::~KVHud() { delete mHitBitmap; }

bool KVHud::IsGuiTarget(GuiControl *control) { return dynamic_cast<KVGuiTarget *>(control) != nullptr; }

bool KVHud::IsGuiTargetHovered(GuiControl *control)
{
  const KVGuiTarget *target = dynamic_cast<KVGuiTarget *>(control);
  return target && target->IsMouseOver();
}

KVHud::TargetHooks &KVHud::Targets()
{
  // One set of hooks for all panels, created on first use. While isTarget is null, the routing
  // skips the overlay targets.
  static TargetHooks hooks;
  return hooks;
}

void KVHud::initPersistFields()
{
  addField("color", TypeColorF, Offset(mColor, KVHud), 1, nullptr, "This sets the modulation color for the hud's image.");
  addField("colorFill", TypeBool, Offset(mColorFill, KVHud), 1, nullptr,
           "When true, it will use the color to fill in the background of the HUD");
  addField("input", TypeBool, Offset(mInput, KVHud), 1, nullptr, "A boolean that will turn off/on HUD input");
  addField("buttonInput", TypeBool, Offset(mButtonInput, KVHud), 1, nullptr,
           "A boolean that will turn off/on input that the buttons in the HUD receive");
  addField("transparentInput", TypeBool, Offset(mTransparentInput, KVHud), 1, nullptr,
           "A boolean indicating true if transparent HUD pixels messages are handled by the HUD object.");
  addField("alpha", TypeF32, Offset(mAlpha, KVHud), 1, nullptr,
           "This sets the alpha for the hud image and all other objects and images contained in the hud");
  // Continues at GuiBitmapCtrl because alpha is already registered above.
  GuiBitmapCtrl::initPersistFields();
}

GuiControl *KVHud::findHitControl(const Point2I &pt, S32 initialLayer)
{
  GuiControl *hit = Parent::findHitControl(pt, initialLayer);
  if (!hit)
    return nullptr;
  // In play the panel claims a hit on any of its children, so the event comes to it and is routed
  // from here. The editor needs the child itself.
  return IsGuiEditorOn() ? hit : this;
}

bool KVHud::IsOpaqueAt(const GuiEvent &event)
{
  if (mTransparentInput)
    return true;
  if (!mTextureObject)
    return false;
  // The texture keeps no bitmap: the panel keeps its own copy for the test.
  GBitmap *bitmap = mTextureObject.getBitmap();
  if (!bitmap) {
    // The copy is reloaded only when the bitmap name changes. A failed load leaves null but still
    // records the name, so the file isn't tried again on each event.
    if (mHitBitmapName != mBitmapName) {
      delete mHitBitmap;
      mHitBitmap = mBitmapName && *mBitmapName ? GBitmap::load(mBitmapName) : nullptr;
      mHitBitmapName = mBitmapName;
    }
    bitmap = mHitBitmap;
  }
  if (!bitmap)
    return false;
  // Only RGBA32 has an alpha byte to test here; any other format counts as opaque over the whole
  // panel.
  if (bitmap->getFormat() != GBitmap::FormatRGBA32)
    return true;
  // The canvas point in the panel, then in the bitmap stretched over it.
  const Point2I local = globalToLocalCoord(event.mousePoint);
  const S32 w = mBounds.extent.x, h = mBounds.extent.y;
  if (local.x < 0 || local.y < 0 || local.x >= w || local.y >= h)
    return false;
  const S32 bw = S32(bitmap->getWidth()), bh = S32(bitmap->getHeight());
  if (bw <= 0 || bh <= 0)
    return false;
  // Scales the panel point to the bitmap: x 50 in a panel 200 wide over a bitmap 64 wide gives
  // pixel 16. The product is taken in 64 bits so it can't overflow.
  const S32 px = S32(S64(local.x) * bw / w), py = S32(S64(local.y) * bh / h);
  if (px < 0 || py < 0 || px >= bw || py >= bh)
    return false;
  const U8 *pixel = bitmap->getAddress(U32(px), U32(py));
  // Byte 3 is alpha. Even the faintest pixel counts as opaque; only alpha 0 lets the event
  // through.
  return pixel && pixel[3] != 0;
}

KVHud *KVHud::FindHudBelow(const GuiEvent &event)
{
  GuiControl *parent = getParent();
  if (!parent)
    return nullptr;
  bool met = false;
  const Point2I point = parent->globalToLocalCoord(event.mousePoint);
  for (S32 i = S32(parent->size()) - 1; i >= 0; --i) {
    SimObject *child = parent->at(U32(i));
    // Walks down from the top and skips children until this panel is met, so only panels drawn
    // beneath it are considered. Passing an event on therefore moves strictly down the list and
    // must end.
    if (!met) {
      met = child == this;
      continue;
    }
    if (KVHud *hud = dynamic_cast<KVHud *>(child))
      if (ControlContainsPoint(hud, point))
        return hud;
  }
  return nullptr;
}

// ---- routing ----------------------------------------------------------------------------

GuiEvent KVHud::ScrollAdjusted(const GuiEvent &event) const
{
  GuiEvent copy = event;
  if (GuiControl *parent = getParent())
    if (dynamic_cast<GuiScrollCtrl *>(parent))
      copy.mousePoint = copy.mousePoint - parent->getPosition();
  return copy;
}

void KVHud::RouteMouseEvent(PanelHandler handler, Forward forward, const GuiEvent &event, bool move)
{
  if (handler && mVisible && mInput) {
    GuiEvent local = event;
    // Handlers get the point relative to the panel, along with the panel's position, so they can
    // add it back for children that expect the unshifted point.
    local.mousePoint = event.mousePoint - mBounds.point;
    // A handled press or release stops here. A move goes on even when handled, since the overlay
    // targets still need their enter and leave calls.
    if (mButtonInput && (this->*handler)(mBounds.point, local) && !move)
      return;
    // The handler may have run a script that deleted this panel; the parent and siblings must not
    // be reached through it then.
    if (isDeletePending())
      return;
  }
  if (!IsOpaqueAt(event))
    if (KVHud *below = FindHudBelow(event)) {
      (below->*forward)(event);
      return;
    }
  GuiControl *parent = getParent();
  if (!parent)
    return;
  TargetHooks &hooks = Targets();
  if (hooks.isTarget) {
    const Point2I point = parent->globalToLocalCoord(event.mousePoint);
    for (S32 i = S32(parent->size()) - 1; i >= 0; --i) {
      GuiControl *target = dynamic_cast<GuiControl *>(parent->at(U32(i)));
      if (!target || !hooks.isTarget(target))
        continue;
      const bool inside = target->pointInControl(point);
      // On a move no target ends the loop: each one compares its hovered state with the point and
      // gets enter or leave only on a change. The parent then gets the move as well.
      if (move) {
        const bool hovered = hooks.isHovered && hooks.isHovered(target);
        if (!hovered && inside)
          target->onMouseEnter(event);
        else if (hovered && !inside)
          target->onMouseLeave(event);
        continue;
      }
      // Other events go to the topmost target under the point and nowhere else.
      if (inside) {
        (target->*forward)(event);
        return;
      }
    }
  }
  (parent->*forward)(event);
}

bool KVHud::RouteWheelEvent(PanelHandler handler, WheelForward forward, const GuiEvent &event)
{
  if (handler && mVisible && mInput) {
    GuiEvent local = event;
    local.mousePoint = event.mousePoint - mBounds.point;
    // True means the wheel was used up by an item. False lets the event try the panels below, the
    // targets and the parent.
    if (mButtonInput && (this->*handler)(mBounds.point, local))
      return true;
    // Reported as used, so that the caller takes no further step for a panel that is going.
    if (isDeletePending())
      return true;
  }
  if (!IsOpaqueAt(event))
    if (KVHud *below = FindHudBelow(event)) {
      (below->*forward)(event);
      return false;
    }
  GuiControl *parent = getParent();
  if (!parent)
    return false;
  TargetHooks &hooks = Targets();
  if (hooks.isTarget) {
    const Point2I point = parent->globalToLocalCoord(event.mousePoint);
    for (S32 i = S32(parent->size()) - 1; i >= 0; --i) {
      GuiControl *target = dynamic_cast<GuiControl *>(parent->at(U32(i)));
      if (target && hooks.isTarget(target) && target->pointInControl(point))
        return (target->*forward)(event);
    }
  }
  return (parent->*forward)(event);
}

void KVHud::MouseCallback(const char *name, const GuiEvent &event)
{
  // A panel whose script class lacks the method is left before any text is built.
  if (isDeletePending() || !hasMethod(name))
    return;
  Point2I point = event.mousePoint;
  if (GuiControl *parent = getParent())
    if (dynamic_cast<GuiScrollCtrl *>(parent))
      point = point - parent->getPosition();
  S32 w = 0, h = 0;
  Platform::getWindowSize(w, h);
  char text[64];
  // The script gets one string with the point and the window size, such as "320 200 1024 768", so
  // it can scale the point itself. Four integers of up to 11 characters fit in the 64 bytes.
  dSprintf(text, sizeof(text), "%d %d %d %d", point.x, point.y, w, h);
  scriptCallback(2, name, text);
}

namespace {
// Clears the guard while an event is routed; a re-entrant event is dropped.
struct Guard {
  explicit Guard(bool &flag) : mFlag(flag) { mFlag = false; }
  // Runs on every way out of the scope, exceptions included. A flag left false would make the
  // panel drop all its later events.
  ~Guard() { mFlag = true; }
  bool &mFlag;
};
} // namespace

void KVHud::onMouseUp(const GuiEvent &event)
{
  if (!mMouseGuard || isDeletePending())
    return;
  // Declared before the guard and so destroyed after it: the guard's destructor still writes to a
  // member of this panel.
  SimDeletionHold hold(this);
  Guard guard(mMouseGuard);
  // Set before the routing, so that code run by the event can read it. Either shift key counts.
  KVControl::smShift = (event.modifier & (InputModifier::LShift | InputModifier::RShift)) != 0;
  RouteMouseEvent(&KVHud::HandleItemMouseUp, &GuiControl::onMouseUp, ScrollAdjusted(event), false);
}

void KVHud::onMouseDown(const GuiEvent &event)
{
  if (!mMouseGuard || isDeletePending())
    return;
  SimDeletionHold hold(this);
  Guard guard(mMouseGuard);
  KVControl::smShift = (event.modifier & (InputModifier::LShift | InputModifier::RShift)) != 0;
  RouteMouseEvent(&KVHud::HandleItemMouseDown, &GuiControl::onMouseDown, ScrollAdjusted(event), false);
}

void KVHud::onMouseMove(const GuiEvent &event)
{
  if (!mMouseGuard || isDeletePending())
    return;
  SimDeletionHold hold(this);
  {
    // The inner scope ends the guard before the script callback, so events that the script causes
    // are routed and not dropped.
    Guard guard(mMouseGuard);
    RouteMouseEvent(&KVHud::HandleItemMouseMove, &GuiControl::onMouseMove, ScrollAdjusted(event), true);
  }
  // Gets the original event, because MouseCallback takes off the scroll position itself. The
  // adjusted copy would have it subtracted twice.
  MouseCallback("onMouseMove", event);
}

void KVHud::onMouseDragged(const GuiEvent &event)
{
  if (!mMouseGuard || isDeletePending())
    return;
  SimDeletionHold hold(this);
  {
    Guard guard(mMouseGuard);
    RouteMouseEvent(&KVHud::HandleItemMouseDragged, &GuiControl::onMouseDragged, ScrollAdjusted(event), true);
  }
  MouseCallback("onMouseDragged", event);
}

bool KVHud::onMouseWheelUp(const GuiEvent &event)
{
  if (!mMouseGuard || isDeletePending())
    return false;
  SimDeletionHold hold(this);
  Guard guard(mMouseGuard);
  return RouteWheelEvent(&KVHud::HandleItemWheelUp, &GuiControl::onMouseWheelUp, event);
}

bool KVHud::onMouseWheelDown(const GuiEvent &event)
{
  if (!mMouseGuard || isDeletePending())
    return false;
  SimDeletionHold hold(this);
  Guard guard(mMouseGuard);
  return RouteWheelEvent(&KVHud::HandleItemWheelDown, &GuiControl::onMouseWheelDown, event);
}

// Right and middle buttons pass a null handler, so the panel's items never see them. They start at
// the transparency test and go on to targets or the parent.
#define KV_HUD_PLAIN_ROUTE(name)                                 \
  void KVHud::name(const GuiEvent &event)                        \
  {                                                              \
    if (!mMouseGuard || isDeletePending())                       \
      return;                                                    \
    SimDeletionHold hold(this);                                  \
    Guard guard(mMouseGuard);                                    \
    RouteMouseEvent(nullptr, &GuiControl::name, event, false);   \
  }
KV_HUD_PLAIN_ROUTE(onRightMouseDown)
KV_HUD_PLAIN_ROUTE(onRightMouseUp)
KV_HUD_PLAIN_ROUTE(onRightMouseDragged)
KV_HUD_PLAIN_ROUTE(onMiddleMouseDown)
KV_HUD_PLAIN_ROUTE(onMiddleMouseUp)
KV_HUD_PLAIN_ROUTE(onMiddleMouseDragged)
#undef KV_HUD_PLAIN_ROUTE

void KVHud::onMouseLeave(const GuiEvent &event)
{
  // Has a guard of its own, so a leave that arrives while another mouse event is being routed is
  // still handled.
  if (!mLeaveGuard || isDeletePending())
    return;
  SimDeletionHold hold(this);
  if (mButtonInput) {
    Guard guard(mLeaveGuard);
    GuiEvent local = event;
    local.mousePoint = event.mousePoint - mBounds.point;
    HandleItemMouseLeave(mBounds.point, local);
  }
  ClearTooltip();
}

// ---- the panel handlers -----------------------------------------------------------------

GuiControl *KVHud::HandledChildAt(const Point2I &local)
{
  for (S32 i = S32(size()) - 1; i >= 0; --i) {
    GuiControl *child = dynamic_cast<GuiControl *>(at(U32(i)));
    if (!child || !child->isVisible() || !ControlContainsPoint(child, local))
      continue;
    // An item without input is looked through, and the search goes on to the children beneath it.
    if (KVItemBase *item = AsItem(child))
      if (!item->HasInput())
        continue;
    return child;
  }
  return nullptr;
}

bool KVHud::HandleItemMouseUp(const Point2I &panelPos, const GuiEvent &local)
{
  GuiControl *child = HandledChildAt(local.mousePoint);
  if (!child) {
    // A release over empty space ends the press without selecting anything.
    mPressedItem = nullptr;
    return false;
  }
  KVItemBase *item = AsItem(child);
  if (!item) {
    // A plain child gets the point with the panel position added back; only items work with the
    // panel's own coordinates.
    GuiEvent canvas = local;
    canvas.mousePoint = local.mousePoint + panelPos;
    child->onMouseUp(canvas);
    mHoverControl = nullptr;
    return true;
  }
  // Selection needs press and release on the same item. Pressing one, sliding off and releasing
  // over another selects neither.
  if (item == GetPressedItem()) {
    item->OnButtonFocus();
    item->OnButtonSelect();
  }
  mPressedItem = nullptr;
  mHoverControl = nullptr;
  return true;
}

bool KVHud::HandleItemMouseDown(const Point2I &panelPos, const GuiEvent &local)
{
  GuiControl *child = HandledChildAt(local.mousePoint);
  if (!child)
    return false;
  KVItemBase *item = AsItem(child);
  if (!item) {
    GuiEvent canvas = local;
    canvas.mousePoint = local.mousePoint + panelPos;
    child->onMouseDown(canvas);
    return true;
  }
  item->ForwardMouseDown(panelPos, local);
  // Remembered for HandleItemMouseUp, which selects only this item, and for renderTooltip, which
  // shows no tip for it.
  mPressedItem = item;
  item->OnButtonDown();
  return true;
}

bool KVHud::HandleItemMouseMove(const Point2I &, const GuiEvent &local)
{
  GuiControl *child = HandledChildAt(local.mousePoint);
  // Over empty space both kinds of state end: the focused item is unfocused and the plain child
  // gets its leave call.
  if (!child) {
    if (KVItemBase *focus = GetFocusItem())
      focus->OnButtonUnfocus();
    mFocusItem = nullptr;
    if (GuiControl *hover = mHoverControl.getObject())
      hover->onMouseLeave(local);
    mHoverControl = nullptr;
    return false;
  }
  KVItemBase *item = AsItem(child);
  if (!item) {
    // Plain children are tracked by mHoverControl and items by mFocusItem. Entering one kind
    // clears the other, so a child gets enter only when the hover changes.
    GuiControl *hover = mHoverControl.getObject();
    if (!hover) {
      child->onMouseEnter(local);
      mHoverControl = child;
    } else if (hover != child) {
      hover->onMouseLeave(local);
      child->onMouseEnter(local);
      mHoverControl = child;
    }
    if (KVItemBase *focus = GetFocusItem())
      focus->OnButtonUnfocus();
    mFocusItem = nullptr;
    child->onMouseMove(local);
    return true;
  }
  if (GuiControl *hover = mHoverControl.getObject()) {
    hover->onMouseLeave(local);
    mHoverControl = nullptr;
  }
  KVItemBase *focus = GetFocusItem();
  if (focus && focus != item)
    focus->OnButtonUnfocus();
  // Coming back to the item that is still held shows it pressed again rather than merely focused.
  if (item == GetPressedItem())
    item->OnButtonDown();
  else
    item->OnButtonFocus();
  mFocusItem = item;
  return true;
}

bool KVHud::HandleItemMouseDragged(const Point2I &panelPos, const GuiEvent &local)
{
  // Dragging first updates focus and hover as a move does, and false from there means no child can
  // take the drag.
  if (!HandleItemMouseMove(panelPos, local))
    return false;
  for (S32 i = S32(size()) - 1; i >= 0; --i) {
    GuiControl *child = dynamic_cast<GuiControl *>(at(U32(i)));
    if (!child || !child->isVisible() || !ControlContainsPoint(child, local.mousePoint))
      continue;
    GuiControl *hover = mHoverControl.getObject();
    if (hover != child) {
      if (hover)
        hover->onMouseLeave(local);
      child->onMouseEnter(local);
      mHoverControl = child;
    }
    if (KVItemBase *item = AsItem(child)) {
      if (item->HasInput())
        item->ForwardMouseDragged(panelPos, local);
    } else {
      GuiEvent canvas = local;
      canvas.mousePoint = local.mousePoint + panelPos;
      child->onMouseDragged(canvas);
    }
    // Only the topmost visible child under the point gets the drag.
    break;
  }
  return true;
}

void KVHud::HandleItemMouseLeave(const Point2I &, const GuiEvent &local)
{
  for (S32 i = S32(size()) - 1; i >= 0; --i) {
    GuiControl *child = dynamic_cast<GuiControl *>(at(U32(i)));
    if (child && !AsItem(child) && child->isVisible() && ControlContainsPoint(child, local.mousePoint)) {
      child->onMouseLeave(local);
      return;
    }
  }
  // With no plain child under the point, the whole interaction is dropped. A pressed item is
  // forgotten too, so a release after coming back selects nothing.
  if (KVItemBase *focus = GetFocusItem())
    focus->OnButtonUnfocus();
  if (KVItemBase *pressed = GetPressedItem())
    pressed->OnButtonUnfocus();
  if (GuiControl *hover = mHoverControl.getObject())
    hover->onMouseLeave(local);
  mFocusItem = nullptr;
  mPressedItem = nullptr;
  mHoverControl = nullptr;
}

bool KVHud::HandleItemWheelUp(const Point2I &panelPos, const GuiEvent &local)
{
  for (U32 i = 0; i < size(); ++i)
    if (KVItemBase *item = dynamic_cast<KVItemBase *>(at(i)))
      if (item->HitTest(local.mousePoint, true)) {
        item->ForwardMouseWheelUp(panelPos, local);
        return true;
      }
  return false;
}

bool KVHud::HandleItemWheelDown(const Point2I &panelPos, const GuiEvent &local)
{
  for (U32 i = 0; i < size(); ++i)
    if (KVItemBase *item = dynamic_cast<KVItemBase *>(at(i)))
      if (item->HitTest(local.mousePoint, true)) {
        item->ForwardMouseWheelDown(panelPos, local);
        return true;
      }
  return false;
}

// ---- drawing ----------------------------------------------------------------------------

void KVHud::RenderBottomItems(KVResource *resource, Point2I offset, const RectI &updateRect)
{
  for (U32 i = 0; i < size(); ++i)
    if (KVItemBase *item = dynamic_cast<KVItemBase *>(at(i)))
      if (!item->IsOnTop()) {
        // Set again for each item, because drawing one may leave another modulation behind.
        dglSetBitmapModulation(ColorF(1.0f, 1.0f, 1.0f, mAlpha));
        item->RenderItem(resource, offset, updateRect);
      }
}

void KVHud::RenderChildren(KVResource *resource, Point2I offset, const RectI &updateRect)
{
  // The size is read anew on each pass, since drawing a child may run code that removes children.
  for (U32 i = 0; i < size(); ++i) {
    GuiControl *child = dynamic_cast<GuiControl *>(at(i));
    if (!child)
      continue;
    if (KVItemBase *item = AsItem(child)) {
      // These were already drawn beneath the panel's image by RenderBottomItems.
      if (!item->IsOnTop())
        continue;
      dglSetBitmapModulation(ColorF(1.0f, 1.0f, 1.0f, mAlpha));
      item->RenderItem(resource, offset, updateRect);
    } else {
      dglSetBitmapModulation(ColorF(1.0f, 1.0f, 1.0f, mAlpha));
      child->onRender(child->getPosition() + offset, updateRect);
    }
    if (size() == 0)
      break;
  }
}

void KVHud::LogRenderFailure(const char *what)
{
  // Logs one failure per panel. A panel that fails on each frame would otherwise fill the console.
  if (mRenderFailureLogged)
    return;
  mRenderFailureLogged = true;
  Con::errorf("KVHud::onRender - %s(%d): drawing failed: %s", getName() ? getName() : "", getId(), what);
}

void KVHud::onRender(Point2I offset, const RectI &updateRect)
{
  // A panel that is going draws nothing more.
  if (!mVisible || isDeletePending())
    return;
  SimDeletionHold hold(this);
  ColorF saved;
  // Saved here and restored at the end, so the panel's alpha and colour don't tint controls drawn
  // after it.
  dglGetBitmapModulationF(&saved);
  KVResource *resource = KVResourceStack::GetTeamResource();
  try {
    // The order sets the layers: bottom items, the image, the colour fill, then the top items and
    // plain children.
    RenderBottomItems(resource, offset, updateRect);
    if (mTextureObject) {
      dglSetBitmapModulation(mColor);
      dglDrawBitmapStretch(mTextureObject, RectI(offset, mBounds.extent));
      dglClearBitmapModulation();
    }
    if (mColorFill) {
      const F32 x = F32(offset.x), y = F32(offset.y), w = F32(mBounds.extent.x), h = F32(mBounds.extent.y);
      glDisable(GL_LIGHTING);
      // The quad has no texture coordinates, so texturing must be off for the plain colour to
      // show.
      glDisable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4f(mColor.red, mColor.green, mColor.blue, mColor.alpha);
      glBegin(GL_QUADS);
      glVertex2f(x, y);
      glVertex2f(x, y + h);
      glVertex2f(x + w, y + h);
      glVertex2f(x + w, y);
      glEnd();
    }
    RenderChildren(resource, offset, updateRect);
  } catch (Exception *exception) {
    // Game errors go where the frame guard sends them.
    ExceptionHandler::GetSingleton()->InterpretException(
        NewWrappedException("KVG::KVHud::onRender", c_sourceFile, exception));
  } catch (const std::exception &error) {
    LogRenderFailure(error.what());
  } catch (...) {
    LogRenderFailure("unknown error");
  }
  // Outside the try block, so it also runs after a failure that was only logged.
  dglSetBitmapModulation(saved);
}

// ---- KVDialog ---------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVDialog);

KVDialog::KVDialog() { mText = StringTable->insert(""); }

void KVDialog::initPersistFields()
{
  addField("text", TypeString, Offset(mText, KVDialog), 1, nullptr, "The text to be displayed on the dialogue.");
  addField("textPos", TypePoint2I, Offset(mTextPos, KVDialog), 1, nullptr,
           "The uppper-left position that the text will begin display.");
  addField("textColor", TypePoint4F, Offset(mTextColor, KVDialog), 1, nullptr,
           "The current color that the text will be displayed in.");
  addField("textExtent", TypePoint2I, Offset(mTextExtent, KVDialog), 1, nullptr,
           "The width and height of the area to display the text.");
  KVHud::initPersistFields();
}

RectI KVDialog::TextRect(Point2I offset) const
{
  // The size is capped by the panel's: a text extent of 300 by 50 in a panel of 200 by 100 gives
  // 200 by 50.
  return RectI(offset + mTextPos, Point2I(std::min(mTextExtent.x, mBounds.extent.x), std::min(mTextExtent.y, mBounds.extent.y)));
}

void KVDialog::onRender(Point2I offset, const RectI &updateRect)
{
  if (!mVisible || isDeletePending())
    return;
  // Draws the panel first so that the text lies on top of its image and children.
  KVHud::onRender(offset, updateRect);
  ColorF saved;
  dglGetBitmapModulationF(&saved);
  dglSetBitmapModulation(ColorF(mTextColor.x, mTextColor.y, mTextColor.z, mTextColor.w));
  const RectI rect = TextRect(offset);
  if (rect.extent.x > 0 && rect.extent.y > 0) {
    dglSetClipRect(rect);
    renderJustifiedText(mProfile.getObject(), rect.point, rect.extent, mText, 1.0f, mTextColor.w);
  }
  dglSetBitmapModulation(saved);
}

S32 KVDialog::GetTextHeight() { return measureWrappedText(mProfile.getObject(), mBounds.extent.x, mText, 1.0f); }

ConsoleMethod(KVDialog, getTextHeight, S32, 2, 2, "") { return object->GetTextHeight(); }

// ---- KVTextEditControl ------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVTextEditControl);

KVTextEditControl::KVTextEditControl() { mStartText = StringTable->insert(""); }

void KVTextEditControl::initPersistFields()
{
  Parent::initPersistFields();
  addField("startText", TypeCaseString, Offset(mStartText, KVTextEditControl), 1, nullptr,
           "This is the text that will be initialized when the initialize function is called.");
}

bool KVTextEditControl::onAdd()
{
  const bool added = Parent::onAdd();
  // Runs after the parent's onAdd, so the start text is what the field holds once it is
  // registered.
  Initialize();
  return added;
}

void KVTextEditControl::Initialize()
{
  mEdited = false;
  setText(mStartText ? mStartText : "");
  selectAllText();
}

void KVTextEditControl::onMouseDown(const GuiEvent &event)
{
  // The first click empties the start text, which acts as a prompt. A key press also sets mEdited,
  // so a later click keeps what was typed.
  if (!mEdited) {
    mEdited = true;
    setText("");
  }
  Parent::onMouseDown(event);
}

bool KVTextEditControl::onKeyDown(const GuiEvent &event)
{
  mEdited = true;
  return Parent::onKeyDown(event);
}

ConsoleMethod(KVTextEditControl, initialize, void, 2, 2, "") { object->Initialize(); }

// ---- TypeResPoint -----------------------------------------------------------------------

void KVHudResPoint::Set(S32 givenX, S32 givenY, S32 width, S32 height)
{
  x = givenX;
  y = givenY;
  // A size of 1024 by 768 needs no scaling, and a zero width or height would divide by zero; both
  // keep the given point.
  if ((width == 1024 && height == 768) || (width == 0 && height == 0) || width == 0 || height == 0) {
    scaledX = givenX;
    scaledY = givenY;
    return;
  }
  // Maps to a 1024 by 768 screen and adds 0.5 to round: x 640 at width 1280 gives 512, and y 480
  // at height 960 gives 384.
  scaledX = S32(F64(givenX) * 1024.0 / F64(width) + 0.5);
  scaledY = S32(F64(givenY) * 768.0 / F64(height) + 0.5);
}

void KVHudResPoint::Set(S32 givenX, S32 givenY)
{
  const Resolution mode = Video::getResolution();
  // The scaled values belong to the resolution at the time of the call; a later mode change
  // doesn't update them.
  Set(givenX, givenY, S32(mode.w), S32(mode.h));
}

} // namespace KVG

ConsoleType(ResPoint, TypeResPoint, sizeof(KVG::KVHudResPoint))

ConsoleGetType(TypeResPoint)
{
  const KVG::KVHudResPoint *p = static_cast<KVG::KVHudResPoint *>(dptr);
  char *buffer = Con::getReturnBuffer(32);
  // Writes the point as it was given, not the scaled one, so a saved field reads back the same.
  // Two integers of up to 11 characters fit in the 32 bytes.
  dSprintf(buffer, 32, "%i %i", p->x, p->y);
  return buffer;
}

ConsoleSetType(TypeResPoint)
{
  KVG::KVHudResPoint *p = static_cast<KVG::KVHudResPoint *>(dptr);
  S32 x = 0, y = 0;
  // Accepts one string such as "10 20" or two separate values. Any other count sets the point to 0
  // 0.
  if (argc == 1)
    dSscanf(argv[0], "%i %i", &x, &y);
  else if (argc == 2) {
    x = dAtoi(argv[0]);
    y = dAtoi(argv[1]);
  }
  p->Set(x, y);
}
