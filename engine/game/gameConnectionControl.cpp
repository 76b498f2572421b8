// The half of the game connection that ties it to objects in the world:
// control and camera objects, the first-person blend and camera FOV, the
// chase camera, the selection, and the connection's own packet data.
#include "console/core/console.h"
#include "core/bitStream.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/processList.h"
#include "game/shapeBase.h"
#include "platform/platform.h"

namespace {

// The chase camera: the view trails the object by up to size - 1 frames.
S32 gChaseQueueSize = 0;
// A ring of view transforms: gChaseHead is the slot written next, gChaseTail the slot shown. The
// array is null exactly while gChaseQueueSize is 0, so the size must be checked before indexing.
MatrixF *gChaseQueue = nullptr;
S32 gChaseHead = 0;
S32 gChaseTail = 0;

// Not a number counts as the smallest angle.
F32 clampFov(F32 fov) { return !(fov >= 1.0f) ? 1.0f : (fov > 179.0f ? 179.0f : fov); }

} // namespace

// ---- control and camera -------------------------------------------------------------------

ShapeBase *GameConnection::getControlObject() { return mControlObject; }

// An object is controlled or viewed by one client at a time: another client's
// hold on it ends.
void GameConnection::takeFromOtherClient(ShapeBase *object)
{
  GameConnection *other = object->getControllingClient();
  if (other && other != this) {
    if (other->getControlObject() == object)
      other->setControlObject(nullptr);
    else
      other->setCameraObject(nullptr);
  }
  // The claim comes last because the other client's setter may null the controlling client on this
  // same object; claimed earlier, it would be lost.
  object->setControllingClient(this);
}

void GameConnection::setControlObject(ShapeBase *object)
{
  if (mControlObject == object)
    return;
  // An object that is still this connection's camera object keeps its controlling client; it is
  // released only when neither role holds it.
  if (mControlObject && mControlObject != mCameraObject)
    mControlObject->setControllingClient(nullptr);
  if (object)
    takeFromOtherClient(object);
  mControlObject = object;
  // A camera object, when set, decides the scope; the control object does so only in its absence.
  if (!mCameraObject)
    setScopeObject(object);
}

void GameConnection::setCameraObject(ShapeBase *object)
{
  if (mCameraObject == object)
    return;
  if (mCameraObject && mCameraObject != mControlObject)
    mCameraObject->setControllingClient(nullptr);
  if (object)
    takeFromOtherClient(object);
  mCameraObject = object;
  if (object) {
    setScopeObject(object);
    // Only the client's end jumps to the new object's default FOV; a FOV carried later in the same
    // server packet then replaces it.
    if (isConnectionToServer())
      setCameraFovImmediate(object->getDefaultCameraFov());
  } else {
    setScopeObject(mControlObject);
  }
}

ShapeBase *GameConnection::getCameraObject()
{
  // With a control object, the camera object counts only outside first person. Without one, the
  // camera object is used in either mode, and the result is null when both are unset.
  if (!mControlObject || (mCameraObject && !mFirstPerson))
    return mCameraObject ? mCameraObject.getObject() : mControlObject.getObject();
  return mControlObject;
}

ShapeBase *GameConnection::innermostCameraObject()
{
  ShapeBase *object = getCameraObject();
  // A control chain of objects that control each other ends somewhere.
  for (U32 guard = 0; object && object->getControlObject() && guard < 64; ++guard)
    object = object->getControlObject();
  return object;
}

bool GameConnection::getControlCameraFov(F32 *fov)
{
  ShapeBase *object = innermostCameraObject();
  if (!object)
    return false;
  *fov = object->getCameraFov();
  return true;
}

bool GameConnection::isValidControlCameraFov(F32 fov)
{
  ShapeBase *object = innermostCameraObject();
  return object && object->isValidCameraFov(fov);
}

bool GameConnection::setControlCameraFov(F32 fov)
{
  ShapeBase *object = innermostCameraObject();
  if (!object)
    return false;
  // The object may settle on another value than the one asked for, so the FOV is read back and
  // that result is what gets stored and compared.
  object->setCameraFov(clampFov(fov));
  const F32 set = object->getCameraFov();
  // Packets carry whole degrees, so only a change in the whole number is worth sending: 90.0 to
  // 90.4 raises no flag, 90.4 to 91.2 does.
  if (S32(set) != S32(mCameraFov))
    mUpdateCameraFov = true;
  mCameraFov = set;
  return true;
}

bool GameConnection::getControlCameraVelocity(Point3F *velocity)
{
  ShapeBase *object = getCameraObject();
  if (!object)
    return false;
  *velocity = object->getVelocity();
  return true;
}

