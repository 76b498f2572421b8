/*
 * Lets the user pick, drag, copy, undo and delete scene objects with the mouse or from script. A
 * press tests the axis gizmo, then casts a ray, and stores the hit and the starting values; drag
 * events change the objects in mSelected according to mMode; the release ends the drag or turns
 * the drag rectangle's objects into the selection. Edits are made on the server's objects, and
 * updateClientTransforms carries them to the client's ghosts. Game rules come in through hooks(),
 * whose entries may be unset. Script callbacks can delete objects or the editor itself, so several
 * paths check for that afterwards.
 */
#include "editor/worldEditor.h"

#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "console/sim/simSet.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "gui/core/guiCanvas.h"
#include "gui/controls/guiTreeViewCtrl.h"
#include "gui/core/guiTypes.h"
#include "lightingSystem/lightInfo.h"
#include "math/mQuat.h"
#include "platform/hookList.h"
#include "sceneGraph/simPath.h"
#include "sim/objectTypes.h"
#include "terrain/terrData.h"
#include "terrain/terrLightingProxy.h"

#include <cctype>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

IMPLEMENT_CONOBJECT(WorldEditor);

namespace {

// The script names for the dropType field; dropSelection holds the case for each of these values.
const EnumTable::Enums gDropEnums[] = {
    {WorldEditor::AtOrigin, "atOrigin"},         {WorldEditor::AtCamera, "atCamera"},
    {WorldEditor::AtCameraRot, "atCameraRot"},   {WorldEditor::BelowCamera, "belowCamera"},
    {WorldEditor::ScreenCenter, "screenCenter"}, {WorldEditor::AtCentroid, "atCentroid"},
    {WorldEditor::ToGround, "toGround"},
};
// The count must match the rows above, so a new drop type needs a row, a higher count and a case
// in dropSelection.
const EnumTable gDropTable(7, gDropEnums);

// The order follows the enum below, because grabCursors stores the cursor of name i in
// mCursors[i]. Rotate and scale share one cursor object.
const char *const gCursorNames[6] = {"EditorHandCursor", "EditorRotateCursor", "EditorRotateCursor",
                                     "EditorMoveCursor", "EditorArrowCursor",  "DefaultCursor"};
enum { HandCursor = 0, RotateCursor, ScaleCursor, MoveCursor, ArrowCursor, DefaultCursor };

// Each mask covers two bits and the tests accept either of them, so modifiers 0x04 and 0x08 both
// count as Ctrl.
constexpr U8 ShiftBits = 0x03, CtrlBits = 0x0C, AltBits = 0x30;

GameConnection *localClient() { return GameConnection::getLocalClientConnection(); }

// Null without a local connection or a control object; the callers check for it.
SceneObject *controlObject()
{
  GameConnection *connection = localClient();
  return connection ? connection->getControlObject() : nullptr;
}

// An unset hook or a null object answers false, so callers can ask without checking first. With
// isGameObj unset, no object counts as a game object.
bool hook(bool (*fn)(SimObject *), SimObject *object) { return fn && object && fn(object); }

// The bits of k choose the side: 4 for x, 2 for y, 1 for z. k = 5 gives max x, min y, max z, and 0
// to 7 visit the eight corners once.
Point3F boxCorner(const Box3F &box, S32 k)
{
  return Point3F((k & 4) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                 (k & 1) ? box.max.z : box.min.z);
}

// Holds the result of expandObjectText, so the next call overwrites the text that the last one
// returned.
char gLabel[1024];

} // namespace

// ---------------------------------------------------------------- Selection

WorldEditor::Selection::Selection(bool markSelected) : mMarkSelected(markSelected) { registerObject(); }

// Takes back the delete notices first, so that an object deleted later does not call a selection
// that is gone.
WorldEditor::Selection::~Selection()
{
  for (SceneObject *object : mObjects)
    clearNotify(object);
  if (isProperlyAdded())
    unregisterObject();
}

// Only a selection built with markSelected touches the objects' flags; the drag selection leaves
// them alone. The ghost gets the same flag because it is a separate object on the client side.
void WorldEditor::Selection::mark(SceneObject *object, bool selected)
{
  if (!mMarkSelected)
    return;
  object->setSelected(selected);
  if (SceneObject *ghost = WorldEditor::getClientObj(object))
    ghost->setSelected(selected);
}

// Refuses null and objects already held, and says so with false, which selectPicked uses to decide
// on its callback. New objects go to the end, so the first one picked stays at index 0, the one
// whose axes and id the editor uses.
bool WorldEditor::Selection::addObject(SceneObject *object)
{
  if (!object || objInSet(object))
    return false;
  mObjects.push_back(object);
  // Asks for onDeleteNotify when the object goes away, so the list does not keep a dangling
  // pointer.
  deleteNotify(object);
  mark(object, true);
  mCentroidValid = false;
  return true;
}

// Undoes what addObject did: the list entry, the delete notice and the selected flag. The order of
// the remaining objects is kept.
bool WorldEditor::Selection::removeObject(SceneObject *object)
{
  auto it = std::find(mObjects.begin(), mObjects.end(), object);
  if (it == mObjects.end())
    return false;
  mObjects.erase(it);
  clearNotify(object);
  mark(object, false);
  mCentroidValid = false;
  return true;
}

bool WorldEditor::Selection::objInSet(SimObject *object) const
{
  return std::find(mObjects.begin(), mObjects.end(), object) != mObjects.end();
}

// Goes through removeObject so that the notices and flags are undone as well. The front object is
// found each time, so the loop ends.
void WorldEditor::Selection::clear()
{
  while (!mObjects.empty())
    removeObject(mObjects.front());
}

// The object is on its way out, so it is just dropped from the list; its flags and its ghost are
// not touched.
void WorldEditor::Selection::onDeleteNotify(SimObject *object)
{
  auto it = std::find(mObjects.begin(), mObjects.end(), object);
  if (it == mObjects.end())
    return;
  mObjects.erase(it);
  mCentroidValid = false;
}

// Works out both centres when the cached ones are out of date: the mean of the object positions,
// and the mean of the box centres. Positions x = 0 and x = 4 give 2. An empty selection gives the
// origin, which also avoids dividing by zero.
void WorldEditor::Selection::updateCentroid()
{
  if (mCentroidValid)
    return;
  mCentroidValid = true;
  mCentroid.set(0, 0, 0);
  mBoxCentroid.set(0, 0, 0);
  if (mObjects.empty())
    return;
  for (SceneObject *object : mObjects) {
    mCentroid += object->getTransform().getPosition();
    Point3F corners[8];
    WorldEditor::boxCorners(object, corners);
    Point3F centre(0, 0, 0);
    for (const Point3F &c : corners)
      centre += c;
    // One eighth of the sum of the eight corners is the centre of the box.
    mBoxCentroid += centre * 0.125f;
  }
  const F32 n = F32(mObjects.size());
  mCentroid /= n;
  mBoxCentroid /= n;
}

// Moves the objects by v in world space and keeps their places relative to one another. The cached
// centre is out of date afterwards, so updateCentroid must run before the next getCentroid.
void WorldEditor::Selection::offset(const Point3F &v)
{
  for (SceneObject *object : mObjects) {
    MatrixF mat = object->getTransform();
    mat.setPosition(mat.getPosition() + v);
    object->setTransform(mat);
  }
  mCentroidValid = false;
}

// Replaces the rotation instead of adding to it, and keeps the position of each object.
void WorldEditor::Selection::orient(const MatrixF &rotation)
{
  for (SceneObject *object : mObjects) {
    MatrixF mat = rotation;
    mat.setPosition(object->getTransform().getPosition());
    object->setTransform(mat);
  }
  mCentroidValid = false;
}

// Turns the objects about a common pivot, both their positions and their own axes. With the pivot
// at x = 10, an object at x = 12 lies 2 away, and half a turn about z takes it to x = 8.
void WorldEditor::Selection::rotate(const EulerF &angles, const Point3F &pivot)
{
  const MatrixF turn(angles);
  for (SceneObject *object : mObjects) {
    MatrixF mat = object->getTransform();
    Point3F p = mat.getPosition() - pivot;
    turn.mulVInPlace(p);
    // With the position set to zero the product below holds the rotation alone; the new position
    // is put in at the end.
    mat.setPosition(Point3F(0, 0, 0));
    MatrixF turned;
    turned.mul(turn, mat);
    Point3F x, y, z;
    turned.getColumn(0, x);
    turned.getColumn(1, y);
    // A drag multiplies many small turns, and rounding would slowly skew the axes. The x axis
    // keeps its direction, z is made square to x and y, and y is rebuilt from z and x.
    x.normalize();
    z = mCross(x, y);
    z.normalize();
    y = mCross(z, x);
    y.normalize();
    turned.setColumn(0, x);
    turned.setColumn(1, y);
    turned.setColumn(2, z);
    turned.setPosition(pivot + p);
    object->setTransform(turned);
  }
  mCentroidValid = false;
}

