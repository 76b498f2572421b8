// Fuzz target over the zip volume reader: the central directory, the local
// headers and both member streams, fed from memory.
#include <cstddef>
#include <cstdint>

#include "console/core/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "core/zipVolume.h"

static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    _StringTable::create();
    Con::addConsumer(discard);
    return true;
  }();
  (void)ready;

  MemStream volume(static_cast<U32>(size), const_cast<uint8_t *>(data), true, false);
  ZipAggregate aggregate;
  if (!aggregate.openAggregate("fuzz.zip", &volume))
    return 0;

  U8 buffer[4096];
  for (const ZipAggregate::FileEntry &entry : aggregate) {
    ZipMemberOpen result;
    FilterStream *member =
        openZipMember(&volume, entry.fileOffset, entry.fileSize, entry.crc32, entry.pFileName, &result);
    if (!member)
      continue;
    // Front to back in uneven pieces, then a jump back and forward again.
    U32 left = member->getStreamSize();
    for (U32 piece = 1; left && member->read(left < piece ? left : piece, buffer); piece = piece * 3 % 4096 + 1)
      left -= left < piece ? left : piece;
    if (member->setPosition(member->getStreamSize() / 2))
      member->read(16, buffer);
    member->setPosition(0);
    member->read(1, buffer);
    member->detachStream();
    delete member;
  }
  return 0;
}