bool GameConnection::getControlCameraTransform(F32 dt, MatrixF *transform)
{
  ShapeBase *object = getCameraObject();
  if (!object)
    return false;
  // Objects without useEyePoint are passed over but the walk goes on through them, so the deepest
  // one that has it supplies the view. The guard ends a chain that loops.
  U32 guard = 0;
  for (ShapeBase *walk = object->getControlObject(); walk && guard < 64; walk = walk->getControlObject(), ++guard)
    if (walk->getShapeData() && walk->getShapeData()->useEyePoint)
      object = walk;
  const bool firstPersonOnly = object->getShapeData() && object->getShapeData()->firstPersonOnly;
  // A dt of 0 only queries the view: neither the blend nor the chase queue moves on.
  if (dt != 0.0f) {
    if (mFirstPerson || firstPersonOnly) {
      // At the default speed of 10 a dt of 0.032 moves the blend by 0.32, so 1.0 goes to 0.68,
      // 0.36, 0.04 and then 0. The clamp must land on exactly 0, since isFirstPerson and
      // writeClientPacket compare for equality.
      if (mCameraPos > 0.0f)
        mCameraPos = mCameraPos - mCameraSpeed * dt > 0.0f ? mCameraPos - mCameraSpeed * dt : 0.0f;
    } else if (mCameraPos < 1.0f) {
      mCameraPos = mCameraPos + mCameraSpeed * dt < 1.0f ? mCameraPos + mCameraSpeed * dt : 1.0f;
    }
  }
  // First person bypasses the queue, as a trailing view would lag behind the player's own eye.
  if (!gChaseQueueSize || mFirstPerson || firstPersonOnly) {
    object->getCameraTransform(&mCameraPos, transform);
    return true;
  }
  object->getCameraTransform(&mCameraPos, &gChaseQueue[gChaseHead]);
  *transform = gChaseQueue[gChaseTail];
  if (dt != 0.0f) {
    // The tail moves only once the head catches up with it. With size 3, frames 1 to 3 all show
    // frame 1, and frame 4 overwrites slot 0 and shows frame 2, a lag of two frames. With size 1
    // there is no lag.
    if (++gChaseHead >= gChaseQueueSize)
      gChaseHead = 0;
    if (gChaseHead == gChaseTail && ++gChaseTail >= gChaseQueueSize)
      gChaseTail = 0;
  }
  return true;
}

bool GameConnection::setChaseQueueSize(S32 size)
{
  if (size > MaxChaseQueueSize) {
    Con::errorf("chaseCam: a queue of %d frames is refused (at most %d)", size, S32(MaxChaseQueueSize));
    return false;
  }
  // An unchanged size keeps the queued frames; a real change below discards them and starts again
  // at slot 0.
  if (size == gChaseQueueSize)
    return false;
  delete[] gChaseQueue;
  gChaseQueue = nullptr;
  // A negative size counts as 0, which turns the chase camera off; that also returns false,
  // although the old queue has been freed.
  gChaseQueueSize = size < 0 ? 0 : size;
  gChaseHead = gChaseTail = 0;
  if (!gChaseQueueSize)
    return false;
  gChaseQueue = new MatrixF[gChaseQueueSize];
  return true;
}

void GameConnection::setFirstPerson(bool firstPerson)
{
  mFirstPerson = firstPerson;
  // Raised even when the value is unchanged; the next packet written carries the choice and lowers
  // it. The visible blend follows gradually in getControlCameraTransform.
  mUpdateFirstPerson = true;
}

// ---- selection ----------------------------------------------------------------------------

SceneObject *GameConnection::getSelectedObject() const { return mSelectedObject; }

void GameConnection::setSelectedObject(SceneObject *object)
{
  // There is no early return for the same object: selecting it again runs both the deselect and
  // the select callbacks.
  if (SceneObject *old = mSelectedObject) {
    old->setSelectionFlags(U8(old->getSelectionFlags() & ~1u));
    clearNotify(old);
    // Cleared before the callback, so a script asking for the selection there gets none rather
    // than the old object.
    mSelectedObject = nullptr;
    Con::executeMethodV(this, 2, "onObjectDeselected", old->getIdString());
  }
  mSelectedObject = object;
  if (object) {
    object->setSelectionFlags(U8(object->getSelectionFlags() | 1u));
    deleteNotify(object);
  }
  mSelectionChanged = true;
  if (object)
    Con::executeMethodV(this, 2, "onObjectSelected", object->getIdString());
}

void GameConnection::setRolloverObject(SceneObject *object) { mRolloverObject = object; }

void GameConnection::setPreSelectedObjFromRollover()
{
  mPreSelectedObject = mRolloverObject.getObject();
  mPreSelectTime = Platform::getRealMilliseconds();
}

void GameConnection::clearPreSelectedObj()
{
  mPreSelectedObject = nullptr;
  // With the time at 0, a later setSelectedObjFromPreSelected normally falls outside its window
  // and leaves the current selection alone, instead of replacing it with null.
  mPreSelectTime = 0;
}

