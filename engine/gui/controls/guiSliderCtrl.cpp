// The slider and the progress bar.
#include "gui/controls/guiSliderCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/core/guiDefaultControlRender.h"
#include "console/core/mathTypes.h"

// Turns mouse positions into a number within a range, and numbers into a thumb position or a
// filled bar. In the slider, mouse input goes through valueAt, and through snap when Shift is
// held, into updateThumb, which limits the value, places the thumb, writes the bound variable and
// may run the alternate command. Waking, resizing and script calls use updateThumb too, so mValue
// and mThumb stay in step. The progress bar instead polls its variable before rendering and
// redraws when the limited value changes.
IMPLEMENT_CONOBJECT(GuiSliderCtrl);
IMPLEMENT_CONOBJECT(GuiProgressCtrl);

namespace {
// Not a number takes 0.
F32 clamp01(F32 v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); }
} // namespace

GuiSliderCtrl::GuiSliderCtrl() { mActive = true; }

void GuiSliderCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Slider");
  addField("range", TypePoint2F, Offset(mRange, GuiSliderCtrl));
  addField("ticks", TypeS32, Offset(mTicks, GuiSliderCtrl));
  addField("value", TypeF32, Offset(mValue, GuiSliderCtrl));
  endGroup("Slider");
}

// Callers may pass any number, since the limiting is done here. quiet holds back only the
// alternate command; the variable is written and a redraw requested either way.
void GuiSliderCtrl::updateThumb(F32 value, bool quiet)
{
  mValue = value;
  // Not a number takes the low end.
  if (!(mValue >= mRange.x))
    mValue = mRange.x;
  if (mValue > mRange.y)
    mValue = mRange.y;
  const Point2I &ext = getExtent();
  // With the default sizes w is the width less (10 + 8) / 2 = 9. A 209 wide slider at half its
  // range thus centres the thumb at 100 and puts its left edge at 96.
  const S32 w = ext.x - (mShiftExtent + mThumbSize.x) / 2;
  const F32 span = mRange.y - mRange.x;
  // A range whose ends are equal would divide by zero, so the thumb goes to the low end.
  const F32 fraction = span != 0.0f ? (mValue - mRange.x) / span : 0.0f;
  if (ext.x >= ext.y) {
    const S32 mx = S32(fraction * F32(w));
    const S32 my = mDisplayValue ? mThumbSize.y / 2 : ext.y / 2;
    mThumb.set(mx - mThumbSize.x / 2, my - mThumbSize.y / 2, mThumbSize.x, mThumbSize.y);
  } else {
    const S32 my = S32(fraction * F32(ext.y));
    // A vertical slider lays the thumb on its side by swapping its width and height.
    mThumb.set(w / 2 - mThumbSize.y / 2, my - mThumbSize.x / 2, mThumbSize.y, mThumbSize.x);
  }
  setFloatVariable(mValue);
  setUpdate();
  if (!quiet && mAltConsoleCommand && *mAltConsoleCommand) {
    Con::setVariable("$ThisControl", getIdText());
    scriptCommand(mAltConsoleCommand);
  }
}

F32 GuiSliderCtrl::valueAt(const Point2I &globalPoint) const
{
  const Point2I p = globalToLocalCoord(globalPoint);
  const Point2I &ext = getExtent();
  F32 fraction;
  // The horizontal rail starts mShiftPoint in and is mShiftExtent shorter than the control: at
  // width 210, x 105 gives (105 - 5) / 200 = 0.5. Points beyond the rail give values outside the
  // range, which the callers or updateThumb limit.
  if (ext.x >= ext.y)
    fraction = F32(p.x - mShiftPoint) / F32(ext.x - mShiftExtent);
  else
    fraction = F32(p.y) / F32(ext.y);
  return mRange.x + fraction * (mRange.y - mRange.x);
}

F32 GuiSliderCtrl::snap(F32 value) const
{
  if (U32(mTicks) <= 2)
    return value;
  // The ticks split the range into mTicks + 1 steps. With 10 ticks over 0 to 1 a step is 1/11, so
  // 0.4 is 4.4 steps and becomes 4/11, about 0.364. Adding 0.5 and cutting off rounds properly
  // only at or above the low end, which is why onMouseDragged limits the value first.
  const F32 step = (mRange.y - mRange.x) / F32(mTicks + 1);
  return mRange.x + step * F32(S32((value - mRange.x) / step + 0.5f));
}

