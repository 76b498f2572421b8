/*
 * Draws HUD items that show a text, an image with a text over it, or a state object that paints
 * itself into the item's rectangle. The item's state number picks the string or object to draw,
 * and the text over an image keeps a state number of its own, moved by the mouse handlers and
 * field validators. Text colour is worked out through dgl's global bitmap modulation: the
 * profile's font colour for the state is combined with the item's colour and the modulation
 * already in force. State objects are held as raw pointers, so their slots depend on a type check
 * at assignment and on delete notifications.
 */
#include "game/HUD/kvHudText.h"

#include <algorithm>

#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "game/HUD/kvHudStates.h"
#include "game/Economy/kvResource.h"
#include "game/Economy/kvResourceCap.h"
#include "game/Economy/resourceTypes.h"
#include "game/ObjectSystem/objectMan.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/core/guiTypes.h"
#include "console/core/mathTypes.h"
#include "platform/platformWindow.h"

namespace KVG {

namespace {
ColorF Clamped(const ColorF &c)
{
  auto k = [](F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
  return ColorF(k(c.red), k(c.green), k(c.blue), k(c.alpha));
}

ColorF Times(const ColorF &a, const ColorF &b)
{
  return ColorF(a.red * b.red, a.green * b.green, a.blue * b.blue, a.alpha * b.alpha);
}

// The smaller of the two scales keeps the text within the control on both axes: scales of 1.5 and
// 1.2 give 1.2.
F32 ProfileTextScale(const GuiControl *control)
{
  return std::min(Platform::getTextScaleX(control), Platform::getTextScaleY(control));
}

GFont *FontOf(GuiControlProfile *profile) { return profile ? static_cast<GFont *>(profile->mFont) : nullptr; }
} // namespace

// White without a profile. A state other than down, focus or disabled takes the normal font
// colour. Channels go from 0-255 to 0-1, so 51 becomes 0.2.
ColorF StateFontColor(GuiControlProfile *profile, S32 state)
{
  if (!profile)
    return ColorF(1, 1, 1, 1);
  ColorI c;
  switch (state) {
  case KVItemBase::StateDown: c = profile->fontColorSEL(); break;
  case KVItemBase::StateFocus: c = profile->fontColorHL(); break;
  case KVItemBase::StateDisabled: c = profile->fontColorNA(); break;
  default: c = profile->fontColor(); break;
  }
  return ColorF(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
}

// ---- KVText -----------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVText);

void KVText::initPersistFields()
{
  addField("stateUp", TypeCaseString, Offset(mSlots[0], KVText));
  addField("stateDown", TypeCaseString, Offset(mSlots[1], KVText));
  addField("stateFocus", TypeCaseString, Offset(mSlots[2], KVText));
  addField("stateDisabled", TypeCaseString, Offset(mSlots[3], KVText));
  addField("textIndent", TypePoint2I, Offset(mTextIndent, KVText));
  addField("textVerticalCenter", TypeBool, Offset(mTextVerticalCenter, KVText));
  InitItemFields();
}

// An empty string counts as no text here, so a state with "" is reported as unavailable just like
// a null slot.
bool KVText::SlotAvailable(S32 state) const
{
  const char *text = GetText(state);
  return text && *text;
}

S32 KVText::GetUpTextWidth()
{
  GuiControlProfile *profile = mProfile.getObject();
  const char *text = GetText(StateUp);
  return profile && text ? getTextWidth(profile, text) : 0;
}

S32 KVText::GetTextHeight()
{
  const char *text = GetText(StateUp);
  return measureWrappedText(mProfile.getObject(), mBounds.extent.x, text ? text : "", ProfileTextScale(this));
}

// Without an object manager, or when the key is not found, the old text stays. The string is
// interned case-sensitively so that its capitals survive, and the slot only borrows the string
// table's copy.
void KVText::SetStateUpFromKey(const char *key)
{
  const char *text = nullptr;
  if (ObjectMan *objects = ObjectMan::Find())
    if (objects->GetObjectString(key, text))
      mSlots[StateUp] = const_cast<char *>(StringTable->insert(text, true));
}

ConsoleMethod(KVText, getTextHeight, S32, 2, 2, "") { return object->GetTextHeight(); }
ConsoleMethod(KVText, setStateUp, void, 3, 3, "") { object->SetStateUpFromKey(argv[2]); }

void KVText::RenderItem(KVResource *, Point2I offset, const RectI &updateRect)
{
  GuiControlProfile *profile = mProfile.getObject();
  if (!mVisible || !profile)
    return;
  RenderColorFill(offset, updateRect);
  RenderIcons(offset, updateRect);
  const char *text = GetText(mState);
  // This exit comes after the fill and icons are drawn but before the modulation is touched, so
  // there is nothing to restore.
  if (!text)
    return;
  ColorF s;
  dglGetBitmapModulationF(&s);
  dglSetBitmapModulation(StateFontColor(profile, mState));
  ColorF f;
  dglGetBitmapModulationF(&f);
  // The incoming modulation multiplies in, so the text fades with whatever is being drawn around
  // it: an item alpha of 0.5 under a modulation alpha of 0.5 with an opaque font gives 0.25.
  const ColorF q = Times(Times(mColor, Clamped(f)), s);
  dglSetBitmapModulation(q);
  const F32 t = ProfileTextScale(this);
  // Only the indent is scaled by the icon scale; the bounds and offset are used as they are.
  Point2I at(mBounds.point.x + offset.x + S32(F32(mTextIndent.x) * Platform::getIconScaleX()),
             mBounds.point.y + offset.y + S32(F32(mTextIndent.y) * Platform::getIconScaleY()));
  // The measured height is in unscaled font units, so it is scaled before being halved. An extent
  // of 100 with a height of 40 at scale 0.5 moves the text down by 50 - 10 = 40. Unwrapped text is
  // not shifted here.
  if (mTextVerticalCenter && profile->mTextWrap) {
    const S32 h = measureWrappedText(profile, mBounds.extent.x, text, t);
    at.y += mBounds.extent.y / 2 - S32(F32(h) * t * 0.5f);
  }
  renderJustifiedText(profile, at, mBounds.extent, text, t, q.alpha);
  dglSetBitmapModulation(s);
}

// ---- KVTextImage ------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVTextImage);

void KVTextImage::initPersistFields()
{
  // The validators are static because the field table keeps pointers to them. Their number tells
  // validateType which field was written: 0 for disabled, 1 for selected.
  static TextImageValidator disabledV(0), selectedV(1);
  addField("textUp", TypeCaseString, Offset(mTexts[0], KVTextImage));
  addField("textDown", TypeCaseString, Offset(mTexts[1], KVTextImage));
  addField("textFocus", TypeCaseString, Offset(mTexts[2], KVTextImage));
  addField("textDisabled", TypeCaseString, Offset(mTexts[3], KVTextImage));
  addField("textIndent", TypePoint2I, Offset(mTextIndent, KVTextImage));
  addField("textVerticalCenter", TypeBool, Offset(mTextVerticalCenter, KVTextImage));
  addField("applyAlphaToText", TypeBool, Offset(mApplyAlphaToText, KVTextImage));
  addFieldWithValidator("disabled", TypeBool, Offset(mDisabled, KVTextImage), &disabledV);
  addFieldWithValidator("selected", TypeBool, Offset(mSelected, KVTextImage), &selectedV,
                        "When true, the button is selected (does not receive input).");
  InitImageFields();
  InitItemFields();
}

void KVTextImage::OnButtonDown()
{
  if (mDisabled || mSelected)
    return;
  // Script run by a callback may delete the item, so the hold is taken before the base call and
  // lasts past the later member writes.
  SimDeletionHold hold(this);
  KVImage::OnButtonDown();
  // Falls back from down to focus to up, so an item without a down text still shows something
  // while pressed.
  mTextState = TextAvailable(StateDown) ? StateDown : (TextAvailable(StateFocus) ? StateFocus : StateUp);
  scriptCallback(1, "buttonDown");
}

void KVTextImage::OnButtonFocus()
{
  if (mMouseOver)
    return;
  SimDeletionHold hold(this);
  // The base handler runs even for a disabled or selected item; only the text state and the
  // callback below are withheld.
  KVImage::OnButtonFocus();
  if (mDisabled || mSelected)
    return;
  mTextState = TextAvailable(StateFocus) ? StateFocus : StateUp;
  scriptCallback(1, "buttonFocus");
}

void KVTextImage::OnButtonUnfocus()
{
  if (!mMouseOver)
    return;
  // Cleared before the disabled check. An item disabled under the mouse must still learn that the
  // mouse left, or re-enabling it would bring back the focus text.
  mMouseOver = false;
  if (mDisabled || mSelected)
    return;
  SimDeletionHold hold(this);
  mState = StateUp;
  scriptCallback(1, "buttonUnfocus");
  mTextState = StateUp;
  scriptCallback(1, "buttonUnfocus");
}

void KVTextImage::OnButtonSelect()
{
  if (mDisabled || mSelected)
    return;
  // After a click the text returns to focus, or to up without a focus text. It is set before the
  // base call, and nothing of the item is touched afterwards.
  mTextState = TextAvailable(StateFocus) ? StateFocus : StateUp;
  KVItemBase::OnButtonSelect();
}

// Runs after the field has been written and brings the text state in line. Disabled outranks
// selected: selecting a disabled item leaves its text alone, and clearing disabled later then
// shows the down text.
void KVTextImage::TextImageValidator::validateType(SimObject *object, void *typePtr)
{
  KVTextImage *item = dynamic_cast<KVTextImage *>(object);
  if (!item)
    return;
  DisableValidator(mKind).validateType(object, typePtr);
  // The state to return to once neither flag holds the text, depending on whether the mouse is
  // over the item now.
  const S32 back = item->mMouseOver && item->TextAvailable(StateFocus) ? StateFocus : StateUp;
  if (mKind == 0) {
    if (item->mDisabled)
      item->mTextState = StateDisabled;
    else if (item->mSelected)
      item->mTextState = StateDown;
    else if (item->mTextState == StateDisabled)
      item->mTextState = back;
  } else if (mKind == 1 && !item->mDisabled) {
    // Clearing selected moves the text only if it was in the down state, so a focus or up text is
    // not disturbed.
    if (item->mSelected)
      item->mTextState = StateDown;
    else if (item->mTextState == StateDown)
      item->mTextState = back;
  }
}

void KVTextImage::RenderItem(KVResource *resource, Point2I offset, const RectI &updateRect)
{
  KVImage::RenderItem(resource, offset, updateRect);
  GuiControlProfile *profile = mProfile.getObject();
  if (!mVisible || !profile)
    return;
  RenderColorFill(offset, updateRect);
  Point2I at(mBounds.point.x + offset.x + S32(F32(mTextIndent.x) * Platform::getIconScaleX()),
             mBounds.point.y + offset.y + S32(F32(mTextIndent.y) * Platform::getIconScaleY()));
  // Indexed by the text state, not the image's state; the two can differ when a state has an image
  // but no text.
  const char *text = mTexts[mTextState];
  if (!text)
    return;
  const F32 t = ProfileTextScale(this);
  GFont *font = FontOf(profile);
  // The height check also guards the division by the font height below.
  if (mTextVerticalCenter && profile->mTextWrap && font && font->getHeight() > 0) {
    const S32 fontH = S32(font->getHeight());
    const S32 hs = S32(F32(fontH) * t);
    // A measured height of 60 with a font height of 20 gives 3 lines.
    const S32 lines = measureWrappedText(profile, mBounds.extent.x, text, t) / fontH;
    at.y += (mBounds.extent.y - hs) / 2 - S32(F32(fontH - hs) * t) - (lines - 1) * hs;
  }
  ColorF s;
  dglGetBitmapModulationF(&s);
  dglSetBitmapModulation(StateFontColor(profile, mTextState));
  ColorF f;
  dglGetBitmapModulationF(&f);
  f = Clamped(f);
  // Without mApplyAlphaToText the text stays opaque while the image fades, though its colour
  // channels are still modulated.
  ColorF q(mColor.red * f.red * s.red, mColor.green * f.green * s.green, mColor.blue * f.blue * s.blue,
           mApplyAlphaToText ? mColor.alpha * f.alpha * s.alpha : 1.0f);
  dglSetBitmapModulation(q);
  renderJustifiedText(profile, at, mBounds.extent, text, t, q.alpha);
  dglSetBitmapModulation(s);
}

// ---- KVSpecial --------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVSpecial);

void KVSpecial::initPersistFields()
{
  // Each slot needs its own validator, since the validator's number is the slot index it checks.
  static StateValidator v0(0), v1(1), v2(2), v3(3);
  addFieldWithValidator("stateUp", TypeSimObjectPtr, Offset(mSlots[0], KVSpecial), &v0);
  addFieldWithValidator("stateDown", TypeSimObjectPtr, Offset(mSlots[1], KVSpecial), &v1);
  addFieldWithValidator("stateFocus", TypeSimObjectPtr, Offset(mSlots[2], KVSpecial), &v2);
  addFieldWithValidator("stateDisabled", TypeSimObjectPtr, Offset(mSlots[3], KVSpecial), &v3);
  InitItemFields();
}

void KVSpecial::StateValidator::validateType(SimObject *object, void *)
{
  KVSpecial *item = dynamic_cast<KVSpecial *>(object);
  if (!item) {
    Con::errorf("KVSpecial::stateValidator::validateType - error: object data is not an KVSpecial.");
    return;
  }
  if (mKind < 0 || mKind >= StateCount)
    return;
  // The field type stores a SimObject pointer in an untyped slot, so it must be read back as
  // SimObject before the dynamic cast. An object of another class is dropped; a state object is
  // registered so that its deletion reaches onDeleteNotify.
  SimObject *slot = static_cast<SimObject *>(item->mSlots[mKind]);
  if (KVSpecialState *state = dynamic_cast<KVSpecialState *>(slot))
    item->deleteNotify(state);
  else
    item->mSlots[mKind] = nullptr;
}

void KVSpecial::onDeleteNotify(SimObject *object)
{
  // The loop does not stop at the first match because one state object may fill several slots.
  for (void *&slot : mSlots)
    if (slot == object)
      slot = nullptr;
  Parent::onDeleteNotify(object);
}

KVSpecialState *KVSpecial::GetStateObject(S32 state) const
{
  if (state < 0 || state >= StateCount)
    return nullptr;
  // The unchecked cast relies on StateValidator having cleared slots that hold anything else. An
  // empty slot gives null.
  return static_cast<KVSpecialState *>(static_cast<SimObject *>(mSlots[state]));
}

void KVSpecial::onRender(Point2I offset, const RectI &updateRect)
{
  // The offset passed in already includes the item's position, which RenderItem adds again. With
  // bounds at (10, 20) and an offset of (110, 220), local is (100, 200) and the rectangle lands at
  // (110, 220). The null resource means no state text is drawn on this path.
  const Point2I local = offset - mBounds.point;
  RenderItem(nullptr, local, updateRect);
  RenderIcons(local, updateRect);
}

void KVSpecial::RenderItem(KVResource *resource, Point2I offset, const RectI &updateRect)
{
  if (!mVisible)
    return;
  RenderColorFill(offset, updateRect);
  if (KVSpecialState *state = GetStateObject(mState)) {
    const RectI rect(mBounds.point + offset, mBounds.extent);
    state->Render(rect, updateRect, mColor);
    // Drawn after the state so that the text lies over its image.
    RenderStateText(resource, rect);
  }
  RenderIcons(offset, updateRect);
}

// Null means nothing to write. A resource is required even for happiness text, which does not read
// it. Happiness text takes the level's own colour, while a count takes the item's colour times the
// modulation.
const char *KVSpecial::StateText(KVResource *resource, const ColorF &modulation, ColorF *color) const
{
  KVSpecialState *state = GetStateObject(mState);
  if (!resource || !state || !mProfile.getObject())
    return nullptr;
  if (KVHappinessTextState *happy = dynamic_cast<KVHappinessTextState *>(state)) {
    *color = happy->GetLevelColor(happy->GetHappinessLevel());
    return happy->GetText();
  }
  if (KVResourceState *counted = dynamic_cast<KVResourceState *>(state)) {
    if (IsResourceSlider(counted->GetResourceType()))
      return nullptr;
    KVResourceCap *cap = resource->GetCap(counted->GetResourceType());
    if (!cap)
      return nullptr;
    char text[32];
    if (counted->GetShowCurrent()) {
      dSprintf(text, sizeof(text), "%lld", static_cast<long long>(cap->GetCount()));
    } else {
      // Shows the capacity actually in effect: a maximum of 500 with a limit of 300 gives "300".
      const U32 max = U32(cap->GetMax()), limit = U32(cap->GetLimit());
      dSprintf(text, sizeof(text), "%lld", static_cast<long long>(max < limit ? max : limit));
    }
    *color = Times(mColor, modulation);
    // Interned because the buffer is local and the caller uses the pointer after this returns.
    return StringTable->insert(text);
  }
  return nullptr;
}

void KVSpecial::RenderStateText(KVResource *resource, const RectI &rect)
{
  ColorF modulation;
  // Read before the colour is set below, since StateText multiplies it into the colour of a count.
  dglGetBitmapModulationF(&modulation);
  ColorF color;
  const char *text = StateText(resource, modulation, &color);
  if (!text)
    return;
  const bool happiness = dynamic_cast<KVHappinessTextState *>(GetStateObject(mState)) != nullptr;
  const RectI savedClip = dglGetClipRect();
  dglSetBitmapModulation(color);
  // Text too long for the item is cut at its rectangle; the previous clip is put back afterwards.
  dglSetClipRect(rect);
  renderJustifiedText(mProfile.getObject(), rect.point, rect.extent, text, 1.0f, happiness ? 1.0f : color.alpha);
  dglSetClipRect(savedClip);
}

} // namespace KVG
