/*
 * Lights a terrain block from one directional light by walking lines of samples across it, from
 * the side where the light enters, with one running array of shadow heights. Each line moves that
 * array a step along the light, compares it with the ground and adds direct plus ambient colour,
 * or ambient alone, to the texel under each sample. The walk runs twice: first to find the shadow
 * that wraps in from the far edge, then to light. Packing to 16 bits is a separate step.
 */
#include "lightingSystem/terrainLighting.h"

#include <algorithm>
#include <cmath>

namespace terrainLighting {

namespace {

// Sums stay unclamped, so a texel may pass 1 while its samples add up; the averaging loop brings
// it back into range.
void addColor(ColorF &target, const ColorF &c, F32 scale = 1.0f)
{
  target.red += c.red * scale;
  target.green += c.green * scale;
  target.blue += c.blue * scale;
  target.alpha += c.alpha * scale;
}

F32 clamp01(F32 v) { return std::clamp(v, 0.0f, 1.0f); }

} // namespace

void applyVectorLight(const HeightField &field, const Point3F &direction, const ColorF &color, const ColorF &ambient,
                      const VectorLightOptions &options, ColorF *buffer)
{
  Point3F d = direction;
  const F32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length <= 0.0f)
    return;
  d = d * (1.0f / length);
  // A vertical light has no axis to walk along, and the divisions by dMajor below would be by
  // zero.
  if (d.x == 0.0f && d.y == 0.0f)
    return;
  // Level 0 gives 512 samples per axis, 2 per square edge and 1 per texel edge; level 4 gives
  // 8192, 32 and 16. Each level quadruples the work.
  const U32 level = U32(std::clamp(options.generateLevel, 0, 4));
  const U32 n = LightMapSize << level;   // samples per axis
  const U32 s = n / BlockSquares;         // samples per square edge
  const U32 perTexel = 1u << level;       // samples per texel edge

  const bool majorY = std::fabs(d.y) > std::fabs(d.x);
  const F32 dMajor = majorY ? d.y : d.x, dMinor = majorY ? d.x : d.y;
  const S32 step = dMajor > 0.0f ? 1 : -1;
  const U32 startSample = step > 0 ? 0 : n - 1;
  const U32 startTexel = step > 0 ? 0 : LightMapSize - 1;
  // Walking the faster axis keeps f within 0..1, so the ray's point one line back lies between two
  // neighbouring samples. With d.x = 2 d.y, both positive, r is 0.5 and o is -1: half of sample k,
  // half of k - 1.
  const F32 r = dMinor / std::fabs(dMajor);
  const F32 f = std::fabs(r);
  const S32 o = r >= 0.0f ? -1 : 1;
  // Height the ray gains per line. Squares of 8 at level 0 put samples 4 apart, so a light falling
  // as fast as it advances gives -4.
  const F32 dh = d.z / std::fabs(dMajor) * (field.squareSize / F32(s));

  auto height = [&](U32 x, U32 y) { return F32(field.heights[(x & 255) + 256 * (y & 255)]) * 0.03125f; };
  // Height and normal of sample (x, y) (in samples).
  auto sampleHeight = [&](U32 x, U32 y) {
    const U32 sx = x / s, sy = y / s;
    const F32 fx = F32(x % s) / F32(s), fy = F32(y % s) / F32(s);
    const F32 h00 = height(sx, sy), h10 = height(sx + 1, sy), h01 = height(sx, sy + 1), h11 = height(sx + 1, sy + 1);
    if (((sx + sy) & 1) == 0) {
      // split along (0,0)-(1,1)
      return fx >= fy ? h00 + (h10 - h00) * fx + (h11 - h10) * fy : h00 + (h11 - h01) * fx + (h01 - h00) * fy;
    }
    // split along (1,0)-(0,1)
    return fx + fy <= 1.0f ? h00 + (h10 - h00) * fx + (h01 - h00) * fy
                           : h11 + (h01 - h11) * (1.0f - fx) + (h10 - h11) * (1.0f - fy);
  };
  // Each corner's normal once: every sample round it takes it.
  std::vector<Point3F> corners(size_t(BlockSquares) * BlockSquares);
  for (U32 y = 0; y < BlockSquares; ++y)
    for (U32 x = 0; x < BlockSquares; ++x)
      corners[x + BlockSquares * y] = field.cornerNormal(x, y);
  // Blends the four corner normals by 1 - distance, cut at 0, so a sample exactly on a corner
  // takes that corner's normal alone.
  auto sampleNormal = [&](U32 x, U32 y) {
    const U32 sx = x / s, sy = y / s;
    const F32 fx = F32(x % s) / F32(s), fy = F32(y % s) / F32(s);
    Point3F sum(0, 0, 0);
    const F32 cx[4] = {0, 1, 0, 1}, cy[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
      const F32 dist = std::min(1.0f, std::sqrt((fx - cx[i]) * (fx - cx[i]) + (fy - cy[i]) * (fy - cy[i])));
      sum += corners[((sx + U32(cx[i])) & 255) + BlockSquares * ((sy + U32(cy[i])) & 255)] * (1.0f - dist);
    }
    const F32 len = std::sqrt(mDot(sum, sum));
    return len > 0.0f ? sum * (1.0f / len) : Point3F(0, 0, 1);
  };
  auto samplePos = [&](U32 line, U32 k, U32 *x, U32 *y) {
    const U32 major = U32(S32(startSample) + step * S32(line));
    *x = majorY ? k : major;
    *y = majorY ? major : k;
  };

