/*
 * Moves a camera that looks down at a ground target from one of a list of zoom levels. Scripts and
 * setters change the wanted state (target, level index, snap, shake, inside mode); Update, which
 * does nothing on a ghost, turns that state and the player's move into a new target and a render
 * transform each tick. Setters mark dirty bits, and packUpdate and unpackUpdate carry the marked
 * groups to the client's ghost. The inside mode replaces the whole tick with a walk inside a box
 * and leaves the target alone. The view corners worked out here also serve scene queries and
 * visibility tests through registered hooks.
 */
#include "game/UI/cCmpGodCam.h"
#include "game/UI/kvControl.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Saving/saveHooks.h"
#include "game/UI/kvCamera.h"
#include "game/UI/mapInfo.h"
#include "game/ObjectSystem/componentFactory.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "game/tsCliff.h"
#include "game/Timer/kvgPause.h"
#include "game/moveManager.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTSControl.h"
#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mQuat.h"
#include "math/mRandom.h"
#include "console/core/mathTypes.h"
#include "sceneGraph/sceneGraph.h"
#include "collision/collision.h"
#include "sim/sceneObject.h"

namespace KVG {

IMPLEMENT_CO_NETOBJECT_V1(CCmpGodCam);

// One validator serves every camera: it keeps no state of its own and gets the camera as an
// argument.
CCmpGodCam::ZoomValidator CCmpGodCam::zoomValidator;

namespace {

MRandomLCG gShakeRandom;

// The field order here must match readLevel, because the stream holds bare values without names.
void writeLevel(BitStream *stream, const ZoomLevel &level)
{
  writeFloatBits(stream, level.height);
  writeFloatBits(stream, level.pitch);
  writeFloatBits(stream, level.yaw);
  writeFloatBits(stream, level.speed);
}

ZoomLevel readLevel(BitStream *stream)
{
  ZoomLevel level;
  level.height = readFloatBits(stream);
  level.pitch = readFloatBits(stream);
  level.yaw = readFloatBits(stream);
  level.speed = readFloatBits(stream);
  return level;
}

// The play view's cursor follows the end of a fly.
void updateCursor()
{
  if (Con::isFunction("CSUpdateCursor"))
    Con::executeFunctionV(2, "CSUpdateCursor", "0");
}

// Where the line from a to b crosses the plane z = height; false when the
// line runs parallel to it.
// Interiors and their moving parts stop the inside eye.
constexpr U32 kInteriorMask = 0x80;
// How far past the inside bounds the play view looks for objects (through
// the door and the windows).
constexpr F32 kInsideSightReach = 150.0f;

// The bounds less the wall gap on each side, on x and y.
Point3F clampInside(const Point3F &point, const Box3F &bounds, F32 gap)
{
  // Only x and y are clamped, z passes through. With bounds 0 to 10 and a gap of 1 the result lies
  // in 1 to 9; with bounds 0 to 1 the limits cross (1 > 0), so the middle, 0.5, is taken.
  Point3F at = point;
  for (S32 axis = 0; axis < 2; ++axis) {
    const F32 low = bounds.min[axis] + gap, high = bounds.max[axis] - gap;
    at[axis] = low <= high ? mClampF(at[axis], low, high) : (bounds.min[axis] + bounds.max[axis]) * 0.5f;
  }
  return at;
}

// Where the segment from a to b crosses the height; false when it does not
// (a ray above the horizon meets the ground only behind the eye).
bool cutAtHeight(const Point3F &a, const Point3F &b, F32 height, Point3F *out)
{
  const F32 dz = b.z - a.z;
  if (dz == 0.0f)
    return false;
  // The fraction of the way from a to b. From z = 30 to z = -70 with height 0, dz is -100 and t is
  // 0.3. The test below is written as a negation so that a t that is not a number fails too.
  const F32 t = (height - a.z) / dz;
  if (!(t >= 0.0f && t <= 1.0f))
    return false;
  *out = a + (b - a) * t;
  return true;
}

} // namespace

// ScopeAlways ghosts the camera to clients without a scope query having to find it.
CCmpGodCam::CCmpGodCam() { mNetFlags |= ScopeAlways; }

void CCmpGodCam::initPersistFields()
{
  Parent::initPersistFields();
  addField("rotationSpeed", TypeF32, Offset(mRotationSpeed, CCmpGodCam), 1, nullptr,
           "Sets the camera's rotational speed (when not zooming).");
  addField("zoomSpeed", TypeF32, Offset(mZoomSpeed, CCmpGodCam), 1, nullptr,
           "Sets the camera's speed when it zooms in and out.");
  addField("snapSpeed", TypeF32, Offset(mSnapSpeed, CCmpGodCam), 1, nullptr,
           "Sets the camera's rotational speed when it snaps into place.");
  // The field works as an append command: each assignment runs the validator, which adds a level,
  // while mZoomLevelInput holds just the input. Levels are therefore indexed in the order they are
  // assigned, and the fourth number is the level's speed.
  addFieldWithValidator("addZoomData", TypePoint4F, Offset(mZoomLevelInput, CCmpGodCam), &zoomValidator,
                        "Adds a zoom position to the list of possible zoom spots. (x, y, z) = (terrain offset, pitch, "
                        "yaw)");
}

// Turns one assigned value into a zoom level. Angles arrive in degrees and are kept in radians:
// "40 45 90 20" becomes height 40, pitch 0.785, yaw 1.571, speed 20.
void CCmpGodCam::ZoomValidator::validateType(SimObject *object, void *typePtr)
{
  CCmpGodCam *camera = dynamic_cast<CCmpGodCam *>(object);
  if (!camera) {
    Con::errorf("CCmpGodCam::zoomValidator::validateType - error: object data is not an CCmpGodCam.");
    return;
  }
  const Point4F &input = *static_cast<const Point4F *>(typePtr);
  ZoomLevel level;
  level.height = input.x;
  level.pitch = input.y * M_PI_F * (1.0f / 180.0f);
  level.yaw = input.z * M_PI_F * (1.0f / 180.0f);
  level.speed = input.w;
  camera->AddZoomLevel(level);
}

// ---- registration -----------------------------------------------------------------------

namespace {

// The cluster search of object lists: a camera object whose component is
// the god camera, with its view corners and position.
bool godCameraView(SimObject *object, Point3F corners[4], Point3F *position)
{
  KVCamera *camera = dynamic_cast<KVCamera *>(object);
  CCmpGodCam *god = camera ? dynamic_cast<CCmpGodCam *>(camera->GetCameraComponent()) : nullptr;
  // The position is written only on success, but the corners may be partly filled when this
  // returns false, so callers must check the result before reading them.
  if (!god || !god->GetViewCorners(corners[0], corners[1], corners[2], corners[3]))
    return false;
  *position = god->GetPosition();
  return true;
}

// The comma expression installs the hook during static initialisation; the stored value itself is
// always true and carries no information.
const bool gGodCameraView = (KVGameObjList::SetGodCameraView(godCameraView), true);

// A game object's IsVisibleToCamera: the god camera of "GameCamera".
bool inGameCameraView(KVGameObj *object)
{
  // The camera is looked up by name on each call, so it may be created or deleted at any time;
  // without it no object counts as visible.
  KVCamera *camera = dynamic_cast<KVCamera *>(Sim::findObject("GameCamera"));
  CCmpGodCam *god = camera ? dynamic_cast<CCmpGodCam *>(camera->GetCameraComponent()) : nullptr;
  return god && god->IsObjectInView(object);
}

const bool gGameCameraView = (KVGameObj::sInGameCameraView = inGameCameraView, true);

// The object manager's Init calls it.
const bool gGodCameraRegistration = (ObjectMan::SetTypeRegistration(CID_GODCAM, &CCmpGodCam::RegisterComponent), true);

} // namespace

namespace {

// The god camera of the client's control object, or null.
CCmpGodCam *controlGodCamera()
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  ShapeBase *control = connection ? connection->getControlObject() : nullptr;
  ComponentLookup lookup = GetComponentLookup();
  if (!control || !lookup)
    return nullptr;
  return dynamic_cast<CCmpGodCam *>(lookup(control->getId(), CID_GODCAM));
}

ICmpCamera *playViewCamera() { return controlGodCamera(); }

// The play view's query box: the ground under the view's corners and the
// camera (the bottom corners are cut at height 0, past the near edge of
// raised ground), widened by a margin that tall cliffs at the outer zoom
// levels need.
bool godCameraFootprint(ICmpCamera *viewCamera, Box3F &box)
{
  // Returning false leaves the box untouched. That happens for a camera other than the control
  // object's, and when no view corners can be found.
  CCmpGodCam *camera = controlGodCamera();
  if (!camera || camera != viewCamera)
    return false;
  if (camera->IsInside()) {
    box = camera->GetInsideBounds();
    box.min -= Point3F(kInsideSightReach, kInsideSightReach, kInsideSightReach);
    box.max += Point3F(kInsideSightReach, kInsideSightReach, kInsideSightReach);
    return true;
  }
  Point3F c[4];
  if (!camera->GetViewCorners(c[0], c[1], c[2], c[3]))
    return false;
  Point3F low = c[0], high = c[0];
  for (const Point3F &corner : c) {
    low.setMin(corner);
    high.setMax(corner);
  }
  F32 margin = 100.0f;
  // Level 0 keeps the fixed margin of 100. On other levels the margin starts at the cliff height
  // and grows with the highest view corner: at level 1 with a corner at z = 20 it is 3 times and
  // then 2.5 times that, 7.5 cliff heights.
  if (const S32 zoom = camera->GetZoomIndex(); zoom != 0) {
    margin = gCliffMaxHeight;
    if (high.z > 12.5f)
      margin *= F32(4 - zoom);
    if (high.z > 17.5f)
      margin *= 2.5f;
  }
  const Point3F eye = camera->GetPosition();
  // The eye is included because it stands outside the ground under its corners when the view is
  // tilted. Height is a fixed band from 0 to 40, whatever the corners' own heights are.
  box.min.set(getMin(low.x, eye.x) - margin, getMin(low.y, eye.y) - margin, 0.0f);
  box.max.set(getMax(high.x, eye.x) + margin, getMax(high.y, eye.y) + margin, 40.0f);
  return true;
}

} // namespace

