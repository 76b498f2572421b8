/*
 * Draws the images, bars, minimap and camera views of HUD items and supplies their happiness
 * texts, as console objects configured through script fields. Writing a path or object field loads
 * the texture or checks the object at once, in a protected setter or a validator, so that Render
 * works from prepared handles and pointers. Happiness is read afresh from the team resource's
 * slider and mapped to a level from 0 to 4, or -1 when it cannot be read. The bar states share
 * geometry and drawing and differ in the fraction they supply. A bar checks that its target is
 * still alive, while the minimap and camera pointers are cleared by delete notifications.
 */
#include "game/HUD/kvHudStates.h"

#include <cmath>

#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "dgl/dgl.h"
#include "game/Components/cCmpCharacter.h"
#include "game/HUD/kvItemBase.h"
#include "game/Economy/kvResource.h"
#include "game/Economy/kvResourceStack.h"
#include "game/UI/cCmpPortraitCam.h"
#include "game/UI/kvCamera.h"
#include "game/game.h"
#include "gui/core/guiTSControl.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "gui/core/guiControl.h"
#include "console/core/mathTypes.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"

namespace KVG {

KVResource *GetTeamResource() { return KVResourceStack::GetTeamResource(); }

// Walks from the object's own class up through its parents and compares names without regard to
// case, so an object of a class derived from the named one matches too. A null object gives false.
// It tells only the name: a caller that goes on to cast still needs its own type check.
bool IsOfClassNamed(const SimObject *object, const char *className)
{
  if (!object)
    return false;
  for (AbstractClassRep *rep = object->getClassRep(); rep; rep = rep->getParentClass())
    if (dStricmp(rep->getClassName(), className) == 0)
      return true;
  return false;
}

// ---- KVSpecialState ---------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVSpecialState);

KVSpecialState::KVSpecialState() = default;
KVSpecialState::~KVSpecialState() { mImage = TextureHandle(); }

// Kept apart from initPersistFields so that derived states can register this field and then go
// straight to SimObject::initPersistFields. Calling the parent's version as well would register
// imagePath twice.
void KVSpecialState::AddImagePathField()
{
  addProtectedField("imagePath", TypeFilename, Offset(mImagePath, KVSpecialState), SetImagePath,
                    passThroughFieldGet, 1, nullptr, "Sets the path for the button state image to load.");
}

void KVSpecialState::initPersistFields()
{
  AddImagePathField();
  Parent::initPersistFields();
}

bool KVSpecialState::SetImagePath(void *object, const char *data)
{
  KVSpecialState *state = static_cast<KVSpecialState *>(object);
  state->mImagePath = StringTable->insert(data ? data : "", false);
  // The texture is loaded when the field is written, not when it is drawn. If the path is empty or
  // the load leaves no valid texture, the path becomes null, which is what RenderImage tests
  // before it draws.
  LoadHudTexture(state->mImagePath, state->mImage);
  if (!state->mImage.isValid() || !*state->mImagePath)
    state->mImagePath = nullptr;
  // False tells the console not to store the raw value itself; otherwise it would overwrite the
  // interned or nulled path set above.
  return false;
}

// Draws nothing without a loaded image. The modulation is global drawing state, so it is cleared
// again afterwards to keep this tint off the bitmaps drawn next.
void KVSpecialState::RenderImage(const RectI &rect, const ColorF &color)
{
  if (!mImagePath || !mImage.isValid())
    return;
  dglSetBitmapModulation(color);
  dglDrawBitmapStretch(mImage, rect);
  dglClearBitmapModulation();
}

void KVSpecialState::Render(const RectI &rect, const RectI &, const ColorF &color) { RenderImage(rect, color); }

// ---- KVResourceState --------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVResourceState);

void KVResourceState::initPersistFields()
{
  addProtectedField("resourceType", TypeString, Offset(mResourceTypeText, KVResourceState), SetResourceType,
                    passThroughFieldGet, 1, nullptr, "The type of resource that this button state should represent.");
  addField("showCurrent", TypeBool, Offset(mShowCurrent, KVResourceState));
  AddImagePathField();
  SimObject::initPersistFields();
}

bool KVResourceState::SetResourceType(void *object, const char *data)
{
  // The type is held twice: as a number for the code and as the written text for the field.
  // Writing 3 stores the number 3 and the text "3"; text that does not start with a number gives
  // type 0, and so does null.
  KVResourceState *state = static_cast<KVResourceState *>(object);
  state->mResourceType = dAtoi(data ? data : "0");
  // Kept so that the field reads back as written.
  state->mResourceTypeText = StringTable->insert(data ? data : "");
  return false;
}

// ---- happiness --------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVHappinessLevelState);

// Four thresholds divide the happiness scale into five levels, which is why the derived states
// carry five images, colours or texts. The thresholds must ascend, because GetHappinessLevel stops
// at the first one not passed.
void KVHappinessLevelState::AddLevelFields()
{
  AddImagePathField();
  addField("happyLevel1", TypeF32, Offset(mHappyLevel[0], KVHappinessLevelState));
  addField("happyLevel2", TypeF32, Offset(mHappyLevel[1], KVHappinessLevelState));
  addField("happyLevel3", TypeF32, Offset(mHappyLevel[2], KVHappinessLevelState));
  addField("happyLevel4", TypeF32, Offset(mHappyLevel[3], KVHappinessLevelState));
}

void KVHappinessLevelState::initPersistFields()
{
  AddLevelFields();
  SimObject::initPersistFields();
}

// Returns false and leaves the value untouched when there is no team resource or it has no
// happiness slider. Callers must test the result, since 0 is a possible happiness and does not
// mean unknown.
bool KVHappinessLevelState::GetHappiness(F32 *value)
{
  KVResource *resource = GetTeamResource();
  KVResourceSlider *slider = resource ? resource->GetSlider(RESOURCE_HAPPINESS) : nullptr;
  if (!slider)
    return false;
  *value = slider->GetCount();
  return true;
}

S32 KVHappinessLevelState::GetHappinessLevel() const
{
  F32 v = 0.0f;
  if (!GetHappiness(&v))
    return -1;
  S32 level = 0;
  for (S32 i = 0; i < 4; ++i) {
    // The two lower thresholds are passed on equality, the two upper ones only when exceeded, so a
    // value resting on any threshold falls on the side nearer the middle level. With thresholds
    // 20, 40, 60 and 80, a value of 20 gives level 1, 40 gives 2, 60 still gives 2, 61 gives 3 and
    // 80 still gives 3.
    const bool passed = i < 2 ? v >= mHappyLevel[i] : v > mHappyLevel[i];
    if (!passed)
      break;
    ++level;
  }
  return level;
}

ConsoleMethod(KVHappinessLevelState, getHappinessLevel, S32, 2, 2, "") { return object->GetHappinessLevel(); }

namespace {
// The resource object's production factor reads the level of the state it names.
bool happinessLevelOf(const char *stateName, KVResource *, S32 *level)
{
  // The state is looked up by name on each call, so no pointer to it is kept that could go stale.
  // False means only that no such state exists; with a state present the result is true even if
  // the level is -1, so the receiver has to allow for that.
  KVHappinessLevelState *state = dynamic_cast<KVHappinessLevelState *>(Sim::findObject(stateName));
  if (!state)
    return false;
  *level = state->GetHappinessLevel();
  return true;
}
// The comma expression installs the hook during static initialisation and yields true; the
// constant exists only to give that call a place to run.
const bool gLevelHookSet = (KVResource::SetHappinessLevelHook(happinessLevelOf), true);
} // namespace

IMPLEMENT_CONOBJECT(KVHappinessImageState);

KVHappinessImageState::KVHappinessImageState()
{
  // White leaves an image untinted, so a level whose colour is never set shows its image as it is.
  for (S32 i = 0; i < 5; ++i) {
    mHappyImage[i] = StringTable->insert("");
    mHappyColor[i].set(1.0f, 1.0f, 1.0f, 1.0f);
  }
}

KVHappinessImageState::~KVHappinessImageState()
{
  for (TextureHandle &t : mLevelImages)
    t = TextureHandle();
}

void KVHappinessImageState::initPersistFields()
{
  // One validator for each image, because validateType is given the object but not which field was
  // written; the number it carries says which path to load. They are static because the field
  // table keeps pointers to them for as long as the class is registered.
  static ImageValidator v[5] = {ImageValidator(0), ImageValidator(1), ImageValidator(2), ImageValidator(3),
                                ImageValidator(4)};
  static const char *const docs[5] = {
      "Sets the path for the least happy happiness image.", "Sets the path for the less happy happiness image.",
      "Sets the path for the neutral happiness image.", "Sets the path for the more happy happiness image.",
      "Sets the path for the most happy happiness image."};
  AddLevelFields();
  static const char *const names[5] = {"happyImage1", "happyImage2", "happyImage3", "happyImage4", "happyImage5"};
  static const char *const colors[5] = {"happyColor1", "happyColor2", "happyColor3", "happyColor4", "happyColor5"};
  // Script sees five separate fields, each pointing at one element of the array through the
  // element's byte offset. The names, validators and array elements must therefore stay in the
  // same order, from least to most happy.
  for (S32 i = 0; i < 5; ++i)
    addFieldWithValidator(names[i], TypeFilename,
                          Offset(mHappyImage, KVHappinessImageState) + i * sizeof(StringTableEntry), &v[i], docs[i]);
  for (S32 i = 0; i < 5; ++i)
    addField(colors[i], TypeColorF, Offset(mHappyColor, KVHappinessImageState) + i * sizeof(ColorF));
  SimObject::initPersistFields();
}

void KVHappinessImageState::ImageValidator::validateType(SimObject *object, void *)
{
  KVHappinessImageState *state = dynamic_cast<KVHappinessImageState *>(object);
  if (!state || mKind < 0 || mKind > 4)
    return;
  // Runs after the new path has been stored in the field. If loading fails the path is reset to
  // the empty string, so reading the field back shows that no image was taken.
  if (!LoadHudTexture(state->mHappyImage[mKind], state->mLevelImages[mKind]))
    state->mHappyImage[mKind] = StringTable->insert("");
}

ColorF KVHappinessImageState::GetLevelColor(S32 level) const
{
  // An unknown level gives fully transparent black, so anything blended with it stays invisible
  // instead of borrowing the colour of a real level.
  return level < 0 || level > 4 ? ColorF(0, 0, 0, 0) : mHappyColor[level];
}

void KVHappinessImageState::Render(const RectI &rect, const RectI &, const ColorF &color)
{
  // The common image goes down first in the item's colour, and the level's image covers it in its
  // own level colour, which the item's colour does not affect. With happiness unknown, or no image
  // for the level, the common image alone remains.
  RenderImage(rect, color);
  const S32 level = GetHappinessLevel();
  if (level < 0 || level > 4 || !mLevelImages[level].isValid())
    return;
  dglSetBitmapModulation(mHappyColor[level]);
  dglDrawBitmapStretch(mLevelImages[level], rect);
  dglClearBitmapModulation();
}

IMPLEMENT_CONOBJECT(KVHappinessTextState);

KVHappinessTextState::KVHappinessTextState()
{
  for (ColorF &c : mHappyColor)
    c.set(1.0f, 1.0f, 1.0f, 1.0f);
}

void KVHappinessTextState::AddTextStateFields()
{
  AddLevelFields();
  static const char *const colors[5] = {"happyColor1", "happyColor2", "happyColor3", "happyColor4", "happyColor5"};
  for (S32 i = 0; i < 5; ++i)
    addField(colors[i], TypeColorF, Offset(mHappyColor, KVHappinessTextState) + i * sizeof(ColorF));
}

void KVHappinessTextState::initPersistFields()
{
  AddTextStateFields();
  SimObject::initPersistFields();
}

ColorF KVHappinessTextState::GetLevelColor(S32 level) const
{
  return level < 0 || level > 4 ? ColorF(0, 0, 0, 0) : mHappyColor[level];
}

const char *KVHappinessTextState::GetText() const
{
  F32 v = 0.0f;
  char text[32];
  // Shows the value itself, not the level, cut to a whole number: 72.9 reads "72". Unknown
  // happiness reads "-1".
  dSprintf(text, sizeof(text), "%i", GetHappiness(&v) ? S32(v) : -1);
  // The text is built in a local buffer, so it is interned to give the caller a pointer that
  // outlives this call.
  return StringTable->insert(text);
}

IMPLEMENT_CONOBJECT(KVHappinessInfoState);

KVHappinessInfoState::KVHappinessInfoState()
{
  for (StringTableEntry &t : mHappyText)
    t = StringTable->insert("");
}

void KVHappinessInfoState::initPersistFields()
{
  AddTextStateFields();
  static const char *const names[5] = {"happyText1", "happyText2", "happyText3", "happyText4", "happyText5"};
  static const char *const docs[5] = {"Sets the text for the least happiness", "Sets the text for the less happiness",
                                      "Sets the text for the neutral happiness", "Sets the text for the more happiness",
                                      "Sets the text for the most happiness"};
  for (S32 i = 0; i < 5; ++i)
    addField(names[i], TypeString, Offset(mHappyText, KVHappinessInfoState) + i * sizeof(StringTableEntry), 1,
             nullptr, docs[i]);
  SimObject::initPersistFields();
}

const char *KVHappinessInfoState::GetText() const
{
  const S32 level = GetHappinessLevel();
  if (level < 0 || level > 4)
    return nullptr;
  ObjectMan *objects = ObjectMan::Find();
  const char *text = nullptr;
  // The configured text is a key that the object manager turns into the string to show. Null is
  // returned when the level is unknown, when there is no manager or when the key finds nothing, so
  // callers must accept null.
  if (!objects || !objects->GetObjectString(mHappyText[level], text))
    return nullptr;
  return text;
}

// ---- coloured bars ----------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVColoredBarState);

void KVColoredBarState::AddBarFields()
{
  // The validator holds no data of its own, so one static instance can serve each class that
  // registers its bar fields here.
  static TargetValidator target;
  AddImagePathField();
  addFieldWithValidator("target", TypeS32, Offset(mTargetId, KVColoredBarState), &target,
                        "Sets the target object for the colored bar state.");
  addField("leftBarColorFull", TypeColorF, Offset(mLeftFull, KVColoredBarState));
  addField("rightBarColorFull", TypeColorF, Offset(mRightFull, KVColoredBarState));
  addField("leftBarColorEmpty", TypeColorF, Offset(mLeftEmpty, KVColoredBarState));
  addField("rightBarColorEmpty", TypeColorF, Offset(mRightEmpty, KVColoredBarState));
  addField("barOffset", TypePoint2I, Offset(mBarOffset, KVColoredBarState));
  addField("barExtent", TypePoint2I, Offset(mBarExtent, KVColoredBarState));
  addField("renderFront", TypeBool, Offset(mRenderFront, KVColoredBarState), 1, nullptr,
           "When true, the colored bar will be rendered on top of the image; false, indicates that the image will be "
           "rendered on top of the colored bar.");
}

void KVColoredBarState::initPersistFields()
{
  AddBarFields();
  SimObject::initPersistFields();
}

void KVColoredBarState::TargetValidator::validateType(SimObject *object, void *)
{
  KVColoredBarState *bar = dynamic_cast<KVColoredBarState *>(object);
  if (!bar) {
    Con::errorf("KVColoredBarState::targetValidator::validateType - error: object data is not an KVSpecial.");
    return;
  }
  // The id is resolved when the field is written, so the target must already exist by then. An
  // unknown id, or an object that is not a KVGameObj, leaves the target null, and Render then
  // draws nothing. This check is also what allows the static cast in GetTarget.
  bar->mTarget = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(bar->mTargetId)));
}

