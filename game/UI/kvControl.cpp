/*
 * Runs the play view: it draws the world with its filters and the selection frame, turns the mouse
 * position into a 3-D ray, and answers picks, area selections and object placement from that ray.
 * Most of this state is static, so the instances and the script methods share one mouse ray, one
 * rollover result, one area anchor and one placement preview. onMouseMove refreshes the ray and
 * then moves the preview along it; PickRollover and AreaSelectStart read whatever ray was stored
 * last. AreaSelectStart must come before AreaPick, which spans its rectangle from that anchor to
 * the mouse.
 */
#include "game/UI/kvControl.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "collision/collision.h"
#include "dgl/dgl.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/UI/cCmpGodCam.h"
#include "game/UI/mapInfo.h"
#include "game/UI/uiGameQuery.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTypes.h"
#include "dgl/gBitmap.h"
#include "math/mPlane.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"
#include "src/kvg/HookList.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVControl);

namespace {

enum : U32 {
  WaterObjectType = 0x40,
  InteriorFloorType = 0x80, // interiors
  GroundAndWaterMask = TerrainObjectType | WaterObjectType | CliffObjectType,
  ShiftModifiers = 3,
};

// The control object of the connection to the server, with its collision
// turned off for the duration of a pick (and only when it was on).
class PickGuard {
public:
  PickGuard()
  {
    if (GameConnection *connection = GameConnection::getConnectionToServer())
      mControl = connection->getControlObject();
    if (mControl && mControl->isCollisionEnabled())
      mControl->disableCollision();
    else
      mControl = nullptr;
    // The preview follows the mouse, so it would otherwise stand in the way of the ray.
    if ((mPreview = KVControl::smAttachedObject) != nullptr)
      mPreview->disableCollision();
  }
  ~PickGuard()
  {
    if (mControl)
      mControl->enableCollision();
    if (mPreview)
      mPreview->enableCollision();
  }

private:
  // SimObjectPtr drops to null when its object is deleted, so the destructor does not touch an
  // object that went away during the pick.
  SimObjectPtr<SceneObject> mControl;
  SimObjectPtr<SceneObject> mPreview;
};

} // namespace

S32 KVControl::smInstanceCount = 0;
S32 KVControl::smWorldFrames = 0;
bool KVControl::smWorldDrawn = false;
Point2I KVControl::smMousePos(0, 0);
Point3F KVControl::smMouse3DPos(0.0f, 0.0f, 0.0f);
Point3F KVControl::smMouse3DVec(0.0f, 0.0f, 0.0f);
SimObjectId KVControl::smRolloverId = 0;
Point3F KVControl::smRolloverPoint(0.0f, 0.0f, 0.0f);
bool KVControl::smAreaSelecting = false;
Point3F KVControl::smAreaStart(0.0f, 0.0f, 0.0f);
bool KVControl::smShift = false;
GuiCursor *KVControl::smCursor = nullptr;
void (*KVControl::smHighlightUpdate)() = nullptr;
KV_DECLARE_HOOK(KVControl::smHighlightUpdate);
SimObjectPtr<SceneObject> KVControl::smAttachedObject;
SimObjectPtr<SceneObject> KVControl::smSnapObject;
bool KVControl::smUpdateAttached = true;
SimObjectPtr<KVControl> KVControl::smNotifyOwner;
TextureHandle KVControl::smAreaSelectImages[FramePieces];

// Created on first use and left on the heap, so no destructor runs at exit while other statics
// might still use the list.
KVGameObjList &KVControl::AreaPickList()
{
  static KVGameObjList *list = new KVGameObjList;
  return *list;
}

KVControl::KVControl()
{
  // Only the first live control clears the ray and the rollover point; one created beside another
  // must not wipe the values already in use.
  if (smInstanceCount++ == 0) {
    smMouse3DVec.set(0.0f, 0.0f, 0.0f);
    smMouse3DPos.set(0.0f, 0.0f, 0.0f);
    smRolloverPoint.set(0.0f, 0.0f, 0.0f);
  }
}

KVControl::~KVControl() { --smInstanceCount; }

void KVControl::initPersistFields()
{
  Parent::initPersistFields();
  Con::addVariable("$KVControl::worldFrames", TypeS32, &smWorldFrames);
  Con::addVariable("$KVControl::Shift", TypeBool, &smShift);
}

bool KVControl::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (getGroup() == Sim::getGuiGroup())
    Sim::getGuiGroup()->removeObject(this);
  return true;
}