// Multiplies the present scale per component: factors (2, 1, 1) on a scale of (1.5, 1, 1) give (3,
// 1, 1).
void WorldEditor::Selection::scale(const Point3F &factors)
{
  for (SceneObject *object : mObjects) {
    Point3F s = object->getScale();
    s.convolve(factors);
    object->setScale(s);
  }
  mCentroidValid = false;
}

void WorldEditor::Selection::enableCollision()
{
  for (SceneObject *object : mObjects)
    object->enableCollision();
}

// Paired with enableCollision around a ray in dragMove, so that the ray passes through the objects
// being dragged.
void WorldEditor::Selection::disableCollision()
{
  for (SceneObject *object : mObjects)
    object->disableCollision();
}

// ------------------------------------------------------------- construction

WorldEditor::WorldEditor()
{
  mObjTextFormat = StringTable->insert("$id$: $name$");
  mSelectHandle = StringTable->insert("common/editor/SelectHandle");
  mDefaultHandle = StringTable->insert("common/editor/DefaultHandle");
  mLockedHandle = StringTable->insert("common/editor/LockedHandle");
  // The real selection marks its objects as selected; the one for the drag rectangle does not.
  // Both belong to the editor and are deleted with it.
  mSelected = new Selection(true);
  mDragSelected = new Selection(false);
  // These hooks are shared function pointers that receive some control or object, so the cast
  // decides whether it is a WorldEditor at all.
  GuiTreeViewCtrl::smLoadPortraitCamera = [](GuiControl *editor) {
    if (WorldEditor *world = dynamic_cast<WorldEditor *>(editor))
      world->loadSelectedPortraitCamera();
  };
  LightingHooks &lighting = lightingHooks();
  lighting.editorIgnoresClass = [](SimObject *editor, SimObject *object) {
    WorldEditor *world = dynamic_cast<WorldEditor *>(editor);
    return world && world->objClassIgnored(object);
  };
  lighting.editorDrawObjectBox = [](SimObject *editor, SceneObject *object, const ColorI &color) {
    if (WorldEditor *world = dynamic_cast<WorldEditor *>(editor))
      world->renderObjectBox(object, color);
  };
}

WorldEditor::~WorldEditor()
{
  for (ClassInfo *info : mClassInfos)
    delete info;
  delete mSelected;
  delete mDragSelected;
}

void WorldEditor::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Misc");
  addField("isDirty", TypeBool, Offset(mIsDirty, WorldEditor));
  addField("planarMovement", TypeBool, Offset(mPlanarMovement, WorldEditor));
  addField("undoLimit", TypeS32, Offset(mUndoLimit, WorldEditor));
  addField("dropType", TypeEnum, Offset(mDropType, WorldEditor), 1, &gDropTable);
  addField("projectDistance", TypeF32, Offset(mProjectDistance, WorldEditor));
  addField("boundingBoxCollision", TypeBool, Offset(mBoundingBoxCollision, WorldEditor));
  addField("renderPlane", TypeBool, Offset(mRenderPlane, WorldEditor));
  addField("renderPlaneHashes", TypeBool, Offset(mRenderPlaneHashes, WorldEditor));
  addField("gridColor", TypeColorI, Offset(mGridColor, WorldEditor));
  addField("planeDim", TypeF32, Offset(mPlaneDim, WorldEditor));
  addField("gridSize", TypePoint3F, Offset(mGridSize, WorldEditor));
  addField("renderPopupBackground", TypeBool, Offset(mRenderPopupBackground, WorldEditor));
  addField("popupBackgroundColor", TypeColorI, Offset(mPopupBackgroundColor, WorldEditor));
  addField("popupTextColor", TypeColorI, Offset(mPopupTextColor, WorldEditor));
  addField("objectTextColor", TypeColorI, Offset(mObjectTextColor, WorldEditor));
  addField("objectsUseBoxCenter", TypeBool, Offset(mObjectsUseBoxCenter, WorldEditor));
  addField("axisGizmoMaxScreenLen", TypeS32, Offset(mAxisGizmoMaxScreenLen, WorldEditor));
  addField("axisGizmoActive", TypeBool, Offset(mAxisGizmoActive, WorldEditor));
  addField("mouseMoveScale", TypeF32, Offset(mMouseMoveScale, WorldEditor));
  addField("mouseRotateScale", TypeF32, Offset(mMouseRotateScale, WorldEditor));
  addField("mouseScaleScale", TypeF32, Offset(mMouseScaleScale, WorldEditor));
  addField("minScaleFactor", TypeF32, Offset(mMinScaleFactor, WorldEditor));
  addField("maxScaleFactor", TypeF32, Offset(mMaxScaleFactor, WorldEditor));
  addField("objSelectColor", TypeColorI, Offset(mObjSelectColor, WorldEditor));
  addField("objMouseOverSelectColor", TypeColorI, Offset(mObjMouseOverSelectColor, WorldEditor));
  addField("objMouseOverColor", TypeColorI, Offset(mObjMouseOverColor, WorldEditor));
  addField("showMousePopupInfo", TypeBool, Offset(mShowMousePopupInfo, WorldEditor));
  addField("dragRectColor", TypeColorI, Offset(mDragRectColor, WorldEditor));
  addField("renderObjText", TypeBool, Offset(mRenderObjText, WorldEditor));
  addField("renderObjHandle", TypeBool, Offset(mRenderObjHandle, WorldEditor));
  addField("objTextFormat", TypeString, Offset(mObjTextFormat, WorldEditor));
  addField("faceSelectColor", TypeColorI, Offset(mFaceSelectColor, WorldEditor));
  addField("renderSelectionBox", TypeBool, Offset(mRenderSelectionBox, WorldEditor));
  addField("selectionBoxColor", TypeColorI, Offset(mSelectionBoxColor, WorldEditor));
  addField("selectionLocked", TypeBool, Offset(mSelectionLocked, WorldEditor));
  addField("snapToGrid", TypeBool, Offset(mSnapToGrid, WorldEditor));
  addField("snapRotations", TypeBool, Offset(mSnapRotations, WorldEditor));
  addField("rotationSnap", TypeF32, Offset(mRotationSnap, WorldEditor));
  addField("toggleIgnoreList", TypeBool, Offset(mToggleIgnoreList, WorldEditor));
  addField("renderNav", TypeBool, Offset(mRenderNav, WorldEditor));
  addField("selectHandle", TypeFilename, Offset(mSelectHandle, WorldEditor));
  addField("defaultHandle", TypeFilename, Offset(mDefaultHandle, WorldEditor));
  addField("lockedHandle", TypeFilename, Offset(mLockedHandle, WorldEditor));
  endGroup("Misc");
  // A console variable rather than a field, because smVisibleDistance is shared by all editors.
  Con::addVariable("pref::Editor::visibleDistance", TypeF32, &smVisibleDistance);
}

// Fills mCursors by name and stops at the first cursor that is missing or of another class. onAdd
// then fails, so an added editor has the full set.
bool WorldEditor::grabCursors()
{
  for (S32 i = 0; i < 6; i++) {
    SimObject *object = Sim::findObject(gCursorNames[i]);
    if (!object) {
      Con::errorf("WorldEditor::grabCursors: failed to find cursor '%s'.", gCursorNames[i]);
      return false;
    }
    mCursors[i] = dynamic_cast<GuiCursor *>(object);
    if (!mCursors[i]) {
      Con::errorf("WorldEditor::grabCursors: object is not a cursor '%s'.", gCursorNames[i]);
      return false;
    }
  }
  mCurrentCursor = mCursors[DefaultCursor];
  return true;
}

// Loads the default handle textures after the fields have been set. One texture that cannot be
// loaded makes the whole add fail.
bool WorldEditor::onAdd()
{
  if (!Parent::onAdd() || !grabCursors())
    return false;
  mDefaultClassInfo.name = nullptr;
  mDefaultClassInfo.ignore = false;
  mDefaultClassInfo.defaultHandle = TextureHandle(mDefaultHandle);
  mDefaultClassInfo.selectHandle = TextureHandle(mSelectHandle);
  mDefaultClassInfo.lockedHandle = TextureHandle(mLockedHandle);
  return bool(mDefaultClassInfo.defaultHandle) && bool(mDefaultClassInfo.selectHandle) &&
         bool(mDefaultClassInfo.lockedHandle);
}

// The hit object is remembered in two places, and both must be cleared, or a later drag or release
// would use a deleted object.
void WorldEditor::onDeleteNotify(SimObject *object)
{
  if (object == mHitObject)
    mHitObject = nullptr;
  if (object == mHitInfo.obj)
    mHitInfo.obj = nullptr;
  Parent::onDeleteNotify(object);
}

// Moves the delete notice from the old hit object to the new one. Writing mHitObject directly
// would leave a notice behind or miss one.
void WorldEditor::setHitObject(SceneObject *object)
{
  if (object == mHitObject)
    return;
  if (mHitObject)
    clearNotify(mHitObject);
  mHitObject = object;
  if (mHitObject)
    deleteNotify(mHitObject);
}

