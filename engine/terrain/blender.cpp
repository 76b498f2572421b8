/*
 * Builds lit 16-bit terrain textures in software. Material textures are first cut into tiles and
 * stored per mip level as 32-bit texels. For a block of terrain squares, blend then picks a base
 * tile per square, lays further materials over it in a shared scratch tile, and has lightSquare
 * multiply that tile by the light map into the output. The smaller output mips are averaged from
 * the finished top level, so textures must be added before blending.
 */
#include "terrain/blender.h"

#include "platform/platform.h"
#include "terrain/terrFile.h"
#include "terrain/terrRender.h"

U8 Blender::smScale[64][256];
bool Blender::smScaleReady = false;

namespace {

// Rounds up to a 4096-byte boundary. The constructor allocates 4096 spare bytes so that the moved
// start still leaves enough room.
U8 *alignPage(U8 *p) { return reinterpret_cast<U8 *>((reinterpret_cast<uintptr_t>(p) + 4095) & ~uintptr_t(4095)); }

// Texels of all five levels of one material texture of 2^T texels a side.
S32 textureTexels(S32 shift, S32 levels)
{
  S32 total = 0;
  for (S32 l = 0; l < levels; ++l)
    total += (1 << (shift - l)) * (1 << (shift - l));
  return total;
}

} // namespace

Blender::Blender(S32 numMaterials, S32 levels, U8 **alphaMaps, const TerrainFile *file)
    : mShift(S32(getTerrainTextureShift())), mNumMaterials(numMaterials), mLevels(levels), mFile(file)
{
  // The table is shared by all blenders and filled by the first. It holds colour times light / 63,
  // rounded: light 32 on colour 200 gives 6432 / 63 = 102.
  if (!smScaleReady) {
    for (S32 i = 0; i < 64; ++i)
      for (S32 j = 0; j < 256; ++j)
        smScale[i][j] = U8((j * i + 32) / 63);
    smScaleReady = true;
  }
  // A texture is four tiles wide and four high, so a tile's side is a quarter of the texture's.
  const S32 tileSide = 1 << (mShift - 2);
  const S32 perTexture = textureTexels(mShift, levels);
  const size_t sourceBytes = size_t(tileSide * tileSide + numMaterials * perTexture) * 4;
  const size_t variantBytes = size_t(numMaterials * perTexture) * 4;
  // The memory is zeroed, so an overlay material whose texture was never added has alpha 0 and
  // leaves the layers beneath it unchanged.
  mSourceAlloc = new U8[sourceBytes + 4096]();
  mVariantAlloc = new U8[variantBytes + 4096]();
  // The scratch tile sits at the front of the source allocation, sized for the largest tile; the
  // material texels follow it.
  mScratch = reinterpret_cast<U32 *>(alignPage(mSourceAlloc));
  U32 *sourceStart = mScratch + tileSide * tileSide;
  U32 *variantStart = reinterpret_cast<U32 *>(alignPage(mVariantAlloc));
  mSource = new U32 *[levels * numMaterials];
  mVariant = new U32 *[levels * numMaterials];
  // One material's levels lie one after another, while the pointer tables are ordered by level
  // first, then material.
  for (S32 k = 0; k < numMaterials; ++k) {
    S32 offset = k * perTexture;
    for (S32 l = 0; l < levels; ++l) {
      mSource[l * numMaterials + k] = sourceStart + offset;
      mVariant[l * numMaterials + k] = variantStart + offset;
      offset += (1 << (mShift - l)) * (1 << (mShift - l));
    }
  }
  // Only the pointers are copied, so the caller's alpha maps must outlive the blender.
  mAlphaMaps = new U8 *[numMaterials];
  for (S32 k = 0; k < numMaterials; ++k)
    mAlphaMaps[k] = alphaMaps[k];
  mTileVariants = new U8[256 * 256];
  for (S32 y = 0; y < 256; ++y)
    for (S32 x = 0; x < 256; ++x)
      mTileVariants[x * 256 + y] = file ? file->findSquare(0, x, y)->tileVariant : 0;
}

// Frees the raw allocations, not the aligned pointers into them. The alpha maps and the terrain
// file are left to their owners.
Blender::~Blender()
{
  delete[] mSourceAlloc;
  delete[] mVariantAlloc;
  delete[] mSource;
  delete[] mVariant;
  delete[] mAlphaMaps;
  delete[] mTileVariants;
}

// Tiles of a level are stored back to back. With a shift of 8, level 1 tiles have side 32, so tile
// 3 starts 3072 texels in.
U32 *Blender::tile(U32 *const *levels, S32 level, S32 slot, S32 index) const
{
  const S32 side = (1 << (mShift - 2)) >> level;
  return levels[level * mNumMaterials + slot] + index * side * side;
}

