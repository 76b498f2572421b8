/*
 * Shows one model and its weapon under an orbiting camera. setPlayerModel loads both shapes, swaps
 * the skin textures and takes the orbit point and nearest distance from the model. The mouse
 * handlers only change angles and distance; processCameraQuery limits the distance and builds the
 * camera from them, and renderWorld then draws with it. onWake puts the orbit point back at the
 * origin, so a model's own centre is used only when the model is set after waking.
 */
#include "game/guiPlayerView.h"

#include "console/core/consoleRegistration.h"
#include "core/resManager.h"
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "math/mRandom.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "ts/tsMaterialList.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

IMPLEMENT_CONOBJECT(GuiPlayerView);

GuiPlayerView::GuiPlayerView() = default;

GuiPlayerView::~GuiPlayerView()
{
  delete mModel;
  delete mWeapon;
}

const char *GuiPlayerView::weaponFor(const char *modelName)
{
  static const char *const heavy[] = {"heavy_male", "bioderm_heavy", "heavy_female"};
  static const char *const medium[] = {"medium_male", "bioderm_medium", "medium_female"};
  for (const char *name : heavy)
    if (!dStrcmp(modelName, name))
      return "shapes/weapon_mortar.dts";
  for (const char *name : medium)
    if (!dStrcmp(modelName, name))
      return "shapes/weapon_plasma.dts";
  return "shapes/weapon_disc.dts";
}

void GuiPlayerView::setPlayerModel(const char *shapeName, const char *skinName)
{
  // Starts each model at a random turn: a draw of 0.5 gives 1.57 - 4.14 = -2.57 radians.
  mYaw = gGlobalRandom.randF() * 3.14f - 4.14f;
  // Both pointers are cleared before anything can fail, so an early return leaves an empty view
  // and the destructor never deletes an instance twice.
  delete mModel;
  mModel = nullptr;
  delete mWeapon;
  mWeapon = nullptr;
  mLastRenderTime = Platform::getVirtualMilliseconds();

  // A bare model name is a shape in "shapes/"; a path is taken as it is.
  char path[256];
  const S32 n = dStrstr(shapeName, ".dts") ? dSprintf(path, sizeof(path), "%s", shapeName)
                                           : dSprintf(path, sizeof(path), "shapes/%s.dts", shapeName);
  // The result is the length the full text needs, so 256 or more means the path was cut.
  if (n < 0 || U32(n) >= sizeof(path)) {
    Con::errorf("GuiPlayerView::setPlayerModel - model name too long");
    return;
  }
  // The weapon follows the model's own name: the file name without folder or extension.
  char model[256];
  // "shapes/heavy_male.dts" becomes "heavy_male", the form weaponFor compares with.
  const char *base = dStrrchr(path, '/') ? dStrrchr(path, '/') + 1 : path;
  dSprintf(model, sizeof(model), "%s", base);
  if (char *dot = dStrstr(model, ".dts"))
    *dot = '\0';
  Resource<TSShape> shape = ResourceManager->load(path);
  if (!bool(shape)) {
    Con::errorf("GuiPlayerView::setPlayerModel - unable to load %s", path);
    return;
  }
  mModel = new TSShapeInstance(shape, true);
  // Gives the instance its own list, so the textures set below do not reach other users of the
  // shape.
  mModel->cloneMaterialList();
  // Textures are named beside the shape, as the instance's own are.
  const ResourceObject *res = shape.getObject();
  const char *folder = res && res->path ? res->path : "";
  if (TSMaterialList *materials = mModel->getMaterialList()) {
    for (U32 i = 0; i < materials->size(); i++) {
      const char *name = materials->getMaterialName(i);
      if (!name)
        continue;
      const U32 length = dStrlen(name);
      if (length >= MaxMaterialName) {
        Con::errorf("GuiPlayerView::setPlayerModel - Skin name exceeds maximum length!");
        continue;
      }
      const char *at = dStrstr(name, "base.");
      TextureHandle texture;
      // The skin replaces "base": in folder "shapes", "base.lmale" with skin "blue" becomes
      // "shapes/blue.lmale".
      if (length > 5 && at) {
        char skinned[512];
        const S32 n = dSprintf(skinned, sizeof(skinned), "%s/%.*s%s.%s", folder, S32(at - name), name, skinName,
                               at + 5);
        if (n > 0 && U32(n) < sizeof(skinned))
          texture = TextureHandle(skinned, TexModel, false);
      }
      // Reached without a texture both when the name has no "base." and when the skinned one did
      // not load; either way the plain name is used.
      if (texture.getGLTexture()) {
        materials->getMaterial(i) = texture;
      } else {
        char plain[512];
        dSprintf(plain, sizeof(plain), "%s/%s", folder, name);
        materials->getMaterial(i) = TextureHandle(plain, TexModel, false);
      }
    }
  }
  mOrbitPos = shape->center;
  mMinDistance = shape->radius;

  Resource<TSShape> weapon = ResourceManager->load(weaponFor(model));
  // If the weapon does not load, mWeapon stays null and the model is shown empty-handed.
  if (bool(weapon)) {
    mModelMount = shape->findNode("mount0");
    mWeaponMountPoint = weapon->findNode("mountPoint");
    mWeapon = new TSShapeInstance(weapon, true);
    mLastRenderTime = Platform::getVirtualMilliseconds();
  }
}

