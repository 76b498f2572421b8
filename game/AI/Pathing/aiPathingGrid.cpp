/*
 * Divides the terrain into cells and keeps for each a byte with blocked bit and weight, a region
 * label and its occupants. FindPath compares region labels first, moves an unreachable goal to a
 * nearer cell, and only then lets mGrid search and turns the cells into centre points. Changing a
 * cell does not relabel its surroundings; RebuildRegions does that for the changed rectangle.
 * Occupancy is stored per cell, per object and as one bit per cell, and List and Unlist keep the
 * three in agreement. Init has to come first, as it sizes all per-cell arrays.
 */
#include "game/AI/Pathing/aiPathingGrid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/aiObjectLinks.h"
#include "math/mRandom.h"
#include "platform/platformAssert.h"
#include "terrain/terGrid.h"

namespace KVG {

AIPathingGrid::AIPathingGrid(const KVString &name) : mName(name) {}
AIPathingGrid::~AIPathingGrid() = default;

void AIPathingGrid::Init(S32 tilesX, S32 tilesY)
{
  AssertFatal(tilesX > 0, "tilesX > 0");
  AssertFatal(tilesY > 0, "tilesY > 0");
  if (tilesX < 1 || tilesY < 1)
    return;
  mGrid.Allocate(U32(tilesX), U32(tilesY));
  const size_t count = size_t(tilesX) * size_t(tilesY);
  mRegions.assign(count, -1);
  mOccupants.assign(count, Occupants());
  // One bit per cell, rounded up to whole 64-bit words: 100 cells need (100 + 63) / 64 = 2 words.
  mOccupiedBits.assign((count + 63) / 64, 0);
  mMarks.assign(count, 0);
  mMark = 0;
  AssertFatal(!mRegions.empty(), "m_pRegionGrid");
  Reset();
}

// Opens the grid at uniform weight and empties it. Cell lists, bits and object lists are cleared
// together, because an object list still naming a cell would make Unlist erase an entry that is
// not there.
void AIPathingGrid::Reset()
{
  // 62 is the weight SetCellWeight stores for a value of 1: 49 * 1.26 + 0.5 = 62.24, cut to 62.
  for (S32 r = 0; r < GetCellsY(); r++)
    for (S32 c = 0; c < GetCellsX(); c++)
      mGrid.Cell(c, r) = 62;
  std::fill(mRegions.begin(), mRegions.end(), -1);
  for (Occupants &o : mOccupants)
    o.ids.clear();
  std::fill(mOccupiedBits.begin(), mOccupiedBits.end(), 0);
  mCellsOf.clear();
  mFarCellsOf.clear();
}

// A size of zero or less is refused and the old one kept, since WorldToCell divides by it.
void AIPathingGrid::SetCellSizeX(F32 size)
{
  AssertFatal(size > 0, "size > 0");
  if (size > 0)
    mCellSizeX = size;
}

void AIPathingGrid::SetCellSizeY(F32 size)
{
  AssertFatal(size > 0, "size > 0");
  if (size > 0)
    mCellSizeY = size;
}

// The terrain's minimum corner is where cell (0, 0) begins. It is asked for on every call, so
// conversions follow the current terrain rectangle.
Point2F AIPathingGrid::GetOrigin()
{
  const TerrainWorldRect rect = getWorldRect();
  return Point2F(rect.minX, rect.minY);
}

// A cell is a quarter of a terrain square, at least 1 unit: a square size of 8 gives cells of 2,
// so a width of 101 needs 51 of them. A square size below 4 would shift down to 0 and is raised to
// 1. Unusable input gives 500 x 500 cells of size 1.
Point2I AIPathingGrid::CellsForMap(F32 width, F32 height, S32 squareSize, F32 &cellSize)
{
  cellSize = 1.0f;
  if (!(width > 0.0f) || !(height > 0.0f) || squareSize < 1)
    return Point2I(500, 500);
  const S32 edge = std::max(squareSize >> 2, 1);
  cellSize = F32(edge);
  auto cells = [&](F32 size) { return S32(std::clamp(std::ceil(size / cellSize), 1.0f, 65535.0f)); };
  return Point2I(cells(width), cells(height));
}

Point2I AIPathingGrid::WorldToCell(const Point2F &point) const
{
  const Point2F origin = GetOrigin();
  // Points from saved games and scripts may lie anywhere (or be no number):
  // far ones stay outside the grid, on a cell an int can hold.
  auto cell = [](F32 v) {
    // Only a value that is not a number differs from itself; it becomes -1, a cell outside the
    // grid.
    if (!(v == v))
      return S32(-1);
    // Floor and not a plain cast, which would pull -0.3 into cell 0 instead of -1. The bounds are
    // 2 to the power of 30, which leaves room for adding small offsets to a cell without overflow.
    return S32(std::clamp(std::floor(v), -1073741824.0f, 1073741824.0f));
  };
  return Point2I(cell((point.x - origin.x) / mCellSizeX), cell((point.y - origin.y) / mCellSizeY));
}

// Gives the centre of the cell: with origin 0 and cell size 2, column 3 becomes 7. Cells outside
// the grid are converted just the same.
Point2F AIPathingGrid::CellToWorld(S32 column, S32 row) const
{
  const Point2F origin = GetOrigin();
  return Point2F(origin.x + mCellSizeX * (F32(column) + 0.5f), origin.y + mCellSizeY * (F32(row) + 0.5f));
}

// Outside counts as blocked, so callers can probe neighbours at the edge without a bounds check.
bool AIPathingGrid::IsCellBlocked(S32 column, S32 row) const
{
  return !mGrid.Contains(column, row) || (mGrid.Cell(column, row) & AIPathCellGrid::kBlocked);
}

// Only the changed cell loses its label. Areas that the change joins or splits keep their old ids
// until RebuildRegions is run over the rectangle. Setting the state a cell already has does
// nothing.
void AIPathingGrid::SetCellBlocked(S32 column, S32 row, bool blocked)
{
  if (!mGrid.Contains(column, row) || IsCellBlocked(column, row) == blocked)
    return;
  U8 &cell = mGrid.Cell(column, row);
  cell = blocked ? U8(cell | AIPathCellGrid::kBlocked) : U8(cell & ~AIPathCellGrid::kBlocked);
  mRegions[size_t(Index(column, row))] = -1;
}

void AIPathingGrid::SetCellWeight(S32 column, S32 row, F32 value)
{
  if (!mGrid.Contains(column, row))
    return;
  // Walk values beyond 0..50 would wrap round the 6 bits (100 stored as 2,
  // among the cheapest): they are held to the range.
  value = std::clamp(value, 0.0f, 50.0f);
  // The scale is reversed, so a high value gives a low weight: 0 is stored as 63, 10 as 50 and 50
  // as 0. Adding 0.5 rounds to the nearest step.
  const U8 weight = U8(S32((50.0f - value) * 1.26f + 0.5f) & AIPathCellGrid::kWeightMask);
  U8 &cell = mGrid.Cell(column, row);
  cell = U8((cell & ~AIPathCellGrid::kWeightMask) | weight);
}

// Returns the stored weight and not the value once passed in: a cell set to 10 reads back as 50.
F32 AIPathingGrid::GetCellWeight(S32 column, S32 row) const
{
  if (!mGrid.Contains(column, row))
    return 0.0f;
  return F32(mGrid.Cell(column, row) & AIPathCellGrid::kWeightMask);
}

U8 AIPathingGrid::GetCellByte(S32 column, S32 row) const
{
  return mGrid.Contains(column, row) ? mGrid.Cell(column, row) : AIPathCellGrid::kBlocked;
}

// Writes the raw byte, blocked bit included, and leaves the region label alone. Whoever changes
// blocking this way has to refresh the regions as well.
void AIPathingGrid::SetCellByte(S32 column, S32 row, U8 value)
{
  if (mGrid.Contains(column, row))
    mGrid.Cell(column, row) = value;
}

// ---- regions -----------------------------------------------------------------------

S32 AIPathingGrid::GetRegionId(S32 column, S32 row) const
{
  // -1 has two meanings here: outside the grid, or inside but not labelled.
  return mGrid.Contains(column, row) ? mRegions[size_t(Index(column, row))] : -1;
}

// Labels and flag are reset together, because BuildRegions labels only cells at -1 and does
// nothing while the flag is set.
void AIPathingGrid::InvalidateRegions()
{
  if (!mRegionsValid)
    return;
  mRegionsValid = false;
  std::fill(mRegions.begin(), mRegions.end(), -1);
}

// The rectangle is clipped to the grid, so one that lies partly or wholly outside is accepted.
void AIPathingGrid::InvalidateRect(S32 column, S32 row, S32 width, S32 height)
{
  const S32 x0 = std::max(column, 0), y0 = std::max(row, 0);
  const S32 x1 = std::min(column + width, GetCellsX()), y1 = std::min(row + height, GetCellsY());
  for (S32 y = y0; y < y1; y++)
    for (S32 x = x0; x < x1; x++)
      mRegions[size_t(Index(x, y))] = -1;
}

// Spreads through the four side neighbours, not diagonals, over cells that share the start's old
// label and blocked state. A cell is labelled before it is queued, so it cannot be queued twice.
void AIPathingGrid::FloodFill(S32 column, S32 row, S32 newId, bool blocked)
{
  const S32 old = mRegions[size_t(Index(column, row))];
  // Without this return, relabelled cells would still match the old label and be queued again
  // without end.
  if (old == newId)
    return;
  std::deque<Point2I> queue;
  mRegions[size_t(Index(column, row))] = newId;
  queue.emplace_back(column, row);
  static const S32 kSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  while (!queue.empty()) {
    const Point2I p = queue.front();
    queue.pop_front();
    for (const auto &s : kSteps) {
      const S32 x = p.x + s[0], y = p.y + s[1];
      if (!mGrid.Contains(x, y))
        continue;
      S32 &id = mRegions[size_t(Index(x, y))];
      if (id == old && IsCellBlocked(x, y) == blocked) {
        id = newId;
        queue.emplace_back(x, y);
      }
    }
  }
}

// Labels the whole grid once, until InvalidateRegions clears the flag. Blocked areas touching the
// edge are filled with 0 first; the second pass then numbers the rest from 1, enclosed blocked
// areas included. An open map with one lake gets 1 for the land and 2 for the lake.
void AIPathingGrid::BuildRegions()
{
  if (mRegions.empty() || mRegionsValid)
    return;
  mRegionsValid = true;
  const S32 w = GetCellsX(), h = GetCellsY();
  auto border = [&](S32 x, S32 y) {
    if (mRegions[size_t(Index(x, y))] == -1 && IsCellBlocked(x, y))
      FloodFill(x, y, 0, true);
  };
  for (S32 c = 0; c < w; c++) {
    border(c, 0);
    border(c, h - 1);
  }
  for (S32 r = 1; r < h - 1; r++) {
    border(0, r);
    border(w - 1, r);
  }
  mRegionCounter = 0;
  for (S32 c = 0; c < w; c++)
    for (S32 r = 0; r < h; r++)
      if (mRegions[size_t(Index(c, r))] == -1)
        FloodFill(c, r, ++mRegionCounter, IsCellBlocked(c, r));
}

// Collects the connected area round one cell and gives it a single id. It goes by marks and not by
// old labels, because an area joined by a change may hold several labels at once.
void AIPathingGrid::RelabelComponent(S32 column, S32 row, U32 mark)
{
  const bool blocked = IsCellBlocked(column, row);
  std::vector<S32> cells;
  cells.push_back(Index(column, row));
  mMarks[size_t(cells.back())] = mark;
  bool touchesBorder = false;
  const S32 w = GetCellsX(), h = GetCellsY();
  static const S32 kSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  // The list is both queue and result and grows inside the loop; an index stays valid when
  // push_back moves the storage, where an iterator would not.
  for (size_t i = 0; i < cells.size(); i++) {
    // Turns the index back into a cell: with a width of 10, index 37 is column 7, row 3.
    const S32 x = cells[i] % w, y = cells[i] / w;
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
      touchesBorder = true;
    for (const auto &s : kSteps) {
      const S32 nx = x + s[0], ny = y + s[1];
      if (!mGrid.Contains(nx, ny))
        continue;
      const S32 n = Index(nx, ny);
      if (mMarks[size_t(n)] != mark && IsCellBlocked(nx, ny) == blocked) {
        mMarks[size_t(n)] = mark;
        cells.push_back(n);
      }
    }
  }
  // The blocked land at the map's edge is region 0, as a full build has it.
  const S32 id = blocked && touchesBorder ? 0 : ++mRegionCounter;
  for (S32 cell : cells)
    mRegions[size_t(cell)] = id;
}

void AIPathingGrid::RebuildRegions(S32 column, S32 row, S32 width, S32 height)
{
  // Paths across the rectangle are planned again whether or not the
  // regions have been labelled yet.
  if (!mRegionsValid) {
    RepathAroundRect(column, row, width, height);
    return;
  }
  InvalidateRect(column, row, width, height);
  // Every area that touches the rectangle or its one-cell ring is labelled
  // afresh: areas the change joined become one, areas it cut apart get ids
  // of their own, areas farther off keep theirs.
  if (++mMark == 0) {
    // The counter has wrapped to 0, and marks from earlier rounds could equal new ones. All are
    // wiped and counting restarts at 1, so 0 keeps meaning "not marked".
    std::fill(mMarks.begin(), mMarks.end(), 0);
    mMark = 1;
  }
  // Widened by one cell on each side and clipped to the grid: column 5 with width 2 covers columns
  // 4 to 7.
  const S32 x0 = std::max(column - 1, 0), y0 = std::max(row - 1, 0);
  const S32 x1 = std::min(column + width + 1, GetCellsX()), y1 = std::min(row + height + 1, GetCellsY());
  for (S32 y = y0; y < y1; y++)
    for (S32 x = x0; x < x1; x++)
      if (mMarks[size_t(Index(x, y))] != mMark)
        RelabelComponent(x, y, mMark);
  // Comes after the relabelling, because new searches read the labels to decide whether a goal can
  // be reached.
  RepathAroundRect(column, row, width, height);
}

// Compares the labels as they stand and does not build them. A point outside the grid is connected
// to nothing.
bool AIPathingGrid::IsSameRegion(F32 x1, F32 y1, F32 x2, F32 y2) const
{
  const Point2I a = WorldToCell(Point2F(x1, y1)), b = WorldToCell(Point2F(x2, y2));
  if (!mGrid.Contains(a.x, a.y) || !mGrid.Contains(b.x, b.y))
    return false;
  return RegionsConnected(GetRegionId(a.x, a.y), GetRegionId(b.x, b.y));
}

// ---- occupants ---------------------------------------------------------------------

void AIPathingGrid::Unlist(size_t index, SimObjectId object, Cells &cells, size_t at)
{
  // The object must be in this cell's list, since erasing at the end position is undefined.
  // Callers make sure by finding the cell in the object's own list first.
  AISmallList<SimObjectId> &ids = mOccupants[index].ids;
  ids.erase(std::find(ids.begin(), ids.end(), object));
  // The bit goes off with the last occupant. The index picks word and bit: cell 130 is word 130 /
  // 64 = 2, bit 2.
  if (ids.empty())
    mOccupiedBits[index >> 6] &= ~(U64(1) << (index & 63));
  cells.erase(cells.begin() + std::ptrdiff_t(at));
}

// Lists the object in this cell and takes it out of the neighbouring eight, so small steps leave
// no trail. Entries farther off are kept, and a repeated call adds no duplicate.
void AIPathingGrid::List(S32 column, S32 row, SimObjectId object, Cells &cells)
{
  const S32 here = Index(column, row);
  // Off the eight cells round this one; listed here once, at the end.
  bool listed = false;
  // The index does not advance after Unlist, because the erased entry's place is taken by the next
  // one.
  for (size_t i = 0; i < cells.size();) {
    const S32 cell = cells[i];
    const S32 dx = cell % GetCellsX() - column, dy = cell / GetCellsX() - row;
    if (cell == here) {
      listed = true;
      i++;
    } else if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) {
      Unlist(size_t(cell), object, cells, i);
    } else {
      i++;
    }
  }
  if (!listed) {
    mOccupants[size_t(here)].ids.push_back(object);
    mOccupiedBits[size_t(here) >> 6] |= U64(1) << (here & 63);
    cells.push_back(here);
  }
}