// Walks the whole object tree from the root group and gives each ghost the hidden state of its
// server object.
void WorldEditor::onEditorEnable()
{
  Parent::onEditorEnable();
  struct Walk {
    static void run(SimSet *set)
    {
      for (SimObject *object : *set) {
        if (SceneObject *scene = dynamic_cast<SceneObject *>(object))
          if (SceneObject *ghost = getClientObj(scene))
            ghost->setHidden(scene->isHidden());
        // Tested apart from the scene cast, so a set inside a set is walked to the bottom.
        if (SimSet *child = dynamic_cast<SimSet *>(object))
          run(child);
      }
    }
  };
  Walk::run(Sim::getRootGroup());
}

// ---------------------------------------------------------------- callbacks

void WorldEditor::callbackText(const char *name, const char *text, bool redirect)
{
  // The editor itself takes the callback unless redirect is asked for and mRedirectId names an
  // object that still exists.
  SimObject *target = this;
  if (redirect && mRedirectId)
    if (SimObject *other = Sim::findObjectById(mRedirectId))
      target = other;
  // Null means the script method gets no argument, while an empty string is passed on as one.
  // onClearSelection uses the first form, onGuiUpdate the second.
  if (text)
    Con::executeMethodV(target, 2, name, text);
  else
    Con::executeMethodV(target, 1, name);
}

// Sends the id as decimal text. A 32-bit id has at most ten digits, so 16 characters are enough.
void WorldEditor::callback(const char *name, SimObjectId id, bool redirect)
{
  char text[16];
  std::snprintf(text, sizeof(text), "%u", id);
  callbackText(name, text, redirect);
}

bool WorldEditor::namespaceDefines(const char *name) const
{
  Namespace *ns = getNamespace();
  return ns && ns->lookup(StringTable->insert(name));
}

void WorldEditor::updateGuiInfo() { callbackText("onGuiUpdate", "", true); }

// ------------------------------------------------------------------ picking

SceneObject *WorldEditor::getClientObj(SceneObject *object)
{
  // Finds the client's copy of a server object. The server's connection gives the ghost index, and
  // the client's connection turns that index into an object, so both ends must exist in this
  // process. Null comes back for a ghost, for an object that is not ghosted, and without a
  // connection.
  if (!object || object->isGhost())
    return nullptr;
  GameConnection *server = localClient();
  GameConnection *client = GameConnection::getConnectionToServer();
  if (!server || !client)
    return nullptr;
  const S32 index = server->getGhostIndex(object);
  if (index == -1)
    return nullptr;
  return dynamic_cast<SceneObject *>(client->resolveGhost(index));
}

// Casts a ray along the mouse direction over mProjectDistance and fills info on a hit; on a miss
// info is left as it was.
bool WorldEditor::collide(const Gui3DMouseEvent &event, HitInfo &info)
{
  SceneObject *control = controlObject();
  // The ray starts at the viewer, so without this it could hit the object the user controls.
  // Collision is switched on again before the miss returns.
  if (control)
    control->disableCollision();
  const Point3F end = event.pos + event.vec * mProjectDistance;
  RayHit hit;
  const bool found = mBoundingBoxCollision ? gServerContainer.castRayOnObjectBoxes(event.pos, end, 0xFFFFFFFF, &hit)
                                           : gServerContainer.castRay(event.pos, end, 0xFFFFFFFF, &hit);
  if (control)
    control->enableCollision();
  if (!found)
    return false;
  info.obj = hit.object;
  info.pos = hit.point;
  info.normal = hit.normal;
  return true;
}

WorldEditor::ClassInfo *WorldEditor::findClassInfo(const SimObject *object)
{
  const char *name = object->getClassName();
  for (ClassInfo *info : mClassInfos)
    if (info->name && name && !std::strcmp(info->name, name))
      return info;
  return nullptr;
}

// The list normally names the classes to ignore. With mToggleIgnoreList set it works the other way
// round: just the listed classes can be picked.
bool WorldEditor::objClassIgnored(const SimObject *object) const
{
  const ClassInfo *found = const_cast<WorldEditor *>(this)->findClassInfo(object);
  if (mToggleIgnoreList)
    return !found || !found->ignore;
  return found && found->ignore;
}

// Ctrl with Alt scales, Alt alone rotates, and the rest moves. Ctrl alone is still Move; dragMove
// then looks at mCtrlAtDown and changes the height.
void WorldEditor::setModeFromModifiers(U8 modifier)
{
  if ((modifier & AltBits) && (modifier & CtrlBits))
    mMode = Scale;
  else if (modifier & AltBits)
    mMode = Rotate;
  else
    mMode = Move;
}

// A piece of a chain stands for the chain, so its first piece is selected instead. The object
// itself is returned when it is no chain piece or a hook gives nothing.
SceneObject *WorldEditor::selectable(SceneObject *object) const
{
  if (hook(hooks().isChainObj, object) && hooks().firstPiece)
    if (SceneObject *first = hooks().firstPiece(object))
      return first;
  return object;
}

// Refreshes the cursor and the hit under the mouse. The gizmo is asked first, so it wins over an
// object behind it.
void WorldEditor::hover(const Gui3DMouseEvent &event)
{
  mCurrentCursor = mCursors[ArrowCursor];
  mHitInfo = HitInfo();
  HitInfo hit;
  if (collideAxisGizmo(event, gizmoAxisCount())) {
    mCurrentCursor = mCursors[HandCursor];
    mGizmoHit = true;
    recordGizmoPress();
    mMouseDownPoint = event.mousePoint;
  } else if (collide(event, hit) && hit.obj && !objClassIgnored(hit.obj)) {
    mCurrentCursor = mCursors[HandCursor];
    mHitInfo = hit;
  }
  // mHitInfo was reset above, so over the gizmo or over empty space this clears the hit object.
  setHitObject(mHitInfo.obj);
}

// Stores the centre and the first object's rotation as the base of a drag. dragMove adds the whole
// mouse travel to this centre, so the base must not change while dragging.
void WorldEditor::recordGizmoPress()
{
  mSelected->updateCentroid();
  mCentroidAtDown = mSelected->getCentroid();
  if (!mSelected->empty())
    mRotationAtDown = eulerOf((*mSelected)[0]->getTransform());
}

// An object just created follows the cursor until a press sets it down. Otherwise the modifiers
// choose the mode and the hover state is refreshed.
void WorldEditor::on3DMouseMove(const Gui3DMouseEvent &event)
{
  if (mJustCreated && !mSelected->empty()) {
    moveJustCreated(event);
    return;
  }
  setModeFromModifiers(event.modifier);
  hover(event);
  mLastMouseEvent = event;
}

// Shift toggles the object. A plain press on an unselected object replaces the selection, and one
// on a selected object changes nothing, so a group can be dragged by any of its members.
void WorldEditor::selectPicked(SceneObject *object, bool shift)
{
  SceneObject *add = selectable(object);
  if (shift) {
    // A press that changes the selection starts no drag: on3DMouseDragged returns while this flag
    // is set.
    mSelectionChangedAtDown = true;
    if (mSelected->objInSet(object)) {
      mSelected->removeObject(object);
      callback("onUnSelect", object->getId(), false);
    } else if (mSelected->addObject(add)) {
      callback("onSelect", add->getId(), false);
    }
    return;
  }
  if (mSelected->objInSet(object))
    return;
  mSelectionChangedAtDown = true;
  // The callbacks run script that may delete the object or the editor, so both are watched. The
  // loop asks for the size on each pass because script may also change the selection.
  SimObjectPtr<SceneObject> alive(add);
  SimObjectPtr<WorldEditor> self(this);
  for (S32 i = 0; self && i < mSelected->size(); i++)
    callback("onUnSelect", (*mSelected)[i]->getId(), false);
  if (!self || !alive)
    return;
  mSelected->clear();
  mSelected->addObject(add);
  callback("onSelect", add->getId(), false);
}

// Puts the first selected object where the cursor meets the terrain. False means the cursor is off
// the terrain and nothing moved, so the press keeps the object in placement.
bool WorldEditor::moveJustCreated(const Gui3DMouseEvent &event)
{
  SceneObject *object = (*mSelected)[0];
  Point3F point;
  if (!terrainPoint(event, point))
    return false;
  point.z *= object->getScale().z;
  object->setPosition(point);
  updateClientTransforms();
  return true;
}

