// GuiTSCtrl: the base of every control that shows the 3-D world. It asks
// its subclass for a camera (processCameraQuery), sets the projection and
// viewport for the part of its rectangle being drawn, keeps the matrices of
// the last render so that points can be projected between the world and
// the screen, and calls the subclass to draw the world (renderWorld).
#pragma once

#include "gui/core/guiControl.h"
#include "math/mMatrix.h"

class GameBase;

// The camera a 3-D view renders from.
struct CameraQuery {
  GameBase *object = nullptr;
  F32 nearPlane = 0.0f;
  F32 farPlane = 0.0f;
  F32 fov = 0.0f; // radians
  MatrixF cameraMatrix{true};
  // An explicit frustum, used instead of the field of view when ortho is set.
  F32 leftRight[2] = {0.0f, 0.0f};
  F32 topBottom[2] = {0.0f, 0.0f};
  bool ortho = false;
  // Filled and read by the subclasses that need them.
  F32 extra[2] = {0.0f, 0.0f};
};

class GuiTSCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiTSCtrl();
  DECLARE_CONOBJECT(GuiTSCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI &updateRect) override;

  // ---- virtual operations added to those of GuiControl ----
  // Fills the query and returns true when a camera exists.
  virtual bool processCameraQuery(CameraQuery *query) { return false; }
  virtual void renderWorld(const RectI &updateRect) {}

  // World point to canvas x, y and depth through the last render's
  // matrices; true when it maps and the depth lies in 0 to 1.
  bool project(const Point3F &pt, Point3F *dest) const;
  // Canvas x, y and depth back into the world.
  bool unproject(const Point3F &pt, Point3F *dest) const;

  // The saved state of the last render (column-major as OpenGL keeps it).
  void setSavedState(const F64 modelview[16], const F64 projection[16], const S32 viewport[4]);
  const CameraQuery &getLastCameraQuery() const { return mLastCameraQuery; }
  const S32 *getSavedViewport() const { return mSaveViewport; }

  // The counter behind "$TSControl::frameCount".
  static S32 smFrameCount;
  // Whether the scene-lighting pass runs (filled by the lighting layer).
  static bool (*smIsLighting)();
  // The far plane of the client scene, 0 without one (filled by the scene layer).
  static F32 (*smVisibleDistance)();

  bool mApplyFilterToChildren = true;
  F32 mCameraZRot = 0.0f;
  F32 mForceFOV = 0.0f;

protected:
  F64 mSaveModelview[16];
  F64 mSaveProjection[16];
  S32 mSaveViewport[4] = {0, 0, 2, 2};
  CameraQuery mLastCameraQuery;
};