  std::vector<F32> shadow(n), carried(n), heights(n);
  auto carry = [&] {
    // Adding n first keeps the index from going negative: k = 0 with o = -1 reads sample n - 1.
    for (U32 k = 0; k < n; ++k)
      carried[k] = (1.0f - f) * shadow[k] + f * shadow[U32(S32(k + n) + o) % n] + dh;
  };
  auto lineHeights = [&](U32 line) {
    for (U32 k = 0; k < n; ++k) {
      U32 x, y;
      samplePos(line, k, &x, &y);
      heights[k] = sampleHeight(x, y);
    }
  };
  // Pre-pass: the shadow the block casts across its far edge wraps round.
  lineHeights(0);
  shadow = heights;
  for (U32 line = 0; line < n; ++line) {
    lineHeights(line);
    carry();
    for (U32 k = 0; k < n; ++k)
      shadow[k] = std::max(heights[k], carried[k]);
  }

  std::vector<F32> fraction(LightMapSize, 1.0f);
  for (U32 line = 0; line < n; ++line) {
    lineHeights(line);
    carry();
    const U32 texelMajor = U32(S32(startTexel) + step * S32(line >> level));
    const bool firstOfRow = (line & (perTexel - 1)) == 0;
    for (U32 k = 0; k < n; ++k) {
      U32 x, y;
      samplePos(line, k, &x, &y);
      const U32 texelMinor = k >> level;
      const U32 tx = majorY ? texelMinor : texelMajor, ty = majorY ? texelMajor : texelMinor;
      ColorF &texel = buffer[tx + LightMapSize * ty];
      const Point3F normal = sampleNormal(x, y);
      // Decided at a texel's first sample and kept for its other samples, including those on later
      // lines, so litFraction runs at most once per texel.
      if (firstOfRow && (k & (perTexel - 1)) == 0) {
        fraction[texelMinor] = 1.0f;
        if (options.shadowSquares) {
          const U32 square = (tx / 2) + BlockSquares * (ty / 2);
          if (square < options.shadowSquares->size() && (*options.shadowSquares)[square]) {
            if (-mDot(normal, d) <= 0.0f)
              fraction[texelMinor] = 0.0f;
            else if (!options.allowLexelSplits && options.litFraction)
              fraction[texelMinor] = clamp01(options.litFraction(tx, ty));
          }
        }
      }
      // In shadow the carried height, not the ground, passes on to the next line, so a hill keeps
      // shading the lower ground behind it.
      if (carried[k] > heights[k]) {
        shadow[k] = carried[k];
        addColor(texel, ambient);
        continue;
      }
      shadow[k] = heights[k];
      const F32 c = -mDot(normal, d);
      if (c > 0.0f)
        addColor(texel, color, c * fraction[texelMinor]);
      addColor(texel, ambient);
    }
  }

  const F32 average = 1.0f / F32(perTexel * perTexel);
  for (U32 i = 0; i < TexelCount; ++i) {
    ColorF &t = buffer[i];
    t.set(clamp01(t.red * average), clamp01(t.green * average), clamp01(t.blue * average), clamp01(t.alpha * average));
  }
}

U16 packTexel(const ColorF &vectorLight, const ColorF &staticLight)
{
  // The two lights are summed before clamping, so 0.5 + 0.25 gives 23 (23.75 truncated), and full
  // channels pack to 65535.
  auto field = [](F32 a, F32 b) { return U32(clamp01(a + b) * 31.0f + 0.5f); };
  return U16(field(vectorLight.blue, staticLight.blue) * 2048 + field(vectorLight.green, staticLight.green) * 64 +
             field(vectorLight.red, staticLight.red) * 2 + 1);
}

} // namespace terrainLighting