void WorldEditor::on3DMouseDown(const Gui3DMouseEvent &event)
{
  // While a new object is placed, a press selects and drags nothing; on the
  // terrain it sets the object down, so later picks do not carry it away.
  if (mJustCreated && !mSelected->empty()) {
    // The release of this press ends no drag.
    mMouseDragged = false;
    if (moveJustCreated(event)) {
      mJustCreated = false;
      callback("onPlaceMyObj", (*mSelected)[0]->getId(), false);
    }
    return;
  }
  mMouseDown = true;
  mLastAngle = 0.0f;
  mMouseDragged = false;
  // Keeps the mouse events coming here until the release. The return for a deleted object below
  // has to unlock again, because it ends the press early.
  mouseLock();
  mCtrlAtDown = (event.modifier & CtrlBits) != 0;
  setModeFromModifiers(event.modifier);
  mGizmoHit = false;
  mSelectionChangedAtDown = false;

  HitInfo hit;
  if (collideAxisGizmo(event, gizmoAxisCount())) {
    mGizmoHit = true;
    mMouseDownPoint = event.mousePoint;
    recordGizmoPress();
    // Index 0 exists here, because collideAxisGizmo fails on an empty selection.
    setHitObject((*mSelected)[0]);
  } else if (collide(event, hit) && hit.obj && !objClassIgnored(hit.obj)) {
    // The callbacks may delete the picked object or the editor.
    SimObjectPtr<SceneObject> picked(hit.obj);
    SimObjectPtr<WorldEditor> self(this);
    if (!mSelectionLocked)
      selectPicked(hit.obj, (event.modifier & ShiftBits) != 0);
    if (self && picked)
      callback(event.mouseClickCount < 2 ? "onClick" : "onDblClick", hit.obj->getId(), true);
    if (!self)
      return;
    // Script deleted the picked object, so the press is called off: no hit is stored and no drag
    // can follow.
    if (!picked) {
      mouseUnlock();
      mMouseDown = false;
      mLastMouseEvent = event;
      return;
    }
    mHitInfo = hit;
    setHitObject(hit.obj);
    mSelected->updateCentroid();
    // The distance from the centre to the grabbed point. A hit at x = 12 on a centre at 10 gives
    // 2, which a move later takes off the point under the cursor.
    mGrabOffset = hit.pos - mSelected->getCentroid();
    if (mHitObject)
      mRotationAtDown = eulerOf(mHitObject->getTransform());
    mMouseDownPoint = event.mousePoint;
    mCentroidAtDown = mSelected->getCentroid();
  } else if (!mSelectionLocked) {
    // A press on nothing starts the drag rectangle. Shift keeps the present selection at this
    // moment; a plain press clears it.
    if (!(event.modifier & ShiftBits))
      mSelected->clear();
    mDragSelect = true;
    mDragSelected->clear();
    mDragRect = RectI(event.mousePoint, Point2I(0, 0));
    mDragStart = event.mousePoint;
  }
  loadSelectedPortraitCamera();
  mLastMouseEvent = event;
}

// Ends either a drag rectangle or an object drag. After a rectangle, the objects gathered in
// mDragSelected become the selection, with one onClick for the first; after a drag, script hears
// onEndDrag if it defines it.
void WorldEditor::on3DMouseUp(const Gui3DMouseEvent &event)
{
  mMouseDown = false;
  mGizmoHit = false;
  if (mDragSelect) {
    mDragSelect = false;
    if (!mSelectionLocked) {
      callbackText("onClearSelection", nullptr, false);
      mSelected->clear();
    }
    for (S32 i = 0; i < mDragSelected->size(); i++) {
      SceneObject *object = (*mDragSelected)[i];
      if (hook(hooks().isChainObj, object)) {
        SceneObject *first = selectable(object);
        // Several pieces of one chain lead to the same first piece, so it is announced and added
        // once.
        if (!mSelected->objInSet(first)) {
          callback("onSelect", first->getId(), false);
          mSelected->addObject(first);
        }
      } else if (hook(hooks().isGameObj, object) || hook(hooks().isHeroPt, object)) {
        // Other kinds of object inside the rectangle are passed over, so a rectangle picks chains,
        // game objects and hero points.
        callback("onSelect", object->getId(), false);
        mSelected->addObject(object);
      }
    }
    mDragSelected->clear();
    if (!mSelected->empty())
      callback("onClick", (*mSelected)[0]->getId(), true);
  } else {
    if (mMouseDragged && !mSelected->empty() && namespaceDefines("onEndDrag"))
      callback("onEndDrag", (*mSelected)[0]->getId(), true);
    if (mHitInfo.obj && !mSelected->empty())
      mHitInfo.obj->inspectPostApply();
    mHitInfo = HitInfo();
    // The hit was just reset, so the hover test finds again what lies under the cursor.
    hover(event);
  }
  mouseUnlock();
  loadSelectedPortraitCamera();
}

void WorldEditor::on3DMouseLeave(const Gui3DMouseEvent &) { mCurrentCursor = mCursors[DefaultCursor]; }

// Free rotation is a script matter: the press sends 1 and the release below sends 0, and the two
// must stay a pair.
void WorldEditor::on3DRightMouseDown(const Gui3DMouseEvent &) { Con::executeFunctionV(2, "setFreeRotate", "1"); }

void WorldEditor::on3DRightMouseUp(const Gui3DMouseEvent &) { Con::executeFunctionV(2, "setFreeRotate", "0"); }

void WorldEditor::get3DCursor(GuiCursor *&cursor, bool &visible, const Gui3DMouseEvent &)
{
  cursor = mCurrentCursor;
  visible = true;
}

// -------------------------------------------------------------------- gizmo

EulerF WorldEditor::eulerOf(const MatrixF &m)
{
  // Takes the angles out of the row-major rotation matrix: e[6] holds the sine of x, and the other
  // two angles come from ratios.
  const F32 *e = m.m;
  EulerF r;
  // Rounding can give a value such as 1.0000001, for which asin returns no number, hence the
  // clamp.
  r.x = std::asin(std::clamp(e[6], -1.0f, 1.0f));
  // With x at a quarter turn, y and z turn about the same line and cannot be told apart, so y is
  // set to 0 and z takes the whole turn.
  if (std::cos(r.x) == 0.0f) {
    r.y = 0.0f;
    r.z = std::atan2(e[1], e[0]);
  } else {
    r.y = std::atan2(-e[2], e[10]);
    r.z = std::atan2(-e[4], e[5]);
  }
  return r;
}

// Finds the point of the terrain under the cursor, looking at the terrain alone. False without a
// terrain or a hit.
bool WorldEditor::terrainPoint(const Gui3DMouseEvent &event, Point3F &out)
{
  TerrainBlock *block = dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
  if (!block || !block->getFile())
    return false;
  Point3F start = event.pos, end = event.pos + event.vec * 1000.0f;
  // The cast works in the terrain's own space, so both ends are transformed. The fraction t holds
  // for the world ray as well: t = 0.25 is the point 250 times event.vec from the start.
  block->getWorldTransform().mulP(start);
  block->getWorldTransform().mulP(end);
  F32 t;
  Point3F normal;
  if (!block->castRayTerrain(start, end, t, normal))
    return false;
  out = event.pos + (event.vec * 1000.0f) * t;
  return true;
}

// Rounds to the nearest multiple of step. With step 5, 7 leaves 2 and goes to 5, 8 leaves 3 and
// goes to 10, and -8 goes to -10. An exact half such as 7.5 goes towards zero. A step of 0
// switches the rounding off for that axis.
F32 WorldEditor::snapFloat(F32 value, F32 step)
{
  if (step == 0.0f)
    return value;
  const F32 r = std::fmod(value, step);
  if (std::fabs(r) > step * 0.5f)
    return value < 0.0f ? value - step - r : value + step - r;
  return value - r;
}

Point3F WorldEditor::snapToGrid(const Point3F &p) const
{
  if (!mSnapToGrid)
    return p;
  return Point3F(snapFloat(p.x, mGridSize.x), snapFloat(p.y, mGridSize.y), snapFloat(p.z, mGridSize.z));
}

// One building or character in the selection takes away the z axis, since dragMove keeps such
// objects on the ground.
S32 WorldEditor::gizmoAxisCount() const
{
  for (S32 i = 0; i < mSelected->size(); i++)
    if (hook(hooks().isBuildingOrCharacter, (*mSelected)[i]))
      return 2;
  return 3;
}

// Brings the gizmo's centre, axes and length up to date. The centre is recomputed by force,
// because objects can be moved without going through the selection.
void WorldEditor::updateGizmo()
{
  if (mSelected->empty())
    return;
  mSelected->invalidate();
  mSelected->updateCentroid();
  mGizmoCenter = mObjectsUseBoxCenter ? mSelected->getBoxCentroid() : mSelected->getCentroid();
  // World axes serve several objects, which share no rotation, and a Shift move. A single object
  // otherwise shows its own axes.
  const bool world = mSelected->size() > 1 || ((mLastMouseEvent.modifier & ShiftBits) && mMode == Move);
  for (S32 i = 0; i < 3; i++) {
    if (world) {
      mGizmoAxes[i].set(i == 0, i == 1, i == 2);
    } else {
      (*mSelected)[0]->getTransform().getColumn(i, mGizmoAxes[i]);
      mGizmoAxes[i].normalize();
    }
  }
  if (SceneObject *control = controlObject()) {
    const Point3F d = control->getTransform().getPosition() - mGizmoCenter;
    const F32 dist = (d.x * d.x <= 0.0001f && d.y * d.y <= 0.0001f && d.z * d.z <= 0.0001f) ? 0.0f : d.len();
    const S32 width = getExtent().x > 0 ? getExtent().x : 1;
    // The length grows with the distance, so the gizmo keeps its size on screen. At distance 100,
    // with a maximum of 200 pixels in a view 800 wide, it is 25 units.
    mGizmoLength = dist * std::tan(F32(M_PI) / 4.0f) * F32(mAxisGizmoMaxScreenLen) / F32(width);
  }
}

