// Fuzz target over the chunk file reader: the bytes are loaded as a chunk
// file into the sim's chunk classes, and the tree it made is deleted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "console/sim/simChunk.h"
#include "core/chunkFile.h"
#include "core/memStream.h"
#include "core/resManager.h"

static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    Con::init();
    Con::setBoolVariable("Con::logBufferEnabled", false);
    Con::addConsumer(discard);
    ResManager::create();
    Sim::init();
    initChunkMappings();
    return true;
  }();
  (void)ready;

  std::string bytes(reinterpret_cast<const char *>(data), size);
  MemStream in(static_cast<U32>(bytes.size()), bytes.data(), true, false);
  ChunkFile file;
  if (file.load(in))
    if (SimObject *root = dynamic_cast<SimObject *>(file.getRoot()))
      root->deleteObject();
  return 0;
}
