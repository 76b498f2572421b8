/*
 * Keeps numbered lists of waypoints on the server and mirrors them on clients through events. A
 * path id is an index into mPaths, so both sides agree only while the client applies events in the
 * order they were posted. On the server an id is allocated first, then updatePath fills the entry
 * and posts it to connections already marked as having their paths; transmitPaths sends the full
 * list to one connection. On the client, unpack checks and reads an event and process passes it to
 * applyEvent. Demos use a shorter format of their own, written by dumpState and read by readState.
 */
#include "sim/pathManager.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/stream.h"
#include "platform/platformAssert.h"
#include "sim/netConnection.h"

PathManager *gServerPathManager = nullptr;
PathManager *gClientPathManager = nullptr;

IMPLEMENT_CO_NETEVENT_V1(PathManagerEvent);

namespace {

// Bits of one waypoint in an event: position, rotation, ms to next and
// smoothing type, 32 bits each.
constexpr S32 c_waypointBits = 9 * 32;

// Times of 1000, 500 and 0 ms give 1500; the last waypoint's time counts too.
U32 sumOfTimes(const Vector<U32> &times)
{
  U32 total = 0;
  for (U32 t : times)
    total += t;
  return total;
}

// The field order must match what PathManagerEvent::unpack and readWaypoints read. The four lists
// are indexed by the position count, so they must be equally long; an entry filled by readState
// does not meet this.
void writeEntry(Stream *stream, const PathEntry &entry)
{
  stream->write(entry.totalTime);
  stream->write(entry.getWaypointCount());
  for (U32 i = 0; i < entry.getWaypointCount(); i++) {
    const Point3F &p = entry.positions[i];
    const QuatF &q = entry.rotations[i];
    stream->write(p.x);
    stream->write(p.y);
    stream->write(p.z);
    stream->write(q.x);
    stream->write(q.y);
    stream->write(q.z);
    stream->write(q.w);
    stream->write(entry.msToNext[i]);
    stream->write(entry.smoothingTypes[i]);
  }
}

// Reads the waypoints of a count already read and checked.
void readWaypoints(Stream *stream, PathEntry &entry, U32 count)
{
  // All four lists are sized before the loop, which then reads straight into their elements. The
  // count must have been checked by the caller, as it decides how much is allocated.
  entry.positions.setSize(count);
  entry.rotations.setSize(count);
  entry.msToNext.setSize(count);
  entry.smoothingTypes.setSize(count);
  for (U32 i = 0; i < count; i++) {
    Point3F &p = entry.positions[i];
    QuatF &q = entry.rotations[i];
    stream->read(&p.x);
    stream->read(&p.y);
    stream->read(&p.z);
    stream->read(&q.x);
    stream->read(&q.y);
    stream->read(&q.z);
    stream->read(&q.w);
    stream->read(&entry.msToNext[i]);
    stream->read(&entry.smoothingTypes[i]);
  }
}

} // namespace

// ---- entries --------------------------------------------------------------------------

PathEntry &PathEntry::operator=(const PathEntry &other)
{
  // The copy constructor also goes through this operator, so a field added to PathEntry must be
  // copied here or events will lose it.
  if (this != &other) {
    totalTime = other.totalTime;
    positions = other.positions;
    rotations = other.rotations;
    smoothingTypes = other.smoothingTypes;
    msToNext = other.msToNext;
  }
  return *this;
}

// ---- the managers ---------------------------------------------------------------------

PathManager::~PathManager() { clearPaths(); }

void PathManager::create()
{
  // Both managers live in one process, so a server and a client running together keep separate
  // lists.
  AssertFatal(!gServerPathManager && !gClientPathManager, "PathManager::create: the managers exist already");
  gServerPathManager = new PathManager(true);
  gClientPathManager = new PathManager(false);
}

void PathManager::destroy()
{
  delete gServerPathManager;
  delete gClientPathManager;
  gServerPathManager = nullptr;
  gClientPathManager = nullptr;
}

U32 PathManager::allocatePathId()
{
  // Nothing is sent yet; clients first hear of the path when updatePath or transmitPaths runs.
  mPaths.push_back(new PathEntry);
  return U32(mPaths.size() - 1);
}