bool WorldEditor::gizmoCamera(MatrixF *out)
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  return connection && connection->getControlCameraTransform(0.0f, out);
}

// Tests the mouse ray against a flat strip along each axis, turned to the camera, and stores the
// first one hit in mGizmoAxis. It fails when the gizmo is off, the selection is empty or there is
// no camera.
bool WorldEditor::collideAxisGizmo(const Gui3DMouseEvent &event, S32 axisCount)
{
  if (!mAxisGizmoActive || mSelected->empty())
    return false;
  MatrixF camera;
  if (!gizmoCamera(&camera))
    return false;
  updateGizmo();
  const Point3F c = camera.getPosition();
  Point3F d = c - mGizmoCenter;
  const S32 width = getExtent().x > 0 ? getExtent().x : 1;
  // Measured again from the camera, because updateGizmo used the control object's position.
  mGizmoLength = d.len() * std::tan(F32(M_PI) / 4.0f) * F32(mAxisGizmoMaxScreenLen) / F32(width);
  d.normalize();
  mGizmoAxis = -1;
  const Point3F end = c + event.vec * mProjectDistance;
  for (S32 i = 0; i < axisCount; i++) {
    const Point3F &axis = mGizmoAxes[i];
    // s lies across the axis as seen from the camera, and n is the normal of the plane that holds
    // both; the strip lies in this plane.
    const Point3F s = mCross(d, axis);
    const Point3F n = mCross(s, axis);
    if (n.x * n.x <= 0.0001f && n.y * n.y <= 0.0001f && n.z * n.z <= 0.0001f)
      return false;
    const Point3F w = s * (0.1f * mGizmoLength);
    const Point3F tip = mGizmoCenter + axis * mGizmoLength;
    // The strip reaches a tenth of the length to either side. The first corner comes again at the
    // end, so the loop below can take four edges as neighbours in the array.
    const Point3F corners[5] = {mGizmoCenter + w, tip + w, tip - w, mGizmoCenter - w, mGizmoCenter + w};
    const F32 denom = mDot(n, end - c);
    if (denom == 0.0f)
      continue;
    // The part of the ray at which it meets the plane; outside 0 to 1 the plane lies behind the
    // camera or beyond the ray's end.
    const F32 t = mDot(n, mGizmoCenter - c) / denom;
    if (t < 0.0f || t > 1.0f)
      continue;
    const Point3F p = c + (end - c) * t;
    // The stem by the centre lies over the object itself: a press there
    // drags the object under the cursor.
    if (mDot(p - mGizmoCenter, axis) < 0.25f * mGizmoLength)
      continue;
    bool inside = true;
    // For each edge the point must not lie past the edge's far end, measured along the edge. In a
    // rectangle the four edges together bound all four sides.
    for (S32 k = 0; k < 4 && inside; k++)
      inside = mDot(corners[k + 1] - corners[k], p - corners[k + 1]) <= 0.0f;
    if (inside) {
      mGizmoAxis = i;
      return true;
    }
  }
  return false;
}

// Numbers the faces of the box as axis times 2, plus 1 for the positive side: +x is 1 and -z is 4.
// The normal is first turned into the object's space, and its largest component names the axis.
S32 WorldEditor::faceOfNormal(const SceneObject *object, const Point3F &worldNormal)
{
  Point3F n;
  object->getWorldTransform().mulV(worldNormal, n);
  const F32 a[3] = {n.x, n.y, n.z};
  S32 axis = 0;
  for (S32 i = 1; i < 3; i++)
    if (std::fabs(a[i]) >= std::fabs(a[axis]))
      axis = i;
  return axis * 2 + (a[axis] > 0.0f ? 1 : 0);
}

// Carries position and scale from the server objects to their ghosts, so an edit shows at once.
void WorldEditor::updateClientTransforms()
{
  for (S32 i = 0; i < mSelected->size(); i++) {
    SceneObject *object = (*mSelected)[i];
    SceneObject *ghost = getClientObj(object);
    if (!ghost)
      continue;
    // An interior that moves is switched to useGLLighting. The test of the flag makes this, and
    // the relight call, happen once and not at each drag event.
    if (!std::strcmp(ghost->getClassName(), "InteriorInstance") && !dAtob(ghost->getDataField(StringTable->insert("useGLLighting"), nullptr))) {
      ghost->setDataField(StringTable->insert("useGLLighting"), nullptr, "1");
      if (Con::isFunction("onNeedRelight"))
        Con::executeFunctionV(1, "onNeedRelight");
    }
    // Clamped first, so the ghost receives the position that the server object really ends up
    // with.
    object->clampToMissionArea();
    // The ghost's shadow in the terrain light map moves with it.
    const TerrainLightingProxy::CasterUpdate watch(ghost);
    ghost->setTransform(object->getTransform());
    ghost->setScale(object->getScale());
  }
}

// Takes the selected game objects off the grids before a move, or puts them back after it. The two
// calls must enclose the offset. Chain pieces are left out, and an unset hook does nothing.
void WorldEditor::gridsAround(bool remove)
{
  void (*fn)(SimObject *) = remove ? hooks().removeFromGrids : hooks().placeOnGrids;
  if (!fn)
    return;
  for (S32 i = 0; i < mSelected->size(); i++) {
    SceneObject *object = (*mSelected)[i];
    if (hook(hooks().isGameObj, object) && !hook(hooks().isChainObj, object))
      fn(object);
  }
}

// The first event of a drag fixes the grab and saves an undo state; the later ones run the move,
// turn or scale for the mode. Nothing happens if the press changed the selection.
void WorldEditor::on3DMouseDragged(const Gui3DMouseEvent &event)
{
  if (!mMouseDown || mSelectionChangedAtDown)
    return;
  if (!mMouseDragged) {
    if (!mGizmoHit) {
      if (!mHitObject || mSelected->objInSet(mHitObject)) {
        mGrabOffset.set(0, 0, 0);
      } else if (!mSelectionLocked) {
        mSelected->addObject(mHitObject);
        mSelected->updateCentroid();
        mGrabOffset = mHitInfo.pos - mSelected->getCentroid();
      }
    }
    // Saved once per drag and before anything moves, so one undo takes back the whole drag. A drag
    // rectangle changes no object and needs no state.
    if (!mDragSelect)
      addUndoState();
    mMouseDragged = true;
  }
  if (mDragSelect) {
    // Keeps the extent positive in all directions of drag: from (50, 40) to (20, 60) gives the
    // point (20, 40) and the extent (30, 20).
    mDragRect.point.x = std::min(mDragStart.x, event.mousePoint.x);
    mDragRect.point.y = std::min(mDragStart.y, event.mousePoint.y);
    mDragRect.extent.x = std::abs(event.mousePoint.x - mDragStart.x);
    mDragRect.extent.y = std::abs(event.mousePoint.y - mDragStart.y);
    return;
  }
  if (!mGizmoHit && !(mHitObject && mSelected->objInSet(mHitObject)))
    return;
  // One locked object holds the whole selection, so a group does not come apart.
  for (S32 i = 0; i < mSelected->size(); i++)
    if ((*mSelected)[i]->isLocked())
      return;
  switch (mMode) {
  case Move:
    dragMove(event);
    break;
  case Rotate:
    dragRotate(event);
    break;
  case Scale:
    dragScale(event);
    break;
  default:
    break;
  }
  updateClientTransforms();
  mLastMouseEvent = event;
}

