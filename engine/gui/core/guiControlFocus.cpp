// GuiControl: the keyboard focus chain, Tab order, key forwarding, the
// accelerator key, the control side of the mouse lock and the tooltip box.
#include "console/core/console.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiControl.h"
#include "gui/core/guiDefaultControlRender.h"
#include "sim/actionMap.h"

namespace {
// Whether the prev search has met the current responder.
bool gPrevReachedCurrent = false;

// A control without a profile counts as not tabbable. The test covers the profile alone, so
// searches that care about awake, visible or active state check it themselves.
bool tabbable(const GuiControl *control)
{
  return control->mProfile && control->mProfile->mTabable;
}
} // namespace

// ---- the focus chain --------------------------------------------------------------------

void GuiControl::setFirstResponderSelf()
{
  // A sleeping or hidden control may not take the focus; the call then leaves the chain as it was.
  if (!mAwake || !mVisible)
    return;
  GuiControl *parent = getParent();
  // The chain is kept in the ancestors, so a control without a parent has nowhere to record its
  // focus and the request is dropped.
  if (mProfile && mProfile->mCanKeyFocus && parent) {
    parent->setFirstResponder(this);
    setUpdate();
  }
}

// Stores the control here and hands the same pointer upward, so each ancestor names the focused
// control itself and not its own direct child. A null control, or one whose profile refuses key
// focus, changes no pointer on the way up.
void GuiControl::setFirstResponder(GuiControl *firstResponder)
{
  if (firstResponder && firstResponder->mProfile && firstResponder->mProfile->mCanKeyFocus)
    mFirstResponder = firstResponder;
  if (GuiControl *parent = getParent())
    parent->setFirstResponder(firstResponder);
}

void GuiControl::makeFirstResponder(bool value)
{
  if (value)
    setFirstResponderSelf();
  else
    clearFirstResponder();
}

// Undoes what setFirstResponder wrote. Ancestors that name this control are cleared and those that
// name nothing are passed over. The walk ends at the first ancestor that names another control, so
// a focus that has since moved elsewhere survives.
void GuiControl::clearFirstResponder()
{
  for (GuiControl *parent = getParent(); parent; parent = parent->getParent()) {
    if (parent->mFirstResponder == this)
      parent->mFirstResponder = nullptr;
    else if (parent->mFirstResponder)
      break;
  }
}

bool GuiControl::isFirstResponder() const
{
  GuiCanvas *root = getRoot();
  // The root's pointer decides: an inner parent may still name this control while the focus is in
  // another branch.
  return root && root->getFirstResponder() == this;
}

void GuiControl::onLoseFirstResponder() { setUpdate(); }

// Climbs from the child towards the root, so the cost depends on depth. A control counts as its
// own child, and a null child gives false.
bool GuiControl::controlIsChild(GuiControl *child)
{
  for (GuiControl *walk = child; walk; walk = walk->getParent()) {
    if (walk == this)
      return true;
  }
  return false;
}

// ---- tab searches --------------------------------------------------------------------------

GuiControl *GuiControl::findFirstTabable()
{
  // Children are asked before the control itself, so a tabbable container is returned only when
  // nothing below it qualifies. Each level on the way back stores the result in its own
  // mFirstResponder.
  for (U32 i = 0; i < size(); i++) {
    if (GuiControl *found = getChildControl(i)->findFirstTabable()) {
      mFirstResponder = found;
      return found;
    }
  }
  if (tabbable(this) && mAwake && mVisible)
    return this;
  return nullptr;
}

// Visits parent before children and overwrites smPrevResponder at each tabbable control, so the
// last one visited wins. The nested calls pass false, because a reset there would throw away the
// candidate found so far.
GuiControl *GuiControl::findLastTabable(bool firstCall)
{
  if (firstCall)
    smPrevResponder = nullptr;
  if (tabbable(this))
    smPrevResponder = this;
  for (U32 i = 0; i < size(); i++)
    getChildControl(i)->findLastTabable(false);
  mFirstResponder = smPrevResponder;
  return smPrevResponder;
}

// Walks parent before children in two phases that share smCurResponder: until the current control
// is met nothing can be returned, and after that the first usable control is. With siblings A, B,
// C and B current, A is passed, B sets the marker and C is returned.
GuiControl *GuiControl::findNextTabable(GuiControl *curResponder, bool firstCall)
{
  if (firstCall)
    smCurResponder = nullptr;
  // The current control only sets the marker and falls through to its children, so they come
  // before its later siblings in the Tab order.
  if (this == curResponder)
    smCurResponder = this;
  else if (smCurResponder && tabbable(this) && mAwake && mVisible && mActive)
    return this;
  for (U32 i = 0; i < size(); i++) {
    // False keeps the marker alive between siblings: when the current control is the last one in
    // this child, the search goes on in the next child.
    if (GuiControl *found = getChildControl(i)->findNextTabable(curResponder, false)) {
      mFirstResponder = found;
      return found;
    }
  }
  return nullptr;
}

GuiControl *GuiControl::findPrevTabableWithin(GuiControl *curResponder, bool firstCall)
{
  if (firstCall)
    smPrevResponder = nullptr;
  // A responder outside this subtree would never be met by the search, so the call stops before it
  // changes mFirstResponder.
  if (!controlIsChild(curResponder))
    return nullptr;
  GuiControl *found = nullptr;
  for (U32 i = 0; i < size() && !found; i++)
    found = getChildControl(i)->findPrevTabable(curResponder, false);
  // With nothing before the current control, Shift-Tab style movement wraps round to the last
  // tabbable control of this subtree.
  if (!found)
    found = findLastTabable();
  mFirstResponder = found;
  return found;
}