void KVControl::onDeleteNotify(SimObject *object)
{
  Parent::onDeleteNotify(object);
  // Whatever went, the preview is let go.
  smAttachedObject = nullptr;
  smNotifyOwner = nullptr;
}

void KVControl::getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &)
{
  cursor = smCursor;
  showCursor = true;
}

void KVControl::onRender(Point2I offset, const RectI &updateRect)
{
  const bool cursorOn = Canvas && Canvas->isCursorShown();
  F32 projection[16];
  glMatrixMode(GL_PROJECTION);
  // Saved before the parent renders, since the 3-D pass sets up its own projection and
  // DrawAreaFrame needs this one afterwards.
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  const bool frame = AreaFrameReady();
  smWorldDrawn = false;
  Parent::onRender(offset, updateRect);
  dglSetViewport(updateRect);
  // The full-screen filters (under water, damage flash) over the world drawn
  // this frame, from a fresh query: the saved one may name a deleted object.
  if (smWorldDrawn) {
    CameraQuery query = mLastCameraQuery;
    if (::processCameraQuery(&query))
      renderFilters(query);
  }
  if (!mApplyFilterToChildren) {
    // Drawn after the filters, so the child controls keep their own colours; they may leave
    // another viewport behind, hence the reset.
    renderChildControls(offset, updateRect);
    dglSetViewport(updateRect);
  }
  if (frame && cursorOn)
    DrawAreaFrame(projection);
  else if (cursorOn && smHighlightUpdate)
    smHighlightUpdate();
}

bool KVControl::LoadAreaSelectImage(U32 piece, const char *name)
{
  if (piece >= FramePieces || !name)
    return false;
  name = StringTable->insert(name, false);
  // A name that fails to load leaves the piece's earlier image in use.
  GBitmap *bitmap = GBitmap::load(name);
  if (!bitmap)
    return false;
  TextureHandle texture(TextureManager::registerBitmapTexture(name, bitmap, false));
  if (!(texture == smAreaSelectImages[piece]))
    smAreaSelectImages[piece] = texture;
  return true;
}

bool KVControl::AreaFrameReady()
{
  if (!smAreaSelecting)
    return false;
  // Each piece must be loaded with a size above zero: DrawAreaFrame steps its loops by the pieces'
  // widths and heights, and a step of 0 would never end.
  for (const TextureHandle &piece : smAreaSelectImages)
    if (!piece || piece.getWidth() == 0 || piece.getHeight() == 0)
      return false;
  return true;
}

void KVControl::DrawAreaFrame(const F32 projection[16])
{
  ColorI saved;
  dglGetBitmapModulationI(&saved);
  dglClearBitmapModulation();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMultMatrixf(projection);

  const TextureHandle *t = smAreaSelectImages;
  auto w = [&](U32 i) { return S32(t[i].getWidth()); };
  auto h = [&](U32 i) { return S32(t[i].getHeight()); };
  auto draw = [&](U32 i, S32 x, S32 y) {
    dglDrawBitmapRegion(t[i], Point2I(x, y), RectI(0, 0, w(i), h(i)));
  };
  Point3F screen;
  // The anchor is a world point and is projected anew for each frame, so that corner stays fixed
  // to the ground while the camera moves.
  project(smAreaStart, &screen);
  const S32 sx = S32(screen.x), sy = S32(screen.y), mx = smMousePos.x, my = smMousePos.y;
  // The frame lies outside the selected rectangle. With 8-pixel pieces, an anchor at (100, 100)
  // and the mouse at (300, 200), left and top are 92, right is 308 and bottom is 208 before
  // clamping.
  S32 left = std::min(mx, sx) - w(FrameLeft), top = std::min(my, sy) - h(FrameTop);
  S32 right = std::max(mx, sx) + w(FrameRight), bottom = std::max(my, sy) + h(FrameBottom);
  // The viewport of the last 3-D pass is (x, y + height, width, -height).
  left = std::max(left, -w(FrameLeft));
  top = std::max(top, -h(FrameTop));
  right = std::min(right, mSaveViewport[2] - mSaveViewport[0]);
  bottom = std::min(bottom, mSaveViewport[1]);

  for (S32 x = left + w(FrameUL); x < right; x += w(FrameTop))
    draw(FrameTop, x, top);
  // Each edge is tiled towards the corner drawn right after it, so the corner lies over the end of
  // the last tile.
  draw(FrameUR, right, top);
  for (S32 y = top + h(FrameUR); y < bottom; y += h(FrameRight))
    draw(FrameRight, right, y);
  draw(FrameLR, right, bottom);
  for (S32 x = right - w(FrameLR); x > left; x -= w(FrameBottom))
    draw(FrameBottom, x, bottom);
  draw(FrameLL, left, bottom);
  for (S32 y = bottom - h(FrameLL); y > top; y -= h(FrameLeft))
    draw(FrameLeft, left, y);
  draw(FrameUL, left, top);

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  dglSetBitmapModulation(ColorF(saved.red / 255.0f, saved.green / 255.0f, saved.blue / 255.0f, saved.alpha / 255.0f));
}

