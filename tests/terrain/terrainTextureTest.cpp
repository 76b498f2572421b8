// The terrain's part in a change of the terrain texture mode: the block named
// "Terrain" gets its texture cache sized and its materials refreshed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gTexManager.h"
#include "terrain/terrData.h"
#include "terrain/terrRender.h"

namespace {

class TerrainTextureMode : public ::testing::Test {
protected:
  void SetUp() override
  {
    Sim::init();
    TextureManager::create();
    ResManager::destroy();
    ResManager::create();
    ResourceManager->registerExtension(".ter", loadTerrainFile);
    // Cases run as parallel processes: each writes its own terrain file.
    mDir = "terrainOut/mode" + std::to_string(getpid());
    std::filesystem::create_directories(mDir);
    ASSERT_TRUE(makeTestTerrain((mDir + "/textureMode").c_str(), 0, nullptr));
  }
  void TearDown() override
  {
    Sim::shutdown(); // the blocks hold their files
    ResManager::destroy();
    TextureManager::destroy();
    std::filesystem::remove_all(mDir);
  }

  std::string mDir;

  // A terrain block is added with a terrain file to attach.
  template <class T> T *make(const char *name)
  {
    T *obj = new T;
    obj->assignName(name);
    obj->setDataField(StringTable->insert("terrainFile"), nullptr, (mDir + "/textureMode.ter").c_str());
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