KVGameObj *KVColoredBarState::GetTarget() const { return static_cast<KVGameObj *>(mTarget.getObject()); }

// The left colour moves from its empty to its full value with the fraction. The right colour is
// the one the gradient has reached at the fill edge: at 0.5 it lies halfway between the left
// colour and the far-end colour. At 0 both equal the left empty colour; at 1 they are the two full
// colours.
void KVColoredBarState::BarColors(F32 f, ColorF *left, ColorF *right) const
{
  auto mix = [f](const ColorF &a, const ColorF &b) {
    return ColorF(a.red * (1 - f) + b.red * f, a.green * (1 - f) + b.green * f, a.blue * (1 - f) + b.blue * f,
                  a.alpha * (1 - f) + b.alpha * f);
  };
  *left = mix(mLeftEmpty, mLeftFull);
  const ColorF farEnd = mix(mRightEmpty, mRightFull);
  *right = mix(*left, farEnd);
}

// The box is left, top, right, bottom in screen coordinates. Offset and extent are scaled by the
// icon scale, while the item's rectangle is taken as already being in screen pixels. With the
// rectangle at x 100, offset 10, extent 200 and scale 1, the bar runs from 110 to 310, and a
// fraction of 0.25 puts the fill edge at 160.
void KVColoredBarState::BarGeometry(const RectI &rect, F32 f, F32 box[4], F32 *filledEnd) const
{
  const F32 sx = Platform::getIconScaleX(), sy = Platform::getIconScaleY();
  box[0] = F32(rect.point.x) + F32(mBarOffset.x) * sx;
  box[1] = F32(rect.point.y) + F32(mBarOffset.y) * sy;
  box[2] = box[0] + F32(mBarExtent.x) * sx;
  box[3] = box[1] + F32(mBarExtent.y) * sy;
  *filledEnd = box[0] + (box[2] - box[0]) * f;
}