// The interior angle is written after the query has been filled, so it replaces the ordinary one.
// It is converted because the query holds radians while InsideFov is in degrees.
bool KVControl::processCameraQuery(CameraQuery *query)
{
  ::updateCameraFov();
  if (!::processCameraQuery(query))
    return false;
  // Inside an interior the view takes in the room.
  if (GameConnection *connection = GameConnection::getConnectionToServer())
    if (ShapeBase *control = connection->getControlObject())
      if (ObjectMan *manager = ObjectMan::Find())
        if (auto *camera = dynamic_cast<CCmpGodCam *>(manager->QueryInterface(control->getId(), CID_GODCAM)))
          if (camera->IsInside())
            query->fov = mDegToRad(CCmpGodCam::InsideFov);
  return true;
}

// Draws the world only while the control is awake and the connection's control object has a god
// camera component; with a portrait camera, or with no connection, the view is filled with black.
void KVControl::renderWorld(const RectI &updateRect)
{
  bool drawn = false;
  if (isAwake())
    if (GameConnection *connection = GameConnection::getConnectionToServer())
      if (ShapeBase *control = connection->getControlObject())
        if (ObjectMan *manager = ObjectMan::Find())
          if (dynamic_cast<CCmpGodCam *>(manager->QueryInterface(control->getId(), CID_GODCAM))) {
            ::renderWorld(updateRect);
            ++smWorldFrames;
            drawn = true;
            smWorldDrawn = true;
          }
  dglSetClipRect(updateRect);
  // With no world to draw the view is black, not the last frame's leftovers
  // (translucent panels above would darken frame by frame).
  if (!drawn)
    dglDrawRectFill(updateRect, ColorI(0, 0, 0));
}

// ---- mouse ---------------------------------------------------------------------------------

void KVControl::onMouseUp(const GuiEvent &event) { smShift = (event.modifier & ShiftModifiers) != 0; }

void KVControl::onMouseDown(const GuiEvent &event)
{
  smShift = (event.modifier & ShiftModifiers) != 0;
  if (Canvas) {
    // The button is released in the canvas and the event left unconsumed, so the GUI does not keep
    // the press to itself.
    Canvas->setMouseButtonDown(false);
    Canvas->setConsumedLastInputEvent(false);
  }
  if (event.mouseClickCount == 2 && hasMethod("onDoubleClick"))
    Con::executeMethodV(this, 1, "onDoubleClick");
}

void KVControl::onRightMouseDown(const GuiEvent &)
{
  if (Canvas) {
    Canvas->setMouseRightButtonDown(false);
    Canvas->setConsumedLastInputEvent(false);
  }
}

// Without a camera position only smMousePos changes: the old ray stays and the preview is not
// moved.
void KVControl::UpdateMouseRay(const Point2I &point, const Point3F *cameraPosition)
{
  smMousePos = point;
  if (!cameraPosition)
    return;
  Point3F world;
  if (unproject(Point3F(F32(point.x), F32(point.y), -1.0f), &world)) {
    smMouse3DPos = world;
    Point3F direction = world - *cameraPosition;
    // Too short a vector has no dependable direction, so the earlier one stays.
    if (direction.len() > 0.0001f) {
      direction.normalize();
      smMouse3DVec = direction;
    }
  }
  UpdateAttachedObject();
}

void KVControl::onMouseMove(const GuiEvent &event)
{
  MatrixF camera;
  Point3F velocity, position;
  const bool haveCamera = ::getCameraTransform(&camera, &velocity);
  if (haveCamera)
    camera.getColumn(3, position);
  UpdateMouseRay(event.mousePoint, haveCamera ? &position : nullptr);
  if (hasMethod("onMouseMove")) {
    // The script gets the position relative to the control, then the control's size: a mouse at
    // (110, 70) over a control at (10, 20) of 800 x 600 gives "100 50 800 600".
    char text[64];
    dSprintf(text, sizeof(text), "%d %d %d %d", event.mousePoint.x - getPosition().x,
             event.mousePoint.y - getPosition().y, getExtent().x, getExtent().y);
    Con::executeMethodV(this, 2, "onMouseMove", text);
  }
}

