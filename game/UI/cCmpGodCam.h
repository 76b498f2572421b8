// KVG::CCmpGodCam: the player's camera component (component id 1). An
// elevated camera that looks at a target point on the ground from one of a
// list of zoom levels; each tick of its camera object it pans with the move,
// turns, snaps back to the level's yaw, zooms between levels, flies to a
// point, keeps the target inside the map's border circle and shakes. All of
// it runs on the server; the ghost only receives state.
//
// Update form after the camera interface's part, each a flag then, when set,
// its contents (floats as bit patterns, bools as a byte):
//   32:   snapping, snap speed, rotation speed
//   64:   zoom index (U32), zooming, zoom speed, zoom from (4 floats)
//   128:  zoom list count (U32), then when not 0 the last level (4 floats),
//         which the ghost appends to its list
//   256:  minimap follow
//   1024: target x, y, z and move-to position x, y, z
//   2048: inside (a byte), then when set the inside bounds (6 floats)
#pragma once

#include "console/core/typeValidators.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "game/UI/iCmpCamera.h"
#include "math/mPoint.h"

class GuiTSCtrl;
namespace KVG {
class KVControl;
}
class SceneObject;

namespace KVG {

class KVGameObj;

// height: distance to the target along the view; pitch and yaw in radians;
// speed: the pan speed of the level.
struct ZoomLevel {
  F32 height = 0.0f, pitch = 0.0f, yaw = 0.0f, speed = 0.0f;
  bool operator==(const ZoomLevel &) const = default;
};

class CCmpGodCam : public ICmpCamera {
  typedef ICmpCamera Parent;

public:
  enum MaskBits {
    SnapMask = 32,
    ZoomMask = 64,
    ZoomListMask = 128,
    MinimapMask = 256,
    TargetMask = 1024,
    InsideMask = 2048,
  };
  // The inside view: eye height above the bounds' floor, the eye's pitch
  // (radians, down), its pan speed, how near it comes to a wall and its
  // field of view (degrees; the town's own is too narrow for a room).
  static constexpr F32 InsideEyeHeight = 1.6f;
  static constexpr F32 InsidePitch = 0.12f;
  static constexpr F32 InsideSpeed = 4.0f;
  static constexpr F32 InsideWallGap = 0.4f;
  static constexpr F32 InsideFov = 90.0f;
  // An update with a longer zoom list is refused.
  static constexpr U32 MaxNetZoomLevels = 256;

  // Appends the level written to "addZoomData" (pitch and yaw in degrees).
  class ZoomValidator : public TypeValidator {
  public:
    void validateType(SimObject *object, void *typePtr) override;
  };

  CCmpGodCam();
  DECLARE_CONOBJECT(CCmpGodCam);
  static void initPersistFields();
  // The camera interface and component id 1 ("GodCamera") with the object
  // manager.
  static void RegisterComponent(ObjectMan *manager);

  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  // Ahead of every object in view: the play view draws nothing until the
  // control object's god camera has arrived.
  F32 getUpdatePriority(ScopeQuery *focus, U32 updateMask, S32 updateSkips) override;

  S32 GetComponentId() const override { return CID_GODCAM; }
  S32 GetCameraType() const override { return 2; }
  F32 GetViewHeight() const override { return mPosition.z - mTarget.z; }
  // One camera tick (dt 0.032 from the camera object).
  void Update(F32 dt, const Move *move) override;

  // The ground points at the play view's corners: bottom-left,
  // bottom-right, top-right, top-left; false without a 3-D play view.
  bool GetViewCorners(Point3F &c1, Point3F &c2, Point3F &c3, Point3F &c4);
  bool IsObjectInView(SceneObject *object);

  void Shake(F32 duration, F32 magnitude);
  void SetTarget(const Point3F &target);
  void MoveToPos(const Point2F &point, bool fly);
  void SetZoomLevel(S32 index);
  void ZoomIn();
  void ZoomOut();
  void StartSnapRotation();