// Ids below kFlatIds index a vector directly, larger ones go through a map. Null means no list
// exists; a flat id may also yield an empty list that was made when the vector grew.
const AIPathingGrid::Cells *AIPathingGrid::FindCells(SimObjectId object) const
{
  if (object < kFlatIds)
    return object < mCellsOf.size() ? &mCellsOf[object] : nullptr;
  auto found = mFarCellsOf.find(object);
  return found != mFarCellsOf.end() ? &found->second : nullptr;
}

AIPathingGrid::Cells *AIPathingGrid::FindCells(SimObjectId object)
{
  return const_cast<Cells *>(std::as_const(*this).FindCells(object));
}

// Creates the list if needed. The vector at least doubles, up to kFlatIds: at size 100, id 150
// grows it to 200. Growth can move the lists, so a reference from an earlier call must not be kept
// across this one.
AIPathingGrid::Cells &AIPathingGrid::CellsOf(SimObjectId object)
{
  if (object >= kFlatIds)
    return mFarCellsOf[object];
  if (object >= mCellsOf.size())
    mCellsOf.resize(std::min<size_t>(std::max<size_t>(size_t(object) + 1, mCellsOf.size() * 2), kFlatIds));
  return mCellsOf[object];
}

bool AIPathingGrid::AddOccupant(S32 column, S32 row, SimObjectId object)
{
  if (!mGrid.Contains(column, row) || !object)
    return false;
  List(column, row, object, CellsOf(object));
  return true;
}

