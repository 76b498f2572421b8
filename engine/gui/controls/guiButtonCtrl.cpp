// The looks of the button family: push button, check box, radio button and
// border button.
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "gui/controls/guiButtonBaseCtrl.h"
#include "gui/core/guiDefaultControlRender.h"

// Draws the push button, check box, radio button and border button from the pressed, mouse-over
// and on flags kept by GuiButtonBaseCtrl. Waking builds the profile's bitmap pieces, and each
// render then chooses between bitmaps and plainer drawing by how many pieces were found. The check
// box also has an optional third, inactive state, which its mouse handlers, onAction and script
// value treat as part of the click cycle. The radio button reuses all of the check box code and
// differs in its button type.
IMPLEMENT_CONOBJECT(GuiButtonCtrl);
IMPLEMENT_CONOBJECT(GuiCheckBoxCtrl);
IMPLEMENT_CONOBJECT(GuiRadioCtrl);
IMPLEMENT_CONOBJECT(GuiBorderButtonCtrl);

// ---- GuiButtonCtrl ----------------------------------------------------------------------

GuiButtonCtrl::GuiButtonCtrl()
{
  mBounds.extent.set(140, 30);
  mButtonText = emptyStringEntry();
}

bool GuiButtonCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  // Four states of nine pieces.
  mUsesBitmapArray = mProfile && mProfile->constructBitmapArray() > 35;
  return true;
}

// The order of the tests sets the priority: a button that is both hovered and pressed draws state
// 3, not 2.
S32 GuiButtonCtrl::bitmapState() const
{
  if (mMouseOver)
    return 3;
  if (mDepressed || mStateOn)
    return 2;
  return mActive ? 1 : 4;
}

void GuiButtonCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (!mProfile)
    return;
  const ColorI &fontColor = !mActive ? mProfile->fontColorNA() : (mMouseOver ? mProfile->fontColorHL() : mProfile->fontColor());
  const RectI bounds(offset, mBounds.extent);
  if (mUsesBitmapArray)
    renderSizableBitmapBordersFilled(bounds, bitmapState(), mProfile);
  else if (mProfile->mBorder)
    renderFilledBorder(bounds, mDepressed || mStateOn ? mProfile->mBorderColorHL : mProfile->mBorderColor,
                       mDepressed || mStateOn ? mProfile->mFillColorHL : mProfile->mFillColor);
  dglSetBitmapModulation(fontColor.toColorF());
  // Only a held press shifts the caption by one pixel; a toggle that is merely on keeps it in
  // place.
  const Point2I textAt = mDepressed ? offset + Point2I(1, 1) : offset;
  renderJustifiedText(mProfile, textAt, mBounds.extent, mButtonText);
  renderChildControls(offset, updateRect);
}

// ---- GuiCheckBoxCtrl --------------------------------------------------------------------

GuiCheckBoxCtrl::GuiCheckBoxCtrl()
{
  mBounds.extent.set(140, 30);
  mButtonType = ToggleButton;
  mStateOn = false;
}

void GuiCheckBoxCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("useInactiveState", TypeBool, Offset(mUseInactiveState, GuiCheckBoxCtrl));
}

bool GuiCheckBoxCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  if (mProfile)
    mProfile->constructBitmapArray();
  return true;
}

void GuiCheckBoxCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (!mProfile)
    return;
  const ColorI &fontColor = mMouseOver ? mProfile->fontColorHL() : mProfile->fontColor();
  // Resets the tint, so the check bitmap does not take the colour of whatever text was drawn
  // before it.
  dglClearBitmapModulation();
  S32 textX = offset.x + mIndent;
  const Vector<RectI> &rects = mProfile->mBitmapArrayRects;
  if (rects.size() >= 4) {
    // Piece 0 is off, 1 is on, 2 is pressed while off and 3 is pressed while on. An inactive box
    // shares piece 2 whatever its on state, so four pieces are enough.
    const S32 index = !mActive ? 2 : (mStateOn ? 1 : 0) + (mDepressed ? 2 : 0);
    // Centres the box by the height of piece 0: a 14 pixel piece in a control 30 high starts 8
    // pixels down.
    const S32 y = offset.y + (mBounds.extent.y - rects[0].extent.y) / 2;
    dglDrawBitmapRegion(mProfile->mTextureHandle, Point2I(offset.x + mIndent, y), rects[U32(index)]);
    textX = offset.x + mIndent + rects[0].extent.x + 2;
  }
  if (mButtonText && *mButtonText) {
    dglSetBitmapModulation(fontColor.toColorF());
    // The text width is cut by the control's height, not by the bitmap's width: 140 by 30 leaves
    // 110 pixels.
    renderJustifiedText(mProfile, Point2I(textX, offset.y), Point2I(mBounds.extent.x - mBounds.extent.y, mBounds.extent.y),
                        mButtonText);
  }
  renderChildControls(offset, updateRect);
}

const char *GuiCheckBoxCtrl::getScriptValue()
{
  if (mUseInactiveState && !mActive)
    return "-1";
  return Parent::getScriptValue();
}

void GuiCheckBoxCtrl::onMouseDown(const GuiEvent &event)
{
  if (!mUseInactiveState) {
    Parent::onMouseDown(event);
    return;
  }
  // Calls press() directly because the box must accept clicks while inactive; otherwise the cycle
  // in onAction could never leave that state.
  press();
}

void GuiCheckBoxCtrl::onMouseUp(const GuiEvent &event)
{
  if (!mUseInactiveState) {
    Parent::onMouseUp(event);
    return;
  }
  release();
}

void GuiCheckBoxCtrl::onAction()
{
  if (!mUseInactiveState) {
    Parent::onAction();
    return;
  }
  if (mButtonType == ToggleButton) {
    // Inactive, then on, then off, then inactive again.
    if (!mActive) {
      mActive = true;
      mStateOn = true;
    } else if (mStateOn) {
      mStateOn = false;
    } else {
      mActive = false;
    }
    // The variable is set before the command runs, so a script sees the new state. Off and
    // inactive both store "0"; getScriptValue tells them apart with "-1".
    setVariable(mStateOn ? "1" : "0");
    if (mConsoleCommand && *mConsoleCommand) {
      Con::setVariable("$ThisControl", getIdText());
      scriptCommand(mConsoleCommand);
    }
  }
  setUpdate();
  if (hasMethod("onClick"))
    scriptCallback(1, "onClick");
}

void GuiCheckBoxCtrl::setStateFromText(const char *text)
{
  if (!dStricmp(text, "true") || !dStricmp(text, "false")) {
    if (mUseInactiveState)
      setActive(true);
    setStateOn(!dStricmp(text, "true"));
    return;
  }
  // Text that is not a number reads as 0 and so means off.
  const S32 n = dAtoi(text);
  if (!mUseInactiveState) {
    setStateOn(n != 0);
    return;
  }
  // With the third state in use, -1 gives inactive and off, 0 active and off, 1 active and on.
  setActive(n >= 0);
  setStateOn(n > 0);
}

ConsoleMethod(GuiCheckBoxCtrl, setStateOn, void, 3, 3, "") { object->setStateFromText(argv[2]); }

// ---- GuiRadioCtrl ------------------------------------------------------------------------

GuiRadioCtrl::GuiRadioCtrl() { mButtonType = RadioButton; }

// ---- GuiBorderButtonCtrl -------------------------------------------------------------------

void GuiBorderButtonCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (mActive && mProfile) {
    // The hover frame is inset by two pixels and the pressed frames by none and one, so together
    // they form one border three pixels thick.
    if (mMouseOver)
      dglDrawRect(RectI(offset + Point2I(2, 2), mBounds.extent - Point2I(4, 4)), mProfile->fontColorHL());
    if (mStateOn || mDepressed) {
      dglDrawRect(RectI(offset, mBounds.extent), mProfile->fontColorHL());
      dglDrawRect(RectI(offset + Point2I(1, 1), mBounds.extent - Point2I(2, 2)), mProfile->fontColorHL());
    }
  }
  renderChildControls(offset, updateRect);
}