  // The view from inside an interior: a level eye within bounds (the
  // interior's world box) instead of the elevated view of the target. It
  // pans and turns with the move and stops short of the interior's walls;
  // the border circle and the ground no longer hold it. Leaving gives the
  // view back as it was.
  void EnterInside(const Point3F &eye, F32 yaw, const Box3F &bounds);
  void LeaveInside();
  bool IsInside() const { return mInside; }
  const Box3F &GetInsideBounds() const { return mInsideBounds; }

  // The level list and settings that the god camera object fills.
  void ClearZoomList();
  void AddZoomLevel(const ZoomLevel &level);
  const Vector<ZoomLevel> &GetZoomList() const { return mZoomList; }
  Vector<ZoomLevel> &ZoomList() { return mZoomList; }
  S32 GetZoomIndex() const { return mZoomIndex; }
  S32 *ZoomIndexSource() { return &mZoomIndex; }
  const Point3F &GetTarget() const { return mTarget; }
  Point3F *TargetSource() { return &mTarget; }
  const Point3F &GetMoveToPos() const { return mMoveToPos; }
  bool IsSnapping() const { return mSnapping; }
  bool IsZooming() const { return mZooming; }
  bool IsMovingToPos() const { return mMovingToPos; }
  bool IsShaking() const { return mShaking; }
  const Point3F &GetShakeOffset() const { return mShakeOffset; }
  bool GetMinimapFollow() const { return mMinimapFollow; }
  void SetMinimapFollow(bool follow);
  void SetSnapSpeed(F32 speed);
  void SetRotationSpeed(F32 speed);
  void SetZoomSpeed(F32 speed);
  void SetFlySpeed(F32 speed) { mFlySpeed = speed; }
  void SetRadiusOffset(F32 offset) { mRadiusOffset = offset; }
  F32 GetSnapSpeed() const { return mSnapSpeed; }
  F32 GetRotationSpeed() const { return mRotationSpeed; }
  F32 GetZoomSpeed() const { return mZoomSpeed; }
  F32 GetFlySpeed() const { return mFlySpeed; }
  F32 GetRadiusOffset() const { return mRadiusOffset; }

  // The view direction for a pitch and yaw: (0, 1, 0) turned by the
  // rotation of the Euler angles (-pitch, 0, -yaw).
  static Point3F Forward(F32 pitch, F32 yaw);

  static ZoomValidator zoomValidator;

private:
  // The first terrain or cliff hit on the segment, on this side.
  bool GroundRay(const Point3F &start, const Point3F &end, Point3F *hit) const;
  // The target kept inside the border circle (step 12 of a tick).
  Point3F ClampToBorder(const Point3F &candidate, const ZoomLevel &level, const Move *move, F32 dt, F32 speed) const;
  // A tick of the inside view.
  void UpdateInside(F32 dt, const Move *move);
  // The eye moved toward goal, short of the interiors' walls and within the
  // bounds.
  Point3F InsideStep(const Point3F &from, const Point3F &goal) const;

  S32 mZoomIndex = 0;
  ZoomLevel mZoomFrom;
  Vector<ZoomLevel> mZoomList;
  S32 mMinZoomIn = 1;
  F32 mSnapSpeed = 3.1415927f;
  F32 mRotationSpeed = 350.0f;
  F32 mZoomSpeed = 100.0f;
  F32 mFlySpeed = 300.0f;
  F32 mRadiusOffset = 25.0f;
  bool mSnapRequested = false;
  bool mMinimapFollow = true;
  bool mSnapping = false;
  bool mZooming = false;
  bool mMovingToPos = false;
  Point3F mTarget{0.0f, 0.0f, 0.0f};
  Point3F mMoveToPos{0.0f, 0.0f, 0.0f};
  bool mShaking = false;
  F32 mShakeDuration = 0.0f;
  F32 mShakeElapsed = 0.0f;
  F32 mShakeMagnitude = 0.0f;
  Point3F mShakeOffset{0.0f, 0.0f, 0.0f};
  bool mInside = false;
  Box3F mInsideBounds{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  Point3F mInsideEye{0.0f, 0.0f, 0.0f};
  F32 mInsideYaw = 0.0f;
  Point3F mOutsideRotation{0.0f, 0.0f, 0.0f};
  SimObjectPtr<KVControl> mLastPlayView;
  Point4F mZoomLevelInput{0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace KVG
