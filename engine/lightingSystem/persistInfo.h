// The light-map cache file (".ml"): one mission chunk, then one chunk per lit
// object (interiors: light maps and vertex colours; terrains: the 512 x 512
// light map). All integers are unsigned 32-bit little-endian.
//
// Readers never trust a count: every count is bounded by the bytes its
// section or the stream still holds, so a damaged file ends in a failed read.
#pragma once

#include "dgl/gBitmap.h"
#include "math/mColor.h"
#include "platform/types.h"

#include <memory>
#include <vector>

class Stream;

class PersistInfo {
public:
  static constexpr U32 smFileVersion = 17;
  static constexpr U32 TerrainLightMapSize = 512;
  static constexpr U32 TerrainTexelCount = TerrainLightMapSize * TerrainLightMapSize;

  // How chunks are read and written: "-raw" files keep their interior light
  // maps in the bitmap stream form instead of PNG; under vertex lighting the
  // interior light maps are skipped by their section size.
  struct Options {
    bool rawBitmaps = false;
    bool skipLightMaps = false;
  };

  struct PersistChunk {
    enum Type : U32 { MissionChunkType = 0, InteriorChunkType = 1, TerrainChunkType = 2 };
    explicit PersistChunk(U32 type) : mChunkType(type) {}
    virtual ~PersistChunk() = default;
    // The base reads and writes the CRC alone.
    virtual bool read(Stream &stream, const Options &options);
    virtual bool write(Stream &stream, const Options &options) const;

    U32 mChunkType;
    U32 mChunkCRC = 0;
  };

  struct MissionChunk : PersistChunk {
    MissionChunk() : PersistChunk(MissionChunkType) {}
  };

  struct InteriorChunk : PersistChunk {
    InteriorChunk() : PersistChunk(InteriorChunkType) {}
    bool read(Stream &stream, const Options &options) override;
    bool write(Stream &stream, const Options &options) const override;

    std::vector<U32> mDetailLightmapCount;   // per detail level
    std::vector<U32> mDetailLightmapIndices; // per stored light map
    std::vector<std::unique_ptr<GBitmap>> mLightmaps;
    bool mHasAlarmState = false;
    std::vector<U32> mDetailVertexCount;     // per detail level
    std::vector<ColorI> mVertexColorsNormal; // all levels one after another
    std::vector<ColorI> mVertexColorsAlarm;  // same size when mHasAlarmState
  };

  struct TerrainChunk : PersistChunk {
    TerrainChunk() : PersistChunk(TerrainChunkType) {}
    bool read(Stream &stream, const Options &options) override;
    bool write(Stream &stream, const Options &options) const override;

    // 16-bit texels: bits 15-11, 10-6, 5-1 three 5-bit fields, bit 0 set.
    std::unique_ptr<U16[]> mLightmap;
  };

  bool read(Stream &stream);
  bool write(Stream &stream) const;

  Options mOptions;
  std::vector<std::unique_ptr<PersistChunk>> mChunks;
};
