// Fuzz target over the save manager's readers: built with KV_READ_PROGRESS
// the bytes are read as a profile progress file, otherwise as a saved game.
// The sections of other subsystems read as they write: an int and a string.
// The lowest bit of the length is the task section's load flag.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Saving/saveHooks.h"
#include "src/kvg/FileStream.h"

namespace {

void discard(ConsoleLogEntry::Level, const char *) {}

bool loadSection(KVG::FileStream &stream, bool)
{
  stream.ReadInt();
  stream.ReadString();
  return stream.IsGood();
}

// Count, then key and value pairs, then the marker of its position.
bool loadBadges(KVG::FileStream &stream, bool)
{
  S32 count = stream.ReadInt();
  for (S32 i = 0; i < count && stream.IsGood(); i++) {
    stream.ReadInt();
    stream.ReadInt();
  }
  S32 expected = stream.GetPosition();
  return stream.ReadInt() == expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    _StringTable::create();
    Con::init();
    Con::setBoolVariable("Con::logBufferEnabled", false);
    Con::addConsumer(discard);
    Sim::init();
    for (int i = 0; i < KVG::kSaveSectionCount; i++)
      KVG::SetSaveSectionHandler(KVG::SaveSection(i), KVG::SaveSectionHandler{nullptr, loadSection});
    KVG::SetBadgeDatabaseHandler(KVG::SaveSectionHandler{nullptr, loadBadges});
    return true;
  }();
  (void)ready;
  static const std::string path = "fuzzSave" + std::to_string(getpid()) + ".dat";

  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
#ifdef KV_READ_PROGRESS
  KVG::KVSaveManager::SetProfileProgressPath(path.c_str());
  KVG::KVSaveManager::LoadProfileFile();
#else
  if (KVG::KVSaveManager::StartLoad(path.c_str(), false, 0)) {
    KVG::KVSaveManager::LoadGame(size & 1);
    KVG::KVSaveManager::StopLoad();
  }
#endif
  std::remove(path.c_str());
  return 0;
}
