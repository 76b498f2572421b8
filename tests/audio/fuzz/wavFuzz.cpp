// Fuzz target over the RIFF WAVE reader of the sound buffers, fed from memory.
#include <cstddef>
#include <cstdint>

#include "audio/audioBuffer.h"
#include "console/core/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"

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
  MemStream stream(U32(size), const_cast<uint8_t *>(data), true, false);
  AudioBuffer::Samples samples;
  if (AudioBuffer::readRiffWave(stream, samples)) {
    // Sample data that reads came from the input: never more than it had.
    if (samples.data.size() > size)
      __builtin_trap();
    volatile U8 last = samples.data.back();
    (void)last;
  }
  Con::clearLogBuffer();
  return 0;
}
