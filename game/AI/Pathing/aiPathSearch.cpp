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

// The bit of each direction's cell in a 3 x 3 block key (below).
constexpr S32 kBlockBit[8] = {1, 2, 5, 8, 7, 6, 3, 0};

// The neighbours a step may enter, by the blocked bits of the 3 x 3 block
// round a cell (bits 0-2 the row above, left to right; 3-5 its own row;
// 6-8 the row below), one table without and one with relaxed corners. A
// diagonal passes the two orthogonal neighbours beside it: both must be
// free, or one with relaxed corners.
struct NeighbourTable {
  U8 open[2][512];
  constexpr NeighbourTable() : open()
  {
    for (U32 relaxed = 0; relaxed < 2; relaxed++)
      for (U32 key = 0; key < 512; key++) {
        U32 free = 0;
        for (S32 d = 0; d < 8; d++)
          free |= U32(!((key >> kBlockBit[d]) & 1)) << d;
        const U32 orth = free & 0x55u;
        const U32 before = orth << 1, after = ((orth >> 1) | (orth << 7)) & 0xAAu;
        open[relaxed][key] = U8(free & (0x55u | ((relaxed ? (before | after) : (before & after)) & 0xAAu)));
      }
  }
};
constexpr NeighbourTable kNeighbours;

// The directions left once the one back to the parent is taken out, by the
// direction from the parent (8 for the start, which has none).
constexpr U8 kNotParent[16] = {0xEF, 0xDF, 0xBF, 0x7F, 0xFE, 0xFD, 0xFB, 0xF7,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Bit 7 of three bytes read as one little-endian word, as three bits.
inline U32 BlockedBits(const U8 *three)
{
  U32 v;
  std::memcpy(&v, three, 4);
  return (((v & 0x808080u) * 0x4081u) >> 21) & 7u;
}
} // namespace

void AIPathCellGrid::Allocate(U32 cellsX, U32 cellsY)
{
  // Open-list entries keep their cells in 16 bits.
  cellsX = std::min(cellsX, 65535u);
  cellsY = std::min(cellsY, 65535u);
  mCellsX = cellsX;
  mCellsY = cellsY;
  // One byte past the frame: the search reads the cells three at a time
  // as words of four.
  mCells.assign(size_t(cellsX + 2) * (cellsY + 2) + 1, kBlocked);
  ++mCellsVersion;
  for (U32 y = 0; y < cellsY; y++)
    for (U32 x = 0; x < cellsX; x++)
      mCells[PaddedIndex(S32(x), S32(y))] = 0;
  // The nodes share the cells' framed layout, so one index serves both.
  mNodes.assign(size_t(cellsX + 2) * (cellsY + 2), Node{0, 0});
  mStamp = 0;
  mFoundGoal = kNone;
}

bool AIPathCellGrid::Free(S32 x, S32 y, U32 flags) const
{
  return Contains(x, y) && ((flags & kPathIgnoreBlocking) || !(Cell(x, y) & kBlocked));
}

bool AIPathCellGrid::SquareFree(S32 x, S32 y, S32 side, S32 half, U32 flags) const
{
  for (S32 j = 0; j < side; j++)
    for (S32 i = 0; i < side; i++) {
      const S32 qx = x - half + i, qy = y - half + j;
      if (Contains(qx, qy) && !Free(qx, qy, flags))
        return false;
    }
  return true;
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
  mFlags = flags;
  mGoalX = goal.x;
  mGoalY = goal.y;
  bool byRegion = false;
  if (!mRemember)
    return SearchAnew(start, goal, flags, radius, byRegion);
  U32 radiusBits;
  std::memcpy(&radiusBits, &radius, sizeof radiusBits);
  if (mAnswers.empty())
    mAnswers.resize(mAnswerSlots);
  U32 hash = U32(start.x) * 0x9E3779B1u ^ U32(start.y) * 0x85EBCA77u ^ U32(goal.x) * 0xC2B2AE3Du ^
             U32(goal.y) * 0x27D4EB2Fu ^ (flags | U32(mBounded) << 5) * 0x165667B1u ^ radiusBits;
  hash ^= hash >> 15;
  Answer &answer = mAnswers[(hash * 0x2C1B3C6Du >> 12) % mAnswerSlots];
  if (answer.version == mCellsVersion && answer.sx == start.x && answer.sy == start.y && answer.gx == goal.x &&
      answer.gy == goal.y && answer.flags == flags && answer.radius == radiusBits && answer.bounded == mBounded) {
    mRememberedAnswers++;
    if (answer.byRegion)
      mBoundedAnswers++;
    if (!answer.found)
      return false;
    mStart = U32(PaddedIndex(start.x, start.y));
    mFoundGoal = U32(PaddedIndex(goal.x, goal.y));
    mFoundCost = answer.cost;
    mPath = answer.path;
    return true;
  }
  const bool found = SearchAnew(start, goal, flags, radius, byRegion);
  answer.version = mCellsVersion;
  answer.sx = start.x;
  answer.sy = start.y;
  answer.gx = goal.x;
  answer.gy = goal.y;
  answer.flags = flags;
  answer.radius = radiusBits;
  answer.bounded = mBounded;
  answer.found = found;
  answer.byRegion = byRegion;
  answer.cost = mFoundCost;
  answer.path = mPath;
  return found;
}

