// Fuzz target over streamed Ogg Vorbis, read as the streaming source reads
// it: opened, described, decoded in pieces of the stream buffer's size with
// holes skipped, rewound by seeking to the first frame when it loops, and
// its clock asked.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vorbis/codec.h>

#include "audio/audioStreamSource.h"
#include "audio/oggVorbisFile.h"
#include "console/core/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"

namespace {
void discard(ConsoleLogEntry::Level, const char *) {}

// One piece: what fillBuffer asks the reader for.
U32 readPiece(OggVorbisFile &reader, U8 *area, U32 count)
{
  U32 done = 0;
  S32 section = 0;
  while (done < count) {
    const U32 want = count - done < 4096 ? count - done : 4096;
    const S32 got = reader.read(area + done, S32(want), &section);
    if (got == OV_HOLE)
      continue;
    if (got <= 0)
      break;
    if (U32(got) > want)
      __builtin_trap();
    done += U32(got);
  }
  return done;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    _StringTable::create();
    Con::addConsumer(discard);
    return true;
  }();
  (void)ready;
  static std::vector<U8> area(StreamPieceSize);

  MemStream stream(U32(size), const_cast<uint8_t *>(data), true, false);
  OggVorbisFile reader;
  if (reader.open(&stream) < 0)
    return 0;
  S32 rate = 0, channels = 0;
  const S64 samples = reader.pcmTotal();
  if (!reader.getInfo(&rate, &channels) || rate <= 0 || channels < 1 || channels > 2 || samples <= 0)
    return 0;
  // Twice through, as a looping sound plays, at most 64 pieces each.
  for (int pass = 0; pass < 2; pass++) {
    for (int piece = 0; piece < 64; piece++)
      if (readPiece(reader, area.data(), StreamPieceSize) < StreamPieceSize)
        break;
    reader.timeTell();
    reader.timeTotal();
    reader.seekPcm(0);
  }
  return 0;
}
