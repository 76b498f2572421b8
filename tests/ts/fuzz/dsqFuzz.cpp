// Fuzz target over the ".dsq" sequence import: each input is imported into
// a fresh copy of the made box; a shape that took the import is written and
// read back, one that refused it must be as it was.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "console/core/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "ts/tsShape.h"

static void discard(ConsoleLogEntry::Level, const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static std::vector<U8> box = [] {
    _StringTable::create();
    Con::addConsumer(discard);
    std::ifstream in(KV_SHAPES_DIR "/box/box.dts", std::ios::binary);
    return std::vector<U8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();

  MemStream source(U32(box.size()), box.data(), true, false);
  TSShape *shape = new TSShape;
  if (!shape->read(source))
    __builtin_trap(); // the made box always reads
  const S32 own = shape->sequences.size();
  MemStream stream(U32(size), const_cast<uint8_t *>(data), true, false);
  if (shape->importSequences(stream)) {
    std::vector<U8> out(box.size() + size * 4 + 4096);
    MemStream writer(U32(out.size()), out.data());
    if (shape->write(writer)) {
      MemStream again(writer.getPosition(), out.data(), true, false);
      TSShape copy;
      copy.read(again);
    }
  } else if (shape->sequences.size() != own) {
    __builtin_trap(); // a refused import leaves the shape as it was
  }
  delete shape;
  return 0;
}