// Besides making the component known to the manager, this installs the scene graph's camera hooks,
// so the play view has no footprint from this camera until it has run.
void CCmpGodCam::RegisterComponent(ObjectMan *manager)
{
  SceneGraph::hooks().viewFootprint = godCameraFootprint;
  SceneGraph::hooks().playViewCamera = playViewCamera;
  manager->RegisterInterfaceWithComponent(CameraInterfaceId, CID_GODCAM);
  manager->RegisterComponentType(CID_GODCAM, CreateComponentOf<CCmpGodCam>, DestroyComponentOf<CID_GODCAM>,
                                 _StringTable::hashString("GodCamera"));
}

// ---- state --------------------------------------------------------------------------------

Point3F CCmpGodCam::Forward(F32 pitch, F32 yaw)
{
  // Turns the unit vector along +y by the two angles. The eye is always placed at the target minus
  // this vector times the distance, so SetZoomLevel and Update must both use it to agree on the
  // view.
  Point3F forward;
  QuatF(EulerF(-pitch, 0.0f, -yaw)).rotatePoint(Point3F(0.0f, 1.0f, 0.0f), forward);
  return forward;
}

bool CCmpGodCam::GroundRay(const Point3F &start, const Point3F &end, Point3F *hit) const
{
  return castGroundRay(isGhost(), start, end, hit);
}

