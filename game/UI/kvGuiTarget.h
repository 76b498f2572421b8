// KVG::KVGuiTarget (script class "KVGuiTarget"): a bitmap control bound to a
// client-side game object. Every frame it places itself where the object
// stands on the screen (through the matrices "PlayGui" saved at its last 3-D
// pass), draws its bitmap and its own content there, and goes when its
// target is gone. A target off the view is parked just outside the view's
// edge and not drawn, as is one whose anchor lies outside the interior the
// view's camera stands in. Mouse events pass on to the parent control.
//
// KVG::KVHealthBar and KVG::KVHealthClock draw the target's health as a
// bar and as a clock over a table of rim vertices.
#pragma once

#include "console/core/typeValidators.h"
#include "core/tVector.h"
#include "math/mColor.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "math/mPoint.h"

class SceneObject;

namespace KVG {

class KVGameObj;

class KVGuiTarget : public GuiBitmapCtrl {
  typedef GuiBitmapCtrl Parent;

public:
  KVGuiTarget();
  DECLARE_CONOBJECT(KVGuiTarget);
  static void initPersistFields();

  bool isVisible() const override { return mVisible && mShown; }
  // The extent comes from the "extent" field, every frame.
  void resize(const Point2I &, const Point2I &) override {}
  void onRender(Point2I offset, const RectI &updateRect) override;

  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  bool onMouseWheelUp(const GuiEvent &event) override;
  bool onMouseWheelDown(const GuiEvent &event) override;
  // Reaches the parent as a left press.
  void onRightMouseDown(const GuiEvent &event) override;
  void onRightMouseUp(const GuiEvent &event) override;
  void onRightMouseDragged(const GuiEvent &event) override;
  void onMiddleMouseDown(const GuiEvent &event) override;
  void onMiddleMouseUp(const GuiEvent &event) override;
  void onMiddleMouseDragged(const GuiEvent &event) override;

  // The content, drawn at the control's position.
  virtual void RenderTarget(Point2I offset) {}
  // Places the control; false when it is not to be drawn. A control whose
  // target is gone is deleted after the render pass that found it so.
  virtual bool UpdateTarget();
  // Undoes the 1-pixel shrink of UpdateTarget.
  virtual void RestoreBounds();
  virtual bool PositionOnScreen(SceneObject *target);

  // Puts a control of the extent centred on the window point (plus the
  // screen offset) and parks it just outside the viewport when it does not
  // overlap it (viewport as GuiTSCtrl saves it: x, y, width, height, either
  // extent possibly negative). True when it lies on the view.
  static bool PlaceOnView(const Point2F &window, const Point2I &extent, const Point2I &screenOffset,
                          const S32 viewport[4], Point2I *topLeft);
  // The anchor of an object: its ground (a vertical ray against walkable
  // objects, water for "FishHut"), plus the offset and, with bboxHeight,
  // the world box height.
  Point3F AnchorOf(SceneObject *target) const;

  // The target, when it names a game object.
  KVGameObj *GetTargetObject() const;
  S32 GetTargetId() const { return mTarget; }
  void SetTarget(S32 id) { mTarget = id; }
  bool IsShown() const { return mShown; }
  void SetShown(bool shown) { mShown = shown; }
  bool IsMouseOver() const { return mMouseOver; }

  Point2I mForcedExtent{64, 64};
  S32 mTarget = 0;
  bool mRenderFront = true;
  Point3F mWorldOffset{0.0f, 0.0f, 0.0f};
  Point2I mScreenOffset{0, 0};
  bool mBBoxHeight = false;
  F32 mAlpha = 1.0f;

protected:
  // Deletes the control once the pass that holds it is over.
  void DeleteAfterPass();

  bool mMouseOver = false;
  bool mShown = true;
};

class KVHealthBar : public KVGuiTarget {
  typedef KVGuiTarget Parent;

public:
  DECLARE_CONOBJECT(KVHealthBar);
  static void initPersistFields();
  void RenderTarget(Point2I offset) override;

  ColorF mLeftFull{0.0f, 1.0f, 0.0f, 1.0f};
  ColorF mLeftEmpty{1.0f, 0.0f, 0.0f, 1.0f};
  ColorF mRightFull{0.0f, 1.0f, 0.0f, 1.0f};
  ColorF mRightEmpty{1.0f, 0.0f, 0.0f, 1.0f};
  Point2I mHealthPosition{0, 0};
  Point2I mHealthExtent{0, 0};
};

// Health as a share: health / maximum clamped to 0..1; 1 without a maximum.
F32 HealthShare(KVGameObj *object);

class KVHealthClock : public KVGuiTarget {
  typedef KVGuiTarget Parent;

public:
  struct Vertex {
    F32 x, y, r, g, b, a;
  };
  // Rebuilds the table whenever radius or tickDistance is written.
  class ClockValidator : public TypeValidator {
  public:
    void validateType(SimObject *object, void *typePtr) override;
  };

  DECLARE_CONOBJECT(KVHealthClock);
  static void initPersistFields();
  void RenderTarget(Point2I offset) override;

  // The rim from 12 o'clock clockwise, one vertex per tickDistance of arc,
  // then a closing vertex at the first. A radius of 0 or below gives one
  // rim vertex and the closing one.
  void BuildTable();
  const Vector<Vertex> &GetTable() const { return mClockVertices; }
  F32 GetTickAngle() const { return mTickAngle; }

  static ClockValidator clockValidator;

  Point2F mCenter{0.0f, 0.0f};
  F32 mRadius = 0.0f;
  F32 mTickDistance = 1.0f;
  ColorF mCenterColor{1.0f, 1.0f, 0.0f, 1.0f};
  ColorF mOutsideStart{1.0f, 0.0f, 0.0f, 1.0f};
  ColorF mOutsideEnd{0.0f, 1.0f, 0.0f, 1.0f};
  ColorF mBackground{0.0f, 0.0f, 0.0f, 1.0f};
  F32 mArrowFar = 0.0f;
  F32 mArrowShort = 0.0f;
  F32 mArrowAngle = 0.0f;
  ColorF mArrowColor{1.0f, 1.0f, 1.0f, 1.0f};

private:
  F32 mTickAngle = 0.0f;
  Vector<Vertex> mClockVertices;
};

} // namespace KVG
