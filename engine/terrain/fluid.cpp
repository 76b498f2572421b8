#include "terrain/fluid.h"

#include "platform/platformGL.h"

#include <cmath>

#include "math/mMathFn.h"

void Fluid::setInfo(const FluidInfo &info)
{
  mInfo = info;
  mWaveAmplitude = info.waveMagnitude * 0.25f;
  mInfo.opacity = info.opacity < 0.0f ? 0.0f : (info.opacity > 1.0f ? 1.0f : info.opacity);
  const F32 s = F32(info.squareSize > 0 ? info.squareSize : 8);
  const F32 limit = F32(info.worldSize) - s;
  auto corner = [&](F32 v) {
    F32 c = std::trunc(v / s + 0.5f);
    c = c < 0.0f ? 0.0f : c;
    return S32(c > limit ? limit : c);
  };
  mCornerX = corner(info.x);
  mCornerY = corner(info.y);
  S32 n = S32(std::trunc(info.width / s + 0.5f)), m = S32(std::trunc(info.height / s + 0.5f));
  mLargeBlocks = n > 128 || m > 128;
  const S32 step = mLargeBlocks ? 8 : 4;
  auto round = [&](S32 v) {
    v = (v + step - 1) / step * step;
    if (v < step)
      v = step;
    return v > 256 ? 256 : v;
  };
  mSquaresX = round(n);
  mSquaresY = round(m);
  mBlocksX = mSquaresX / step;
  mBlocksY = mSquaresY / step;
  buildMask();
}

void Fluid::setHeightMap(const U16 *heights)
{
  mHeights = heights;
  buildMask();
}

bool Fluid::isLiquidPoint(S32 i, S32 j) const
{
  if (i < 0 || j < 0 || i > mSquaresX || j > mSquaresY)
    return false;
  return mMask[U32(j * (mSquaresX + 1) + i)] != 0;
}

void Fluid::buildMask()
{
  const S32 w = mSquaresX + 1, h = mSquaresY + 1;
  mMask.setSize(U32(w * h));
  const S32 limit = S32(std::trunc((mWaveAmplitude * 0.5f + mInfo.surfaceHeight) * 32.0f));
  for (S32 j = 0; j < h; ++j)
    for (S32 i = 0; i < w; ++i) {
      const S32 height = mHeights ? mHeights[((mCornerY + j) & 255) * 256 + ((mCornerX + i) & 255)] : -1;
      mMask[U32(j * w + i)] = !mHeights || height < limit ? 1 : 0;
    }
  if (mInfo.removeWetEdges) {
    // Clear every liquid region that reaches the area's edge.
    Vector<S32> stack;
    auto seed = [&](S32 i, S32 j) {
      if (mMask[U32(j * w + i)]) {
        mMask[U32(j * w + i)] = 0;
        stack.push_back(j * w + i);
      }
    };
    for (S32 i = 0; i < w; ++i)
      seed(i, 0), seed(i, h - 1);
    for (S32 j = 0; j < h; ++j)
      seed(0, j), seed(w - 1, j);
    while (!stack.empty()) {
      const S32 p = stack.last();
      stack.pop_back();
      const S32 i = p % w, j = p / w;
      if (i > 0)
        seed(i - 1, j);
      if (i + 1 < w)
        seed(i + 1, j);
      if (j > 0)
        seed(i, j - 1);
      if (j + 1 < h)
        seed(i, j + 1);
    }
  }

  // The finest level: one bit per block, from the points it spans.
  const S32 step = mLargeBlocks ? 8 : 4;
  for (auto &level : mHasLiquid)
    for (U32 &row : level)
      row = 0;
  for (auto &level : mAllLiquid)
    for (U32 &row : level)
      row = 0;
  for (S32 by = 0; by < mBlocksY && by < BlockMask; ++by)
    for (S32 bx = 0; bx < mBlocksX && bx < BlockMask; ++bx) {
      bool any = false, all = true;
      for (S32 j = by * step; j <= (by + 1) * step; ++j)
        for (S32 i = bx * step; i <= (bx + 1) * step; ++i) {
          const bool liquid = isLiquidPoint(i, j);
          any = any || liquid;
          all = all && liquid;
        }
      if (any)
        mHasLiquid[Levels - 1][by] |= 1u << bx;
      if (all)
        mAllLiquid[Levels - 1][by] |= 1u << bx;
    }
  for (S32 level = Levels - 2; level >= 0; --level) {
    const S32 side = 1 << level;
    for (S32 y = 0; y < side; ++y)
      for (S32 x = 0; x < side; ++x) {
        bool any = false, all = true;
        for (S32 c = 0; c < 4; ++c) {
          const S32 cx = x * 2 + (c & 1), cy = y * 2 + (c >> 1);
          any = any || (mHasLiquid[level + 1][cy] >> cx & 1);
          all = all && (mAllLiquid[level + 1][cy] >> cx & 1);
        }
        if (any)
          mHasLiquid[level][y] |= 1u << x;
        if (all)
          mAllLiquid[level][y] |= 1u << x;
      }
  }
}

