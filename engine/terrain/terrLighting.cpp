// The terrain light map: one directional light, the terrain's own shadows
// cast by one sweep along the sun's horizontal direction (the block wraps,
// so a first pass primes the shadow row with one full turn), smoothed
// normals, and the samples of each texel averaged.
#include <cmath>
#include <vector>

#include "console/core/console.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "terrain/terrData.h"
#include "terrain/terrGameData.h"

U16 packLightMapTexel(F32 red, F32 green, F32 blue, F32)
{
  auto channel = [](F32 c) { return U16(U32((c > 1.0f ? 1.0f : (c < 0.0f ? 0.0f : c)) * 31.0f)); };
  return U16(1 | channel(red) << 1 | channel(green) << 6 | channel(blue) << 11);
}

U16 *TerrainBlock::createLightMap()
{
  if (!mLightMap)
    mLightMap = new U16[512 * 512]();
  return mLightMap;
}

U16 TerrainBlock::lightMapTexelToTexture(U16 texel)
{
  return U16((texel & 0x07C1u) | ((texel >> 10) & 0x003Eu) | ((texel & 0x003Eu) << 10));
}

const U16 *TerrainBlock::getGreyLightMap()
{
  if (!mGreyLightMap) {
    mGreyLightMap = new U16[512 * 512];
    for (S32 i = 0; i < 512 * 512; ++i)
      mGreyLightMap[i] = 0x7BDF;
  }
  if (!mLightMapTexture && mLightMap && TextureManager::isCreated()) {
    GBitmap *bitmap = new GBitmap(512, 512, false, GBitmap::FormatRGB5551);
    U16 *bits = reinterpret_cast<U16 *>(bitmap->getWritableBits());
    for (S32 i = 0; i < 512 * 512; ++i)
      bits[i] = lightMapTexelToTexture(mLightMap[i]);
    mLightMapTexture = TextureHandle(nullptr, bitmap, TexKeepBitmap, false);
    if (!mLightMapTexture)
      delete bitmap;
  }
  return mGreyLightMap;
}

void TerrainBlock::releaseBlendedLightMap()
{
  delete[] mGreyLightMap;
  mGreyLightMap = nullptr;
  mLightMapTexture = TextureHandle(); // the texture manager owns the bitmap
}

