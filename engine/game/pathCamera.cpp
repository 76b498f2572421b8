/*
 * Moves a camera along a sliding window of spline knots and keeps its place as a fractional node
 * number. Node numbers start at mNodeBase and keep their meaning when a push drops a knot, while
 * the spline counts from 0, so mNodeBase is subtracted before the spline is asked for a point. A
 * tick advances the position, places the object and records the step, which interpolateTick
 * replays for the render transform. The setters and the two pushes mark the update bits that carry
 * a change to clients.
 */
#include "game/pathCamera.h"

#include <algorithm>
#include <cmath>

#include "console/core/consoleRegistration.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/missionMarker.h"
#include "platform/platformGL.h"
#include "platform/glCalls.h"
#include "sim/sceneObject.h"

IMPLEMENT_CO_DATABLOCK_V1(PathCameraData);
IMPLEMENT_CO_NETOBJECT_V1(PathCamera);

typedef CameraSpline::Knot Knot;

PathCamera::PathCamera()
{
  mTypeMask |= CameraObjectType;
  // Ghosting starts switched off; the two editor hooks below turn it on and off.
  mNetFlags &= ~U32(Ghostable);
  MatrixF start(true);
  start.setPosition(Point3F(0.0f, 0.0f, 700.0f));
  SceneObject::setTransform(start);
}

bool PathCamera::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // With no knot pushed yet, one made from the object's own transform gives placeAt a point to
  // evaluate.
  if (mNodeCount == 0) {
    Point3F position;
    mObjToWorld.getColumn(3, position);
    mSpline.removeAll();
    mSpline.push_back(new Knot(position, QuatF(mObjToWorld), 1.0f, Knot::NORMAL, Knot::SPLINE));
    mNodeCount = 1;
  }
  mObjBox = Box3F(-mObjScale, mObjScale);
  resetWorldBox();
  if (Container *container = getContainer())
    container->addObject(this);
  return true;
}

void PathCamera::onRemove()
{
  if (Container *container = getContainer())
    container->removeObject(this);
  Parent::onRemove();
}

void PathCamera::onEditorEnable() { mNetFlags |= Ghostable; }
void PathCamera::onEditorDisable() { mNetFlags &= ~U32(Ghostable); }

bool PathCamera::onNewDataBlock(GameBaseData *dataBlock)
{
  mPathData = dynamic_cast<PathCameraData *>(dataBlock);
  if (!mPathData || !Parent::onNewDataBlock(dataBlock))
    return false;
  scriptOnNewDataBlock();
  return true;
}

void PathCamera::placeAt(F32 pos, bool render)
{
  if (mSpline.size() == 0)
    return;
  Knot knot;
  // From node number to spline position: with mNodeBase 5, pos 7.5 reads the spline at 2.5,
  // between its third and fourth knots.
  mSpline.value(pos - F32(mNodeBase), &knot);
  MatrixF mat;
  knot.mRotation.setMatrix(mat);
  mat.setPosition(knot.mPosition);
  if (render)
    setRenderTransform(mat);
  else
    SceneObject::setTransform(mat);
}

void PathCamera::setPosition(F32 pos)
{
  // A window of 4 knots from base 5 allows 5 to 8.
  mPathPosition = mClampF(pos, F32(mNodeBase), F32(mNodeBase + mNodeCount - 1));
  placeAt(mPathPosition, false);
  setDirtyBits(PositionMask);
}

void PathCamera::setTarget(F32 pos)
{
  // The target is not clamped to the window. With nodes 0 to 2 and target 5 the camera waits at 2,
  // still in Forward, and travels on once more knots are pushed.
  mTarget = pos;
  mTargetSet = true;
  if (mTarget > mPathPosition) {
    mState = Forward;
  } else if (mTarget < mPathPosition) {
    mState = Backward;
  } else {
    mTargetSet = false;
    mState = Stop;
  }
  setDirtyBits(StateMask);
}

