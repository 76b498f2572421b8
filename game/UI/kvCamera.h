// KVG::KVCamera: the object a game connection uses as its control and
// camera object. It has no behaviour of its own: its camera mode selects a
// camera component (mode 2 the god camera, 3 the portrait camera, 4 the
// minimap camera, any other none), which the object creates through the
// object manager and runs once per tick, taking the transform the component
// computed. KVG::KVCameraData: its data block, with the default field of view.
//
// Update form after the shape's part: flag (0x200000) + component id (U32).
// Control-object packet data: position (3 x F32), pitch, yaw: 20 bytes.
#pragma once

#include "game/shapeBase.h"
#include "math/mPoint.h"

namespace KVG {

class ICmpCamera;

class KVCameraData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  KVCameraData() = default;
  DECLARE_CONOBJECT(KVCameraData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  F32 defaultFov = 11.0f;
};

class KVCamera : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum {
    CameraObjectType = 0x4000,
    CameraComponentMask = 0x200000,
  };

  KVCamera();
  DECLARE_CONOBJECT(KVCamera);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void processTick(const Move *move) override;
  void writePacketData(GameConnection *connection, BitStream *stream) override;
  void readPacketData(GameConnection *connection, BitStream *stream) override;
  void getCameraTransform(F32 *pos, MatrixF *transform) override;
  F32 getCameraFov() override;
  F32 getDefaultCameraFov() override;
  void setCameraFov(F32 fov) override;
  bool isValidCameraFov(F32 fov) override;

  // The object manager's component of this object for the current id, or null.
  ICmpCamera *GetCameraComponent() const;
  S32 GetCameraComponentId() const { return mCameraComponentId; }
  // Server objects only: creates the mode's component, carrying the old
  // one's position, rotation, field of view and speed over.
  void SetCameraMode(S32 mode);
  // The transform from a position and Euler angles (pitch and yaw; the roll
  // is not used), handed on to the component.
  void SetCameraTransform(const Point3F &position, const Point3F &rotation);

protected:
  S32 mCameraComponentId;
};

} // namespace KVG
