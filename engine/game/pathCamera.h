// PathCamera: a shape that flies along a window of up to 20 knots of a
// camera spline. Scripts push knots at either end, set a target position on
// the path or a direction of travel, and hear "onNode" on the data block as
// the camera passes each knot. The server advances it every tick; clients
// receive its state and knot window and interpolate between ticks.
//
// Update form after ShapeBase's part (mask bits; each mask also holds the
// window bit 0x200000):
//   flag (0x200003): state, 3 bits
//   flag (0x200001): path position F32
//   flag (0x200002): flag target set, [target F32]
//   flag (0x200000): node base, node count (32 bits each, count 0..20), then
//     per knot: position 3 x F32, rotation 4 x F32, speed F32, type 2 bits,
//     path 1 bit
//   flag: the receiving connection controls the camera (not a first update)
#pragma once

#include "game/cameraSpline.h"
#include "game/shapeBase.h"

class PathCameraData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  DECLARE_CONOBJECT(PathCameraData);
};

class PathCamera : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum State { Forward = 0, Backward = 1, Stop = 2 };
  enum MaskBits : U32 {
    WindowMask = 0x200000,
    PositionMask = 0x200001,
    TargetMask = 0x200002,
    StateMask = 0x200003,
  };
  enum { NodeWindow = 20, CameraObjectType = 0x4000 };

  PathCamera();
  DECLARE_CONOBJECT(PathCamera);

  bool onAdd() override;
  void onRemove() override;
  void onEditorEnable() override;
  void onEditorDisable() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void processTick(const Move *move) override;
  void interpolateTick(F32 dt) override;
  void getCameraTransform(F32 *pos, MatrixF *mat) override;
  void renderShape(SceneState *state, SceneRenderImage *image) override;
  bool drawsOnlyInstance() const override { return false; }
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  using ShapeBase::setPosition;
  void setPosition(F32 pos);
  void setTarget(F32 pos);
  void setState(State state);
  void reset(F32 speed = 1.0f);
  // The camera takes ownership of the knot.
  void pushBack(CameraSpline::Knot *knot);
  void pushFront(CameraSpline::Knot *knot);
  void popFront();

  F32 getPathPosition() const { return mPathPosition; }
  S32 getNodeBase() const { return mNodeBase; }
  S32 getNodeCount() const { return mNodeCount; }
  State getState() const { return State(mState); }
  bool isTargetSet() const { return mTargetSet; }
  F32 getTarget() const { return mTarget; }
  CameraSpline &getSpline() { return mSpline; }

protected:
  void advancePosition(S32 ms);
  // The transform at the path position, without dirty bits.
  void placeAt(F32 pos, bool render);

  PathCameraData *mPathData = nullptr;
  CameraSpline mSpline;
  S32 mNodeBase = 0;
  S32 mNodeCount = 0;
  F32 mPathPosition = 0.0f;
  S32 mState = Forward;
  F32 mTarget = 0.0f;
  bool mTargetSet = false;
  F32 mDeltaTime = 0.0f;
  F32 mDeltaTimeVec = 0.0f;
};
