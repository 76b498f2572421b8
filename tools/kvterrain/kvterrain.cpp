// kvterrain: the terrain maker. Writes a version-9 ".ter" file through the
// terrain writer from
//   - a 16-bit greyscale PNG height map (one pixel per grid point, so an
//     (n + 1) x (m + 1) image makes an n x m square map), or a height map
//     made from a seed (fractal value noise), and
//   - an 8-bit material-index PNG of the same size (grey or palette; each
//     pixel names a material slot 0-7), or materials chosen by height bands.
//
//   kvterrain [--heights h.png | --seed N] [--size N] [--scale H] [--base B]
//             [--roughness R] [--materials m.png] [--material name]... out.ter
//
// --scale: world height of full white (or the noise amplitude); --base: the
// height added everywhere; --size: squares a side of a seeded map (1-255).
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "terrain/terrFile.h"
#include "terrain/zone.h"

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned> pixels; // row by row
};

void usage()
{
  std::fprintf(stderr, "usage: kvterrain [--heights h.png | --seed N] [--size N] [--scale H] [--base B]\n"
                       "                 [--roughness R] [--materials m.png] [--material name]... out.ter\n");
}

// A greyscale or palette PNG of the given bit depth, pixel values raw.
bool readPng(const char *path, int depth, Image &image)
{
  FILE *fp = std::fopen(path, "rb");
  if (!fp) {
    std::fprintf(stderr, "kvterrain: cannot open %s\n", path);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    std::fprintf(stderr, "kvterrain: %s is not a readable PNG\n", path);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    return false;
  }
  png_init_io(png, fp);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  const int type = png_get_color_type(png, info);
  const int bits = png_get_bit_depth(png, info);
  const bool ok = bits == depth && (type == PNG_COLOR_TYPE_GRAY || (depth == 8 && type == PNG_COLOR_TYPE_PALETTE));
  if (ok) {
    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    png_bytepp rows = png_get_rows(png, info);
    image.pixels.resize(size_t(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        image.pixels[size_t(y) * image.width + x] =
            depth == 16 ? unsigned(rows[y][x * 2] << 8 | rows[y][x * 2 + 1]) : rows[y][x];
  } else {
    std::fprintf(stderr, "kvterrain: %s must be a %d-bit %s PNG\n", path, depth,
                 depth == 16 ? "greyscale" : "greyscale or palette");
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(fp);
  return ok;
}

// Value noise on a wrapping lattice, so that the map tiles like the terrain.
class FractalNoise {
public:
  explicit FractalNoise(unsigned seed) : mSeed(seed) {}
  // Sum of octaves in about -1..1 at grid point (x, y) of a 256 wrap.
  float at(int x, int y, float roughness) const
  {
    float sum = 0.0f, amplitude = 1.0f, total = 0.0f;
    for (int octave = 0; octave < 6; ++octave) {
      const int cell = 64 >> octave; // lattice spacing in points
      sum += amplitude * lattice(x, y, cell, octave);
      total += amplitude;
      amplitude *= roughness;
    }
    return sum / total;
  }

private:
  float value(int x, int y, int octave) const
  {
    unsigned h = mSeed * 0x9E3779B1u ^ unsigned(x) * 0x85EBCA77u ^ unsigned(y) * 0xC2B2AE3Du ^ unsigned(octave) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return float(h & 0xffff) / 32767.5f - 1.0f;
  }
  float lattice(int x, int y, int cell, int octave) const
  {
    const int cells = 256 / cell;
    const int cx = x / cell, cy = y / cell;
    float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    const int x0 = cx % cells, x1 = (cx + 1) % cells, y0 = cy % cells, y1 = (cy + 1) % cells;
    const float a = value(x0, y0, octave), b = value(x1, y0, octave);
    const float c = value(x0, y1, octave), d = value(x1, y1, octave);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
  }
  unsigned mSeed;
};

void discard(ConsoleLogEntry::Level level, const char *text)
{
  if (level != ConsoleLogEntry::Normal)
    std::fprintf(stderr, "%s\n", text);
}

U16 toUnits(float height)
{
  const float units = height * 32.0f;
  return U16(units < 0.0f ? 0.0f : (units > 65535.0f ? 65535.0f : units));
}

} // namespace

int main(int argc, char **argv)
{
  const char *heightsPath = nullptr, *materialsPath = nullptr, *out = nullptr;
  bool seeded = false;
  unsigned seed = 0;
  int size = 255;
  float scale = -1.0f, base = 0.0f, roughness = 0.5f;
  std::vector<std::string> materials;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--heights" && hasValue)
      heightsPath = argv[++i];
    else if (arg == "--seed" && hasValue)
      seeded = true, seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
    else if (arg == "--size" && hasValue)
      size = std::atoi(argv[++i]);
    else if (arg == "--scale" && hasValue)
      scale = float(std::atof(argv[++i]));
    else if (arg == "--base" && hasValue)
      base = float(std::atof(argv[++i]));
    else if (arg == "--roughness" && hasValue)
      roughness = float(std::atof(argv[++i]));
    else if (arg == "--materials" && hasValue)
      materialsPath = argv[++i];
    else if (arg == "--material" && hasValue)
      materials.push_back(argv[++i]);
    else if (arg.size() > 1 && arg[0] == '-') {
      usage();
      return 2;
    } else if (!out)
      out = argv[i];
    else {
      usage();
      return 2;
    }
  }
  if (!out || seeded == (heightsPath != nullptr) || materials.size() > 8) {
    usage();
    return 2;
  }
  if (materials.empty())
    materials.push_back("Default");

  _StringTable::create();
  Con::addConsumer(discard);

  TerrainFile *file = new TerrainFile;
  file->zones = new ZoneList;
  Image heights;
  if (heightsPath) {
    if (!readPng(heightsPath, 16, heights))
      return 1;
    if (heights.width < 2 || heights.width > 256 || heights.height < 2 || heights.height > 256) {
      std::fprintf(stderr, "kvterrain: a height map is 2 to 256 points a side (%dx%d given)\n", heights.width,
                   heights.height);
      return 1;
    }
    if (scale < 0.0f)
      scale = 2047.0f;
    file->sizeX = heights.width - 1;
    file->sizeY = heights.height - 1;
    for (int y = 0; y < heights.height; ++y)
      for (int x = 0; x < heights.width; ++x)
        file->heightMap[y * 256 + x] =
            toUnits(base + scale * float(heights.pixels[size_t(y) * heights.width + x]) / 65535.0f);
  } else {
    if (size < 1 || size > 255) {
      std::fprintf(stderr, "kvterrain: --size is 1 to 255\n");
      return 2;
    }
    if (scale < 0.0f)
      scale = 100.0f;
    file->sizeX = file->sizeY = size;
    FractalNoise noise(seed);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        file->heightMap[y * 256 + x] = toUnits(base + scale * noise.at(x, y, roughness));
  }

  const int count = int(materials.size());
  for (int k = 0; k < count; ++k) {
    file->materialNames[k] = StringTable->insert(materials[k].c_str());
    file->getMaterialAlphaMap(k);
  }
  if (materialsPath) {
    Image index;
    if (!readPng(materialsPath, 8, index))
      return 1;
    if (index.width != file->sizeX + 1 || index.height != file->sizeY + 1) {
      std::fprintf(stderr, "kvterrain: the material map must be %dx%d like the height map\n", file->sizeX + 1,
                   file->sizeY + 1);
      return 1;
    }
    for (int y = 0; y < index.height; ++y)
      for (int x = 0; x < index.width; ++x) {
        const unsigned slot = index.pixels[size_t(y) * index.width + x];
        if (int(slot) >= count) {
          std::fprintf(stderr, "kvterrain: material index %u at (%d, %d) names no --material\n", slot, x, y);
          return 1;
        }
        file->baseMaterialMap[y * 256 + x] = U8(slot);
        file->materialAlphaMaps[slot][y * 256 + x] = 255;
      }
  } else {
    // Bands of height, lowest material lowest.
    U16 lo = 65535, hi = 0;
    for (U16 h : file->heightMap)
      lo = std::min(lo, h), hi = std::max(hi, h);
    for (int p = 0; p < TerrainFile::PointCount; ++p) {
      const int slot = hi > lo ? std::min(count - 1, (file->heightMap[p] - lo) * count / (hi - lo + 1)) : 0;
      file->baseMaterialMap[p] = U8(slot);
      file->materialAlphaMaps[slot][p] = 255;
    }
  }

  file->buildSquareTree();
  FileStream stream;
  if (!stream.open(out, File::Write)) {
    std::fprintf(stderr, "kvterrain: cannot write %s\n", out);
    return 1;
  }
  const bool ok = file->write(stream);
  stream.close();
  delete file;
  if (!ok) {
    std::fprintf(stderr, "kvterrain: writing %s failed\n", out);
    return 1;
  }
  return 0;
}