void GameConnection::setSelectedObjFromPreSelected()
{
  // A pre-selection made at 10000 ms still counts at 10499 but not at 10500. The unsigned
  // difference also holds across a timer wrap. A null pre-selection within the window deselects,
  // as when the rollover was over nothing.
  if (Platform::getRealMilliseconds() - mPreSelectTime < 500)
    setSelectedObject(mPreSelectedObject);
  mPreSelectedObject = nullptr;
}

// ---- packet data --------------------------------------------------------------------------

void GameConnection::writePacket(BitStream *stream, PacketNotifyRecord *note)
{
  char stringBuffer[256] = {};
  // The stream keeps a pointer to this local array, so it must be detached before returning.
  // readPacket starts from a zeroed buffer too, which keeps both ends in step.
  stream->setStringBuffer(stringBuffer);
  stream->clearCompressionPoint();
  if (isConnectionToServer())
    writeClientPacket(stream);
  else
    writeServerPacket(stream, static_cast<GamePacketNotify *>(note));
  // The parent's part follows the game's part, and readPacket relies on that order. A compression
  // point set by writeServerPacket is still in force here.
  Parent::writePacket(stream, note);
  stream->clearCompressionPoint();
  stream->setStringBuffer(nullptr);
}

void GameConnection::writeClientPacket(BitStream *stream)
{
  stream->writeFlag(mCameraPos == 0.0f);
  U32 checksum = 0;
  if (ShapeBase *control = mControlObject) {
    // The checksum must describe the state at the tick, not the one interpolated for rendering.
    // The second call puts the rendered state back, for example at 0.5 when half a tick has
    // passed.
    control->interpolateTick(0.0f);
    checksum = control->getPacketDataChecksum(this);
    control->interpolateTick(F32(gClientProcessList.getLastDelta()) / F32(ProcessList::TickMs));
  }
  if (isRecording()) {
    const U32 now = Platform::getVirtualMilliseconds();
    // A checksum of 0 will normally differ from the server's, which makes writeServerPacket send
    // the full control state instead of a position. A recording thus gets that state again about
    // every five seconds.
    if (now - mLastControlRequestTime > 5000) {
      checksum = 0;
      mLastControlRequestTime = now;
    }
  }
  stream->write(checksum);
  writeMoves(stream);
  if (stream->writeFlag(mUpdateFirstPerson)) {
    stream->writeFlag(mFirstPerson);
    mUpdateFirstPerson = false;
  }
  if (stream->writeFlag(mUpdateCameraFov)) {
    stream->writeInt(S32(clampFov(mCameraFov)), 8);
    mUpdateCameraFov = false;
  }
}

void GameConnection::writeServerPacket(BitStream *stream, GamePacketNotify *note)
{
  // Moves still waiting in the list are not acknowledged: with mLastMoveAck at 100 and 3 moves
  // queued, 97 is sent.
  stream->writeInt(S32(mLastMoveAck - U32(mMoveList.size())), 32);

  if (!mSelectionChanged) {
    stream->writeFlag(false);
  } else if (SceneObject *selected = mSelectedObject) {
    const S32 index = getGhostIndex(selected);
    // The selected object is not ghosted to this client yet. mSelectionChanged stays set, so later
    // packets try again.
    if (index == -1) {
      stream->writeFlag(false);
    } else {
      Con::printf("SEND OBJECT SELECTION");
      stream->writeFlag(true);
      stream->writeFlag(true);
      stream->writeInt(index, GhostIndexBitSize);
      mSelectionChanged = false;
    }
  } else {
    stream->writeFlag(true);
    stream->writeFlag(false);
    mSelectionChanged = false;
  }

  ShapeBase *control = mControlObject;
  const S32 controlIndex = control ? getGhostIndex(control) : -1;
  if (stream->writeFlag(controlIndex != -1)) {
    // A mismatch with the checksum the client last reported sends the full state. On a match the
    // position is enough, and it serves both ends as the compression point.
    if (stream->writeFlag(control->getPacketDataChecksum(this) != mLastControlObjectChecksum)) {
      stream->writeInt(controlIndex, GhostIndexBitSize);
      control->writePacketData(this, stream);
    } else {
      const Point3F position = control->getPosition();
      stream->write(position.x);
      stream->write(position.y);
      stream->write(position.z);
      stream->setCompressionPoint(position);
    }
  }

  ShapeBase *camera = mCameraObject;
  // When the camera is the control object, its data has already gone out. The false flag makes the
  // client clear its camera object and fall back on the control object.
  if (camera && camera != control) {
    const S32 cameraIndex = getGhostIndex(camera);
    if (stream->writeFlag(cameraIndex != -1)) {
      stream->writeInt(cameraIndex, GhostIndexBitSize);
      camera->writePacketData(this, stream);
    }
  } else {
    stream->writeFlag(false);
  }

  if (stream->writeFlag(mUpdateFirstPerson)) {
    stream->writeFlag(mFirstPerson);
    mUpdateFirstPerson = false;
  }
  // -1 marks a packet without a FOV, distinct from the 1 to 179 that can be sent.
  note->cameraFov = -1;
  if (stream->writeFlag(mUpdateCameraFov)) {
    const S32 fov = S32(clampFov(mCameraFov));
    stream->writeInt(fov, 8);
    note->cameraFov = fov;
    mUpdateCameraFov = false;
  }
}

