// kvinterior: compiles a brush map (".map") into an interior file (".dif").
//   kvinterior [--texture-size N] [--page N] in.map [level1.map ...] out.dif
// Each further map is the next detail level.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
  std::fprintf(stderr, "usage: kvinterior [--texture-size N] [--page N] in.map [level1.map ...] out.dif\n");
  // Exit status 2 marks a bad command line; failures to open, compile, write or read back return 1
  // from main.
  return 2;
}

// Drops normal console lines and sends the others to stderr, which leaves stdout to the closing
// statistics.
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
  // An option takes its value with ++i, so the value is not seen as a file name. As the last
  // argument it has no value, falls through to the '-' test and ends in usage.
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
  // At least one input and the output are needed. An option value that is not a number becomes 0
  // through atoi and is refused here too.
  if (files.size() < 2 || options.textureSize == 0 || options.lightMapPage < 16 || options.lightMapPage > 256)
    return usage();
  const char *output = files.back();
  files.pop_back();
  _StringTable::create();
  Con::addConsumer(printLine);
  std::unique_ptr<InteriorResource> res;
  // With a.map b.map out.dif, a.map creates res and b.map is added to it as level 1, so the order
  // of the arguments is the order of the levels.
  for (const char *file : files) {
    FileStream in;
    if (!in.open(file, File::Read)) {
      std::fprintf(stderr, "kvinterior: cannot open %s\n", file);
      return 1;
    }
    InteriorMapResource map;
    if (!map.read(in)) {
      std::fprintf(stderr, "kvinterior: %s is not a brush map this compiler reads\n", file);
      return 1;
    }
    std::string error;
    std::vector<InteriorDiagnostic> diagnostics;
    bool made;
    if (!res)
      made = (res = compileInterior(map, options, error, &diagnostics)) != nullptr;
    else
      made = addInteriorDetailLevel(*res, map, options, error, &diagnostics);
    // Printed before the result is tested, so a failed map still shows its diagnostics and a good
    // one its warnings.
    for (const auto &d : diagnostics)
      std::fprintf(stderr, "%s:%u: %s: %s\n", file, d.line, d.error ? "error" : "warning", d.text.c_str());
    if (!made) {
      std::fprintf(stderr, "kvinterior: %s: %s; no file written\n", file, error.c_str());
      return 1;
    }
  }
  FileStream out;
  // Opened only after every map has compiled: a map that fails leaves an earlier output file
  // untouched.
  if (!out.open(output, File::Write) || !res->write(out)) {
    std::fprintf(stderr, "kvinterior: cannot write %s\n", output);
    return 1;
  }
  out.close();
  // The file must read back.
  FileStream check;
  // A fresh resource, so the counts below come from the file and not from res.
  InteriorResource back;
  if (!check.open(output, File::Read) || !back.read(check)) {
    std::fprintf(stderr, "kvinterior: %s does not read back\n", output);
    return 1;
  }
  for (size_t level = 0; level < back.detailLevels.size(); level++) {
    const Interior &body = *back.detailLevels[level];
    if (level)
      std::printf("  detail level %zu (min_pixels %u): ", level, body.minPixels);
    else
      std::printf("%s: ", output);
    std::printf("%zu surfaces, %zu nodes, %zu zones, %zu portals, %zu hulls, %zu light maps\n", body.surfaces.size(),
                body.bspNodes.size(), body.zones.size(), body.portals.size(), body.convexHulls.size(),
                body.lightMaps.size());
  }
  return 0;
}