// The level index is not touched here. Update does nothing while the list is empty and brings the
// index back into range once levels have been added again.
void CCmpGodCam::ClearZoomList()
{
  mZoomList.clear();
  setDirtyBits(ZoomListMask);
}

void CCmpGodCam::AddZoomLevel(const ZoomLevel &level)
{
  mZoomList.push_back(level);
  setDirtyBits(ZoomListMask);
}

// Dropping the pending snap request matters: Update answers a finished snap by switching the
// follow on, which would override the choice made here.
void CCmpGodCam::SetMinimapFollow(bool follow)
{
  mMinimapFollow = follow;
  mSnapRequested = false;
  if (isServerObject())
    setDirtyBits(MinimapMask);
}

void CCmpGodCam::SetSnapSpeed(F32 speed)
{
  mSnapSpeed = speed;
  setDirtyBits(SnapMask);
}

void CCmpGodCam::SetRotationSpeed(F32 speed)
{
  mRotationSpeed = speed;
  setDirtyBits(SnapMask);
}

void CCmpGodCam::SetZoomSpeed(F32 speed)
{
  mZoomSpeed = speed;
  setDirtyBits(ZoomMask);
}

// A new shake replaces a running one, since the elapsed time starts again at zero. Update counts
// the duration in the same unit as its dt and moves each axis by at most the magnitude.
void CCmpGodCam::Shake(F32 duration, F32 magnitude)
{
  mShaking = true;
  mShakeElapsed = 0.0f;
  mShakeDuration = duration;
  mShakeMagnitude = magnitude;
}

void CCmpGodCam::SetTarget(const Point3F &target)
{
  mTarget = target;
  if (isServerObject())
    setDirtyBits(TargetMask);
}

// Jumps to a level without blending. An index outside the list is ignored. The ground point comes
// from the current position's x and y, so a caller who wants to keep the target must first move
// the position over it, as setZoomPos does.
void CCmpGodCam::SetZoomLevel(S32 index)
{
  if (index < 0 || index >= S32(mZoomList.size()))
    return;
  mZoomIndex = index;
  const ZoomLevel level = mZoomList[index];
  const Point3F rotation(level.pitch, 0.0f, level.yaw);
  SetRotation(rotation);
  mRenderRotation = rotation;
  // With the start level equal to the current one, Update takes the level's height as the distance
  // and does not measure it from the eye.
  mZoomFrom = level;
  setDirtyBits(ZoomMask);

  Point3F hit;
  const F32 x = mPosition.x, y = mPosition.y;
  // Looks for ground above first, then below: for a height of 40 from z = 40 up to 120, then from
  // 40 down to -40. If both miss, the index and rotation stay changed while target, position and
  // speed keep their old values.
  if (!GroundRay(Point3F(x, y, level.height), Point3F(x, y, 3.0f * level.height), &hit) &&
      !GroundRay(Point3F(x, y, level.height), Point3F(x, y, -level.height), &hit))
    return;
  mTarget.set(x, y, hit.z);
  if (isServerObject())
    setDirtyBits(TargetMask);
  // Equal points mean that no fly is under way, so this also ends one in progress.
  mMoveToPos = mTarget;

  const Point3F position = mTarget - Forward(level.pitch, level.yaw) * level.height;
  SetPosition(position);
  mSpeed = level.speed;
  mRenderPosition = position;
  setDirtyBits(SpeedMask);
}

// Lower indices are the inner levels, limited by mMinZoomIn. A step is refused while a zoom runs:
// Update blends from mZoomFrom to the level at mZoomIndex, and changing either one midway would
// make the view jump.
void CCmpGodCam::ZoomIn()
{
  if (mZoomList.empty() || mZoomIndex <= mMinZoomIn || mZooming)
    return;
  mZooming = true;
  mZoomFrom = mZoomList[mZoomIndex];
  mZoomIndex--;
  setDirtyBits(ZoomMask);
}

void CCmpGodCam::ZoomOut()
{
  if (mZoomList.empty() || mZoomIndex >= S32(mZoomList.size()) - 1 || mZooming)
    return;
  mZooming = true;
  mZoomFrom = mZoomList[mZoomIndex];
  mZoomIndex++;
  setDirtyBits(ZoomMask);
}

// Starts the turn back to the level's yaw. The request flag outlives the turn: Update clears it on
// the first tick that begins with no snap running and then switches the minimap follow on. A ghost
// only notes the request.
void CCmpGodCam::StartSnapRotation()
{
  mSnapRequested = true;
  if (isGhost() || mSnapping)
    return;
  if (mZoomIndex >= 0 && mZoomIndex < S32(mZoomList.size())) {
    const F64 levelYaw = mZoomList[mZoomIndex].yaw;
    F64 yaw = mRotation.z;
    // The turn nearest the level's yaw, in one step; a yaw that is no number
    // is left as it is.
    if (std::isfinite(levelYaw) && std::isfinite(yaw)) {
      // remainder gives a difference within half a turn either way. With a level yaw of 0, a yaw
      // of 6.0 becomes about -0.283, so the snap turns by 0.283 and not by 6 radians.
      yaw = levelYaw + std::remainder(yaw - levelYaw, 2.0 * M_PI);
      SetRotation(Point3F(mRotation.x, mRotation.y, F32(yaw)));
    }
  }
  mSnapping = true;
  setDirtyBits(SnapMask);
}

