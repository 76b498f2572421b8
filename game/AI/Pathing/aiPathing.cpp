/*
 * Takes a goal for one character, gets waypoints from its grid and orders the moves through its
 * pathing agent. FindPath queues the search on the grid; the grid's turn, or AdvanceWaypoint at
 * the end of the straight walk, then runs FindPathNow, which fills mWaypoints. AdvanceWaypoint
 * drops reached points and orders the next leg. Position reports enter through OnPositionChanged,
 * which keeps mPosition, the grid's occupant lists and the zone list in step. The owner id leads
 * to the agent and the grid name to the grid, so both have to be set before a request can work.
 */
#include "game/AI/Pathing/aiPathing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/AI/Pathing/aiPathingGrid.h"
#include "game/AI/aiMan.h"
#include "game/AI/aiObjectLinks.h"
#include "game/Utilities/Exception.h"
#include "src/kvg/FileStream.h"
#include "terrain/terGrid.h"
#include "terrain/zone.h"

namespace KVG {

namespace {

const char *const kFile = "AI_Pathing";

// The four bytes go out as an integer, so the exact bit pattern is kept with no rounding; Load
// takes it back with ReadFloat.
void WriteFloat(FileStream &stream, F32 value)
{
  S32 bits;
  dMemcpy(&bits, &value, 4);
  stream.WriteInt(bits);
}

void WritePoint(FileStream &stream, const Point2F &p)
{
  WriteFloat(stream, p.x);
  WriteFloat(stream, p.y);
}

Point2F ReadPoint(FileStream &stream)
{
  // x is read in a statement of its own because C++ leaves the order of evaluating arguments open:
  // with two reads in one call, x and y could be swapped.
  const F32 x = stream.ReadFloat();
  return Point2F(x, stream.ReadFloat());
}

// True for the same cell and its eight neighbours: (4, 4) and (5, 3) are near, (4, 4) and (6, 4)
// are not.
bool Near(const Point2I &a, const Point2I &b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

// An empty name or an absent manager gives null here without a lookup, so callers have one null
// case to handle.
AIPathingGrid *FindGrid(const KVString &name)
{
  return name.Length() && AIMan::Find() ? AIMan::Find()->GetPathingGrid(name.CStr()) : nullptr;
}

// Serves the static queries, which have no grid name of their own. It throws rather than returning
// null, so they use the result unchecked.
AIPathingGrid *LandGrid(const char *function)
{
  AIPathingGrid *grid = FindGrid("land");
  if (!grid)
    throw NewException(function, kFile, __LINE__, "land is an invalid pathing grid! Cannot find path.", 17);
  return grid;
}

// Does the segment p0-p1 cross the segment q0-q1.
bool Crosses(const Point2F &p0, const Point2F &p1, const Point2F &q0, const Point2F &q1)
{
  const F32 rx = p1.x - p0.x, ry = p1.y - p0.y, sx = q1.x - q0.x, sy = q1.y - q0.y;
  // The cross product of the two directions. Zero means parallel lines or a segment of no length,
  // and these count as not crossing, even when they overlap.
  const F32 denom = rx * sy - ry * sx;
  if (denom == 0.0f)
    return false;
  // t and u are the fractions along p and q where the two lines meet; both must lie in 0..1, ends
  // included. For p (0,0)-(4,0) and q (2,-1)-(2,1), denom is 8 and t and u are both 4 / 8 = 0.5,
  // so they cross.
  const F32 t = ((q0.x - p0.x) * sy - (q0.y - p0.y) * sx) / denom;
  const F32 u = ((q0.x - p0.x) * ry - (q0.y - p0.y) * rx) / denom;
  return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

} // namespace


// A destination cell of (0, 0) stands for "none set yet", which FollowPath tests for. The owner
// stays 0 until SetOwner or Load, and the destructor then has nothing to undo.
AIPathing::AIPathing()
    : mBaseSpeed(10.0f), mSpeedScalar(1.0f), mPosition(0, 0), mLastLocation(0, 0), mDirection(0, 0),
      mDestination(0, 0), mDestinationCell(0, 0), mPathRequested(false), mLastObjectCell(0, 0), mCurrentCell(0, 0),
      mZonesChanged(false), mOwner(0), mSearchPending(false), mSearchFlags(kPathDefaultFlags), mFlockId(-1)
{
}

AIPathing::~AIPathing()
{
  // The character leaves its cell and the grid's queue with its follower:
  // nothing keeps a reference to it afterwards.
  if (!mOwner)
    return;
  // NamedGrid is used here and not Grid, because Grid throws on a bad name and a destructor must
  // not.
  if (AIPathingGrid *grid = NamedGrid()) {
    const Point2I cell = grid->WorldToCell(mPosition);
    // FollowPath may list the owner in its destination cell while it still stands in a
    // neighbouring one, so the whole 3 x 3 block is cleared.
    for (S32 dy = -1; dy <= 1; dy++)
      for (S32 dx = -1; dx <= 1; dx++)
        grid->RemoveOccupant(cell.x + dx, cell.y + dy, mOwner);
    // Has to follow the removals: the grid drops the object's own list only when that list is
    // empty.
    grid->ForgetOccupant(mOwner);
    // RemovePendingPath takes out one entry per call, so it is repeated for an owner queued more
    // than once. A count that no longer shrinks means no entry of this owner is left.
    while (mSearchPending && grid->GetPendingPathCount()) {
      const S32 before = grid->GetPendingPathCount();
      grid->RemovePendingPath(mOwner);
      if (grid->GetPendingPathCount() == before)
        break;
    }
  }
}

void AIPathing::PrefetchGrid() const
{
  // Only a grid already looked up: a lookup is more than a hint.
  if (mGrid && mGridGeneration == AIMan::GetGridGeneration())
    mGrid->PrefetchOccupancy(mOwner, mCurrentCell, mDestinationCell);
}

// The cached pointer, null included, holds while the manager's generation equals the stored one.
// SetGridName and Load put the stored generation back to 0 to force a new lookup.
AIPathingGrid *AIPathing::NamedGrid() const
{
  if (mGridGeneration != AIMan::GetGridGeneration()) {
    mGrid = FindGrid(mGridName);
    mGridGeneration = AIMan::GetGridGeneration();
  }
  return mGrid;
}

// Callers may use the result without a null check; code that has to carry on without a grid asks
// NamedGrid instead.
AIPathingGrid *AIPathing::Grid(const char *function) const
{
  AIPathingGrid *grid = NamedGrid();
  if (!grid)
    throw NewException(function, kFile, __LINE__, mGridName + " is an invalid pathing grid! Cannot find path.", 17);
  return grid;
}

// Without a grid the point still changes, but the destination cell keeps its former value.
void AIPathing::SetDestination(const Point2F &point)
{
  mDestination = point;
  if (AIPathingGrid *grid = NamedGrid())
    mDestinationCell = grid->WorldToCell(point);
}

// Stores a unit vector: from (0, 0) toward (3, 4) the length is 5 and the direction (0.6, 0.8). A
// target equal to the position gives (0, 0), which avoids dividing by zero.
void AIPathing::PointAt(const Point2F &target)
{
  Point2F d = target - mPosition;
  const F32 length = d.len();
  mDirection = length > 0.0f ? Point2F(d.x / length, d.y / length) : Point2F(0, 0);
}

// With no waypoints the order is to the current position. Speed is the product of both factors, 10
// * 1 by default; a scalar changed later takes effect with the next order.
void AIPathing::MoveToFront()
{
  if (AIPathingAgent *agent = FindPathingAgent(mOwner))
    agent->MoveToDestination(mWaypoints.empty() ? mPosition : mWaypoints.front(), mBaseSpeed * mSpeedScalar);
}

// True means the request is queued and not that a path exists; the search itself comes later
// through FindPathNow. False means the owner has no agent.
bool AIPathing::FindPath(const Point2F &destination)
{
  const char *const function = "KVG::AIPathing::FindPath";
  AIPathingAgent *agent = FindPathingAgent(mOwner);
  if (!agent)
    return false;
  try {
    // Fetched before anything is changed: a bad grid name throws here, with no queue entry made
    // and the old destination intact.
    AIPathingGrid *grid = Grid(function);
    grid->AddPendingPath(mOwner);
    agent->ClearMove();
    mPosition = agent->GetPosition();
    mDestination = destination;
    mDestinationCell = grid->WorldToCell(destination);
    mSearchPending = true;
    // The starting point is kept so that ReturnToLastLocation can send the character back to it.
    mLastLocation = mPosition;
    PointAt(destination);
    mPathRequested = true;
    // Straight at the goal until the grid serves the search, but no further
    // than the last open cell on the line: a long step must not carry the
    // owner into water or walls before its path is known.
    const Point2F open = LastOpenPointToward(grid, destination);
    // If the first sample on the line is already blocked, the point equals the position and no
    // order is given: the character waits where it is for its search.
    if (!(open == mPosition))
      agent->MoveToDestination(open, mBaseSpeed * mSpeedScalar);
    return true;
  } catch (Exception *e) {
    throw NewWrappedException(function, kFile, e);
  }
}

// Walks the line in samples and remembers the last one passed. A line of length 10 over cells of
// size 2 is sampled every 0.5, which makes 20 samples. The shorter cell side sets the spacing, so
// oblong cells are covered too.
Point2F AIPathing::LastOpenPointToward(AIPathingGrid *grid, const Point2F &destination) const
{
  const Point2F line = destination - mPosition;
  const F32 length = line.len();
  const F32 cell = std::min(grid->GetCellSizeX(), grid->GetCellSizeY());
  // Written as negated comparisons so that a length that is not a number also ends here, before it
  // reaches the sample count.
  if (!(length > 0.0f) || !(cell > 0.0f))
    return mPosition;
  // Samples a quarter cell apart, so no cell the line crosses is skipped by
  // much. Blocked cells the owner starts in (a doorway) are walked out of.
  const S32 samples = S32(std::ceil(length / (cell * 0.25f)));
  const Point2I start = grid->WorldToCell(mPosition);
  bool inStart = grid->IsCellBlocked(start.x, start.y);
  Point2F open = mPosition;
  for (S32 i = 1; i <= samples; i++) {
    const F32 t = i == samples ? 1.0f : F32(i) / F32(samples);
    const Point2F p(mPosition.x + line.x * t, mPosition.y + line.y * t);
    const Point2I c = grid->WorldToCell(p);
    const bool blocked = grid->IsCellBlocked(c.x, c.y);
    if (blocked && !inStart)
      break;
    // Stays true from a blocked start up to the first open sample. From then on a blocked sample
    // ends the walk, so the character can leave one obstacle but not enter the next.
    inStart = inStart && blocked;
    open = p;
  }
  return open;
}

// Searches at once from the agent's live position. Success replaces the waypoints and orders the
// first leg; failure clears the path, halts the character and returns false.
bool AIPathing::FindPathNow(const Point2F &destination)
{
  const char *const function = "KVG::AIPathing::FindPathNow";
  // Cleared first, so the Stop below does not go to the grid's queue. ProcessPendingPaths and
  // AdvanceWaypoint take the queue entry out before they call here.
  mSearchPending = false;
  AIPathingAgent *agent = FindPathingAgent(mOwner);
  if (!agent)
    return false;
  try {
    AIPathingGrid *grid = Grid(function);
    mPosition = agent->GetPosition();
    bool reached = false;
    if (!grid->FindPath(mPosition.x, mPosition.y, destination.x, destination.y, mWaypoints, mSearchFlags,
                        reached)) {
      Stop(true);
      return false;
    }
    // Waypoints are cell centres, so the stored goal may differ from the point asked for: with
    // cells of size 1 and origin 0, (3.2, 4.9) becomes (3.5, 4.5). A path of a single cell gives
    // no waypoints and keeps the requested point.
    mDestination = mWaypoints.empty() ? destination : mWaypoints.back();
    mDestinationCell = grid->WorldToCell(destination);
    mLastLocation = mPosition;
    // Only marks the character as moving; the true heading is worked out from the front waypoint
    // in UpdateDirection.
    mDirection.set(1.0f, 0.0f);
    MoveToFront();
    return true;
  } catch (Exception *e) {
    throw NewWrappedException(function, kFile, e);
  }
}

// Makes no search and tests no cell. The point goes to the back of the list, and the order issued
// is for whatever waypoint is at the front.
bool AIPathing::MoveStraight(const Point2F &destination)
{
  AIPathingAgent *agent = FindPathingAgent(mOwner);
  if (!agent)
    return false;
  mPosition = agent->GetPosition();
  SetDestination(destination);
  mLastLocation = mPosition;
  mWaypoints.push_back(destination);
  mDirection.set(1.0f, 0.0f);
  mSearchPending = false;
  MoveToFront();
  return true;
}

// Searches into a scratch list, so the path being walked is untouched. The start is the stored
// mPosition, and a path that stops short of the goal also counts, since reached is not consulted.
bool AIPathing::PathExists(const Point2F &destination)
{
  const char *const function = "KVG::AIPathing::PathExists";
  try {
    AIPathingGrid *grid = Grid(function);
    const Point2I cell = grid->WorldToCell(destination);
    if (grid->IsCellBlocked(cell.x, cell.y))
      return false;
    std::deque<Point2F> scratch;
    bool reached = false;
    return grid->FindPath(mPosition.x, mPosition.y, destination.x, destination.y, scratch, mSearchFlags, reached);
  } catch (Exception *e) {
    throw NewWrappedException(function, kFile, e);
  }
}

F32 AIPathing::PathLength(const Point2F &destination, bool checkRegions)
{
  const char *const function = "KVG::AIPathing::PathLength";
  try {
    AIPathingGrid *grid = Grid(function);
    // Comparing region labels is far cheaper than a search, so this test goes first when the
    // caller asks for it.
    if (checkRegions && !grid->IsSameRegion(mPosition, destination))
      return -1.0f;
    std::deque<Point2F> path;
    bool reached = false;
    if (!grid->FindPath(mPosition.x, mPosition.y, destination.x, destination.y, path, mSearchFlags, reached) ||
        !reached)
      return -1.0f;
    // The length of the polyline from the position through the waypoints.
    F32 length = 0.0f;
    // From (0, 0) through (3, 4) and (3, 10) the sum is 5 + 6 = 11. It is measured to the centre
    // of the last cell, and a goal in the starting cell gives 0.
    Point2F from = mPosition;
    for (const Point2F &p : path) {
      length += (p - from).len();
      from = p;
    }
    return length;
  } catch (Exception *e) {
    throw NewWrappedException(function, kFile, e);
  }
}

// Answers from region labels without a search. The blocked test is needed as well, because blocked
// areas carry labels too and two points in one of them could match.
bool AIPathing::PathConnected(const Point2F &point)
{
  AIPathingGrid *grid = Grid("KVG::AIPathing::PathConnected");
  const Point2I cell = grid->WorldToCell(point);
  return !grid->IsCellBlocked(cell.x, cell.y) && grid->IsSameRegion(mPosition, point);
}

// The same test between two free points, on the grid named "land" instead of a character's own.
bool AIPathing::PathConnected(const Point2F &a, const Point2F &b)
{
  AIPathingGrid *grid = LandGrid("KVG::AIPathing::PathConnected");
  const Point2I cell = grid->WorldToCell(b);
  return !grid->IsCellBlocked(cell.x, cell.y) && grid->IsSameRegion(a, b);
}

// Cells outside the grid count as blocked; a missing "land" grid throws.
bool AIPathing::IsBlocked(S32 column, S32 row) { return LandGrid("KVG::AIPathing::IsBlocked")->IsCellBlocked(column, row); }

// Clears the one cell under mPosition and leaves the path and the queue alone.
void AIPathing::RemoveFromTile()
{
  const char *const function = "KVG::AIPathing::RemoveFromTile";
  try {
    AIPathingGrid *grid = Grid(function);
    const Point2I cell = grid->WorldToCell(mPosition);
    grid->RemoveOccupant(cell.x, cell.y, mOwner);
  } catch (Exception *e) {
    throw NewWrappedException(function, kFile, e);
  }
}

// Without clearPath the waypoints and a queued search survive, so the walk can be resumed. With it
// the queue entry is withdrawn too, or the grid would later start a search for a halted character.
void AIPathing::Stop(bool clearPath)
{
  mDirection.set(0.0f, 0.0f);
  if (clearPath) {
    mWaypoints.clear();
    if (mSearchPending) {
      mSearchPending = false;
      if (AIPathingGrid *grid = NamedGrid())
        grid->RemovePendingPath(mOwner);
    }
  }
  if (AIPathingAgent *agent = FindPathingAgent(mOwner)) {
    agent->HoldPosition();
    mSearchFlags &= ~U32(kPathIgnoreBlocking);
  }
}

// Handles three cases in order: a queued search with no waypoints is run now, an empty path ends
// the walk at mDestination, and otherwise a reached front point is dropped and the next leg
// ordered. A front point not yet reached is simply ordered again.
void AIPathing::AdvanceWaypoint()
{
  if (mWaypoints.empty() && mSearchPending) {
    // At the end of the straight walk before its turn: the search is served
    // here and now rather than leaving the owner standing at the obstacle.
    if (AIPathingGrid *grid = NamedGrid())
      grid->RemovePendingPath(mOwner);
    FindPathNow(mDestination);
    // Done after the search, so the flags set for this request still applied to it but do not
    // carry over to the next. ProcessPendingPaths makes the same change.
    mSearchFlags = (mSearchFlags & ~U32(kPathIgnoreBlocking | kPathUseWeights)) | kPathSmooth;
    return;
  }
  mDirection.set(0.0f, 0.0f);
  if (mWaypoints.empty()) {
    mPosition = mDestination;
    Stop(true);
    return;
  }
  const Point2F &front = mWaypoints.front();
  if (std::fabs(front.x - mPosition.x) <= 0.0001f && std::fabs(front.y - mPosition.y) <= 0.0001f) {
    // front refers into the deque, so it has to be copied before pop_front destroys it.
    mPosition = mLastLocation = front;
    mWaypoints.pop_front();
    mSearchFlags &= ~U32(kPathIgnoreBlocking);
  }
  if (!mWaypoints.empty()) {
    mDirection.set(1.0f, 0.0f);
    MoveToFront();
  } else {
    Stop(true);
  }
}

// Tests each axis by itself against the agent's live position, which makes the zone a square: for
// a target of (10, 10), (10.5, 9.6) is there and (10.6, 10) is not.
bool AIPathing::IsAtTarget() const
{
  AIPathingAgent *agent = FindPathingAgent(mOwner);
  if (!agent)
    return false;
  const Point2F target = mWaypoints.empty() ? mDestination : mWaypoints.front();
  const Point2F at = agent->GetPosition();
  return std::fabs(target.x - at.x) <= 0.5001f && std::fabs(target.y - at.y) <= 0.5001f;
}

// While a search is queued the character walks straight at its goal, so it faces the goal;
// otherwise it faces the next waypoint. With neither, it is halted.
void AIPathing::UpdateDirection()
{
  if (mWaypoints.empty() && !mSearchPending) {
    Stop(true);
    return;
  }
  PointAt(mSearchPending ? mDestination : mWaypoints.front());
}

// FollowPath can return early, for a missing grid for instance; the zones are brought up to date
// regardless.
void AIPathing::OnPositionChanged(const Point2F &point)
{
  FollowPath(point);
  UpdateZones(point);
}

// Looks at square rings 2 to 9 cells from the destination cell and stops at the first ring with a
// usable cell. Ring 1 is left out because its cells touch the destination. Within a ring the
// smallest sum of column and row distance wins: round (10, 10), cell (10, 8) scores 2 and beats
// the corner (8, 8) with 4.
bool AIPathing::RingSearch(AIPathingGrid *grid, const std::vector<Point2I> &taken, Point2I &out)
{
  const Point2I c = mDestinationCell;
  // A usable cell is open, has no occupant in its 3 x 3 block and does not touch a cell already
  // given out in this round.
  auto usable = [&](S32 x, S32 y) {
    if (grid->IsCellBlocked(x, y) || grid->HasOccupantsAround(x, y))
      return false;
    for (const Point2I &t : taken)
      if (std::abs(t.x - x) <= 1 && std::abs(t.y - y) <= 1)
        return false;
    return true;
  };
  for (S32 d = 2; d <= 9; d++) {
    bool found = false;
    S32 best = 0;
    auto consider = [&](S32 x, S32 y, bool &drawn, bool &replaceTies) {
      if (!usable(x, y))
        return;
      const S32 distance = std::abs(x - c.x) + std::abs(y - c.y);
      if (found && distance == best) {
        // Equal distances are settled by one draw per side of the ring: with a chance of about one
        // in three, later ties on that side replace earlier ones. This varies which spot is
        // picked.
        if (!drawn) {
          replaceTies = std::rand() % 3 == 0;
          drawn = true;
        }
        if (!replaceTies)
          return;
      } else if (found && distance > best) {
        return;
      }
      found = true;
      best = distance;
      out.set(x, y);
    };
    for (S32 side = 0; side < 4; side++) {
      bool drawn = false, replaceTies = false;
      if (side < 2) {
        const S32 y = side == 0 ? c.y - d : c.y + d;
        for (S32 x = c.x - d; x <= c.x + d + 1; x++)
          consider(x, y, drawn, replaceTies);
      } else {
        const S32 x = side == 2 ? c.x - d : c.x + d;
        for (S32 y = c.y - d; y <= c.y + d; y++)
          consider(x, y, drawn, replaceTies);
      }
    }
    if (found)
      return true;
  }
  return false;
}

// Gives the centre of the free cell, or mDestination itself when all rings are full, so the caller
// gets a point in either case.
Point2F AIPathing::FindFreeSpotNear()
{
  AIPathingGrid *grid = Grid("KVG::AIPathing::FindFreeSpotNear");
  Point2I cell;
  return RingSearch(grid, {}, cell) ? grid->CellToWorld(cell.x, cell.y) : mDestination;
}

// Returns one entry per requested spot, in order, so callers can pair them by index. If three are
// asked for and two are found, the third is mDestination.
std::vector<Point2F> AIPathing::FindFreeSpotsForGroup(S32 count)
{
  AIPathingGrid *grid = Grid("KVG::AIPathing::FindFreeSpotsForGroup");
  std::vector<Point2F> spots;
  std::vector<Point2I> taken;
  // A search that found nothing finds nothing again: it drew no random
  // number and took no cell, and the grid stays as it was.
  bool full = false;
  for (S32 i = 0; i < count; i++) {
    Point2I cell;
    if (!full && RingSearch(grid, taken, cell)) {
      taken.push_back(cell);
      spots.push_back(grid->CellToWorld(cell.x, cell.y));
    } else {
      full = true;
      spots.push_back(mDestination);
    }
  }
  return spots;
}

// Records the new position and moves the owner's entry on the grid. On the last leg, near the
// goal, it also decides who gives way when others stand there. False means the point or the grid
// could not be used.
bool AIPathing::FollowPath(const Point2F &point)
{
  // A point of exactly (0, 0) is taken as no position at all.
  if (point.x == 0.0f && point.y == 0.0f)
    return false;
  AIPathingGrid *grid = NamedGrid();
  if (!grid)
    return false;
  const Point2I previous = mCurrentCell;
  mCurrentCell = grid->WorldToCell(point);
  mPosition = point;
  // Steps inside one cell need no grid work. The destination cell is the exception, since the
  // arrival handling below must still run there.
  if (mCurrentCell == previous && !(mCurrentCell == mDestinationCell))
    return true;

  // The cell the owner will be listed in: normally the one it stands in, but the destination cell
  // once it is next to it, which claims the spot early.
  Point2I registration = mCurrentCell;
  if (mWaypoints.size() <= 1) {
    if (mDestinationCell.x == 0 && mDestinationCell.y == 0)
      mDestinationCell = mCurrentCell;
    if (Near(mCurrentCell, mDestinationCell)) {
      registration = mDestinationCell;
      // Once the owner is listed at or beside its destination, the arrival handling is skipped, so
      // neighbours are not sent away again on every step.
      bool standsThere = false;
      for (S32 dy = -1; dy <= 1 && !standsThere; dy++)
        for (S32 dx = -1; dx <= 1 && !standsThere; dx++)
          standsThere = grid->IsOccupiedBy(mDestinationCell.x + dx, mDestinationCell.y + dy, mOwner);
      if (!standsThere) {
        // The owner's old entry goes first; otherwise the free-spot search would find cells near
        // it occupied by the owner itself.
        grid->RemoveOccupant(previous.x, previous.y, mOwner);
        std::vector<AIPathingAgent *> others;
        bool mayDisplace = true;
        for (SimObjectId id : grid->GetOccupantsAround(mDestinationCell.x, mDestinationCell.y)) {
          if (id == mOwner)
            continue;
          AIPathingAgent *other = FindPathingAgent(id);
          if (!other || !other->GetPathing()) {
            // Gone, or no longer a character: off every cell it was seen in.
            for (S32 dy = -1; dy <= 1; dy++)
              for (S32 dx = -1; dx <= 1; dx++)
                grid->RemoveOccupant(mDestinationCell.x + dx, mDestinationCell.y + dy, id);
            continue;
          }
          others.push_back(other);
          // All or none: a single neighbour that may not be displaced keeps the whole group in
          // place, and the owner has to give way instead.
          mayDisplace = mayDisplace && other->MayBeDisplaced();
        }
        if (!others.empty() && mayDisplace) {
          const std::vector<Point2F> spots = FindFreeSpotsForGroup(S32(others.size()));
          for (size_t i = 0; i < others.size(); i++) {
            AIPathing *theirs = others[i]->GetPathing();
            // A neighbour that is walking to somewhere else will clear the cell by itself and is
            // left alone.
            if (!theirs->mWaypoints.empty() && !Near(theirs->mDestinationCell, mDestinationCell))
              continue;
            mWaypoints.clear();
            theirs->mDestination = spots[i];
            theirs->mDestinationCell = grid->WorldToCell(spots[i]);
            theirs->mWaypoints.push_back(spots[i]);
            others[i]->PerformMove(spots[i], 0);
          }
        } else if (!others.empty()) {
          AIPathingAgent *self = FindPathingAgent(mOwner);
          if (self && self->MayStepAside()) {
            // At most one waypoint is left here, the old goal; it is replaced by the free spot
            // pushed below.
            if (!mWaypoints.empty())
              mWaypoints.pop_back();
            const Point2F spot = FindFreeSpotNear();
            mDestination = spot;
            mDestinationCell = grid->WorldToCell(spot);
            // The owner gives up its claim to the contested cell and is listed where it actually
            // stands.
            registration = mCurrentCell;
            mWaypoints.push_back(spot);
            self->PerformMove(spot, 0);
          }
        }
      }
    }
  }
  // The entry at the previous cell may already be gone, removed above; MoveOccupant accepts that
  // and just lists the new cell.
  grid->MoveOccupant(previous.x, previous.y, registration.x, registration.y, mOwner);
  return true;
}

// Zones are looked up anew only when the point enters another terrain object cell. mZonesChanged
// describes the latest call alone, since it is reset at the start.
void AIPathing::UpdateZones(const Point2F &point)
{
  mZonesChanged = false;
  mPosition = point;
  // The terrain's zones of the object cell under the point.
  const Point2I cell = worldToObjectCell(point.x, point.y);
  if (cell == mLastObjectCell)
    return;
  mLastObjectCell = cell;
  std::vector<S32> zones;
  {
    Vector<S32> ids;
    getZoneIdsAtObjectCell(cell.x, cell.y, ids);
    zones.assign(ids.begin(), ids.end());
  }
  // Leaving all zones empties the list without notifying the agent, and mZonesChanged stays false.
  if (zones.empty()) {
    mZones.clear();
    return;
  }
  // Only a zone not yet in the list counts as a change. Going from {1, 2} to {2} keeps {1, 2} and
  // tells nobody; going from {1, 2} to {2, 3} replaces the list and notifies the agent.
  bool allKnown = true;
  for (S32 z : zones)
    allKnown = allKnown && std::find(mZones.begin(), mZones.end(), z) != mZones.end();
  if (allKnown)
    return;
  mZones = zones;
  mZonesChanged = true;
  if (AIPathingAgent *agent = FindPathingAgent(mOwner))
    agent->OnZonesChanged(mZones);
}

// Follows the legs from the position through the waypoints and searches again at the first one
// that crosses an edge of the rectangle. Paths that stay clear of it are not disturbed.
void AIPathing::RepathAroundRect(S32 column, S32 row, S32 width, S32 height)
{
  if (mDestination == mPosition)
    return;
  AIPathingGrid *grid = NamedGrid();
  if (!grid)
    return;
  const Point2F origin = AIPathingGrid::GetOrigin();
  // Cells become world units here: with origin 0 and cell size 2, column 3 and width 2 span x from
  // 6 to 10.
  const Point2F lo(origin.x + F32(column) * grid->GetCellSizeX(), origin.y + F32(row) * grid->GetCellSizeY());
  const Point2F hi(origin.x + F32(column + width) * grid->GetCellSizeX(),
                   origin.y + F32(row + height) * grid->GetCellSizeY());
  const Point2F corners[4] = {lo, Point2F(hi.x, lo.y), hi, Point2F(lo.x, hi.y)};
  Point2F from = mPosition;
  // Runs over a copy, because FindPathNow refills mWaypoints while the loop is still on it.
  for (const Point2F &to : std::vector<Point2F>(mWaypoints.begin(), mWaypoints.end())) {
    for (S32 e = 0; e < 4; e++)
      if (Crosses(from, to, corners[e], corners[(e + 1) % 4])) {
        // The whole way is planned again: the path's end, not the leg's.
        FindPathNow(mDestination);
        return;
      }
    from = to;
  }
}

// The format has no field names, so order and widths must match Load exactly. The grid goes out by
// name, since a pointer means nothing in a later session.
bool AIPathing::Save(FileStream &stream) const
{
  WriteFloat(stream, mBaseSpeed);
  WriteFloat(stream, mSpeedScalar);
  stream.WriteInt(S32(mWaypoints.size()));
  for (const Point2F &p : mWaypoints)
    WritePoint(stream, p);
  WritePoint(stream, mPosition);
  WritePoint(stream, mLastLocation);
  WritePoint(stream, mDirection);
  WritePoint(stream, mDestination);
  stream.WriteInt(mDestinationCell.x);
  stream.WriteInt(mDestinationCell.y);
  stream.WriteByte(mPathRequested ? 1 : 0);
  stream.WriteString(mGridName);
  stream.WriteInt(mLastObjectCell.x);
  stream.WriteInt(mLastObjectCell.y);
  stream.WriteInt(S32(mZones.size()));
  for (S32 z : mZones)
    stream.WriteInt(z);
  stream.WriteByte(mZonesChanged ? 1 : 0);
  // The object id is swapped for a save id, which Load turns back with ObjectOfSaveId.
  stream.WriteInt(SaveIdOfObject(S32(mOwner)));
  stream.WriteByte(mSearchPending ? 1 : 0);
  stream.WriteInt(mFlockId);
  return stream.IsGood();
}

// Reads the fields in the order Save writes them. After a false return the object may be partly
// filled and should not be used.
bool AIPathing::Load(FileStream &stream)
{
  mBaseSpeed = stream.ReadFloat();
  mSpeedScalar = stream.ReadFloat();
  const S32 count = stream.ReadInt();
  // Refuses a negative count or one above 1048576 before the list is built, so a damaged stream
  // cannot ask for huge amounts of memory.
  if (!stream.IsGood() || count < 0 || count > (1 << 20))
    return false;
  mWaypoints.clear();
  for (S32 i = 0; i < count; i++)
    mWaypoints.push_back(ReadPoint(stream));
  mPosition = ReadPoint(stream);
  mLastLocation = ReadPoint(stream);
  mDirection = ReadPoint(stream);
  mDestination = ReadPoint(stream);
  mDestinationCell.x = stream.ReadInt();
  mDestinationCell.y = stream.ReadInt();
  mPathRequested = stream.ReadByte() != 0;
  mGridName = stream.ReadString();
  // The cached pointer belongs to the former name; 0 makes the next use look the grid up again.
  mGridGeneration = 0;
  mLastObjectCell.x = stream.ReadInt();
  mLastObjectCell.y = stream.ReadInt();
  const S32 zones = stream.ReadInt();
  // The same guard for the zone list, with a limit of 65536, before assign allocates it.
  if (!stream.IsGood() || zones < 0 || zones > (1 << 16))
    return false;
  mZones.assign(size_t(zones), 0);
  for (S32 &z : mZones)
    z = stream.ReadInt();
  mZonesChanged = stream.ReadByte() != 0;
  mOwner = SimObjectId(ObjectOfSaveId(stream.ReadInt()));
  mSearchPending = stream.ReadByte() != 0;
  mFlockId = stream.ReadInt();
  return stream.IsGood();
}

} // namespace KVG
