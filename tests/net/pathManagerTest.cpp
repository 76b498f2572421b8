// The path managers: totals and time bits, paths copied to the client over
// the local connection (all of them on request, later updates one by one),
// the demo state, and path events that lie about their size.
#include <gtest/gtest.h>

#include <vector>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/memStream.h"
#include "netConnectionTestUtil.h"
#include "sim/pathManager.h"
#include "support/consoleRecorder.h"

namespace {

// One row across the four parallel arrays of a PathEntry, so that a test can list a path point by
// point.
struct Waypoint {
  Point3F position;
  QuatF rotation;
  U32 msToNext;
  U32 smoothing;
};

// Splits the rows into the parallel arrays that updatePath takes, pushing once to each per
// waypoint so that their lengths agree. The id must come from allocatePathId of the same manager.
void publish(PathManager *manager, U32 id, const std::vector<Waypoint> &waypoints, const char *name = nullptr)
{
  Vector<Point3F> positions;
  Vector<QuatF> rotations;
  Vector<U32> times, smoothing;
  for (const Waypoint &w : waypoints) {
    positions.push_back(w.position);
    rotations.push_back(w.rotation);
    times.push_back(w.msToNext);
    smoothing.push_back(w.smoothing);
  }
  manager->updatePath(id, positions, rotations, times, smoothing, name);
}

// Compares an entry with the rows it was published from. A failed ASSERT leaves only this helper,
// not the calling test, so the caller goes on to its next check; what tells the calls apart in the
// output.
void expectPath(const PathEntry *entry, const std::vector<Waypoint> &waypoints, const char *what)
{
  ASSERT_NE(entry, nullptr) << what;
  // All four lengths are checked before the loop, since it indexes each array by the same i.
  ASSERT_EQ(entry->getWaypointCount(), U32(waypoints.size())) << what;
  ASSERT_EQ(entry->rotations.size(), waypoints.size()) << what;
  ASSERT_EQ(entry->msToNext.size(), waypoints.size()) << what;
  ASSERT_EQ(entry->smoothingTypes.size(), waypoints.size()) << what;
  U32 total = 0;
  for (size_t i = 0; i < waypoints.size(); i++) {
    const Waypoint &w = waypoints[i];
    EXPECT_EQ(entry->positions[U32(i)], w.position) << what << " waypoint " << i;
    EXPECT_EQ(entry->rotations[U32(i)].x, w.rotation.x) << what << " waypoint " << i;
    EXPECT_EQ(entry->rotations[U32(i)].w, w.rotation.w) << what << " waypoint " << i;
    EXPECT_EQ(entry->msToNext[U32(i)], w.msToNext) << what << " waypoint " << i;
    EXPECT_EQ(entry->smoothingTypes[U32(i)], w.smoothing) << what << " waypoint " << i;
    total += w.msToNext;
  }
  EXPECT_EQ(entry->totalTime, total) << what;
}

// Three waypoints, one and none: the differing lengths and times let a check notice swapped paths,
// and the empty one covers a path without any data.
const std::vector<Waypoint> c_pathA = {{{1, 2, 3}, {0, 0, 0.6f, 0.8f}, 1000, 1},
                                       {{4, 5, 6}, {0.6f, 0, 0, 0.8f}, 1000, 0},
                                       {{7, 8, 9}, {0, 0, 0, 1}, 500, 1}};
const std::vector<Waypoint> c_pathB = {{{-1, 0, 0}, {0, 1, 0, 0}, 250, 0}};
const std::vector<Waypoint> c_pathC = {};

class PathManagerTest : public NetSimTest {
protected:
  void SetUp() override
  {
    NetSimTest::SetUp();
    // The managers live for one test each, created after the base fixture is up and destroyed
    // before it goes down, so path ids start afresh.
    PathManager::create();
  }
  void TearDown() override
  {
    PathManager::destroy();
    NetSimTest::TearDown();
  }