// Reorders row-by-row images into consecutive tiles, left to right and then down. At width 256 and
// shift 8, tile 6 is column 2, row 1, read from texel (128, 64). An image narrower than one tile
// writes nothing.
void Blender::convert(U32 *const *targets, S32 slot, const U8 *const *levels, S32 bytesPerPixel, S32 width)
{
  if (slot < 0 || slot >= mNumMaterials)
    return;
  const S32 tilesPerSide = width >> (mShift - 2);
  const S32 tiles = tilesPerSide * tilesPerSide < 16 ? tilesPerSide * tilesPerSide : 16;
  for (S32 l = 0; l < mLevels; ++l) {
    const S32 side = (1 << (mShift - 2)) >> l;
    const S32 pitch = (width >> l) * bytesPerPixel;
    for (S32 b = 0; b < tiles; ++b) {
      U32 *out = tile(targets, l, slot, b);
      const S32 x0 = (b % tilesPerSide) * side, y0 = (b / tilesPerSide) * side;
      for (S32 ty = 0; ty < side; ++ty)
        for (S32 tx = 0; tx < side; ++tx) {
          const U8 *p = levels[l] + (y0 + ty) * pitch + (x0 + tx) * bytesPerPixel;
          // Three-byte texels count as opaque.
          const U32 alpha = bytesPerPixel == 4 ? p[3] : 255;
          *out++ = U32(p[0]) | U32(p[1]) << 8 | U32(p[2]) << 16 | alpha << 24;
        }
    }
  }
}

void Blender::addSourceTexture(S32 slot, const U8 *const *levels, S32 bytesPerPixel)
{
  convert(mSource, slot, levels, bytesPerPixel, 1 << mShift);
}

// Variants have their own buffer, from which blend uses tiles 0 to 3 only; a texture two tiles
// wide supplies all four.
void Blender::addVariantTexture(S32 slot, const U8 *const *levels, S32 bytesPerPixel, S32 width)
{
  if (width > (1 << mShift))
    width = 1 << mShift; // the buffer holds at most sixteen tiles
  convert(mVariant, slot, levels, bytesPerPixel, width);
}

// Lights one square of 2^n texels a side. The light map has two texels per square each way, so the
// square is done in quadrants, each interpolated between four neighbouring light texels. With n =
// 0 the single texel takes its light from the first one alone.
void Blender::lightSquare(S32 sx, S32 sy, S32 n, const U16 *lightMap, U16 *out, S32 outSide)
{
  const S32 texels = 1 << n;
  const S32 quarter = n > 0 ? texels / 2 : 1;
  const S32 shift = n > 0 ? n - 1 : 0;
  // Coordinates wrap at 512, so the last square blends into the light of the first.
  auto light = [&](S32 lx, S32 ly) { return lightMap[(ly & 511) * LightMapSize + (lx & 511)]; };
  for (S32 r = 0; r < (n > 0 ? 2 : 1); ++r)
    for (S32 c = 0; c < (n > 0 ? 2 : 1); ++c) {
      const S32 lx = 2 * sx + c, ly = 2 * sy + r;
      const U16 t00 = light(lx, ly), t10 = light(lx + 1, ly), t01 = light(lx, ly + 1), t11 = light(lx + 1, ly + 1);
      for (S32 ch = 0; ch < 3; ++ch) {
        const S32 bit = 1 + ch * 5; // light channel: red at bit 1, green 6, blue 11
        // Scaling by 2048 leaves room for both divisions by the quadrant side: at n = 6 they
        // divide by 32 twice, 1024 in all, without losing a fraction.
        const S32 a = ((t00 >> bit) & 31) * 2048, b = ((t10 >> bit) & 31) * 2048;
        const S32 cc = ((t01 >> bit) & 31) * 2048, d = ((t11 >> bit) & 31) * 2048;
        const S32 leftStep = (cc - a) >> shift, rightStep = (d - b) >> shift;
        const S32 outShift = 11 - ch * 5; // the first colour byte goes to bits 11-15
        for (S32 v = 0; v < quarter; ++v) {
          const S32 left = a + v * leftStep, right = b + v * rightStep;
          const S32 step = (right - left) >> shift;
          for (S32 u = 0; u < quarter; ++u) {
            const S32 level = ((left + u * step) >> 10) & 63;
            const S32 tx = c * quarter + u, ty = r * quarter + v;
            const U32 texel = mScratch[ty * texels + tx];
            // Doubling lets light brighten as well as darken. Light 16 becomes level 32, so colour
            // 200 gives 2 * 102 = 204; brighter results stop at 255.
            S32 lit = 2 * smScale[level][(texel >> (ch * 8)) & 255];
            if (lit > 255)
              lit = 255;
            U16 &o = out[ty * outSide + tx];
            // Replaces this channel's five bits only; bit 0 of the output texel keeps what the
            // buffer held.
            o = U16((o & ~(31 << outShift)) | ((lit >> 3) << outShift));
          }
        }
      }
    }
}

