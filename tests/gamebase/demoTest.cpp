/*
 * Records game connections to a demo file on disk, plays the file back through a fresh connection
 * and checks what comes out. The live session is torn down before its demo is played, so state
 * found afterwards can come only from the file. Playback is driven by stepping frames, and a
 * connection that finishes or fails to start playing is expected to delete itself, which the tests
 * watch through SimObjectPtr. The end of a playback also shows in a script counter that the
 * fixture resets for each test.
 */
#include "gameBaseTestEnv.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "console/core/console.h"
#include "platform/platform.h"
#include "sim/pathManager.h"

namespace {

class DemoTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    // Counts calls instead of setting a flag, so a test expecting 1 also catches a second call.
    eval("function demoPlaybackComplete() { $demoDone = $demoDone + 1; }");
    Con::setVariable("demoDone", "0");
    std::remove(kFile);
  }
  void TearDown() override
  {
    std::remove(kFile);
    GameSimTest::TearDown();
  }
  std::vector<U8> fileBytes()
  {
    std::ifstream in(kFile, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that can't be opened gives an empty
    // vector, so callers check the size before indexing.
    return std::vector<U8>(std::istreambuf_iterator<char>(in), {});
  }
  // One file per process: the cases run side by side.
  const std::string mFileName = "gamebaseTest/demo" + std::to_string(getpid()) + ".dem";
  // Points into mFileName's buffer, so it must stay declared after that string, which must not
  // change.
  const char *const kFile = mFileName.c_str();
};

TEST_F(DemoTest, APlaybackReachesTheRecordedStates)
{
  ShapeBaseData *data = makeDataBlock("PlayerData");
  TickObject *player = makeObject("player", data);
  GameConnection *client = connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  server->setControlObject(player);
  server->activateGhosting();
  // Ghosting takes several frames to bring the control object to the client; the limit of 200
  // turns a failure into an assertion instead of a hang.
  for (U32 i = 0; i < 200 && !client->getControlObject(); ++i)
    frame(32);
  ASSERT_NE(client->getControlObject(), nullptr);

  // Three moves queued when the recording starts.
  Con::setFloatVariable("mvRightAction", 1.0f);
  frame(32);
  frame(32);
  frame(32);
  const U32 queued = client->getMoveCount();
  ASSERT_GT(queued, 0u);
  // Two names start with "demo" in different case and one doesn't. Playback is expected to restore
  // the first two and leave "score" empty.
  client->setDataField(StringTable->insert("demoScore"), nullptr, "42");
  client->setDataField(StringTable->insert("DEMOlevel"), nullptr, "3");
  client->setDataField(StringTable->insert("score"), nullptr, "7");
  callMethod(client, {"startRecording", kFile});
  ASSERT_EQ(callMethod(client, {"isDemoRecording"}), "1");

  std::vector<Point3F> live;
  for (U32 i = 0; i < 40; ++i) {
    // Frames 0 to 19 move right and 20 to 39 forward, so playback must follow a change of input
    // partway through.
    if (i == 20)
      Con::setFloatVariable("mvRightAction", 0.0f), Con::setFloatVariable("mvForwardAction", 1.0f);
    frame(32);
    live.push_back(static_cast<TickObject *>(client->getControlObject())->position);
  }
  Con::setFloatVariable("mvForwardAction", 0.0f);
  callMethod(client, {"stopRecording"});
  // The live connection has to go first: the playing one is expected to take its place as the
  // connection to the server.
  client->deleteObject();
  player->deleteObject();
  ASSERT_EQ(GameConnection::getConnectionToServer(), nullptr);

  GameConnection *player2 = new GameConnection;
  ASSERT_TRUE(player2->registerObject());
  Sim::getRootGroup()->addObject(player2);
  SimObjectPtr<GameConnection> playing(player2);
  ASSERT_EQ(callMethod(player2, {"playDemo", kFile}), "1");
  EXPECT_EQ(GameConnection::getConnectionToServer(), player2);
  EXPECT_EQ(player2->getMoveCount(), queued);
  EXPECT_STREQ(player2->getDataField(StringTable->insert("demoScore"), nullptr), "42");
  EXPECT_STREQ(player2->getDataField(StringTable->insert("demolevel"), nullptr), "3");
  EXPECT_STREQ(player2->getDataField(StringTable->insert("score"), nullptr), "");
  ASSERT_NE(player2->getControlObject(), nullptr);

  std::vector<Point3F> played;
  for (U32 i = 0; i < 400 && playing; ++i) {
    frame(32);
    // The frame just run may have ended playback and deleted the connection, so the pointer is
    // tested again.
    if (playing && playing->getControlObject())
      played.push_back(static_cast<TickObject *>(playing->getControlObject())->position);
  }
  EXPECT_FALSE(playing);
  // Lets a completion call posted for the current time run before the counter is read.
  Sim::advanceToTime(Sim::getCurrentTime() + 1);
  EXPECT_EQ(Con::getIntVariable("demoDone"), 1);
  ASSERT_FALSE(played.empty());
  // Only the final positions are compared, since the two lists may differ in length.
  EXPECT_FLOAT_EQ(played.back().x, live.back().x);
  EXPECT_FLOAT_EQ(played.back().y, live.back().y);
  EXPECT_GT(live.back().y, 0.0f);
}