  // Three paths on the server.
  void makeServerPaths()
  {
    // The order matters: the tests expect A, B and C under the ids 0, 1 and 2 on both sides.
    for (const std::vector<Waypoint> *path : {&c_pathA, &c_pathB, &c_pathC})
      publish(gServerPathManager, gServerPathManager->allocatePathId(), *path);
  }
};

TEST_F(PathManagerTest, TotalTimeAndTimeBits)
{
  struct Case {
    std::vector<U32> times;
    U32 total, bits;
  };
  // The bits are those needed to write the total itself: 2500 lies between 2048 and 4095 and takes
  // 12, 4096 is the first to take 13, and a total of 0 still takes 1.
  const Case cases[] = {{{}, 0, 1}, {{1}, 1, 1}, {{1000, 1000, 500}, 2500, 12}, {{4095}, 4095, 12}, {{4096}, 4096, 13}};
  for (const Case &c : cases) {
    std::vector<Waypoint> waypoints;
    for (U32 t : c.times)
      waypoints.push_back({{0, 0, 0}, {0, 0, 0, 1}, t, 1});
    const U32 id = gServerPathManager->allocatePathId();
    publish(gServerPathManager, id, waypoints);
    EXPECT_EQ(gServerPathManager->getPathTotalTime(id), c.total);
    EXPECT_EQ(gServerPathManager->getPathTimeBits(id), c.bits) << c.total;
  }
}

TEST_F(PathManagerTest, TransmitPathsReplacesWhatTheClientHad)
{
  TestConnection *client = makeLocalPair();
  NetConnection *server = client->getRemoteConnection();
  // Five stale paths are more than the three the server sends, so any that were merely overwritten
  // in place would leave the count too high.
  for (S32 i = 0; i < 5; i++) // stale paths of an earlier mission
    publish(gClientPathManager, gClientPathManager->allocatePathId(), c_pathB);
  makeServerPaths();
  tick(10);
  EXPECT_EQ(gClientPathManager->getPathCount(), 5u) << "nothing is sent before the connection asks";

  callMethod(server, {"transmitPaths"});
  EXPECT_TRUE(server->getPathsTransmitted());
  ASSERT_TRUE(tickUntil([] { return gClientPathManager->getPathCount() == 3; }));
  // The count has just reached 3; further ticks show that no extra path follows.
  tick(10);
  ASSERT_EQ(gClientPathManager->getPathCount(), 3u);
  expectPath(gClientPathManager->getPath(0), c_pathA, "path 0");
  expectPath(gClientPathManager->getPath(1), c_pathB, "path 1");
  expectPath(gClientPathManager->getPath(2), c_pathC, "path 2");
}

TEST_F(PathManagerTest, APathLongerThanAClientAcceptsIsRefusedAtTheServer)
{
  TestConnection *client = makeLocalPair();
  NetConnection *server = client->getRemoteConnection();
  // The id is kept because the client object may be deleted if its connection is dropped; looking
  // the id up again gives null then, where the pointer would dangle.
  const SimObjectId clientId = client->getId();
  ConsoleRecorder lines;
  // One waypoint above the limit. The server reports the name once and keeps the path empty under
  // its id, so the path after it still arrives as number 1.
  std::vector<Waypoint> tooLong(PathManager::MaxWaypoints + 1, c_pathA[0]);
  publish(gServerPathManager, gServerPathManager->allocatePathId(), tooLong, "LongRoad");
  publish(gServerPathManager, gServerPathManager->allocatePathId(), c_pathA);
  EXPECT_EQ(lines.containing("LongRoad").size(), 1u);
  EXPECT_TRUE(lines.hasError());
  // Server and client agree on an empty path; the connection stays.
  expectPath(gServerPathManager->getPath(0), c_pathC, "server");
  callMethod(server, {"transmitPaths"});
  ASSERT_TRUE(tickUntil([] { return gClientPathManager->getPathCount() == 2; }));
  expectPath(gClientPathManager->getPath(0), c_pathC, "client");
  expectPath(gClientPathManager->getPath(1), c_pathA, "the next path");
  EXPECT_STREQ(getNetLastError(), "");
  ASSERT_NE(Sim::findObjectById(clientId), nullptr) << "the client was dropped";

  // The most a client accepts goes through whole.
  std::vector<Waypoint> longest(PathManager::MaxWaypoints, c_pathB[0]);
  // transmitPaths has already flagged this connection, so the new content of path 0 travels as a
  // single update without another call.
  publish(gServerPathManager, 0, longest, "LongRoad");
  ASSERT_TRUE(tickUntil([] { return gClientPathManager->getPath(0)->getWaypointCount() > 0; }));
  expectPath(gClientPathManager->getPath(0), longest, "longest");
}

TEST_F(PathManagerTest, LaterUpdatesReachFlaggedConnectionsOnly)
{
  TestConnection *client = makeLocalPair();
  NetConnection *server = client->getRemoteConnection();
  makeServerPaths();
  publish(gServerPathManager, 1, c_pathA); // before the flag: carried by transmitPaths
  callMethod(server, {"transmitPaths"});
  tick(20);
  expectPath(gClientPathManager->getPath(1), c_pathA, "changed before the flag");

  publish(gServerPathManager, 1, c_pathB); // replaces only that path
  // The server holds ids 0 to 2, so this is 3, which the client does not have yet; its list grows
  // to four.
  const U32 added = gServerPathManager->allocatePathId();
  publish(gServerPathManager, added, c_pathA); // appended on the client
  tick(20);
  ASSERT_EQ(gClientPathManager->getPathCount(), 4u);
  expectPath(gClientPathManager->getPath(0), c_pathA, "untouched");
  expectPath(gClientPathManager->getPath(1), c_pathB, "replaced");
  expectPath(gClientPathManager->getPath(3), c_pathA, "appended");

  // Only the flag goes: the client keeps its four paths, and the following change to path 0 stays
  // on the server.
  callMethod(server, {"clearPaths"});
  EXPECT_FALSE(server->getPathsTransmitted());
  publish(gServerPathManager, 0, c_pathB);
  // Gives an update time to arrive, as the check after it expects that none does.
  tick(20);
  expectPath(gClientPathManager->getPath(0), c_pathA, "not sent after clearPaths");

  callFunction({"clearServerPaths"});
  EXPECT_EQ(gServerPathManager->getPathCount(), 0u);
  EXPECT_EQ(gClientPathManager->getPathCount(), 4u) << "clients are not told";
}

// The demo state keeps positions and times; rotations and smoothing types
// stay behind.
TEST_F(PathManagerTest, DemoStateKeepsPositionsAndTimes)
{
  for (const std::vector<Waypoint> *path : {&c_pathA, &c_pathB, &c_pathC})
    publish(gClientPathManager, gClientPathManager->allocatePathId(), *path);
  U8 buffer[2048];
  MemStream out(sizeof(buffer), buffer);
  ASSERT_TRUE(gClientPathManager->dumpState(&out));
  const U32 size = out.getPosition();
  U32 waypoints = 0;
  for (const std::vector<Waypoint> *path : {&c_pathA, &c_pathB, &c_pathC})
    waypoints += U32(path->size());
  // Four bytes once, eight per path, and sixteen per waypoint: twelve for the position and four
  // for the time. With 3 + 1 + 0 waypoints that is 4 + 24 + 64 = 92 bytes.
  EXPECT_EQ(size, 4u + 3u * 8u + waypoints * 16u);

  PathManager played(false);
  // A path already present shows that readState replaces the list: the count below is 3, not 4.
  publish(&played, played.allocatePathId(), c_pathB); // dropped by readState
  MemStream in(size, buffer, true, false);
  ASSERT_TRUE(played.readState(&in));
  ASSERT_EQ(played.getPathCount(), 3u);
  U32 index = 0;
  for (const std::vector<Waypoint> *path : {&c_pathA, &c_pathB, &c_pathC}) {
    const PathEntry *entry = played.getPath(index++);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->getWaypointCount(), U32(path->size()));
    EXPECT_TRUE(entry->rotations.empty());
    EXPECT_TRUE(entry->smoothingTypes.empty());
    U32 total = 0;
    for (size_t i = 0; i < path->size(); i++) {
      EXPECT_EQ(entry->positions[U32(i)], (*path)[i].position);
      EXPECT_EQ(entry->msToNext[U32(i)], (*path)[i].msToNext);
      total += (*path)[i].msToNext;
    }
    EXPECT_EQ(entry->totalTime, total);
  }