void CCmpGodCam::MoveToPos(const Point2F &point, bool fly)
{
  const Point2F centre = getWorldRect().centre();
  const F32 radius = getTerrainBorderRadius() - mRadiusOffset;
  Point2F goal = point;
  const Point2F offset(goal.x - centre.x, goal.y - centre.y);
  const F32 distance = std::sqrt(offset.x * offset.x + offset.y * offset.y);
  // Without a border (no terrain) the point is taken as it is.
  if (radius > 0.0f && distance > radius)
    goal.set(centre.x + offset.x * (radius / distance), centre.y + offset.y * (radius / distance));

  // The ground is searched one view height below and above the current target; when nothing is
  // hit, the goal keeps the target's height.
  const F32 height = GetViewHeight();
  Point3F hit;
  if (GroundRay(Point3F(goal.x, goal.y, mTarget.z - height), Point3F(goal.x, goal.y, mTarget.z + height), &hit))
    mMoveToPos = hit;
  else
    mMoveToPos.set(goal.x, goal.y, mTarget.z);

  // A fly leaves the target where it is, and the difference between the two points is what makes
  // Update travel. A jump makes them equal at once.
  if (fly) {
    mMovingToPos = true;
    updateCursor();
  } else {
    mTarget = mMoveToPos;
  }
  if (isServerObject())
    setDirtyBits(TargetMask);
}

void CCmpGodCam::EnterInside(const Point3F &eye, F32 yaw, const Box3F &bounds)
{
  // Only the first entry saves the rotation. Going from one inside straight to another would
  // otherwise overwrite the outside view with an inside one.
  if (!mInside)
    mOutsideRotation = mRotation;
  mInside = true;
  mInsideBounds = bounds;
  mInsideEye = clampInside(eye, bounds, InsideWallGap);
  mInsideYaw = yaw;
  // A fly or a shake in progress ends here.
  mMovingToPos = false;
  // Both resets are needed as well as the flags: Update detects a fly by comparing these points,
  // and it subtracts the last shake offset from the position.
  mMoveToPos = mTarget;
  mShaking = false;
  mShakeOffset.set(0.0f, 0.0f, 0.0f);
  // The camera object takes the render transform at its next tick.
  mRenderPosition = mInsideEye;
  mRenderRotation.set(InsidePitch, 0.0f, mInsideYaw);
  setDirtyBits(InsideMask);
}

// The target was never moved while inside, so the view returns to where it was looking before. A
// call while outside does nothing.
void CCmpGodCam::LeaveInside()
{
  if (!mInside)
    return;
  mInside = false;
  // The next tick places the view over its target again from the pitch and
  // yaw it had.
  SetRotation(mOutsideRotation);
  mRenderRotation = mOutsideRotation;
  setDirtyBits(InsideMask);
}

// Shortens a step so that the eye stops a wall gap before an interior, then keeps it within the
// bounds. A step of zero length skips the ray.
Point3F CCmpGodCam::InsideStep(const Point3F &from, const Point3F &goal) const
{
  Point3F to = goal;
  const Point3F travel = goal - from;
  const F32 length = travel.len();
  if (length > 0.0f) {
    const Point3F direction = travel / length;
    const Point3F reachEnd = goal + direction * InsideWallGap;
    RayHit hit;
    Container &container = isGhost() ? gClientContainer : gServerContainer;
    if (container.castRay(from, reachEnd, kInteriorMask, &hit)) {
      // The ray is longer than the step by the gap, so the hit fraction is scaled by the longer
      // length before the gap is taken off. For a step of 2 and a gap of 0.5, a hit at 0.6 lies
      // 1.5 away and allows 1.0. A wall nearer than the gap gives zero, never a step backwards.
      const F32 reach = std::max(0.0f, hit.t * (length + InsideWallGap) - InsideWallGap);
      to = from + direction * std::min(reach, length);
    }
  }
  return clampInside(to, mInsideBounds, InsideWallGap);
}

void CCmpGodCam::UpdateInside(F32 dt, const Move *move)
{
  if (move->pitch != 0.0f || move->yaw != 0.0f)
    mInsideYaw += dt * move->yaw * mRotationSpeed;
  // Turning comes first, so the step already follows the new yaw. Movement is level: z stays that
  // of the eye and the pitch is fixed.
  const F32 c = std::cos(mInsideYaw), s = std::sin(mInsideYaw);
  const F32 step = dt * InsideSpeed;
  const Point3F goal =
      mInsideEye + Point3F(step * (move->x * c + move->y * s), step * (move->y * c - move->x * s), 0.0f);
  if (goal != mInsideEye)
    mInsideEye = InsideStep(mInsideEye, goal);
  mRenderPosition = mInsideEye;
  mRenderRotation.set(InsidePitch, 0.0f, mInsideYaw);
}

// ---- the tick -----------------------------------------------------------------------------