// Chooses one of several ways to move: along a gizmo axis, up and down with Ctrl, over the terrain
// for buildings and characters, onto whatever the ray hits, or within a level plane.
void WorldEditor::dragMove(const Gui3DMouseEvent &event)
{
  mCurrentCursor = mCursors[MoveCursor];
  mSelected->updateCentroid();
  if (mGizmoHit && mGizmoAxis >= 0) {
    const S32 a = mGizmoAxis;
    // Starts from the centre at the press and adds the whole mouse travel. Adding small steps to a
    // snapped position would lose them in the rounding.
    Point3F p = mCentroidAtDown;
    F32 h;
    if (a == 2) {
      // Screen y grows downwards, so the sign is turned to make an upward drag raise the object.
      h = F32(event.mousePoint.y - mMouseDownPoint.y) * mMouseMoveScale * -1.0f;
    } else {
      h = F32(event.mousePoint.x - mMouseDownPoint.x) * mMouseMoveScale;
      Point3F u, v;
      (*mSelected)[0]->getTransform().getColumn(a, u);
      smCamMatrix.getColumn(1, v);
      // Shows to which side of the camera's forward direction the axis points. For an axis (1, 0,
      // 0) and a view (0, 1, 0) the z is +1 and dragging right goes along the axis; for (-1, 0, 0)
      // it is -1 and h is turned round.
      if (mCross(u, v).z < 0.0f)
        h = -h;
    }
    (&p.x)[a] += h;
    gridsAround(true);
    if (mSelected->size() == 1 && (event.modifier & ShiftBits)) {
      Point3F local = p - mCentroidAtDown;
      (*mSelected)[0]->getTransform().mulVInPlace(local);
      mSelected->offset(mCentroidAtDown + local - mSelected->getCentroid());
    } else {
      // Just the dragged axis takes the snapped value; the other two keep their present place,
      // even off the grid.
      const Point3F snapped = snapToGrid(p);
      Point3F q = mSelected->getCentroid();
      (&q.x)[a] = (&snapped.x)[a];
      mSelected->offset(q - mSelected->getCentroid());
    }
    gridsAround(false);
    return;
  }
  if (mCtrlAtDown) {
    Point3F q = mSelected->getCentroid();
    // Here the step comes from the last event to this one, and it is added to the present centre.
    q.z += F32(mLastMouseEvent.mousePoint.x - event.mousePoint.x) * mMouseMoveScale;
    q = snapToGrid(q);
    mSelected->offset(Point3F(0, 0, q.z - mSelected->getCentroid().z));
    return;
  }
  // Buildings and characters stand on the ground: the point of the terrain
  // under the cursor, less the grab, whatever else the ray meets.
  Point3F ground;
  if (gizmoAxisCount() == 2 && terrainPoint(event, ground)) {
    mSelected->updateCentroid();
    // The grab is taken off x and y but not z, so the centre lands at the height of the ground.
    const Point3F target(ground.x - mGrabOffset.x, ground.y - mGrabOffset.y, ground.z);
    mSelected->offset(snapToGrid(target) - mSelected->getCentroid());
    return;
  }
  if (!mPlanarMovement) {
    // Without this the ray would hit the dragged objects themselves, and they would climb towards
    // the viewer.
    mSelected->disableCollision();
    HitInfo hit;
    if (collide(event, hit)) {
      mSelected->updateCentroid();
      mSelected->offset(hit.pos - mSelected->getCentroid() - mGrabOffset);
    }
    mSelected->enableCollision();
    return;
  }
  // A level ray does not meet a level plane, and the division below would fail.
  if (event.vec.z == 0.0f)
    return;
  // Meets the plane at the height of the grabbed point. From z = 50 with vec.z = -0.5 and the
  // plane at 10, t is 40 / 0.5 = 80.
  const F32 t = (event.pos.z - mHitInfo.pos.z) / -event.vec.z;
  Point3F p = event.pos + event.vec * t;
  p -= mGrabOffset;
  p = snapToGrid(p);
  mSelected->offset(p - mSelected->getCentroid());
}

void WorldEditor::dragRotate(const Gui3DMouseEvent &event)
{
  mCurrentCursor = mCursors[RotateCursor];
  // Without a gizmo axis the drag turns the selection about z.
  const S32 a = (mGizmoHit && mGizmoAxis >= 0) ? mGizmoAxis : 2;
  F32 e = F32(event.mousePoint.x - mMouseDownPoint.x) * mMouseRotateScale;
  // Snapping works in degrees. With a snap of 15, 0.5 radians is about 28.6 degrees and goes to
  // 30. For a single object the angle at the press is taken off, so the object's own angle lands
  // on the step and not just the turn.
  if (mSnapRotations) {
    e = snapFloat(e * 180.0f / F32(M_PI), mRotationSnap) * F32(M_PI) / 180.0f;
    if (mSelected->size() == 1)
      e -= (&mRotationAtDown.x)[a];
  }
  EulerF angles(0, 0, 0);
  (&angles.x)[a] = e - mLastAngle;
  mSelected->updateCentroid();
  mSelected->rotate(angles, mObjectsUseBoxCenter ? mSelected->getBoxCentroid() : mSelected->getCentroid());
  mLastAngle = e;
}

void WorldEditor::dragScale(const Gui3DMouseEvent &event)
{
  mCurrentCursor = mCursors[ScaleCursor];
  // Scaling works on a single object; a larger selection is left as it is.
  if (mSelected->size() > 1)
    return;
  if (mGizmoHit && mGizmoAxis >= 0) {
    const S32 a = mGizmoAxis;
    // Counts from the last event, because the factor multiplies the present scale. A d of -10 with
    // a mouseScaleScale of 0.01 gives 0.9.
    const F32 d = F32(mLastMouseEvent.mousePoint.x - event.mousePoint.x);
    Point3F factors(1, 1, 1);
    (&factors.x)[a] = d * mMouseScaleScale + 1.0f;
    for (S32 i = 0; i < mSelected->size(); i++) {
      const Point3F &s = (*mSelected)[i]->getScale();
      // Adjusts the factor, not the result, so that the new scale stays within the limits. A scale
      // of 2 with factor 0.1 and a minimum of 0.5 gets the factor 0.25.
      for (S32 k = 0; k < 3; k++) {
        F32 &f = (&factors.x)[k];
        const F32 sk = (&s.x)[k];
        if (sk * f < mMinScaleFactor)
          f = mMinScaleFactor / sk;
        else if (sk * f > mMaxScaleFactor)
          f = mMaxScaleFactor / sk;
      }
    }
    mSelected->scale(factors);
    return;
  }
  if (!mHitObject)
    return;
  // Scaling by a face needs the normal of a box side, so the ray is cast on the boxes for this one
  // test and the setting is put back. Leaving the object under the cursor stops the scaling.
  if (!mBoundingBoxCollision) {
    mBoundingBoxCollision = true;
    HitInfo hit;
    const bool found = collide(event, hit);
    mBoundingBoxCollision = false;
    if (!found || hit.obj != mHitObject)
      return;
    mHitInfo = hit;
  }
  const Point3F n = mHitInfo.normal;
  // m is square to the normal n, so the plane through the hit point contains n. Where the mouse
  // ray meets that plane shows how far the face was pulled along n.
  const Point3F m = mCross(n, mCross(n, event.vec));
  const Point3F end = event.pos + event.vec * mProjectDistance;
  const F32 denom = mDot(m, end - event.pos);
  if (denom == 0.0f)
    return;
  const F32 t = mDot(m, mHitInfo.pos - event.pos) / denom;
  if (t < 0.0f || t > 1.0f)
    return;
  const Point3F q = event.pos + (end - event.pos) * t;
  const S32 face = faceOfNormal(mHitObject, n);
  const S32 a = face / 2;
  Box3F box = mHitObject->getObjBox();
  Point3F lo = box.min, hi = box.max;
  lo.convolve(mHitObject->getScale());
  hi.convolve(mHitObject->getScale());
  mHitObject->getTransform().mulP(lo);
  mHitObject->getTransform().mulP(hi);
  // The low bit of the face number is the positive side, so hi is the corner being dragged and lo
  // the one that must stay.
  const Point3F dragged = (face & 1) ? hi : lo;
  const Point3F opposite = (face & 1) ? lo : hi;
  const F32 dist = mDot(q - dragged, n);
  mSelected->invalidate();
  mSelected->updateCentroid();
  Point3F r = mSelected->getCentroid() - opposite;
  mHitObject->getWorldTransform().mulVInPlace(r);
  const F32 extent = (&box.max.x)[a] - (&box.min.x)[a];
  Point3F scale = mHitObject->getScale();
  const F32 s = (&scale.x)[a];
  if (extent == 0.0f || s == 0.0f)
    return;
  // The new size divided by the unscaled one. With an extent of 2, a scale of 3 and a pull of 1.5,
  // it is (1.5 + 6) / 2 = 3.75.
  const F32 s2 = std::clamp((dist + extent * s) / extent, mMinScaleFactor, mMaxScaleFactor);
  // Moves the object so that the opposite face stays in place. With r = 3 and the scale going from
  // 3 to 3.75, the shift is 3.75 - 3 = 0.75, half of the 1.5 pulled.
  Point3F offset(0, 0, 0);
  (&offset.x)[a] = s2 * (&r.x)[a] / s - (&r.x)[a];
  mHitObject->getTransform().mulVInPlace(offset);
  mSelected->offset(offset);
  (&scale.x)[a] = s2;
  mHitObject->setScale(scale);
}

// ----------------------------------------------------------------- commands

WorldEditor::UndoState WorldEditor::createUndoState() const
{
  // Objects are stored by id, so a state can outlast an object that is deleted later.
  UndoState state;
  for (S32 i = 0; i < mSelected->size(); i++) {
    SceneObject *object = (*mSelected)[i];
    state.push_back({object->getTransform(), object->getScale(), object->getId()});
  }
  return state;
}

