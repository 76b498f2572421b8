// The terrain's part in a change of the terrain texture mode: the block named
// "Terrain" gets its texture cache sized and its materials refreshed.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/simBase.h"
#include "dgl/gTexManager.h"
#include "terrain/terrData.h"
#include "terrain/terrRender.h"

namespace {

class TerrainTextureMode : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Con::init(); }
  void SetUp() override
  {
    Sim::init();
    TextureManager::create();
  }
  void TearDown() override
  {
    TextureManager::destroy();
    Sim::shutdown();
  }

  template <class T> T *make(const char *name)
  {
    T *obj = new T;
    obj->assignName(name);
    EXPECT_TRUE(obj->registerObject());
    Sim::getRootGroup()->addObject(obj);
    return obj;
  }
  static void setMode(const char *mode)
  {
    const char *argv[] = {"setTextureTerrainMode", mode};
    Con::executeFunction(2, argv);
  }
};

TEST_F(TerrainTextureMode, TheTerrainBlockGetsItsCacheSizeAndFreshMaterials)
{
  TerrainBlock *terrain = make<TerrainBlock>("Terrain");
  setMode("1");
  EXPECT_EQ(getTerrainTextureCacheSize(), 128u);
  EXPECT_TRUE(terrain->isMaterialDirty());
  setMode("0");
  EXPECT_EQ(getTerrainTextureCacheSize(), 256u);
}

TEST_F(TerrainTextureMode, AnObjectOfAnotherClassIsNoTerrain)
{
  make<SimObject>("Terrain");
  setTerrainTextureCacheSize(256);
  setMode("1");
  EXPECT_EQ(getTerrainTextureCacheSize(), 256u);
  EXPECT_EQ(TextureManager::getTerrainMode(), 1);
}

} // namespace
