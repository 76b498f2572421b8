// KVG::KVControl (script class "KVControl"): the 3-D play view that scripts
// name "PlayGui". Every mouse move becomes a pick ray; the scripts ask it
// for the object or the ground under the mouse, start and stop area
// selections, and attach a placement preview that follows the mouse,
// snapped to its grid, the ground and snap targets. All its state is
// class-wide: a second (temporary) play view sees the same state.
#pragma once

#include "dgl/gTexManager.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "gui/core/guiTSControl.h"
#include "sim/sceneObject.h"

class GuiCursor;

namespace KVG {

class KVControl : public GuiTSCtrl {
  typedef GuiTSCtrl Parent;

public:
  KVControl();
  ~KVControl() override;
  DECLARE_CONOBJECT(KVControl);
  static void initPersistFields();

  bool onAdd() override;
  void onDeleteNotify(SimObject *object) override;
  void getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  bool onMouseWheelUp(const GuiEvent &event) override;
  bool onMouseWheelDown(const GuiEvent &event) override;
  void onRightMouseDown(const GuiEvent &event) override;
  bool processCameraQuery(CameraQuery *query) override;
  void renderWorld(const RectI &updateRect) override;

  // The mouse ray from a canvas point and the camera position; the
  // unprojection uses this view's saved matrices.
  void UpdateMouseRay(const Point2I &point, const Point3F *cameraPosition);

  // Pick along the mouse ray, length L, object mask then ground mask.
  static bool PickRollover(F32 length, U32 mask1, U32 mask2);

  void AreaSelectStart();
  static void AreaSelectStop() { smAreaSelecting = false; }
  bool AreaPick(U32 mask);
  static void AddAreaPickObject(U32 id);
  // The screen rectangle of the area pick: start point and mouse, at least
  // one pixel each way.
  bool AreaRect(S32 *x0, S32 *y0, S32 *x1, S32 *y1) const;

  // The frame pieces, in the order upper-left, top, upper-right, right,
  // lower-right, bottom, lower-left, left.
  enum FramePiece { FrameUL, FrameTop, FrameUR, FrameRight, FrameLR, FrameBottom, FrameLL, FrameLeft, FramePieces };
  static bool LoadAreaSelectImage(U32 piece, const char *name);
  // While selecting, with all eight pieces loaded and of non-zero size.
  static bool AreaFrameReady();
  // The frame round the rectangle; the projection is the one in use when
  // the render began (screen coordinates).
  void DrawAreaFrame(const F32 projection[16]);
  static TextureHandle smAreaSelectImages[FramePieces];

  static bool AttachObject(S32 attachedId, S32 previewId);
  static S32 RemoveAttachedObject();
  static bool CanPlaceObject();
  static void UpdateAttachedObject();
  static Point3F SnapPlacementPosition(SceneObject *object, const Point3F &hit);
  static Point3F SnapToTarget(SceneObject *object, const Point3F &snapped, const Point3F &hit);
  // The first snap target for a hit point: among the objects of the mask in
  // the container's bins near the hit, those that match and whose position
  // plus the preview's footprint offset, turned by their own rotation, lies
  // within the radius of the hit; "first" is the lowest order key (the
  // object database's list and index order).
  struct SnapSearch {
    Point3F hit;
    F32 radius = 0.0f;
    Point2F offset{0.0f, 0.0f};
    U32 mask = 0;
    bool (*matches)(SceneObject *candidate, void *key) = nullptr;
    F32 (*zRotation)(SceneObject *candidate) = nullptr;
    U64 (*order)(SceneObject *candidate) = nullptr;
    void *key = nullptr;
  };
  static SceneObject *FindSnapTarget(Container &container, const SnapSearch &search);
  static SceneObject *GetSnapObject() { return smSnapObject; }
  static SceneObject *GetAttachedObject() { return smAttachedObject; }

  static S32 GetInstanceCount() { return smInstanceCount; }
  // Run by the render pass while the cursor is on and no area-selection
  // frame is drawn (the HUD's cursor highlight panel).
  static void (*smHighlightUpdate)();

  static S32 smInstanceCount;
  // The frames in which a play view drew the world ("$KVControl::worldFrames"):
  // none until the control object's god camera has arrived.
  static S32 smWorldFrames;
  // Whether the render under way drew the world (the filters go over it).
  static bool smWorldDrawn;
  static Point2I smMousePos;
  static Point3F smMouse3DPos;
  static Point3F smMouse3DVec;
  static SimObjectId smRolloverId;
  static Point3F smRolloverPoint;
  static bool smAreaSelecting;
  static Point3F smAreaStart;
  static bool smShift;
  static GuiCursor *smCursor;
  static SimObjectPtr<SceneObject> smAttachedObject;
  static SimObjectPtr<SceneObject> smSnapObject;
  // The ids of the last area pick (made on first use, not registered).
  static KVGameObjList &AreaPickList();
  static bool smUpdateAttached;
  // The play view that holds the preview's delete notification.
  static SimObjectPtr<KVControl> smNotifyOwner;
};

} // namespace KVG
