// TerrainFile: the shared resource behind a terrain block, read from a ".ter"
// file. It holds a 256 x 256 grid of heights (u16, 1/32 world unit), the
// per-point material data and alpha maps, a nine-level tree of square
// records, a 64 x 64 map of 4 x 4 chunks, the flag map of level 1, two
// script texts, the zone list and the tile-variant probabilities.
//
// The ".ter" form, little-endian; W x H are the stored point grids (version 9:
// size + 1 per side; versions 4-8: size; before 4: 256):
//
//   u8 version (0-9; written as 9)
//   u8 sizeX, u8 sizeY            version >= 4; 0 means 256
//   u16 heights[H][W]
//   u8 materials[H][W]            bits 0-2 base material, bit 7 MaterialKeep
//   8 x (u8 length, chars)        material names; empty = unused slot
//   u8 alpha[H][W] per used slot  versions 0 and >= 2
//   u32 n, chars (texture script), u32 n, chars (heightfield script)   >= 3
//   zone list                     >= 6 (see zone.h)
//   u8 tileVariant[H][W]          >= 5
//   u16 cliffLevel[H][W]          >= 8
//   u8 tileProbabilities[8][5]    >= 7
//
// A version-9 file can only hold maps of 1-255 squares per side: such files
// are refused on load with size 0, and never written.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "platform/types.h"

class Stream;
class ZoneList;
struct Zone;

struct MaterialMapEntry {
  enum {
    MaterialEmpty = 0x08, // the square whose lower corner is this point is a hole
    MaterialKeep = 0x80,
  };
  U8 flags = 0;
  U8 index = 0;
};

struct TerrainSquare {
  enum {
    SquareSplit = 0x001, // cut along (0,0)-(1,1); clear: along (1,0)-(0,1)
    SquareEmpty = 0x002,
    SquareHasEmpty = 0x004,
    SquareMaterial0 = 0x008, // material k: SquareMaterial0 << k
    MaterialMask = 0x7f8,
  };
  U16 minHeight = 0;
  U16 maxHeight = 0;
  U16 heightDeviance = 0;
  U16 flags = 0;
  U8 tileVariant = 0; // level 0: 0-4
  Vector<Zone *> zoneList; // level 0: the zones holding this square
  U16 cliffLevel = 0;
  S32 waterKind = 0;
  U16 editorWord = 0;
  U8 editorByte = 0;
};

struct SquareChunk {
  U16 deviance0 = 0;
  U16 deviance1 = 0;
  U16 deviance2 = 0;
  U16 emptyMask = 0; // bit r * 4 + c: point (4cx + c, 4cy + r) is a hole
};

class TerrainFile : public ResourceInstance {
public:
  static constexpr S32 BlockSize = 256;
  static constexpr S32 BlockShift = 8;
  static constexpr S32 BlockMask = 255;
  static constexpr S32 PointCount = BlockSize * BlockSize;
  static constexpr S32 MaxLevel = 8;
  static constexpr S32 SquareCount = 87381; // 1 + 4 + ... + 65536
  static constexpr S32 ChunkSide = 64;
  static constexpr S32 MaterialSlots = 8;
  static constexpr S32 TileVariants = 5;
  static constexpr U8 FileVersion = 9;

  TerrainFile();
  ~TerrainFile() override;

  S32 sizeX = 256, sizeY = 256; // map size in squares
  U16 heightMap[PointCount] = {};
  U8 baseMaterialMap[PointCount] = {};
  TerrainSquare *squares = nullptr; // SquareCount, level 8 first
  TerrainSquare *gridMap[MaxLevel + 1] = {};
  SquareChunk chunkMap[ChunkSide * ChunkSide];
  U16 flagMap[128 * 128] = {};
  char *textureScript = nullptr;
  char *heightfieldScript = nullptr;
  MaterialMapEntry materialMap[PointCount];
  StringTableEntry materialNames[MaterialSlots] = {};
  U8 *materialAlphaMaps[MaterialSlots] = {};
  ZoneList *zones = nullptr;
  U8 tileProbabilities[MaterialSlots][TileVariants];

  static S32 pointIndex(S32 x, S32 y) { return (y & BlockMask) * BlockSize + (x & BlockMask); }
  U16 getHeight(S32 x, S32 y) const { return heightMap[pointIndex(x, y)]; }

  // The square of a level that holds grid point (x, y), both taken mod 256.
  TerrainSquare *findSquare(S32 level, S32 x, S32 y) const
  {
    x &= BlockMask;
    y &= BlockMask;
    return gridMap[level] + (y >> level) * (BlockSize >> level) + (x >> level);
  }
  // Slot k's alpha map, allocated zero-filled when missing.
  U8 *getMaterialAlphaMap(S32 k);

  void buildSquareTree();
  // Set by buildSquareTree: from then on a level-0 square is split when its
  // x and y are both even or both odd (nothing else writes that bit).
  bool squaresChessboard = false;
  void buildChunkInfo(S32 cx, S32 cy);
  // Material bits of the level-0 squares, the level-1 flags and the flag map.
  void buildMaterialBits();
  // Every chunk's empty mask and every square's SquareEmpty bit from the
  // points' MaterialEmpty flags (SquareHasEmpty left as it is).
  void buildEmptyMasks();

  // Writes version 9; false (with a console error) for a map size that a
  // version-9 file cannot hold, or when the stream fails. Forgets the names
  // of materials that have no weight anywhere.
  bool write(Stream &stream);
  // Writes the file through the resource manager's write opening.
  bool save(const char *fileName);

  void setTextureScript(const char *text);
  void setHeightfieldScript(const char *text);

private:
  void clearZoneLists();
};

// The ".ter" loader: a new TerrainFile, or null for a version above 9 (no
// message), a version-9 file with a size of 0, or a file that ends early
// (console error).
ResourceInstance *loadTerrainFile(Stream &stream);