// A drag counts as a move, so the ray, the preview and the frame's free corner keep following
// while a button is held.
void KVControl::onMouseDragged(const GuiEvent &event) { onMouseMove(event); }

bool KVControl::onMouseWheelUp(const GuiEvent &)
{
  Con::executeMethodV(this, 1, "onMouseWheelUp");
  return true;
}

bool KVControl::onMouseWheelDown(const GuiEvent &)
{
  Con::executeMethodV(this, 1, "onMouseWheelDown");
  return true;
}

// ---- picking -------------------------------------------------------------------------------

bool KVControl::PickRollover(F32 length, U32 mask1, U32 mask2)
{
  // Cleared before the cast, so a miss leaves id 0; smRolloverPoint still keeps the point of the
  // last hit.
  smRolloverId = 0;
  // The ray is centred on the mouse point: a length of 100 reaches 50 behind it and 50 ahead.
  const Point3F start = smMouse3DPos - smMouse3DVec * (length * 0.5f);
  const Point3F end = smMouse3DPos + smMouse3DVec * (length * 0.5f);
  SceneObject *result = nullptr;
  Point3F point(0.0f, 0.0f, 0.0f);
  {
    PickGuard guard;
    RayHit a, b;
    if (gClientContainer.castRay(start, end, mask1, &a)) {
      result = a.object;
      point = a.point;
      // A hit by the second mask can hide the first. With a.t = 0.4 and b.t = 0.3 the second is
      // nearer: a building ghost at that point is picked, and without one the result is nothing.
      // At equal t a ghost still goes first, but without one the mask1 object is kept.
      if (gClientContainer.castRay(start, end, mask2, &b) && a.t >= b.t) {
        if (SceneObject *ghost = GameQuery::BuildingGhostAt(b.point)) {
          result = ghost;
          point = b.point;
        } else if (a.t > b.t) {
          result = nullptr;
        }
      }
    } else if (gClientContainer.castRay(start, end, mask2, &b)) {
      if ((result = GameQuery::BuildingGhostAt(b.point)) != nullptr)
        point = b.point;
    }
  }
  if (!result)
    return false;
  // A piece of a chain is reported as the chain's first piece, so the chain is picked as one
  // thing.
  smRolloverId = GameQuery::FirstChainPiece(result->getId());
  smRolloverPoint = point;
  return true;
}

// ---- area selection ------------------------------------------------------------------------

void KVControl::AreaSelectStart()
{
  RayHit hit;
  const bool found = gClientContainer.castRay(smMouse3DPos, smMouse3DPos + smMouse3DVec * 2000.0f, GroundRayMask, &hit);
  smAreaSelecting = true;
  if (found) {
    smAreaStart = hit.point;
  } else if (smMouse3DVec.z != 0.0f) {
    // Solves z + t * dz = 0 for the ground plane: from z = 50 with dz = -0.5, t is 100.
    const F32 t = -(smMouse3DPos.z / smMouse3DVec.z);
    smAreaStart = smMouse3DPos + smMouse3DVec * t;
  } else {
    // A level ray never meets the ground plane: anchor at the end of the
    // capped ray, brought down onto it.
    smAreaStart = smMouse3DPos + smMouse3DVec * 2000.0f;
    smAreaStart.z = 0.0f;
  }
}

bool KVControl::AreaRect(S32 *x0, S32 *y0, S32 *x1, S32 *y1) const
{
  Point3F screen;
  project(smAreaStart, &screen);
  const S32 sx = S32(screen.x), sy = S32(screen.y);
  *x0 = std::min(sx, smMousePos.x);
  *x1 = std::max(sx, smMousePos.x);
  *y0 = std::min(sy, smMousePos.y);
  *y1 = std::max(sy, smMousePos.y);
  // A click without a drag would give an empty rectangle, and AreaPick's side planes would
  // collapse; 120 to 120 becomes 120 to 121.
  if (*x0 == *x1)
    *x1 = *x0 + 1;
  if (*y0 == *y1)
    *y1 = *y0 + 1;
  return true;
}

