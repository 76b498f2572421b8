// GameTSCtrl: the 3-D view of the game. It takes its camera from the
// server connection, draws the client scene once the connection, its control
// object and that object's god camera exist, and lays the full-screen
// filters over the frame. GuiNoMouseCtrl: a container the mouse passes through.
#pragma once

#include "gui/core/guiTSControl.h"
#include "math/mPoint.h"

class GameConnection;

class GameTSCtrl : public GuiTSCtrl {
  typedef GuiTSCtrl Parent;

public:
  DECLARE_CONOBJECT(GameTSCtrl);

  bool processCameraQuery(CameraQuery *query) override;
  void renderWorld(const RectI &updateRect) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  void onMouseMove(const GuiEvent &event) override;

  // True when the world can be drawn: the connection, its control object and
  // the control object's god camera all exist (not so while a mission loads).
  static bool canRenderWorld(GameConnection *connection);
  // True when the 3-D view is left out: no connection, or a white-out,
  // damage flash or black-out at full strength.
  static bool isViewSkipped(GameConnection *connection);

  // "snapToggle" freezes the mouse's line-test segment.
  static bool smSnap;
  static Point3F smLineStart;
  static Point3F smLineEnd;
};

class GuiNoMouseCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiNoMouseCtrl);
  bool pointInControl(const Point2I &) override { return false; }
};