void TerrainBlock::lightTerrain(const F32 *sunColor, const F32 *ambientColor, const F32 *sunDirection)
{
  if (!mFile || !mLightMap || (sunDirection[0] == 0.0f && sunDirection[1] == 0.0f))
    return;
  mLightMapTexture = TextureHandle(); // made again from the new texels
  S32 level = Con::getIntVariable("$pref::sceneLighting::terrainGenerateLevel", 0);
  level = level < 0 ? 0 : (level > 4 ? 4 : level);
  const S32 group = 1 << level;   // samples per texel side
  const S32 n = 512 * group;      // samples per block side
  const S32 perSquare = 2 * group; // samples per square side

  const bool majorY = std::fabs(sunDirection[1]) > std::fabs(sunDirection[0]);
  const F32 major = majorY ? sunDirection[1] : sunDirection[0];
  const F32 minor = majorY ? sunDirection[0] : sunDirection[1];
  const S32 first = major > 0.0f ? 0 : n - 1;
  const S32 step = major > 0.0f ? 1 : -1;
  const F32 shift = std::fabs(minor / major);
  const S32 neighbour = minor >= 0.0f ? -1 : 1;
  const F32 drop = (sunDirection[2] / std::fabs(major)) * (F32(mSquareSize) / F32(perSquare));
  const F32 inv = 1.0f / F32(perSquare);
  const F32 s = F32(mSquareSize);

  // Sample (row r along the major axis, column i along the minor one) to grid x, y in samples.
  auto toXY = [&](S32 r, S32 i, S32 &sx, S32 &sy) {
    sx = majorY ? i : r;
    sy = majorY ? r : i;
  };
  auto surface = [&](S32 r, S32 i) {
    S32 sx, sy;
    toXY(r, i, sx, sy);
    return getHeight(F32(sx) * inv * s, F32(sy) * inv * s);
  };

  // Corner weights of each sub-cell centre: corners (0,0), (1,0), (1,1), (0,1).
  std::vector<F32> weights(size_t(perSquare) * perSquare * 4);
  static const F32 corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (S32 v = 0; v < perSquare; ++v)
    for (S32 u = 0; u < perSquare; ++u)
      for (S32 c = 0; c < 4; ++c) {
        const F32 px = (F32(u) + 0.5f) * inv - corners[c][0], py = (F32(v) + 0.5f) * inv - corners[c][1];
        const F32 d = std::sqrt(px * px + py * py);
        weights[(size_t(v) * perSquare + u) * 4 + c] = 1.0f - (d < 1.0f ? d : 1.0f);
      }

  std::vector<F32> shadow(n), next(n);
  for (S32 i = 0; i < n; ++i)
    shadow[i] = surface(first, i);
  auto propagate = [&](S32 i) {
    return shadow[i] * (1.0f - shift) + shadow[(i + neighbour + n) % n] * shift + drop;
  };
  for (S32 k = 1, r = first + step; k < n; ++k, r += step) {
    for (S32 i = 0; i < n; ++i) {
      const F32 h = surface(r, i), p = propagate(i);
      next[i] = p > h ? p : h;
    }
    shadow.swap(next);
  }

  std::vector<F32> acc(512 * 3);
  const Point3F dir(sunDirection[0], sunDirection[1], sunDirection[2]);
  // The normals of the two grid rows (along the major axis) round the
  // samples, from the detail grid; recomputed when the sweep enters a row.
  std::vector<Point3F> normalRows[2] = {std::vector<Point3F>(257), std::vector<Point3F>(257)};
  S32 normalRow = -1;
  auto gridNormal = [&](S32 gx, S32 gy) {
    return TerrainGameData::getNormalFromDetailGrid(this, F32((gx & 255) * mSquareSize), F32((gy & 255) * mSquareSize),
                                                    true);
  };
  auto fillNormals = [&](S32 major) {
    for (S32 k = 0; k < 2; ++k)
      for (S32 m = 0; m <= 256; ++m)
        normalRows[k][size_t(m)] = majorY ? gridNormal(m, major + k) : gridNormal(major + k, m);
    normalRow = major;
  };
  for (S32 k = 0, r = first; k < n; ++k, r += step) {
    if (k % group == 0)
      std::fill(acc.begin(), acc.end(), 0.0f);
    for (S32 i = 0; i < n; ++i) {
      const F32 h = surface(r, i), p = propagate(i);
      F32 *a = &acc[size_t(i / group) * 3];
      if (p > h) {
        next[i] = p;
        for (S32 c = 0; c < 3; ++c)
          a[c] += ambientColor[c];
        continue;
      }
      next[i] = h;
      S32 sx, sy;
      toXY(r, i, sx, sy);
      const S32 gx = sx / perSquare, gy = sy / perSquare;
      const S32 u = sx % perSquare, v = sy % perSquare;
      const S32 major = majorY ? gy : gx, minor = majorY ? gx : gy;
      if (major != normalRow)
        fillNormals(major);
      // Corners (x, y), (x + 1, y), (x + 1, y + 1), (x, y + 1) of the square.
      auto at = [&](S32 dx, S32 dy) {
        return majorY ? normalRows[dy][size_t(minor + dx)] : normalRows[dx][size_t(minor + dy)];
      };
      const Point3F cn[4] = {at(0, 0), at(1, 0), at(1, 1), at(0, 1)};
      Point3F normal(0, 0, 0);
      for (S32 c = 0; c < 4; ++c)
        normal += cn[c] * weights[(size_t(v) * perSquare + u) * 4 + c];
      normal.normalize();
      const F32 d = mDot(normal, dir);
      for (S32 c = 0; c < 3; ++c)
        a[c] += d > 0.0f ? ambientColor[c] : ambientColor[c] + sunColor[c] * -d;
    }
    shadow.swap(next);
    if (k % group == group - 1) {
      const S32 row = r / group;
      const F32 samples = F32(group * group);
      for (S32 col = 0; col < 512; ++col) {
        const F32 *a = &acc[size_t(col) * 3];
        const U16 texel = packLightMapTexel(a[0] / samples, a[1] / samples, a[2] / samples, 1.0f);
        if (majorY)
          mLightMap[row * 512 + col] = texel;
        else
          mLightMap[col * 512 + row] = texel;
      }
    }
  }
}
