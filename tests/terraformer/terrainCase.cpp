/*
 * Builds the terrain that the terraformer cases work on. SetUp makes a new folder for each case,
 * points the resource manager at it and registers loaders for .ter and .png files. makeTerrain
 * then saves a map with one material there and registers a TerrainBlock that names this file, so
 * SetUp must have run first.
 */
#include "terrainCase.h"

#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "terrain/terrFile.h"
#include "terrain/zone.h"

#include <filesystem>
#include <unistd.h>

void TerrainCase::SetUp()
{
  GameSimTest::SetUp();
  static S32 serial = 0;
  mFolder = "tf_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
  std::filesystem::create_directories(mFolder);
  const char *paths[] = {mFolder.c_str()};
  ResourceManager->setModPaths(1, paths);
  ResourceManager->registerExtension(".ter", loadTerrainFile);
  ResourceManager->registerExtension(".png", [](Stream &stream) -> ResourceInstance * {
    GBitmap *bitmap = new GBitmap;
    if (bitmap->readPNG(stream))
      return bitmap;
    delete bitmap;
    return nullptr;
  });
}

void TerrainCase::TearDown()
{
  GameSimTest::TearDown();
  ResourceManager->purge();
  std::error_code ignored;
  std::filesystem::remove_all(mFolder, ignored);
}

TerrainBlock *TerrainCase::makeTerrain(const std::function<F32(S32, S32)> &height)
{
  const std::string file = path("map.ter");
  {
    TerrainFile f;
    f.zones = new ZoneList;
    f.sizeX = f.sizeY = 255;
    f.materialNames[0] = StringTable->insert("grass");
    dMemset(f.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
    // Heights are stored as 32 steps per unit, so 50.0 becomes 1600; the product must stay below
    // 65536 to fit the U16.
    if (height)
      for (S32 y = 0; y < 256; y++)
        for (S32 x = 0; x < 256; x++)
          f.heightMap[x + y * 256] = U16(height(x, y) * 32.0f);
    f.buildSquareTree();
    if (!f.save(file.c_str()))
      return nullptr;
  }
  TerrainBlock *terrain = new TerrainBlock;
  terrain->assignName("Terrain");
  // The file name must be set before registerObject, since the block needs it to load its map.
  terrain->setDataField(StringTable->insert("terrainFile"), nullptr, file.c_str());
  if (!terrain->registerObject()) {
    delete terrain;
    return nullptr;
  }
  mTerrain = terrain;
  return terrain;
}
