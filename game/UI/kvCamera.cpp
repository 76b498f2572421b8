/*
 * Gives a connection its view by delegation: the camera object keeps a component id and looks the
 * camera component up through the object manager whenever it needs it. In each tick the component
 * handles the move and computes a render transform, which the server copies into both the scene
 * object and the component. The packet data carries that transform to the controlling client,
 * while the component id goes through the ordinary object update. Without a component, the calls
 * fall back to defaults or do nothing.
 */
#include "game/UI/kvCamera.h"

#include "game/Utilities/Exception.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "game/ObjectSystem/iComponent.h"
#include "game/UI/cCmpGodCam.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "math/mMatrix.h"
#include "math/mQuat.h"

namespace KVG {

IMPLEMENT_CO_DATABLOCK_V1(KVCameraData);
IMPLEMENT_CO_NETOBJECT_V1(KVCamera);

namespace {
// One tick of 32 ms in seconds, the dt that processTick hands to the component.
constexpr F32 kTickSeconds = 0.032f;
constexpr F32 kFallbackFov = 11.0f;
} // namespace

// ---- data block -----------------------------------------------------------------------------

void KVCameraData::initPersistFields()
{
  Parent::initPersistFields();
  addField("defaultFov", TypeF32, Offset(defaultFov, KVCameraData), 1, nullptr, "Default field of view for cameras");
}

void KVCameraData::packData(BitStream *stream)
{
  Parent::packData(stream);
  writeFloatBits(stream, defaultFov);
}

void KVCameraData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  defaultFov = readFloatBits(stream);
}

// ---- camera object --------------------------------------------------------------------------

KVCamera::KVCamera() : mCameraComponentId(CID_INVALID)
{
  mNetFlags &= ~U32(Ghostable);
  mTypeMask |= CameraObjectType;
  MatrixF transform = getTransform();
  transform.setColumn(3, Point3F(0.0f, 0.0f, 0.0f));
  // Written straight into the field, since the object is not registered or in the scene yet.
  mObjToWorld = transform;
}

void KVCamera::initPersistFields()
{
  Parent::initPersistFields();
  // A camera becomes the announced control object only with its component.
  GameConnection::smControlReady = [](ShapeBase *control) {
    // A control object that is not a KVCamera counts as ready; a camera is ready once its
    // component can be found, which on a client may be later than the camera itself.
    const KVCamera *camera = dynamic_cast<KVCamera *>(control);
    return !camera || camera->GetCameraComponent() != nullptr;
  };
  // Past the ghost limit a view keeps its cameras and their components.
  GameConnection::smVitalGhost = [](NetObject *object) {
    if (dynamic_cast<KVCamera *>(object))
      return true;
    const IComponent *component = dynamic_cast<IComponent *>(object);
    return component && dynamic_cast<KVCamera *>(Sim::findObjectById(SimObjectId(component->GetOwnerId())));
  };
}

bool KVCamera::onAdd()
{
  if (!Parent::onAdd())
    return false;
  const Point3F &scale = getScale();
  // The scale serves as half extents: a scale of 1 1 1 gives a box from -1 to 1 on each axis. The
  // world box has to be rebuilt from it before the object enters the scene.
  mObjBox.min = -scale;
  mObjBox.max = scale;
  resetWorldBox();
  addToScene();
  return true;
}

void KVCamera::onRemove()
{
  // Cleared first, so that GetCameraComponent returns null while the manager and the parent take
  // the object apart.
  mCameraComponentId = CID_INVALID;
  if (ObjectMan *manager = ObjectMan::Find())
    manager->OnObjectRemoved(getId());
  removeFromScene();
  Parent::onRemove();
}

// Looks the component up by owner and id on every call and keeps no pointer that could dangle.
// Null is a normal result, so callers must check for it.
ICmpCamera *KVCamera::GetCameraComponent() const
{
  ObjectMan *manager = ObjectMan::Find();
  if (!manager || mCameraComponentId == CID_INVALID)
    return nullptr;
  return dynamic_cast<ICmpCamera *>(manager->QueryInterface(getId(), mCameraComponentId));
}