void KVControl::AddAreaPickObject(U32 id)
{
  // Several pieces of one chain may lie in the area; they are reduced to the first piece, which is
  // added once.
  const U32 first = GameQuery::FirstChainPiece(id);
  if (!AreaPickList().Contains(first))
    AreaPickList().AddObject(first);
}

namespace {

struct AreaSearch {
  PlaneF planes[4];
  Point3F corners[4];
  bool any = false;
};

void areaCandidate(SceneObject *object, void *key)
{
  AreaSearch &search = *static_cast<AreaSearch *>(key);
  // Objects with collision off are passed over, which also leaves out the control object and the
  // preview that AreaPick's guard has switched off.
  if (!object->isCollisionEnabled() || !object->testSelectionVolume(search.planes, search.corners))
    return;
  search.any = true;
  KVControl::AddAreaPickObject(object->getId());
}

} // namespace

bool KVControl::AreaPick(U32 mask)
{
  // Emptied first, so nothing from an earlier selection remains when this one finds no object.
  AreaPickList().Clear();
  S32 x0, y0, x1, y1;
  AreaRect(&x0, &y0, &x1, &y1);
  // The corners run round the rectangle: lower left, upper left, upper right, lower right. Each
  // neighbouring pair then spans one side plane.
  const Point2I screen[4] = {{x0, y1}, {x0, y0}, {x1, y0}, {x1, y1}};
  AreaSearch search;
  Point3F farPoints[4];
  // Starts inside out, so the first point sets both ends.
  Box3F box(Point3F(1e30f, 1e30f, 1e30f), Point3F(-1e30f, -1e30f, -1e30f));
  for (U32 i = 0; i < 4; ++i) {
    unproject(Point3F(F32(screen[i].x), F32(screen[i].y), 0.0f), &search.corners[i]);
    unproject(Point3F(F32(screen[i].x), F32(screen[i].y), 1.0f), &farPoints[i]);
    for (const Point3F &p : {search.corners[i], farPoints[i]}) {
      box.min.setMin(p);
      box.max.setMax(p);
    }
  }
  for (U32 i = 0; i < 4; ++i) {
    // Each plane passes through near corner i, far corner i and the next far corner; for i = 3 the
    // index wraps to 0 and closes the volume.
    search.planes[i].set(search.corners[i], farPoints[i], farPoints[(i + 1) % 4]);
    search.planes[i].normalize();
  }
  PickGuard guard;
  // The bins under the volume's box, not every object of the container.
  gClientContainer.findObjects(box, mask, areaCandidate, &search);
  return search.any;
}

// ---- placement preview ---------------------------------------------------------------------

bool KVControl::AttachObject(S32 attachedId, S32 previewId)
{
  if (smAttachedObject)
    return false;
  SceneObject *preview = dynamic_cast<SceneObject *>(Sim::findObjectById(SimObjectId(previewId)));
  if (!preview)
    return false;
  smAttachedObject = preview;
  // The play view (any live one) hears of the preview's deletion.
  if (KVControl *owner = dynamic_cast<KVControl *>(Sim::findObject("PlayGui"))) {
    owner->deleteNotify(preview);
    smNotifyOwner = owner;
  }
  UpdateAttachedObject();
  if (GameQuery::IsGameObject(preview->getId())) {
    const S32 attached = GameQuery::IsGameObject(U32(attachedId)) ? attachedId : 0;
    GameQuery::SetAttachedObject(preview, U32(attached));
    preview->disableCollision();
  }
  return true;
}

// Undoes AttachObject and hands back the preview's id, or 0 when there was none. The object itself
// is not deleted here; what becomes of it is up to the caller.
S32 KVControl::RemoveAttachedObject()
{
  SceneObject *preview = smAttachedObject;
  if (!preview)
    return 0;
  if (GameQuery::IsGameObject(preview->getId())) {
    GameQuery::SetAttachedObject(preview, 0);
    preview->enableCollision();
  }
  if (KVControl *owner = smNotifyOwner)
    owner->clearNotify(preview);
  smNotifyOwner = nullptr;
  const S32 id = S32(preview->getId());
  smAttachedObject = nullptr;
  return id;
}

bool KVControl::CanPlaceObject()
{
  SceneObject *preview = smAttachedObject;
  if (!preview)
    return false;
  // The placement rules apply to game objects only, so another kind of preview may stand anywhere.
  if (!GameQuery::IsGameObject(preview->getId()))
    return true;
  return GameQuery::CanPlace(preview);
}