void GuiSliderCtrl::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  Parent::resize(newPosition, newExtent);
  // The thumb is kept in pixels, so a new size needs a new position. This call is not quiet, so
  // resizing can run the alternate command.
  updateThumb(mValue, false);
}

void GuiSliderCtrl::setScriptValue(const char *value) { updateThumb(dAtof(value), false); }

bool GuiSliderCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  GFont *font = mProfile ? static_cast<GFont *>(mProfile->mFont) : nullptr;
  // The value is shown only if the height has room for text and thumb: a font 16 high needs 16 +
  // 20 - 4 = 32. This comes before updateThumb, which uses the flag to place the thumb vertically.
  mDisplayValue = font && getExtent().y >= S32(font->getHeight()) + mThumbSize.y - 4;
  updateThumb(mValue, true);
  // Drawing from bitmaps needs five pieces: left end, middle, right end, thumb and thumb under the
  // mouse. With fewer, onRender draws lines and a box.
  mUsesBitmapArray = mProfile && mProfile->constructBitmapArray() >= 5;
  return true;
}

void GuiSliderCtrl::onMouseDown(const GuiEvent &event)
{
  if (!mActive || !mAwake || !mVisible)
    return;
  // The lock keeps the drag coming to this control when the mouse leaves it; onMouseUp releases
  // it.
  mouseLock();
  setFirstResponderSelf();
  mDepressed = true;
  updateThumb(valueAt(event.mousePoint), false);
  AudioProfile *sound = mProfile ? mProfile->mSoundButtonDown : nullptr;
  scriptCallback(1, "onMouseDown");
  playGuiSound(sound);
}

void GuiSliderCtrl::onMouseDragged(const GuiEvent &event)
{
  if (!mActive || !mAwake || !mVisible)
    return;
  F32 value = valueAt(event.mousePoint);
  value = value < mRange.x ? mRange.x : (value > mRange.y ? mRange.y : value);
  if (event.modifier & (InputModifier::LShift | InputModifier::RShift))
    value = snap(value);
  // The callback runs before the value changes, so a script that calls getValue in it still reads
  // the previous value.
  scriptCallback(1, "onMouseDragged");
  updateThumb(value, false);
}

void GuiSliderCtrl::onMouseUp(const GuiEvent &)
{
  if (!mActive || !mAwake || !mVisible)
    return;
  mDepressed = false;
  mouseUnlock();
  // Taken first: the command may delete the control (profiles stay).
  AudioProfile *sound = mProfile ? mProfile->mSoundButtonDown : nullptr;
  if (mConsoleCommand && *mConsoleCommand) {
    Con::setVariable("$ThisControl", getIdText());
    scriptCommand(mConsoleCommand);
  }
  playGuiSound(sound);
}

void GuiSliderCtrl::onMouseEnter(const GuiEvent &)
{
  setUpdate();
  // Coming back during a drag presses the thumb again and plays no sound; the over sound is for a
  // fresh entry on an active control.
  if (isMouseLocked())
    mDepressed = true;
  else if (mActive)
    playGuiSound(mProfile ? mProfile->mSoundButtonOver : nullptr);
  mMouseOver = true;
}

void GuiSliderCtrl::onMouseLeave(const GuiEvent &)
{
  setUpdate();
  if (isMouseLocked())
    mDepressed = false;
  mMouseOver = false;
}

void GuiSliderCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (!mProfile)
    return;
  const Point2I &ext = getExtent();
  const S32 x0 = offset.x + mShiftPoint;
  if (mUsesBitmapArray) {
    const Vector<RectI> &B = mProfile->mBitmapArrayRects;
    const TextureHandle &t = mProfile->mTextureHandle;
    dglClearBitmapModulation();
    const S32 yr = offset.y + ext.y / 4;
    dglDrawBitmapRegion(t, Point2I(offset.x, yr), B[0]);
    dglDrawBitmapRegion(t, Point2I(offset.x + ext.x - B[2].extent.x, yr), B[2]);
    // The middle piece is stretched between the two ends and sampled without its first and last
    // pixel columns.
    dglDrawBitmapStretchRegion(t, RectI(offset.x + B[0].extent.x, yr, ext.x - B[2].extent.x - B[0].extent.x, B[1].extent.y),
                               RectI(B[1].point.x + 1, B[1].point.y, B[1].extent.x - 2, B[1].extent.y));
    dglDrawBitmapRegion(t, Point2I(x0 + mThumb.point.x, offset.y), mMouseOver ? B[4] : B[3]);
  } else {
    const ColorI &color = mProfile->fontColor();
    if (ext.x >= ext.y) {
      const S32 ym = offset.y + (mDisplayValue ? mThumbSize.y / 2 : ext.y / 2);
      dglDrawLine(x0, ym, x0 + ext.x - mShiftExtent, ym, color);
      // Both ends get a mark as well, so 10 ticks draw 12 marks.
      for (S32 i = 0; i <= mTicks + 1; i++) {
        const S32 x = x0 + S32(F32(ext.x - mShiftExtent - 1) / F32(mTicks + 1) * F32(i));
        dglDrawLine(x, ym - mShiftPoint, x, ym + mShiftPoint, color);
      }
    } else {
      const S32 xm = x0 + (ext.x - mShiftExtent) / 2;
      dglDrawLine(xm, offset.y, xm, offset.y + ext.y, color);
      for (S32 i = 0; i <= mTicks + 1; i++) {
        const S32 y = offset.y + S32(F32(ext.y - 1) / F32(mTicks + 1) * F32(i));
        dglDrawLine(xm - mShiftPoint, y, xm + mShiftPoint, y, color);
      }
      mDisplayValue = false;
    }
    renderRaisedBox(RectI(mThumb.point + Point2I(x0, offset.y), mThumb.extent), mProfile);
  }
  GFont *font = mProfile->mFont;
  if (mDisplayValue && font) {
    char text[32];
    dSprintf(text, sizeof(text), "%0.3f", mValue);
    const S32 tw = S32(font->getStrWidth(text));
    const RectI thumb(mThumb.point + Point2I(x0, offset.y), mThumb.extent);
    S32 tx = thumb.point.x + S32(F32(thumb.extent.x) * 0.5f) - tw / 2;
    // The right limit is applied before the left one, so text wider than the control starts at its
    // left edge.
    if (tx > offset.x + ext.x - tw)
      tx = offset.x + ext.x - tw;
    if (tx < offset.x)
      tx = offset.x;
    dglSetBitmapModulation(mProfile->fontColor().toColorF());
    dglDrawText(font, Point2I(tx, thumb.point.y + thumb.extent.y - 2), text, mProfile->mFontColors);
  }
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiSliderCtrl, getValue, F32, 2, 2, "") { return object->getValue(); }
// Quiet, so a script may set the value from the alternate command without running that command
// again.
ConsoleMethod(GuiSliderCtrl, setValue, void, 3, 3, "") { object->updateThumb(dAtof(argv[2]), true); }

// ---- GuiProgressCtrl ------------------------------------------------------------------------

void GuiProgressCtrl::setScriptValue(const char *value)
{
  mProgress = clamp01(value ? dAtof(value) : 0.0f);
  setUpdate();
}

const char *GuiProgressCtrl::getScriptValue()
{
  char *buffer = Con::getReturnBuffer(64);
  dSprintf(buffer, 64, "%g", mProgress);
  return buffer;
}

void GuiProgressCtrl::onPreRender()
{
  // The parent's version would copy the variable into the text. This one replaces it, so the
  // number moves the bar and leaves the label alone.
  const char *value = getVariable();
  if (!value)
    return;
  const F32 progress = clamp01(dAtof(value));
  if (progress != mProgress) {
    mProgress = progress;
    setUpdate();
  }
}

void GuiProgressCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (mProfile) {
    // The width is cut to whole pixels, so 0.5 of 101 fills 50. The parent draws last to keep the
    // text above the bar.
    const S32 w = filledWidth(getExtent().x, mProgress);
    if (w > 0)
      dglDrawRectFill(RectI(offset, Point2I(w, getExtent().y)), mProfile->mFillColor);
    if (mProfile->mBorder)
      dglDrawRect(RectI(offset, getExtent()), mProfile->mBorderColor);
  }
  Parent::onRender(offset, updateRect);
}
