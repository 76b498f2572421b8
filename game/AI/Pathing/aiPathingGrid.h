// KVG::AIPathingGrid: a named walkability map over the terrain's detail
// cells. Each cell has a blocked bit and a 6-bit travel weight (one byte),
// a region id (4-connected areas of one blocked state share an id, so
// "can A reach B" is one comparison) and the objects standing in it. The
// path search runs over its cells with eight neighbours.
//
// Cells outside the grid never fault: they read as blocked, unoccupied and
// in no region; writes to them are ignored.
#pragma once

#include <deque>
#include <unordered_map>
#include <vector>

#include "console/sim/simObject.h"
#include "game/AI/Pathing/aiSmallList.h"
#include "math/mPoint.h"
#include "src/kvg/KVString.h"

namespace KVG {

// Flag word of a search.
enum AIPathFlags : U32 {
  kPathRelaxedCorners = 1,
  kPathMergeCollinear = 2,
  kPathSmooth = 4, // implies kPathMergeCollinear
  kPathIgnoreBlocking = 8,
  kPathUseWeights = 16,
  kPathDefaultFlags = kPathMergeCollinear | kPathSmooth,
};

// The cells with one search node each. Costs are 32-bit: orthogonal steps
// 10, diagonal 14, plus the cell weight with kPathUseWeights.
class AIPathCellGrid {
public:
  static constexpr U8 kBlocked = 0x80;
  static constexpr U8 kWeightMask = 0x3F;
  static constexpr U32 kAnswers = 4096;

  void Allocate(U32 cellsX, U32 cellsY);
  U32 GetCellsX() const { return mCellsX; }
  U32 GetCellsY() const { return mCellsY; }
  bool Contains(S32 x, S32 y) const { return U32(x) < mCellsX && U32(y) < mCellsY; }
  // Any write goes through here: it forgets the remembered answers.
  U8 &Cell(S32 x, S32 y)
  {
    ++mCellsVersion;
    return mCells[PaddedIndex(x, y)];
  }
  U8 Cell(S32 x, S32 y) const { return mCells[PaddedIndex(x, y)]; }

  // Best-first search between two cells; radius in cells (0.5 for a
  // character). On success the goal's parent chain holds the path.
  bool Search(const Point2I &start, const Point2I &goal, U32 flags, F32 radius = 0.5f);
  // The cells of the last found path, start first; empty without one.
  void ExtractPath(std::vector<Point2I> &out) const;
  // The path cost of the last found path (before the post passes).
  U32 GetPathCost() const { return mFoundCost; }
  // Searches without weights first try a region round the line from start
  // to goal and keep its answer when nothing outside could have changed it
  // (on by default; off, every search walks the whole grid as it must).
  void SetBoundedSearch(bool on) { mBounded = on; }
  // Searches answered by a region since the grid was allocated.
  U32 GetBoundedAnswers() const { return mBoundedAnswers; }
  // A search asked again with the cells unchanged since is answered from
  // the last answer it got (on by default): found, cost and path are what
  // a new search gives, which depends on nothing else. Answers are kept in
  // that many slots by a hash of the question, one a slot.
  void SetRememberAnswers(bool on, U32 slots = kAnswers)
  {
    mRemember = on;
    mAnswers.clear();
    mAnswerSlots = slots ? slots : 1;
  }
  U32 GetRememberedAnswers() const { return mRememberedAnswers; }

private:
  // A node is valid for the search whose stamp its tag holds; others read
  // as unreached, so no search clears the array. Tag: stamp << 6, the
  // direction from its parent << 2 (8 for the start), flags (1 open,
  // 2 closed).
  struct Node {
    U32 g;
    U32 tag;
  };
  struct Entry {
    U16 x, y;
    U32 g;
    U32 next; // the entry below in its bucket
  };
  static constexpr U32 kNone = 0xFFFFFFFFu;
  static constexpr U32 kBuckets = 256;