void PathManager::updatePath(U32 id, const Vector<Point3F> &positions, const Vector<QuatF> &rotations,
                             const Vector<U32> &msToNext, const Vector<U32> &smoothingTypes, const char *name)
{
  if (id >= U32(mPaths.size())) {
    Con::errorf("PathManager::updatePath: no such path %u", id);
    return;
  }
  // The lists are parallel: element i of each describes waypoint i.
  AssertFatal(positions.size() == rotations.size() && positions.size() == msToNext.size() &&
                  positions.size() == smoothingTypes.size(),
              "PathManager::updatePath: the waypoint lists differ in length");
  PathEntry &entry = *mPaths[id];
  if (U32(positions.size()) > U32(MaxWaypoints)) {
    // Sent whole, it would make every client refuse the packet and drop.
    if (name && name[0])
      Con::errorf("Path %s has %u markers, more than the %d a client accepts; it is left empty.", name,
                  U32(positions.size()), S32(MaxWaypoints));
    else
      Con::errorf("Path %u has %u markers, more than the %d a client accepts; it is left empty.", id,
                  U32(positions.size()), S32(MaxWaypoints));
    // The empty entry is still transmitted, so that clients drop the waypoints they had instead of
    // keeping an outdated path.
    entry = PathEntry();
    transmitPath(id);
    return;
  }
  entry.positions = positions;
  entry.rotations = rotations;
  entry.msToNext = msToNext;
  entry.smoothingTypes = smoothingTypes;
  entry.totalTime = sumOfTimes(msToNext);
  transmitPath(id);
}

void PathManager::transmitPath(U32 id)
{
  SimGroup *clients = Sim::getClientGroup();
  if (!clients || id >= U32(mPaths.size()))
    return;
  for (SimObject *object : *clients) {
    NetConnection *connection = dynamic_cast<NetConnection *>(object);
    // Connections that have not yet been sent the full list are passed over; they get the current
    // state from transmitPaths later.
    if (!connection || !connection->getPathsTransmitted())
      continue;
    PathManagerEvent *event = new PathManagerEvent;
    event->mPathIndex = id;
    event->mClearPaths = false;
    // Each event carries its own copy of the entry, so later changes to the path do not alter an
    // event waiting to be sent.
    event->mEntry = *mPaths[id];
    connection->postNetEvent(event);
  }
}

void PathManager::transmitPaths(NetConnection *connection)
{
  for (U32 i = 0; i < U32(mPaths.size()); i++) {
    PathManagerEvent *event = new PathManagerEvent;
    event->mPathIndex = i;
    // Only the event for path 0 clears the client's list. The rest follow in index order, each one
    // appended at the client's current count, which gives every path the same id as on the server.
    event->mClearPaths = i == 0;
    event->mEntry = *mPaths[i];
    connection->postNetEvent(event);
  }
}

void PathManager::clearPaths()
{
  // The manager owns its entries. Pointers from getPath dangle after this, and ids start again
  // from 0.
  for (PathEntry *entry : mPaths)
    delete entry;
  mPaths.clear();
}

U32 PathManager::getPathTotalTime(U32 id) const
{
  if (id >= U32(mPaths.size())) {
    Con::errorf("PathManager::getPathTotalTime: no such path %u", id);
    return 0;
  }
  return mPaths[id]->totalTime;
}

U32 PathManager::getPathTimeBits(U32 id) const
{
  U32 total = getPathTotalTime(id);
  U32 bits = 0;
  // Counts the shifts until nothing is left, which is enough bits for any time from 0 to the
  // total: 1500 needs 11, as it lies between 1024 and 2047. An unknown id is reported by
  // getPathTotalTime and gives 1.
  while (total) {
    bits++;
    total >>= 1;
  }
  return bits ? bits : 1;
}

bool PathManager::dumpState(Stream *stream) const
{
  // Positions and times only: a demo keeps no rotations or smoothing types.
  stream->write(U32(mPaths.size()));
  for (const PathEntry *entry : mPaths) {
    stream->write(entry->totalTime);
    stream->write(entry->getWaypointCount());
    for (U32 i = 0; i < entry->getWaypointCount(); i++) {
      const Point3F &p = entry->positions[i];
      stream->write(p.x);
      stream->write(p.y);
      stream->write(p.z);
      // Waypoints without a time are written as 0, which keeps the record size fixed for
      // readState.
      stream->write(i < U32(entry->msToNext.size()) ? entry->msToNext[i] : 0u);
    }
  }
  return stream->getStatus() == Stream::Ok;
}

