// ShowTSCtrl: the shape viewer's 3-D view, with a free camera or one that
// orbits the current shape, and the viewer-wide camera, light and movement
// state the per-frame update drives.
#pragma once

#include "gui/core/guiTSControl.h"
#include "math/mPoint.h"

class ShowTSShape;

class ShowTSCtrl : public GuiTSCtrl {
  typedef GuiTSCtrl Parent;

public:
  DECLARE_CONOBJECT(ShowTSCtrl);

  void onRender(Point2I offset, const RectI &updateRect) override;
  bool processCameraQuery(CameraQuery *query) override;
  void renderWorld(const RectI &updateRect) override;
};

// One copy for the whole viewer.
struct ShowViewer {
  Point3F cameraPos{10.0f, 10.0f, 10.0f};
  F32 pitch = 0.0f;
  F32 yaw = 0.0f;
  ShowTSShape *orbitTarget = nullptr;
  F32 orbitDist = 10.0f;
  F32 minOrbitDist = 1.0f;
  bool keyboardMovesShape = false;
  F32 turnLeft = 0.0f;
  F32 turnRight = 0.0f;
  Point3F lightDir{0.57f, 0.57f, -0.57f};
  ColorF ambient{0.7f, 0.7f, 0.7f, 1.0f};
  ColorF diffuse{0.9f, 0.9f, 0.9f, 1.0f};
  F32 emapAlpha = 0.0f;
  bool renderWorld = true;
  bool lightControlsFilled = false;

  // rotZ(yaw) x rotX(pitch) at the camera position.
  MatrixF cameraMatrix() const;
  // Orbits the shape: the minimum distance is its radius.
  void orbit(ShowTSShape *shape);
  // Movement and orbit for a frame of ms milliseconds.
  void update(U32 ms);
};

extern ShowViewer gShowViewer;