// The object leaves its old cell even if the new one is outside the grid; the result is then false
// and no new entry is made. Not being listed in the old cell is no error.
bool AIPathingGrid::MoveOccupant(S32 fromColumn, S32 fromRow, S32 column, S32 row, SimObjectId object)
{
  if (!object)
    return false;
  Cells &cells = CellsOf(object);
  if (mGrid.Contains(fromColumn, fromRow)) {
    auto at = std::find(cells.begin(), cells.end(), Index(fromColumn, fromRow));
    if (at != cells.end())
      Unlist(size_t(*at), object, cells, size_t(at - cells.begin()));
  }
  if (!mGrid.Contains(column, row))
    return false;
  List(column, row, object, cells);
  return true;
}

// True also when there was nothing to remove; false is kept for a cell outside the grid or an id
// of 0. The bit test settles empty cells without touching the object's list.
bool AIPathingGrid::RemoveOccupant(S32 column, S32 row, SimObjectId object)
{
  if (!mGrid.Contains(column, row) || !object)
    return false;
  const size_t index = size_t(Index(column, row));
  if (!Occupied(index))
    return true;
  Cells *cells = FindCells(object);
  if (!cells)
    return true;
  auto at = std::find(cells->begin(), cells->end(), S32(index));
  if (at != cells->end())
    Unlist(index, object, *cells, size_t(at - cells->begin()));
  return true;
}

