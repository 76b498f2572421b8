// The tile grids' section of a saved game through the save manager (the
// bytes are read whole and applied only after the marker that closes them),
// and the save manager's mission-load flag for placement.
#include <vector>

#include "game/Saving/kvSaveManager.h"
#include "game/Saving/saveHooks.h"
#include "src/kvg/FileStream.h"
#include "terrain/gridObject.h"
#include "terrain/terGridSection.h"

namespace {

TerrainGridSection gPending;
bool gHavePending = false;

bool saveGrids(KVG::FileStream &stream)
{
  std::vector<U8> bytes;
  if (!writeTerrainGridSection(bytes)) {
    // No map: a section of size 0 x 0.
    stream.WriteInt(0);
    stream.WriteInt(0);
    return stream.IsGood();
  }
  stream.WriteRaw(bytes.data(), S32(bytes.size()));
  return stream.IsGood();
}

bool loadGrids(KVG::FileStream &stream, bool)
{
  gHavePending = false;
  const S32 width = stream.ReadInt(), height = stream.ReadInt();
  U32 size = 0;
  if (stream.IsGood() && width == 0 && height == 0)
    return true;
  if (!stream.IsGood() || !terrainGridSectionBodySize(width, height, size))
    return false;
  std::vector<U8> body(size);
  stream.ReadRaw(body.data(), S32(size));
  if (!stream.IsGood() || !parseTerrainGridSection(width, height, body.data(), size, gPending))
    return false;
  gHavePending = true;
  return true;
}

void finishGrids(bool accepted)
{
  if (accepted && gHavePending)
    applyTerrainGridSection(gPending);
  gPending = TerrainGridSection();
  gHavePending = false;
}

struct Registration {
  Registration()
  {
    KVG::SaveSectionHandler handler;
    handler.save = saveGrids;
    handler.load = loadGrids;
    handler.finish = finishGrids;
    KVG::SetSaveSectionHandler(KVG::kSectionTerrainGrid, handler);
    bf2terr::gGridGameHooks.missionLoading = KVG::KVSaveManager::IsMissionLoading;
  }
} gRegistration;

} // namespace