  // Drops the last three of the 92 bytes, so the state ends early and readState must report
  // failure.
  MemStream truncated(size - 3, buffer, true, false);
  EXPECT_FALSE(played.readState(&truncated));
}

// An event body as the wire carries it, with a claimed waypoint count and the
// waypoints actually present.
S32 writeEventBody(U8 *buffer, S32 size, U32 claimed, U32 present)
{
  BitStream stream(buffer, size);
  stream.write(U32(0));
  stream.writeFlag(true);
  stream.write(U32(100));
  stream.write(claimed);
  // A waypoint is nine 32-bit words: three for the position, four for the rotation, one each for
  // time and smoothing. The word written is the bit pattern of the float 1.0, which also reads as
  // a plain integer.
  for (U32 i = 0; i < present * 9; i++)
    stream.write(U32(0x3f800000));
  return stream.getBitPosition();
}

TEST_F(PathManagerTest, EventRefusesCountsItsPacketCannotHold)
{
  struct Case {
    const char *name;
    U32 claimed, present;
    bool accepted;
  };
  // The refused cases cover a count one too high for the data, one near the top of the 32-bit
  // range, and one just over the limit.
  const Case cases[] = {
      {"whole", 3, 3, true},
      {"empty", 0, 0, true},
      {"more than the packet holds", 4, 3, false},
      {"a count that would size huge arrays", 0xFFFFFFFFu, 1, false},
      {"above the maximum", PathManager::MaxWaypoints + 1, 0, false},
  };
  for (const Case &c : cases) {
    std::vector<U8> buffer(4096);
    const S32 bits = writeEventBody(buffer.data(), S32(buffer.size()), c.claimed, c.present);
    // The reader gets only the bytes written, not the 4096-byte buffer, or the zeros behind them
    // would pass as waypoints. Three waypoints make 97 + 3 * 288 = 961 bits, or 121 bytes; a claim
    // of four would need 157.
    BitStream in(buffer.data(), (bits + 7) / 8);
    // The error text is shared state, so it is cleared before each case, lest a refused one spoil
    // the next, and once more after the loop for later tests.
    clearNetLastError();
    PathManagerEvent event;
    event.unpack(nullptr, &in);
    if (c.accepted) {
      EXPECT_STREQ(getNetLastError(), "") << c.name;
      EXPECT_EQ(event.mEntry.getWaypointCount(), c.claimed) << c.name;
      EXPECT_TRUE(event.mClearPaths) << c.name;
    } else {
      EXPECT_STREQ(getNetLastError(), "Invalid packet.") << c.name;
      // A refused event leaves its entry empty instead of partly filled.
      EXPECT_EQ(event.mEntry.getWaypointCount(), 0u) << c.name;
    }
  }
  clearNetLastError();
}

} // namespace