bool PathManager::readState(Stream *stream)
{
  // The old paths are gone even if reading fails; on failure the list holds the paths completed so
  // far.
  clearPaths();
  U32 count = 0;
  if (!stream->read(&count))
    return false;
  // The stream status is tested on each round, so a large count in a truncated demo does not keep
  // the loop running.
  for (U32 i = 0; i < count && stream->getStatus() == Stream::Ok; i++) {
    PathEntry *entry = new PathEntry;
    U32 waypoints = 0;
    stream->read(&entry->totalTime);
    // The count is checked before the lists are sized by it. The entry is not in mPaths yet, so it
    // has to be deleted here.
    if (!stream->read(&waypoints) || waypoints > MaxWaypoints) {
      delete entry;
      Con::errorf("PathManager::readState: bad path %u in the demo", i);
      return false;
    }
    entry->positions.setSize(waypoints);
    entry->msToNext.setSize(waypoints);
    for (U32 w = 0; w < waypoints; w++) {
      Point3F &p = entry->positions[w];
      stream->read(&p.x);
      stream->read(&p.y);
      stream->read(&p.z);
      stream->read(&entry->msToNext[w]);
    }
    mPaths.push_back(entry);
  }
  return stream->getStatus() == Stream::Ok;
}

void PathManager::applyEvent(U32 index, bool clearPathsFirst, const PathEntry &entry)
{
  // Clearing comes first so that index 0 then equals the count and is appended as the first path.
  if (clearPathsFirst)
    clearPaths();
  // With 3 paths held, index 3 appends, index 1 replaces and index 5 is ignored.
  if (index == U32(mPaths.size()))
    mPaths.push_back(new PathEntry(entry));
  else if (index < U32(mPaths.size()))
    *mPaths[index] = entry;
  // An index past the end cannot come from the server's ordered sending.
}

// ---- the event ------------------------------------------------------------------------

void PathManagerEvent::pack(NetConnection *, BitStream *stream)
{
  stream->write(mPathIndex);
  stream->writeFlag(mClearPaths);
  writeEntry(stream, mEntry);
}

void PathManagerEvent::unpack(NetConnection *, BitStream *stream)
{
  stream->read(&mPathIndex);
  mClearPaths = stream->readFlag();
  stream->read(&mEntry.totalTime);
  U32 count = 0;
  stream->read(&count);
  // At 288 bits a waypoint, 10 waypoints need 2880 bits in the rest of the packet. Testing this
  // before readWaypoints keeps a false count from allocating lists that the packet cannot fill.
  const S32 bitsLeft = stream->getReadLimitBits() - stream->getBitPosition();
  if (stream->getErrorFlag() || count > U32(PathManager::MaxWaypoints) || S64(count) * c_waypointBits > bitsLeft) {
    setNetLastError("Invalid packet.");
    return;
  }
  readWaypoints(stream, mEntry, count);
}

void PathManagerEvent::process(NetConnection *)
{
  // Events go to the client manager even when the server runs in the same process, so the server's
  // own list is never touched by them.
  if (gClientPathManager)
    gClientPathManager->applyEvent(mPathIndex, mClearPaths, mEntry);
}

// ---- script functions -----------------------------------------------------------------

ConsoleFunction(clearServerPaths, void, 1, 1, "")
{
  if (gServerPathManager)
    gServerPathManager->clearPaths();
}

ConsoleMethod(NetConnection, transmitPaths, void, 2, 2, "")
{
  if (gServerPathManager)
    gServerPathManager->transmitPaths(object);
  // Set after the full list is posted; from here on transmitPath includes this connection when a
  // path changes.
  object->setPathsTransmitted(true);
}

// Only the mark is removed: later path changes are no longer sent, and the client keeps the paths
// it has.
ConsoleMethod(NetConnection, clearPaths, void, 2, 2, "") { object->setPathsTransmitted(false); }
