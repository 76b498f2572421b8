// A registered "Terrain" of 256 x 256 points in a scratch folder below the
// case's working folder (resource paths are relative), removed afterwards.
#pragma once

#include "gameBaseTestEnv.h"
#include "terrain/terrData.h"

#include <functional>
#include <string>

class TerrainCase : public GameSimTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // Heights in world units (0 without a function); square size 4.
  TerrainBlock *makeTerrain(const std::function<F32(S32, S32)> &height = nullptr);
  // A path inside the scratch folder.
  std::string path(const std::string &name) const { return mFolder + "/" + name; }

  std::string mFolder;
  TerrainBlock *mTerrain = nullptr;
};