void AIPathingGrid::ForgetOccupant(SimObjectId object)
{
  // A flat list stays, empty, for the next object on its id.
  auto found = mFarCellsOf.find(object);
  // A list that still names cells is kept, as those cells still hold the id. Callers therefore
  // remove the object from its cells first.
  if (found != mFarCellsOf.end() && found->second.empty())
    mFarCellsOf.erase(found);
}

bool AIPathingGrid::HasOccupants(S32 column, S32 row) const
{
  return mGrid.Contains(column, row) && Occupied(size_t(Index(column, row)));
}

// Tests the 3 x 3 block by bits, a row at a time, without opening occupant lists. The block is
// clipped at the grid's edge.
bool AIPathingGrid::HasOccupantsAround(S32 column, S32 row) const
{
  const S32 width = GetCellsX();
  const S32 lo = std::max(column - 1, 0), hi = std::min(column + 1, width - 1);
  if (lo > hi)
    return false;
  // One set bit per column looked at: three columns give 7, two at the edge give 3.
  const U64 mask = (U64(1) << (hi - lo + 1)) - 1;
  for (S32 y = std::max(row - 1, 0); y <= std::min(row + 1, GetCellsY() - 1); y++) {
    // The row's two or three bits, which may straddle two words.
    const size_t first = size_t(Index(lo, y)), word = first >> 6, bit = first & 63;
    U64 bits = mOccupiedBits[word] >> bit;
    // From index 63, three cells reach into the next word: it is shifted left by 1, so its first
    // two bits land behind the one already taken. bit is at least 62 here, so the shift stays
    // below 64.
    if (bit + size_t(hi - lo) >= 64)
      bits |= mOccupiedBits[word + 1] << (64 - bit);
    if (bits & mask)
      return true;
  }
  return false;
}

