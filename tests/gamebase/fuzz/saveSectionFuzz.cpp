// Fuzz target over the engine's saved-game sections through their real
// handlers: the tile grids (of an 8 x 8 map made at start) and the three
// water kinds' settings. The first input byte picks the section (low two
// bits) and whether its closing marker matched (bit 2, which applies what
// was read); the rest is the section as the save file holds it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/Saving/saveHooks.h"
#include "game/game.h"
#include "sim/netStringTable.h"
#include "src/kvg/FileStream.h"
#include "terrain/terrData.h"
#include "terrain/terrFile.h"
#include "terrain/zone.h"
#include "tests/support/fuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // Relative: the resource manager takes mod paths below the working folder.
  static const std::string folder = "kvfuzz_sections_" + std::to_string(getpid());
  static bool ready = [] {
    startFuzzEngine(false);
    std::filesystem::create_directories(folder);
    const char *paths[] = {folder.c_str()};
    ResourceManager->setModPaths(1, paths);
    ResourceManager->registerExtension(".ter", loadTerrainFile);
    TerrainFile file;
    file.zones = new ZoneList;
    file.sizeX = file.sizeY = 8;
    file.materialNames[0] = StringTable->insert("grass");
    dMemset(file.getMaterialAlphaMap(0), 255, TerrainFile::PointCount);
    file.buildSquareTree();
    file.save((folder + "/map.ter").c_str());
    TerrainBlock *terrain = new TerrainBlock;
    terrain->assignName("Terrain");
    terrain->setDataField(StringTable->insert("terrainFile"), nullptr, (folder + "/map.ter").c_str());
    if (!terrain->registerObject())
      return false;
    // Out of the container before the console's statics go at exit.
    static SimObjectPtr<TerrainBlock> held = terrain;
    std::atexit([] {
      if (held)
        held->deleteObject();
    });
    return true;
  }();
  if (!ready || size < 1)
    return 0;

  static const KVG::SaveSection sections[4] = {KVG::kSectionTerrainGrid, KVG::kSectionFreeWater,
                                               KVG::kSectionShallowWater, KVG::kSectionDeepWater};
  const KVG::SaveSectionHandler &handler = KVG::GetSaveSectionHandler(sections[data[0] & 3]);
  if (!handler.load)
    __builtin_trap(); // every section here has its reader
  const std::string path = folder + "/section.sav";
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data + 1, 1, size - 1, file);
  std::fclose(file);
  {
    KVG::FileStream in(path.c_str(), KVG::FileStream::Read);
    const bool read = handler.load(in, false);
    if (handler.finish)
      handler.finish(read && (data[0] & 4) != 0);
  }
  std::remove(path.c_str());
  return 0;
}