  // The pop of a node's first discoverer (its f) and the cost it gave.
  struct Discovery {
    U32 f;
    U32 g;
  };
  // The region of a bounded search: cells whose octile distances to start
  // and goal add up to at most the limit.
  struct Bound {
    S32 sx, sy, gx, gy;
    U32 limit;
    // The least cost of a walk: 14 a diagonal step, 10 a straight one.
    static U32 Octile(S32 dx, S32 dy)
    {
      const U32 ax = U32(dx < 0 ? -dx : dx), ay = U32(dy < 0 ? -dy : dy);
      return 10 * (ax > ay ? ax : ay) + 4 * (ax > ay ? ay : ax);
    }
    U32 Sum(S32 x, S32 y) const { return Octile(x - sx, y - sy) + Octile(x - gx, y - gy); }
    bool Holds(S32 x, S32 y) const { return Sum(x, y) <= limit; }
  };

  // A search's answer kept for the same question on the same cells.
  struct Answer {
    U64 version = 0; // the cells' version it holds for; 0 for none
    S32 sx = 0, sy = 0, gx = 0, gy = 0;
    U32 flags = 0, radius = 0; // the radius's bits
    bool bounded = false, found = false, byRegion = false;
    U32 cost = 0;
    std::vector<Point2I> path; // goal first
  };
  bool SearchAnew(const Point2I &start, const Point2I &goal, U32 flags, F32 radius, bool &byRegion);

  bool Reached(U32 index) const { return (mNodes[index].tag >> 6) == mStamp; }
  // One run of the search, with the rule set's instance, inside the bound
  // when one is given; true with the goal found.
  void ClearStamps();
  bool RunFor(const Point2I &start, U32 flags, S32 side, S32 half, const Bound *bound);
  // The search proper, one instance per rule set; true with the goal found.
  template <bool kIgnore, bool kWeights, bool kRelaxed, bool kBounded>
  bool Run(const Point2I &start, S32 side, S32 half, const Bound &bound);
  // After a bounded run that found the goal: no cell outside the region
  // could have been taken before the goal and changed a cell inside (its
  // cost from the start is at least the octile distance), so the whole
  // grid's search gives the same cells, costs and parents.
  bool BoundedRunHolds(const Bound &bound, bool ignoreBlocking) const;
  bool Free(S32 x, S32 y, U32 flags) const;
  // A wide walker's side x side square round (x, y), less half: every cell
  // on the grid free (cells off the grid do not hold it back).
  bool SquareFree(S32 x, S32 y, S32 side, S32 half, U32 flags) const;
  U8 RecordedWeight(S32 x, S32 y) const;
  bool LineClear(F32 ax, F32 ay, F32 bx, F32 by, S32 weightA, S32 weightB, S32 depth) const;
  // The parent chain of the goal, goal first; then the thinning passes.
  void ChainFromGoal();
  void MergeCollinear();
  void Smooth();

  // The cells sit in a frame of blocked ones, so that a cell's neighbours
  // need no bounds test.
  size_t PaddedIndex(S32 x, S32 y) const { return size_t(y + 1) * (mCellsX + 2) + size_t(x + 1); }

  U32 mCellsX = 0, mCellsY = 0;
  std::vector<U8> mCells;
  std::vector<Node> mNodes;
  U32 mStamp = 0;
  S32 mGoalX = 0, mGoalY = 0;
  U32 mStart = kNone;
  U32 mFoundGoal = kNone;
  U32 mFoundCost = 0;
  U32 mFlags = 0;
  std::vector<Entry> mEntries; // the open list's entries, kept for their capacity
  std::vector<Point2I> mPath;  // the found path, goal first
  // A step out of the region a bounded run did not take: the cell and the
  // cost it would have had.
  struct Exit {
    S32 x, y;
    U32 g;
  };
  std::vector<Discovery> mDiscovery; // bounded runs only, by node index
  std::vector<Exit> mExits;
  bool mBounded = true;
  U32 mBoundedAnswers = 0;
  bool mRemember = true;
  U32 mRememberedAnswers = 0;
  U64 mCellsVersion = 1;
  std::vector<Answer> mAnswers; // by a hash of the question, made on first use
  U32 mAnswerSlots = kAnswers;
};

class AIPathingGrid {
public:
  explicit AIPathingGrid(const KVString &name);
  ~AIPathingGrid();
  AIPathingGrid(const AIPathingGrid &) = delete;
  AIPathingGrid &operator=(const AIPathingGrid &) = delete;