GuiControl *GuiControl::findNextTabableWithin(GuiControl *curResponder, bool firstCall)
{
  if (firstCall)
    smCurResponder = nullptr;
  // Requires the responder to be this control or to lie below it; otherwise mFirstResponder stays
  // untouched.
  if (!controlIsChild(curResponder))
    return nullptr;
  GuiControl *found = nullptr;
  for (U32 i = 0; i < size() && !found; i++)
    found = getChildControl(i)->findNextTabable(curResponder, false);
  // Wraps to the first tabbable control. This also covers the case where this control is itself
  // the responder, since the loop over its children never meets it.
  if (!found)
    found = findFirstTabable();
  mFirstResponder = found;
  return found;
}

GuiControl *GuiControl::findPrevTabable(GuiControl *curResponder, bool firstCall)
{
  if (firstCall) {
    smPrevResponder = nullptr;
    gPrevReachedCurrent = false;
  }
  // The answer is the last usable control noted before this point. It is null when the current
  // control comes first in the walk.
  if (this == curResponder) {
    gPrevReachedCurrent = true;
    return smPrevResponder;
  }
  if (tabbable(this) && mAwake && mVisible && mActive)
    smPrevResponder = this;
  for (U32 i = 0; i < size(); i++) {
    GuiControl *found = getChildControl(i)->findPrevTabable(curResponder, false);
    // The flag ends the loop, not the pointer: a null result is a valid answer once the current
    // control has been met, and going on would move past it.
    if (gPrevReachedCurrent) {
      mFirstResponder = found;
      return found;
    }
  }
  return nullptr;
}

// ---- keys and accelerators -------------------------------------------------------------------

bool GuiControl::onKeyDown(const GuiEvent &event)
{
  // An unhandled key climbs one parent at a time until some control handles it; at the top, with
  // no parent left, it is reported as unhandled.
  GuiControl *parent = getParent();
  return parent ? parent->onKeyDown(event) : false;
}

bool GuiControl::onKeyUp(const GuiEvent &event)
{
  GuiControl *parent = getParent();
  return parent ? parent->onKeyUp(event) : false;
}

bool GuiControl::onKeyRepeat(const GuiEvent &event) { return onKeyDown(event); }

void GuiControl::buildAcceleratorMap()
{
  addAcceleratorKey();
  for (U32 i = 0; i < size(); i++)
    getChildControl(i)->buildAcceleratorMap();
}

void GuiControl::addAcceleratorKey()
{
  // An unset key, a control outside a canvas and a descriptor that does not parse each leave the
  // canvas map unchanged.
  if (!mAcceleratorKey || !*mAcceleratorKey)
    return;
  GuiCanvas *root = getRoot();
  if (!root)
    return;
  ActionMap::EventKey key;
  if (!ActionMap::parseEventDescriptor(mAcceleratorKey, key))
    return;
  // The modifiers are brought to canonical form before they are stored in the map. The index is 0,
  // and acceleratorKeyPress ignores the index it receives.
  root->addAcceleratorKey(this, 0, key.code, ActionMap::canonicalModifiers(key.modifiers));
}

void GuiControl::acceleratorKeyPress(U32) { onAction(); }

// ---- mouse lock ----------------------------------------------------------------------------

void GuiControl::mouseLock()
{
  if (GuiCanvas *root = getRoot())
    root->mouseLock(this);
}

void GuiControl::mouseLock(GuiControl *lockingControl)
{
  if (GuiCanvas *root = getRoot())
    root->mouseLock(lockingControl);
}

void GuiControl::mouseUnlock()
{
  if (GuiCanvas *root = getRoot())
    root->mouseUnlock(this);
}

bool GuiControl::isMouseLocked() const
{
  GuiCanvas *root = getRoot();
  // The canvas holds the lock, so a control outside a canvas is never locked.
  return root && root->getMouseLockedControl() == this;
}

// ---- the tooltip -------------------------------------------------------------------------------

bool GuiControl::renderTooltip(Point2I cursorPos, const char *tipText)
{
  if (!mAwake)
    return false;
  // The caller's text wins over the control's own mTooltip; an empty string counts as no text in
  // both places.
  const char *text = tipText && *tipText ? tipText : mTooltip;
  if (!text || !*text)
    return false;
  GuiCanvas *root = getRoot();
  if (!root)
    return false;
  // The fallback is stored, so later calls find mTooltipProfile already set.
  if (!mTooltipProfile)
    mTooltipProfile = mProfile;
  GuiControlProfile *tip = mTooltipProfile;
  if (!tip)
    return false;
  GFont *font = tip->mFont;
  if (!font)
    return false;

  // The box adds 4 pixels left and right and 2 above and below, matching the text offset used
  // further down: text 60 wide in a font 14 high gives a box of 68 by 18.
  const Point2I box(S32(font->getStrWidth(reinterpret_cast<const UTF8 *>(text))) + 8, S32(font->getHeight()) + 4);
  const RectI place = GuiCanvas::placeTooltip(cursorPos, box, root->getDefaultCursorHeight(), root->getExtent());
  // The caller's clip rectangle is saved here and put back after the text, so drawing that follows
  // is not cut to the tooltip box.
  const RectI oldClip = dglGetClipRect();
  dglSetClipRect(place);
  dglDrawRectFill(place, tip->mFillColor);
  dglDrawRect(place, tip->mBorderColor);
  dglSetBitmapModulation(tip->fontColor().toColorF());
  dglDrawText(font, Point2I(place.point.x + 4, place.point.y + 2), reinterpret_cast<const UTF8 *>(text),
              mProfile ? mProfile->mFontColors : tip->mFontColors);
  dglSetClipRect(oldClip);
  return true;
}
