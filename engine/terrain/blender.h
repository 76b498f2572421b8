// Blender: blends the terrain's material textures, the per-corner material
// weights, the tile variants and the light map into one 16-bit texture (with
// its mip chain) for a group of squares.
//
// Every material texture is an atlas of 4 x 4 transition tiles of
// 2^(T-2) texels at level 0 (T the terrain texture shift): tile b sits in
// block row b / 4, column b % 4, and is picked by the corner mask of its
// material on a square: bit 3 corner (x, y), bit 2 (x+1, y), bit 1 (x, y+1),
// bit 0 (x+1, y+1). A variant (".detail") texture is cut the same way;
// variant v (1-4) is its tile v - 1.
//
// Source texels are 32 bits: the bitmap's three colour bytes in order, then
// alpha (255 without one). Output texels: channels of 5 bits at bits 11-15
// (first colour byte), 6-10 and 1-5; bit 0 clear.
#pragma once

#include "platform/types.h"

class TerrainFile;

class Blender {
public:
  static constexpr S32 MaxLayers = 4;
  static constexpr S32 LightMapSize = 512;

  Blender(S32 numMaterials, S32 levels, U8 **alphaMaps, const TerrainFile *file);
  ~Blender();
  Blender(const Blender &) = delete;
  Blender &operator=(const Blender &) = delete;

  // Five mip levels of a material's 2^T-texel bitmap, 3 or 4 bytes a pixel.
  void addSourceTexture(S32 slot, const U8 *const *levels, S32 bytesPerPixel);
  // Five mip levels of its variant bitmap of the given width at level 0.
  void addVariantTexture(S32 slot, const U8 *const *levels, S32 bytesPerPixel, S32 width);
  // Fills the 2^T-texel output and its mip chain (output[0] level 0 down to
  // 1 x 1) for the 2^t x 2^t squares from (x, y); t is 2 to 6.
  void blend(S32 x, S32 y, S32 t, const U16 *lightMap, U16 *const *output);

  U8 getTileVariant(S32 x, S32 y) const { return mTileVariants[(x & 255) * 256 + (y & 255)]; }
  void setTileVariant(S32 x, S32 y, U8 value) { mTileVariants[(x & 255) * 256 + (y & 255)] = value; }
  const U8 *getTileVariantMap() const { return mTileVariants; }

  // (j * i + 32) / 63 for light level i (0-63) and colour byte j.
  static U8 scale(S32 light, S32 byte) { return smScale[light][byte]; }

private:
  static U8 smScale[64][256];
  static bool smScaleReady;

  U32 *tile(U32 *const *levels, S32 level, S32 slot, S32 index) const;
  void convert(U32 *const *targets, S32 slot, const U8 *const *levels, S32 bytesPerPixel, S32 width);
  void lightSquare(S32 sx, S32 sy, S32 n, const U16 *lightMap, U16 *out, S32 outSide);

  S32 mShift;        // T
  S32 mNumMaterials;
  S32 mLevels;
  const TerrainFile *mFile;
  U8 *mSourceAlloc = nullptr;
  U8 *mVariantAlloc = nullptr;
  U32 *mScratch = nullptr;
  U32 **mSource = nullptr;  // [level * numMaterials + slot]
  U32 **mVariant = nullptr;
  U8 **mAlphaMaps = nullptr;
  U8 *mTileVariants = nullptr;
};