bool AIPathCellGrid::SearchAnew(const Point2I &start, const Point2I &goal, U32 flags, F32 radius, bool &byRegion)
{
  const S32 side = S32(std::ceil(2.0f * radius - 1.0f)), half = S32(std::floor((2.0f * radius - 1.0f) / 2.0f));
  bool found = false, answered = false;
  // Without weights the smoothing reads no node but the path's, so a region
  // round the line whose answer provably stands serves. Wider regions are
  // tried in turn while one is smaller than the grid; then the whole grid.
  if (mBounded && !(flags & kPathUseWeights)) {
    const U32 direct = Bound::Octile(goal.x - start.x, goal.y - start.y);
    for (const U32 slack : {direct / 16 + 40, direct / 8 + 60, direct / 3 + 400, direct / 2 + 800}) {
      const Bound bound{start.x, start.y, goal.x, goal.y, direct + slack};
      // A region as big as the grid saves nothing (its length in cells
      // times its width, a twelfth of the slack on each side).
      if (U64(direct + slack) / 10 * (slack / 6 + 2) > U64(mCellsX) * mCellsY)
        break;
      if (++mStamp >= (1u << 26))
        ClearStamps();
      if (RunFor(start, flags, side, half, &bound) && BoundedRunHolds(bound, flags & kPathIgnoreBlocking)) {
        found = answered = byRegion = true;
        mBoundedAnswers++;
        break;
      }
      mFoundGoal = kNone;
      mFoundCost = 0;
    }
  }
  if (!answered) {
    if (++mStamp >= (1u << 26))
      ClearStamps();
    found = RunFor(start, flags, side, half, nullptr);
  }
  if (!found)
    return false;
  ChainFromGoal();
  if (flags & kPathMergeCollinear)
    MergeCollinear();
  if (flags & kPathSmooth)
    Smooth();
  return true;
}

void AIPathCellGrid::ClearStamps()
{
  for (Node &n : mNodes)
    n.tag = 0;
  mStamp = 1;
}

bool AIPathCellGrid::RunFor(const Point2I &start, U32 flags, S32 side, S32 half, const Bound *bound)
{
  // One loop per rule set, so that the loop itself tests no flags.
  const bool ignore = flags & kPathIgnoreBlocking, weights = flags & kPathUseWeights;
  const bool relaxed = flags & kPathRelaxedCorners;
  if (bound) {
    // Weights are never bounded (the smoothing reads every reached node's).
    if (mDiscovery.size() != mNodes.size())
      mDiscovery.assign(mNodes.size(), Discovery{0, 0});
    if (ignore)
      return relaxed ? Run<true, false, true, true>(start, side, half, *bound)
                     : Run<true, false, false, true>(start, side, half, *bound);
    return relaxed ? Run<false, false, true, true>(start, side, half, *bound)
                   : Run<false, false, false, true>(start, side, half, *bound);
  }
  const Bound none{};
  if (ignore)
    return weights ? (relaxed ? Run<true, true, true, false>(start, side, half, none)
                              : Run<true, true, false, false>(start, side, half, none))
                   : (relaxed ? Run<true, false, true, false>(start, side, half, none)
                              : Run<true, false, false, false>(start, side, half, none));
  return weights ? (relaxed ? Run<false, true, true, false>(start, side, half, none)
                            : Run<false, true, false, false>(start, side, half, none))
                 : (relaxed ? Run<false, false, true, false>(start, side, half, none)
                            : Run<false, false, false, false>(start, side, half, none));
}

