// WorldEditor: the 3-D object editing view of the mission editor. Picks
// server objects under the mouse, keeps the selection and tells the scripts
// about every change, moves, turns and scales the selection with the mouse
// or the axis gizmo, keeps undo and redo lists of transforms, copies and
// pastes objects as script text, drops, deletes, hides and locks the
// selection, and draws its overlay. Every change to a transform or scale is
// copied at once to the object's client ghost.
#pragma once

#include "dgl/textureHandle.h"
#include "editor/editTSCtrl.h"
#include "math/mColor.h"
#include "sim/sceneObject.h"

#include <string>
#include <vector>

class GuiCursor;

class WorldEditor : public EditTSCtrl {
  typedef EditTSCtrl Parent;

public:
  // The game's rules for its own objects (filled at start-up; empty slots
  // answer as for any scene object).
  struct Hooks {
    bool (*isGameObj)(SimObject *object) = nullptr;
    bool (*isChainObj)(SimObject *object) = nullptr;
    // The first piece of the chain the object belongs to.
    SceneObject *(*firstPiece)(SimObject *object) = nullptr;
    // The piece after this one in its chain, or null.
    SceneObject *(*nextPiece)(SimObject *object) = nullptr;
    bool (*isHeroPt)(SimObject *object) = nullptr;
    bool (*isGodCamera)(SimObject *object) = nullptr;
    bool (*isPortraitCamera)(SimObject *object) = nullptr;
    // A game object that the object manager reports as a building or a
    // character: no vertical gizmo arrow.
    bool (*isBuildingOrCharacter)(SimObject *object) = nullptr;
    void (*removeFromGrids)(SimObject *object) = nullptr;
    void (*placeOnGrids)(SimObject *object) = nullptr;
    void (*deleteChain)(SimObject *object) = nullptr;
  };
  static Hooks &hooks()
  {
    static Hooks table;
    return table;
  }

  enum Mode { Move = 0, Rotate = 1, Scale = 2 };
  enum DropType { AtOrigin = 0, AtCamera, AtCameraRot, BelowCamera, ScreenCenter, AtCentroid, ToGround };

  class Selection : public SimObject {
    typedef SimObject Parent;

  public:
    explicit Selection(bool markSelected);
    ~Selection() override;

    bool addObject(SceneObject *object);
    bool removeObject(SceneObject *object);
    bool objInSet(SimObject *object) const;
    void clear();
    void updateCentroid();
    void invalidate() { mCentroidValid = false; }
    void onDeleteNotify(SimObject *object) override;

    void offset(const Point3F &v);
    void orient(const MatrixF &rotation);
    void rotate(const EulerF &angles, const Point3F &pivot);
    void scale(const Point3F &factors);
    void enableCollision();
    void disableCollision();

    S32 size() const { return S32(mObjects.size()); }
    bool empty() const { return mObjects.empty(); }
    SceneObject *operator[](S32 i) const { return mObjects[size_t(i)]; }
    const Point3F &getCentroid() const { return mCentroid; }
    const Point3F &getBoxCentroid() const { return mBoxCentroid; }

  private:
    void mark(SceneObject *object, bool selected);
    std::vector<SceneObject *> mObjects;
    Point3F mCentroid{0, 0, 0};
    Point3F mBoxCentroid{0, 0, 0};
    bool mCentroidValid = false;
    bool mMarkSelected;
  };

  struct UndoEntry {
    MatrixF transform;
    Point3F scale;
    SimObjectId id;
  };
  typedef std::vector<UndoEntry> UndoState;

  struct ClassInfo {
    StringTableEntry name = nullptr;
    bool ignore = false;
    TextureHandle defaultHandle, selectHandle, lockedHandle;
  };

  struct HitInfo {
    SceneObject *obj = nullptr;
    Point3F pos{0, 0, 0};
    Point3F normal{0, 0, 0};
  };

  WorldEditor();
  ~WorldEditor() override;
  DECLARE_CONOBJECT(WorldEditor);
  static void initPersistFields();

  bool onAdd() override;
  void onDeleteNotify(SimObject *object) override;
  void onEditorEnable() override;

