/*
 * Draws two kinds of clickable marker over world objects: an icon that appears when its object is
 * hidden from the god camera, and a text button. For the icon, UpdateTarget places it and then
 * casts a ray to set mShown, while the mouse handlers and script methods swap its texture; the
 * texture's name is the only record of which state it is in. Buttons enter a process-wide manager
 * in onAdd and leave it in onRemove, which lets scripts count, fetch and delete them. Script
 * callbacks may delete objects, so the code rechecks them afterwards.
 */
#include "game/UI/kvSelectIcon.h"

#include "collision/collision.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "game/UI/cCmpGodCam.h"
#include "game/UI/kvCamera.h"
#include "game/UI/kvControl.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/gameConnection.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/core/guiTypes.h"
#include "console/core/mathTypes.h"
#include "sim/sceneObject.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVSelectIcon);
IMPLEMENT_CONOBJECT(KVTaskButton);

namespace {

// Returns a static buffer that the next call overwrites, so use the result at once and never two
// in one expression.
const char *idText(S32 id)
{
  static char text[16];
  dSprintf(text, sizeof(text), "%d", id);
  return text;
}

// Ignores case, and a null name matches nothing, not even another null.
bool sameName(StringTableEntry a, const char *b) { return a && b && !dStricmp(a, b); }

} // namespace

// ---- select icon ----------------------------------------------------------------------------

KVSelectIcon::KVSelectIcon() { mShown = false; }

void KVSelectIcon::initPersistFields()
{
  addField("highlightImage", TypeCaseString, Offset(mHighlightImage, KVSelectIcon), 1, nullptr,
           "Sets the name of the file to render when the icon is highlighted.");
  addField("selectedImage", TypeCaseString, Offset(mSelectedImage, KVSelectIcon), 1, nullptr,
           "Sets the name of the file to render when the icon is highlighted.");
  Parent::initPersistFields();
}

void KVSelectIcon::Show(StringTableEntry name)
{
  TextureHandle texture(name);
  if (!(texture == mTextureObject))
    mTextureObject = texture;
}

// Needs a highlight image and a texture already shown. The selected image takes precedence and
// stays. The script hears of it only when the image really changes, so repeated calls are
// harmless.
void KVSelectIcon::Highlight()
{
  if (!mHighlightImage || !*mHighlightImage || !mTextureObject)
    return;
  if (mSelectedImage && *mSelectedImage && sameName(ShownImage(), mSelectedImage))
    return;
  if (!sameName(ShownImage(), mHighlightImage)) {
    mTextureObject.assignTexture(mHighlightImage);
    Con::executeFunctionV(2, "SetHighlightOnObject", idText(mTarget));
  }
}

// Mirror of Highlight: it goes back to the up image but leaves a selected icon alone, so ShowUp is
// the way out of the selected state.
void KVSelectIcon::Unhighlight()
{
  if (!mHighlightImage || !*mHighlightImage || !mTextureObject)
    return;
  if (mSelectedImage && *mSelectedImage && sameName(ShownImage(), mSelectedImage))
    return;
  if (!sameName(ShownImage(), mBitmapName)) {
    mTextureObject.assignTexture(mBitmapName);
    Con::executeFunctionV(2, "SetUnhighlightOnObject", idText(mTarget));
  }
}

// Changes the picture without a script callback, unlike Highlight and Unhighlight; ShowUp does the
// same.
void KVSelectIcon::ShowSelected()
{
  if (mSelectedImage && *mSelectedImage && mTextureObject)
    Show(mSelectedImage);
}

void KVSelectIcon::ShowUp()
{
  if (mTextureObject)
    Show(mBitmapName);
}

bool KVSelectIcon::HasHighlight() const { return mMouseOver && sameName(ShownImage(), mHighlightImage); }

void KVSelectIcon::onMouseUp(const GuiEvent &event)
{
  // Stored before the callback so that the script's handler sees the modifier state of this very
  // click. Either of the two lowest modifier bits sets it.
  KVControl::smShift = (event.modifier & 3) != 0;
  Con::executeMethodV(this, 1, "buttonSelect");
}