void PathCamera::setState(State state)
{
  mState = state;
  setDirtyBits(StateMask);
}

void PathCamera::reset(F32 speed)
{
  Knot *knot = new Knot;
  // The present point is copied before the old knots are removed, so the camera keeps its place
  // while the numbering restarts at 0. With this one knot, Forward holds at 0 until another is
  // pushed.
  if (mSpline.size())
    mSpline.value(mPathPosition - F32(mNodeBase), knot);
  // A speed of 0 keeps the speed read from the spline.
  if (speed != 0.0f)
    knot->mSpeed = speed;
  mSpline.removeAll();
  mSpline.push_back(knot);
  mNodeBase = 0;
  mNodeCount = 1;
  mPathPosition = 0.0f;
  mTargetSet = false;
  mState = Forward;
  setDirtyBits(StateMask);
}

void PathCamera::pushBack(Knot *knot)
{
  // A full window drops its first knot and raises the base, so the remaining knots keep their
  // numbers: nodes 0 to 19 become 1 to 20.
  if (mNodeCount == NodeWindow) {
    delete mSpline.remove(mSpline.front());
    mNodeBase++;
  } else {
    mNodeCount++;
  }
  mSpline.push_back(knot);
  setDirtyBits(WindowMask);
  // The camera stood before the new first knot, as at 0.4 when the window now begins at 1, and is
  // moved up to it.
  if (mPathPosition < F32(mNodeBase)) {
    mPathPosition = F32(mNodeBase);
    setDirtyBits(PositionMask);
  }
}

void PathCamera::pushFront(Knot *knot)
{
  if (mNodeCount == NodeWindow)
    delete mSpline.remove(mSpline.back());
  else
    mNodeCount++;
  // The new knot takes the number below the old first one, so the base can become negative.
  mNodeBase--;
  mSpline.push_front(knot);
  setDirtyBits(WindowMask);
  // Only a full window can trip this: nodes 0 to 19 become -1 to 18, and a camera at 18.6 is set
  // back to 18.
  if (mPathPosition > F32(mNodeBase + NodeWindow - 1)) {
    mPathPosition = F32(mNodeBase + NodeWindow - 1);
    setDirtyBits(PositionMask);
  }
}

void PathCamera::popFront()
{
  // The last knot stays, because placeAt cannot place the camera on an empty spline.
  if (mNodeCount < 2)
    return;
  mNodeCount--;
  delete mSpline.remove(mSpline.front());
}

void PathCamera::processTick(const Move *move)
{
  Parent::processTick(move);
  advancePosition(S32(ProcessList::TickMs));
  placeAt(mPathPosition, false);
}

void PathCamera::advancePosition(S32 ms)
{
  const F32 old = mPathPosition;
  if (mSpline.size()) {
    if (mState == Forward) {
      // The step is made in spline positions, held at the last knot and turned back into a node
      // number: with base 5 and 4 knots, a step to 3.2 is cut to 3 and gives 8.
      mPathPosition = std::min(mSpline.advanceTime(mPathPosition - F32(mNodeBase), ms), F32(mNodeCount - 1)) +
                      F32(mNodeBase);
      // A step that reaches or passes the target ends exactly on it, and the target is then
      // cleared.
      if (mTargetSet && mPathPosition >= mTarget) {
        mTargetSet = false;
        mPathPosition = mTarget;
        mState = Stop;
      }
    } else if (mState == Backward) {
      mPathPosition = std::max(mSpline.advanceTime(mPathPosition - F32(mNodeBase), -ms), 0.0f) + F32(mNodeBase);
      if (mTargetSet && mPathPosition <= mTarget) {
        mTargetSet = false;
        mPathPosition = mTarget;
        mState = Stop;
      }
    }
  }
  // Raised when the whole part of the position changes, with the new whole part: 2.9 to 3.1
  // reports 3, and 3.1 to 2.9 reports 2. A tick that passes several knots makes one call.
  if (std::floor(mPathPosition) != std::floor(old) && isServerObject() && mDataBlock) {
    char node[16];
    dSprintf(node, sizeof(node), "%d", S32(std::floor(mPathPosition)));
    Con::executeMethodV(mDataBlock, 3, "onNode", getIdString(), node);
  }
  // Taken after the script call, so a position that onNode sets is included. The pair holds the
  // new position and the way back to the old one.
  mDeltaTime = mPathPosition;
  mDeltaTimeVec = old - mPathPosition;
}

