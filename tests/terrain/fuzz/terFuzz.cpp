// Fuzz target over the ".ter" reader: a file that loads is written again and
// the written bytes must load.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/core/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "terrain/terrFile.h"

static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    _StringTable::create();
    Con::addConsumer(discard);
    return true;
  }();
  (void)ready;

  MemStream in(static_cast<U32>(size), const_cast<uint8_t *>(data), true, false);
  TerrainFile *file = static_cast<TerrainFile *>(loadTerrainFile(in));
  if (!file)
    return 0;
  static std::vector<U8> buffer(1 << 20);
  MemStream out(U32(buffer.size()), buffer.data(), false, true);
  if (file->write(out)) {
    MemStream again(out.getPosition(), buffer.data(), true, false);
    ResourceInstance *reloaded = loadTerrainFile(again);
    if (!reloaded)
      std::abort(); // a file we wrote must load
    delete reloaded;
  }
  delete file;
  return 0;
}