// After the quick bit test it looks through the object's own cells, so the cost does not depend on
// how crowded this cell is.
bool AIPathingGrid::IsOccupiedBy(S32 column, S32 row, SimObjectId object) const
{
  if (!mGrid.Contains(column, row) || !Occupied(size_t(Index(column, row))))
    return false;
  const Cells *cells = FindCells(object);
  return cells && std::find(cells->begin(), cells->end(), Index(column, row)) != cells->end();
}

// A centre outside the grid gives an empty list, even if some of its neighbours lie inside.
std::vector<SimObjectId> AIPathingGrid::GetOccupantsAround(S32 column, S32 row) const
{
  std::vector<SimObjectId> out;
  if (mGrid.Contains(column, row))
    GetOccupantsInRect(column - 1, row - 1, column + 1, row + 1, out);
  return out;
}

void AIPathingGrid::GetOccupantsInRect(S32 minColumn, S32 minRow, S32 maxColumn, S32 maxRow,
                                       std::vector<SimObjectId> &out) const
{
  // Both bounds are inclusive and clipped to the grid. Ids are added to what out already holds,
  // and an object listed in two cells of the rectangle appears twice.
  for (S32 y = std::max(minRow, 0); y <= std::min(maxRow, GetCellsY() - 1); y++)
    for (S32 x = std::max(minColumn, 0); x <= std::min(maxColumn, GetCellsX() - 1); x++) {
      const AISmallList<SimObjectId> &ids = mOccupants[size_t(Index(x, y))].ids;
      out.insert(out.end(), ids.begin(), ids.end());
    }
}