  void updateGuiInfo() override;
  void renderScene(const RectI &updateRect) override;
  void on3DMouseUp(const Gui3DMouseEvent &event) override;
  void on3DMouseDown(const Gui3DMouseEvent &event) override;
  void on3DMouseMove(const Gui3DMouseEvent &event) override;
  void on3DMouseDragged(const Gui3DMouseEvent &event) override;
  void on3DMouseLeave(const Gui3DMouseEvent &event) override;
  void on3DRightMouseDown(const Gui3DMouseEvent &event) override;
  void on3DRightMouseUp(const Gui3DMouseEvent &event) override;
  void get3DCursor(GuiCursor *&cursor, bool &visible, const Gui3DMouseEvent &event) override;

  // ---- picking and rules ----
  bool collide(const Gui3DMouseEvent &event, HitInfo &info);
  bool objClassIgnored(const SimObject *object) const;
  static SceneObject *getClientObj(SceneObject *object);
  ClassInfo *findClassInfo(const SimObject *object);

  // ---- gizmo and drags ----
  void updateGizmo();
  bool collideAxisGizmo(const Gui3DMouseEvent &event, S32 axisCount);
  S32 gizmoAxisCount() const;
  // The camera the gizmo's hit test looks from: the control object's on the
  // client's connection to the server.
  virtual bool gizmoCamera(MatrixF *out);
  Point3F snapToGrid(const Point3F &p) const;
  static F32 snapFloat(F32 value, F32 step);
  static EulerF eulerOf(const MatrixF &m);
  // The point of the terrain named "Terrain" under the event's ray (1000
  // units), as the terrain editor finds it.
  static bool terrainPoint(const Gui3DMouseEvent &event, Point3F &out);
  // The just-created object to the terrain point of the event; false when
  // the ray meets no terrain.
  bool moveJustCreated(const Gui3DMouseEvent &event);
  static S32 faceOfNormal(const SceneObject *object, const Point3F &worldNormal);
  void updateClientTransforms();

  // ---- commands ----
  UndoState createUndoState() const;
  void pushUndoState(std::vector<UndoState> &list, UndoState state);
  bool processUndo(std::vector<UndoState> &from, std::vector<UndoState> &to);
  void addUndoState();
  bool copySelection();
  bool pasteSelection();
  // The sim writer's own declaration form: the only text a paste runs.
  static bool isPasteText(const char *text);
  void dropSelection();
  bool deleteSelection();
  void hideSelection(bool hide);
  void lockSelection(bool lock);
  void loadSelectedPortraitCamera();

  // ---- script interface helpers ----
  void selectObject(SceneObject *object);
  void unselectObject(SceneObject *object);
  void clearSelection();
  void ignoreObjClass(const char *name);
  void clearIgnoreList();
  // A game object the scripts just made follows the terrain point under the
  // mouse; a press on the terrain sets it down there, ends the placing and
  // calls "onPlaceMyObj" with its id.
  bool onCreateMyObj(SimObject *object);
  const char *getModeName() const;
  bool setModeName(const char *name);

  // ---- overlay ----
  void renderObjectBox(SceneObject *object, const ColorI &color);
  // The outline of a box in world space.
  void renderWorldBox(const Box3F &box, const ColorI &color);
  void renderSelectionBox();
  void renderPlane(const Point3F &origin);
  void renderObjectFace(SceneObject *object, const Point3F &screenPoint);
  void renderMousePopupInfo();
  void renderPaths(SimObject *object);
  void renderAxisGizmo(S32 axisCount);
  void renderAxisGizmoText();
  void renderFaceSelection(SceneObject *object, const Point3F &normal, const ColorI &color);
  std::string mousePopupText() const;
  static const char *expandObjectText(SimObject *object, const char *format);
  static void boxCorners(const SceneObject *object, Point3F corners[8]);

  Selection &selection() { return *mSelected; }
  Selection &dragSelection() { return *mDragSelected; }
  std::vector<UndoState> &undoList() { return mUndoList; }
  std::vector<UndoState> &redoList() { return mRedoList; }
  const std::vector<std::string> &copyBuffer() const { return mCopyBuffer; }
  bool isDragSelecting() const { return mDragSelect; }
  const RectI &dragRect() const { return mDragRect; }
  SceneObject *getHitObject() const { return mHitObject; }
  S32 getGizmoAxis() const { return mGizmoAxis; }
  const Point3F &getGizmoCenter() const { return mGizmoCenter; }
  const Point3F &getGizmoAxisVector(S32 i) const { return mGizmoAxes[i]; }
  F32 getGizmoLength() const { return mGizmoLength; }
  bool isJustCreated() const { return mJustCreated; }

  static constexpr U32 CopyBlockSize = 2048;

