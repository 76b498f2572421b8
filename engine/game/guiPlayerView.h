// GuiPlayerView: a 3-D view of one character model, skinned on request and
// holding a weapon chosen from the model's name, under a camera the user
// turns with the left mouse button and zooms with the right one.
#pragma once

#include "gui/core/guiTSControl.h"
#include "math/mPoint.h"

class TSShapeInstance;

class GuiPlayerView : public GuiTSCtrl {
  typedef GuiTSCtrl Parent;

public:
  enum MouseMode { None = 0, Turning = 1, Zooming = 2 };
  // Material names this long or longer are refused for skinning.
  enum { MaxMaterialName = 200, MaxSequence = 6 };

  GuiPlayerView();
  ~GuiPlayerView() override;
  DECLARE_CONOBJECT(GuiPlayerView);

  bool onWake() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  void onRightMouseDown(const GuiEvent &event) override;
  void onRightMouseUp(const GuiEvent &event) override;
  void onRightMouseDragged(const GuiEvent &event) override;
  bool processCameraQuery(CameraQuery *query) override;
  void renderWorld(const RectI &updateRect) override;

  void setPlayerModel(const char *shapeName, const char *skinName);
  void setSequence(S32 index);

  // The weapon shape a model of that name holds (names compared exactly).
  static const char *weaponFor(const char *modelName);

  TSShapeInstance *getModel() const { return mModel; }
  TSShapeInstance *getWeapon() const { return mWeapon; }
  S32 getMouseMode() const { return mMouseMode; }
  S32 getAnimSeq() const { return mAnimSeq; }
  F32 getPitch() const { return mPitch; }
  F32 getYaw() const { return mYaw; }
  F32 getDistance() const { return mDistance; }
  F32 getMinDistance() const { return mMinDistance; }

private:
  S32 mMouseMode = None;
  TSShapeInstance *mModel = nullptr;
  TSShapeInstance *mWeapon = nullptr;
  Point3F mCameraPos{0.0f, 0.0f, 0.0f};
  MatrixF mCameraMatrix{true};
  F32 mPitch = 0.0f;
  F32 mYaw = 0.0f;
  Point3F mOrbitPos{0.0f, 0.0f, 0.0f};
  F32 mMinDistance = 0.0f;
  F32 mDistance = 0.0f;
  S32 mWeaponMountPoint = -1;
  S32 mModelMount = -1;
  U32 mLastRenderTime = 0;
  S32 mAnimSeq = 0;
  Point2I mLastMousePoint{0, 0};
};