// The newest state stands at the front and the oldest falls off the end. With a limit of 5, a push
// onto four states drops one and leaves four. A limit of 0 or less keeps everything.
void WorldEditor::pushUndoState(std::vector<UndoState> &list, UndoState state)
{
  list.insert(list.begin(), std::move(state));
  // Trimming runs while the list is at the limit; a limit of 1 keeps the
  // state just pushed.
  while (mUndoLimit > 0 && S32(list.size()) >= mUndoLimit && list.size() > 1)
    list.pop_back();
  mIsDirty = true;
}

// Serves undo and redo alike, with the two lists exchanged. Objects that no longer exist are
// skipped. False means there was nothing to take back.
bool WorldEditor::processUndo(std::vector<UndoState> &from, std::vector<UndoState> &to)
{
  if (from.empty())
    return false;
  UndoState state = std::move(from.front());
  from.erase(from.begin());
  // What the objects hold now goes onto the other list, so that the way back
  // restores it.
  UndoState current;
  for (const UndoEntry &entry : state)
    if (SceneObject *object = dynamic_cast<SceneObject *>(Sim::findObjectById(entry.id)))
      current.push_back({object->getTransform(), object->getScale(), entry.id});
  for (const UndoEntry &entry : state) {
    SceneObject *object = dynamic_cast<SceneObject *>(Sim::findObjectById(entry.id));
    if (!object)
      continue;
    if (SceneObject *ghost = getClientObj(object)) {
      const TerrainLightingProxy::CasterUpdate watch(ghost);
      ghost->setTransform(entry.transform);
      ghost->setScale(entry.scale);
    }
    object->setTransform(entry.transform);
    object->setScale(entry.scale);
  }
  // Pushed through pushUndoState, so the other list keeps to the limit too and the mission counts
  // as changed.
  pushUndoState(to, std::move(current));
  mSelected->invalidate();
  return true;
}

void WorldEditor::addUndoState()
{
  pushUndoState(mUndoList, createUndoState());
  // A new edit makes the undone states pointless, since they belong to a scene that no longer
  // exists.
  mRedoList.clear();
}

// Writes each selected object as script text into a fixed buffer, one text per object. If one does
// not fit, the whole copy fails and the buffer list is left empty, so that no partial copy is
// pasted.
bool WorldEditor::copySelection()
{
  mCopyBuffer.clear();
  for (S32 i = 0; i < mSelected->size(); i++) {
    char block[CopyBlockSize];
    MemStream stream(CopyBlockSize, block, false, true);
    // With this word in front, evaluating the text gives back the new object, which pasteSelection
    // needs to find it.
    stream.write(7, "return ");
    // Every class: the writer's mission-area filter would leave out an
    // object outside the area (and everything while no area hook is set).
    (*mSelected)[i]->write(stream, 0, SimObject::AllClasses);
    const U8 zero = 0;
    // The closing zero makes the block a C string; it is written before the status check, so a
    // block without room for it is refused too.
    stream.write(zero);
    if (stream.getStatus() != Stream::Ok) {
      mCopyBuffer.clear();
      return false;
    }
    mCopyBuffer.emplace_back(block);
  }
  return true;
}

namespace {

// The writer's declaration: "return new Class(Name) {" with identifier class
// and name, then field lines "name = \"value\";" (values escaped by the
// writer), nested declarations of the same form, and the closing "};".
// Anything else is refused, so a pasted text never runs other script.
bool isIdent(const char *&s)
{
  // These readers move s past what they accept. On false s may stand anywhere, so the callers give
  // up at once. The cast to U8 is needed because isalpha takes no negative values.
  if (!(std::isalpha(U8(*s)) || *s == '_'))
    return false;
  while (std::isalnum(U8(*s)) || *s == '_')
    s++;
  return true;
}

void skipSpace(const char *&s)
{
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
    s++;
}

bool isQuoted(const char *&s)
{
  if (*s != '"')
    return false;
  for (s++; *s && *s != '"'; s++)
    if (*s == '\\') {
      // A backslash as the last character has nothing to escape; stepping over it would run past
      // the end of the text.
      if (!s[1])
        return false;
      s++;
    }
  if (*s != '"')
    return false;
  s++;
  return true;
}

bool isDeclaration(const char *&s)
{
  skipSpace(s);
  if (std::strncmp(s, "new", 3) || !(s[3] == ' '))
    return false;
  s += 3;
  skipSpace(s);
  // The steps after a failed match are never taken, so reading the closing zero here returns false
  // and s goes no further.
  if (!isIdent(s) || *s++ != '(')
    return false;
  if (*s != ')' && !isIdent(s))
    return false;
  if (*s++ != ')')
    return false;
  skipSpace(s);
  if (*s++ != '{')
    return false;
  for (;;) {
    skipSpace(s);
    if (*s == '}') {
      s++;
      return *s++ == ';';
    }
    // Nested objects follow the same form, so the function calls itself; the inner call also eats
    // the closing brace and semicolon.
    if (!std::strncmp(s, "new ", 4)) {
      if (!isDeclaration(s))
        return false;
      continue;
    }
    if (!isIdent(s))
      return false;
    // An array field carries its index in the name, as in name[3].
    if (*s == '[') {
      s++;
      while (std::isdigit(U8(*s)))
        s++;
      if (*s++ != ']')
        return false;
    }
    skipSpace(s);
    if (*s++ != '=')
      return false;
    skipSpace(s);
    if (!isQuoted(s))
      return false;
    skipSpace(s);
    if (*s++ != ';')
      return false;
  }
}

} // namespace

// The text must be one declaration from start to end. Text after the closing semicolon, other than
// white space, makes it fail.
bool WorldEditor::isPasteText(const char *text)
{
  const char *s = text;
  skipSpace(s);
  if (std::strncmp(s, "return ", 7))
    return false;
  s += 7;
  if (!isDeclaration(s))
    return false;
  skipSpace(s);
  return *s == 0;
}

// Evaluates the copied texts one by one, selects the new objects and places them by the drop type.
// A refused text is skipped and the others go on. With the selection locked, the objects are made
// but not selected.
bool WorldEditor::pasteSelection()
{
  if (!mSelectionLocked)
    mSelected->clear();
  for (const std::string &block : mCopyBuffer) {
    if (!isPasteText(block.c_str())) {
      Con::errorf("WorldEditor::pasteSelection: refused a copy that is not an object declaration");
      continue;
    }
    const char *result = Con::evaluate(block.c_str(), false, nullptr);
    SceneObject *object = dynamic_cast<SceneObject *>(Sim::findObject(result));
    if (object && !mSelectionLocked) {
      mSelected->addObject(object);
      callback("onPaste", object->getId(), false);
    }
  }
  dropSelection();
  if (!mSelected->empty() && namespaceDefines("onClick"))
    callback("onClick", (*mSelected)[0]->getId(), true);
  return true;
}

// Moves the selection as a whole to the place that mDropType names, measured from its centre c.
void WorldEditor::dropSelection()
{
  if (mSelected->empty())
    return;
  mIsDirty = true;
  mSelected->updateCentroid();
  const Point3F c = mObjectsUseBoxCenter ? mSelected->getBoxCentroid() : mSelected->getCentroid();
  switch (mDropType) {
  case AtOrigin:
    mSelected->offset(-c);
    break;
  case AtCamera:
    mSelected->offset(smCamPos - c);
    break;
  case AtCameraRot:
    mSelected->offset(smCamPos - c);
    // orient keeps the positions, so the order with the offset does not matter.
    mSelected->orient(smCamMatrix);
    break;
  case BelowCamera:
    mSelected->offset(smCamPos - c - Point3F(0, 0, 15));
    break;
  case ScreenCenter: {
    const Point2I centre = localToGlobalCoord(Point2I(0, 0)) + Point2I(getExtent().x / 2, getExtent().y / 2);
    Point3F far;
    Gui3DMouseEvent ray;
    ray.pos = smCamPos;
    // Depth 1 gives a point at the far end of the view, and the ray goes from the camera through
    // it. If nothing is hit, the selection goes to the camera.
    if (unproject(Point3F(F32(centre.x), F32(centre.y), 1.0f), &far)) {
      ray.vec = far - smCamPos;
      ray.vec.normalize();
      HitInfo hit;
      if (collide(ray, hit)) {
        mSelected->offset(hit.pos - c);
        break;
      }
    }
    mSelected->offset(smCamPos - c);
    break;
  }
  case AtCentroid:
    break;
  case ToGround:
    // Each object gets its own vertical ray through the terrain, from -2000 to 2000, so the
    // objects follow the ground one by one.
    for (S32 i = 0; i < mSelected->size(); i++) {
      SceneObject *object = (*mSelected)[i];
      const Point3F p = object->getTransform().getPosition();
      RayHit hit;
      const Point3F from(p.x, p.y, -2000.0f), to(p.x, p.y, 2000.0f);
      const bool found = mBoundingBoxCollision ? gServerContainer.castRayOnObjectBoxes(from, to, TerrainObjectType, &hit)
                                               : gServerContainer.castRay(from, to, TerrainObjectType, &hit);
      if (found) {
        MatrixF mat = object->getTransform();
        mat.setPosition(hit.point);
        object->setTransform(mat);
      } else {
        // Only the object whose ray missed goes to the camera.
        MatrixF mat = object->getTransform();
        mat.setPosition(p + smCamPos - c);
        object->setTransform(mat);
      }
    }
    // The objects were moved directly and not through the selection, so the cached centre has to
    // be dropped here.
    mSelected->invalidate();
    break;
  default:
    break;
  }
  updateClientTransforms();
}

