// Writes old-version copies of made shapes as seeds of the shape reader's
// fuzz target, and (with a third folder) sequence files of the box in the
// current and the frame-order form as seeds of the sequence import's:
// oldShapeSeeds <made shapes folder> <seed folder> [<sequence seed folder>].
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
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: oldShapeSeeds <made shapes folder> <seed folder> [<sequence seed folder>]\n");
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
    if (argc == 4 && seed.version == 18 && !seed.skinsApart)
      for (S32 version : {21, 16}) {
        std::vector<U8> dsq(1 << 16);
        MemStream file(U32(dsq.size()), dsq.data());
        if (!tstest::OldShapeWriter(shape, file, version, 0, false).writeSequenceFile()) {
          std::fprintf(stderr, "oldShapeSeeds: cannot write the version %d sequences\n", version);
          return 1;
        }
        std::ofstream(std::string(argv[3]) + "/box" + std::to_string(version) + ".dsq", std::ios::binary)
            .write(reinterpret_cast<const char *>(dsq.data()), long(file.getPosition()));
      }
  }
  return 0;
}
