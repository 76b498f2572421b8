// Terrain files (".ter") and the terrain block. So far the resource loader
// the engine main registers, and the block's material refresh that the
// texture manager asks for when the terrain texture mode changes.
#pragma once

#include "sim/sceneObject.h"

class ResourceInstance;
class Stream;

// A new terrain resource read from the stream, or null.
ResourceInstance *terrainFileLoader(Stream &stream);

class TerrainBlock : public SceneObject {
  typedef SceneObject Parent;

public:
  DECLARE_CONOBJECT(TerrainBlock);
  TerrainBlock();

  // Marks the material dirty and flushes the terrain texture cache (the
  // material blender comes with the terrain renderer).
  void refreshMaterials();
  bool isMaterialDirty() const { return mMaterialDirty; }

private:
  bool mMaterialDirty = false;
};
