// Fuzz target over the ".map" reader: any text is parsed and its brushes built.
#include <cstddef>
#include <cstdint>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "interior/interiorMapRes.h"

static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    _StringTable::create();
    Con::addConsumer(discard);
    return true;
  }();
  (void)ready;
  InteriorMapResource map;
  map.readText(reinterpret_cast<const char *>(data), static_cast<U32>(size));
  for (const auto &name : map.textures)
    map.findTexture(name);
  return 0;
}
