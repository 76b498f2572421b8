// Terrain ray casts: a walk over the 256 x 256 blocks the segment crosses,
// and in each block a descent of the square tree that visits only the
// quadrants the segment passes through within their height range.
#include <cmath>

#include "terrain/terrData.h"

namespace {

constexpr F32 Never = 1e20f;
constexpr F32 Slack = 1e-5f;

struct RayEntry {
  F32 t0, t1;
  S32 x, y, level;
};

} // namespace

bool TerrainBlock::castRayTerrain(const Point3F &start, const Point3F &end, F32 &t, Point3F &normal,
                                  bool collideEmpty) const
{
  if (!mFile)
    return false;
  // A segment past a million units (or not finite) meets no terrain the
  // block walk could reach.
  for (F32 v : {start.x, start.y, start.z, end.x, end.y, end.z})
    if (!(std::fabs(v) <= 1.0e6f))
      return false;
  if (start.x == end.x && start.y == end.y) {
    if (start.z == end.z)
      return false;
    F32 height;
    getNormalAndHeight(start.x, start.y, normal, height, true);
    t = (height - start.z) / (end.z - start.z);
    return t >= 0.0f && t <= 1.0f;
  }
  const F32 blockSize = F32(mSquareSize) * 256.0f;
  const Point3F s(start.x / blockSize, start.y / blockSize, start.z);
  const Point3F e(end.x / blockSize, end.y / blockSize, end.z);
  const F32 dx = e.x - s.x, dy = e.y - s.y;
  const F32 invDx = dx != 0.0f ? 1.0f / dx : 0.0f, invDy = dy != 0.0f ? 1.0f / dy : 0.0f;
  const S32 stepX = dx > 0.0f ? 1 : (dx < 0.0f ? -1 : 0), stepY = dy > 0.0f ? 1 : (dy < 0.0f ? -1 : 0);
  S32 bx = S32(std::floor(s.x)), by = S32(std::floor(s.y));
  F32 t0 = 0.0f;
  // A bound on the blocks walked keeps absurd segments finite.
  for (S32 walked = 0; walked < 4096; ++walked) {
    const F32 tx = stepX > 0 ? (F32(bx + 1) - s.x) * invDx : (stepX < 0 ? (F32(bx) - s.x) * invDx : Never);
    const F32 ty = stepY > 0 ? (F32(by + 1) - s.y) * invDy : (stepY < 0 ? (F32(by) - s.y) * invDy : Never);
    const F32 t1 = std::min(1.0f, std::min(tx, ty));
    if (castRayBlock(s, e, Point2I(bx * 256, by * 256), TerrainFile::MaxLevel, invDx, invDy, t0, t1, t, normal,
                     collideEmpty)) {
      normal.z *= blockSize;
      normal.normalize();
      return true;
    }
    t0 = t1;
    if (t0 >= 1.0f)
      return false;
    if (tx <= ty)
      bx += stepX;
    if (ty <= tx)
      by += stepY;
  }
  return false;
}

