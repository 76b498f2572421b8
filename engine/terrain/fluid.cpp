/*
 * Turns a rectangular liquid area into triangles and draws them in several blended passes. setInfo
 * and setHeightMap lead to buildMask, which compares the surface with the terrain and leaves a
 * mask of points and two pyramids of block bits. On each render, collectBlocks walks the pyramids
 * against the view planes, blockSamples gives a block 5 or 25 points by distance, and
 * buildGeometry writes vertices, indices and batches for drawBatches. Those pools are shared by
 * all Fluid objects and hold only the geometry built last, so building and drawing must stay
 * together.
 */
#include "terrain/fluid.h"

#include "platform/platformGL.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "console/core/console.h"
#include "math/mMathFn.h"

// Snaps the area to whole squares and blocks, then rebuilds the mask, which depends on the corner,
// size, wave amplitude and surface height set here. Adding 0.5 before truncating rounds to the
// nearest square: with squares of 8, x = 21 gives 3.125 and so corner 3.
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
  // Coarser blocks keep a side to 32 blocks at most: 128 / 4 for small areas, 256 / 8 for large
  // ones.
  mLargeBlocks = n > 128 || m > 128;
  const S32 step = mLargeBlocks ? 8 : 4;
  // Rounds up to whole blocks, with at least one and at most 256 squares: 130 squares in steps of
  // 8 become 136, or 17 blocks.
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
  // Only the pointer is kept, so the heights must outlive their use here, and later changes to
  // them show up only when the mask is rebuilt.
  mHeights = heights;
  buildMask();
}

bool Fluid::isLiquidPoint(S32 i, S32 j) const
{
  // Indices name grid points, not squares, so i = mSquaresX is still valid: there is one more
  // point than squares on each side.
  if (i < 0 || j < 0 || i > mSquaresX || j > mSquaresY)
    return false;
  return mMask[U32(j * (mSquaresX + 1) + i)] != 0;
}

