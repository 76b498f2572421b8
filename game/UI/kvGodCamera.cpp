/*
 * Ties a networked camera object to a separate god camera component, which receives its zoom list,
 * position and speeds. Script variables write one shared set of settings; onAdd copies them into
 * the camera's fields, and Load later pushes them into the component and makes the camera the
 * connection's control object. Editing a field afterwards goes through a validator that updates
 * both the shared settings and the component. On ticks, data flows the other way: the component's
 * zoom index and target are written back to the camera's dynamic fields. Server cameras are kept
 * in a class-wide list, which LoadGodCameras walks.
 */
#include "game/UI/kvGodCamera.h"

#include <vector>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "game/UI/cCmpGodCam.h"
#include "game/UI/mapInfo.h"
#include "game/gameConnection.h"
#include "math/mMathFn.h"
#include "console/core/mathTypes.h"

namespace KVG {

IMPLEMENT_CO_NETOBJECT_V1(KVGodCamera);

namespace {

// The settings, bound as "$KVGodCamera::..." script variables.
struct Settings {
  F32 yaw = 45.0f;
  F32 fov = 10.0f;
  F32 rotationSpeed = 350.0f;
  F32 snapSpeed = 7.0f;
  F32 zoomSpeed = 500.0f;
  F32 flySpeed = 300.0f;
  F32 radiusOffset = 25.0f;
  // height, pitch in degrees, speed
  Point3F zoomLevels[KVGodCamera::ZoomLevelCount] = {};
};
// One set for all cameras in the process: a field edit accepted on one camera becomes the starting
// value for cameras added later. Angles are kept in degrees here and converted to radians for the
// zoom levels.
Settings gSettings;

// The persistent field records are given pointers to these, so they need static lifetime. The
// number passed in is the id that settingOf and the switch in validateType go by.
KVGodCamera::GodValidator gValidators[7] = {KVGodCamera::GodValidator(0), KVGodCamera::GodValidator(1),
                                            KVGodCamera::GodValidator(2), KVGodCamera::GodValidator(3),
                                            KVGodCamera::GodValidator(4), KVGodCamera::GodValidator(5),
                                            KVGodCamera::GodValidator(6)};

// The variable behind each validator id.
F32 *settingOf(S32 id)
{
  // The order must match the validator ids: 0 is yaw, 6 is the radius offset. A new setting needs
  // the same index here, in initPersistFields and in the switch of validateType.
  F32 *settings[7] = {&gSettings.yaw,       &gSettings.fov,      &gSettings.rotationSpeed, &gSettings.snapSpeed,
                      &gSettings.zoomSpeed, &gSettings.flySpeed, &gSettings.radiusOffset};
  return id >= 0 && id < 7 ? settings[id] : nullptr;
}

// An all-zero level marks the end of the zoom levels, so a gap hides what follows: with levels 0,
// 1 and 3 set, only 0 and 1 are used.
bool isAllZero(const Point3F &level) { return level.x == 0.0f && level.y == 0.0f && level.z == 0.0f; }

// Dynamic fields are looked up by string table entry, so a plain literal must be interned before
// it is passed as a field name.
StringTableEntry fieldName(const char *name) { return StringTable->insert(name); }

// Gives an empty string for a missing field, so callers can test the first character without a
// null check.
const char *dynamicField(SimObject *object, const char *name)
{
  const char *value = object->getDataField(fieldName(name), nullptr);
  return value ? value : "";
}

} // namespace

// Made on first use, so it doesn't depend on the order of static initialisation. It holds plain
// pointers and owns nothing; onRemove takes a camera out before it goes away.
Vector<KVGodCamera *> &KVGodCamera::GetList()
{
  static Vector<KVGodCamera *> list;
  return list;
}

KVGodCamera::KVGodCamera()
{
  // Without terrain the target keeps its initial value. onAdd asks again, as terrain may have
  // appeared by then.
  if (hasTerrain())
    mStartTarget = getWorldRect().centre();
}

void KVGodCamera::initPersistFields()
{
  addGroup("Global Camera Properties");
  addFieldWithValidator("CamYaw", TypeF32, Offset(mCamYaw, KVGodCamera), &gValidators[0],
                        "This is the angle that the camera and minimap will be rotated on the map.");
  addFieldWithValidator("CamFOV", TypeF32, Offset(mCamFOV, KVGodCamera), &gValidators[1],
                        "This is the camera's field of view.");
  addFieldWithValidator("RotSpeed", TypeF32, Offset(mRotSpeed, KVGodCamera), &gValidators[2],
                        "This is the speed at which the camera will rotate (independent of zoom level)");
  addFieldWithValidator("SnapSpeed", TypeF32, Offset(mSnapSpeed, KVGodCamera), &gValidators[3],
                        "This is the speed that the camera will rotate at when the camera needs to snap back to the "
                        "correct yaw angle after a rotation is done.");
  addFieldWithValidator("ZoomSpeed", TypeF32, Offset(mZoomSpeed, KVGodCamera), &gValidators[4],
                        "This is now fast the camera will zoom in or out.");
  addFieldWithValidator("FlySpeed", TypeF32, Offset(mFlySpeed, KVGodCamera), &gValidators[5],
                        "This is the speed that the camera will fly to a particular position.");
  addFieldWithValidator("RadiusOffset", TypeF32, Offset(mRadiusOffset, KVGodCamera), &gValidators[6],
                        "This updates the offset from the outside of the world boundary for the camera to fit more of "
                        "the map on the screen.");
  endGroup("Global Camera Properties");
  Parent::initPersistFields();

  // The settings variables, bound once with the class records.
  Con::addVariable("KVGodCamera::Yaw", TypeF32, &gSettings.yaw);
  Con::addVariable("KVGodCamera::FOV", TypeF32, &gSettings.fov);
  Con::addVariable("KVGodCamera::RotationSpeed", TypeF32, &gSettings.rotationSpeed);
  Con::addVariable("KVGodCamera::SnapSpeed", TypeF32, &gSettings.snapSpeed);
  Con::addVariable("KVGodCamera::ZoomSpeed", TypeF32, &gSettings.zoomSpeed);
  Con::addVariable("KVGodCamera::FlySpeed", TypeF32, &gSettings.flySpeed);
  Con::addVariable("KVGodCamera::RadiusOffset", TypeF32, &gSettings.radiusOffset);
  // The variables are bound straight to gSettings, so a script write runs no validator: a
  // component that is already loaded keeps its old values, and the new ones are read by a later
  // onAdd or Load.
  for (S32 i = 0; i < ZoomLevelCount; ++i) {
    char name[64];
    dSprintf(name, sizeof(name), "KVGodCamera::ZoomLevel%d", i);
    Con::addVariable(name, TypePoint3F, &gSettings.zoomLevels[i]);
  }
}

// Runs after the new value has been stored in the field, so refusing an edit means writing the old
// setting back through typePtr.
void KVGodCamera::GodValidator::validateType(SimObject *object, void *typePtr)
{
  KVGodCamera *camera = dynamic_cast<KVGodCamera *>(object);
  if (!camera) {
    Con::errorf("KVGodCamera::godValidator::validateType - error: object data is not an KVGodCamera.");
    return;
  }
  F32 *setting = settingOf(mId);
  F32 &value = *static_cast<F32 *>(typePtr);
  // Comparing with the shared setting, not the field's earlier value, makes setting the current
  // value a no-op.
  if (!setting || value == *setting)
    return;
  CCmpGodCam *component = camera->GetGodCamera();
  if (!component) {
    // With no component to apply it to, the edit is undone: CamYaw set to 60 while the setting is
    // 45 reads 45 again.
    value = *setting;
    return;
  }
  *setting = value;
  switch (mId) {
  case 0: {
    // The yaw is held in every zoom level, in radians, so 90 degrees is stored as about 1.571 in
    // each. The unchanged target and zoom index are then set again on top of the edited list.
    const F32 yaw = value * M_PI_F / 180.0f;
    for (ZoomLevel &level : component->ZoomList())
      level.yaw = yaw;
    component->SetPosition(component->GetTarget());
    component->SetZoomLevel(component->GetZoomIndex());
    break;
  }
  case 1:
    component->SetFov(value);
    break;
  case 2:
    component->SetRotationSpeed(value);
    break;
  case 3:
    component->SetSnapSpeed(value);
    break;
  case 4:
    component->SetZoomSpeed(value);
    break;
  case 5:
    component->SetFlySpeed(value);
    break;
  case 6:
    component->SetRadiusOffset(value);
    break;
  }
}

// Looked up by object id on every call rather than cached, as the component can come and go apart
// from the camera. The result is null without a manager or a component, and callers must check for
// it.
CCmpGodCam *KVGodCamera::GetGodCamera() const
{
  ObjectMan *manager = ObjectMan::Find();
  return manager ? dynamic_cast<CCmpGodCam *>(manager->QueryInterface(getId(), CID_GODCAM)) : nullptr;
}

bool KVGodCamera::onAdd()
{
  // These copies overwrite whatever the fields held before registration.
  mCamFOV = gSettings.fov;
  mCamYaw = gSettings.yaw;
  mSnapSpeed = gSettings.snapSpeed;
  mRotSpeed = gSettings.rotationSpeed;
  mZoomSpeed = gSettings.zoomSpeed;
  mFlySpeed = gSettings.flySpeed;
  mRadiusOffset = gSettings.radiusOffset;
  for (S32 i = 0; i < ZoomLevelCount; ++i) {
    const Point3F &level = gSettings.zoomLevels[i];
    if (isAllZero(level))
      break;
    // Publishes the level as text in height, pitch, speed order: level 0 of (60, 45, 1) becomes
    // the field ZoomHtPtchSpd0 with the value "60 45 1". Pitch stays in degrees here.
    char name[32], value[96];
    dSprintf(name, sizeof(name), "ZoomHtPtchSpd%d", i);
    dSprintf(value, sizeof(value), "%g %g %g", level.x, level.y, level.z);
    setDataField(fieldName(name), nullptr, value);
  }
  if (hasTerrain())
    mStartTarget = getWorldRect().centre();
  if (!Parent::onAdd())
    return false;
  // Only after the parent has accepted the object, so a camera that failed to register never
  // enters the list. Client ghosts stay out of it.
  if (isServerObject())
    GetList().push_back(this);
  return true;
}

void KVGodCamera::onRemove()
{
  if (isServerObject()) {
    Vector<KVGodCamera *> &list = GetList();
    // Finding nothing is fine, since ClearGodCameras may have emptied the list already.
    for (S32 i = 0; i < S32(list.size()); ++i)
      if (list[i] == this) {
        list.erase(i);
        break;
      }
  }
  Parent::onRemove();
}

void KVGodCamera::Load(GameConnection *owner)
{
  if (!mNeedsLoad)
    return;
  // Cleared before any other work, so the set-up runs at most once, even if something below calls
  // Load again.
  mNeedsLoad = false;
  // The fallback can be null too; the component is then still set up, just without a control
  // object being assigned.
  if (!owner)
    owner = GameConnection::getLocalClientConnection();
  if (owner)
    owner->setControlObject(this);

  CCmpGodCam *component = GetGodCamera();
  if (!component)
    return;

  // The list has to be rebuilt before SetZoomLevel below picks an index from it.
  component->ClearZoomList();
  const F32 yaw = gSettings.yaw * M_PI_F / 180.0f;
  for (S32 i = 0; i < ZoomLevelCount; ++i) {
    const Point3F &level = gSettings.zoomLevels[i];
    if (isAllZero(level))
      break;
    ZoomLevel zoom;
    zoom.height = level.x;
    zoom.pitch = level.y * M_PI_F / 180.0f;
    zoom.yaw = yaw;
    zoom.speed = level.z;
    component->AddZoomLevel(zoom);
  }

  // A level chosen beforehand in the dynamic field wins; otherwise index 0 is used and stored.
  // Storing it matters, because processTick only refreshes fields that aren't empty.
  S32 index = 0;
  const char *zoomLevel = dynamicField(this, "zoomLevel");
  if (zoomLevel[0])
    dSscanf(zoomLevel, "%i", &index);
  else
    setDataField(fieldName("zoomLevel"), nullptr, "0");

  const char *targetPos = dynamicField(this, "targetPos");
  if (targetPos[0]) {
    // Overrides the terrain centre with the script's "x y" text; a number that can't be read
    // leaves that coordinate at its earlier value.
    dSscanf(targetPos, "%g %g", &mStartTarget.x, &mStartTarget.y);
  } else {
    char text[64];
    dSprintf(text, sizeof(text), "%g %g", mStartTarget.x, mStartTarget.y);
    setDataField(fieldName("targetPos"), nullptr, text);
  }

  component->SetPosition(Point3F(mStartTarget.x, mStartTarget.y, 0.0f));
  component->SetZoomLevel(index);
  // Both pointers lead into the component's own data and are taken together, so processTick can
  // check one of them to vouch for both.
  mZoomIndexSource = component->ZoomIndexSource();
  mTargetSource = component->TargetSource();

  component->SetFov(gSettings.fov);
  component->SetZoomSpeed(mZoomSpeed);
  component->SetRotationSpeed(mRotSpeed);
  component->SetSnapSpeed(mSnapSpeed);
  component->SetFlySpeed(mFlySpeed);
  component->SetRadiusOffset(mRadiusOffset);
  if (isServerObject())
    setDirtyBits(0xFFFFFFFFu);
}

void KVGodCamera::processTick(const Move *move)
{
  ObjectMan *manager = ObjectMan::Find();
  // While the update flag for god cameras is off, the whole tick is skipped, the parent's part
  // included.
  if (!manager || !manager->GetUpdateFlag(CID_GODCAM))
    return;
  Parent::processTick(move);
  // The sources point into the component: only while it is still ours.
  CCmpGodCam *component = GetGodCamera();
  // Compares addresses before anything is read through them: if the component was removed or
  // replaced since Load, the old pointers no longer match and must not be followed.
  if (!mZoomIndexSource || !component || mZoomIndexSource != component->ZoomIndexSource())
    return;
  char text[64];
  // A field that a script has emptied stays empty, which switches off the write-back for that
  // value alone.
  if (dynamicField(this, "zoomLevel")[0]) {
    dSprintf(text, sizeof(text), "%i", *mZoomIndexSource);
    setDataField(fieldName("zoomLevel"), nullptr, text);
  }
  if (dynamicField(this, "targetPos")[0]) {
    dSprintf(text, sizeof(text), "%g %g", mTargetSource->x, mTargetSource->y);
    setDataField(fieldName("targetPos"), nullptr, text);
  }
}

// ---- script -------------------------------------------------------------------------------

// ([connection]): for that connection, by default the local client's.
ConsoleMethod(KVGodCamera, load, void, 2, 3, "")
{
  // Loading is the server object's job; on a ghost the call does nothing.
  if (object->isGhost())
    return;
  GameConnection *owner = nullptr;
  if (argc > 2) {
    // An id that names no connection, or the client's own connection to a server, is refused,
    // because the control object must be set on the server's side of a connection.
    owner = dynamic_cast<GameConnection *>(Sim::findObject(argv[2]));
    if (!owner || owner->isConnectionToServer()) {
      Con::errorf("KVGodCamera::load: %s is no client connection", argv[2]);
      return;
    }
  }
  object->SetCameraMode(2);
  object->Load(owner);
}

ConsoleFunction(LoadGodCameras, bool, 2, 2, "")
{
  NetConnection *connection = dynamic_cast<NetConnection *>(Sim::findObject(argv[1]));
  if (!connection) {
    Con::errorf("LoadGodCameras: Couldn't find connection %s", argv[1]);
    return false;
  }
  Vector<KVGodCamera *> &list = KVGodCamera::GetList();
  if (list.empty())
    return false;
  // A copy: loading may run scripts that add or remove cameras. A standard
  // vector, as safe references must not be moved as raw bytes.
  std::vector<SimObjectPtr<KVGodCamera>> cameras;
  for (KVGodCamera *camera : list)
    cameras.push_back(camera);
  for (SimObjectPtr<KVGodCamera> &camera : cameras) {
    // The safe reference turns null if loading an earlier camera deleted this one.
    if (!camera)
      continue;
    camera->SetCameraMode(2);
    connection->scopeObjectToClient(camera);
    // Its component too: a scope-always object made while the connection's
    // ghosting is still starting would otherwise wait for the next start.
    if (CCmpGodCam *component = camera->GetGodCamera())
      connection->scopeObjectToClient(component);
    camera->Load();
  }
  return true;
}

// Only forgets the cameras without deleting them; LoadGodCameras then returns false until another
// server camera is added.
ConsoleFunction(ClearGodCameras, void, 1, 1, "") { KVGodCamera::GetList().clear(); }

} // namespace KVG