// ---- pending searches --------------------------------------------------------------

void AIPathingGrid::RemovePendingPath(SimObjectId id)
{
  // Removes the first entry for the id, and does nothing if there is none.
  auto it = std::find(mPending.begin(), mPending.end(), id);
  if (it != mPending.end())
    mPending.erase(it);
}

// Serves requests in the order they came, up to the budget, which spreads the cost of searches
// over several calls. An id whose character is gone uses up one turn as well.
void AIPathingGrid::ProcessPendingPaths()
{
  for (S32 served = 0; served < mPendingBudget && !mPending.empty(); served++) {
    const SimObjectId id = mPending.front();
    // Taken off before the search runs, so the request is not served twice and the queue may
    // change during the search.
    mPending.erase(mPending.begin());
    AIPathingAgent *agent = FindPathingAgent(id);
    AIPathing *pathing = agent ? agent->GetPathing() : nullptr;
    if (!pathing)
      continue;
    pathing->FindPathNow(pathing->GetDestination());
    // These two flags last for one search only, so they are cleared after it has used them.
    pathing->SetSearchFlags((pathing->GetSearchFlags() & ~U32(kPathIgnoreBlocking | kPathUseWeights)) | kPathSmooth);
  }
}

// ---- searches ----------------------------------------------------------------------

bool AIPathingGrid::FindReachableCellOnLine(const Point2I &start, Point2I &goal) const
{
  // Steps cell by cell from the goal toward the start and puts the first open, connected cell into
  // goal. The goal cell itself is not tested, because the step comes first.
  const S32 startRegion = GetRegionId(start.x, start.y);
  S32 x = goal.x, y = goal.y;
  const S32 dx = std::abs(start.x - x), dy = std::abs(start.y - y);
  const S32 sx = start.x > x ? 1 : -1, sy = start.y > y ? 1 : -1;
  const bool majorX = dx >= dy;
  // The error term decides when to step along the shorter axis. From goal (6, 3) to start (0, 0)
  // it begins at 3 and the walk visits (5, 3), (4, 2), (3, 2) and (2, 1).
  S32 error = (majorX ? dx : dy) / 2;
  // The start's own column (or row) ends the walk unsuccessfully.
  while (true) {
    if (majorX) {
      x += sx;
      error -= dy;
      if (error < 0) {
        y += sy;
        error += dx;
      }
    } else {
      y += sy;
      error -= dx;
      if (error < 0) {
        x += sx;
        error += dy;
      }
    }
    if (majorX ? x == start.x : y == start.y)
      return false;
    if (mGrid.Contains(x, y) && !IsCellBlocked(x, y) && RegionsConnected(GetRegionId(x, y), startRegion)) {
      goal = Point2I(x, y);
      return true;
    }
  }
}

