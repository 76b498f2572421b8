// Registers in and out: preview images, PNG and raw height files, the live
// terrain's heights and the hand-over of a register into it.
#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "editor/terraformer/terraformer.h"
#include "terrain/terrData.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

struct Rgb {
  U8 r, g, b;
};

// trunc((1 - t) a + t b + 0.5) per channel.
Rgb mix(Rgb a, Rgb b, F32 t) {
  // Adding 0.5 before the truncation rounds to nearest: halfway from 0 to 255 gives 128.
  auto one = [t](U8 x, U8 y) { return U8(std::clamp(S32((1.0f - t) * x + t * y + 0.5f), 0, 255)); };
  return {one(a.r, b.r), one(a.g, b.g), one(a.b, b.b)};
}

// The two-entry ramp at n: from a to b for n < 1, b from 1 on.
Rgb ramp(Rgb a, Rgb b, F32 n) { return n >= 1.0f ? b : mix(a, b, std::max(n, 0.0f)); }

void fillZero(Heightfield &reg) { reg.fill(0.0f); }

// Drops the fraction and clamps before the cast, because converting a float outside the range of
// U16 is undefined.
U16 clampHeight(F32 v) { return U16(std::clamp(std::trunc(v), 0.0f, 65535.0f)); }

} // namespace

// Takes the values as 0..1 without rescaling them to the register's range: 0.5 becomes 127, and
// anything below 0 or above 1 is clamped. The caller owns the returned image.
GBitmap *Terraformer::greyImage(const Heightfield &reg) const {
  const U32 n = reg.side();
  GBitmap *image = new GBitmap(n, n, false, GBitmap::FormatRGB24);
  for (U32 y = 0; y < n; ++y)
    for (U32 x = 0; x < n; ++x) {
      const F32 v = std::trunc(reg.at(S32(x), S32(y)) * 255.0f);
      const U8 grey = U8(std::clamp(v, 0.0f, 255.0f));
      U8 *p = image->getAddress(x, n - 1 - y);
      p[0] = p[1] = p[2] = grey;
    }
  return image;
}

// Colours heights relative to the register's own minimum and maximum, so the water level acts as a
// fraction of that range. Above it the colour runs from black to green with the height, below it
// from black to blue, reaching full blue at the water line. The caller owns the image.
GBitmap *Terraformer::scaledImage(const Heightfield &reg) const {
  const U32 n = reg.side();
  F32 min, max;
  getMinMax(reg, min, max);
  const F32 range = max - min;
  constexpr Rgb black{0, 0, 0}, land{20, 255, 20}, water{20, 20, 255}, white{255, 255, 255};
  GBitmap *image = new GBitmap(n, n, false, GBitmap::FormatRGB24);
  for (U32 y = 0; y < n; ++y)
    for (U32 x = 0; x < n; ++x) {
      // A register of one value is all at its minimum.
      const F32 v = range > 0.0f ? (reg.at(S32(x), S32(y)) - min) / range : 0.0f;
      // White remains where neither branch applies, for example at the lowest points when the
      // water level is 0; this also keeps the division by the water level away from 0.
      Rgb c = white;
      if (v > mWaterLevel)
        c = ramp(black, land, v);
      else if (mWaterLevel > 0.0f)
        c = ramp(black, water, v / mWaterLevel);
      U8 *p = image->getAddress(x, n - 1 - y);
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
  return image;
}

bool Terraformer::saveGreyscale(S32 reg, const char *path) {
  // The picture is the coloured one, relative to the register's own range, so absolute heights
  // cannot be read back from it.
  std::unique_ptr<GBitmap> image(scaledImage(getRegister(reg)));
  FileStream stream;
  if (!ResourceManager->openFileForWrite(stream, path))
    return false;
  const bool ok = image->writePNG(stream);
  return stream.finish(ok);
}

bool Terraformer::loadGreyscale(S32 reg, const char *path) {
  // The name is checked before anything is loaded, and the register is fetched only after a
  // successful load, so a failure leaves it unchanged.
  if (!ResManager::isConfinedFileName(path, "Terraformer"))
    return false;
  std::unique_ptr<GBitmap> image(dynamic_cast<GBitmap *>(ResourceManager->loadInstance(path)));
  if (!image)
    return false;
  Heightfield &r = getRegister(reg);
  const S32 n = S32(r.side()), w = S32(image->getWidth()), h = S32(image->getHeight());
  const bool colour = image->getBytesPerPixel() >= 3;
  for (S32 y = 0; y < n; ++y)
    for (S32 x = 0; x < n; ++x) {
      // Image rows run opposite to register rows. A 128 x 128 image in a 256 register fills
      // columns 0 to 127 of rows 128 to 255; the rest becomes 0.
      const S32 row = n - 1 - y;
      F32 v = 0.0f; // outside a smaller image
      if (x < w && row < h) {
        const U8 *p = image->getAddress(U32(x), U32(row));
        const U8 red = p[0], green = colour ? p[1] : p[0], blue = colour ? p[2] : p[0];
        // The three weights add up to 1/256, so white (255) gives about 0.996 and not 1. An image
        // with fewer than three bytes per pixel uses its first byte for all three channels.
        v = red * 0.0011679687f + green * 0.0022929688f + blue * 0.0004453125f;
      }
      r.at(x, y) = v;
    }
  return true;
}

// Writes two bytes per point, row 0 first and without a header, so a 256 register takes 131072
// bytes. Heights are stretched from the register's minimum and maximum to 0 and 32 times the side,
// 8192 for side 256; a flat register is written as zeros.
bool Terraformer::saveHeightField(S32 reg, const char *path) {
  const Heightfield &r = getRegister(reg);
  F32 min, max;
  getMinMax(r, min, max);
  const F32 range = max - min;
  const S32 n = S32(r.side());
  FileStream stream;
  if (!ResourceManager->openFileForWrite(stream, path))
    return false;
  bool ok = true;
  for (S32 y = 0; y < n && ok; ++y)
    for (S32 x = 0; x < n && ok; ++x) {
      // The shift counts in grid points here, loses its fraction in the sum and wraps at the
      // edges.
      const F32 v = r.at(S32(std::trunc(F32(x) + mShiftX)) & mMask, S32(std::trunc(F32(y) + mShiftY)) & mMask);
      const U16 value = range > 0.0f ? clampHeight((v - min) * F32(n) / range * 32.0f) : 0;
      // Splitting the value by hand puts the low byte first whatever the machine's byte order.
      const U8 bytes[2] = {U8(value & 0xff), U8(value >> 8)};
      ok = stream.write(2, bytes);
    }
  return stream.finish(ok);
}

bool Terraformer::terrainData(S32 reg, TerrainBlock *block) {
  Heightfield &r = getRegister(reg);
  // The copy below runs straight through both arrays, so the register must have the layout of the
  // 256 x 256 height map.
  if (mBlockSize != 256) {
    Con::errorf("Terraformer::terrainData - invalid blocksize.");
    fillZero(r);
    return false;
  }
  TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file) {
    Con::warnf("Terraformer::terrainData - TerrainBlock 'terrain' not found.");
    fillZero(r);
    return false;
  }
  // Stored heights are 32 times those in the register: 3200 becomes 100. setTerrain multiplies by
  // the same factor.
  for (S32 i = 0; i < TerrainFile::PointCount; ++i)
    r.data()[i] = F32(file->heightMap[i]) / 32.0f;
  return true;
}