  // Script fields.
  bool mIsDirty = false;
  bool mPlanarMovement = true;
  S32 mUndoLimit = 40;
  S32 mDropType = ScreenCenter;
  F32 mProjectDistance = 2000.0f;
  bool mBoundingBoxCollision = true;
  bool mRenderPlane = true;
  bool mRenderPlaneHashes = true;
  ColorI mGridColor{255, 255, 255, 20};
  F32 mPlaneDim = 500.0f;
  Point3F mGridSize{10, 10, 10};
  bool mRenderPopupBackground = true;
  ColorI mPopupBackgroundColor{100, 100, 100, 255};
  ColorI mPopupTextColor{255, 255, 0, 255};
  ColorI mObjectTextColor{255, 255, 255, 255};
  bool mObjectsUseBoxCenter = true;
  S32 mAxisGizmoMaxScreenLen = 200;
  bool mAxisGizmoActive = false;
  F32 mMouseMoveScale = 0.2f;
  F32 mMouseRotateScale = 0.01f;
  F32 mMouseScaleScale = 0.01f;
  F32 mMinScaleFactor = 0.1f;
  F32 mMaxScaleFactor = 4000.0f;
  ColorI mObjSelectColor{255, 0, 0, 255};
  ColorI mObjMouseOverSelectColor{0, 0, 255, 255};
  ColorI mObjMouseOverColor{0, 255, 0, 255};
  bool mShowMousePopupInfo = true;
  ColorI mDragRectColor{255, 255, 0, 255};
  bool mRenderObjText = true;
  bool mRenderObjHandle = true;
  StringTableEntry mObjTextFormat;
  ColorI mFaceSelectColor{0, 0, 100, 100};
  bool mRenderSelectionBox = true;
  ColorI mSelectionBoxColor{255, 255, 0, 255};
  bool mSelectionLocked = false;
  bool mSnapToGrid = false;
  bool mSnapRotations = false;
  F32 mRotationSnap = 15.0f;
  bool mToggleIgnoreList = false;
  bool mRenderNav = false;
  StringTableEntry mSelectHandle;
  StringTableEntry mDefaultHandle;
  StringTableEntry mLockedHandle;

  S32 mMode = Move;

private:
  void setModeFromModifiers(U8 modifier);
  void callback(const char *name, SimObjectId id, bool redirect);
  void callbackText(const char *name, const char *text, bool redirect);
  bool namespaceDefines(const char *name) const;
  bool grabCursors();
  void setHitObject(SceneObject *object);
  void hover(const Gui3DMouseEvent &event);
  void recordGizmoPress();
  void selectPicked(SceneObject *object, bool shift);
  SceneObject *selectable(SceneObject *object) const;
  void dragMove(const Gui3DMouseEvent &event);
  void dragRotate(const Gui3DMouseEvent &event);
  void dragScale(const Gui3DMouseEvent &event);
  void gridsAround(bool remove);

  Selection *mSelected;
  Selection *mDragSelected;
  bool mDragSelect = false;
  RectI mDragRect{0, 0, 0, 0};
  Point2I mDragStart{0, 0};
  HitInfo mHitInfo;
  SceneObject *mHitObject = nullptr;
  bool mMouseDown = false;
  bool mMouseDragged = false;
  bool mSelectionChangedAtDown = false;
  bool mCtrlAtDown = false;
  Point2I mMouseDownPoint{0, 0};
  Point3F mCentroidAtDown{0, 0, 0};
  EulerF mRotationAtDown{0, 0, 0};
  Point3F mGrabOffset{0, 0, 0};
  F32 mLastAngle = 0.0f;
  Gui3DMouseEvent mLastMouseEvent;

  Point3F mGizmoCenter{0, 0, 0};
  Point3F mGizmoAxes[3]{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  F32 mGizmoLength = 1.0f;
  S32 mGizmoAxis = -1;
  bool mGizmoHit = false;

  std::vector<ClassInfo *> mClassInfos;
  ClassInfo mDefaultClassInfo;
  GuiCursor *mCursors[6] = {};
  GuiCursor *mCurrentCursor = nullptr;

  std::vector<UndoState> mUndoList;
  std::vector<UndoState> mRedoList;
  std::vector<std::string> mCopyBuffer;
  SimObjectId mRedirectId = 0;
  bool mJustCreated = false;

public:
  bool mShowPaintFootprint = false;
  void setRedirectId(SimObjectId id) { mRedirectId = id; }
};
