// kvinterior: compiles a brush map (".map") into an interior file (".dif").
//   kvinterior [--texture-size N] [--page N] in.map out.dif
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "interior/interiorMapRes.h"
#include "interior/interiorRes.h"
#include "kvinterior/interiorCompiler.h"

namespace {

int usage()
{
  std::fprintf(stderr, "usage: kvinterior [--texture-size N] [--page N] in.map out.dif\n");
  return 2;
}

void printLine(ConsoleLogEntry::Level level, const char *line)
{
  if (level != ConsoleLogEntry::Normal)
    std::fprintf(stderr, "%s\n", line);
}

} // namespace

int main(int argc, char **argv)
{
  InteriorCompilerOptions options;
  std::vector<const char *> files;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--texture-size") && i + 1 < argc)
      options.textureSize = unsigned(std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--page") && i + 1 < argc)
      options.lightMapPage = unsigned(std::atoi(argv[++i]));
    else if (argv[i][0] == '-')
      return usage();
    else
      files.push_back(argv[i]);
  }
  if (files.size() != 2 || options.textureSize == 0 || options.lightMapPage < 16 || options.lightMapPage > 256)
    return usage();
  _StringTable::create();
  Con::addConsumer(printLine);
  FileStream in;
  if (!in.open(files[0], File::Read)) {
    std::fprintf(stderr, "kvinterior: cannot open %s\n", files[0]);
    return 1;
  }
  InteriorMapResource map;
  if (!map.read(in)) {
    std::fprintf(stderr, "kvinterior: %s is not a brush map this compiler reads\n", files[0]);
    return 1;
  }
  std::string error;
  std::vector<InteriorDiagnostic> diagnostics;
  auto res = compileInterior(map, options, error, &diagnostics);
  for (const auto &d : diagnostics)
    std::fprintf(stderr, "%s:%u: %s: %s\n", files[0], d.line, d.error ? "error" : "warning", d.text.c_str());
  if (!res) {
    std::fprintf(stderr, "kvinterior: %s: %s; no file written\n", files[0], error.c_str());
    return 1;
  }
  FileStream out;
  if (!out.open(files[1], File::Write) || !res->write(out)) {
    std::fprintf(stderr, "kvinterior: cannot write %s\n", files[1]);
    return 1;
  }
  out.close();
  // The file must read back.
  FileStream check;
  InteriorResource back;
  if (!check.open(files[1], File::Read) || !back.read(check)) {
    std::fprintf(stderr, "kvinterior: %s does not read back\n", files[1]);
    return 1;
  }
  const Interior &body = *back.detailLevels[0];
  std::printf("%s: %zu surfaces, %zu nodes, %zu zones, %zu portals, %zu hulls, %zu light maps\n", files[1],
              body.surfaces.size(), body.bspNodes.size(), body.zones.size(), body.portals.size(),
              body.convexHulls.size(), body.lightMaps.size());
  return 0;
}