// Deletes the selected objects, except those that isGodCamera names.
bool WorldEditor::deleteSelection()
{
  mJustCreated = false;
  if (!mSelected->empty())
    mIsDirty = true;
  S32 i = 0;
  // A deleted object leaves the list through onDeleteNotify and the next one slides into its
  // place, so i stays. If the object is still there after the call, i moves on, or the loop would
  // not end.
  while (i < mSelected->size()) {
    SceneObject *object = (*mSelected)[i];
    if (hook(hooks().isGameObj, object) && hooks().removeFromGrids) {
      hooks().removeFromGrids(object);
      // The other pieces of the chain are not in the selection, so they are walked here and taken
      // off the grids one by one.
      if (hook(hooks().isChainObj, object) && hooks().nextPiece)
        for (SceneObject *piece = hooks().nextPiece(object); piece; piece = hooks().nextPiece(piece))
          hooks().removeFromGrids(piece);
    }
    if (hook(hooks().isGodCamera, object)) {
      i++;
      continue;
    }
    if (hook(hooks().isChainObj, object) && hooks().deleteChain)
      hooks().deleteChain(object);
    else
      object->deleteObject();
    if (i < mSelected->size() && (*mSelected)[i] == object)
      i++;
  }
  return true;
}

void WorldEditor::hideSelection(bool hide)
{
  for (S32 i = 0; i < mSelected->size(); i++) {
    SceneObject *object = (*mSelected)[i];
    // An object without a ghost is left as it is, so the server and client sides do not differ.
    if (SceneObject *ghost = getClientObj(object)) {
      ghost->setHidden(hide);
      object->setHidden(hide);
    }
  }
}

void WorldEditor::lockSelection(bool lock)
{
  for (S32 i = 0; i < mSelected->size(); i++)
    (*mSelected)[i]->setLocked(lock);
}

// Sends script the id of the first portrait camera in the selection, or 0 when there is none, so
// that script hears of both cases.
void WorldEditor::loadSelectedPortraitCamera()
{
  SimObjectId id = 0;
  for (S32 i = 0; i < mSelected->size() && !id; i++)
    if (hook(hooks().isPortraitCamera, (*mSelected)[i]))
      id = (*mSelected)[i]->getId();
  char text[16];
  std::snprintf(text, sizeof(text), "%u", id);
  if (Con::isFunction("LoadPortraitCamera"))
    Con::executeFunctionV(2, "LoadPortraitCamera", text);
}

// ---------------------------------------------------------- script commands

void WorldEditor::selectObject(SceneObject *object)
{
  if (mSelectionLocked || !object || objClassIgnored(object))
    return;
  // The callback may delete the object or the editor.
  SimObjectPtr<SceneObject> alive(object);
  SimObjectPtr<WorldEditor> self(this);
  // Script hears of the object before it is added, so the selection is still the old one during
  // the callback.
  callback("onSelect", object->getId(), false);
  if (self && alive)
    mSelected->addObject(object);
}

void WorldEditor::unselectObject(SceneObject *object)
{
  if (mSelectionLocked || !object || objClassIgnored(object))
    return;
  mSelected->removeObject(object);
  callback("onUnSelect", object->getId(), false);
}

void WorldEditor::clearSelection()
{
  if (mSelectionLocked)
    return;
  // Sent first, so script can still see what is about to be cleared.
  callbackText("onClearSelection", nullptr, false);
  mSelected->clear();
}

// Interned names are equal when their pointers are, so a plain comparison finds the entry. A class
// listed before is flagged again and not added twice.
void WorldEditor::ignoreObjClass(const char *name)
{
  StringTableEntry interned = StringTable->insert(name);
  for (ClassInfo *info : mClassInfos)
    if (info->name == interned) {
      info->ignore = true;
      return;
    }
  ClassInfo *info = new ClassInfo;
  info->name = interned;
  info->ignore = true;
  mClassInfos.push_back(info);
}

// Clears the flags but keeps the entries, which belong to the editor until it is deleted.
void WorldEditor::clearIgnoreList()
{
  for (ClassInfo *info : mClassInfos)
    info->ignore = false;
}

// Starts the placement of a new game object: from now on mouse moves carry it, until a press on
// the terrain or a deletion ends it.
bool WorldEditor::onCreateMyObj(SimObject *object)
{
  if (hook(hooks().isGameObj, object))
    mJustCreated = true;
  return mJustCreated;
}

const char *WorldEditor::getModeName() const
{
  switch (mMode) {
  case Move:
    return "move";
  case Rotate:
    return "rotate";
  case Scale:
    return "scale";
  default:
    return "";
  }
}

bool WorldEditor::setModeName(const char *name)
{
  // The position in this list is the mode value, so the order must match the values of Move,
  // Rotate and Scale. Upper and lower case are the same here. The next mouse move or press sets
  // the mode from the modifiers again.
  const char *names[3] = {"move", "rotate", "scale"};
  for (S32 i = 0; i < 3; i++)
    if (!dStricmp(name, names[i])) {
      mMode = i;
      return true;
    }
  Con::warnf("worldEditor.setMode: invalid mode '%s'", name);
  return false;
}

// ------------------------------------------------------------------ overlay

void WorldEditor::boxCorners(const SceneObject *object, Point3F corners[8])
{
  for (S32 k = 0; k < 8; k++) {
    // The box is in the object's unscaled space, so the scale comes first and then the transform
    // to the world.
    Point3F p = boxCorner(object->getObjBox(), k);
    p.convolve(object->getScale());
    object->getTransform().mulP(p);
    corners[k] = p;
  }
}

// Replaces $id$, $name$, $class$ and $namespace$ in the format. "$id$: $name$" for object 1204
// named Tower gives "1204: Tower". An unknown word leaves nothing behind, and a $ without a
// partner ends the text there.
const char *WorldEditor::expandObjectText(SimObject *object, const char *format)
{
  std::string out;
  const char *s = format ? format : "";
  while (*s) {
    if (*s != '$') {
      out += *s++;
      continue;
    }
    const char *end = std::strchr(s + 1, '$');
    if (!end)
      break;
    const std::string word(s + 1, end);
    char id[16];
    if (word == "id") {
      std::snprintf(id, sizeof(id), "%d", S32(object->getId()));
      out += id;
    } else if (word == "name") {
      out += object->getName() ? object->getName() : "";
    } else if (word == "class") {
      out += object->getClassName();
    } else if (word == "namespace") {
      if (object->getNamespace() && object->getNamespace()->mName)
        out += object->getNamespace()->mName;
    }
    s = end + 1;
  }
  std::snprintf(gLabel, sizeof(gLabel), "%s", out.c_str());
  return gLabel;
}

// Gives the text for the mouse popup: the centre during a move, axis and angle in degrees for a
// rotation, the scaled size for a scale. It is empty when the mode has nothing to show.
std::string WorldEditor::mousePopupText() const
{
  char text[256] = "";
  Selection &selection = *mSelected;
  if (mMode == Move) {
    if (!mMouseDragged || selection.empty())
      return "";
    selection.updateCentroid();
    const Point3F c = mObjectsUseBoxCenter ? selection.getBoxCentroid() : selection.getCentroid();
    std::snprintf(text, sizeof(text), "x: %0.3f, y: %0.3f, z: %0.3f", c.x, c.y, c.z);
  } else if (mMode == Rotate) {
    if (!mHitObject || selection.size() != 1)
      return "";
    AngAxisF aa;
    aa.setFromMatrix(mHitObject->getTransform());
    std::snprintf(text, sizeof(text), "x: %0.3f, y: %0.3f, z: %0.3f, a: %0.3f", aa.axis.x, aa.axis.y, aa.axis.z,
                  aa.angle * 180.0f / F32(M_PI));
  } else if (mMode == Scale) {
    if (!mHitObject || selection.size() != 1)
      return "";
    const Box3F &box = mHitObject->getObjBox();
    const Point3F &s = mHitObject->getScale();
    std::snprintf(text, sizeof(text), "w: %0.3f, h: %0.3f, d: %0.3f", (box.max.x - box.min.x) * s.x,
                  (box.max.y - box.min.y) * s.y, (box.max.z - box.min.z) * s.z);
  }
  return text;
}

KV_DECLARE_HOOK_TABLE(WorldEditor::hooks(), isGameObj, isChainObj, firstPiece, nextPiece, isHeroPt, isGodCamera, isPortraitCamera, isBuildingOrCharacter, removeFromGrids, placeOnGrids, deleteChain);