  const KVString &GetName() const { return mName; }
  void Init(S32 tilesX, S32 tilesY);
  void Reset();
  void SetCellSizeX(F32 size);
  void SetCellSizeY(F32 size);
  F32 GetCellSizeX() const { return mCellSizeX; }
  F32 GetCellSizeY() const { return mCellSizeY; }
  S32 GetCellsX() const { return S32(mGrid.GetCellsX()); }
  S32 GetCellsY() const { return S32(mGrid.GetCellsY()); }
  AIPathCellGrid &GetCellGrid() { return mGrid; }

  // The map's minimum world corner (the terrain's world rectangle).
  static Point2F GetOrigin();
  // The cells a grid needs to lay one cell on each detail cell of a map of
  // that world size and square size (a detail cell is a quarter square, 1
  // unit at the least), and that cell's edge. A map of no size gets 500 x
  // 500 cells of 1 unit.
  static Point2I CellsForMap(F32 width, F32 height, S32 squareSize, F32 &cellSize);
  Point2I WorldToCell(const Point2F &point) const;
  Point2F CellToWorld(S32 column, S32 row) const;

  bool IsCellBlocked(S32 column, S32 row) const;
  void SetCellBlocked(S32 column, S32 row, bool blocked);
  // Walk value 0 (cannot walk; weight 63) to 50 (cheapest; weight 0).
  void SetCellWeight(S32 column, S32 row, F32 value);
  // The stored weight, 0 to 63.
  F32 GetCellWeight(S32 column, S32 row) const;
  // Raw cell byte (resizing copies it).
  U8 GetCellByte(S32 column, S32 row) const;
  void SetCellByte(S32 column, S32 row, U8 value);

  // Regions.
  void InvalidateRegions();
  void InvalidateRect(S32 column, S32 row, S32 width, S32 height);
  void BuildRegions();
  void RebuildRegions(S32 column, S32 row, S32 width, S32 height);
  void ProcessRegionQueue() {}
  bool RegionsValid() const { return mRegionsValid; }
  S32 GetRegionId(S32 column, S32 row) const;
  bool RegionsConnected(S32 a, S32 b) const { return a == b; }
  bool IsSameRegion(F32 x1, F32 y1, F32 x2, F32 y2) const;
  bool IsSameRegion(const Point2F &a, const Point2F &b) const { return IsSameRegion(a.x, a.y, b.x, b.y); }

  // Occupants, as object ids (a deleted object is dropped when met).
  bool AddOccupant(S32 column, S32 row, SimObjectId object);
  bool RemoveOccupant(S32 column, S32 row, SimObjectId object);
  // RemoveOccupant from the one cell, then AddOccupant to the other.
  bool MoveOccupant(S32 fromColumn, S32 fromRow, S32 column, S32 row, SimObjectId object);
  // Drops the bookkeeping of an object listed in no cell (one going away).
  void ForgetOccupant(SimObjectId object);
  bool HasOccupants(S32 column, S32 row) const;
  // Asks the object's cells and the occupants of the two cells into the
  // cache (a move soon); changes nothing. Always inlined: GCC takes a call
  // to a function that only prefetches for one without effect and drops it.
  [[gnu::always_inline]] void PrefetchOccupancy(SimObjectId object, const Point2I &a, const Point2I &b) const
  {
    if (object < mCellsOf.size())
      __builtin_prefetch(&mCellsOf[object]);
    if (mGrid.Contains(a.x, a.y))
      __builtin_prefetch(&mOccupants[size_t(Index(a.x, a.y))]);
    if (mGrid.Contains(b.x, b.y) && !(a == b))
      __builtin_prefetch(&mOccupants[size_t(Index(b.x, b.y))]);
  }
  // HasOccupants of any of the nine cells round the cell (itself too).
  bool HasOccupantsAround(S32 column, S32 row) const;
  bool IsOccupiedBy(S32 column, S32 row, SimObjectId object) const;
  std::vector<SimObjectId> GetOccupantsAround(S32 column, S32 row) const;
  void GetOccupantsInRect(S32 minColumn, S32 minRow, S32 maxColumn, S32 maxRow,
                          std::vector<SimObjectId> &out) const;

