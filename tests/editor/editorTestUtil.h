// A registered 256 x 256 terrain for the editor's cases and an editor
// attached to it.
#pragma once

#include "editor/terrainEditor.h"
#include "gameBaseTestEnv.h"

#include <functional>

class TerrainEditorTest : public GameSimTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // Heights in world units; every point starts at 0 without a function.
  // The largest map a file stores is 255 squares (every point of the grid).
  TerrainBlock *makeTerrain(const std::function<F32(S32, S32)> &height = nullptr, S32 size = 255);
  F32 heightAt(S32 x, S32 y) const;

  TerrainBlock *mTerrain = nullptr;
  TerrainEditor *mEditor = nullptr;
};