void GameConnection::readPacket(BitStream *stream)
{
  char stringBuffer[256] = {};
  stream->setStringBuffer(stringBuffer);
  stream->clearCompressionPoint();
  if (isConnectionToServer())
    readServerPacket(stream);
  else
    readClientPacket(stream);
  // A more specific error set by the reader is kept. After any error the parent's part is skipped,
  // because the position in the stream can no longer be relied on.
  if (stream->getErrorFlag() && !getNetLastError()[0])
    setLastError("Invalid packet.");
  if (!getNetLastError()[0])
    Parent::readPacket(stream);
  stream->clearCompressionPoint();
  stream->setStringBuffer(nullptr);
}

void GameConnection::readClientPacket(BitStream *stream)
{
  // The server learns only whether the blend is fully in first person, so its copy is 0 or 1 and
  // never in between.
  mCameraPos = stream->readFlag() ? 0.0f : 1.0f;
  stream->read(&mLastControlObjectChecksum);
  readMoves(stream);
  if (stream->readFlag())
    mFirstPerson = stream->readFlag();
  if (stream->readFlag()) {
    S32 fov = stream->readInt(8);
    // Eight bits can carry up to 255, so 200 becomes 179 and 0 becomes 1.
    fov = fov > 179 ? 179 : (fov < 2 ? 1 : fov);
    setControlCameraFov(F32(fov));
    F32 set;
    // If the object took the requested FOV, the flag is lowered to avoid echoing it to the client.
    // If it settled on another value, a raised flag stays and writeServerPacket sends the
    // correction.
    if (getControlCameraFov(&set) && S32(set) == fov)
      mUpdateCameraFov = false;
  }
}

void GameConnection::readServerPacket(BitStream *stream)
{
  ackMoves(U32(stream->readInt(32)));

  if (stream->readFlag()) {
    SceneObject *selected = nullptr;
    if (stream->readFlag()) {
      selected = dynamic_cast<SceneObject *>(resolveGhost(stream->readInt(GhostIndexBitSize)));
      if (!selected) {
        setLastError("Invalid packet.");
        return;
      }
    }
    setSelectedObject(selected);
  }

  if (stream->readFlag()) {
    if (stream->readFlag()) {
      // Full server state is about to replace the predicted one, so the client's move counter goes
      // back to the last acknowledged move. ackMoves must therefore run first.
      mLastClientMove = mLastMoveAck;
      if (!mControlObject)
        mInitialControlSet = false;
      ShapeBase *control = dynamic_cast<ShapeBase *>(resolveGhost(stream->readInt(GhostIndexBitSize)));
      if (!control || stream->getErrorFlag()) {
        setLastError("Invalid packet.");
        return;
      }
      if (control != mControlObject)
        setControlObject(control);
      control->readPacketData(this, stream);
      // Announced after readPacketData, so scripts find the object's state filled in. If
      // smControlReady refuses, the next packet with full control state tries again.
      if (!mInitialControlSet && (!smControlReady || smControlReady(control))) {
        Con::executeMethodV(this, 1, "initialControlSet");
        mInitialControlSet = true;
      }
    } else {
      Point3F position;
      stream->read(&position.x);
      stream->read(&position.y);
      stream->read(&position.z);
      stream->setCompressionPoint(position);
    }
  }

  if (stream->readFlag()) {
    ShapeBase *camera = dynamic_cast<ShapeBase *>(resolveGhost(stream->readInt(GhostIndexBitSize)));
    if (!camera || stream->getErrorFlag()) {
      setLastError("Invalid packet.");
      return;
    }
    setCameraObject(camera);
    camera->readPacketData(this, stream);
  } else {
    // The server sends no separate camera, so an earlier one must not linger; the view and the
    // scope return to the control object.
    setCameraObject(nullptr);
  }

  if (stream->readFlag())
    mFirstPerson = stream->readFlag();
  if (stream->readFlag()) {
    const S32 fov = stream->readInt(8);
    setControlCameraFov(F32(fov));
    F32 set;
    if (getControlCameraFov(&set) && S32(set) == fov)
      mUpdateCameraFov = false;
    setCameraFovImmediate(F32(fov));
  }
}
