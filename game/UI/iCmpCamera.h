// KVG::ICmpCamera: the interface every camera component implements. It
// keeps the camera's position and rotation (Euler angles in radians: x
// pitch, y roll, z yaw), the render position and rotation its camera object
// takes each tick, the field of view (degrees) and the pan speed.
//
// Update form after the networked component's part: flags for the position
// (mask 2) and rotation (mask 4), which travel in the camera object's
// packet data instead; flag + fov bits (mask 8); flag + speed bits (mask 16).
#pragma once

#include "game/ObjectSystem/objectMan.h"

struct Move;
#include "math/mPoint.h"

namespace KVG {

class ICmpCamera : public INetComponent {
  typedef INetComponent Parent;

public:
  enum MaskBits {
    PositionMask = 2,
    RotationMask = 4,
    FovMask = 8,
    SpeedMask = 16,
  };

  ICmpCamera() = default;

  using IComponent::Update;
  // The camera's step in its camera object's tick; dt in seconds, the move
  // may be null.
  virtual void Update(F32 dt, const Move *move) {}

  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  // The camera mode this component serves (god 2, portrait 3, minimap 4).
  virtual S32 GetCameraType() const { return 7; }
  virtual bool IsValidFov(F32 fov) const { return fov > 0.0f && fov <= 90.0f; }
  virtual void ProcessMove(const Move *move) {}
  virtual F32 GetViewHeight() const { return 100.0f; }
  virtual F32 GetSpeed() const { return mSpeed; }

  // Each marks its dirty bit only when the value changes.
  void SetPosition(const Point3F &position);
  void SetRotation(const Point3F &rotation);
  void SetTransform(const Point3F &position, const Point3F &rotation);
  // Ignored on a ghost.
  void SetFov(F32 fov);
  void SetSpeed(F32 speed);
  void SetRenderPosition(const Point3F &position) { mRenderPosition = position; }
  void SetRenderRotation(const Point3F &rotation) { mRenderRotation = rotation; }

  const Point3F &GetPosition() const { return mPosition; }
  const Point3F &GetRotation() const { return mRotation; }
  const Point3F &GetRenderPosition() const { return mRenderPosition; }
  const Point3F &GetRenderRotation() const { return mRenderRotation; }
  F32 GetFov() const { return mFov; }

protected:
  Point3F mPosition{0.0f, 0.0f, 0.0f};
  Point3F mRotation{0.0f, 0.0f, 0.0f};
  Point3F mRenderPosition{0.0f, 0.0f, 0.0f};
  Point3F mRenderRotation{0.0f, 0.0f, 0.0f};
  F32 mFov = 0.0f;
  F32 mSpeed = 0.0f;
};

// The camera interface's id among the object manager's interfaces.
enum { CameraInterfaceId = IID_CAMERA };

// Float bits through the stream, as the camera forms send them.
void writeFloatBits(BitStream *stream, F32 value);
F32 readFloatBits(BitStream *stream);

} // namespace KVG
