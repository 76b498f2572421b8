// Mount names, hot spots, idle props, straight moves and the stuck rescue.
#include <algorithm>
#include <cmath>

#include "collision/collision.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "math/mRandom.h"
#include "sim/sceneObject.h"
#include "terrain/terGrid.h"
#include "terrain/zone.h"
#include "src/kvg/HookList.h"

namespace KVG {

// Entries are function pointers that other modules fill in. Each use in this file tests its entry
// first, and new calls must do the same, since a hook may be absent.
GameObjHooks gGameObjHooks;
KV_DECLARE_HOOK_TABLE(gGameObjHooks, pathConnected, isCellBlocked, aiReadyForRescue, aiMoveTo, aiContinuePath, aiMoverComponent, aiUpdatePathPosition, aiPrefetchMover, aiStopPathing, leaveCells, aiPerformAction, aiCanPerformAction, aiCanPathTo, doorPosition, tenantCount, requestBuildingState, inCombat, underAttack, isAnimal, minimapTrack, teamChanged, snapPlacementCount, snapObject, isTaskDialog, taskDialogAlertType, trackPieceAdded, trackStationAdded);

namespace {
bool validSlot(S32 slot) { return slot >= 0 && slot < 8; }
// Interned strings belong to the string table, so the mount lists can keep bare pointers and never
// free them. A null name becomes the empty entry.
StringTableEntry intern(const char *name) { return StringTable->insert(name ? name : ""); }
} // namespace

bool KVGameObj::SetMountName(S32 slot, const char *name)
{
  if (!validSlot(slot) || !name)
    return false;
  mMountNames[slot] = intern(name);
  return true;
}

// Priority names hide plain ones, and within a list the oldest push wins: after pushing "sword"
// and then "torch" this returns "sword" until it is popped. It does not fall back to mMountNames.
const char *KVGameObj::GetTempMount(S32 slot) const
{
  if (!validSlot(slot))
    return "";
  if (!mTempPriority[slot].empty())
    return mTempPriority[slot].front();
  if (!mTempPlain[slot].empty())
    return mTempPlain[slot].front();
  return "";
}

bool KVGameObj::HasTempMount(S32 slot, const char *name, bool priority) const
{
  if (!validSlot(slot) || !name)
    return false;
  for (StringTableEntry entry : priority ? mTempPriority[slot] : mTempPlain[slot])
    if (!dStricmp(entry, name))
      return true;
  return false;
}

// No upgrades are applied yet, so names pass through unchanged.
bool KVGameObj::PushTempMount(S32 slot, const char *name, bool priority)
{
  if (!validSlot(slot))
    return false;
  (priority ? mTempPriority[slot] : mTempPlain[slot]).push_back(intern(name));
  return true;
}

// Removes one entry per call, searching the priority list first, so a name pushed twice must be
// popped twice.
bool KVGameObj::PopTempMount(S32 slot, const char *name)
{
  if (!validSlot(slot) || !name)
    return false;
  for (std::vector<StringTableEntry> *list : {&mTempPriority[slot], &mTempPlain[slot]})
    for (size_t i = 0; i < list->size(); ++i)
      if (!dStricmp((*list)[i], name)) {
        list->erase(list->begin() + long(i));
        return true;
      }
  return false;
}

bool KVGameObj::ClearTempMount(S32 slot)
{
  if (!validSlot(slot))
    return false;
  mTempPriority[slot].clear();
  mTempPlain[slot].clear();
  return true;
}

void KVGameObj::RestoreTempMounts()
{
  for (S32 slot = 0; slot < 8; ++slot)
    ClearTempMount(slot);
}

// Empties all slots before applying the data block's mounts, so a slot the data does not name ends
// up blank. A bad position is reported and skipped while the rest still apply, and the result is
// then false. If two entries share a slot, the later one stays.
bool KVGameObj::RestoreDefaultMounts()
{
  for (StringTableEntry &name : mMountNames)
    name = intern("");
  if (!mGameData)
    return true;
  bool ok = true;
  for (const KVGameObjData::MountEntry &entry : mGameData->GetMounts()) {
    if (!validSlot(entry.position)) {
      Con::errorf("The mount image associated with the %s object is not a valid mount position (0-7)- ignoring mount.",
                  GetDataBlockName());
      ok = false;
      continue;
    }
    mMountNames[entry.position] = entry.image;
  }
  return ok;
}

S32 KVGameObj::NumHotSpots() const { return mGameData ? S32(mGameData->GetHotSpots().size()) : 0; }

S32 KVGameObj::NumAvailableHotSpots()
{
  if (HasComponentId(CID_TARGETBUILDING))
    return 0; // the target-building component answers for its own targets
  // Held at zero because mOccupied may contain more entries than the data block has spots.
  const S32 free = NumHotSpots() - S32(mOccupied.size());
  return free > 0 ? free : 0;
}

// Returns a free index without reserving it, or -1 if there is none; the caller must follow with
// OccupyHotSpot.
S32 KVGameObj::GetAvailableHotSpot()
{
  const S32 n = NumHotSpots(), o = S32(mOccupied.size());
  if (n == o || n == 0)
    return -1;
  // With nobody present, any spot may be drawn.
  if (o == 0)
    return S32(U32(gGlobalRandom.randI()) % U32(n));
  auto occupied = [&](S32 index) {
    for (const auto &pair : mOccupied)
      if (pair.first == index)
        return true;
    return false;
  };
  // Otherwise a coin flip picks the end to search from. With four spots and 1 and 3 taken, the
  // downward search gives 2 and the upward one gives 0.
  if ((gGlobalRandom.randI() & 1) == 0) {
    for (S32 i = n - 1; i >= 0; --i)
      if (!occupied(i))
        return i;
  } else {
    for (S32 i = 0; i < n; ++i)
      if (!occupied(i))
        return i;
  }
  return -1;
}

bool KVGameObj::OccupyHotSpot(S32 occupant, S32 index)
{
  // The pair is stored as index first and occupant second, the reverse of the parameters; the
  // searches below depend on that order.
  mOccupied.emplace_back(index, occupant);
  return true;
}

// Frees only the first entry for this occupant.
void KVGameObj::UnoccupyHotSpot(S32 occupant)
{
  for (size_t i = 0; i < mOccupied.size(); ++i)
    if (mOccupied[i].second == occupant) {
      mOccupied.erase(mOccupied.begin() + long(i));
      return;
    }
}

S32 KVGameObj::GetObjectHotSpot(S32 occupant) const
{
  for (const auto &pair : mOccupied)
    if (pair.second == occupant)
      return pair.first;
  return -1;
}

// Without a data block the result is (-1, -1, -1). An index out of range does not fail: it is
// treated as a spot at local (0, 0).
Point3F KVGameObj::GetHotSpotPosition(S32 index) const
{
  if (!mGameData)
    return Point3F(-1.0f, -1.0f, -1.0f);
  const auto &spots = mGameData->GetHotSpots();
  Point2F local(0.0f, 0.0f);
  if (index >= 0 && index < S32(spots.size()))
    local.set(spots[index].x, spots[index].y);
  // Spots are stored in footprint coordinates, so the centre is subtracted to make them relative
  // to the object. Spot (3, 2) with centre (1, 1) gives (2, 1), and a static spot on an object at
  // (10, 10) then lies at (12, 11).
  local.x -= mGameData->GetFootprint().center.x;
  local.y -= mGameData->GetFootprint().center.y;
  Point3F world;
  // Static spots ignore the object's rotation, while others turn with its transform.
  // GetHotSpotAngle makes the same distinction, so the two must stay in step.
  if (mGameData->staticHotSpots)
    world = getPosition() + Point3F(local.x, local.y, 0.0f);
  else
    getTransform().mulP(Point3F(local.x, local.y, 0.0f), world);
  world.z = ::getTerrainHeightAt(world.x, world.y);
  return world;
}

bool KVGameObj::sRenderHotSpots = false;
bool KVGameObj::sRenderDoors = false;

std::vector<KVGameObj::DebugQuad> KVGameObj::GetDebugQuads()
{
  std::vector<DebugQuad> quads;
  auto square = [&](const Point3F &at, F32 half, F32 r, F32 g, F32 b) {
    // Raised slightly so the quad does not coincide with the ground it marks.
    const F32 z = at.z + 0.05f;
    quads.push_back({{Point3F(at.x - half, at.y - half, z), Point3F(at.x + half, at.y - half, z),
                      Point3F(at.x + half, at.y + half, z), Point3F(at.x - half, at.y + half, z)},
                     {r, g, b, 1.0f}});
  };
  if (sRenderHotSpots)
    for (S32 i = 0; i < NumHotSpots(); ++i)
      square(GetHotSpotPosition(i), 0.2f, 1.0f, 0.0f, 0.0f);
  Point3F door;
  if (sRenderDoors && (HasComponentId(CID_BUILDING) || HasComponentId(CID_TARGETBUILDING)) &&
      gGameObjHooks.doorPosition && gGameObjHooks.doorPosition(this, door)) {
    door.z = ::getTerrainHeightAt(door.x, door.y);
    square(door, 0.5f, 0.0f, 0.75f, 0.75f);
  }
  return quads;
}

F32 KVGameObj::GetHotSpotAngle(S32 index) const
{
  if (!mGameData)
    return 0.0f;
  const auto &spots = mGameData->GetHotSpots();
  // Data angles are in degrees and the result is in radians: 90 becomes about 1.571. The footprint
  // rotation is added afterwards without wrapping the sum.
  F32 angle = index >= 0 && index < S32(spots.size()) ? spots[index].angle * F32(M_PI / 180.0) : 0.0f;
  if (!mGameData->staticHotSpots)
    angle += mFootprintRotation;
  return angle;
}

const char *KVGameObj::GetHotSpotAnimation(S32 index) const
{
  if (!mGameData || index < 0 || index >= S32(mGameData->GetHotSpots().size()))
    return "";
  return mGameData->GetHotSpots()[index].animation;
}

const char *KVGameObj::GetIdleAnimationProp(S32 idle, S32 prop) const
{
  const KVGameObjData::IdleEntry *entry = mGameData ? mGameData->GetIdle(idle) : nullptr;
  if (!entry || prop < 0 || prop >= S32(entry->props.size()))
    return "";
  return entry->props[prop].first;
}

// ---- moves --------------------------------------------------------------------------------

void KVGameObj::MoveToDestination(const Point2F &point, F32 speed, S32 mover)
{
  if (isClientObject() || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(speed))
    return;
  mSpeed = speed;
  mDestination = point;
  mMover = mover;
  const Point3F position = getPosition();
  Point2F direction(point.x - position.x, point.y - position.y);
  if (direction.x != 0.0f || direction.y != 0.0f) {
    // Called while the object still stands at its old position, with both ends of the move.
    if (gGameObjHooks.leaveCells)
      gGameObjHooks.leaveCells(this, Point2F(position.x, position.y), point);
    direction.normalize();
    IComponent *ai = mover ? ToComponent(Sim::findObjectById(SimObjectId(mover))) : nullptr;
    if (ai && ai->GetComponentId() == CID_AI) {
      // Rounding can leave a normalized component just beyond 1, where acos gives NaN, hence the
      // clamp. The angle runs from +y: direction (0, 1) gives 0, (1, 0) gives -pi/2 and (-1, 0)
      // gives pi/2.
      F32 angle = std::acos(direction.y < -1.0f ? -1.0f : (direction.y > 1.0f ? 1.0f : direction.y));
      if (direction.x > 0.0f)
        angle = -angle;
      RotateToZ(angle);
    }
    mVelocity = direction * speed;
  } else {
    // Already at the target: there is no direction to normalize, so the move is cancelled and the
    // mover told to stop pathing.
    mDestination.set(position.x, position.y);
    mVelocity.set(0.0f, 0.0f);
    if (mover && gGameObjHooks.aiStopPathing)
      gGameObjHooks.aiStopPathing(mover);
  }
  setDirtyBits(MoveMask);
}

void KVGameObj::ClearDestination()
{
  mSpeed = 0.0f;
  mDestination.set(0.0f, 0.0f);
  mVelocity.set(0.0f, 0.0f);
  setDirtyBits(MoveMask);
}

// Unlike ClearDestination, this runs only on the server, puts the destination where the object
// stands and leaves mSpeed alone.
void KVGameObj::HoldPosition()
{
  if (isClientObject())
    return;
  const Point3F position = getPosition();
  mDestination.set(position.x, position.y);
  mVelocity.set(0.0f, 0.0f);
  setDirtyBits(MoveMask);
}

void KVGameObj::StepFrame(F32 dt)
{
  if (!IsMoving()) {
    rescueIfStuck();
    return;
  }
  // Drops hot spot occupants that no longer resolve. The last entry fills the gap and i stays put
  // so that entry is tested too; the order of mOccupied is therefore not kept.
  for (size_t i = 0; i < mOccupied.size();) {
    if (!FromObject(Sim::findObjectById(SimObjectId(mOccupied[i].second)))) {
      mOccupied[i] = mOccupied.back();
      mOccupied.pop_back();
    } else
      ++i;
  }
  // A leg that ends inside the step hands the rest of it to the move its
  // mover starts next (the path's next waypoint): a walk covers its speed
  // times the game time, however long the frames are.
  F32 left = dt;
  // The cap bounds the work of one frame when waypoints lie very close together; time left after
  // 32 legs is dropped.
  for (S32 legs = 0; legs < 32 && left > 0.0f && IsMoving(); ++legs)
    left = stepLeg(left);
}

void KVGameObj::PrefetchStep() const
{
  // The transforms, boxes and bin range the move rewrites, the net flags
  // its rezoning reads and the dirty bits it sets, the shape's move flag
  // some 4 KB in, and the walking fields.
  __builtin_prefetch(&mNetFlags);
  __builtin_prefetch(&mDirtyMaskBits, 1);
  // The range depends on mContainer being declared before mNumCurrZones with the wanted fields
  // between them. Moving members changes what is fetched, though not any result.
  const char *const first = reinterpret_cast<const char *>(&mContainer);
  const char *const last = reinterpret_cast<const char *>(&mNumCurrZones);
  for (const char *line = first; line <= last; line += 64)
    __builtin_prefetch(line);
  // The stride starts at an address that may lie inside a cache line and so can miss the final
  // one. From byte 48 to 130 the loop touches 48 and 112, while 130 sits in the next line.
  __builtin_prefetch(last);
  __builtin_prefetch(&mTransformViaNetwork);
  __builtin_prefetch(&mSpeed);
  __builtin_prefetch(&mOccupied);
}

// Uses only what moverComponent has cached and looks nothing up, so it does nothing until a step
// has filled the cache.
void KVGameObj::PrefetchMover(S32 stage) const
{
  if (mMover && !mMoverObject.isNull() && mMoverComponent && gGameObjHooks.aiPrefetchMover)
    gGameObjHooks.aiPrefetchMover(mMoverComponent, stage);
}

void *KVGameObj::moverComponent()
{
  SimObject *mover = mMoverObject;
  // An added object is in the id table from before it is added until after
  // it is removed.
  if (!mover || mover->getId() != SimObjectId(mMover) || !mover->isProperlyAdded()) {
    mover = Sim::findObjectById(SimObjectId(mMover));
    mMoverObject = mover;
    mMoverComponent = mover && gGameObjHooks.aiMoverComponent ? gGameObjHooks.aiMoverComponent(mover) : nullptr;
  }
  return mMoverComponent;
}

// Moves the object for dt seconds, or to its destination if that comes first, and returns the time
// not used.
F32 KVGameObj::stepLeg(F32 dt)
{
  const Point3F p = getPosition();
  const Point2F before(mDestination.x - p.x, mDestination.y - p.y);
  Point2F q(p.x + mVelocity.x * dt, p.y + mVelocity.y * dt);
  const Point2F after(mDestination.x - q.x, mDestination.y - q.y);
  bool arrived = false;
  F32 left = 0.0f;
  const F32 dot = after.x * before.x + after.y * before.y;
  // The destination is reached or passed when it no longer lies ahead (dot <= 0). A step that ends
  // farther away than it began also finishes the leg, but with no time left over.
  if (dot <= 0.0f || before.x * before.x + before.y * before.y < after.x * after.x + after.y * after.y) {
    const F32 speed = mVelocity.len();
    if (dot <= 0.0f && speed > 0.0f)
      left = std::max(0.0f, dt - before.len() / speed);
    mVelocity.set(0.0f, 0.0f);
    q = mDestination;
    arrived = true;
  }
  // A mover that steps into another object cell looks up its zones there
  // once the move is made: the square is asked into the cache meanwhile.
  if (mMover) {
    const Point2I to = ::worldToObjectCell(q.x, q.y);
    if (!(to == ::worldToObjectCell(p.x, p.y)))
      ::prefetchZonesAtObjectCell(to.x, to.y);
  }
  // The object stands on the terrain or on a higher walkable surface found by the ray; a hit below
  // the terrain is ignored.
  F32 z = ::getTerrainHeightAt(q.x, q.y);
  RayHit hit;
  if (gClientContainer.castRay(Point3F(q.x, q.y, z + 1000.0f), Point3F(q.x, q.y, z - 1000.0f), WalkingObjectType,
                               &hit) &&
      hit.point.z > z)
    z = hit.point.z;
  MatrixF mat = getTransform();
  mat.setPosition(Point3F(q.x, q.y, z));
  setTransform(mat);
  if (isServerObject() && mMover) {
    // This must follow setTransform, because a new move takes its direction from the current
    // position, and the cleared velocity, which would otherwise wipe out the new one.
    if (arrived && gGameObjHooks.aiContinuePath)
      gGameObjHooks.aiContinuePath(mMover);
    if (gGameObjHooks.aiUpdatePathPosition)
      if (void *mover = moverComponent())
        gGameObjHooks.aiUpdatePathPosition(mover, getPosition());
  }
  return arrived ? left : 0.0f;
}

// Sends a standing server character off a blocked cell, to a free neighbour or else to the door of
// a building in that cell.
void KVGameObj::rescueIfStuck()
{
  if (!isServerObject() || !HasComponentId(CID_CHARACTER))
    return;
  const Point3F position = getPosition();
  mDestination.set(position.x, position.y);
  // All questions, no changes: the cheap one that nearly every standing
  // character fails (a blocked cell) comes first.
  detGrid *grid = ::getDetailGrid();
  if (!grid)
    return;
  auto blocked = [&](S32 x, S32 y) {
    return gGameObjHooks.isCellBlocked ? gGameObjHooks.isCellBlocked(x, y) : grid->getTile(x, y)->weight <= 0.0f;
  };
  const Point2I c = ::worldToDetailCell(position.x, position.y);
  // The bounds test must come first, since blocked() may read the tile directly.
  if (!grid->contains(c.x, c.y) || !blocked(c.x, c.y) || !isMeshShown())
    return;
  ObjectMan *manager = ObjectMan::Find();
  if (!manager || !manager->QueryInterface(getId(), CID_AI))
    return;
  if (gGameObjHooks.aiReadyForRescue && !gGameObjHooks.aiReadyForRescue(this))
    return;
  bool found = false;
  Point2F target(0.0f, 0.0f);
  // Limits the 3 by 3 block to the grid: in a grid 100 wide, column 0 searches 0 to 1 and column
  // 99 searches 98 to 99. The first free cell in scan order is taken, and the centre is already
  // known to be blocked.
  const S32 x0 = c.x - 1 > 0 ? c.x - 1 : 0, x1 = (c.x + 2 < grid->width ? c.x + 2 : grid->width) - 1;
  const S32 y0 = c.y - 1 > 0 ? c.y - 1 : 0, y1 = (c.y + 2 < grid->height ? c.y + 2 : grid->height) - 1;
  for (S32 x = x0; x <= x1 && !found; ++x)
    for (S32 y = y0; y <= y1 && !found; ++y)
      if (!blocked(x, y)) {
        const Point3F world = ::detailCellToWorld(x, y);
        target.set(world.x, world.y);
        found = true;
      }
  if (!found) {
    // With all neighbours blocked, the first building in the cell whose door position is known
    // supplies the target.
    for (const bf2terr::detailTile::Occupant &occupant : grid->getTile(c.x, c.y)->occupants) {
      KVGameObj *building = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(occupant.objectId)));
      Point3F door;
      if (building && building->HasComponentId(CID_BUILDING) && gGameObjHooks.doorPosition &&
          gGameObjHooks.doorPosition(building, door)) {
        target.set(door.x, door.y);
        found = true;
        break;
      }
    }
  }
  if (!found)
    return;
  // The script callback may delete this object, so the watch is checked before this is used again.
  SimCallbackWatch self(this);
  CallMethodIfDefined(this, "PlayThread", {"0", "run"});
  if (!self.gone() && gGameObjHooks.aiMoveTo)
    gGameObjHooks.aiMoveTo(this, target);
}

} // namespace KVG
