// KVG::KVGodCamera: the player's camera object, a camera in mode 2 driven by
// a god camera component. It carries the global camera settings (yaw,
// field of view, speeds) that scripts and the editor set through
// "$KVGodCamera::" variables and its fields, fills the component's zoom list
// from the ten "$KVGodCamera::ZoomLevel<n>" levels when it loads, and keeps
// its dynamic fields "zoomLevel" and "targetPos" current so that a saved
// mission restores the view. Every server god camera is in one list, from
// which "LoadGodCameras" loads them for a connection.
#pragma once

#include "console/core/typeValidators.h"
#include "core/tVector.h"
#include "game/UI/kvCamera.h"

class GameConnection;

namespace KVG {

class CCmpGodCam;

class KVGodCamera : public KVCamera {
  typedef KVCamera Parent;

public:
  // Runs after one of the seven settings fields was set; the id tells which
  // (0 CamYaw, 1 CamFOV, 2 RotSpeed, 3 SnapSpeed, 4 ZoomSpeed, 5 FlySpeed,
  // 6 RadiusOffset).
  class GodValidator : public TypeValidator {
  public:
    explicit GodValidator(S32 id) : mId(id) {}
    void validateType(SimObject *object, void *typePtr) override;

  private:
    S32 mId;
  };

  enum { ZoomLevelCount = 10 };

  KVGodCamera();
  DECLARE_CONOBJECT(KVGodCamera);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void processTick(const Move *move) override;

  // Once: makes this the control object of the server's connection to the
  // client (by default the local one), then fills the god camera component.
  void Load(GameConnection *owner = nullptr);
  CCmpGodCam *GetGodCamera() const;

  // The server's god cameras in the order they were added.
  static Vector<KVGodCamera *> &GetList();

  F32 mCamFOV = 0.0f;
  F32 mCamYaw = 0.0f;
  F32 mSnapSpeed = 0.0f;
  F32 mRotSpeed = 0.0f;
  F32 mZoomSpeed = 0.0f;
  F32 mFlySpeed = 0.0f;
  F32 mRadiusOffset = 0.0f;

private:
  S32 *mZoomIndexSource = nullptr;
  Point3F *mTargetSource = nullptr;
  Point2F mStartTarget{0.0f, 0.0f};
  bool mNeedsLoad = true;
};

} // namespace KVG
