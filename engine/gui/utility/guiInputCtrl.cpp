// The input-forwarding controls.
#include "gui/utility/guiInputCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "gui/core/guiCanvas.h"
#include "sim/actionMap.h"

IMPLEMENT_CONOBJECT(GuiInputCtrl);
IMPLEMENT_CONOBJECT(GuiMouseEventCtrl);
IMPLEMENT_CONOBJECT(GuiBubbleTextCtrl);

namespace {
// The POV object type of input events.
constexpr U16 c_povObject = 3;

// Relies on the modifier codes forming one unbroken range from LControl to RShift.
bool isModifierKey(U16 code) { return code >= KeyCode::LControl && code <= KeyCode::RShift; }
} // namespace

// ---- GuiInputCtrl ----------------------------------------------------------------------------

bool GuiInputCtrl::onWake()
{
  // The fallback profile has to be in place before the parent wakes. A profile that is already set
  // is kept.
  if (!mProfile) {
    GuiControlProfile *profile = nullptr;
    if (Sim::findObject("GuiInputCtrlProfile", profile))
      mProfile = profile;
  }
  if (!Parent::onWake())
    return false;
  // The mouse lock and the first-responder role are taken only after the parent has woken, and
  // onSleep gives both back.
  mouseLock();
  setFirstResponderSelf();
  return true;
}

void GuiInputCtrl::onSleep()
{
  Parent::onSleep();
  mouseUnlock();
  clearFirstResponder();
}

// Returns true for the events it handles and false for the rest, such as axis moves and the
// release of ordinary keys. A modifier pressed alone is not reported, since it may be the start of
// a combination; its release is reported instead, with "0" as the last argument where presses send
// "1".
bool GuiInputCtrl::onInputEvent(const InputEvent &event)
{
  if (event.action == InputAction::Make) {
    const bool reported = (event.objectType == InputObject::Key && !isModifierKey(event.objectInstance)) ||
                          event.objectType == InputObject::Button || event.objectType == c_povObject;
    if (!reported)
      return false;
    char device[32];
    // A press from a device without a name is not reported and counts as unhandled.
    if (!ActionMap::getDeviceName(event.deviceType, event.deviceInstance, device))
      return false;
    char text[256];
    ActionMap::buildEventString(event, text, sizeof(text));
    scriptCallback(4, "onInputEvent", device, text, "1");
    return true;
  }
  if (event.action == InputAction::Break && event.objectType == InputObject::Key &&
      isModifierKey(event.objectInstance)) {
    char name[64];
    if (ActionMap::getKeyString(event.objectInstance, name))
      scriptCallback(4, "onInputEvent", "keyboard", name, "0");
    // The release of a modifier counts as handled even when no name was found and no callback ran.
    return true;
  }
  return false;
}

// ---- GuiMouseEventCtrl -----------------------------------------------------------------------

void GuiMouseEventCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("lockMouse", TypeBool, Offset(mLockMouse, GuiMouseEventCtrl));
  // Publishes the modifier bits as script variables. The entries without a side are the sum of
  // both sides, so SHIFT is 1 + 2 = 3 and a bitwise test against it matches either key.
  const struct {
    const char *name;
    S32 value;
  } modifiers[] = {{"$EventModifier::LSHIFT", 1}, {"$EventModifier::RSHIFT", 2}, {"$EventModifier::SHIFT", 3},
                   {"$EventModifier::LCTRL", 4},  {"$EventModifier::RCTRL", 8},  {"$EventModifier::CTRL", 12},
                   {"$EventModifier::LALT", 16},  {"$EventModifier::RALT", 32},  {"$EventModifier::ALT", 48}};
  for (const auto &m : modifiers)
    Con::setIntVariable(m.name, m.value);
}

// Scripts receive each value as text: the modifier bits as a decimal number, the point as "x y",
// for example "120 45", and the click count.
void GuiMouseEventCtrl::sendEvent(const char *name, const GuiEvent &event)
{
  char modifier[32], point[32], clicks[32];
  dSprintf(modifier, sizeof(modifier), "%d", S32(event.modifier));
  dSprintf(point, sizeof(point), "%d %d", event.mousePoint.x, event.mousePoint.y);
  dSprintf(clicks, sizeof(clicks), "%d", S32(event.mouseClickCount));
  scriptCallback(4, name, modifier, point, clicks);
}

void GuiMouseEventCtrl::onMouseDown(const GuiEvent &event)
{
  // Locking on the press keeps the drag and the release coming to this control after the pointer
  // has left it. The lock is in place before the script hears of the press.
  if (mLockMouse)
    mouseLock();
  sendEvent("onMouseDown", event);
}