void KVControl::UpdateAttachedObject()
{
  SceneObject *preview = smAttachedObject;
  if (!preview || !smUpdateAttached)
    return;
  const Point3F end = smMouse3DPos + smMouse3DVec * 1000.0f;
  RayHit hit;
  // Cliffs are tried only where the ray meets no terrain; if it meets neither within 1000 units,
  // the preview stays put.
  if (!gClientContainer.castRay(smMouse3DPos, end, TerrainObjectType, &hit) &&
      !gClientContainer.castRay(smMouse3DPos, end, CliffObjectType, &hit))
    return;
  preview->setPosition(SnapPlacementPosition(preview, hit.point));
}

Point3F KVControl::SnapPlacementPosition(SceneObject *object, const Point3F &hit)
{
  Point3F q = hit;
  bool water = false;
  if (GameQuery::IsGameObject(object->getId())) {
    S32 grid = -1;
    Point2F offset(0.0f, 0.0f);
    F32 rotation = 0.0f;
    if (!GameQuery::PlacementInfo(object, &grid, &water, &offset, &rotation))
      return object->getPosition();
    if (grid == SnapGridDetail || grid == SnapGridObject || grid == SnapGridTerrain)
      q = GameQuery::GridCellPoint(grid, Point2F(hit.x, hit.y));
    // The offset is turned by the object's rotation and subtracted, so that the offset point, not
    // the origin, lands on the cell point. At 90 degrees, with c = 0 and s = 1, an offset of (2,
    // 0) moves the object by -2 in y.
    const F32 c = std::cos(rotation), s = std::sin(rotation);
    q.x -= c * offset.x - s * offset.y;
    q.y -= c * offset.y + s * offset.x;
    // Taken after the shift, because the ground may have another height there.
    q.z = GameQuery::TerrainHeightAt(Point2F(q.x, q.y));
  } else {
    q = GameQuery::GridCellPoint(SnapGridDetail, Point2F(hit.x, hit.y));
  }
  // A chain first tries its own end snapping across a waterway; where that
  // fails it stands with its centre under the mouse, above the water too.
  Point3F snapped;
  // 2 means the returned point is final, 1 that a snap target may still replace it; any other
  // value goes on with the ordinary placement.
  const S32 chain = GameQuery::ChainEndSnap(object, hit, &snapped);
  if (chain == 2)
    return snapped;
  if (chain == 1)
    return SnapToTarget(object, snapped, hit);
  Point2F centre;
  if (GameQuery::ChainCentreOffset(object, &centre)) {
    q.x -= centre.x;
    q.y -= centre.y;
    // With water false the mask below includes water, so the chain can stand on the surface.
    water = false;
  }
  RayHit ground;
  const U32 mask = water ? U32(GroundRayMask) : U32(GroundAndWaterMask);
  // The ray covers 100 units above and below; on a miss q.z keeps the height found so far.
  if (gClientContainer.castRay(Point3F(q.x, q.y, q.z + 100.0f), Point3F(q.x, q.y, q.z - 100.0f), mask, &ground))
    q.z = ground.point.z + 0.05f;
  return SnapToTarget(object, q, hit);
}

// Searches near the raw hit, not the snapped point, and lets a target replace the position: the
// object takes the target's x and y at terrain height. smSnapObject is set anew each time an
// object is given, and is null when no target was found.
Point3F KVControl::SnapToTarget(SceneObject *object, const Point3F &snapped, const Point3F &hit)
{
  if (!object)
    return snapped;
  const bool had = smSnapObject != nullptr;
  smSnapObject = nullptr;
  F32 targetRotation = 0.0f;
  bool snapRotation = false;
  SceneObject *target = GameQuery::FindSnapTarget(object, hit, &targetRotation, &snapRotation);
  const bool gameObject = GameQuery::IsGameObject(object->getId());
  S32 grid;
  bool water;
  Point2F offset;
  F32 rotation = 0.0f;
  const bool haveRotation = gameObject && GameQuery::PlacementInfo(object, &grid, &water, &offset, &rotation);
  if (target) {
    if (snapRotation && haveRotation && rotation != targetRotation)
      GameQuery::SetRotationZ(object, targetRotation);
    smSnapObject = target;
    Point3F at = target->getPosition();
    at.z = GameQuery::TerrainHeightAt(Point2F(at.x, at.y));
    return at;
  }
  if (had && snapRotation && haveRotation)
    GameQuery::SetRotationZ(object, -rotation);
  return snapped;
}

