// EditTSCtrl: the 3-D editor view. Renders the world from the control
// object's camera, draws the mission-area walls, lets mission objects draw
// through "onEditorRender" and the script drawing methods, and turns GUI
// mouse events into 3-D ones (a ray from the camera) for its subclasses.
#pragma once

#include "gui/core/guiTSControl.h"
#include "gui/core/guiTypes.h"
#include "math/mColor.h"

#include <vector>

class GuiCursor;
struct InputEvent;

struct Gui3DMouseEvent : public GuiEvent {
  Point3F vec{0, 0, 0}; // unit ray direction
  Point3F pos{0, 0, 0}; // ray origin: the camera position
};

class EditTSCtrl : public GuiTSCtrl {
  typedef GuiTSCtrl Parent;

public:
  // What the game layer answers for the view (filled at start-up; empty
  // slots do nothing).
  struct Hooks {
    // Fills the query's orthographic rectangle and returns true when the
    // control object looks through an orthographic (minimap) camera.
    bool (*orthoCamera)(CameraQuery *query) = nullptr;
    // Renders the client scene from the control object's camera.
    void (*renderScene)() = nullptr;
  };
  static Hooks &hooks();

  EditTSCtrl();
  DECLARE_CONOBJECT(EditTSCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onInputEvent(const InputEvent &event) override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  void onRightMouseDown(const GuiEvent &event) override;
  void onRightMouseUp(const GuiEvent &event) override;
  void onRightMouseDragged(const GuiEvent &event) override;
  bool processCameraQuery(CameraQuery *query) override;
  void renderWorld(const RectI &updateRect) override;

  // ---- virtual operations added to those of GuiTSCtrl ----
  virtual void updateGuiInfo() {}
  virtual void renderScene(const RectI &updateRect) {}
  virtual void on3DMouseUp(const Gui3DMouseEvent &) {}
  virtual void on3DMouseDown(const Gui3DMouseEvent &) {}
  virtual void on3DMouseMove(const Gui3DMouseEvent &) {}
  virtual void on3DMouseDragged(const Gui3DMouseEvent &) {}
  virtual void on3DMouseEnter(const Gui3DMouseEvent &) {}
  virtual void on3DMouseLeave(const Gui3DMouseEvent &) {}
  virtual void on3DRightMouseDown(const Gui3DMouseEvent &) {}
  virtual void on3DRightMouseUp(const Gui3DMouseEvent &) {}
  virtual void on3DRightMouseDragged(const Gui3DMouseEvent &) {}
  virtual void get3DCursor(GuiCursor *&cursor, bool &visible, const Gui3DMouseEvent &)
  {
    cursor = nullptr;
    visible = true;
  }

  void make3DMouseEvent(Gui3DMouseEvent &out, const GuiEvent &event);
  const Gui3DMouseEvent &getLastEvent() const { return mLastEvent; }

  // Script drawing; only while the objects' "onEditorRender" callbacks run.
  void renderSphere(const Point3F &center, F32 radius, S32 level);
  void renderCircle(const Point3F &center, const Point3F &normal, F32 radius, S32 segments);
  void renderTriangle(const Point3F &p0, const Point3F &p1, const Point3F &p2);
  void renderLine(const Point3F &start, const Point3F &end, F32 width);
  // The circle's points: center + radius x R(cos, sin, 0), R carrying +Z
  // onto the normal.
  static std::vector<Point3F> circlePoints(const Point3F &center, Point3F normal, F32 radius, S32 segments);

  void drawMissionArea();

  // The camera of the most recent query, shared by every view.
  static MatrixF smCamMatrix;
  static Point3F smCamPos;
  static F32 smVisibleDistance;

  bool mRenderMissionArea = true;
  ColorI mMissionAreaFillColor{255, 0, 0, 20};
  ColorI mMissionAreaFrameColor{255, 0, 0, 128};
  ColorI mConsoleFrameColor{255, 0, 0, 255};
  ColorI mConsoleFillColor{255, 0, 0, 120};
  S32 mConsoleSphereLevel = 1;
  S32 mConsoleCircleSegments = 32;
  S32 mConsoleLineWidth = 1;
  bool mShowTerrainGrid = true;

  bool mRenderingObjects = false;
  bool mRightMousePassThru = true;

protected:
  Gui3DMouseEvent mLastEvent;
};
