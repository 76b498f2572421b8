// TerrainEditor: the terrain editor's grid access. Attached to a terrain
// block, it reads and writes the grid information of a point (height,
// material, alphas, tile variant, cliff level, water kind and the editor
// words) and rebuilds the rectangle that its writes touched.
#pragma once

#include "console/sim/simBase.h"
#include "math/mRect.h"
#include "terrain/terrData.h"
#include "terrain/terrGameData.h"

class TerrainEditor : public SimObject, public TerrainGridEditor {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(TerrainEditor);
  ~TerrainEditor() override;
  void onRemove() override;

  // Null detaches.
  void attachTerrain(TerrainBlock *block);
  TerrainBlock *getTerrainBlock() const { return mTerrain; }

  // False without a terrain or for a point outside the 256 x 256 block.
  bool getGridInfo(const Point2I &point, TerrainGridInfo &info) override;
  void setGridInfo(const TerrainGridInfo &info) override;
  void rebuildDirtyRegion() override;

  // The points written since the last rebuild (min and max inclusive).
  bool hasDirtyRegion() const { return mDirty; }
  const RectI &getDirtyRegion() const { return mDirtyRect; }

private:
  SimObjectPtr<TerrainBlock> mTerrain;
  bool mDirty = false;
  bool mMaterialDirty = false;
  RectI mDirtyRect{0, 0, 0, 0}; // point = min, extent = max
};
