// kvshape: the shape maker. Reads a model through Assimp and writes a
// ".dts" shape (and, asked, its sequences as a sequence file).
//
//   kvshape model.gltf -o shape.dts [--sequences walk.dsq] [--no-sequences]
#include <cstdio>
#include <cstring>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "shapeBuilder.h"
#include "ts/tsShape.h"

static int usage()
{
  std::fprintf(stderr, "usage: kvshape <model> -o <shape.dts> [--sequences <file>] [--no-sequences]\n");
  return 2;
}

// Written beside the path and renamed over it only when whole: a refused or
// failed write leaves no file (and an older one as it was).
static bool writeFile(const char *path, bool (*writer)(const TSShape &, Stream &), const TSShape &shape)
{
  const std::string temp = std::string(path) + ".tmp";
  FileStream stream;
  if (!stream.open(temp.c_str(), File::Write)) {
    std::fprintf(stderr, "kvshape: cannot write %s\n", path);
    return false;
  }
  bool ok = writer(shape, stream);
  ok = stream.flush() && stream.getStatus() == Stream::Ok && ok;
  stream.close();
  if (ok && std::rename(temp.c_str(), path) != 0)
    ok = false;
  if (!ok) {
    std::remove(temp.c_str());
    std::fprintf(stderr, "kvshape: writing %s failed\n", path);
  }
  return ok;
}

// The shape code says why it refuses on the console: the errors go to stderr.
static void printErrors(ConsoleLogEntry::Level level, const char *line)
{
  if (level == ConsoleLogEntry::Error)
    std::fprintf(stderr, "kvshape: %s\n", line);
}

int main(int argc, char **argv)
{
  const char *input = nullptr, *output = nullptr, *sequences = nullptr;
  ShapeBuildOptions options;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
      output = argv[++i];
    else if (!std::strcmp(argv[i], "--sequences") && i + 1 < argc)
      sequences = argv[++i];
    else if (!std::strcmp(argv[i], "--no-sequences"))
      options.withSequences = false;
    else if (argv[i][0] == '-' || input)
      return usage();
    else
      input = argv[i];
  }
  if (!input || !output)
    return usage();

  Assimp::Importer importer;
  const aiScene *scene =
      importer.ReadFile(input, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_LimitBoneWeights);
  if (!scene || !scene->mRootNode) {
    std::fprintf(stderr, "kvshape: %s: %s\n", input, importer.GetErrorString());
    return 1;
  }

  _StringTable::create();
  Con::addConsumer(printErrors);
  std::string error;
  TSShape *shape = buildShape(scene, options, error);
  if (!shape) {
    std::fprintf(stderr, "kvshape: %s: %s\n", input, error.c_str());
    return 1;
  }
  bool ok = writeFile(output, [](const TSShape &s, Stream &st) { return s.write(st); }, *shape);
  if (ok && sequences)
    ok = writeFile(sequences, [](const TSShape &s, Stream &st) { return s.exportSequences(st); }, *shape);
  delete shape;
  return ok ? 0 : 1;
}