void GuiMouseEventCtrl::onMouseUp(const GuiEvent &event)
{
  // The lock is released before the callback, so the script runs with the mouse free.
  if (mLockMouse)
    mouseUnlock();
  sendEvent("onMouseUp", event);
}

void GuiMouseEventCtrl::onMouseMove(const GuiEvent &event) { sendEvent("onMouseMove", event); }
void GuiMouseEventCtrl::onMouseDragged(const GuiEvent &event) { sendEvent("onMouseDragged", event); }
void GuiMouseEventCtrl::onMouseEnter(const GuiEvent &event) { sendEvent("onMouseEnter", event); }
void GuiMouseEventCtrl::onMouseLeave(const GuiEvent &event) { sendEvent("onMouseLeave", event); }

void GuiMouseEventCtrl::onRightMouseDown(const GuiEvent &event)
{
  if (mLockMouse)
    mouseLock();
  sendEvent("onRightMouseDown", event);
}

void GuiMouseEventCtrl::onRightMouseUp(const GuiEvent &event)
{
  if (mLockMouse)
    mouseUnlock();
  sendEvent("onRightMouseUp", event);
}

void GuiMouseEventCtrl::onRightMouseDragged(const GuiEvent &event) { sendEvent("onRightMouseDragged", event); }

// ---- GuiBubbleTextCtrl -----------------------------------------------------------------------

GuiBubbleTextCtrl::~GuiBubbleTextCtrl() = default;

// Undoes what onMouseDown built. The open flag is cleared first, so a nested call returns at once.
void GuiBubbleTextCtrl::closePopup()
{
  if (!mPopupOpen)
    return;
  mPopupOpen = false;
  mouseUnlock();
  if (GuiCanvas *canvas = Canvas)
    if (mDlg && mDlg->getParent() == canvas)
      canvas->popDialog(mDlg);
  // Each control is detached from its parent before it is deleted, from the text outwards, so that
  // no parent still holds a deleted child.
  if (mDlg && mPopup)
    mDlg->removeObject(mPopup);
  if (mPopup && mMLText)
    mPopup->removeObject(mMLText);
  if (mMLText)
    mMLText->deleteObject();
  if (mPopup)
    mPopup->deleteObject();
  if (mDlg)
    mDlg->deleteObject();
  // Cleared pointers make getPopupFrame and getPopupText return null while no bubble is open.
  mMLText = mPopup = mDlg = nullptr;
}

// A label that goes closes its bubble: an open layer would otherwise stay
// on the canvas with nothing to close it.
void GuiBubbleTextCtrl::onRemove()
{
  // Closing comes before the parent's removal, while the label can still unlock the mouse.
  closePopup();
  Parent::onRemove();
}

// Works as a toggle: the first click builds the bubble from three nested controls, a full-screen
// dialog, a frame and the text, and the next click takes them down again.
void GuiBubbleTextCtrl::onMouseDown(const GuiEvent &event)
{
  if (mPopupOpen) {
    closePopup();
    return;
  }
  auto field = [](SimObject *object, const char *name, const char *value) {
    object->setDataField(StringTable->insert(name), nullptr, value);
  };
  mDlg = new GuiControl;
  field(mDlg, "profile", "GuiModelessDialogProfile");
  field(mDlg, "horizSizing", "width");
  field(mDlg, "vertSizing", "height");
  field(mDlg, "extent", "1024 768");
  mPopup = new GuiControl;
  field(mPopup, "profile", "GuiBubblePopupProfile");
  // The rich-text control when the build has it, else a plain label.
  ConsoleObject *made = AbstractClassRep::createByName("GuiMLTextCtrl");
  // The cast gives null both when nothing was created and when the object is no GuiControl.
  // Deleting made is harmless in the first case and frees the object in the second.
  mMLText = dynamic_cast<GuiControl *>(made);
  if (!mMLText) {
    delete made;
    mMLText = new GuiTextCtrl;
  }
  field(mMLText, "profile", "GuiBubbleTextProfile");
  field(mMLText, "position", "2 2");
  field(mMLText, "extent", "296 51");
  // The profiles and extents are set before registration, the text after it.
  mMLText->registerObject();
  mPopup->registerObject();
  mDlg->registerObject();
  field(mMLText, "text", getWholeText());
  mPopup->addObject(mMLText);
  mDlg->addObject(mPopup);
  // The frame's corner goes to the click point. Its 300 x 55 leaves 2 pixels on every side of the
  // text: 2 + 296 + 2 and 2 + 51 + 2.
  mPopup->resize(event.mousePoint, Point2I(300, 55));
  if (GuiCanvas *canvas = getRoot())
    canvas->pushDialog(mDlg, 0);
  // The dialog now lies above the label, so without the lock the next click would not reach this
  // method to close the bubble.
  mouseLock();
  mPopupOpen = true;
}