bool Fluid::nodeHasLiquid(S32 level, S32 x, S32 y) const
{
  return level >= 0 && level < Levels && x >= 0 && y >= 0 && x < (1 << level) && y < (1 << level) &&
         (mHasLiquid[level][y] >> x & 1);
}

bool Fluid::nodeAllLiquid(S32 level, S32 x, S32 y) const
{
  return level >= 0 && level < Levels && x >= 0 && y >= 0 && x < (1 << level) && y < (1 << level) &&
         (mAllLiquid[level][y] >> x & 1);
}

bool Fluid::isInWater(F32 x, F32 y) const
{
  const F32 s = F32(mInfo.squareSize > 0 ? mInfo.squareSize : 8);
  const S32 u = S32(std::trunc(8.0f * x / s - 8.0f * F32(mCornerX)));
  const S32 v = S32(std::trunc(8.0f * y / s - 8.0f * F32(mCornerY)));
  if ((u < 0 || u > 2047 || v < 0 || v > 2047) && !mTile)
    return false;
  const S32 k = mLargeBlocks ? 6 : 5;
  const S32 bx = (u & 2047) >> k, by = (v & 2047) >> k;
  if (bx >= BlockMask || by >= BlockMask)
    return false;
  return (mHasLiquid[Levels - 1][by] >> bx) & 1;
}

F32 Fluid::waveHeight(F32 x, F32 y, F32 t) const
{
  return (std::sin(x * 0.05f + t) + std::sin(t + y * 0.05f)) * mWaveAmplitude + mInfo.surfaceHeight;
}

F32 Fluid::clampToEye(F32 height, F32 d, F32 eyeZ, F32 waveAtEye, F32 b) const
{
  if (d >= 2.0f * b)
    return height;
  const bool eyeBelow = eyeZ <= waveAtEye;
  const F32 target = eyeBelow ? eyeZ + 0.25f : eyeZ - 0.25f;
  const bool farSide = eyeBelow ? height < target : height > target;
  if (!farSide)
    return height;
  if (d < b)
    return target;
  const F32 f = (2.0f * b - d) / b;
  return height * (1.0f - f) + target * f;
}

Point2F Fluid::flowOffset(F32 t) const
{
  if (mInfo.useDepthMask) {
    const F32 d = t * mInfo.flowRate, a = mInfo.flowAngle * M_PI_F / 180.0f;
    return Point2F(d * std::cos(a), d * std::sin(a));
  }
  return Point2F(t * 0.02f, std::cos(std::fmod(t * M_PI_F / 4.0f, 2.0f * M_PI_F)) * 0.03f);
}

F32 Fluid::morphFactor(F32 distance)
{
  if (distance < 75.0f)
    return 1.0f;
  if (distance > 150.0f)
    return 0.0f;
  return (150.0f - distance) * 0.013333334f;
}

namespace {

struct FluidVertex {
  F32 x, y, z;
  F32 u, v;
  U8 color[4];
  U8 fog[4];
  U8 specular[4];
};

// 5 x 5 patch, two triangles a quad with alternating diagonals:
// (0, 1, 6), (6, 5, 0), (2, 7, 6), (6, 1, 2), ... (counter-clockwise seen
// from above).
void patchIndices(U16 out[96])
{
  S32 n = 0;
  for (S32 j = 0; j < 4; ++j)
    for (S32 i = 0; i < 4; ++i) {
      const U16 a = U16(j * 5 + i), b = U16(a + 1), c = U16(a + 5), d = U16(a + 6);
      if (((i + j) & 1) == 0) {
        const U16 t[6] = {a, b, d, d, c, a};
        for (U16 x : t)
          out[n++] = x;
      } else {
        const U16 t[6] = {b, d, c, c, a, b};
        for (U16 x : t)
          out[n++] = x;
      }
    }
}

} // namespace