void KVColoredBarState::Render(const RectI &rect, const RectI &, const ColorF &color)
{
  SimObject *target = mTarget.getObject();
  if (!target)
    return;
  // An object can be on its way out while its pointer still works, so its state is checked before
  // GetFraction asks it for anything. Once the target is dropped, neither bar nor image is drawn
  // until a new target is set.
  if (!target->isProperlyAdded() || target->isRemoved() || target->isDeletePending()) {
    mTarget = nullptr;
    return;
  }
  if (mRenderFront)
    RenderImage(rect, color);
  const F32 f = GetFraction();
  ColorF left, right;
  BarColors(f, &left, &right);
  F32 box[4], xf = 0.0f;
  BarGeometry(rect, f, box, &xf);
  // Texturing and lighting are switched off so that the vertex colours alone decide the bar's
  // look; blending lets their alpha take effect.
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_QUADS);
  glColor4f(left.red, left.green, left.blue, left.alpha);
  glVertex2f(box[0], box[1]);
  glVertex2f(box[0], box[3]);
  glColor4f(right.red, right.green, right.blue, right.alpha);
  glVertex2f(xf, box[3]);
  glVertex2f(xf, box[1]);
  // The second quad covers the unfilled rest, from the fill edge to the right end, in opaque
  // black. At a full bar it has no width and disappears.
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  glVertex2f(xf, box[1]);
  glVertex2f(xf, box[3]);
  glVertex2f(box[2], box[3]);
  glVertex2f(box[2], box[1]);
  glEnd();
  glFlush();
  if (!mRenderFront)
    RenderImage(rect, color);
}

