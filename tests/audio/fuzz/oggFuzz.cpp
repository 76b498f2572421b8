// Fuzz target over the whole-file Ogg Vorbis decoding of the sound buffers.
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
  if (AudioBuffer::readOggWhole(stream, samples)) {
    // Whole 16-bit frames of one or two channels.
    if (samples.data.empty() || samples.data.size() % 2 != 0)
      __builtin_trap();
    volatile U8 last = samples.data.back();
    (void)last;
  }
  Con::clearLogBuffer();
  return 0;
}
