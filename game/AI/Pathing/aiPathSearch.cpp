// The best-first search over the cells of a pathing grid, its two thinning
// passes and the path read-out.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/AI/Pathing/aiPathingGrid.h"

namespace KVG {

namespace {
// Neighbour order: up, up-right, right, down-right, down, down-left, left,
// up-left.
const S32 kDX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
const S32 kDY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
} // namespace

void AIPathCellGrid::Allocate(U32 cellsX, U32 cellsY)
{
  mCellsX = cellsX;
  mCellsY = cellsY;
  mCells.assign(size_t(cellsX) * cellsY, 0);
  mNodes.assign(size_t(cellsX) * cellsY, Node{});
  mStamp = 0;
  mFoundGoal = kNone;
}

AIPathCellGrid::Node &AIPathCellGrid::NodeAt(U32 index)
{
  Node &n = mNodes[index];
  if (n.stamp != mStamp) {
    // A node untouched by this search reads as zeroed.
    n = Node{};
    n.stamp = mStamp;
    n.prev = n.next = kNone;
  }
  return n;
}

U32 AIPathCellGrid::F(U32 index) const
{
  const S32 x = S32(index % mCellsX), y = S32(index / mCellsX);
  return mNodes[index].g + U32(std::abs(x - mGoalX) + std::abs(y - mGoalY));
}

void AIPathCellGrid::Push(U32 index)
{
  Node &n = mNodes[index];
  const U32 f = F(index);
  if (mOpenCount == 0 || f < mCursor)
    mCursor = f;
  U32 &head = mBucketHead[f % kBuckets];
  n.prev = kNone;
  n.next = head;
  if (head != kNone)
    mNodes[head].prev = index;
  head = index;
  n.flags = 1;
  mOpenCount++;
}

void AIPathCellGrid::Unlink(U32 index)
{
  Node &n = mNodes[index];
  if (n.prev != kNone)
    mNodes[n.prev].next = n.next;
  else
    mBucketHead[F(index) % kBuckets] = n.next;
  if (n.next != kNone)
    mNodes[n.next].prev = n.prev;
  n.prev = n.next = kNone;
  n.flags &= U8(~1);
  mOpenCount--;
}

U32 AIPathCellGrid::PopMin()
{
  while (mBucketHead[mCursor % kBuckets] == kNone)
    mCursor++;
  const U32 index = mBucketHead[mCursor % kBuckets];
  Unlink(index);
  return index;
}

bool AIPathCellGrid::Free(S32 x, S32 y, U32 flags) const
{
  return Contains(x, y) && ((flags & kPathIgnoreBlocking) || !(Cell(x, y) & kBlocked));
}

bool AIPathCellGrid::Search(const Point2I &start, const Point2I &goal, U32 flags, F32 radius)
{
  if (flags & kPathSmooth)
    flags |= kPathMergeCollinear;
  mFoundGoal = kNone;
  mFoundCost = 0;
  if (!Contains(start.x, start.y) || !Contains(goal.x, goal.y))
    return false;
  if (++mStamp == 0) {
    for (Node &n : mNodes)
      n.stamp = 0;
    mStamp = 1;
  }
  std::fill(std::begin(mBucketHead), std::end(mBucketHead), kNone);
  mOpenCount = 0;
  mGoalX = goal.x;
  mGoalY = goal.y;
  const S32 side = S32(std::ceil(2.0f * radius - 1.0f)), half = S32(std::floor((2.0f * radius - 1.0f) / 2.0f));

  mStart = U32(start.y) * mCellsX + U32(start.x);
  Node &first = NodeAt(mStart);
  first.parent = mStart;
  first.g = 0;
  Push(mStart);
  const U32 goalIndex = U32(goal.y) * mCellsX + U32(goal.x);

  while (mOpenCount) {
    const U32 current = PopMin();
    Node &cur = mNodes[current];
    if (current == goalIndex) {
      cur.flags = 2;
      mFoundGoal = current;
      mFoundCost = cur.g;
      if (flags & kPathMergeCollinear)
        MergeCollinear();
      if (flags & kPathSmooth)
        Smooth();
      return true;
    }
    const S32 cx = S32(current % mCellsX), cy = S32(current / mCellsX);
    for (S32 d = 0; d < 8; d++) {
      const S32 nx = cx + kDX[d], ny = cy + kDY[d];
      if (!Free(nx, ny, flags))
        continue;
      if (side > 0) {
        bool clear = true;
        for (S32 j = 0; j < side && clear; j++)
          for (S32 i = 0; i < side && clear; i++) {
            const S32 qx = nx - half + i, qy = ny - half + j;
            if (Contains(qx, qy) && !Free(qx, qy, flags))
              clear = false;
          }
        if (!clear)
          continue;
      }
      const bool diagonal = kDX[d] != 0 && kDY[d] != 0;
      if (diagonal) {
        const bool a = Free(nx, cy, flags), b = Free(cx, ny, flags);
        if ((flags & kPathRelaxedCorners) ? !(a || b) : !(a && b))
          continue;
      }
      const U32 step = diagonal ? 14 : 10;
      const U32 index = U32(ny) * mCellsX + U32(nx);
      const U32 weight = Cell(nx, ny) & kWeightMask;
      Node &n = NodeAt(index);
      if (n.flags & 3) {
        // Known nodes are taken again only for a cheaper way.
        if (n.g <= cur.g + step + weight)
          continue;
        if (n.flags & 1)
          Unlink(index);
      }
      n.g = cur.g + step;
      if (flags & kPathUseWeights) {
        n.g += weight;
        n.weight = U8(weight);
      } else {
        n.weight = 0;
      }
      n.parent = current;
      n.flags = 0;
      Push(index);
    }
    cur.flags = 2;
  }
  return false;
}

void AIPathCellGrid::MergeCollinear()
{
  // A node whose parent continues the step that led to it is skipped.
  U32 a = mFoundGoal;
  while (a != mStart) {
    const U32 p = mNodes[a].parent;
    if (p == mStart)
      break;
    const U32 n = mNodes[p].parent;
    const S32 ax = S32(a % mCellsX), ay = S32(a / mCellsX);
    const S32 px = S32(p % mCellsX), py = S32(p / mCellsX);
    const S32 nx = S32(n % mCellsX), ny = S32(n / mCellsX);
    // The step a→p, scaled to one cell, continued by p→n.
    const S32 sx = (px > ax) - (px < ax), sy = (py > ay) - (py < ay);
    const S32 dx = px - ax, dy = py - ay;
    const bool onLine = (dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy)) && nx - px == sx && ny - py == sy;
    if (onLine)
      mNodes[a].parent = n;
    else
      a = p;
  }
}

