// Writes old-version copies of made shapes as seeds of the shape reader's
// fuzz target: oldShapeSeeds <made shapes folder> <seed folder>.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "oldShapeWriter.h"
#include "ts/tsShape.h"

int main(int argc, char **argv)
{
  if (argc != 3) {
    std::fprintf(stderr, "usage: oldShapeSeeds <made shapes folder> <seed folder>\n");
    return 2;
  }
  _StringTable::create();
  struct Seed {
    const char *shape;
    S32 version;
    bool skinsApart;
    const char *out;
  } seeds[] = {{"box/box.dts", 18, false, "box18.dts"},
               {"box/box.dts", 15, false, "box15.dts"},
               {"character/character.dts", 18, true, "character18.dts"}};
  for (const Seed &seed : seeds) {
    std::ifstream in(std::string(argv[1]) + "/" + seed.shape, std::ios::binary);
    std::vector<U8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MemStream source(U32(bytes.size()), bytes.data(), true, false);
    TSShape shape;
    if (!shape.read(source)) {
      std::fprintf(stderr, "oldShapeSeeds: cannot read %s\n", seed.shape);
      return 1;
    }
    std::vector<U8> out(1 << 20);
    MemStream sink(U32(out.size()), out.data());
    if (!tstest::OldShapeWriter(shape, sink, seed.version, 116, seed.skinsApart).write()) {
      std::fprintf(stderr, "oldShapeSeeds: cannot write %s\n", seed.out);
      return 1;
    }
    std::ofstream(std::string(argv[2]) + "/" + seed.out, std::ios::binary)
        .write(reinterpret_cast<const char *>(out.data()), long(sink.getPosition()));
  }
  return 0;
}