// Fills a texture of 2^mShift texels a side with 2^t by 2^t squares starting at (x, y), then its
// mips down to 1 x 1. The output array therefore needs mShift + 1 buffers. An unsupported t leaves
// them untouched.
void Blender::blend(S32 x, S32 y, S32 t, const U16 *lightMap, U16 *const *output)
{
  if (t < 2 || t > 6 || t - 2 >= mLevels)
    return;
  const S32 n = mShift - t;
  const S32 texels = 1 << n;
  // At this level a tile is exactly one square wide: with shift 8 and t = 3, eight squares of 32
  // texels use level 1.
  const S32 level = t - 2;
  const S32 side = 1 << mShift;
  const S32 squares = 1 << t;
  for (S32 j = 0; j < squares; ++j)
    for (S32 i = 0; i < squares; ++i) {
      const S32 sx = (x + i) & 255, sy = (y + j) & 255;
      const U16 flags = mFile->findSquare(0, sx, sy)->flags;
      S32 layers[MaxLayers];
      S32 count = 0;
      // The lowest material set in the flags becomes the opaque base and the rest go over it in
      // slot order, up to MaxLayers. A square with no material uses material 0.
      for (S32 k = 0; k < mNumMaterials && count < MaxLayers; ++k)
        if (flags & (TerrainSquare::SquareMaterial0 << k))
          layers[count++] = k;
      if (count == 0)
        layers[count++] = 0;
      const U8 variant = getTileVariant(sx, sy);
      // Variant 0 takes the ordinary texture's first tile; 1 to 4 take variant tiles 0 to 3, and 5
      // starts over at 0.
      const U32 *base = variant == 0 ? tile(mSource, level, layers[0], 0)
                                     : tile(mVariant, level, layers[0], (variant - 1) % 4);
      dMemcpy(mScratch, base, size_t(texels * texels) * 4);
      for (S32 l = 1; l < count; ++l) {
        const U8 *alpha = mAlphaMaps[layers[l]];
        // One bit per corner where the material is present, whatever its strength, selects one of
        // sixteen edge shapes: presence at both sy corners gives 8 + 4 = tile 12.
        S32 mask = 0;
        if (alpha) {
          mask |= alpha[TerrainFile::pointIndex(sx, sy)] ? 8 : 0;
          mask |= alpha[TerrainFile::pointIndex(sx + 1, sy)] ? 4 : 0;
          mask |= alpha[TerrainFile::pointIndex(sx, sy + 1)] ? 2 : 0;
          mask |= alpha[TerrainFile::pointIndex(sx + 1, sy + 1)] ? 1 : 0;
        }
        const U32 *src = tile(mSource, level, layers[l], mask);
        for (S32 p = 0; p < texels * texels; ++p) {
          // The tile's own alpha weighs the mix: 200 over 100 at alpha 51 gives (100 * 204 + 200 *
          // 51) / 255 = 120.
          const U32 s = src[p], a = s >> 24, d = mScratch[p];
          U32 result = 0;
          for (S32 byte = 0; byte < 4; ++byte) {
            const U32 sb = (s >> (byte * 8)) & 255, db = (d >> (byte * 8)) & 255;
            result |= ((db * (255 - a) + sb * a) / 255) << (byte * 8);
          }
          mScratch[p] = result;
        }
      }
      lightSquare(sx, sy, n, lightMap, output[0] + (j * texels) * side + i * texels, side);
    }
  for (S32 l = 1, s = side / 2; s >= 1; ++l, s /= 2) {
    const U16 *src = output[l - 1];
    U16 *dst = output[l];
    for (S32 py = 0; py < s; ++py)
      for (S32 px = 0; px < s; ++px) {
        const U16 t00 = src[(py * 2) * s * 2 + px * 2], t10 = src[(py * 2) * s * 2 + px * 2 + 1];
        const U16 t01 = src[(py * 2 + 1) * s * 2 + px * 2], t11 = src[(py * 2 + 1) * s * 2 + px * 2 + 1];
        U16 value = 0;
        for (S32 bit = 1; bit <= 11; bit += 5) {
          // Channels are summed apart so that no carry spills into a neighbour. The average rounds
          // down: 31, 31, 31 and 30 give 30.
          const S32 sum = ((t00 >> bit) & 31) + ((t10 >> bit) & 31) + ((t01 >> bit) & 31) + ((t11 >> bit) & 31);
          value |= U16((sum / 4) << bit);
        }
        dst[py * s + px] = value;
      }
  }
}
