// The saved-game sections of the engine's pieces: the tile grids (the bytes
// are read whole and applied only after the marker that closes them) and the
// three water kinds; the save manager's mission-load flag for placement and
// its mission-load notice to the cliffs.
#include <cstring>
#include <vector>

#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Saving/saveHooks.h"
#include "game/tsCliff.h"
#include "game/tsWater.h"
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

// A kind's record: colour as four floats, then the base name and a zero byte.
bool saveWater(S32 kind, KVG::FileStream &stream)
{
  TSWater::KindState *k = TSWater::kindState(kind);
  const F32 values[4] = {k->color.red, k->color.green, k->color.blue, k->color.alpha};
  for (F32 value : values) {
    U32 bits;
    std::memcpy(&bits, &value, 4);
    stream.WriteInt(S32(bits));
  }
  const char *name = TSWater::kindBaseName(kind);
  stream.WriteRaw(name, S32(dStrlen(name)) + 1);
  return true;
}

bool loadWater(S32 kind, KVG::FileStream &stream)
{
  TSWater::KindState *k = TSWater::kindState(kind);
  F32 values[4];
  for (F32 &value : values)
    value = stream.ReadFloat();
  char name[1024];
  size_t length = 0;
  for (;;) {
    const U8 c = stream.ReadByte();
    if (!stream.IsGood())
      return false;
    if (!c)
      break;
    if (length + 1 < sizeof(name))
      name[length++] = char(c);
  }
  name[length] = 0;
  k->color.set(values[0], values[1], values[2], values[3]);
  k->baseName = StringTable->insert(name);
  TSWater::loadFrames(kind);
  return true;
}

template <S32 Kind> bool saveWaterKind(KVG::FileStream &stream) { return saveWater(Kind, stream); }
template <S32 Kind> bool loadWaterKind(KVG::FileStream &stream, bool) { return loadWater(Kind, stream); }

struct Registration {
  Registration()
  {
    KVG::SaveSectionHandler handler;
    handler.save = saveGrids;
    handler.load = loadGrids;
    handler.finish = finishGrids;
    KVG::SetSaveSectionHandler(KVG::kSectionTerrainGrid, handler);
    KVG::SaveSectionHandler water;
    water.save = saveWaterKind<TSWater::Free>, water.load = loadWaterKind<TSWater::Free>;
    KVG::SetSaveSectionHandler(KVG::kSectionFreeWater, water);
    water.save = saveWaterKind<TSWater::Shallow>, water.load = loadWaterKind<TSWater::Shallow>;
    KVG::SetSaveSectionHandler(KVG::kSectionShallowWater, water);
    water.save = saveWaterKind<TSWater::Deep>, water.load = loadWaterKind<TSWater::Deep>;
    KVG::SetSaveSectionHandler(KVG::kSectionDeepWater, water);
    // A mission load measures its cliffs afresh.
    KVG::MissionLoadHooks missionLoad = KVG::GetMissionLoadHooks();
    missionLoad.resetCliffHeight = [] { gCliffMaxHeight = 0.0f; };
    KVG::SetMissionLoadHooks(missionLoad);
    bf2terr::gGridGameHooks.missionLoading = KVG::KVSaveManager::IsMissionLoading;
  }
} gRegistration;

} // namespace