U8 AIPathCellGrid::RecordedWeight(S32 x, S32 y) const
{
  const Node &n = mNodes[size_t(y) * mCellsX + size_t(x)];
  return n.stamp == mStamp ? n.weight : 0;
}

bool AIPathCellGrid::LineClear(F32 ax, F32 ay, F32 bx, F32 by, S32 weightA, S32 weightB, S32 depth) const
{
  const F32 mx = (ax + bx) * 0.5f, my = (ay + by) * 0.5f;
  const S32 cx = S32(std::floor(mx)), cy = S32(std::floor(my));
  if (!Contains(cx, cy) || (Cell(cx, cy) & kBlocked))
    return false;
  const S32 w = RecordedWeight(cx, cy);
  if (std::abs(w - weightA) > 10 || std::abs(w - weightB) > 10)
    return false;
  if ((std::fabs(bx - ax) < 0.25f && std::fabs(by - ay) < 0.25f) || depth > 24)
    return true;
  return LineClear(ax, ay, mx, my, weightA, w, depth + 1) && LineClear(mx, my, bx, by, w, weightB, depth + 1);
}

void AIPathCellGrid::Smooth()
{
  U32 a = mFoundGoal;
  U32 p = mNodes[a].parent;
  while (p != mStart) {
    const U32 q = mNodes[p].parent;
    const S32 ax = S32(a % mCellsX), ay = S32(a / mCellsX), qx = S32(q % mCellsX), qy = S32(q / mCellsX);
    if (LineClear(F32(ax) + 0.5f, F32(ay) + 0.5f, F32(qx) + 0.5f, F32(qy) + 0.5f, RecordedWeight(ax, ay),
                  RecordedWeight(qx, qy), 0))
      mNodes[a].parent = q;
    else
      a = p;
    p = q;
  }
}

void AIPathCellGrid::ExtractPath(std::vector<Point2I> &out) const
{
  out.clear();
  if (mFoundGoal == kNone)
    return;
  // The whole chain, however long: a cut one would leave a straight walk
  // from the start toward a far cell.
  for (U32 i = mFoundGoal;; i = mNodes[i].parent) {
    out.emplace_back(S32(i % mCellsX), S32(i / mCellsX));
    if (i == mStart || out.size() > mNodes.size())
      break;
  }
  std::reverse(out.begin(), out.end());
}

} // namespace KVG