// True with reached false means a path to a nearer cell was found instead of the goal. When it
// returns false, waypoints keep their old content.
bool AIPathingGrid::FindPath(F32 startX, F32 startY, F32 goalX, F32 goalY, std::deque<Point2F> &waypoints,
                             U32 flags, bool &reached)
{
  if (mRegions.empty())
    return false;
  const Point2F origin = GetOrigin();
  const F32 cx = F32(GetCellsX()), cy = F32(GetCellsY());
  // Points outside are pulled to the nearest edge cell, unlike in WorldToCell. The second clamp is
  // for the far edge, where floor gives the cell count itself, one past the last index.
  auto toCell = [&](F32 wx, F32 wy) {
    const F32 fx = std::clamp((wx - origin.x) / mCellSizeX, 0.0f, cx);
    const F32 fy = std::clamp((wy - origin.y) / mCellSizeY, 0.0f, cy);
    return Point2I(std::clamp(S32(std::floor(fx)), 0, GetCellsX() - 1),
                   std::clamp(S32(std::floor(fy)), 0, GetCellsY() - 1));
  };
  const Point2I start = toCell(startX, startY);
  Point2I goal = toCell(goalX, goalY);
  reached = true;
  // Different regions mean a search for this goal would fail after exploring much of the grid, so
  // the goal is moved first.
  if (!RegionsConnected(GetRegionId(start.x, start.y), GetRegionId(goal.x, goal.y))) {
    reached = false;
    if (!FindReachableCellOnLine(start, goal))
      return false;
  }
  if (!mGrid.Search(start, goal, flags)) {
    // Stale regions: one more try toward a cell on the line; a search that
    // still finds nothing is a failure, not an arrival.
    reached = false;
    if (!FindReachableCellOnLine(start, goal) || !mGrid.Search(start, goal, flags))
      return false;
  }
  std::vector<Point2I> cells;
  mGrid.ExtractPath(cells);
  waypoints.clear();
  // Starts at 1 because the character already stands in the first cell; a path of one cell gives
  // no waypoints.
  for (size_t i = 1; i < cells.size(); i++)
    waypoints.push_back(CellToWorld(cells[i].x, cells[i].y));
  return true;
}

// Tries points one unit apart round the centre, beginning at a random one so that repeated calls
// spread out. The first in the centre's region is returned with the centre's height; if none fits,
// out is unchanged.
bool AIPathingGrid::FindReachablePointOnSquare(const Point3F &centre, F32 radius, Point3F &out) const
{
  // Points per side: a radius of 2 gives 5, so 20 in all, and a radius of 0 still gives 4. A
  // negative radius ends in the check below, which also keeps the modulo from dividing by zero.
  const S32 s = S32(2.0f * radius + 1.0f);
  if (s <= 0)
    return false;
  const F32 cornerX = centre.x - radius, cornerY = centre.y - radius;
  const S32 count = 4 * s;
  const S32 first = S32(U32(gGlobalRandom.randI()) % U32(count));
  for (S32 k = 0; k < count; k++) {
    // Splits the running number into side and offset: with 5 points per side, 7 is side 1, offset
    // 2, which is the corner plus (5, 2).
    const S32 i = (first + k) % count, side = i / s, t = i % s;
    F32 x = cornerX, y = cornerY;
    switch (side) {
    case 0: x += F32(t); break;
    case 1: x += F32(s), y += F32(t); break;
    case 2: x += F32(s - t), y += F32(s); break;
    default: y += F32(s - t); break;
    }
    if (IsSameRegion(x, y, centre.x, centre.y)) {
      out.set(x, y, centre.z);
      return true;
    }
  }
  return false;
}

} // namespace KVG
