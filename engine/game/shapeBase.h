// ShapeBase: the game objects that carry a shape, and ShapeBaseData, their
// data block. So far what the game connection asks of its control and camera
// objects (camera transform and field of view, the control chain, velocity)
// and the rendered-frame counter shapes tell one rendered frame from the
// next by.
#pragma once

#include "game/gameBase.h"

class ShapeBaseData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  ShapeBaseData() = default;
  DECLARE_CONOBJECT(ShapeBaseData);
  static void initPersistFields();

  F32 cameraDefaultFov = 90.0f;
  F32 cameraMinFov = 5.0f;
  F32 cameraMaxFov = 120.0f;
  bool firstPersonOnly = false;
  bool useEyePoint = false;
};

class ShapeBase : public GameBase {
  typedef GameBase Parent;

public:
  DECLARE_CONOBJECT(ShapeBase);
  ShapeBase();

  bool onNewDataBlock(GameBaseData *dataBlock) override;
  // CRC-32 of what writePacketData writes.
  U32 getPacketDataChecksum(GameConnection *connection) override;
  ShapeBaseData *getShapeData() const { return mShapeData; }

  // The camera at the position factor (0 first person .. 1 third person).
  virtual void getCameraTransform(F32 *pos, MatrixF *transform);
  virtual F32 getCameraFov() { return 90.0f; }
  virtual F32 getDefaultCameraFov() { return 90.0f; }
  virtual void setCameraFov(F32) {}
  virtual bool isValidCameraFov(F32) { return true; }
  virtual Point3F getVelocity() const { return Point3F(0.0f, 0.0f, 0.0f); }

  // The object this one controls in turn (a mounted vehicle), or null.
  ShapeBase *getControlObject() const { return mControlObject; }
  void setControlObject(ShapeBase *object) { mControlObject = object; }

protected:
  ShapeBaseData *mShapeData = nullptr;
  SimObjectPtr<ShapeBase> mControlObject;
};

// The engine main adds one per rendered frame.
extern U32 renderFrameNumber;
