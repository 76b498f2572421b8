// KVG::AIPathing: the path state of one character on its pathing grid:
// where it stands and goes, the waypoints ahead, the cell it occupies and
// the zones it stands in. Requests are deferred (FindPath: the grid serves
// one per manager update, the character walks straight at the goal
// meanwhile) or immediate (FindPathNow). On arrival it keeps characters
// from piling onto one cell: idle neighbours, or itself, go to free spots.
//
// The character is reached through its pathing agent (aiObjectLinks.h).
#pragma once

#include <deque>
#include <vector>

#include "console/sim/simObject.h"
#include "math/mPoint.h"
#include "src/kvg/KVString.h"

namespace KVG {

class AIPathingGrid;
class FileStream;

class AIPathing {
public:
  AIPathing();
  virtual ~AIPathing();
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  bool FindPath(const Point2F &destination);
  bool FindPathNow(const Point2F &destination);
  bool MoveStraight(const Point2F &destination);
  bool PathExists(const Point2F &destination);
  // The length of the path toward the point; -1 when there is none (or,
  // with checkRegions, when the point lies in another region).
  F32 PathLength(const Point2F &destination, bool checkRegions);
  bool PathConnected(const Point2F &point);
  static bool PathConnected(const Point2F &a, const Point2F &b);
  static bool IsBlocked(S32 column, S32 row);
  void RemoveFromTile();
  void Stop(bool clearPath);
  void AdvanceWaypoint();
  bool IsAtTarget() const;
  void UpdateDirection();
  void ReturnToLastLocation() { FindPath(mLastLocation); }
  void OnPositionChanged(const Point2F &point);
  bool FollowPath(const Point2F &point);
  void UpdateZones(const Point2F &point);
  // Asks what UpdateZones, FollowPath and PrefetchGrid read first into the
  // cache.
  void Prefetch() const
  {
    __builtin_prefetch(&mWaypoints);
    __builtin_prefetch(&mDestinationCell);
    __builtin_prefetch(&mLastObjectCell);
    __builtin_prefetch(&mOwner);
  }
  // Asks the grid entries a move reads into the cache: the owner's cells
  // and the occupants of the cell it stands in and of its destination's.
  void PrefetchGrid() const;
  void RepathAroundRect(S32 column, S32 row, S32 width, S32 height);
  Point2F FindFreeSpotNear();
  std::vector<Point2F> FindFreeSpotsForGroup(S32 count);

  void SetOwner(SimObjectId owner) { mOwner = owner; }
  SimObjectId GetOwner() const { return mOwner; }
  void SetGridName(const KVString &name)
  {
    mGridName = name;
    mGridGeneration = 0;
  }
  const KVString &GetGridName() const { return mGridName; }
  void SetBaseSpeed(F32 speed) { mBaseSpeed = speed; }
  F32 GetBaseSpeed() const { return mBaseSpeed; }
  void SetSpeedScalar(F32 scalar) { mSpeedScalar = scalar; }
  U32 GetSearchFlags() const { return mSearchFlags; }
  void SetSearchFlags(U32 flags) { mSearchFlags = flags; }
  S32 GetFlockId() const { return mFlockId; }
  void SetFlockId(S32 id) { mFlockId = id; }
  bool IsSearchPending() const { return mSearchPending; }
  const Point2F &GetDestination() const { return mDestination; }
  const Point2I &GetDestinationCell() const { return mDestinationCell; }
  void SetDestination(const Point2F &point);
  const Point2F &GetDirection() const { return mDirection; }
  const Point2F &GetPosition() const { return mPosition; }
  const Point2F &GetLastLocation() const { return mLastLocation; }
  std::deque<Point2F> &GetWaypoints() { return mWaypoints; }
  const std::vector<S32> &GetZones() const { return mZones; }
  bool ZonesChanged() const { return mZonesChanged; }

private:
  // The grid, or a code 17 failure naming the function.
  AIPathingGrid *Grid(const char *function) const;
  // The grid of the name, or null; looked up once while the manager's grids
  // stay as they are (every step of a walk asks).
  AIPathingGrid *NamedGrid() const;
  void MoveToFront();
  void PointAt(const Point2F &target);
  // Free cells round the destination cell; taken spots are refused with
  // their 3 x 3 neighbourhoods.
  bool RingSearch(AIPathingGrid *grid, const std::vector<Point2I> &taken, Point2I &out);
  // The farthest point of the straight line to `destination` before its first
  // blocked cell.
  Point2F LastOpenPointToward(AIPathingGrid *grid, const Point2F &destination) const;

  F32 mBaseSpeed;
  F32 mSpeedScalar;
  std::deque<Point2F> mWaypoints;
  Point2F mPosition;
  Point2F mLastLocation;
  Point2F mDirection;
  Point2F mDestination;
  Point2I mDestinationCell;
  KVString mGridName;
  mutable AIPathingGrid *mGrid = nullptr;
  mutable U32 mGridGeneration = 0; // 0: not looked up
  bool mPathRequested;
  std::vector<S32> mZones;
  Point2I mLastObjectCell;
  Point2I mCurrentCell;
  bool mZonesChanged;
  SimObjectId mOwner;
  bool mSearchPending;
  U32 mSearchFlags;
  S32 mFlockId;
};

} // namespace KVG