void GuiPlayerView::setSequence(S32 index)
{
  // As unsigned, a negative index becomes huge, so one test turns away both ends; 0 to 6 are
  // accepted.
  if (U32(index) <= U32(MaxSequence))
    mAnimSeq = index;
}

bool GuiPlayerView::onWake()
{
  if (!Parent::onWake())
    return false;
  mCameraMatrix.identity();
  mCameraMatrix.setPosition(Point3F(0.0f, 1.75f, 1.25f));
  mPitch = 0.0f;
  mYaw = 3.9f;
  mOrbitPos.set(0.0f, 0.0f, 0.0f);
  mDistance = 3.5f;
  return true;
}

void GuiPlayerView::onMouseDown(const GuiEvent &event)
{
  if (!isActive() || !isVisible() || !isAwake())
    return;
  mMouseMode = Turning;
  mLastMousePoint = event.mousePoint;
  // The lock keeps drags and the release coming here after the pointer leaves the control.
  mouseLock();
}

void GuiPlayerView::onRightMouseDown(const GuiEvent &event)
{
  mMouseMode = Zooming;
  mLastMousePoint = event.mousePoint;
  mouseLock();
}

void GuiPlayerView::onMouseDragged(const GuiEvent &event)
{
  if (mMouseMode != Turning)
    return;
  // A drag of 100 pixels turns the view by one radian.
  mPitch += F32(event.mousePoint.y - mLastMousePoint.y) * 0.01f;
  mYaw += F32(event.mousePoint.x - mLastMousePoint.x) * 0.01f;
  mLastMousePoint = event.mousePoint;
}

void GuiPlayerView::onRightMouseDragged(const GuiEvent &event)
{
  if (mMouseMode != Zooming)
    return;
  mDistance += F32(event.mousePoint.y - mLastMousePoint.y) * 0.01f;
  mLastMousePoint = event.mousePoint;
}

void GuiPlayerView::onMouseUp(const GuiEvent &)
{
  mouseUnlock();
  mMouseMode = None;
}

void GuiPlayerView::onRightMouseUp(const GuiEvent &)
{
  mouseUnlock();
  mMouseMode = None;
}

void GuiPlayerView::onMouseEnter(const GuiEvent &) { scriptCallback(1, "onMouseEnter"); }
void GuiPlayerView::onMouseLeave(const GuiEvent &) { scriptCallback(1, "onMouseLeave"); }

bool GuiPlayerView::processCameraQuery(CameraQuery *query)
{
  // Zooming is limited here and not in the drag handler: with a model radius of 1, a distance of
  // 0.4 becomes 1 and 7 becomes 5.
  if (mDistance < mMinDistance)
    mDistance = mMinDistance;
  else if (mDistance > 5.0f)
    mDistance = 5.0f;
  MatrixF rotZ(EulerF(0.0f, 0.0f, mYaw));
  MatrixF rotX(EulerF(mPitch, 0.0f, 0.0f));
  // Pitch acts first and yaw then turns the result about the vertical, so the horizon stays level.
  mCameraMatrix.mul(rotZ, rotX);
  Point3F forward;
  mCameraMatrix.getColumn(1, forward);
  // Stepping back along the view direction keeps the orbit point in the centre: orbit (0, 0, 1),
  // forward (0, 1, 0) and distance 3 put the camera at (0, -3, 1).
  mCameraPos = mOrbitPos - forward * mDistance;
  mCameraMatrix.setPosition(mCameraPos);
  query->nearPlane = 0.1f;
  query->farPlane = 2100.0f;
  query->fov = 0.8975714f;
  query->cameraMatrix = mCameraMatrix;
  return true;
}

void GuiPlayerView::renderWorld(const RectI &updateRect)
{
  if (!mModel)
    return;
  mLastRenderTime = Platform::getVirtualMilliseconds();
  // Depth left by earlier drawing would otherwise hide parts of the model.
  glClear(GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Animating fills the node transforms, so it must come before the mount is read below.
  mModel->animateCurrentDetail();
  mModel->render();
  // A node that was not found has a negative index; the weapon is then not drawn.
  if (mWeapon && mModelMount >= 0 && mModelMount < S32(mModel->mNodeTransforms.size())) {
    MatrixF mount = mModel->mNodeTransforms[mModelMount];
    if (mWeaponMountPoint >= 0 && mWeaponMountPoint < S32(mWeapon->mNodeTransforms.size())) {
      mWeapon->animateCurrentDetail();
      // Shifts the weapon so that its own mount point lands on the model's node. With an unrotated
      // node at (1, 0, 2) and a mount point at (0, 0.5, 0), the weapon's origin goes to (1, -0.5,
      // 2).
      Point3F offset = -mWeapon->mNodeTransforms[mWeaponMountPoint].getPosition();
      Point3F moved;
      mount.mulP(offset, moved);
      mount.setPosition(moved);
    }
    glPushMatrix();
    dglMultMatrix(&mount);
    mWeapon->animateCurrentDetail();
    mWeapon->render();
    glPopMatrix();
  }
  glDisable(GL_DEPTH_TEST);
  dglSetClipRect(updateRect);
  dglResetRenderState();
}

ConsoleMethod(GuiPlayerView, setModel, void, 4, 4, "(shape, skin)")
{
  object->setPlayerModel(argv[2], argv[3]);
}

ConsoleMethod(GuiPlayerView, setSeq, void, 3, 3, "(index)")
{
  object->setSequence(dAtoi(argv[2]));
}