TEST_F(DemoTest, AStartBlockAloneEndsOnTheFirstTickAndAMissingFileIsReported)
{
  GameConnection *recorder = new GameConnection;
  ASSERT_TRUE(recorder->registerObject());
  recorder->setTranslatesStrings(true);
  ASSERT_TRUE(recorder->startDemoRecord(kFile));
  recorder->recordBlock(16, 0, nullptr);   // no such type
  recorder->recordBlock(3, 4096, nullptr); // too large
  recorder->stopRecording();
  recorder->deleteObject();
  const std::vector<U8> bytes = fileBytes();
  ASSERT_GE(bytes.size(), 8u);
  // Bytes 4 to 7 hold the block size, lowest byte first: 0x2C 0x01 0 0 is 300, for a file of 308
  // bytes with the 8-byte header. Equality shows that neither rejected block left anything behind.
  const U32 size = U32(bytes[4]) | U32(bytes[5]) << 8 | U32(bytes[6]) << 16 | U32(bytes[7]) << 24;
  EXPECT_EQ(bytes[0], 12);
  EXPECT_EQ(bytes.size(), 8u + size); // nothing after the start block

  GameConnection *player = new GameConnection;
  ASSERT_TRUE(player->registerObject());
  SimObjectPtr<GameConnection> playing(player);
  ASSERT_TRUE(player->playDemo(kFile));
  frame(32);
  EXPECT_FALSE(playing);
  Sim::advanceToTime(Sim::getCurrentTime() + 1);
  EXPECT_EQ(Con::getIntVariable("demoDone"), 1);

  Lines lines;
  GameConnection *missing = new GameConnection;
  ASSERT_TRUE(missing->registerObject());
  SimObjectPtr<GameConnection> gone(missing);
  EXPECT_EQ(callMethod(missing, {"playDemo", "no/such.dem"}), "0");
  EXPECT_FALSE(gone);
  EXPECT_TRUE(lines.mentions("Unable to open demo file"));
}

// The client's paths travel in the start block: a demo of a mission with
// paths plays back with their waypoints and times (no rotations).
TEST_F(DemoTest, TheClientsPathsPlayBackWithTheDemo)
{
  const bool ownManagers = !gClientPathManager;
  if (ownManagers)
    PathManager::create();
  PathEntry entry;
  entry.positions.push_back(Point3F(1, 2, 3));
  entry.positions.push_back(Point3F(4, 5, 6));
  entry.rotations.setSize(2);
  entry.smoothingTypes.setSize(2);
  entry.msToNext.push_back(250);
  entry.msToNext.push_back(750);
  entry.totalTime = 1000;
  gClientPathManager->applyEvent(0, true, entry);
  gClientPathManager->applyEvent(1, false, entry);
  ASSERT_EQ(gClientPathManager->getPathCount(), 2u);

  GameConnection *recorder = new GameConnection;
  ASSERT_TRUE(recorder->registerObject());
  ASSERT_TRUE(recorder->startDemoRecord(kFile));
  recorder->stopRecording();
  recorder->deleteObject();
  // Emptied so that the two paths counted after playDemo must have come from the file.
  gClientPathManager->clearPaths();

  GameConnection *player = new GameConnection;
  ASSERT_TRUE(player->registerObject());
  SimObjectPtr<GameConnection> playing(player);
  ASSERT_TRUE(player->playDemo(kFile));
  ASSERT_EQ(gClientPathManager->getPathCount(), 2u);
  const PathEntry *path = gClientPathManager->getPath(1);
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->getWaypointCount(), 2u);
  EXPECT_EQ(path->positions[1], Point3F(4, 5, 6));
  EXPECT_EQ(path->msToNext[0], 250u);
  EXPECT_EQ(path->totalTime, 1000u);
  EXPECT_TRUE(path->rotations.empty());
  frame(32);
  // A demo holding just a start block can end within that frame, so the connection may already be
  // gone.
  if (playing)
    playing->deleteObject();
  gClientPathManager->clearPaths();
  if (ownManagers)
    PathManager::destroy();
}

TEST_F(DemoTest, DamagedStartBlocksAreRefused)
{
  // A start-block size far beyond the file, then a truncated block.
  for (U32 size : {0xFFFFFFF0u, 64u}) {
    std::ofstream out(kFile, std::ios::binary);
    const U8 header[8] = {12, 0, 0, 0, U8(size), U8(size >> 8), U8(size >> 16), U8(size >> 24)};
    out.write(reinterpret_cast<const char *>(header), 8);
    out.write("\x01\x02\x03", 3);
    // Closing flushes the bytes to disk before playDemo opens the file.
    out.close();
    GameConnection *player = new GameConnection;
    ASSERT_TRUE(player->registerObject());
    SimObjectPtr<GameConnection> alive(player);
    EXPECT_FALSE(player->playDemo(kFile)) << size;
    EXPECT_FALSE(alive);
  }
}

} // namespace