  // Deferred searches of the followers, one per manager update.
  void AddPendingPath(SimObjectId id) { mPending.push_back(id); }
  void RemovePendingPath(SimObjectId id);
  bool HasPendingPaths() const { return !mPending.empty(); }
  S32 GetPendingPathCount() const { return S32(mPending.size()); }
  void ProcessPendingPaths();

  // World points to waypoints (cell centres, the start cell left out). On
  // true the list was refilled (empty when start and goal share a cell);
  // reached is false when the goal was moved to a reachable cell on the
  // line toward the start. False when no path exists.
  bool FindPath(F32 startX, F32 startY, F32 goalX, F32 goalY, std::deque<Point2F> &waypoints, U32 flags,
                bool &reached);
  // The first free cell, connected to the start's region, on the line from
  // the goal toward the start (the goal itself not counted).
  bool FindReachableCellOnLine(const Point2I &start, Point2I &goal) const;
  // A point on the square of radius r round the centre in the centre's
  // region, tried from a random corner on.
  bool FindReachablePointOnSquare(const Point3F &centre, F32 radius, Point3F &out) const;

private:
  struct Occupants {
    AISmallList<SimObjectId> ids;
  };
  typedef AISmallList<S32> Cells;
  S32 Index(S32 column, S32 row) const { return row * GetCellsX() + column; }
  bool Occupied(size_t index) const { return (mOccupiedBits[index >> 6] >> (index & 63)) & 1; }
  // Takes the object off the cell's list, keeping the others' order, and
  // the cell off the object's cells (at is its place there).
  void Unlist(size_t index, SimObjectId object, Cells &cells, size_t at);
  // Lists the object in the cell, off the eight round it.
  void List(S32 column, S32 row, SimObjectId object, Cells &cells);
  // The object's cells: null when it has none, or a list made for it.
  Cells *FindCells(SimObjectId object);
  const Cells *FindCells(SimObjectId object) const;
  Cells &CellsOf(SimObjectId object);
  void FloodFill(S32 column, S32 row, S32 newId, bool blocked);
  // Relabels the whole component of the seed with a fresh id (or region 0
  // for a blocked one touching the border), marking what it visits.
  void RelabelComponent(S32 column, S32 row, U32 mark);

  KVString mName;
  AIPathCellGrid mGrid;
  F32 mCellSizeX = 1.0f, mCellSizeY = 1.0f;
  std::vector<SimObjectId> mPending;
  S32 mPendingBudget = 1;
  std::vector<S32> mRegions;
  std::vector<Occupants> mOccupants;
  // Beside the ordered lists: a bit a cell with any occupant, and the cells
  // each object is listed in, so a move looks only at the cells it leaves.
  // Those lists sit in a table indexed by id; ids from kFlatIds on go
  // through a map.
  static constexpr SimObjectId kFlatIds = SimObjectId(1) << 18;
  std::vector<U64> mOccupiedBits;
  std::vector<Cells> mCellsOf;
  std::unordered_map<SimObjectId, Cells> mFarCellsOf;
  std::vector<U32> mMarks;
  U32 mMark = 0;
  S32 mRegionCounter = 0;
  bool mRegionsValid = false;
};

} // namespace KVG