void PathCamera::interpolateTick(F32 dt)
{
  Parent::interpolateTick(dt);
  // dt 1 gives the position before the tick and dt 0 the one after it: from 2.0 to 2.5, dt 0.25
  // gives 2.375.
  placeAt(mDeltaTime + mDeltaTimeVec * dt, true);
}

void PathCamera::getCameraTransform(F32 *, MatrixF *mat) { getRenderEyeTransform(mat); }

void PathCamera::renderShape(SceneState *, SceneRenderImage *)
{
  if (!gEditingMission)
    return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  F32 m[16];
  const MatrixF &world = getRenderTransform();
  // OpenGL reads the matrix column by column, so the column is the outer index.
  for (S32 c = 0; c < 4; c++)
    for (S32 r = 0; r < 4; r++)
      m[c * 4 + r] = world(r, c);
  glMultMatrixf(m);
  glScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  // A unit cube about the origin: corner i has bit 0 = +x, bit 1 = +y, bit 2 = +z.
  glBegin(GL_LINES);
  for (S32 i = 0; i < 8; i++)
    for (S32 axis = 0; axis < 3; axis++) {
      // Setting a bit already set gives the same corner and is skipped, which leaves 12 of the 24
      // pairs: each edge once.
      const S32 j = i | (1 << axis);
      if (j == i)
        continue;
      glVertex3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
      glVertex3f((j & 1) ? 0.5f : -0.5f, (j & 2) ? 0.5f : -0.5f, (j & 4) ? 0.5f : -0.5f);
    }
  glEnd();
  glPopMatrix();
}

U32 PathCamera::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  Parent::packUpdate(connection, mask, stream);
  // The four masks share the window bit, so marking one of them makes all four tests here true and
  // sends state, position, target and knots together.
  if (stream->writeFlag(mask & StateMask))
    stream->writeInt(mState, 3);
  if (stream->writeFlag(mask & PositionMask))
    stream->write(mPathPosition);
  if (stream->writeFlag(mask & TargetMask))
    if (stream->writeFlag(mTargetSet))
      stream->write(mTarget);
  if (stream->writeFlag(mask & WindowMask)) {
    stream->write(mNodeBase);
    stream->write(mNodeCount);
    Knot *knot = mSpline.front();
    // The reader expects mNodeCount knots, so the count must equal the spline's size or the rest
    // of the stream is misread.
    for (S32 i = 0; i < mNodeCount && i < mSpline.size(); i++, knot = knot->next) {
      stream->write(knot->mPosition.x);
      stream->write(knot->mPosition.y);
      stream->write(knot->mPosition.z);
      stream->write(knot->mRotation.x);
      stream->write(knot->mRotation.y);
      stream->write(knot->mRotation.z);
      stream->write(knot->mRotation.w);
      stream->write(knot->mSpeed);
      stream->writeInt(knot->mType, 2);
      stream->writeInt(knot->mPath, 1);
    }
  }
  GameConnection *game = dynamic_cast<GameConnection *>(connection);
  stream->writeFlag(game && game->getControlObject() == this && !(mask & InitialUpdateMask));
  return 0;
}