bool Terraformer::terrainFile(S32 reg, const char *name) {
  Heightfield &r = getRegister(reg);
  if (mBlockSize != 256) {
    Con::errorf("Terraformer::terrainFile - invalid blocksize.");
    fillZero(r);
    return false;
  }
  // Only files inside the game and user data folders are read.
  ResourceObject *obj = ResManager::isConfinedFileName(name, "Terraformer") && name[0]
                            ? ResourceManager->load(name)
                            : nullptr;
  TerrainFile *file = obj ? dynamic_cast<TerrainFile *>(obj->mInstance) : nullptr;
  if (!file) {
    Con::errorf("Terraformer::terrainFile - invalid terrain file '%s'.", name);
    // The object may have loaded but be no terrain file; its lock must then be given back here as
    // well.
    fillZero(r);
    if (obj)
      ResourceManager->unlock(obj);
    return false;
  }
  for (S32 i = 0; i < TerrainFile::PointCount; ++i)
    r.data()[i] = F32(file->heightMap[i]) / 32.0f;
  // Only after the copy, since the heights belong to the locked resource.
  ResourceManager->unlock(obj);
  return true;
}

bool Terraformer::setTerrain(S32 reg, TerrainBlock *block) {
  // Tested before the register lookup, so a call without a terrain creates no register.
  TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file)
    return false;
  const Heightfield &r = getRegister(reg);
  F32 min, max;
  getMinMax(r, min, max);
  // Stretches the register onto mBaseHeight to mBaseHeight + mHeightRange. With 100 and 300 the
  // lowest point is stored as 3200 and the highest as 12800; a flat register lies at the base
  // height.
  const F32 k = max > min ? mHeightRange / (max - min) : 0.0f;
  // Dividing by the square size turns the shift into grid points: 16 with squares of 8 moves by 2.
  const F32 sx = mShiftX / block->getSquareSize(), sy = mShiftY / block->getSquareSize();
  // Row and column 256 fall on 0 again: row 0 comes last, column 0 from 256.
  for (S32 row = 256; row >= 0; --row)
    for (S32 col = 0; col <= 256; ++col) {
      // The mask also repeats a smaller register: one of side 128 covers the block twice each way.
      // The double visit to column 0 matters with a shift of -0.5 points: column 0 reads source
      // column 0, then column 256 overwrites it from source column 255.
      const F32 v = r.at(S32(std::trunc(F32(col) + sx)) & mMask, S32(std::trunc(F32(row) + sy)) & mMask);
      file->heightMap[(row & 255) * 256 + (col & 255)] = clampHeight(((v - min) * k + mBaseHeight) * 32.0f);
    }
  rebuildTerrainFile(block);
  return true;
}

// Uses the block without a null test, so the caller checks it first, as setTerrain does. Needed
// after direct writes to heightMap, which update nothing else.
void Terraformer::rebuildTerrainFile(TerrainBlock *block) {
  block->rebuildRegion(0, 0, 255, 255);
  block->updateGridMaterials(0, 0, 255, 255);
  block->buildEmptyMasks();
  block->packEmptySquares();
}