void KVSelectIcon::onMouseMove(const GuiEvent &event)
{
  Parent::onMouseMove(event);
  // Brings the highlight back when the icon was reset to its up image under a resting mouse, for
  // instance by ShowUp. It uses Show, so SetHighlightOnObject is not called again.
  if (mMouseOver && mHighlightImage && *mHighlightImage && sameName(ShownImage(), mBitmapName))
    Show(mHighlightImage);
}

void KVSelectIcon::onMouseEnter(const GuiEvent &event)
{
  Parent::onMouseEnter(event);
  Highlight();
  mMouseOver = true;
}

void KVSelectIcon::onMouseLeave(const GuiEvent &event)
{
  Parent::onMouseLeave(event);
  Unhighlight();
  mMouseOver = false;
}

bool KVSelectIcon::CheckOcclusion(const Point3F &cameraPosition)
{
  // The return value tells whether the update may go on, not whether the icon is shown; that
  // answer is left in mShown.
  KVGameObj *target = GetTargetObject();
  if (!target)
    return false;
  const bool before = mShown;
  // The ray ends at the target's centre and would hit the target itself, so its collision is off
  // during the cast. Each path from here on has to switch it back on if the target still exists.
  target->disableCollision();
  const Point3F centre = target->getWorldBox().getCenter();
  RayHit hit;
  mShown = gClientContainer.castRay(cameraPosition, centre, KVGameObj::GameObjectType, &hit);
  if (mShown) {
    KVGameObj *blocker = dynamic_cast<KVGameObj *>(hit.object);
    ObjectMan *objects = ObjectMan::Find();
    // Characters do not count as cover, even when their data has a selection icon.
    if (blocker && objects && objects->HasCharacterCmp(blocker->getId()))
      mShown = false;
    if (!blocker || !blocker->GetData() || !blocker->GetData()->selectionIcon)
      mShown = false;
    // Reached only when the ray hit something. If the ray meets nothing, mShown drops to false
    // with no callback.
    if (mShown != before) {
      // FadeIn can delete the icon, the target or both. Both watches are set before the call, the
      // target is touched only if it survived, and a deleted icon reports false so that the caller
      // stops using it.
      SimCallbackWatch self(this);
      SimCallbackWatch watched(target);
      Con::executeMethodV(this, 2, "FadeIn", "0.2");
      if (!watched.gone())
        target->enableCollision();
      return !self.gone();
    }
  }
  target->enableCollision();
  return true;
}

bool KVSelectIcon::UpdateTarget()
{
  if (!Parent::UpdateTarget())
    return false;
  KVGameObj *target = GetTargetObject();
  // Refusing a target whose collision is off also protects that setting, because CheckOcclusion
  // ends by switching collision on.
  if (!target || !target->isMeshShown() || !target->isCollisionEnabled() || target->isFading())
    return false;
  // The update still succeeds for objects of other teams; the icon is just kept hidden.
  if (!target->IsOnTeam(OST_PLAYER)) {
    mShown = false;
    return true;
  }
  // The camera position comes from the object this client controls on its server connection;
  // without a god camera component there is nothing to test against.
  GameConnection *connection = GameConnection::getConnectionToServer();
  KVCamera *camera = connection ? dynamic_cast<KVCamera *>(connection->getControlObject()) : nullptr;
  CCmpGodCam *god = camera ? dynamic_cast<CCmpGodCam *>(camera->GetCameraComponent()) : nullptr;
  if (!god)
    return false;
  return CheckOcclusion(god->GetPosition());
}

// Despite their names these take no image: they switch to one already set through the fields.
ConsoleMethod(KVSelectIcon, setHighlightImage, void, 2, 2, "") { object->Highlight(); }
ConsoleMethod(KVSelectIcon, setUnhighlightImage, void, 2, 2, "") { object->Unhighlight(); }
ConsoleMethod(KVSelectIcon, setSelectedImage, void, 2, 2, "") { object->ShowSelected(); }
ConsoleMethod(KVSelectIcon, setUpImage, void, 2, 2, "") { object->ShowUp(); }
ConsoleMethod(KVSelectIcon, hasHighlight, bool, 2, 2, "") { return object->HasHighlight(); }

// ---- task buttons ---------------------------------------------------------------------------

