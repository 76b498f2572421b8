// The terrain's share of the mission lighting pass, on a height field alone:
// the vector-light routine (a sun's light and shadows walked across the
// 256 x 256 squares along its direction, wrapping at the block's edges) and
// the packing of the 512 x 512 light map's 16-bit texels.
#pragma once

#include "math/mColor.h"
#include "math/mPoint.h"
#include "platform/types.h"

#include <functional>
#include <vector>

namespace terrainLighting {

constexpr U32 BlockSquares = 256;
constexpr U32 LightMapSize = 512;
constexpr U32 TexelCount = LightMapSize * LightMapSize;

struct HeightField {
  const U16 *heights = nullptr; // 256 x 256 samples, index x + 256 y; metres x 32
  F32 squareSize = 8.0f;
  // The corner normal at square corner (x, y), both 0..255.
  std::function<Point3F(U32 x, U32 y)> cornerNormal;
};

struct VectorLightOptions {
  S32 generateLevel = 0;        // clamped to 0..4
  bool allowLexelSplits = false;
  // Squares whose lexels take the exact shadow-volume test (65,536 bits), or
  // null; litFraction gives a marked texel's lit part of its quad.
  const std::vector<bool> *shadowSquares = nullptr;
  std::function<F32(U32 texelX, U32 texelY)> litFraction;
};

// Adds one vector light (direction d normalised inside; nothing for a light
// straight up or down) into the 512 x 512 buffer, as the average of the
// texel's samples clamped to 0..1.
void applyVectorLight(const HeightField &field, const Point3F &direction, const ColorF &color, const ColorF &ambient,
                      const VectorLightOptions &options, ColorF *buffer);

// blue x 2048 + green x 64 + red x 2 + 1 of the sum clamped to 0..1, each
// channel as the integer part of value x 31 + 0.5.
U16 packTexel(const ColorF &vectorLight, const ColorF &staticLight);

} // namespace terrainLighting
