/*
 * Sets up the ground for the terrain editor cases. SetUp registers an editor; makeTerrain then
 * writes a terrain file to disk, loads it through a TerrainBlock and attaches that block to the
 * editor. heightAt reads mTerrain unchecked, so a case must call makeTerrain first.
 */
#include "editorTestUtil.h"

#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/resManager.h"
#include "core/stringTable.h"
#include "gui/core/guiTypes.h"
#include "terrain/terrFile.h"
#include "terrain/zone.h"

void TerrainEditorTest::SetUp()
{
  GameSimTest::SetUp();
  // The editor's arrow cursor, which its add asks for.
  if (!Sim::findObject("EditorArrowCursor")) {
    auto *cursor = new GuiCursor;
    ASSERT_TRUE(cursor->registerObjectWithName("EditorArrowCursor"));
  }
  mEditor = new TerrainEditor;
  ASSERT_TRUE(mEditor->registerObject());
}

void TerrainEditorTest::TearDown()
{
  // A failed assertion in SetUp still leads here, with mEditor null if the cursor was what failed.
  if (mEditor)
    mEditor->deleteObject();
  mEditor = nullptr;
  GameSimTest::TearDown();
}

TerrainBlock *TerrainEditorTest::makeTerrain(const std::function<F32(S32, S32)> &height, S32 size)
{
  // The process id and this serial keep parallel runs and repeated calls out of each other's
  // folders.
  static S32 serial = 0;
  // Inside the case's working folder: resource paths are relative.
  const std::string folder = "editor_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
  std::filesystem::create_directories(folder);
  const char *paths[] = {folder.c_str()};
  ResourceManager->setModPaths(1, paths);
  ResourceManager->registerExtension(".ter", loadTerrainFile);
  const std::string path = folder + "/map.ter";
  {
    TerrainFile file;
    file.zones = new ZoneList;
    file.sizeX = file.sizeY = size;
    file.materialNames[0] = StringTable->insert("grass");
    file.materialNames[1] = StringTable->insert("sand");
    dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
    file.getMaterialAlphaMap(1);
    // Heights are stored in steps of 1/32, so 97 becomes 3104; U16 holds just under 2048 and
    // nothing negative.
    if (height)
      for (S32 y = 0; y < 256; y++)
        for (S32 x = 0; x < 256; x++)
          file.heightMap[x + y * 256] = U16(height(x, y) * 32.0f);
    file.buildSquareTree();
    if (!file.save(path.c_str()))
      return nullptr;
  }
  TerrainBlock *terrain = new TerrainBlock;
  terrain->assignName("Terrain");
  terrain->setDataField(StringTable->insert("terrainFile"), nullptr, path.c_str());
  if (!terrain->registerObject()) {
    // Never registered, so it is deleted directly, not through deleteObject.
    delete terrain;
    return nullptr;
  }
  mTerrain = terrain;
  mEditor->attachTerrain(terrain);
  return terrain;
}

F32 TerrainEditorTest::heightAt(S32 x, S32 y) const { return mTerrain->getHeightAtGridPoint(Point2I(x, y)); }