void KVTaskButton::initPersistFields()
{
  Parent::initPersistFields();
  addField("taskText", TypeCaseString, Offset(mTaskText, KVTaskButton), 1, nullptr, "Use to set the text on the button");
  addField("highlightBitmap", TypeCaseString, Offset(mHighlightBitmap, KVTaskButton), 1, nullptr,
           "Use to set the highlight bitmap");
  addField("textOffset", TypePoint2I, Offset(mTextOffset, KVTaskButton), 1, nullptr,
           "Offsets the text when rendering in the button.");
}

bool KVTaskButton::onAdd()
{
  if (!GuiControl::onAdd())
    return false;
  // Listed only after GuiControl accepted the object, so a refused button never reaches the
  // manager.
  KVTaskButtonManager::Get().Register(this);
  return true;
}

void KVTaskButton::onRemove()
{
  // Unlisted before the control is torn down, so the manager holds no pointer to a dead button.
  KVTaskButtonManager::Get().Unregister(this);
  GuiControl::onRemove();
}

void KVTaskButton::onMouseUp(const GuiEvent &) { Con::executeMethodV(this, 1, "buttonSelect"); }

void KVTaskButton::onMouseEnter(const GuiEvent &event)
{
  Parent::onMouseEnter(event);
  TextureHandle texture(mHighlightBitmap ? mHighlightBitmap : "");
  if (!(texture == mTextureObject))
    mTextureObject = texture;
}

void KVTaskButton::onMouseLeave(const GuiEvent &event)
{
  Parent::onMouseLeave(event);
  TextureHandle texture(mBitmapName ? mBitmapName : "");
  if (!(texture == mTextureObject))
    mTextureObject = texture;
  mMouseOver = false;
}

void KVTaskButton::RenderTarget(Point2I)
{
  GuiControlProfile *profile = getControlProfile();
  if (!mTaskText || !*mTaskText || !profile)
    return;
  const ColorI &c = profile->fontColor();
  // Scales the 0 to 255 font colour to 0 to 1, so 51 becomes 0.2. The clear below keeps the tint
  // from later drawing.
  dglSetBitmapModulation(ColorF(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f));
  renderJustifiedText(profile, Point2I(mBounds.point.x + mTextOffset.x, mBounds.point.y + mTextOffset.y), mBounds.extent,
                      mTaskText);
  dglClearBitmapModulation();
}

KVTaskButtonManager &KVTaskButtonManager::Get()
{
  // Kept for the whole process: buttons may go after static destruction began.
  static KVTaskButtonManager *manager = new KVTaskButtonManager;
  return *manager;
}

// A button that is not listed is silently ignored. DeleteAll relies on this: it may drop a button
// early whose onRemove follows later.
void KVTaskButtonManager::Unregister(KVTaskButton *button)
{
  for (S32 i = 0; i < mButtons.size(); ++i)
    if (mButtons[i] == button) {
      mButtons.erase(U32(i));
      return;
    }
}

S32 KVTaskButtonManager::GetButtonId(S32 index) const
{
  if (index < 0 || index >= mButtons.size())
    return 0;
  return S32(mButtons[index]->getId());
}

void KVTaskButtonManager::DeleteAll()
{
  // Takes the front anew each time because deleting a button shifts the list through Unregister.
  // After the delete, first is only compared, never dereferenced, since the object may be gone.
  // Each round removes at least that button, so the loop ends.
  while (!mButtons.empty()) {
    KVTaskButton *first = mButtons.front();
    first->deleteObject();
    // A button held by a pass stays listed until it goes: never wait on it.
    if (!mButtons.empty() && mButtons.front() == first)
      mButtons.erase(U32(0));
  }
}

ConsoleFunction(kvgTaskButtonsInitialize, void, 1, 1, "") { KVTaskButtonManager::Get().DeleteAll(); }
ConsoleFunction(kvgGetTaskButtonCount, S32, 1, 1, "") { return S32(KVTaskButtonManager::Get().GetCount()); }
ConsoleFunction(kvgGetTaskButton, S32, 2, 2, "(index)") { return KVTaskButtonManager::Get().GetButtonId(dAtoi(argv[1])); }

} // namespace KVG
