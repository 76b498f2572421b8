// The path managers: the mission's paths as plain waypoint lists, numbered by
// path id. The server's is fed by the mission's Path groups and copies every
// path to the connections that asked for paths (PathManagerEvent); the
// client's is filled only by those events. Objects that move along a path by
// time ask for its total time and the bits needed to send a time within it.
//
// PathManagerEvent body (each 32-bit item as 4 raw bytes):
//   path index 32, clear-paths flag 1, total time 32, waypoint count n 32,
//   n x (position 3 x F32, rotation x y z w 4 x F32, ms to next 32,
//        smoothing type 32)
// A count that cannot fit in what is left of the packet, or above
// MaxWaypoints, refuses the packet.
//
// Demo state (dumpState/readState): path count, then per path total time,
// waypoint count and per waypoint position and ms to next; a played demo's
// paths have no rotations or smoothing types.
#pragma once

#include "core/tVector.h"
#include "math/mPoint.h"
#include "math/mQuat.h"
#include "sim/netEvent.h"

class NetConnection;
class Stream;

struct PathEntry {
  U32 totalTime = 0; // ms, the sum of the times to next
  Vector<Point3F> positions;
  Vector<QuatF> rotations;
  Vector<U32> smoothingTypes; // 1 spline, 0 linear
  Vector<U32> msToNext;

  PathEntry() = default;
  PathEntry(const PathEntry &other) { *this = other; }
  PathEntry &operator=(const PathEntry &other);
  U32 getWaypointCount() const { return U32(positions.size()); }
};

class PathManager {
public:
  enum { MaxWaypoints = 1024 };

  explicit PathManager(bool isServer) : mIsServer(isServer) {}
  ~PathManager();
  PathManager(const PathManager &) = delete;
  PathManager &operator=(const PathManager &) = delete;

  // Both managers, the server's and the client's, empty.
  static void create();
  static void destroy();

  bool isServer() const { return mIsServer; }
  U32 getPathCount() const { return U32(mPaths.size()); }
  // Null for an id that names no path.
  const PathEntry *getPath(U32 id) const { return id < U32(mPaths.size()) ? mPaths[id] : nullptr; }

  // A new empty path; its id.
  U32 allocatePathId();
  // Replaces the path's waypoints and sends it to the connections that have
  // their paths. More than MaxWaypoints (which no client accepts) are
  // refused with a console error naming the path: it is left empty.
  void updatePath(U32 id, const Vector<Point3F> &positions, const Vector<QuatF> &rotations,
                  const Vector<U32> &msToNext, const Vector<U32> &smoothingTypes, const char *name = nullptr);
  void transmitPath(U32 id);
  // Every path to the connection, the first event clearing the client's.
  void transmitPaths(NetConnection *connection);
  void clearPaths();

  U32 getPathTotalTime(U32 id) const;
  // The bits of the total time: 1 for 0.
  U32 getPathTimeBits(U32 id) const;

  // The client manager's part of a demo's start block; the stream's status.
  bool dumpState(Stream *stream) const;
  bool readState(Stream *stream);

  // The client's side of a path event.
  void applyEvent(U32 index, bool clearPaths, const PathEntry &entry);

private:
  bool mIsServer;
  Vector<PathEntry *> mPaths;
};

class PathManagerEvent : public NetEvent {
public:
  typedef NetEvent Parent;
  DECLARE_CONOBJECT(PathManagerEvent);

  U32 mPathIndex = 0;
  bool mClearPaths = false;
  PathEntry mEntry;

  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;
};

extern PathManager *gServerPathManager;
extern PathManager *gClientPathManager;