IMPLEMENT_CONOBJECT(KVHealthBarState);

void KVHealthBarState::initPersistFields()
{
  AddBarFields();
  SimObject::initPersistFields();
}

F32 KVHealthBarState::GetFraction()
{
  KVGameObj *target = GetTarget();
  if (!target)
    return 0.0f;
  const F32 max = target->GetMaxHealth();
  // A target without a positive maximum counts as full, which also avoids dividing by zero.
  // Otherwise the ratio is held to 0 to 1, so the fill cannot leave its box: 30 of 120 gives 0.25,
  // and 150 of 100 gives 1.
  if (max <= 0.0f)
    return 1.0f;
  const F32 f = target->GetHealth() / max;
  return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

IMPLEMENT_CONOBJECT(KVExperienceBarState);

// Looks up the target's character component through the object manager. The outputs are written
// only when true is returned; a null target, no manager or an object without that component gives
// false.
bool KVExperienceBarState::TargetProgress(KVGameObj *target, F32 *progress, bool *maxLevel)
{
  ObjectMan *manager = ObjectMan::Find();
  ICmpCharacter *character =
    target && manager ? dynamic_cast<ICmpCharacter *>(manager->QueryInterface(target->getId(), CID_CHARACTER)) : nullptr;
  if (!character)
    return false;
  *progress = character->GetExperienceFraction();
  *maxLevel = character->IsAtMaximumLevel();
  return true;
}

void KVExperienceBarState::initPersistFields()
{
  AddBarFields();
  addProtectedField("maxXPImagePath", TypeFilename, Offset(mMaxImagePath, KVExperienceBarState), SetMaxImagePath,
                    passThroughFieldGet);
  SimObject::initPersistFields();
}

bool KVExperienceBarState::SetMaxImagePath(void *object, const char *data)
{
  KVExperienceBarState *state = static_cast<KVExperienceBarState *>(object);
  state->mMaxImagePath = StringTable->insert(data ? data : "", false);
  LoadHudTexture(state->mMaxImagePath, state->mMaxImage);
  if (!state->mMaxImage.isValid() || !*state->mMaxImagePath)
    state->mMaxImagePath = nullptr;
  return false;
}

F32 KVExperienceBarState::GetFraction()
{
  F32 progress = 0.0f;
  bool maxLevel = false;
  if (!TargetProgress(GetTarget(), &progress, &maxLevel))
    return 0.0f;
  return progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
}

void KVExperienceBarState::Render(const RectI &rect, const RectI &updateRect, const ColorF &color)
{
  F32 progress = 0.0f;
  bool maxLevel = false;
  // No character: nothing drawn.
  KVGameObj *target = GetTarget();
  if (!target || !TargetProgress(target, &progress, &maxLevel))
    return;
  // Below the maximum level the ordinary bar is drawn. At the maximum level the special image
  // replaces both bar and common image, and without such an image nothing is drawn.
  if (!maxLevel) {
    Parent::Render(rect, updateRect, color);
    return;
  }
  if (mMaxImagePath && mMaxImage.isValid()) {
    dglSetBitmapModulation(color);
    dglDrawBitmapStretch(mMaxImage, rect);
    dglClearBitmapModulation();
  }
}

// ---- minimap ----------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVMinimapState);

void KVMinimapState::initPersistFields()
{
  static MapValidator map;
  addFieldWithValidator("minimap", TypeSimObjectPtr, Offset(mMinimap, KVMinimapState), &map);
  AddImagePathField();
  SimObject::initPersistFields();
}

void KVMinimapState::MapValidator::validateType(SimObject *object, void *)
{
  KVMinimapState *state = dynamic_cast<KVMinimapState *>(object);
  if (!state) {
    Con::errorf("KVMinimapState::mapValidator::validateType - error: object data is not an KVSpecial.");
    return;
  }
  // The name check accepts a minimap class without needing its declaration here, and the cast
  // check makes the static cast in GetMinimap valid. The field is a plain pointer, so the state
  // registers for the map's deletion; without that, Render would use a dangling pointer.
  if (state->mMinimap && IsOfClassNamed(state->mMinimap, "KVMinimap") && dynamic_cast<GuiControl *>(state->mMinimap))
    state->deleteNotify(state->mMinimap);
  else
    state->mMinimap = nullptr;
}

void KVMinimapState::onDeleteNotify(SimObject *object)
{
  // Notifications can concern other objects too, so the pointer is cleared only if it is the
  // minimap that goes away.
  if (object == mMinimap)
    mMinimap = nullptr;
  Parent::onDeleteNotify(object);
}

GuiControl *KVMinimapState::GetMinimap() const { return static_cast<GuiControl *>(mMinimap); }

void KVMinimapState::Render(const RectI &rect, const RectI &updateRect, const ColorF &color)
{
  GuiControl *map = GetMinimap();
  if (!map) {
    RenderImage(rect, color);
    return;
  }
  // The minimap fills the item's rectangle.
  map->setBoundsDirect(RectI(map->getPosition(), rect.extent));
  // Drawing is called directly at the item's position, so the map appears there whatever its own
  // position, which the resize above leaves as it was. The item's colour is not applied to the
  // map.
  map->onRender(rect.point, updateRect);
}

// ---- cameras ----------------------------------------------------------------------------

IMPLEMENT_CONOBJECT(KVCameraState);

void KVCameraState::initPersistFields()
{
  static CamValidator cam;
  addFieldWithValidator("camera", TypeSimObjectPtr, Offset(mCamera, KVCameraState), &cam);
  AddImagePathField();
  SimObject::initPersistFields();
}

void KVCameraState::CamValidator::validateType(SimObject *object, void *)
{
  KVCameraState *state = dynamic_cast<KVCameraState *>(object);
  if (!state) {
    Con::errorf("KVCameraState::camValidator::validateType - error: object data is not an KVSpecial.");
    return;
  }
  // Only a KVCamera is kept, since GetCamera casts without checking. As with the minimap, the
  // plain pointer needs the delete notification to be cleared in time.
  if (dynamic_cast<KVCamera *>(state->mCamera))
    state->deleteNotify(state->mCamera);
  else
    state->mCamera = nullptr;
}

void KVCameraState::onDeleteNotify(SimObject *object)
{
  if (object == mCamera)
    mCamera = nullptr;
  Parent::onDeleteNotify(object);
}

KVCamera *KVCameraState::GetCamera() const { return static_cast<KVCamera *>(mCamera); }

void KVCameraState::Render(const RectI &rect, const RectI &updateRect, const ColorF &color)
{
  KVCamera *camera = GetCamera();
  CCmpPortraitCam *portrait = camera ? dynamic_cast<CCmpPortraitCam *>(camera->GetCameraComponent()) : nullptr;
  // There are three outcomes: the common image when there is no camera, portrait component or
  // portrait target; the ready-made picture when the component has one; otherwise the scene drawn
  // live.
  if (!portrait || !portrait->GetTarget()) {
    RenderImage(rect, color);
    return;
  }
  if (portrait->HasPortraitBitmap()) {
    // The picture untinted, whatever the item's colour.
    ColorF saved;
    dglGetBitmapModulationF(&saved);
    dglClearBitmapModulation();
    dglDrawBitmapStretch(portrait->GetPortraitTexture(), rect);
    // Puts back the modulation found on entry instead of merely clearing it, so the caller's tint
    // survives the untinted picture.
    dglSetBitmapModulation(saved);
    return;
  }
  RenderLiveView(camera, rect, updateRect);
}

// Draws the portrait's 3D scene into the part of the item that lies inside the update rectangle.
// The projection, modelview and scissor state are saved and restored around it, because the HUD
// goes on drawing afterwards.
void KVCameraState::RenderLiveView(KVCamera *camera, const RectI &rect, const RectI &updateRect)
{
  if (rect.extent.x <= 0 || rect.extent.y <= 0)
    return;
  RectI visible = rect;
  if (!visible.intersect(updateRect) || visible.extent.x <= 0 || visible.extent.y <= 0)
    return;
  // The viewing distance comes through a hook that may be unset. The far plane is then 0, which
  // fails the test against the near plane, and nothing is drawn.
  const F32 farPlane = GuiTSCtrl::smVisibleDistance ? GuiTSCtrl::smVisibleDistance() : 0.0f;
  const F64 nearPlane = 0.1;
  if (farPlane <= nearPlane)
    return;
  MatrixF transform(true);
  F32 pos = 0.0f;
  camera->getCameraTransform(&pos, &transform);
  const F64 fov = F64(camera->getCameraFov()) * M_PI / 180.0;
  // The frustum of the whole rectangle, cut to its visible part.
  const F64 h = nearPlane * std::tan(fov / 2.0), v = h * rect.extent.y / rect.extent.x;
  // Each side is placed in proportion to how much of the rectangle is cut off, so a partly hidden
  // portrait is cropped, not squeezed. With a field of view of 90 degrees h is 0.1; for a
  // rectangle 200 wide with its first 50 pixels hidden, left is -0.1 + 0.2 * 50 / 200 = -0.05, and
  // right stays 0.1.
  const F64 left = -h + 2.0 * h * (visible.point.x - rect.point.x) / rect.extent.x;
  const F64 right = -h + 2.0 * h * (visible.point.x + visible.extent.x - rect.point.x) / rect.extent.x;
  // Screen y grows downwards but frustum y grows upwards, so these offsets are subtracted from the
  // top value.
  const F64 top = v - 2.0 * v * (visible.point.y - rect.point.y) / rect.extent.y;
  const F64 bottom = v - 2.0 * v * (visible.point.y + visible.extent.y - rect.point.y) / rect.extent.y;

  dglSetViewport(visible);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  dglSetFrustum(left, right, bottom, top, nearPlane, farPlane, false);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  MatrixF view = transform;
  // The camera's transform places it in the world; drawing needs the opposite, from world to
  // camera.
  view.inverse();
  dglMultMatrix(&view);
  // The world drawn under the HUD left its depths here: the portrait starts
  // from a clear depth in its own rectangle.
  S32 windowWidth = 0, windowHeight = 0;
  Platform::getWindowSize(windowWidth, windowHeight);
  const bool scissored = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  GLint box[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  // glClear ignores the viewport but obeys the scissor box, so without this test the depth of the
  // whole window would be wiped.
  glEnable(GL_SCISSOR_TEST);
  // OpenGL counts y from the bottom of the window, so the top-based position is flipped: in a
  // window 768 high, a part at y 100 and 50 high starts at 768 - 100 - 50 = 618.
  glScissor(visible.point.x, windowHeight - visible.point.y - visible.extent.y, visible.extent.x, visible.extent.y);
  glClear(GL_DEPTH_BUFFER_BIT);
  renderPortraitObjects(visible);
  // Flat HUD drawing follows, and the depths the portrait has just written must not hide it.
  glDisable(GL_DEPTH_TEST);
  glScissor(box[0], box[1], box[2], box[3]);
  if (!scissored)
    glDisable(GL_SCISSOR_TEST);
  dglSetViewport(updateRect);
  // Each stack is popped under its own matrix mode, and modelview comes last so that it is the
  // current mode on return.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

IMPLEMENT_CONOBJECT(KVFootprintCameraState);

void KVFootprintCameraState::initPersistFields() { KVCameraState::initPersistFields(); }

} // namespace KVG