bool AIPathCellGrid::BoundedRunHolds(const Bound &bound, bool ignoreBlocking) const
{
  // The region's rows are runs of columns (it is convex); rows beyond its
  // box are empty. A column range per row: first > last when empty.
  // A cell of the region has 10 (|x - sx| + |x - gx|) <= limit, and so in y.
  const S32 limit = S32(bound.limit);
  const S32 y0 = std::max((10 * (bound.sy + bound.gy) - limit) / 20 - 1, 0);
  const S32 y1 = std::min((10 * (bound.sy + bound.gy) + limit) / 20 + 1, S32(mCellsY) - 1);
  const S32 xLow = std::max((10 * (bound.sx + bound.gx) - limit) / 20 - 1, 0);
  const S32 xHigh = std::min((10 * (bound.sx + bound.gx) + limit) / 20 + 1, S32(mCellsX) - 1);
  std::vector<Point2I> runs(size_t(y1 - y0 + 3), Point2I(1, 0));
  auto run = [&](S32 y) -> const Point2I & { return runs[size_t(y - y0 + 1)]; };
  for (S32 y = y0; y <= y1; y++) {
    // The sum is convex and piecewise linear along a row: least at one of
    // its corners (the columns of start and goal and those as far from them
    // as the row is); from there the run's ends are found by halving.
    const S32 ay = std::abs(y - bound.sy), by = std::abs(y - bound.gy);
    const S32 corners[6] = {bound.sx, bound.sx - ay, bound.sx + ay, bound.gx, bound.gx - by, bound.gx + by};
    S32 seed = xLow;
    for (S32 c : corners) {
      c = std::clamp(c, xLow, xHigh);
      if (bound.Sum(c, y) < bound.Sum(seed, y))
        seed = c;
    }
    if (!bound.Holds(seed, y))
      continue;
    S32 lo = xLow, hi = seed; // the first column inside lies in [lo, hi]
    while (lo < hi) {
      const S32 m = lo + (hi - lo) / 2;
      if (bound.Holds(m, y))
        hi = m;
      else
        lo = m + 1;
    }
    const S32 a = lo;
    lo = seed;
    hi = xHigh; // the last column inside lies in [lo, hi]
    while (lo < hi) {
      const S32 m = lo + (hi - lo + 1) / 2;
      if (bound.Holds(m, y))
        lo = m;
      else
        hi = m - 1;
    }
    runs[size_t(y - y0 + 1)] = Point2I(a, lo);
  }
  const U32 goalF = mFoundCost;
  for (S32 y = y0 - 1; y <= y1 + 1; y++) {
    if (y < 0 || y >= S32(mCellsY))
      continue;
    S32 lo = S32(mCellsX), hi = -1;
    for (S32 ry = y - 1; ry <= y + 1; ry++) {
      if (ry < y0 || ry > y1 || run(ry).x > run(ry).y)
        continue;
      lo = std::min(lo, run(ry).x - 1);
      hi = std::max(hi, run(ry).y + 1);
    }
    const Point2I own = y >= y0 && y <= y1 ? run(y) : Point2I(1, 0);
    for (S32 x = std::max(lo, 0); x <= std::min(hi, S32(mCellsX) - 1); x++) {
      if (x >= own.x && x <= own.y)
        continue;
      // A cell outside: one no search enters is harmless, and so is one
      // whose least possible f comes after the goal's.
      if (!ignoreBlocking && (Cell(x, y) & kBlocked))
        continue;
      // Its cost from the start is at least the octile distance, and at
      // least that of the cheapest way out of the region plus the octile
      // distance from there.
      const U32 toGoal = U32(std::abs(x - bound.gx) + std::abs(y - bound.gy));
      U32 least = Bound::Octile(x - bound.sx, y - bound.sy);
      if (least + toGoal > goalF)
        continue;
      // Otherwise each neighbour inside it could enter must have been
      // found before it could be taken, at a cost it cannot undercut.
      auto undisturbed = [&](U32 cost) {
        const U32 leastF = cost + toGoal;
        if (leastF > goalF)
          return true;
        for (S32 d = 0; d < 8; d++) {
          const S32 bx = x + kDX[d], by = y + kDY[d];
          if (by < y0 || by > y1 || bx < run(by).x || bx > run(by).y)
            continue;
          if (!ignoreBlocking && (Cell(bx, by) & kBlocked))
            continue;
          const U32 index = U32(PaddedIndex(bx, by));
          if (!Reached(index))
            return false;
          const Discovery &found = mDiscovery[index];
          const U32 step = (d & 1) ? 14 : 10;
          if (!(found.f < leastF) || found.g > cost + step + (Cell(bx, by) & kWeightMask))
            return false;
        }
        return true;
      };
      if (undisturbed(least))
        continue;
      U32 out = kNone;
      for (const Exit &e : mExits)
        if (e.g < out)
          out = std::min(out, e.g + Bound::Octile(x - e.x, y - e.y));
      // No way out at all: nothing outside is ever taken.
      if (out == kNone)
        continue;
      if (out <= least || !undisturbed(out))
        return false;
    }
  }
  return true;
}