void PathCamera::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag())
    mState = stream->readInt(3);
  if (stream->readFlag()) {
    stream->read(&mPathPosition);
    // With no step left to replay, rendering goes straight to the received position instead of
    // sliding from the old one.
    mDeltaTime = mPathPosition;
    mDeltaTimeVec = 0.0f;
  }
  if (stream->readFlag()) {
    mTargetSet = stream->readFlag();
    if (mTargetSet)
      stream->read(&mTarget);
  }
  if (stream->readFlag()) {
    S32 base = 0, count = 0;
    stream->read(&base);
    stream->read(&count);
    // Tested before the old knots are removed, so a refused count leaves the present window in
    // place.
    if (count < 0 || count > NodeWindow) {
      NetConnection::setLastError("Invalid packet.");
      return;
    }
    mSpline.removeAll();
    for (S32 i = 0; i < count; i++) {
      Knot *knot = new Knot;
      stream->read(&knot->mPosition.x);
      stream->read(&knot->mPosition.y);
      stream->read(&knot->mPosition.z);
      stream->read(&knot->mRotation.x);
      stream->read(&knot->mRotation.y);
      stream->read(&knot->mRotation.z);
      stream->read(&knot->mRotation.w);
      stream->read(&knot->mSpeed);
      knot->mType = Knot::Type(stream->readInt(2));
      knot->mPath = Knot::Path(stream->readInt(1));
      mSpline.push_back(knot);
    }
    mNodeBase = base;
    mNodeCount = count;
  }
  // The control flag has no use here but must be read to keep the stream in step with packUpdate.
  stream->readFlag();
}

namespace {

// "x y z ax ay az angle": position, then a rotation axis and angle.
Knot *knotFromArgs(const char *transform, const char *speed, const char *type, const char *path)
{
  // Values missing from the text keep these defaults: "1 2 3" gives that position with no
  // rotation.
  Point3F pos(0.0f, 0.0f, 0.0f);
  AngAxisF aa(Point3F(0.0f, 0.0f, 1.0f), 0.0f);
  dSscanf(transform, "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &aa.axis.x, &aa.axis.y, &aa.axis.z,
          &aa.angle);
  // Case is ignored, and an unknown word falls back to a normal knot, as an unknown path word does
  // to a spline.
  const Knot::Type knotType = !dStricmp(type, "Position Only") ? Knot::POSITION_ONLY
                              : !dStricmp(type, "Kink")        ? Knot::KINK
                                                               : Knot::NORMAL;
  const Knot::Path knotPath = !dStricmp(path, "Linear") ? Knot::LINEAR : Knot::SPLINE;
  return new Knot(pos, QuatF(aa), F32(dAtof(speed)), knotType, knotPath);
}

} // namespace

ConsoleMethod(PathCamera, setPosition, void, 3, 3, "")
{
  object->setPosition(F32(dAtof(argv[2])));
}

ConsoleMethod(PathCamera, setTarget, void, 3, 3, "")
{
  object->setTarget(F32(dAtof(argv[2])));
}

ConsoleMethod(PathCamera, setState, void, 3, 3, "")
{
  if (!dStricmp(argv[2], "forward"))
    object->setState(PathCamera::Forward);
  else if (!dStricmp(argv[2], "backward"))
    object->setState(PathCamera::Backward);
  else
    object->setState(PathCamera::Stop);
}

ConsoleMethod(PathCamera, reset, void, 2, 3, "")
{
  // Without an argument the speed becomes 1; an explicit 0 keeps the current speed.
  object->reset(argc >= 3 ? F32(dAtof(argv[2])) : 1.0f);
}

ConsoleMethod(PathCamera, pushBack, void, 6, 6, "")
{
  object->pushBack(knotFromArgs(argv[2], argv[3], argv[4], argv[5]));
}

ConsoleMethod(PathCamera, pushFront, void, 6, 6, "")
{
  object->pushFront(knotFromArgs(argv[2], argv[3], argv[4], argv[5]));
}

ConsoleMethod(PathCamera, popFront, void, 2, 2, "")
{
  object->popFront();
}
