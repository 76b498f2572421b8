// Fuzz target over the light-map cache file reader, in both bitmap forms and
// with the light maps skipped, fed from memory.
#include <cstddef>
#include <cstdint>

#include "console/core/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "lightingSystem/persistInfo.h"

namespace {
void discard(ConsoleLogEntry::Level, const char *) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    _StringTable::create();
    Con::addConsumer(discard);
    return true;
  }();
  (void)ready;
  if (size < 1)
    return 0;
  // The first byte picks the reading options.
  PersistInfo info;
  info.mOptions.rawBitmaps = (data[0] & 1) != 0;
  info.mOptions.skipLightMaps = (data[0] & 2) != 0;
  MemStream stream(U32(size - 1), const_cast<uint8_t *>(data + 1), true, false);
  info.read(stream);
  Con::clearLogBuffer();
  return 0;
}