bool Fluid::render(const View &view)
{
  mDrawnBlocks = 0;
  const F32 t = view.time;
  const F32 S = F32(mInfo.squareSize);
  const S32 blockSquares = mLargeBlocks ? 8 : 4;
  const F32 b = mLargeBlocks ? 2.0f * S : S; // the eye clamp's block edge
  const F32 waveAtEye = waveHeight(view.eye.x, view.eye.y, t);
  const bool submerged = view.eye.z < waveAtEye && isInWater(view.eye.x, view.eye.y);
  const Point2F flow = flowOffset(t);
  Point3F sun = view.sunDirection;
  sun.normalize();

  static U16 indices[96];
  static bool indicesMade = false;
  if (!indicesMade) {
    patchIndices(indices);
    indicesMade = true;
  }
  Vector<FluidVertex> vertices;
  Vector<U16> all;
  for (S32 by = 0; by < mBlocksY && by < BlockMask; ++by)
    for (S32 bx = 0; bx < mBlocksX && bx < BlockMask; ++bx) {
      if (!nodeHasLiquid(Levels - 1, bx, by))
        continue;
      const F32 x0 = (F32(mCornerX) + F32(bx * blockSquares)) * S, y0 = (F32(mCornerY) + F32(by * blockSquares)) * S;
      const F32 edge = F32(blockSquares) * S;
      F32 corner[4];
      const Point2F corners[4] = {{x0, y0}, {x0 + edge, y0}, {x0, y0 + edge}, {x0 + edge, y0 + edge}};
      for (S32 c = 0; c < 4; ++c)
        corner[c] = morphFactor((Point3F(corners[c].x, corners[c].y, mInfo.surfaceHeight) - view.eye).len());
      const U16 base = U16(vertices.size());
      for (S32 j = 0; j < 5; ++j)
        for (S32 i = 0; i < 5; ++i) {
          const F32 x = x0 + edge * F32(i) / 4.0f, y = y0 + edge * F32(j) / 4.0f;
          // Morph toward the plane of the block's corners where the detail
          // is low.
          const F32 fi = F32(i) / 4.0f, fj = F32(j) / 4.0f;
          const F32 m = corner[0] * (1 - fi) * (1 - fj) + corner[1] * fi * (1 - fj) + corner[2] * (1 - fi) * fj +
                        corner[3] * fi * fj;
          const F32 flat = (waveHeight(x0, y0, t) * (1 - fi) + waveHeight(x0 + edge, y0, t) * fi) * (1 - fj) +
                           (waveHeight(x0, y0 + edge, t) * (1 - fi) + waveHeight(x0 + edge, y0 + edge, t) * fi) * fj;
          F32 h = m * waveHeight(x, y, t) + (1 - m) * flat;
          const F32 d = (Point3F(x, y, h) - view.eye).len();
          h = clampToEye(h, d, view.eye.z, waveAtEye, b);
          FluidVertex v;
          v.x = x - view.offsetX;
          v.y = y - view.offsetY;
          v.z = h;
          v.u = x / (S * 8.0f) + flow.x;
          v.v = y / (S * 8.0f) + flow.y;
          v.color[0] = v.color[1] = v.color[2] = 255;
          v.color[3] = U8(mInfo.opacity * 255.0f + 0.5f);
          const F32 fog = view.fogAmount ? view.fogAmount(view.fogData, d, mInfo.surfaceHeight - view.eye.z) : 0.0f;
          v.fog[0] = U8(view.fogColor.red * 255.0f);
          v.fog[1] = U8(view.fogColor.green * 255.0f);
          v.fog[2] = U8(view.fogColor.blue * 255.0f);
          v.fog[3] = U8(mClampF(fog, 0.0f, 1.0f) * 255.0f);
          // Specular: the half vector of the eye direction and the light.
          Point3F toEye = view.eye - Point3F(x, y, h);
          if (toEye.len() > 0.001f)
            toEye.normalize();
          Point3F half = toEye - sun;
          if (half.len() > 0.001f)
            half.normalize();
          const F32 shine = std::pow(half.z > 0.0f ? half.z : 0.0f, mInfo.specularPower) * (1.0f - fog);
          v.specular[0] = U8(mClampF(shine * mInfo.specularColor.red, 0, 1) * 255.0f);
          v.specular[1] = U8(mClampF(shine * mInfo.specularColor.green, 0, 1) * 255.0f);
          v.specular[2] = U8(mClampF(shine * mInfo.specularColor.blue, 0, 1) * 255.0f);
          v.specular[3] = 255;
          vertices.push_back(v);
        }
      for (U16 index : indices)
        all.push_back(U16(base + index));
      ++mDrawnBlocks;
      if (vertices.size() > 60000)
        break;
    }
  if (all.empty())
    return submerged;

  glDepthMask(GL_FALSE);
  glEnable(GL_CULL_FACE);
  glCullFace(submerged ? GL_FRONT : GL_BACK);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(FluidVertex), &vertices[0].x);
  const GLsizei count = GLsizei(all.size());
  if (mWireFrame) {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_COLOR_ARRAY);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_DEPTH_TEST);
    glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, all.address());
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 0, 1);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, all.address());
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnableClientState(GL_COLOR_ARRAY);
  }
  // Base surface.
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(FluidVertex), vertices[0].color);
  if (view.surfaceTexture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, view.surfaceTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(FluidVertex), &vertices[0].u);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, all.address());
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  // Specular, additive.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(FluidVertex), vertices[0].specular);
  glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, all.address());
  // Fog over it.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(FluidVertex), vertices[0].fog);
  glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, all.address());

  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  return submerged;
}