namespace {

struct SnapWalk {
  const KVControl::SnapSearch *search;
  SceneObject *best = nullptr;
  U64 bestOrder = 0;
};

void snapCandidate(SceneObject *object, void *key)
{
  SnapWalk &walk = *static_cast<SnapWalk *>(key);
  const KVControl::SnapSearch &s = *walk.search;
  if (s.matches && !s.matches(object, s.key))
    return;
  const F32 b = s.zRotation ? s.zRotation(object) : 0.0f;
  const Point3F p = object->getPosition();
  // The candidate's own rotation turns the offset into its snap point: at (10, 0), rotated by 90
  // degrees with offset (2, 0), it is (10, 2). A hit at (10, 5) with radius 3 is exactly at the
  // limit and still counts.
  const F32 cx = p.x + std::cos(b) * s.offset.x - std::sin(b) * s.offset.y;
  const F32 cy = p.y + std::sin(b) * s.offset.x + std::cos(b) * s.offset.y;
  const F32 dx = s.hit.x - cx, dy = s.hit.y - cy;
  if (dx * dx + dy * dy > s.radius * s.radius)
    return;
  // The lowest order wins, not the nearest candidate, so with distinct orders the choice does not
  // depend on the sequence in which the container visits objects. Without an order function the
  // object id decides.
  const U64 order = s.order ? s.order(object) : U64(object->getId());
  if (!walk.best || order < walk.bestOrder) {
    walk.best = object;
    walk.bestOrder = order;
  }
}

} // namespace

SceneObject *KVControl::FindSnapTarget(Container &container, const SnapSearch &search)
{
  // Written as a negation so that NaN is refused along with negative radii.
  if (!(search.radius >= 0.0f))
    return nullptr;
  // A matching position lies within the radius plus the offset's length.
  const F32 reach = search.radius + search.offset.len();
  // The height range is practically unlimited, as snapCandidate measures distance in x and y only.
  const Box3F box(Point3F(search.hit.x - reach, search.hit.y - reach, -1e9f),
                  Point3F(search.hit.x + reach, search.hit.y + reach, 1e9f));
  SnapWalk walk{&search};
  container.findObjects(box, search.mask, snapCandidate, &walk);
  return walk.best;
}

// ---- script methods ------------------------------------------------------------------------

namespace {

const char *formatted(const char *format, F32 a, F32 b, F32 c)
{
  char *buffer = Con::getReturnBuffer(96);
  dSprintf(buffer, 96, format, a, b, c);
  return buffer;
}

} // namespace

ConsoleMethod(KVControl, getMouse2DPos, const char *, 2, 2, "")
{
  char *buffer = Con::getReturnBuffer(32);
  dSprintf(buffer, 32, "%d %d", KVControl::smMousePos.x, KVControl::smMousePos.y);
  return buffer;
}

ConsoleMethod(KVControl, getMouse2DXPos, S32, 2, 2, "") { return KVControl::smMousePos.x; }

ConsoleMethod(KVControl, getMouse2DYPos, S32, 2, 2, "") { return KVControl::smMousePos.y; }

ConsoleMethod(KVControl, getMouse3DVec, const char *, 2, 2, "")
{
  const Point3F &v = KVControl::smMouse3DVec;
  return formatted("%g %g %g", v.x, v.y, v.z);
}

ConsoleMethod(KVControl, getMouse3DPos, const char *, 2, 2, "")
{
  const Point3F &v = KVControl::smMouse3DPos;
  return formatted("%g %g %g", v.x, v.y, v.z);
}

ConsoleMethod(KVControl, pointRollover, bool, 4, 5, "")
{
  // argv[0] and argv[1] hold the method and the object, so argc > 4 means that the script gave its
  // optional third argument.
  const U32 mask2 = argc > 4 ? U32(dAtoi(argv[4])) : U32(GroundRayMask);
  return KVControl::PickRollover(F32(dAtof(argv[2])), U32(dAtoi(argv[3])), mask2);
}

// The terrain point under the mouse (within the length, 2000 by default)
// among the client's objects, or "". With inside set (the eye is in an
// interior) an interior's floor counts as ground, not the terrain below it.
ConsoleMethod(KVControl, getGroundUnderMouse, const char *, 2, 4, "([length[, inside]])")
{
  const F32 length = argc > 2 ? F32(dAtof(argv[2])) : 2000.0f;
  const U32 mask = argc > 3 && dAtob(argv[3]) ? U32(TerrainObjectType) | U32(InteriorFloorType) : U32(TerrainObjectType);
  RayHit hit;
  if (!gClientContainer.castRay(KVControl::smMouse3DPos, KVControl::smMouse3DPos + KVControl::smMouse3DVec * length,
                                mask, &hit))
    return "";
  return formatted("%g %g %g", hit.point.x, hit.point.y, hit.point.z);
}