Point3F CCmpGodCam::ClampToBorder(const Point3F &candidate, const ZoomLevel &level, const Move *move, F32 dt,
                                  F32 speed) const
{
  const Point2F centre = getWorldRect().centre();
  const F32 radius = getTerrainBorderRadius() - mRadiusOffset;
  if (radius <= 0.0f)
    return candidate;
  const F32 cx = candidate.x - centre.x, cy = candidate.y - centre.y;
  const F32 ox = mTarget.x - centre.x, oy = mTarget.y - centre.y;
  const F32 candidateSq = cx * cx + cy * cy, oldSq = ox * ox + oy * oy;
  // A target already beyond the radius may still move inward: with radius 100, going from 120 to
  // 110 is accepted. Only a move that ends outside and farther out than before is turned into a
  // slide along the border.
  if (candidateSq <= radius * radius || candidateSq <= oldSq)
    return candidate;

  // The old target's angle about the centre, in the level's turned frame.
  Point3F relative(ox, oy, 0.0f);
  // In this frame right on the controls is angle 0 and forward is a quarter turn, whatever the
  // level's yaw, so the goal angles below can be constants.
  MatrixF(EulerF(0.0f, 0.0f, -level.yaw)).mulVInPlace(relative);
  relative.z = 0.0f;
  const F32 length = std::sqrt(relative.x * relative.x + relative.y * relative.y);
  const F32 u = length > 0.0f ? relative.x / length : 1.0f, v = length > 0.0f ? relative.y / length : 0.0f;
  // acos covers only half a circle; a negative v selects the other half. For (0, -1) acos gives a
  // quarter turn, which becomes three quarters.
  F32 a = std::acos(mClampF(u, -1.0f, 1.0f));
  if (std::asin(mClampF(v, -1.0f, 1.0f)) < 0.0f)
    a = M_2PI_F - a;
  // Snapping to exactly 0 makes the tangent exactly zero for a push straight to the right, so the
  // target rests there and does not tremble around it.
  if (std::fabs(a) < 0.0001f || std::fabs(a - M_2PI_F) < 0.0001f)
    a = 0.0f;

  const F32 mx = move->x, my = move->y;
  // The part of the move that runs along the circle toward growing angles; only its sign is used.
  // At angle 0 a forward push gives +1, and a push straight outward gives 0 and no slide.
  const F32 tangent = std::cos(a) * my - std::sin(a) * mx;
  F32 arc = dt * std::max(std::fabs(mx), std::fabs(my)) * speed;
  if (tangent < 0.0f)
    arc = -arc;
  else if (tangent == 0.0f)
    arc = 0.0f;

  // The border point that the push aims at. Only the signs of the two axes count, which gives
  // eight directions; without a push the goal is the present angle and the target stays put.
  F32 goal = a;
  if (mx > 0.0f && my > 0.0f)
    goal = M_PI_F / 4.0f;
  else if (mx > 0.0f && my < 0.0f)
    goal = 5.4977875f;
  else if (mx < 0.0f && my > 0.0f)
    goal = 2.3561945f;
  else if (mx < 0.0f && my < 0.0f)
    goal = 3.926991f;
  else if (mx > 0.0f)
    goal = 0.0f;
  else if (mx < 0.0f)
    goal = M_PI_F;
  else if (my > 0.0f)
    goal = M_PI_F / 2.0f;
  else if (my < 0.0f)
    goal = 4.712389f;

  // Arc length over radius is the angle: 2 units on a radius of 100 turn by 0.02. If the old and
  // new angles lie on opposite sides of the goal, the product is negative and the slide ends on
  // the goal, so it cannot overshoot and swing back.
  F32 angle = a + arc / radius;
  if ((a - goal) * (angle - goal) <= 0.0f)
    angle = goal;
  // Back from the level's frame to world angles; leaving this out would put the point elsewhere on
  // the circle for any level with a yaw.
  angle -= level.yaw;

  Point3F result(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), 0.0f);
  const F32 ground = getTerrainHeightAt(result.x, result.y);
  Point3F hit;
  if (GroundRay(Point3F(result.x, result.y, ground - level.height), Point3F(result.x, result.y, ground + level.height),
                &hit))
    result.z = hit.z;
  else
    result.z = mTarget.z;
  return result;
}