void KVCamera::SetCameraMode(S32 mode)
{
  const S32 id = CameraModeToComponentId(mode);
  if (id == mCameraComponentId || isGhost())
    return;
  ObjectMan *manager = ObjectMan::Find();
  if (!manager)
    return;
  // Must be fetched before the id changes, because GetCameraComponent searches by
  // mCameraComponentId.
  ICmpCamera *old = GetCameraComponent();
  mCameraComponentId = id;
  ICmpCamera *created = nullptr;
  if (id != CID_INVALID) {
    // A mode whose camera type is not registered gets no component.
    try {
      created = dynamic_cast<ICmpCamera *>(manager->CreateComponent(id));
    } catch (Exception *e) {
      // The exception arrives as a pointer, and this handler has to delete it.
      Con::errorf("KVCamera::SetCameraMode: %s", e->GetInnermostMessage().CStr());
      delete e;
    }
  }
  if (created)
    manager->AddComponentToObject(getId(), created);
  if (created && old) {
    // The new component starts from the old one's view, so the picture does not jump on a mode
    // change; the old one is destroyed only after its values are read.
    created->SetTransform(old->GetPosition(), old->GetRotation());
    created->SetFov(old->GetFov());
    created->SetSpeed(old->GetSpeed());
  }
  if (old)
    manager->DestroyComponent(old);
  setDirtyBits(CameraComponentMask);
}

void KVCamera::SetCameraTransform(const Point3F &position, const Point3F &rotation)
{
  // The pitch is applied first and the yaw after it, so the horizon stays level. rotation.y is
  // left out of the matrix, though the component still stores it.
  MatrixF yaw(EulerF(0.0f, 0.0f, rotation.z));
  const MatrixF pitch(EulerF(rotation.x, 0.0f, 0.0f));
  yaw.mul(pitch);
  yaw.setColumn(3, position);
  SceneObject::setTransform(yaw);
  if (ICmpCamera *component = GetCameraComponent())
    component->SetTransform(position, rotation);
}

void KVCamera::processTick(const Move *move)
{
  Parent::processTick(move);
  ICmpCamera *component = GetCameraComponent();
  if (!component)
    return;
  component->ProcessMove(move);
  component->Update(kTickSeconds, move);
  // The copy makes both pairs equal, so a camera at rest sets no transform on later ticks.
  if (isServerObject() && (component->GetPosition() != component->GetRenderPosition() ||
                           component->GetRotation() != component->GetRenderRotation()))
    SetCameraTransform(component->GetRenderPosition(), component->GetRenderRotation());
}

U32 KVCamera::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retry = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & CameraComponentMask))
    stream->write(U32(mCameraComponentId));
  return retry;
}

void KVCamera::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    U32 id = CID_INVALID;
    stream->read(&id);
    // Only the id is taken over; the component arrives separately, and until then
    // GetCameraComponent returns null.
    mCameraComponentId = S32(id);
  }
}

void KVCamera::writePacketData(GameConnection *connection, BitStream *stream)
{
  Parent::writePacketData(connection, stream);
  // Always the 20 bytes, so that a client whose component has not arrived
  // yet still reads the packet in step.
  Point3F position = getPosition(), rotation(0.0f, 0.0f, 0.0f);
  if (ICmpCamera *component = GetCameraComponent()) {
    position = component->GetPosition();
    rotation = component->GetRotation();
  }
  // Five floats of 4 bytes make the 20; the roll is not sent, and readPacketData puts 0 in its
  // place.
  stream->write(position.x);
  stream->write(position.y);
  stream->write(position.z);
  stream->write(rotation.x);
  stream->write(rotation.z);
}

