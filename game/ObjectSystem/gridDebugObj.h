// GridObject: a debugging aid that draws a square tile grid as green
// outlines on the ground plane and fills up to ten chosen tiles (slot 0 blue,
// the others red). Scripts mark tiles of the most recently made grid with
// "Grid_ColorPoint" and clear them with "Grid_ClearPoint".
#pragma once

#include "sim/sceneObject.h"

class GridObject : public SceneObject {
  typedef SceneObject Parent;

public:
  enum { SlotCount = 10 };

  GridObject();
  ~GridObject() override;
  DECLARE_CONOBJECT(GridObject);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  void ClearPoints();
  // Slot 0 to 9 marks tile (x, y); other slots change nothing.
  void ColorPoint(S32 x, S32 y, U32 slot);
  Point2I GetPoint(U32 slot) const { return slot < SlotCount ? mSlots[slot] : Point2I(-1, -1); }
  // The tiles drawn filled, in slot order.
  S32 GetFilledCount() const;
  static GridObject *GetCurrent() { return smCurrent; }

  F32 mTileSize = 4.0f;
  S32 mTilesWide = 100;
  S32 mTilesLong = 100;

private:
  Point2I mSlots[SlotCount];
  SceneState *mLastState = nullptr;
  U32 mLastKey = 0;
  static GridObject *smCurrent;
};