bool TerrainBlock::castRayBlock(const Point3F &s, const Point3F &e, const Point2I &corner, S32 level, F32 invDx,
                                F32 invDy, F32 startT, F32 endT, F32 &t, Point3F &normal, bool collideEmpty) const
{
  if (!mTile && (corner.x != 0 || corner.y != 0))
    return false;
  const TerrainFile &f = *mFile;
  const F32 dx = e.x - s.x, dy = e.y - s.y, dz = e.z - s.z;
  RayEntry stack[32];
  S32 top = 0;
  stack[top++] = {startT, endT, corner.x, corner.y, level};
  while (top > 0) {
    const RayEntry entry = stack[--top];
    const TerrainSquare *sq = f.findSquare(entry.level, entry.x, entry.y);
    const F32 z0 = s.z + dz * entry.t0, z1 = s.z + dz * entry.t1;
    // Touching the range counts: a flat square met exactly at a child's
    // boundary time is tested, not lost between two children.
    if (std::max(z0, z1) < sq->minHeight / 32.0f || std::min(z0, z1) > sq->maxHeight / 32.0f)
      continue;
    const bool inBlock = entry.x >= 0 && entry.x < 256 && entry.y >= 0 && entry.y < 256;
    if ((sq->flags & TerrainSquare::SquareEmpty) && !collideEmpty && inBlock)
      continue;

    if (entry.level == 0) {
      const F32 h00 = f.getHeight(entry.x, entry.y) / 32.0f, h10 = f.getHeight(entry.x + 1, entry.y) / 32.0f;
      const F32 h01 = f.getHeight(entry.x, entry.y + 1) / 32.0f, h11 = f.getHeight(entry.x + 1, entry.y + 1) / 32.0f;
      // Square-local coordinates: 0-1 across the square.
      const F32 lx0 = (s.x * 256.0f - F32(entry.x)), ly0 = (s.y * 256.0f - F32(entry.y));
      const F32 dlx = dx * 256.0f, dly = dy * 256.0f;
      // Plane z = a + bx lx + by ly; the time the segment meets it.
      auto hitTime = [&](F32 a, F32 bxs, F32 bys) {
        const F32 denom = dz - bxs * dlx - bys * dly;
        return denom != 0.0f ? (a + bxs * lx0 + bys * ly0 - s.z) / denom : Never;
      };
      const bool split = (sq->flags & TerrainSquare::SquareSplit) != 0;
      F32 timeA, timeB, timeDiag;
      Point3F normalA, normalB;
      bool startOnA;
      const F32 sxT = lx0 + dlx * entry.t0, syT = ly0 + dly * entry.t0;
      if (split) {
        // A: lx > ly (00, 10, 11); B: the rest (00, 11, 01).
        timeA = hitTime(h00, h10 - h00, h11 - h10);
        timeB = hitTime(h00, h11 - h01, h01 - h00);
        normalA.set(h00 - h10, h10 - h11, 1.0f / 256.0f);
        normalB.set(h01 - h11, h00 - h01, 1.0f / 256.0f);
        timeDiag = dlx - dly != 0.0f ? (ly0 - lx0) / (dlx - dly) : Never;
        startOnA = sxT - syT > 0.0f || (sxT == syT && dlx > dly);
      } else {
        // A: lx + ly < 1 (00, 10, 01); B: the rest (10, 11, 01).
        timeA = hitTime(h00, h10 - h00, h01 - h00);
        timeB = hitTime(h10 + h01 - h11, h11 - h01, h11 - h10);
        normalA.set(h00 - h10, h00 - h01, 1.0f / 256.0f);
        normalB.set(h01 - h11, h10 - h11, 1.0f / 256.0f);
        timeDiag = dlx + dly != 0.0f ? (1.0f - lx0 - ly0) / (dlx + dly) : Never;
        startOnA = sxT + syT < 1.0f || (sxT + syT == 1.0f && dlx + dly < 0.0f);
      }
      const F32 timeStart = startOnA ? timeA : timeB, timeOther = startOnA ? timeB : timeA;
      const Point3F &normalStart = startOnA ? normalA : normalB, &normalOther = startOnA ? normalB : normalA;
      // Children share their boundary times: a hit rounded just past one
      // still counts, within the segment.
      const F32 lo = entry.t0 > 0.0f ? entry.t0 - Slack : 0.0f;
      const F32 hi = std::min(1.0f, entry.t1 + Slack);
      if (timeDiag > entry.t0 && timeDiag <= entry.t1) {
        if (timeStart > lo && timeStart <= timeDiag + Slack && timeStart <= hi) {
          t = timeStart, normal = normalStart;
          return true;
        }
        if (timeOther > timeDiag - Slack && timeOther <= hi) {
          t = timeOther, normal = normalOther;
          return true;
        }
      } else if (timeStart > lo && timeStart <= hi) {
        t = timeStart, normal = normalStart;
        return true;
      }
      continue;
    }

    const S32 half = 1 << (entry.level - 1);
    F32 tmx = dx != 0.0f ? (F32(entry.x + half) / 256.0f - s.x) * invDx : Never;
    F32 tmy = dy != 0.0f ? (F32(entry.y + half) / 256.0f - s.y) * invDy : Never;
    if (tmx < entry.t0)
      tmx = Never;
    if (tmy < entry.t0)
      tmy = Never;
    const F32 px = (s.x + dx * entry.t0) * 256.0f, py = (s.y + dy * entry.t0) * 256.0f;
    S32 cx = px >= F32(entry.x + half) ? 1 : 0, cy = py >= F32(entry.y + half) ? 1 : 0;
    // At the middle line itself, the side the segment heads for.
    if (px == F32(entry.x + half))
      cx = dx >= 0.0f ? 1 : 0;
    if (py == F32(entry.y + half))
      cy = dy >= 0.0f ? 1 : 0;
    const S32 level = entry.level - 1;
    auto child = [&](S32 qx, S32 qy, F32 a, F32 b) {
      if (top < 32)
        stack[top++] = {a, b, entry.x + qx * half, entry.y + qy * half, level};
    };
    const F32 first = std::min(tmx, tmy), second = std::max(tmx, tmy);
    if (first > entry.t1) {
      child(cx, cy, entry.t0, entry.t1);
    } else if (tmx == tmy) {
      child(1 - cx, 1 - cy, first, entry.t1);
      child(cx, cy, entry.t0, first);
    } else {
      const bool xFirst = tmx < tmy;
      const S32 mx = xFirst ? 1 - cx : cx, my = xFirst ? cy : 1 - cy;
      if (second <= entry.t1) {
        child(1 - cx, 1 - cy, second, entry.t1);
        child(mx, my, first, second);
      } else {
        child(mx, my, first, entry.t1);
      }
      child(cx, cy, entry.t0, first);
    }
  }
  return false;
}
