// Fuzz target over the profile file reader: the version, the wide-string
// name with its count from the file, the slots and the unlock flags. The
// bytes go to a file of this process first, as the reader opens files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "game/Profiles/playerProfile.h"
#include "game/Profiles/profileMan.h"
#include "game/Profiles/profileText.h"

static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static KVG::ProfileMan *manager = [] {
    _StringTable::create();
    Con::addConsumer(discard);
    return new KVG::ProfileMan;
  }();
  static const std::string path = "/tmp/kvfuzz_profile_" + std::to_string(getpid()) + ".pro";

  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  KVG::PlayerProfile record{KVG::KVWString()};
  manager->ReadProfileFile(&record, KVG::WideFromUTF8(path.c_str()));
  std::remove(path.c_str());
  return 0;
}
