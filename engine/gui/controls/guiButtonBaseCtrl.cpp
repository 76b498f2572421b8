// GuiButtonBaseCtrl: input, states, radio groups and the caption.
#include "gui/controls/guiButtonBaseCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"

// Turns mouse, accelerator and script input into button actions. The handlers keep mDepressed and
// mMouseOver for drawing, and a completed click reaches onAction, which updates mStateOn by button
// type before it calls the script and the parent. Radio buttons keep one choice per group by
// sending the group number to their siblings, which onMessage answers. A press locks the mouse,
// and the release must follow to unlock it.
IMPLEMENT_CONOBJECT(GuiButtonBaseCtrl);

namespace {
const EnumTable::Enums gButtonTypeEnums[] = {
    {GuiButtonBaseCtrl::PushButton, "PushButton"},
    {GuiButtonBaseCtrl::ToggleButton, "ToggleButton"},
    {GuiButtonBaseCtrl::RadioButton, "RadioButton"},
};
// The count must match the rows of the array above.
const EnumTable gButtonTypeTable(3, gButtonTypeEnums);

bool plainActivationKey(const GuiEvent &event)
{
  return (event.keyCode == KeyCode::Return || event.keyCode == KeyCode::Space) && event.modifier == 0;
}
} // namespace

GuiButtonBaseCtrl::GuiButtonBaseCtrl()
    : mButtonText(StringTable->insert("Button", true)), mButtonTextID(emptyStringEntry())
{
  mActive = true;
}

void GuiButtonBaseCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Misc");
  addField("text", TypeCaseString, Offset(mButtonText, GuiButtonBaseCtrl));
  addField("textID", TypeString, Offset(mButtonTextID, GuiButtonBaseCtrl));
  addField("groupNum", TypeS32, Offset(mRadioGroup, GuiButtonBaseCtrl));
  addField("buttonType", TypeEnum, Offset(mButtonType, GuiButtonBaseCtrl), 1, &gButtonTypeTable);
  endGroup("Misc");
}

bool GuiButtonBaseCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  // The console variable decides the state on waking, so it overrides what the button held before.
  if (mConsoleVariable && *mConsoleVariable)
    mStateOn = dAtob(Con::getVariable(mConsoleVariable));
  if (mButtonTextID && *mButtonTextID)
    setTextID(mButtonTextID);
  return true;
}

void GuiButtonBaseCtrl::setText(const char *text) { mButtonText = StringTable->insert(text, true); }

// The argument names a console variable that holds the number of the text, not the number itself.
// If the variable holds "12", entry 12 of the language table becomes the caption. A missing or
// empty variable, or -1, changes nothing; a missing table entry keeps the old caption.
void GuiButtonBaseCtrl::setTextID(const char *name)
{
  const char *value = Con::getVariable(name);
  const S32 id = value && *value ? dAtoi(value) : -1;
  if (id == -1)
    return;
  mButtonTextID = StringTable->insert(name);
  char idText[16];
  dSprintf(idText, sizeof(idText), "%d", id);
  if (const char *text = getLangTableString(idText))
    mButtonText = StringTable->insert(text, true);
}

void GuiButtonBaseCtrl::press()
{
  if (mProfile && mProfile->mCanKeyFocus)
    setFirstResponderSelf();
  playGuiSound(mProfile ? mProfile->mSoundButtonDown : nullptr);
  // The lock lets onMouseEnter and onMouseLeave tell a drag that began on this button from a plain
  // hover.
  mouseLock();
  mDepressed = true;
  setUpdate();
}

void GuiButtonBaseCtrl::release()
{
  mouseUnlock();
  setUpdate();
  // Dragging off the button clears mDepressed in onMouseLeave, so letting go outside cancels the
  // click; dragging back before letting go restores it.
  if (mDepressed)
    onAction();
  mDepressed = false;
}

void GuiButtonBaseCtrl::onMouseDown(const GuiEvent &)
{
  if (mActive)
    press();
}

void GuiButtonBaseCtrl::onMouseUp(const GuiEvent &)
{
  if (mActive)
    release();
}

void GuiButtonBaseCtrl::onMouseEnter(const GuiEvent &)
{
  setUpdate();
  if (isMouseLocked()) {
    mDepressed = true;
    mMouseOver = true;
    return;
  }
  if (mActive)
    playGuiSound(mProfile ? mProfile->mSoundButtonOver : nullptr);
  mMouseOver = true;
}