// One tick, in a fixed order: snap, zoom blend, player's turn, pan, ground, fly, border, then the
// eye from the final target. The early return covers a pause, a zero step, a ghost, an empty list
// and a missing move.
void CCmpGodCam::Update(F32 dt, const Move *move)
{
  if (KVGIsPaused() || dt == 0.0f || isGhost() || mZoomList.empty() || !move)
    return;
  if (mInside) {
    UpdateInside(dt, move);
    return;
  }
  const S32 count = S32(mZoomList.size());
  if (mZoomIndex >= count)
    mZoomIndex = count - 1;
  if (mZoomIndex < 0)
    mZoomIndex = 0;

  // The position handed back by the camera object still contains the last tick's shake, which
  // would distort the distance measured below.
  const Point3F base = mPosition - mShakeOffset;
  F32 pitch = mRotation.x, yaw = mRotation.z;
  const ZoomLevel level = mZoomList[mZoomIndex];
  bool flying = mMoveToPos != mTarget;

  // Arrival is noticed here, on the tick after the target reached its goal, so the script's cursor
  // update runs once per fly. A fly speed of zero also ends the flag.
  if (mMovingToPos && (!flying || mFlySpeed == 0.0f)) {
    mMovingToPos = false;
    updateCursor();
  }

  // A zoom in progress stores no distance of its own: it is measured anew from the eye that the
  // previous tick placed. Otherwise the level's height is used, which keeps rounding errors from
  // adding up.
  F32 distance = (mZooming || mZoomFrom.height != level.height) ? (mTarget - base).len() : level.height;

  // Snap back to the level's yaw.
  const bool wasSnapping = mSnapping;
  if (mSnapping) {
    if (std::isfinite(yaw) && std::isfinite(level.yaw))
      yaw = F32(F64(level.yaw) + std::remainder(F64(yaw) - F64(level.yaw), 2.0 * M_PI));
    // The yaw moves by at most one step and lands exactly on the level's value. The equality test
    // that ends the snap further down relies on this.
    const F32 step = dt * mSnapSpeed;
    if (yaw < level.yaw)
      yaw = yaw + step >= level.yaw ? level.yaw : yaw + step;
    else if (yaw > level.yaw)
      yaw = yaw - step <= level.yaw ? level.yaw : yaw - step;
  }
  // Testing the state from before this tick's turn delays the follow until the snap has ended on
  // an earlier tick.
  if (mSnapRequested && !wasSnapping) {
    mSnapRequested = false;
    mMinimapFollow = true;
    setDirtyBits(MinimapMask);
  }

  // Zoom toward the level's height, blending speed, pitch and yaw.
  if (mZooming) {
    const F32 span = level.height - mZoomFrom.height;
    const F32 step = dt * mZoomSpeed;
    bool arrived;
    // The sign of the span tells whether the eye comes nearer or moves away, and so which side of
    // the level's height counts as arrived.
    if (span < 0.0f) {
      distance -= step;
      arrived = distance <= level.height;
    } else {
      distance += step;
      arrived = distance >= level.height;
    }
    if (arrived) {
      mZooming = false;
      mZoomFrom = level;
      distance = level.height;
      setDirtyBits(ZoomMask);
    }
    // Two levels of one height blend at once.
    const F32 f = span != 0.0f ? (distance - mZoomFrom.height) / span : 1.0f;
    // Going from height 60 to 40, a distance of 50 gives f = -10 / -20 = 0.5, half of each value.
    // On arrival mZoomFrom is already the new level and f is 0, so the blend gives exactly the new
    // level's values.
    const ZoomLevel &from = mZoomFrom;
    SetSpeed(from.speed + f * (level.speed - from.speed));
    pitch = from.pitch + f * (level.pitch - from.pitch);
    yaw = from.yaw + f * (level.yaw - from.yaw);
  }

  // Added after the blend, which sets yaw outright and would otherwise discard the turn.
  if (move->pitch != 0.0f || move->yaw != 0.0f)
    yaw += dt * move->yaw * mRotationSpeed;

  // Pan in the camera's own frame.
  const F32 speed = GetSpeed();
  // At yaw 0 a forward push moves along +y; at a quarter turn c is 0 and s is 1, and the same push
  // moves along +x.
  const F32 c = std::cos(yaw), s = std::sin(yaw);
  Point3F candidate = mTarget + Point3F(dt * speed * (move->x * c + move->y * s),
                                        dt * speed * (move->y * c - move->x * s), 0.0f);

  const Point3F forward = Forward(pitch, yaw);
  Point3F hit;
  // Casting along the view direction, not straight down, puts the target on the ground that the
  // middle of the view looks at. Without a hit the candidate keeps its height.
  if (GroundRay(candidate - forward * level.height, candidate + forward * level.height, &hit))
    candidate = hit;

  if (flying) {
    Point3F direction = mMoveToPos - candidate;
    if (direction.len() > 0.0f)
      direction.normalize();
    candidate += direction * (dt * mFlySpeed);
    // The remaining way points backwards, or is zero, once the step has reached or passed the
    // goal. Landing on the exact goal is what lets the comparison with the target end the fly.
    if (mDot(mMoveToPos - candidate, direction) <= 0.0f) {
      candidate = mMoveToPos;
      flying = false;
    }
  }

  candidate = ClampToBorder(candidate, level, move, dt, speed);

  SetTarget(candidate);
  // Without this a normal pan would leave the goal behind, and the next tick would take the
  // difference for a fly and pull the view back.
  if (!flying)
    mMoveToPos = mTarget;

  // The position reaches the component through its camera object, which
  // takes the render transform (and hands it back with SetTransform).
  const Point3F position = mTarget - forward * distance;

  // If the player's turn or a zoom changed the yaw this tick, the values differ and the snap goes
  // on.
  if (mSnapping && yaw == level.yaw) {
    mSnapping = false;
    setDirtyBits(SnapMask);
  }

  if (mShaking) {
    mShakeElapsed += dt;
    if (mShakeElapsed >= mShakeDuration) {
      mShaking = false;
      mShakeOffset.set(0.0f, 0.0f, 0.0f);
    } else {
      const F32 m = mShakeMagnitude;
      // randF runs from 0 to 1, so each axis is shifted by -m to +m. The offset is kept so that
      // the next tick can remove it again.
      mShakeOffset.set((gShakeRandom.randF() * 2.0f - 1.0f) * m, (gShakeRandom.randF() * 2.0f - 1.0f) * m,
                       (gShakeRandom.randF() * 2.0f - 1.0f) * m);
    }
  }

  mRenderPosition = position + mShakeOffset;
  mRenderRotation.set(pitch, 0.0f, yaw);
}

// ---- what the play view sees ------------------------------------------------------------

bool CCmpGodCam::GetViewCorners(Point3F &c1, Point3F &c2, Point3F &c3, Point3F &c4)
{
  // Inside, the view spans the floor of its bounds.
  if (mInside) {
    // The same winding as for the outside view, corner after corner around the rectangle, which
    // IsObjectInView depends on.
    const Box3F &b = mInsideBounds;
    c1.set(b.min.x, b.min.y, b.min.z);
    c2.set(b.max.x, b.min.y, b.min.z);
    c3.set(b.max.x, b.max.y, b.min.z);
    c4.set(b.min.x, b.max.y, b.min.z);
    return true;
  }
  // The canvas's content when it is a play view, else the one used last.
  KVControl *view = nullptr;
  // Another screen may be the canvas's content, for instance a dialog screen in place of the play
  // view; the last play view then still answers. Without either there are no corners.
  if (GuiCanvas *canvas = dynamic_cast<GuiCanvas *>(Sim::findObject("Canvas")))
    view = dynamic_cast<KVControl *>(canvas->getContent());
  if (!view)
    view = mLastPlayView;
  if (!view)
    return false;
  mLastPlayView = view;

  // The play view unprojects control points (y down): its bottom edge is y = height.
  const F32 w = F32(view->getExtent().x), h = F32(view->getExtent().y);
  const F32 windowCorners[4][2] = {{0.0f, h}, {w, h}, {w, 0.0f}, {0.0f, 0.0f}};
  Point3F *out[4] = {&c1, &c2, &c3, &c4};
  for (U32 i = 0; i < 4; ++i) {
    Point3F far;
    if (!view->unproject(Point3F(windowCorners[i][0], windowCorners[i][1], 1.0f), &far))
      return false;
    // The first two corners, the bottom edge, are cut at height 0; the upper two at one view
    // height below the eye. A ray that misses its plane falls back to the unprojected far point.
    const F32 plane = i < 2 ? 0.0f : mPosition.z - GetViewHeight();
    if (!cutAtHeight(mPosition, far, plane, out[i]))
      *out[i] = far;
  }
  return true;
}

