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
  // Open-list entries keep their cells in 16 bits.
  cellsX = std::min(cellsX, 65535u);
  cellsY = std::min(cellsY, 65535u);
  mCellsX = cellsX;
  mCellsY = cellsY;
  mCells.assign(size_t(cellsX + 2) * (cellsY + 2), kBlocked);
  for (U32 y = 0; y < cellsY; y++)
    for (U32 x = 0; x < cellsX; x++)
      mCells[PaddedIndex(S32(x), S32(y))] = 0;
  mNodes.assign(size_t(cellsX) * cellsY, Node{0, 0});
  mStamp = 0;
  mFoundGoal = kNone;
}

inline __attribute__((always_inline)) void AIPathCellGrid::Push(U32 index, S32 x, S32 y, U32 f)
{
  Node &n = mNodes[index];
  if (!(n.tag & 1))
    mOpenCount++;
  n.tag = (n.tag & ~3u) | 1u;
  const U32 b = f % kBuckets;
  mEntries.push_back(Entry{U16(x), U16(y), n.g, mBucketHead[b]});
  mBucketHead[b] = U32(mEntries.size() - 1);
  mFilled[b / 64] |= U64(1) << (b % 64);
}

inline __attribute__((always_inline)) U32 AIPathCellGrid::PopMin(S32 &x, S32 &y)
{
  while (true) {
    // On to the next filled bucket, round the ring.
    const U32 at = mCursor % kBuckets;
    U32 skip = kBuckets;
    for (U32 k = mBucketHead[at] == kNone ? 0 : kBuckets; k <= kBuckets / 64; k++) {
      const U32 word = (at / 64 + k) % (kBuckets / 64);
      U64 bits = mFilled[word];
      if (k == 0)
        bits &= ~U64(0) << (at % 64);
      else if (k == kBuckets / 64)
        bits &= (U64(1) << (at % 64)) - 1;
      if (bits) {
        skip = (word * 64 + U32(__builtin_ctzll(bits)) + kBuckets - at) % kBuckets;
        break;
      }
    }
    if (skip != kBuckets)
      mCursor += skip;
    const U32 b = mCursor % kBuckets;
    const Entry e = mEntries[mBucketHead[b]];
    mBucketHead[b] = e.next;
    if (e.next == kNone)
      mFilled[b / 64] &= ~(U64(1) << (b % 64));
    // An entry left behind by a cheaper way to its node is stale.
    const U32 index = U32(e.y) * mCellsX + e.x;
    Node &n = mNodes[index];
    if ((n.tag & 1) && n.g == e.g) {
      n.tag &= ~1u;
      mOpenCount--;
      x = e.x;
      y = e.y;
      return index;
    }
  }
}