void GuiButtonBaseCtrl::onMouseLeave(const GuiEvent &)
{
  setUpdate();
  if (isMouseLocked())
    mDepressed = false;
  mMouseOver = false;
}

void GuiButtonBaseCtrl::onRightMouseUp(const GuiEvent &)
{
  scriptCallback(1, "onRightClick");
}

void GuiButtonBaseCtrl::acceleratorKeyPress(U32)
{
  if (!mActive)
    return;
  mDepressed = true;
  if (mProfile && mProfile->mTabable)
    setFirstResponderSelf();
}

void GuiButtonBaseCtrl::acceleratorKeyRelease(U32)
{
  if (!mActive)
    return;
  if (mDepressed) {
    // Cleared before the action, so the script already sees the button released.
    mDepressed = false;
    onAction();
  }
  setUpdate();
}

bool GuiButtonBaseCtrl::onKeyDown(const GuiEvent &event)
{
  // An inactive button consumes the key instead of passing it to the parent class.
  if (!mActive)
    return true;
  if (plainActivationKey(event)) {
    playGuiSound(mProfile ? mProfile->mSoundButtonDown : nullptr);
    return true;
  }
  return Parent::onKeyDown(event);
}

bool GuiButtonBaseCtrl::onKeyUp(const GuiEvent &event)
{
  if (!mActive)
    return true;
  if (mDepressed && plainActivationKey(event)) {
    onAction();
    return true;
  }
  return Parent::onKeyUp(event);
}

// The state changes first, so the onClick script and the command that follows read the new value.
// Only a toggle writes its console variable here.
void GuiButtonBaseCtrl::onAction()
{
  if (!mActive)
    return;
  if (mButtonType == ToggleButton) {
    mStateOn = !mStateOn;
    setVariable(mStateOn ? "1" : "0");
    // The command runs once, below, with every other button's.
  } else if (mButtonType == RadioButton) {
    mStateOn = true;
    messageSiblings(mRadioGroup);
  }
  setUpdate();
  if (hasMethod("onClick"))
    scriptCallback(1, "onClick");
  Parent::onAction();
}

void GuiButtonBaseCtrl::onMessage(GuiControl *sender, S32 msg)
{
  Parent::onMessage(sender, msg);
  // The message is a group number. If the second of three radio buttons in group 2 sends 2, the
  // other two see a different sender and switch off.
  if (mRadioGroup == msg && mButtonType == RadioButton) {
    setUpdate();
    mStateOn = sender == this;
  }
}

void GuiButtonBaseCtrl::setStateOn(bool on)
{
  if (!mActive)
    return;
  if (mButtonType == ToggleButton) {
    mStateOn = on;
  } else if (mButtonType == RadioButton) {
    messageSiblings(mRadioGroup);
    // Set after the message, so the caller's value has the last word: passing false leaves the
    // whole group off. No script or command runs, unlike in onAction.
    mStateOn = on;
  }
  setUpdate();
}

const char *GuiButtonBaseCtrl::getScriptValue() { return mStateOn ? "1" : "0"; }

// Works on inactive buttons and on any type, and does not message the radio group, so siblings
// keep their state.
void GuiButtonBaseCtrl::setScriptValue(const char *value)
{
  mStateOn = dAtob(value);
  setVariable(mStateOn ? "1" : "0");
  setUpdate();
}

// Goes straight to the action without sound, focus or mouse lock; an inactive button still ignores
// it.
ConsoleMethod(GuiButtonBaseCtrl, performClick, void, 2, 2, "") { object->onAction(); }

ConsoleMethod(GuiButtonBaseCtrl, select, void, 2, 2, "")
{
  // Plays a whole click in the order the handlers rely on: the press sets mDepressed, without
  // which the release would not act. The blank event suffices because these handlers ignore its
  // contents.
  GuiEvent event;
  object->onMouseEnter(event);
  object->onMouseDown(event);
  object->onMouseUp(event);
  object->onMouseLeave(event);
}

ConsoleMethod(GuiButtonBaseCtrl, setText, void, 3, 3, "") { object->setText(argv[2]); }
ConsoleMethod(GuiButtonBaseCtrl, setTextID, void, 3, 3, "") { object->setTextID(argv[2]); }
ConsoleMethod(GuiButtonBaseCtrl, getText, const char *, 2, 2, "") { return object->getText(); }
ConsoleMethod(GuiButtonBaseCtrl, setStateOn, void, 3, 3, "") { object->setStateOn(dAtob(argv[2])); }