void KVCamera::readPacketData(GameConnection *connection, BitStream *stream)
{
  Parent::readPacketData(connection, stream);
  Point3F position;
  F32 pitch = 0.0f, yaw = 0.0f;
  stream->read(&position.x);
  stream->read(&position.y);
  stream->read(&position.z);
  stream->read(&pitch);
  stream->read(&yaw);
  // The values went into locals, so a broken packet leaves the old transform in place.
  if (stream->getErrorFlag())
    return;
  SetCameraTransform(position, Point3F(pitch, 0.0f, yaw));
}

void KVCamera::getCameraTransform(F32 *pos, MatrixF *transform) { Parent::getCameraTransform(pos, transform); }

F32 KVCamera::getCameraFov()
{
  if (ICmpCamera *component = GetCameraComponent())
    return component->GetFov();
  return getDefaultCameraFov();
}

F32 KVCamera::getDefaultCameraFov()
{
  if (KVCameraData *data = dynamic_cast<KVCameraData *>(getDataBlock()))
    return data->defaultFov;
  return kFallbackFov;
}

void KVCamera::setCameraFov(F32 fov)
{
  ICmpCamera *component = GetCameraComponent();
  if (!component)
    return;
  component->SetFov(fov);
  // When this is the local connection's own camera object in god mode, the new angle is also
  // applied at once.
  GameConnection *local = GameConnection::getLocalClientConnection();
  if (!isGhost() && component->GetComponentId() == CID_GODCAM && local && local->getCameraObject() == this)
    setCameraFovImmediate(fov);
}

bool KVCamera::isValidCameraFov(F32 fov)
{
  ICmpCamera *component = GetCameraComponent();
  return component && component->IsValidFov(fov);
}

// ---- script methods -------------------------------------------------------------------------

ConsoleMethod(KVCamera, setSpeed, void, 3, 3, "")
{
  if (ICmpCamera *component = object->GetCameraComponent())
    component->SetSpeed(F32(dAtof(argv[2])));
}

ConsoleMethod(KVCamera, setFov, void, 3, 3, "") { object->setCameraFov(F32(dAtof(argv[2]))); }

ConsoleMethod(KVCamera, setGodMode, void, 2, 2, "") { object->SetCameraMode(2); }

ConsoleMethod(KVCamera, setPortraitMode, void, 2, 2, "") { object->SetCameraMode(3); }

ConsoleMethod(KVCamera, setPosition, void, 4, 4, "")
{
  if (object->isGhost())
    return;
  Point3F position(0.0f, 0.0f, 0.0f);
  Point3F axis(0.0f, 0.0f, 1.0f);
  F32 angle = 0.0f;
  dSscanf(argv[2], "%g %g %g", &position.x, &position.y, &position.z);
  dSscanf(argv[3], "%g %g %g %g", &axis.x, &axis.y, &axis.z, &angle);
  // The camera keeps a pitch and a yaw: those of the rotation's view
  // direction.
  if (axis.len() == 0.0f)
    axis.set(0.0f, 0.0f, 1.0f);
  axis.normalize();
  MatrixF rotation;
  AngAxisF(axis, angle).setMatrix(rotation);
  Point3F forward;
  // Column 1 is the forward axis. A view along (0, 0.6, -0.8) gives yaw atan2(0, 0.6) = 0 and
  // pitch atan2(0.8, 0.6), about 0.93 rad, so looking down is a positive pitch.
  rotation.getColumn(1, forward);
  const F32 yaw = std::atan2(forward.x, forward.y);
  const F32 pitch = std::atan2(-forward.z, std::sqrt(forward.x * forward.x + forward.y * forward.y));
  object->SetCameraTransform(position, Point3F(pitch, 0.0f, yaw));
}

ConsoleMethod(KVCamera, getSpeed, F32, 2, 2, "")
{
  ICmpCamera *component = object->GetCameraComponent();
  return component ? component->GetSpeed() : 0.0f;
}

ConsoleMethod(KVCamera, getCameraCmp, S32, 2, 2, "")
{
  ICmpCamera *component = object->GetCameraComponent();
  return component ? S32(component->getId()) : 0;
}

} // namespace KVG
