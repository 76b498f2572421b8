// KVG::KVMinimap (script class "KVMinimap"): the HUD minimap. Render draws
// the map picture turned by "angle", an icon for each visible building and
// character (from one icon texture), and the rectangle of the world the god
// camera shows. Clicks and drags send the god camera there (while travel is
// enabled); the wheel calls "zoomIn" / "zoomOut". The picture's name and the
// travel flag are the minimap section of the saved game:
//   path bytes, one 0 byte; travel enabled (1 byte).
//
// Beside it: the tracked objects (the player's, which reveal others within
// their sight range), and the two fog-of-war layer textures
// "MinimapFOWLayer1" and "MinimapFOWLayer2", whose pixels survive texture
// loss.
#pragma once

#include <limits>
#include <vector>

#include "console/core/typeValidators.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "game/UI/mapInfo.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class GuiCursor;
class GBitmap;

namespace KVG {

class FileStream;
class KVControl;
class KVGameObj;
class KVGameObjList;

class KVMinimap : public GuiBitmapCtrl {
  typedef GuiBitmapCtrl Parent;

public:
  struct Quad {
    Point2F c[4];
  };
  struct AlertIcon {
    S32 type;
    F32 l, t, r, b;
  };
  // One icon to draw: the screen point, its quad and texture rectangle
  // (left, top, right, bottom), and whether the rectangle's corners run
  // mirrored (a bridge across x).
  struct Icon {
    Point2F at;
    const Quad *quad;
    RectF tex;
    bool mirrored;
    U32 objectId;
  };
  class AngleValidator : public TypeValidator {
  public:
    void validateType(SimObject *object, void *typePtr) override;
  };
  class IconValidator : public TypeValidator {
  public:
    void validateType(SimObject *object, void *typePtr) override;
  };

  KVMinimap();
  DECLARE_CONOBJECT(KVMinimap);
  static void initPersistFields();

  void getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent) override;
  // As a control of its own: the map, icons and view frame over its bounds.
  void onRender(Point2I offset, const RectI &updateRect) override;
  void onMouseDown(const GuiEvent &event) override;
  void onMouseDragged(const GuiEvent &event) override;
  bool onMouseWheelUp(const GuiEvent &event) override;
  bool onMouseWheelDown(const GuiEvent &event) override;

  bool SetPath(const char *name);
  void SetAngle(F32 degrees);
  void Render(const RectI &rect);
  // Only the placement part of Render: the rectangle, the map's world
  // rectangle (the coordinates use the one taken here) and the scaled quads.
  void SetRenderRect(const RectI &rect);

  Point2F WorldToMinimap(F32 x, F32 y, F32 z) const;
  Point2F MinimapToWorld(F32 x, F32 y) const;
  bool GetViewFrame(Point2F frame[4]);
  // The icons of a list (component id 4 buildings, 6 characters) as Render
  // draws them; the sight test goes through a grid of the tracked objects.
  void CollectIcons(const KVGameObjList *list, S32 componentId, Vector<Icon> &out);
  // The object database's list for the component id, or null.
  static const KVGameObjList *ListFor(S32 componentId);

  bool AddAlertIcon(S32 type, F32 l, F32 t, F32 r, F32 b);
  void SetTravel(bool on) { mTravelEnabled = on; }
  bool GetTravel() const { return mTravelEnabled; }
  bool SetCursorObject(GuiCursor *cursor);
  void SetView(KVControl *view);
  StringTableEntry GetPath() const { return mPath; }
  F32 GetAngle() const { return mAngle; }
  const Quad &GetBridgeQuadA() const { return mBridgeA; }
  const Quad &GetBridgeQuadB() const { return mBridgeB; }

  // The minimap section on the save manager's streams (or the given ones).
  bool SaveToFile(FileStream *stream);
  // False on a truncated or damaged section or a path that is not a
  // resource-relative name; then nothing changes.
  bool LoadFromFile(FileStream *stream);
  // Whether a saved picture name stays inside the resource folders: no
  // absolute path, drive, backslash or ".." part.
  static bool IsResourceRelative(const char *name);

  // ---- tracked objects (the player's) ----
  static void AddTrackedObject(KVGameObj *object);
  static void RemoveTrackedObject(KVGameObj *object);
  static U32 GetTrackedCount();
  static void ClearTrackedObjects();

  // ---- fog of war ----
  static void CreateFogLayers(U32 width, U32 height);
  // Fills a w x h RGBA layer row by row: opaque black inside the circle
  // about the centre, transparent outside.
  static void FillFogLayer(U8 *pixels, U32 width, U32 height);
  static void ZombifyFogOfWar();
  static void ResurrectFogOfWar();
  static void DestroyFogLayers();
  static const TextureHandle &GetFogTexture(U32 layer);
  // Whether a character has the ability "isHero"; filled by the characters.
  static bool (*smIsHero)(KVGameObj *character);

  static AngleValidator angleValidator;
  static IconValidator iconValidator;

  RectF mHeroCharacterTex, mEnemyCharacterTex, mNeutralCharacterTex, mPlayerCharacterTex;
  RectF mEnemyBuildingTex, mNeutralBuildingTex, mPlayerBuildingTex, mBridgeTex;
  F32 mCharacterSize = 2.5f;
  F32 mAlertSize = 3.5f;
  F32 mBuildingSize = 3.5f;
  F32 mBuildingSmallSize = 2.5f;
  F32 mBridgeSize = 3.5f;
  F32 mDefaultMapSize = 128.0f;

private:
  static bool setPathField(void *object, const char *data);
  void ScaleQuads();
  void DrawViewFrame();
  bool IconFor(KVGameObj *object, S32 componentId, S32 alert, Icon *icon) const;

  StringTableEntry mPath = nullptr;
  TextureHandle mMapTexture;
  F32 mAngle = 0.0f;
  F32 mAngleRadians = 0.0f;
  // The map's turn (rows 0 and 1 of the matrix about z by -mAngleRadians)
  // for the angle it was made for; NaN until first made.
  mutable F32 mTurnAngle = std::numeric_limits<F32>::quiet_NaN();
  mutable F32 mTurn[2][3] = {};
  StringTableEntry mIconFile = nullptr;
  TextureHandle mIconTexture;
  SimObjectPtr<KVControl> mView;
  SimObjectPtr<GuiCursor> mCursor;
  RectI mRenderRect{0, 0, 0, 0};
  MapRect mMapRect;
  Quad mUnit, mBridgeA, mBridgeB;
  Quad mCharacterQuad, mAlertQuad, mBuildingQuad, mSmallBuildingQuad, mBridgeQuadA, mBridgeQuadB;
  F32 mLastScale = -1.0f;
  Vector<Icon> mIcons; // the last frame's, its room kept
  bool mTravelEnabled = true;
  Vector<AlertIcon> mAlerts;
  Point2F mViewFrame[4];
};

} // namespace KVG