inline __attribute__((always_inline)) U32 AIPathCellGrid::OpenNeighbours(S32 x, S32 y, U32 flags) const
{
  U32 free = 0;
  if (flags & kPathIgnoreBlocking) {
    for (S32 d = 0; d < 8; d++)
      free |= U32(Contains(x + kDX[d], y + kDY[d])) << d;
  } else {
    const U8 *c = &mCells[PaddedIndex(x, y)];
    const ptrdiff_t row = ptrdiff_t(mCellsX) + 2;
    const U8 n[8] = {c[-row], c[1 - row], c[1], c[1 + row], c[row], c[row - 1], c[-1], c[-1 - row]};
    for (S32 d = 0; d < 8; d++)
      free |= U32(!(n[d] & kBlocked)) << d;
  }
  // A diagonal passes the two orthogonal neighbours beside it: both must be
  // free, or one with relaxed corners.
  const U32 orth = free & 0x55u;
  const U32 before = orth << 1, after = ((orth >> 1) | (orth << 7)) & 0xAAu;
  const U32 beside = (flags & kPathRelaxedCorners) ? (before | after) : (before & after);
  return free & (0x55u | (beside & 0xAAu));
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
  mPath.clear();
  if (!Contains(start.x, start.y) || !Contains(goal.x, goal.y))
    return false;
  if (++mStamp >= (1u << 26)) {
    for (Node &n : mNodes)
      n.tag = 0;
    mStamp = 1;
  }
  mEntries.clear();
  std::fill(std::begin(mBucketHead), std::end(mBucketHead), kNone);
  for (U64 &bits : mFilled)
    bits = 0;
  mOpenCount = 0;
  mFlags = flags;
  mGoalX = goal.x;
  mGoalY = goal.y;
  const S32 side = S32(std::ceil(2.0f * radius - 1.0f)), half = S32(std::floor((2.0f * radius - 1.0f) / 2.0f));

  mStart = U32(start.y) * mCellsX + U32(start.x);
  mNodes[mStart] = Node{0, (mStamp << 6) | (8u << 2)};
  mCursor = U32(std::abs(start.x - goal.x) + std::abs(start.y - goal.y));
  Push(mStart, start.x, start.y, mCursor);
  const U32 goalIndex = U32(goal.y) * mCellsX + U32(goal.x);
  const U32 stampBits = mStamp << 6;

  while (mOpenCount) {
    S32 cx, cy;
    const U32 current = PopMin(cx, cy);
    Node &cur = mNodes[current];
    if (current == goalIndex) {
      cur.tag |= 2;
      mFoundGoal = current;
      mFoundCost = cur.g;
      ChainFromGoal();
      if (flags & kPathMergeCollinear)
        MergeCollinear();
      if (flags & kPathSmooth)
        Smooth();
      return true;
    }
    U32 open = OpenNeighbours(cx, cy, flags);
    while (open) {
      const S32 d = S32(__builtin_ctz(open));
      open &= open - 1;
      const S32 nx = cx + kDX[d], ny = cy + kDY[d];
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
      const bool diagonal = d & 1;
      const U32 step = diagonal ? 14 : 10;
      const U32 index = U32(ny) * mCellsX + U32(nx);
      const U32 weight = Cell(nx, ny) & kWeightMask;
      Node &n = mNodes[index];
      const bool known = (n.tag >> 6) == mStamp;
      // Known nodes are taken again only for a cheaper way.
      if (known && n.g <= cur.g + step + weight)
        continue;
      n.g = cur.g + step + ((flags & kPathUseWeights) ? weight : 0);
      n.tag = stampBits | (U32(d) << 2) | (known ? (n.tag & 1) : 0);
      Push(index, nx, ny, n.g + U32(std::abs(nx - mGoalX) + std::abs(ny - mGoalY)));
    }
    cur.tag |= 2;
  }
  return false;
}

void AIPathCellGrid::ChainFromGoal()
{
  U32 i = mFoundGoal;
  for (size_t guard = 0; guard <= mNodes.size(); guard++) {
    const S32 x = S32(i % mCellsX), y = S32(i / mCellsX);
    mPath.emplace_back(x, y);
    const U32 d = (mNodes[i].tag >> 2) & 15;
    if (i == mStart || d > 7)
      break;
    i = U32(y - kDY[d]) * mCellsX + U32(x - kDX[d]);
  }
}

void AIPathCellGrid::MergeCollinear()
{
  // A cell whose next step goes on in the direction of the last is skipped.
  if (mPath.size() < 3)
    return;
  std::vector<Point2I> kept{mPath.front()};
  for (size_t i = 1; i + 1 < mPath.size(); i++) {
    const Point2I &a = mPath[i - 1], &p = mPath[i], &n = mPath[i + 1];
    if (!(p.x - a.x == n.x - p.x && p.y - a.y == n.y - p.y))
      kept.push_back(p);
  }
  kept.push_back(mPath.back());
  mPath.swap(kept);
}

U8 AIPathCellGrid::RecordedWeight(S32 x, S32 y) const
{
  // The weight a reached node added to its cost.
  return Reached(U32(y) * mCellsX + U32(x)) && (mFlags & kPathUseWeights) ? U8(Cell(x, y) & kWeightMask) : 0;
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
  // From the goal: a corner is dropped while the line from the last kept
  // point to the one after it is clear.
  if (mPath.size() < 3)
    return;
  std::vector<Point2I> kept{mPath.front()};
  Point2I a = mPath.front();
  for (size_t p = 1; p + 1 < mPath.size(); p++) {
    const Point2I &q = mPath[p + 1];
    if (!LineClear(F32(a.x) + 0.5f, F32(a.y) + 0.5f, F32(q.x) + 0.5f, F32(q.y) + 0.5f, RecordedWeight(a.x, a.y),
                   RecordedWeight(q.x, q.y), 0)) {
      a = mPath[p];
      kept.push_back(a);
    }
  }
  kept.push_back(mPath.back());
  mPath.swap(kept);
}

void AIPathCellGrid::ExtractPath(std::vector<Point2I> &out) const
{
  // The whole chain, however long: a cut one would leave a straight walk
  // from the start toward a far cell.
  out.assign(mPath.rbegin(), mPath.rend());
}

} // namespace KVG