template <bool kIgnore, bool kWeights, bool kRelaxed, bool kBounded>
bool AIPathCellGrid::Run(const Point2I &start, S32 side, S32 half, const Bound &bound)
{
  // Open list: circular buckets of f. f never rises by more than the
  // dearest step (14 + 63 + 2) over the node taken, so the open nodes always
  // fit the ring. Each bucket is a stack of entries in one pool; an improved
  // node is pushed again and its old entry, stale, is skipped when met.
  U32 heads[kBuckets];
  std::fill(std::begin(heads), std::end(heads), kNone);
  U64 filled[kBuckets / 64] = {};
  // The pool grows by hand: the loop keeps its pointer and count in registers.
  if (mEntries.size() < 1024)
    mEntries.resize(1024);
  Entry *pool = mEntries.data();
  U32 used = 0, capacity = U32(mEntries.size());
  Node *const nodes = mNodes.data();
  const U8 *const cells = mCells.data();
  const U32 w = mCellsX;
  const ptrdiff_t row = ptrdiff_t(w) + 2;
  const S32 goalX = mGoalX, goalY = mGoalY;
  const U32 stamp = mStamp, stampBits = stamp << 6;
  // Offsets of the eight neighbours in the framed cells and nodes.
  ptrdiff_t offset[8];
  for (S32 d = 0; d < 8; d++)
    offset[d] = ptrdiff_t(kDY[d]) * row + kDX[d];
  auto push = [&](S32 x, S32 y, U32 g, U32 f) {
    const U32 b = f % kBuckets;
    if (__builtin_expect(used == capacity, 0)) {
      mEntries.resize(size_t(capacity) * 2);
      pool = mEntries.data();
      capacity = U32(mEntries.size());
    }
    pool[used] = Entry{U16(x), U16(y), g, heads[b]};
    heads[b] = used++;
    filled[b / 64] |= U64(1) << (b % 64);
  };

  mStart = U32(PaddedIndex(start.x, start.y));
  nodes[mStart] = Node{0, stampBits | (8u << 2) | 1u};
  Discovery *const discovery = kBounded ? mDiscovery.data() : nullptr;
  if constexpr (kBounded) {
    discovery[mStart] = Discovery{0, 0};
    mExits.clear();
  }
  U32 cursor = U32(std::abs(start.x - goalX) + std::abs(start.y - goalY)) % kBuckets;
  push(start.x, start.y, 0, cursor);
  const U32 goalIndex = U32(PaddedIndex(goalX, goalY));

  while (true) {
    // The next filled bucket, round the ring from the cursor; none left
    // ends the search.
    if (heads[cursor] == kNone) {
      const U32 word = cursor / 64;
      const U64 bits = filled[word] & (~U64(0) << (cursor % 64));
      if (bits)
        cursor = word * 64 + U32(__builtin_ctzll(bits));
      else {
        U32 next = (word + 1) % (kBuckets / 64), k = 1;
        while (!filled[next] && k < kBuckets / 64) {
          next = (next + 1) % (kBuckets / 64);
          k++;
        }
        if (!filled[next])
          return false;
        cursor = next * 64 + U32(__builtin_ctzll(filled[next]));
      }
    }
    const Entry e = pool[heads[cursor]];
    heads[cursor] = e.next;
    if (e.next == kNone)
      filled[cursor / 64] &= ~(U64(1) << (cursor % 64));
    else {
      // The next pop is most likely the entry below (pushes go to dearer
      // buckets): its nodes and the entry after it are asked into the cache.
      const Entry &ahead = pool[e.next];
      const Node *const around = nodes + PaddedIndex(ahead.x, ahead.y);
      __builtin_prefetch(around - row - 1, 1);
      __builtin_prefetch(around - row + 1, 1);
      __builtin_prefetch(around - 1, 1);
      __builtin_prefetch(around + 1, 1);
      __builtin_prefetch(around + row - 1, 1);
      __builtin_prefetch(around + row + 1, 1);
      if (ahead.next != kNone)
        __builtin_prefetch(pool + ahead.next);
    }
    const S32 cx = e.x, cy = e.y;
    const U32 current = U32(PaddedIndex(cx, cy));
    Node &cur = nodes[current];
    // An entry left behind by a cheaper way to its node is stale.
    if (!(cur.tag & 1) || cur.g != e.g)
      continue;
    cur.tag = (cur.tag & ~3u) | 2u;
    if (current == goalIndex) {
      mFoundGoal = current;
      mFoundCost = e.g;
      return true;
    }
    const U8 *const c = cells + current;
    U32 free;
    if constexpr (kIgnore) {
      U32 key = 0;
      for (S32 d = 0; d < 8; d++)
        key |= U32(!Contains(cx + kDX[d], cy + kDY[d])) << kBlockBit[d];
      free = kNeighbours.open[kRelaxed][key];
    } else {
      const U32 key = BlockedBits(c - row - 1) | (BlockedBits(c - 1) & 5u) << 3 | BlockedBits(c + row - 1) << 6;
      free = kNeighbours.open[kRelaxed][key];
    }
    // The parent is never taken again (its g is below this node's).
    free &= kNotParent[(cur.tag >> 2) & 15];
    const U32 g = e.g;
    const U32 curF = kBounded ? g + U32(std::abs(cx - goalX) + std::abs(cy - goalY)) : 0;
    while (free) {
      const S32 d = S32(__builtin_ctz(free));
      free &= free - 1;
      const S32 nx = cx + kDX[d], ny = cy + kDY[d];
      if (__builtin_expect(side > 0, 0) && !SquareFree(nx, ny, side, half, kIgnore ? U32(kPathIgnoreBlocking) : 0u))
        continue;
      const U32 step = (d & 1) ? 14 : 10;
      const U32 index = U32(ptrdiff_t(current) + offset[d]);
      const U32 weight = c[offset[d]] & kWeightMask;
      Node &n = nodes[index];
      const U32 tag = n.tag;
      const bool known = (tag >> 6) == stamp;
      // Known nodes are taken again only for a cheaper way.
      if (known && n.g <= g + step + weight)
        continue;
      const U32 ng = g + step + (kWeights ? weight : 0);
      if constexpr (kBounded) {
        // Only cells of the region are entered; each records its finder.
        if (!known) {
          if (!bound.Holds(nx, ny)) {
            mExits.push_back(Exit{nx, ny, ng});
            continue;
          }
          discovery[index] = Discovery{curF, ng};
        }
      }
      n.g = ng;
      n.tag = stampBits | (U32(d) << 2) | 1u;
      push(nx, ny, ng, ng + U32(std::abs(nx - goalX) + std::abs(ny - goalY)));
    }
  }
}

void AIPathCellGrid::ChainFromGoal()
{
  U32 i = mFoundGoal;
  for (size_t guard = 0; guard <= mNodes.size(); guard++) {
    const U32 row = mCellsX + 2;
    mPath.emplace_back(S32(i % row) - 1, S32(i / row) - 1);
    const U32 d = (mNodes[i].tag >> 2) & 15;
    if (i == mStart || d > 7)
      break;
    i -= U32(S32(row) * kDY[d] + kDX[d]);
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
  return Reached(U32(PaddedIndex(x, y))) && (mFlags & kPathUseWeights) ? U8(Cell(x, y) & kWeightMask) : 0;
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