void Fluid::buildMask()
{
  const S32 w = mSquaresX + 1, h = mSquaresY + 1;
  mMask.setSize(U32(w * h));
  // Terrain heights are compared in 1/32 units. With a wave amplitude of 1 and the surface at 50,
  // the limit is 50.5 * 32 = 1616, and points below it are liquid.
  const S32 limit = S32(std::trunc((mWaveAmplitude * 0.5f + mInfo.surfaceHeight) * 32.0f));
  for (S32 j = 0; j < h; ++j)
    for (S32 i = 0; i < w; ++i) {
      // Terrain indices wrap at 256. Without a height map, every point counts as liquid.
      const S32 height = mHeights ? mHeights[((mCornerY + j) & 255) * 256 + ((mCornerX + i) & 255)] : -1;
      mMask[U32(j * w + i)] = !mHeights || height < limit ? 1 : 0;
    }
  if (mInfo.removeWetEdges) {
    // Clear every liquid region that reaches the area's edge.
    Vector<S32> stack;
    // The point is cleared before it is pushed, so it can enter the stack only once and the fill
    // must end.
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
      // Undoes j * w + i to get the column and row back.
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
  // A block takes in the points on its far edges too, 5 x 5 for a step of 4, so neighbours share a
  // row of points. One liquid point sets the block's "has" bit; its "all" bit needs every point.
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
  // Runs from fine to coarse because each node is folded from its four children on the level
  // below, which must be complete.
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

// Positions outside the level's 2^level square answer false, so callers need not check the range
// first.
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

// Answers per block, not per point: a dry spot in a block with some liquid still counts as in
// water. Positions are in eighths of a square from the corner, so a shift of 5 gives blocks of 4
// squares and 6 gives blocks of 8. With squares of 8 and corner 10, x = 120 gives u = 120 - 80 =
// 40, which is block 1.
bool Fluid::isInWater(F32 x, F32 y) const
{
  const F32 s = F32(mInfo.squareSize > 0 ? mInfo.squareSize : 8);
  const S32 u = S32(std::trunc(8.0f * x / s - 8.0f * F32(mCornerX)));
  const S32 v = S32(std::trunc(8.0f * y / s - 8.0f * F32(mCornerY)));
  if ((u < 0 || u > 2047 || v < 0 || v > 2047) && !mTile)
    return false;
  const S32 k = mLargeBlocks ? 6 : 5;
  // Masking with 2047 wraps a tiled area every 256 squares.
  const S32 bx = (u & 2047) >> k, by = (v & 2047) >> k;
  // With 4-square blocks the index can reach 63, so it is checked before it selects a row.
  if (bx >= BlockMask || by >= BlockMask)
    return false;
  return (mHasLiquid[Levels - 1][by] >> bx) & 1;
}

// Two sines are added, so the height stays within twice the amplitude of the surface height.
F32 Fluid::waveHeight(F32 x, F32 y, F32 t) const
{
  return (std::sin(x * 0.05f + t) + std::sin(t + y * 0.05f)) * mWaveAmplitude + mInfo.surfaceHeight;
}

// Keeps the surface from cutting through the eye. A point near the eye that lies on the wrong side
// is moved 0.25 beyond it: above an eye that is under water, below one that is over it. The move
// is full for d under b and fades out by 2b, so at d = 1.5b the result is halfway between height
// and target.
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
  // With the depth mask on, the texture drifts steadily along the flow angle: rate 2 at 90 degrees
  // after t = 3 gives about (0, 6). Otherwise it creeps along x and sways by 0.03 in y with a
  // period of 8.
  if (mInfo.useDepthMask) {
    const F32 d = t * mInfo.flowRate, a = mInfo.flowAngle * M_PI_F / 180.0f;
    return Point2F(d * std::cos(a), d * std::sin(a));
  }
  return Point2F(t * 0.02f, std::cos(std::fmod(t * M_PI_F / 4.0f, 2.0f * M_PI_F)) * 0.03f);
}

// Gives 1 for full detail and 0 for the coarse quad, with a linear ramp between: at distance 120
// it is 30 / 75 = 0.4. The ends are exactly 1 and 0, which lets blockSamples compare with ==.
F32 Fluid::morphFactor(F32 distance)
{
  if (distance < 75.0f)
    return 1.0f;
  if (distance > 150.0f)
    return 0.0f;
  return (150.0f - distance) * 0.013333334f;
}

namespace {

// 5 x 5 patch, two triangles a quad with alternating diagonals:
// (0, 1, 6), (6, 5, 0), (2, 7, 6), (6, 1, 2), ... (counter-clockwise seen
// from above).
void patchIndices(U16 out[96])
{
  S32 n = 0;
  for (S32 j = 0; j < 4; ++j)
    for (S32 i = 0; i < 4; ++i) {
      const U16 a = U16(j * 5 + i), b = U16(a + 1), c = U16(a + 5), d = U16(a + 6);
      // Alternating the split puts diagonals on 0-6-12 and 4-8-12, the same lines as the coarse
      // quad's triangles, so a fully morphed patch folds where the quad does.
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

// The single quad: corners x0y0, x1y0, x0y1, x1y1, then the centre.
const U16 c_quadIndices[12] = {0, 1, 4, 1, 3, 4, 3, 2, 4, 2, 0, 4};

// The planes a point lies outside of.
U32 outsideCode(const Fluid::View &view, F32 x, F32 y, F32 z)
{
  // Bit p is set when the point lies behind plane p, so the codes of several corners can be
  // combined with & and |.
  U32 code = 0;
  for (S32 p = 0; p < view.planeCount; ++p) {
    const PlaneF &plane = view.planes[p];
    if (plane.x * x + plane.y * y + plane.z * z + plane.d < 0.0f)
      code |= 1u << p;
  }
  return code;
}

} // namespace

// Walks the block pyramid depth first and lists the visible blocks that hold liquid. Tests use the
// flat surface height and ignore the waves.
void Fluid::collectBlocks(const View &view, Vector<Block> &blocks) const
{
  blocks.clear();
  const F32 S = F32(mInfo.squareSize);
  const S32 blockSquares = mLargeBlocks ? 8 : 4;
  const F32 blockEdge = F32(blockSquares) * S;
  const F32 W = F32(mInfo.worldSize > 0 ? mInfo.worldSize : 2048);
  const F32 z = mInfo.surfaceHeight;
  struct Node {
    S32 level, x, y;
  };
  // A tiled area is tried in the 3 x 3 world copies around the eye's own; floor keeps the copy
  // number right for negative positions.
  const S32 tiles = mTile ? 1 : 0;
  const S32 eyeTileX = S32(std::floor(view.eye.x / W)), eyeTileY = S32(std::floor(view.eye.y / W));
  for (S32 ty = -tiles; ty <= tiles; ++ty)
    for (S32 tx = -tiles; tx <= tiles; ++tx) {
      const F32 offX = mTile ? F32(eyeTileX + tx) * W : 0.0f, offY = mTile ? F32(eyeTileY + ty) * W : 0.0f;
      const F32 baseX = F32(mCornerX) * S + offX, baseY = F32(mCornerY) * S + offY;
      // Each split pops one node and pushes four, a net gain of three per level, so this size is
      // enough.
      Node stack[4 * Levels + 4];
      S32 top = 0;
      stack[top++] = Node{0, 0, 0};
      while (top > 0) {
        const Node n = stack[--top];
        const S32 span = BlockMask >> n.level; // blocks a side
        // The pyramid covers a full square of blocks, so nodes starting past the area's own blocks
        // are dropped along with dry ones.
        if (n.x * span >= mBlocksX || n.y * span >= mBlocksY || !nodeHasLiquid(n.level, n.x, n.y))
          continue;
        const F32 x0 = baseX + F32(n.x * span) * blockEdge, y0 = baseY + F32(n.y * span) * blockEdge;
        const F32 x1 = x0 + F32(span) * blockEdge, y1 = y0 + F32(span) * blockEdge;
        const U32 codes[4] = {outsideCode(view, x0, y0, z), outsideCode(view, x1, y0, z),
                              outsideCode(view, x0, y1, z), outsideCode(view, x1, y1, z)};
        // A bit set in all four codes means that the whole node is outside that one plane.
        if (codes[0] & codes[1] & codes[2] & codes[3])
          continue;
        const bool crosses = (codes[0] | codes[1] | codes[2] | codes[3]) != 0;
        // Splitting goes on only where it can still drop something. A node fully inside the planes
        // and all liquid is emitted whole.
        if (n.level < Levels - 1 && (crosses || !nodeAllLiquid(n.level, n.x, n.y))) {
          // Pushed in reverse so that child 0 is handled first.
          for (S32 c = 3; c >= 0; --c)
            stack[top++] = Node{n.level + 1, n.x * 2 + (c & 1), n.y * 2 + (c >> 1)};
          continue;
        }
        for (S32 by = n.y * span; by < (n.y + 1) * span && by < mBlocksY; ++by)
          for (S32 bx = n.x * span; bx < (n.x + 1) * span && bx < mBlocksX; ++bx) {
            if (!nodeHasLiquid(Levels - 1, bx, by))
              continue;
            Block block;
            block.x = baseX + F32(bx) * blockEdge;
            block.y = baseY + F32(by) * blockEdge;
            block.edge = blockEdge;
            // The copy's offset is kept so that buildGeometry can bring depth coordinates back to
            // the untiled area.
            block.tileX = offX;
            block.tileY = offY;
            for (S32 c = 0; c < 4; ++c) {
              const Point3F corner(block.x + ((c & 1) ? blockEdge : 0.0f), block.y + ((c >> 1) ? blockEdge : 0.0f), z);
              // Depends on the corner alone, so blocks that share a corner also share its factor
              // and their common edge morphs alike.
              block.factor[c] = morphFactor((corner - view.eye).len());
            }
            blocks.push_back(block);
          }
      }
    }
}

// Fills out with 5 points for a far block or 25 for a near or morphing one, and returns that
// count, which buildGeometry uses to choose the index pattern. The caller must leave room for 25.
S32 Fluid::blockSamples(const View &view, const Block &block, Sample *out) const
{
  const F32 t = view.time;
  const F32 b = mLargeBlocks ? 2.0f * F32(mInfo.squareSize) : F32(mInfo.squareSize);
  const F32 waveAtEye = waveHeight(view.eye.x, view.eye.y, t);
  auto sample = [&](F32 x, F32 y) {
    Sample s;
    s.x = x, s.y = y;
    const F32 wave = waveHeight(x, y, t);
    s.h = clampToEye(wave, (Point3F(x, y, wave) - view.eye).len(), view.eye.z, waveAtEye, b);
    // Measured again because the clamp may have moved the point.
    const F32 d = (Point3F(x, y, s.h) - view.eye).len();
    // A point at the eye has no direction, so it takes the middle of the environment map and
    // avoids a division by zero.
    if (d < 0.001f) {
      s.u = s.v = 0.5f;
    } else {
      const F32 dz = std::fabs(s.h - view.eye.z) > 0.001f ? std::fabs(s.h - view.eye.z) : 0.001f;
      // Straight above or below the eye dz equals d, so k is 0 and the map's centre is used;
      // towards the horizon the offset nears the rim. For dx = 3 and dz = 4, d is 5, k is 1 / 25 =
      // 0.04 and u is 0.56.
      const F32 k = (d - dz) / (d * d);
      s.u = ((x - view.eye.x) * k + 1.0f) * 0.5f;
      s.v = ((view.eye.y - y) * k + 1.0f) * 0.5f;
    }
    return s;
  };
  const F32 *f = block.factor;
  if (f[0] == 0.0f && f[1] == 0.0f && f[2] == 0.0f && f[3] == 0.0f) {
    out[0] = sample(block.x, block.y);
    out[1] = sample(block.x + block.edge, block.y);
    out[2] = sample(block.x, block.y + block.edge);
    out[3] = sample(block.x + block.edge, block.y + block.edge);
    out[4] = sample(block.x + block.edge * 0.5f, block.y + block.edge * 0.5f);
    return 5;
  }
  // Row by row, the order patchIndices counts on.
  for (S32 j = 0; j < 5; ++j)
    for (S32 i = 0; i < 5; ++i)
      out[j * 5 + i] = sample(block.x + block.edge * F32(i) * 0.25f, block.y + block.edge * F32(j) * 0.25f);
  if (f[0] == 1.0f && f[1] == 1.0f && f[2] == 1.0f && f[3] == 1.0f)
    return 25;
  // Morph toward the coarse quad: edge vertices between their corners by the
  // factors along the edge, inner vertices by the smallest factor toward the
  // coarse surface (corners and centre).
  Sample own[25];
  for (S32 k = 0; k < 25; ++k)
    own[k] = out[k];
  auto blend = [](Sample &s, F32 m, F32 h, F32 u, F32 v) {
    s.h = m * s.h + (1.0f - m) * h;
    s.u = m * s.u + (1.0f - m) * u;
    s.v = m * s.v + (1.0f - m) * v;
  };
  // Each edge lists its two corners, its first vertex and the step along it: {1, 3, 4, 5} runs
  // through vertices 4, 9, 14, 19 and 24.
  struct Edge {
    S32 a, b; // corner indices into the factors
    S32 first, step;
  } edges[4] = {{0, 1, 0, 1}, {2, 3, 20, 1}, {0, 2, 0, 5}, {1, 3, 4, 5}};
  for (const Edge &e : edges) {
    const Sample &A = own[e.first], &B = own[e.first + 4 * e.step];
    for (S32 k = 1; k <= 3; ++k) {
      const F32 w = F32(k) * 0.25f;
      // Only the edge's own two factors count, so the neighbour gets the same values and no crack
      // opens. Factors 1 and 0.6 give 0.8 in the middle; where both are 0, the vertices land on
      // the straight edge of a neighbouring coarse quad.
      const F32 m = f[e.a] + (f[e.b] - f[e.a]) * w;
      blend(out[e.first + k * e.step], m, A.h + (B.h - A.h) * w, A.u + (B.u - A.u) * w, A.v + (B.v - A.v) * w);
    }
  }
  const F32 tMin = std::min(std::min(f[0], f[1]), std::min(f[2], f[3]));
  const Sample &centre = own[12];
  for (S32 j = 1; j <= 3; ++j)
    for (S32 i = 1; i <= 3; ++i) {
      // The centre is a vertex of the coarse quad as well, so it has nowhere to move.
      if (i == 2 && j == 2)
        continue;
      // The mean of the two coarse points it lies between: the centre and
      // the corner (diagonals) or the edge midpoint of the coarse quad.
      const S32 ci = i < 2 ? 0 : 4, cj = j < 2 ? 0 : 4;
      Sample toward;
      if (i != 2 && j != 2) {
        toward = own[cj * 5 + ci];
      } else {
        // For i = 2, j = 1 these are vertices 0 and 4, whose mean is the midpoint of the low edge.
        const Sample &p = own[(j == 2 ? 0 : cj) * 5 + (i == 2 ? 0 : ci)];
        const Sample &q = own[(j == 2 ? 4 : cj) * 5 + (i == 2 ? 4 : ci)];
        toward.h = (p.h + q.h) * 0.5f, toward.u = (p.u + q.u) * 0.5f, toward.v = (p.v + q.v) * 0.5f;
      }
      blend(out[j * 5 + i], tMin, (toward.h + centre.h) * 0.5f, (toward.u + centre.u) * 0.5f,
            (toward.v + centre.v) * 0.5f);
    }
  return 25;
}

namespace {
Vector<Fluid::Vertex> gVertices;
Vector<U16> gIndices;
Vector<Fluid::Batch> gBatches;
} // namespace

const Vector<Fluid::Vertex> &Fluid::poolVertices() { return gVertices; }
const Vector<U16> &Fluid::poolIndices() { return gIndices; }
const Vector<Fluid::Batch> &Fluid::poolBatches() { return gBatches; }

// Refills the shared pools for one view, replacing what any fluid built before, and counts the
// blocks drawn. Blocks still morphing appear only in mDrawnBlocks, not in the full or quad counts.
void Fluid::buildGeometry(const View &view)
{
  mDrawnBlocks = mFullBlocks = mQuadBlocks = 0;
  const F32 S = F32(mInfo.squareSize);
  const Point2F flow = flowOffset(view.time);
  Point3F sun = view.sunDirection;
  // A zero vector cannot be normalized, so a slanting default light takes its place.
  if (sun.lenSquared() < 1e-12f)
    sun.set(0.5f, 0.5f, -0.5f);
  sun.normalize();

  static U16 patch[96];
  static bool indicesMade = false;
  if (!indicesMade) {
    patchIndices(patch);
    indicesMade = true;
  }
  static Vector<Block> blocks;
  gVertices.clear();
  gIndices.clear();
  gBatches.clear();
  collectBlocks(view, blocks);

  const F32 envAlpha = mClampF(mInfo.envMapIntensity, 0.0f, 1.0f);
  // Without a depth area the scales are 0, which avoids dividing by zero; the depth pass is then
  // off in render.
  const F32 depthU = view.depthWidth > 0.0f ? 1.0f / view.depthWidth : 0.0f;
  const F32 depthV = view.depthHeight > 0.0f ? 1.0f / view.depthHeight : 0.0f;
  const F32 halfTexel = view.depthTexels > 0 ? 0.5f / F32(view.depthTexels) : 0.0f;
  for (const Block &block : blocks) {
    Sample samples[25];
    const S32 count = blockSamples(view, block, samples);
    // A new batch when this block's vertices would pass what 16-bit indices
    // reach from the batch's first vertex.
    if (gBatches.empty() || gBatches.last().vertexCount + U32(count) > BatchVertices)
      gBatches.push_back(Batch{U32(gVertices.size()), 0, U32(gIndices.size()), 0});
    Batch &batch = gBatches.last();
    // Indices count from the batch's first vertex, not from the start of the pool; drawBatches
    // sets its array pointers to match.
    const U16 base = U16(batch.vertexCount);
    for (S32 k = 0; k < count; ++k) {
      const Sample &s = samples[k];
      const F32 d = (Point3F(s.x, s.y, s.h) - view.eye).len();
      Vertex v;
      v.x = s.x - view.offsetX;
      v.y = s.y - view.offsetY;
      v.z = s.h;
      // The texture repeats every 8 squares and follows world positions, not the shifted ones in
      // v.x and v.y, so a change of view offset does not slide it.
      v.u = s.x / (S * 8.0f) + flow.x;
      v.v = s.y / (S * 8.0f) + flow.y;
      v.eu = s.u;
      v.ev = s.v;
      // Depth texels sample the terrain at their low corners: half a texel on.
      v.du = (s.x - block.tileX - view.depthX) * depthU + halfTexel;
      v.dv = (s.y - block.tileY - view.depthY) * depthV + halfTexel;
      const F32 fog = view.fogAmount ? mClampF(view.fogAmount(view.fogData, d, mInfo.surfaceHeight - view.eye.z), 0, 1)
                                     : 0.0f;
      v.color[0] = v.color[1] = v.color[2] = 255;
      v.color[3] = U8(mInfo.opacity * 255.0f + 0.5f);
      v.env[0] = v.env[1] = v.env[2] = 255;
      // Reflections fade with fog: an intensity of 0.5 under fog 0.2 leaves 0.4, stored as 102.
      v.env[3] = U8(envAlpha * (1.0f - fog) * 255.0f + 0.5f);
      v.fog[0] = U8(view.fogColor.red * 255.0f);
      v.fog[1] = U8(view.fogColor.green * 255.0f);
      v.fog[2] = U8(view.fogColor.blue * 255.0f);
      v.fog[3] = U8(fog * 255.0f);
      // Specular: the half vector of the eye direction and the light.
      Point3F toEye = view.eye - Point3F(s.x, s.y, s.h);
      if (toEye.len() > 0.001f)
        toEye.normalize();
      // The sun vector points the way the light travels, so it is subtracted to face the light.
      Point3F half = toEye - sun;
      if (half.len() > 0.001f)
        half.normalize();
      // The surface normal is taken as straight up, so half.z alone is the cosine and wave slopes
      // do not affect the highlight.
      const F32 shine = std::pow(half.z > 0.0f ? half.z : 0.0f, mInfo.specularPower) * (1.0f - fog);
      v.specular[0] = U8(mClampF(shine * mInfo.specularColor.red, 0, 1) * 255.0f);
      v.specular[1] = U8(mClampF(shine * mInfo.specularColor.green, 0, 1) * 255.0f);
      v.specular[2] = U8(mClampF(shine * mInfo.specularColor.blue, 0, 1) * 255.0f);
      v.specular[3] = 255;
      gVertices.push_back(v);
    }
    batch.vertexCount += U32(count);
    // The sample count tells the two shapes apart: 4 triangles need 12 indices, 32 need 96.
    if (count == 5) {
      for (U16 index : c_quadIndices)
        gIndices.push_back(U16(base + index));
      batch.indexCount += 12;
      ++mQuadBlocks;
    } else {
      for (U16 index : patch)
        gIndices.push_back(U16(base + index));
      batch.indexCount += 96;
      if (block.factor[0] == 1.0f && block.factor[1] == 1.0f && block.factor[2] == 1.0f && block.factor[3] == 1.0f)
        ++mFullBlocks;
    }
    ++mDrawnBlocks;
  }
}

namespace {

// OpenGL keeps two selectors: the first directs texture binding and environment calls, the second
// texture coordinate arrays. Both must move together.
void setUnit(S32 unit)
{
  glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
  glClientActiveTextureARB(GLenum(GL_TEXTURE0_ARB + unit));
}

// Where a pass takes its arrays from, as offsets into a vertex (-1: none).
struct PassArrays {
  S32 color;
  S32 coords = -1;      // unit 0
  S32 depthCoords = -1; // unit 1
};

// Draws every batch with the pass's arrays.
void drawBatches(const PassArrays &arrays)
{
  const Vector<Fluid::Vertex> &vertices = Fluid::poolVertices();
  const Vector<U16> &indices = Fluid::poolIndices();
  for (const Fluid::Batch &batch : Fluid::poolBatches()) {
    const U8 *first = reinterpret_cast<const U8 *>(&vertices[batch.firstVertex]);
    const GLsizei stride = sizeof(Fluid::Vertex);
    glVertexPointer(3, GL_FLOAT, stride, first);
    if (arrays.color >= 0)
      glColorPointer(4, GL_UNSIGNED_BYTE, stride, first + arrays.color);
    if (arrays.depthCoords >= 0) {
      glClientActiveTextureARB(GL_TEXTURE1_ARB);
      glTexCoordPointer(2, GL_FLOAT, stride, first + arrays.depthCoords);
      // Back to unit 0, or the next coordinate pointer would go to unit 1.
      glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    if (arrays.coords >= 0)
      glTexCoordPointer(2, GL_FLOAT, stride, first + arrays.coords);
    glDrawElements(GL_TRIANGLES, GLsizei(batch.indexCount), GL_UNSIGNED_SHORT, &indices[batch.firstIndex]);
  }
}

} // namespace

// Builds and draws the fluid for one view and returns whether the eye is under its surface, even
// when no block is visible.
bool Fluid::render(const View &view)
{
  const F32 waveAtEye = waveHeight(view.eye.x, view.eye.y, view.time);
  // The wave height is defined everywhere, so the eye must also be over one of the fluid's wet
  // blocks.
  const bool submerged = view.eye.z < waveAtEye && isInWater(view.eye.x, view.eye.y);
  buildGeometry(view);
  // Leaves before any OpenGL state has been changed.
  if (gIndices.empty())
    return submerged;

  // The environment, specular-mask and depth passes need the depth mask and
  // the texture-combining units.
  const bool multi = mInfo.useDepthMask && gGLCaps.hasMultitexture && gGLCaps.hasTexEnvCombine &&
                     gGLCaps.maxTextureUnits >= 2 && !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture");
  // Both depth textures are required, since the shore pass switches to the second.
  const bool depth = multi && mPasses[DepthPass] && view.depthTexture[0] && view.depthTexture[1] &&
                     view.depthWidth > 0.0f && view.depthHeight > 0.0f;

  // The passes redraw the same triangles, so none may write depth; the liquid then also does not
  // hide what is drawn behind it later.
  glDepthMask(GL_FALSE);
  glEnable(GL_CULL_FACE);
  // The triangles run counter-clockwise from above while clockwise is set as front, so from above
  // they are back faces. Culling front faces keeps the top side, and a submerged eye needs the
  // opposite.
  glCullFace(submerged ? GL_BACK : GL_FRONT);
  glFrontFace(GL_CW);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  if (mWireFrame) {
    glDisable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // Grey lines go first without the depth test, so hidden ones show too; yellow then covers the
    // visible ones.
    glDisable(GL_DEPTH_TEST);
    glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    drawBatches(PassArrays{-1});
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 0, 1);
    drawBatches(PassArrays{-1});
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  // Enabled only after the wireframe, whose lines take their colour from glColor4f.
  glEnableClientState(GL_COLOR_ARRAY);

  // The depth textures on unit 1: colour passed on, alpha times the
  // texture's.
  auto depthUnit = [&](S32 which) {
    setUnit(1);
    if (which < 0) {
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, view.depthTexture[which]);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Leaves unit 0 selected, as pass and drawBatches expect.
    setUnit(0);
  };
  const S32 depthCoords = depth ? S32(offsetof(Vertex, du)) : -1;
  // One pass: a texture (none: the colours alone) modulated by the vertex
  // colours, with the depth alpha over it when the depth pass is on.
  auto pass = [&](U32 texture, S32 coords, S32 colors) {
    if (texture) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    drawBatches(PassArrays{colors, texture ? coords : -1, depthCoords});
    if (texture) {
      // Switched off again so that a later pass without a texture, such as the fog, draws its
      // plain vertex colours.
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisable(GL_TEXTURE_2D);
    }
  };
  if (depth)
    depthUnit(0);
  // Base surface (untextured when it has no texture).
  if (mPasses[SurfacePass])
    pass(view.surfaceTexture, S32(offsetof(Vertex, u)), S32(offsetof(Vertex, color)));
  // The shore texture, through the shore's depth texture: only where the
  // depth pass can pick out the shallows.
  if (depth && mPasses[ShorePass] && view.shoreTexture) {
    depthUnit(1);
    pass(view.shoreTexture, S32(offsetof(Vertex, u)), S32(offsetof(Vertex, color)));
    // The remaining passes use the first depth texture again.
    depthUnit(0);
  }
  // Environment map: the under-surface map seen from below.
  const U32 envMap = submerged ? view.envMapUnder : view.envMapOver;
  if (multi && mPasses[EnvMapPass] && envMap)
    pass(envMap, S32(offsetof(Vertex, eu)), S32(offsetof(Vertex, env)));
  // Specular, additive, through its mask.
  if (mPasses[SpecularPass]) {
    // Adds light instead of covering what is there. Without the extra units no mask is used, and
    // the highlight comes from the vertex colours alone.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    pass(multi ? view.specularMask : 0, S32(offsetof(Vertex, u)), S32(offsetof(Vertex, specular)));
  }
  // Fog over it.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The depth alpha still applies here, so the fog thins out where the surface does.
  pass(0, -1, S32(offsetof(Vertex, fog)));
  if (depth) {
    depthUnit(-1);
    setUnit(1);
    // Unit 1 was left in combine mode by depthUnit, so it goes back to plain modulation.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    setUnit(0);
  }

  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  // The state is set to fixed values, not to what it was on entry, so a caller that wants another
  // cull face, winding or texture mode must set it again.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  return submerged;
}
