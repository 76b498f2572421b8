// MissionAreaEditor: the terrain from above as a greyscale height image with
// the placed objects, the mission area, the camera and the terrain editor's
// mirror axis. The area's eight handles and its inside are dragged to
// resize or move it, always snapped to terrain squares; clicks outside
// editing move the player's control object. centerWorld re-centres the
// whole mission on the area.
#pragma once

#include "console/sim/simBase.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "math/mColor.h"
#include "math/mRect.h"

class GuiCursor;
class MissionArea;
class TerrainBlock;

class MissionAreaEditor : public GuiBitmapCtrl {
  typedef GuiBitmapCtrl Parent;

public:
  enum HitFlags { Left = 1, Right = 2, Top = 4, Bottom = 8, Inside = 16 };
  enum { CursorCount = 7 };

  DECLARE_CONOBJECT(MissionAreaEditor);
  MissionAreaEditor() = default;
  static void initPersistFields();

  bool onAdd() override;
  void getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent) override;
  void parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;

  // Halves away from zero.
  static S32 nearest(F32 a);
  // The area snapped to terrain squares; false without a terrain.
  bool snapArea(RectI &area) const;
  // Snapped and set, with "onUpdate"; false when nothing was set.
  bool setArea(const RectI &area);
  bool updateTerrain();
  void centerWorld();

  // The world-to-screen mapping for the control drawn at screen offset.
  void updateMapping(Point2I offset);
  RectI areaToControl(const RectI &area) const;
  U32 hitTest(const Point2I &point, const RectI &rect) const;
  S32 cursorIndex() const { return mCurrentCursor; }
  U32 hitFlags() const { return mHitFlags; }
  MissionArea *missionArea() const { return mMissionArea; }
  TerrainBlock *terrain() const { return mTerrain; }

  bool mEnableMirroring = false;
  S32 mMirrorIndex = 0;
  ColorI mMirrorLineColor{255, 0, 255, 128};
  ColorI mMirrorArrowColor{255, 0, 255, 128};
  ColorI mHandleFrameColor{255, 255, 255, 255};
  ColorI mHandleFillColor{0, 0, 0, 255};
  ColorI mDefaultObjectColor{0, 255, 0, 100};
  ColorI mWaterObjectColor{0, 0, 255, 100};
  ColorI mMissionBoundsColor{255, 0, 0, 255};
  ColorI mCameraColor{255, 0, 0, 255};
  bool mSquareBitmap = true;
  bool mEnableEditing = true;
  bool mRenderCamera = true;

private:
  void setCursorFor(U32 flags);
  void setControlObjPos(F32 x, F32 y);
  // The terrain grids turned so that square (sx, sy) comes to (0, 0), with
  // every per-square layer and the cliff and water objects' names.
  void rotateTerrain(S32 sx, S32 sy);
  void renderObjects();
  void renderMirror(const RectI &image);

  SimObjectPtr<MissionArea> mMissionArea;
  SimObjectPtr<TerrainBlock> mTerrain;
  GuiCursor *mCursors[CursorCount] = {};
  S32 mCurrentCursor = 0;
  U32 mHitFlags = 0;
  Point2I mLastMouse{0, 0};
  F32 mScaleX = 1.0f, mScaleY = 1.0f, mOffsetX = 0.0f, mOffsetY = 0.0f;
};
