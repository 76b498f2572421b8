// Loading 200 PNG files through the engine (FileStream and GBitmap::loadFile)
// against libpng used directly (stdio and png_read_image into a malloc'd
// buffer). The goal is the engine within 10% of libpng; compare the rows of
// one run, not times across runs.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/fileStream.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "platform/platformFile.h"

namespace {

constexpr U32 FileCount = 200;

// 200 files of 64 to 256 pixels a side, RGB and RGBA, with some structure
// for the compressor; written once per process into a folder of their own.
const std::vector<std::string> &files()
{
  static const std::vector<std::string> names = [] {
    _StringTable::create();
    const std::string dir = "bench_png_files";
    Platform::createPath((dir + "/").c_str());
    std::vector<std::string> out;
    for (U32 i = 0; i < FileCount; i++) {
      const U32 side = 64u << (i % 3);
      GBitmap bmp(side, side, false, i % 2 ? GBitmap::FormatRGBA32 : GBitmap::FormatRGB24);
      for (U32 b = 0; b < bmp.byteSize; b++)
        bmp.bits[b] = U8((b / 7) ^ (b * i) ^ (b >> 9));
      out.push_back(dir + "/image" + std::to_string(i) + ".png");
      FileStream stream;
      stream.open(out.back().c_str(), File::Write);
      bmp.writePNG(stream);
    }
    return out;
  }();
  return names;
}

void EngineLoad(benchmark::State &state)
{
  const std::vector<std::string> &names = files();
  for (auto _ : state) {
    for (const std::string &name : names) {
      GBitmap *bmp = GBitmap::loadFile(name.c_str());
      benchmark::DoNotOptimize(bmp);
      delete bmp;
    }
  }
}

void LibpngLoad(benchmark::State &state)
{
  const std::vector<std::string> &names = files();
  for (auto _ : state) {
    for (const std::string &name : names) {
      FILE *f = std::fopen(name.c_str(), "rb");
      png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      png_init_io(png, f);
      png_read_info(png, info);
      if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(png);
      png_read_update_info(png, info);
      const png_uint_32 h = png_get_image_height(png, info);
      const png_size_t rowBytes = png_get_rowbytes(png, info);
      png_bytep pixels = static_cast<png_bytep>(std::malloc(rowBytes * h));
      std::vector<png_bytep> rows(h);
      for (png_uint_32 y = 0; y < h; y++)
        rows[y] = pixels + y * rowBytes;
      png_read_image(png, rows.data());
      png_read_end(png, nullptr);
      png_destroy_read_struct(&png, &info, nullptr);
      std::fclose(f);
      benchmark::DoNotOptimize(pixels);
      std::free(pixels);
    }
  }
}

} // namespace

BENCHMARK(EngineLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpngLoad)->Unit(benchmark::kMillisecond);