ConsoleMethod(KVControl, getPointRollover, const char *, 2, 2, "")
{
  const Point3F &v = KVControl::smRolloverPoint;
  return formatted("%f %f %f", v.x, v.y, v.z);
}

ConsoleMethod(KVControl, areaRollover, bool, 3, 3, "") { return object->AreaPick(U32(dAtoi(argv[2]))); }

ConsoleMethod(KVControl, areaSelectStart, void, 2, 2, "") { object->AreaSelectStart(); }

ConsoleMethod(KVControl, areaSelectStop, void, 2, 2, "") { KVControl::AreaSelectStop(); }

ConsoleMethod(KVControl, setCursor, bool, 3, 3, "")
{
  GuiCursor *cursor = dynamic_cast<GuiCursor *>(Sim::findObject(argv[2]));
  if (!cursor)
    return false;
  KVControl::smCursor = cursor;
  return true;
}

ConsoleMethod(KVControl, attachObject, bool, 4, 4, "")
{
  return KVControl::AttachObject(dAtoi(argv[2]), dAtoi(argv[3]));
}

ConsoleMethod(KVControl, removeObject, S32, 2, 2, "") { return KVControl::RemoveAttachedObject(); }

ConsoleMethod(KVControl, canPlaceObject, bool, 2, 2, "") { return KVControl::CanPlaceObject(); }

ConsoleMethod(KVControl, hasObject, bool, 2, 2, "") { return KVControl::GetAttachedObject() != nullptr; }

ConsoleMethod(KVControl, getObject, S32, 2, 2, "")
{
  SceneObject *preview = KVControl::GetAttachedObject();
  return preview ? S32(preview->getId()) : 0;
}

// Generates one script loader per frame piece, so that each method name is tied to its piece index
// in one place.
#define KV_AREA_IMAGE_METHOD(name, piece)                                                                   \
  ConsoleMethod(KVControl, name, bool, 3, 3, "(bitmap)") { return KVControl::LoadAreaSelectImage(piece, argv[2]); }
KV_AREA_IMAGE_METHOD(loadAreaSelectImageUL, KVControl::FrameUL)
KV_AREA_IMAGE_METHOD(loadAreaSelectImageTop, KVControl::FrameTop)
KV_AREA_IMAGE_METHOD(loadAreaSelectImageUR, KVControl::FrameUR)
KV_AREA_IMAGE_METHOD(loadAreaSelectImageRight, KVControl::FrameRight)
KV_AREA_IMAGE_METHOD(loadAreaSelectImageLR, KVControl::FrameLR)
KV_AREA_IMAGE_METHOD(loadAreaSelectImageBottom, KVControl::FrameBottom)
KV_AREA_IMAGE_METHOD(loadAreaSelectImageLL, KVControl::FrameLL)
KV_AREA_IMAGE_METHOD(loadAreaSelectImageLeft, KVControl::FrameLeft)
#undef KV_AREA_IMAGE_METHOD

ConsoleMethod(KVControl, isActive, bool, 2, 2, "") { return Platform::isWindowActive(); }

// False freezes the preview where it is without detaching it; after the flag is set back, it
// follows again from the next mouse move.
ConsoleFunction(updateAttachedObject, void, 2, 2, "(flag)") { KVControl::smUpdateAttached = dAtob(argv[1]); }

// Not the live key state: this is the state at the last onMouseDown or onMouseUp, or what a script
// wrote to $KVControl::Shift.
ConsoleFunction(IsShiftDown, bool, 1, 1, "") { return KVControl::smShift; }

// Calls the named script function once from a thread of its own; the
// console runs the call on the main thread and the thread waits for it.
ConsoleFunction(KVGLoadMusicThread, void, 2, 2, "(functionName)")
{
  // The detached thread may outlive argv, so it gets the string table's copy of the name, which
  // stays valid after this call returns.
  const char *name = StringTable->insert(argv[1], false);
  std::thread([name] {
    const char *args[1] = {name};
    Con::executeFunction(1, args);
  }).detach();
}

} // namespace KVG
