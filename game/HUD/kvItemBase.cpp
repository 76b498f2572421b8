/*
 * Gives HUD items a button state that picks what they draw. Mouse handlers and field validators
 * both write that state: the handlers move it between up, down and focus and call script, while
 * the validators force disabled or selected looks when a field is set. Drawing only reads it,
 * adding the panel offset to the item's bounds, then layering icons and a shared locked overlay.
 * KVImage swaps the generic slot test for a test of loaded textures. The locked overlay is static,
 * so script must set its two variables before calling initializeLockedIcon.
 */
#include "game/HUD/kvItemBase.h"

#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "game/HUD/kvHudStates.h"
#include "game/HUD/kvHudText.h"
#include "game/Timer/kvBmpTimer.h"
#include "gui/core/guiTypes.h"
#include "gui/editor/guiEditCtrl.h"
#include "console/core/mathTypes.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"

namespace KVG {

namespace {
} // namespace

bool IsGuiEditorOn() { return GuiEditCtrl::isEditorMode(); }
void SetGuiEditorOn(bool on) { GuiEditCtrl::setEditorMode(on); }

// The name is interned first, without regard to case, and that entry is the texture's registration
// name. Null, an empty name or a missing texture manager fails before any bitmap is loaded.
bool LoadHudTexture(const char *name, TextureHandle &texture, F32 size[2])
{
  if (!name || !*name || !TextureManager::isCreated())
    return false;
  name = StringTable->insert(name, false);
  GBitmap *bitmap = GBitmap::load(name);
  if (!bitmap)
    return false;
  // The dimensions are read before the bitmap is handed to the texture manager, so it isn't
  // touched again after a successful registration. It is deleted here just when no handle came
  // back.
  const F32 w = F32(bitmap->getWidth()), h = F32(bitmap->getHeight());
  TextureHandle made(TextureManager::registerBitmapTexture(name, bitmap, false));
  if (!made) {
    delete bitmap;
    return false;
  }
  if (!(made == texture))
    texture = made;
  if (size) {
    // Clamping keeps later size arithmetic away from zero: a 0 by 32 bitmap reports 1 by 32.
    size[0] = w < 1.0f ? 1.0f : w;
    size[1] = h < 1.0f ? 1.0f : h;
  }
  return true;
}

StringTableEntry KVItemBase::smLockedName = nullptr;
TextureHandle KVItemBase::smLockedTexture;
F32 KVItemBase::smLockedSize[2] = {1.0f, 1.0f};
Point2I KVItemBase::smLockedOffset(0, 0);

// The name fields start as the interned empty string, so script reading an unset field gets "" and
// not a null pointer.
KVItemBase::KVItemBase()
{
  mIconEnabledName = StringTable->insert("");
  mIconDisabledName = StringTable->insert("");
  mXpCheck = StringTable->insert("");
  mBmpTimerText = StringTable->insert("");
}

KVItemBase::~KVItemBase()
{
  mBmpTimer = nullptr;
  mEnabledIcon = TextureHandle();
  mDisabledIcon = TextureHandle();
}

// The validators are static because the field table keeps their addresses after this function
// returns. Their numbers must match the switch in DisableValidator::validateType.
void KVItemBase::InitItemFields()
{
  static DisableValidator disabledV(0), selectedV(1), iconEnabledV(2), iconDisabledV(3);
  addFieldWithValidator("iconEnabled", TypeFilename, Offset(mIconEnabledName, KVItemBase), &iconEnabledV);
  addFieldWithValidator("iconDisabled", TypeFilename, Offset(mIconDisabledName, KVItemBase), &iconDisabledV);
  addField("iconOffset", TypePoint2I, Offset(mIconOffset, KVItemBase));
  addField("iconAlpha", TypeF32, Offset(mIconAlpha, KVItemBase));
  addField("color", TypeColorF, Offset(mColor, KVItemBase));
  addField("input", TypeBool, Offset(mInput, KVItemBase), 1, nullptr, "button input capture");
  addField("onTop", TypeBool, Offset(mOnTop, KVItemBase), 1, nullptr,
           "When true, the button will be on the top layer list; otherwise, it will be on the bottom layer list");
  addFieldWithValidator("disabled", TypeBool, Offset(mDisabled, KVItemBase), &disabledV);
  addFieldWithValidator("selected", TypeBool, Offset(mSelected, KVItemBase), &selectedV,
                        "When true, the button id selected (and will not be able to receive any input, using the "
                        "button down state for rendering)");
  addField("clearCommand", TypeBool, Offset(mClearCommand, KVItemBase));
  addField("renderColor", TypeBool, Offset(mRenderColor, KVItemBase));
  addField("xpCheck", TypeString, Offset(mXpCheck, KVItemBase), 1, nullptr,
           "XPCheck is an extra string flag given to a button: when not an empty string, the button selection and "
           "rendering functionality is not typical (will be rendered with disabled icon and the locked icon set for "
           "all buttons)");
  addProtectedField("bmpTimer", TypeString, Offset(mBmpTimerText, KVItemBase), SetBmpTimerField, GetBmpTimerField,
                    1, nullptr, "Bitmap timer will render over button");
  addField("tippanel", TypeBool, Offset(mTipPanel, KVItemBase));
  addField("commandtippanel", TypeBool, Offset(mCommandTipPanel, KVItemBase));
  addField("iconDisabledOnSelection", TypeBool, Offset(mIconDisabledOnSelection, KVItemBase));
  GuiControl::initPersistFields();
  Con::setVariable("$KVItemBase::LockedImage", "");
  Con::setVariable("$KVItemBase::LockedOffset", "0 0");
}

// Returning false tells the console that the value is already stored, so it doesn't write the raw
// string into the member itself. The lookup happens once, here: a timer created later under that
// name isn't picked up until the field is set again. The text is kept even when nothing is found,
// and GetBmpTimerField hands it back.
bool KVItemBase::SetBmpTimerField(void *object, const char *data)
{
  KVItemBase *item = static_cast<KVItemBase *>(object);
  item->mBmpTimerText = StringTable->insert(data ? data : "");
  item->mBmpTimer = dynamic_cast<KVBmpTimer *>(data && *data ? Sim::findObject(data) : nullptr);
  return false;
}

const char *KVItemBase::GetBmpTimerField(void *object, const char *)
{
  return static_cast<KVItemBase *>(object)->mBmpTimerText;
}

// The static_cast holds because SetBmpTimerField stores just what passed its dynamic_cast; a
// missing or deleted timer gives null.
KVBmpTimer *KVItemBase::GetBmpTimer() const { return static_cast<KVBmpTimer *>(mBmpTimer.getObject()); }

// ---- hit test and button model ----------------------------------------------------------

bool KVItemBase::HitTest(const Point2I &point, bool inputRequired) const
{
  if (inputRequired && !mInput)
    return false;
  if (!mVisible)
    return false;
  // In the GUI editor an item whose dynamic field "locked" is true can't be hit, so clicks pass to
  // what lies beneath it.
  if (IsGuiEditorOn()) {
    const char *locked = const_cast<KVItemBase *>(this)->getDataField(StringTable->insert("locked"), nullptr);
    if (locked && dAtob(locked))
      return false;
  }
  // The right and bottom edges are exclusive: an item at x 10 with width 20 is hit from 10 to 29,
  // so neighbours that touch never both claim a point.
  return point.x >= mBounds.point.x && point.x < mBounds.point.x + mBounds.extent.x &&
         point.y >= mBounds.point.y && point.y < mBounds.point.y + mBounds.extent.y;
}

bool KVItemBase::HasFocusImage() const { return SlotAvailable(StateFocus); }

void KVItemBase::OnButtonDown()
{
  if (mDisabled || mSelected)
    return;
  // An item without a down look falls back to its focus look, then to up. HasFocusImage is
  // virtual, so FocusOrUp follows the subclass's own test.
  mState = SlotAvailable(StateDown) ? StateDown : FocusOrUp();
  scriptCallback(1, "buttonDown");
}

void KVItemBase::OnButtonFocus()
{
  if (mMouseOver)
    return;
  // The flag is set before the disabled and selected test so that it tracks the mouse even while
  // the look is frozen. ApplyDisabled and ApplySelected read it to pick the right state once the
  // item is released.
  mMouseOver = true;
  if (mDisabled || mSelected)
    return;
  mState = FocusOrUp();
  if (GuiControlProfile *profile = mProfile.getObject())
    playGuiSound(profile->mSoundButtonOver);
  scriptCallback(1, "buttonFocus");
}

void KVItemBase::OnButtonUnfocus()
{
  if (!mMouseOver)
    return;
  // Cleared even for a disabled or selected item, so that enabling it after the mouse has left
  // gives the up state and not focus.
  mMouseOver = false;
  if (mDisabled || mSelected)
    return;
  mState = StateUp;
  scriptCallback(1, "buttonUnfocus");
}

// Completes a click. The state leaves down before any script runs, and the steps then go in order:
// clear target, sound, stop blinking, command, callback.
void KVItemBase::OnButtonSelect()
{
  // An item deleted by an earlier callback of this click does nothing more.
  if (mDisabled || mSelected || isDeletePending())
    return;
  mState = FocusOrUp();
  // The script functions called below may delete this item. The hold covers the rest of the
  // method, and the pending deletion is tested again before the command runs.
  SimDeletionHold hold(this);
  if (mClearCommand && Con::isFunction("CSClearTargetState"))
    Con::executeFunctionV(1, "CSClearTargetState");
  if (GuiControlProfile *profile = mProfile.getObject())
    playGuiSound(profile->mSoundButtonDown);
  char id[16];
  dSprintf(id, sizeof(id), "%d", getId());
  if (Con::isFunction("StopNotifyBlink"))
    Con::executeFunctionV(2, "StopNotifyBlink", id);
  if (isDeletePending())
    return;
  // A non-empty xpCheck replaces the normal selection: neither the console command nor
  // buttonSelect runs, even when BuyExperience isn't defined.
  if (mXpCheck && *mXpCheck) {
    if (Con::isFunction("BuyExperience"))
      Con::executeFunctionV(2, "BuyExperience", mXpCheck);
    return;
  }
  if (mConsoleCommand && *mConsoleCommand) {
    // Set right before the command so that its script can find out which item was clicked.
    Con::setVariable("$ThisControl", id);
    scriptCommand(mConsoleCommand);
  }
  scriptCallback(1, "buttonSelect");
}

// Recomputes the state after "disabled" changes. Disabled wins over selected, and selected over
// the mouse. For example, an item disabled under the mouse goes to state 3; enabling it gives 2 if
// the focus slot is filled, else 0. A state other than disabled is left alone when neither flag is
// set.
void KVItemBase::ApplyDisabled()
{
  if (mDisabled)
    mState = StateDisabled;
  else if (mSelected)
    mState = StateDown;
  else if (mState == StateDisabled)
    mState = mMouseOver && mSlots[StateFocus] ? StateFocus : StateUp;
}

void KVItemBase::ApplySelected()
{
  // Disabled keeps precedence. The new selected value isn't lost, because ApplyDisabled looks at
  // it when the item is enabled again.
  if (mDisabled)
    return;
  if (mSelected)
    mState = StateDown;
  else if (mState == StateDown)
    mState = mMouseOver && mSlots[StateFocus] ? StateFocus : StateUp;
}

void KVItemBase::LoadIcon(bool disabledIcon)
{
  TextureHandle &icon = disabledIcon ? mDisabledIcon : mEnabledIcon;
  F32 *size = disabledIcon ? mDisabledIconSize : mEnabledIconSize;
  // A failed load drops the old texture, so clearing the icon name in script also removes the
  // icon.
  if (!LoadHudTexture(disabledIcon ? mIconDisabledName : mIconEnabledName, icon, size))
    icon = TextureHandle();
}

void KVItemBase::DisableValidator::validateType(SimObject *object, void *)
{
  KVItemBase *item = dynamic_cast<KVItemBase *>(object);
  if (!item)
    return;
  switch (mKind) {
  case 0: item->ApplyDisabled(); break;
  case 1: item->ApplySelected(); break;
  case 2: item->LoadIcon(false); break;
  case 3: item->LoadIcon(true); break;
  default: break;
  }
}

// ---- forwarding to a minimap inside a state item ----------------------------------------

namespace {
// Finds the minimap that should get a mouse event. It must sit in the state object of the item's
// current state, so a change of state can change or end the forwarding. Hidden items and those
// without input give null.
GuiControl *ForwardTarget(KVItemBase *item)
{
  if (!item->isVisible() || !item->HasInput())
    return nullptr;
  KVSpecial *special = dynamic_cast<KVSpecial *>(item);
  if (!special)
    return nullptr;
  KVMinimapState *state = dynamic_cast<KVMinimapState *>(special->GetStateObject(special->GetState()));
  return state ? state->GetMinimap() : nullptr;
}

// Works on a copy, leaving the caller's event in panel coordinates. With the panel at (100, 50), a
// mouse point of (10, 5) becomes (110, 55).
GuiEvent ToCanvas(const Point2I &panelPos, const GuiEvent &event)
{
  GuiEvent copy = event;
  copy.mousePoint = copy.mousePoint + panelPos;
  return copy;
}
} // namespace

void KVItemBase::ForwardMouseDown(const Point2I &panelPos, const GuiEvent &event)
{
  if (GuiControl *map = ForwardTarget(this))
    map->onMouseDown(ToCanvas(panelPos, event));
}

void KVItemBase::ForwardMouseDragged(const Point2I &panelPos, const GuiEvent &event)
{
  if (GuiControl *map = ForwardTarget(this))
    map->onMouseDragged(ToCanvas(panelPos, event));
}

bool KVItemBase::ForwardMouseWheelUp(const Point2I &panelPos, const GuiEvent &event)
{
  if (GuiControl *map = ForwardTarget(this))
    map->onMouseWheelUp(ToCanvas(panelPos, event));
  // The result is false whether or not a minimap received the event.
  return false;
}

bool KVItemBase::ForwardMouseWheelDown(const Point2I &panelPos, const GuiEvent &event)
{
  if (GuiControl *map = ForwardTarget(this))
    map->onMouseWheelDown(ToCanvas(panelPos, event));
  return false;
}

// ---- drawing ----------------------------------------------------------------------------

void KVItemBase::onRender(Point2I offset, const RectI &updateRect)
{
  // The incoming offset already includes this item's position, while the Render methods add
  // mBounds.point themselves, so it is taken out here. Offset (110, 70) with bounds at (10, 20)
  // gives (100, 50).
  const Point2I local = offset - mBounds.point;
  if (!mVisible)
    return;
  RenderItem(nullptr, local, updateRect);
  RenderIcons(local, updateRect);
}

void KVItemBase::RenderColorFill(Point2I offset, const RectI &)
{
  if (!mRenderColor)
    return;
  const F32 x = F32(mBounds.point.x + offset.x), y = F32(mBounds.point.y + offset.y);
  const F32 w = F32(mBounds.extent.x), h = F32(mBounds.extent.y);
  // Texturing goes off so that the quad takes the plain colour. Both texturing and blending are
  // off when this method returns.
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
  glDisable(GL_BLEND);
}

void KVItemBase::RenderIcons(Point2I offset, const RectI &)
{
  if (!mVisible)
    return;
  // An item counts as locked just while it takes input; with input off, a non-empty xpCheck
  // changes nothing here.
  const bool locked = mXpCheck && *mXpCheck && mInput;
  const bool lockedOverlay = locked && smLockedTexture.isValid();
  const bool disabledLook = mDisabled || locked || (mIconDisabledOnSelection && (mSelected || mState == StateDown));
  const TextureHandle *icon = nullptr;
  const F32 *size = nullptr;
  // When the disabled look is wanted but no disabled icon is loaded, the enabled icon is drawn
  // instead.
  if (disabledLook && mDisabledIcon.isValid()) {
    icon = &mDisabledIcon;
    size = mDisabledIconSize;
  } else if (mEnabledIcon.isValid()) {
    icon = &mEnabledIcon;
    size = mEnabledIconSize;
  }
  const F32 sx = Platform::getIconScaleX(), sy = Platform::getIconScaleY();
  // Multiplies the item's colour into the current modulation, so a tint or fade set by the caller
  // carries over. Alpha comes from mIconAlpha and not from mColor: an icon alpha of 0.5 under a
  // modulation alpha of 0.8 gives 0.4.
  auto modulate = [&]() {
    ColorF m;
    dglGetBitmapModulationF(&m);
    dglSetBitmapModulation(ColorF(mColor.red * m.red, mColor.green * m.green, mColor.blue * m.blue, mIconAlpha * m.alpha));
  };
  if (icon) {
    modulate();
    RectI r;
    r.point.x = mBounds.point.x + S32(sx * F32(mIconOffset.x)) + offset.x;
    r.point.y = mBounds.point.y + S32(sy * F32(mIconOffset.y)) + offset.y;
    // The scaled size is cut to whole pixels, so 33 at scale 0.5 becomes 16. The lower bound of 1
    // keeps a tiny icon from vanishing.
    r.extent.x = std::max(1, S32(sx * size[0]));
    r.extent.y = std::max(1, S32(sy * size[1]));
    dglDrawBitmapStretch(*icon, r);
  }
  if (lockedOverlay) {
    modulate();
    RectI r;
    r.point = mBounds.point + offset + smLockedOffset;
    r.extent.x = S32(sx * smLockedSize[0]);
    r.extent.y = S32(sy * smLockedSize[1]);
    dglDrawBitmapStretch(smLockedTexture, r);
  }
}

// ---- the shared locked icon ------------------------------------------------------------

void KVItemBase::InitializeLockedIcon()
{
  StringTableEntry name = StringTable->insert(Con::getVariable("$KVItemBase::LockedImage"));
  // Interned names can be compared by pointer, and a null smLockedName counts as the empty name.
  // The texture is loaded just when the name differs, so repeated calls are cheap; the offset is
  // read again each time.
  if (name != (smLockedName ? smLockedName : StringTable->insert(""))) {
    smLockedName = name;
    LoadHudTexture(name, smLockedTexture, smLockedSize);
  }
  // The zeros stand for numbers that the variable lacks: "12" gives (12, 0).
  S32 x = 0, y = 0;
  dSscanf(Con::getVariable("$KVItemBase::LockedOffset"), "%i %i", &x, &y);
  smLockedOffset.set(x, y);
}

void KVItemBase::ClearLockedIcon()
{
  // Forgetting the name as well makes the next InitializeLockedIcon load the image again, even if
  // the variable hasn't changed.
  smLockedName = nullptr;
  smLockedTexture = TextureHandle();
  smLockedSize[0] = smLockedSize[1] = 1.0f;
  smLockedOffset.set(0, 0);
}

ConsoleFunction(initializeLockedIcon, void, 1, 1, "") { KVItemBase::InitializeLockedIcon(); }

// ---- KVImage ----------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVImage);

KVImage::KVImage() = default;

KVImage::~KVImage()
{
  for (TextureHandle &t : mTextures)
    t = TextureHandle();
}

void KVImage::InitImageFields()
{
  // The validator number is both the slot index and the texture index, so it must follow the order
  // of ButtonState. The field write puts the name into mSlots, then the validator loads the
  // matching texture.
  static ImageValidator v0(0), v1(1), v2(2), v3(3);
  addFieldWithValidator("stateUp", TypeFilename, Offset(mSlots[0], KVImage), &v0);
  addFieldWithValidator("stateDown", TypeFilename, Offset(mSlots[1], KVImage), &v1);
  addFieldWithValidator("stateFocus", TypeFilename, Offset(mSlots[2], KVImage), &v2);
  addFieldWithValidator("stateDisabled", TypeFilename, Offset(mSlots[3], KVImage), &v3);
}

void KVImage::initPersistFields()
{
  InitImageFields();
  InitItemFields();
}

// Tests the texture and not the slot: a focus name whose bitmap never loaded counts as no focus
// look, and OnButtonFocus then stays on up.
bool KVImage::HasFocusImage() const { return mTextures[StateFocus].isValid(); }

void KVImage::OnButtonDown()
{
  if (mDisabled || mSelected)
    return;
  // Same fallback as the base, but judged by loaded textures: with only a focus bitmap, a press
  // shows focus.
  mState = mTextures[StateDown].isValid() ? StateDown : (mTextures[StateFocus].isValid() ? StateFocus : StateUp);
  scriptCallback(1, "buttonDown");
}

void KVImage::OnButtonFocus() { KVItemBase::OnButtonFocus(); }
void KVImage::OnButtonUnfocus() { KVItemBase::OnButtonUnfocus(); }

void KVImage::ImageValidator::validateType(SimObject *object, void *)
{
  KVImage *image = dynamic_cast<KVImage *>(object);
  if (!image || mKind < 0 || mKind >= StateCount)
    return;
  LoadHudTexture(static_cast<StringTableEntry>(image->mSlots[mKind]), image->mTextures[mKind]);
}

// The slot name changes only after the bitmap has loaded, so a bad name leaves both the old
// picture and the old name in place.
void KVImage::SetUpImage(const char *name)
{
  if (LoadHudTexture(name, mTextures[StateUp]))
    mSlots[StateUp] = const_cast<char *>(StringTable->insert(name, false));
}

const char *KVImage::GetUpImage() const
{
  return mTextures[StateUp].isValid() ? static_cast<const char *>(mSlots[StateUp]) : nullptr;
}

void KVImage::SetIcon(const char *name)
{
  mIconEnabledName = StringTable->insert(name ? name : "", false);
  LoadHudTexture(mIconEnabledName, mEnabledIcon, mEnabledIconSize);
}

// Draws from back to front: colour fill, state bitmap, icons, timer. A state without a valid
// texture ends after the fill.
void KVImage::RenderItem(KVResource *, Point2I offset, const RectI &updateRect)
{
  if (!mVisible)
    return;
  RenderColorFill(offset, updateRect);
  const TextureHandle &texture = mTextures[mState];
  if (!texture.isValid())
    return;
  ColorF m;
  dglGetBitmapModulationF(&m);
  // The bitmap's alpha uses mColor.alpha, so it can fade separately from the icons, which use
  // mIconAlpha.
  dglSetBitmapModulation(ColorF(mColor.red * m.red, mColor.green * m.green, mColor.blue * m.blue, mColor.alpha * m.alpha));
  const RectI rect(mBounds.point + offset, mBounds.extent);
  dglDrawBitmapStretch(texture, rect);
  RenderIcons(offset, updateRect);
  // Drawn last so that it lies over the icons, starting at the item's top left corner with the
  // offset applied.
  if (KVBmpTimer *timer = GetBmpTimer())
    timer->Render(rect.point);
}

} // namespace KVG