// Works on the ground plan only. The edge from each corner to the next serves as the normal of an
// upright plane through that corner, and the object must reach the front side of all four.
bool CCmpGodCam::IsObjectInView(SceneObject *object)
{
  Point3F corners[4];
  if (!object || !GetViewCorners(corners[0], corners[1], corners[2], corners[3]))
    return false;
  const Box3F &box = object->getWorldBox();
  const Point3F centre = box.getCenter();
  const Point3F half = (box.max - box.min) * 0.5f;
  for (U32 i = 0; i < 4; ++i) {
    Point3F normal = corners[(i + 1) % 4] - corners[i];
    normal.z = 0.0f;
    // Two corners on one spot give no direction, so that plane is skipped and rejects nothing.
    if (normal.len() == 0.0f)
      continue;
    normal.normalize();
    // Wholly behind the plane: every corner of the box has a negative distance.
    const F32 reach = std::fabs(normal.x) * half.x + std::fabs(normal.y) * half.y;
    if (mDot(centre - corners[i], normal) + reach < 0.0f)
      return false;
  }
  return true;
}

// ---- network ------------------------------------------------------------------------------

F32 CCmpGodCam::getUpdatePriority(ScopeQuery *, U32, S32 updateSkips) { return 100.0f + F32(updateSkips); }

// Each group is a flag followed by its values when its bit is set. Groups, order and widths must
// match unpackUpdate exactly; one value too many or too few would shift everything read after it.
U32 CCmpGodCam::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retry = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & SnapMask)) {
    stream->write(U8(mSnapping));
    writeFloatBits(stream, mSnapSpeed);
    writeFloatBits(stream, mRotationSpeed);
  }
  if (stream->writeFlag(mask & ZoomMask)) {
    stream->write(U32(mZoomIndex));
    stream->write(U8(mZooming));
    writeFloatBits(stream, mZoomSpeed);
    writeLevel(stream, mZoomFrom);
  }
  if (stream->writeFlag(mask & ZoomListMask)) {
    // The whole list: several levels may be added between two updates, and
    // a ghost that missed a packet must not keep a hole.
    stream->write(U32(mZoomList.size()));
    for (const ZoomLevel &level : mZoomList)
      writeLevel(stream, level);
  }
  if (stream->writeFlag(mask & MinimapMask))
    stream->write(U8(mMinimapFollow));
  if (stream->writeFlag(mask & TargetMask)) {
    for (F32 value : {mTarget.x, mTarget.y, mTarget.z, mMoveToPos.x, mMoveToPos.y, mMoveToPos.z})
      writeFloatBits(stream, value);
  }
  if (stream->writeFlag(mask & InsideMask)) {
    // The bounds travel only while inside. The eye and the inside yaw are not part of this
    // message.
    stream->write(U8(mInside));
    if (mInside)
      for (F32 value : {mInsideBounds.min.x, mInsideBounds.min.y, mInsideBounds.min.z, mInsideBounds.max.x,
                        mInsideBounds.max.y, mInsideBounds.max.z})
        writeFloatBits(stream, value);
  }
  return retry;
}

void CCmpGodCam::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    U8 snapping = 0;
    stream->read(&snapping);
    // The old state is needed to notice the moment a snap ends; the other updates of this group
    // must not trigger the mouse callback.
    const bool wasSnapping = mSnapping;
    mSnapping = snapping != 0;
    mSnapSpeed = readFloatBits(stream);
    mRotationSpeed = readFloatBits(stream);
    // The rollover is found again once the turn has ended.
    if (wasSnapping && !mSnapping)
      if (KVControl *view = dynamic_cast<KVControl *>(Sim::findObject("playGui"))) {
        // The script gets one string of four numbers: mouse x and y, then the view's width and
        // height.
        char text[64];
        dSprintf(text, sizeof(text), "%d %d %d %d", KVControl::smMousePos.x, KVControl::smMousePos.y,
                 view->getExtent().x, view->getExtent().y);
        if (Con::isFunction("onMouseMove"))
          Con::executeFunctionV(2, "onMouseMove", text);
      }
  }
  if (stream->readFlag()) {
    U32 index = 0;
    stream->read(&index);
    mZoomIndex = S32(index);
    U8 zooming = 0;
    stream->read(&zooming);
    mZooming = zooming != 0;
    mZoomSpeed = readFloatBits(stream);
    mZoomFrom = readLevel(stream);
  }
  if (stream->readFlag()) {
    U32 count = 0;
    stream->read(&count);
    // The count is checked before the list is cleared, so a bad one keeps the old levels; reading
    // of this update ends here.
    if (count > MaxNetZoomLevels) {
      Con::errorf("CCmpGodCam::unpackUpdate - bad zoom level count %u", count);
      return;
    }
    mZoomList.clear();
    for (U32 i = 0; i < count; ++i)
      mZoomList.push_back(readLevel(stream));
  }
  if (stream->readFlag()) {
    U8 follow = 0;
    stream->read(&follow);
    mMinimapFollow = follow != 0;
  }
  if (stream->readFlag()) {
    mTarget.x = readFloatBits(stream);
    mTarget.y = readFloatBits(stream);
    mTarget.z = readFloatBits(stream);
    mMoveToPos.x = readFloatBits(stream);
    mMoveToPos.y = readFloatBits(stream);
    mMoveToPos.z = readFloatBits(stream);
  }
  if (stream->readFlag()) {
    U8 inside = 0;
    stream->read(&inside);
    mInside = inside != 0;
    // Outside, no bounds follow in the stream, and the old ones stay stored but unused while
    // mInside is false.
    if (mInside) {
      mInsideBounds.min.x = readFloatBits(stream);
      mInsideBounds.min.y = readFloatBits(stream);
      mInsideBounds.min.z = readFloatBits(stream);
      mInsideBounds.max.x = readFloatBits(stream);
      mInsideBounds.max.y = readFloatBits(stream);
      mInsideBounds.max.z = readFloatBits(stream);
    }
  }
}

// ---- script methods -----------------------------------------------------------------------

ConsoleMethod(CCmpGodCam, startSnapRotation, void, 2, 2, "") { object->StartSnapRotation(); }

ConsoleMethod(CCmpGodCam, getSnapRotation, bool, 2, 2, "") { return object->IsSnapping(); }

ConsoleMethod(CCmpGodCam, setZoomPos, void, 3, 3, "")
{
  // The eye stands back from its target, and SetZoomLevel looks for ground under the position.
  // Moving it over the target first keeps the view on the same spot when the level changes.
  object->SetPosition(Point3F(object->GetTarget().x, object->GetTarget().y, 0.0f));
  object->SetZoomLevel(dAtoi(argv[2]));
}

ConsoleMethod(CCmpGodCam, getZoomPos, S32, 2, 2, "") { return object->GetZoomIndex(); }

ConsoleMethod(CCmpGodCam, zoomIn, void, 2, 2, "") { object->ZoomIn(); }

ConsoleMethod(CCmpGodCam, zoomOut, void, 2, 2, "") { object->ZoomOut(); }

ConsoleMethod(CCmpGodCam, moveToPos, void, 5, 5, "")
{
  // The arguments are x, y and whether to fly there (true) or jump (false).
  object->MoveToPos(Point2F(F32(dAtof(argv[2])), F32(dAtof(argv[3]))), dAtob(argv[4]));
}

ConsoleMethod(CCmpGodCam, updateMinimap, void, 3, 3, "") { object->SetMinimapFollow(dAtob(argv[2])); }

ConsoleMethod(CCmpGodCam, shake, void, 4, 4, "") { object->Shake(F32(dAtof(argv[2])), F32(dAtof(argv[3]))); }

ConsoleMethod(CCmpGodCam, isMovingToPos, bool, 2, 2, "") { return object->IsMovingToPos(); }

ConsoleMethod(CCmpGodCam, GetMoveToPos, const char *, 2, 2, "")
{
  // The text lives in the console's return buffer, not on the stack, so it is still valid after
  // the return. Only x and y are given, not the height.
  char *buffer = Con::getReturnBuffer(64);
  dSprintf(buffer, 64, "%g %g", object->GetMoveToPos().x, object->GetMoveToPos().y);
  return buffer;
}

ConsoleMethod(CCmpGodCam, GetTargetPos, const char *, 2, 2, "")
{
  char *buffer = Con::getReturnBuffer(64);
  dSprintf(buffer, 64, "%g %g", object->GetTarget().x, object->GetTarget().y);
  return buffer;
}

// enterInside(eye, yaw in degrees, bounds "minX minY minZ maxX maxY maxZ").
ConsoleMethod(CCmpGodCam, enterInside, void, 5, 5, "")
{
  Point3F eye(0.0f, 0.0f, 0.0f);
  Box3F bounds;
  // Both counts must be complete, and each minimum must not exceed its maximum. Written as a
  // negation, the bounds test also refuses values that are not numbers. On an error the camera
  // stays as it was.
  if (dSscanf(argv[2], "%g %g %g", &eye.x, &eye.y, &eye.z) != 3 ||
      dSscanf(argv[4], "%g %g %g %g %g %g", &bounds.min.x, &bounds.min.y, &bounds.min.z, &bounds.max.x,
              &bounds.max.y, &bounds.max.z) != 6 ||
      !(bounds.min.x <= bounds.max.x && bounds.min.y <= bounds.max.y && bounds.min.z <= bounds.max.z)) {
    Con::errorf("CCmpGodCam::enterInside: bad eye \"%s\" or bounds \"%s\"", argv[2], argv[4]);
    return;
  }
  // Scripts give the yaw in degrees, the camera keeps radians: 90 becomes 1.571.
  object->EnterInside(eye, F32(dAtof(argv[3])) * M_PI_F / 180.0f, bounds);
}

ConsoleMethod(CCmpGodCam, leaveInside, void, 2, 2, "") { object->LeaveInside(); }

ConsoleMethod(CCmpGodCam, isInside, bool, 2, 2, "") { return object->IsInside(); }

ConsoleMethod(CCmpGodCam, isVisible, bool, 3, 3, "")
{
  // An unknown name, or an object that is not a scene object, gives null here and the answer
  // false.
  SceneObject *target = dynamic_cast<SceneObject *>(Sim::findObject(argv[2]));
  return target && object->IsObjectInView(target);
}

} // namespace KVG
