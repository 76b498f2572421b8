// Demo recording of a connection and its playback: every received packet is
// recorded, large ones too, and a damaged or cut-short file is refused whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "netConnectionTestUtil.h"
#include "support/consoleRecorder.h"

namespace {

// What the client end processed, in order: each event's id and payload sum.
std::vector<std::string> gSeen;

} // namespace

// A guaranteed ordered event with a payload of any size.
class DemoPayloadEvent : public NetEvent {
public:
  typedef NetEvent Parent;
  DECLARE_CONOBJECT(DemoPayloadEvent);
  DemoPayloadEvent(S32 id = 0, U32 size = 0) : mId(id)
  {
    for (U32 i = 0; i < size; ++i)
      mBytes.push_back(U8(i * 7 + U32(id)));
  }
  void write(NetConnection *c, BitStream *s) override { pack(c, s); }
  void pack(NetConnection *, BitStream *s) override
  {
    s->writeInt(mId, 16);
    s->writeInt(S32(mBytes.size()), 16);
    for (U8 b : mBytes)
      s->writeInt(b, 8);
  }
  void unpack(NetConnection *, BitStream *s) override
  {
    mId = s->readInt(16);
    const S32 size = s->readInt(16);
    mBytes.clear();
    for (S32 i = 0; i < size; ++i)
      mBytes.push_back(U8(s->readInt(8)));
  }
  void process(NetConnection *) override
  {
    U32 sum = 0;
    for (U8 b : mBytes)
      sum = sum * 31 + b;
    gSeen.push_back(std::to_string(mId) + ":" + std::to_string(mBytes.size()) + ":" + std::to_string(sum));
  }

private:
  S32 mId;
  std::vector<U8> mBytes;
};
IMPLEMENT_CO_NETEVENT_V1(DemoPayloadEvent);

namespace {

class NetDemoTest : public NetSimTest {
protected:
  void SetUp() override
  {
    NetSimTest::SetUp();
    if (!ResourceManager)
      ResManager::create();
    mFolder = "netDemo" + std::to_string(getpid());
    std::filesystem::remove_all(mFolder);
    std::filesystem::create_directories(mFolder);
    mFile = mFolder + "/run.dem";
    gSeen.clear();
    mConsole.emplace();
  }
  void TearDown() override
  {
    mConsole.reset();
    NetSimTest::TearDown();
    std::filesystem::remove_all(mFolder);
  }
  // The error lines printed from SetUp on.
  std::vector<std::string> errors() const { return mConsole->atLeast(ConsoleLogEntry::Error); }
  std::optional<ConsoleRecorder> mConsole;

  // A local pair, the client recording from its first tick; the server
  // sends small events around one of 5,000 bytes in a packet of its own.
  void recordRun()
  {
    TestConnection *client = makeLocalPair();
    auto *server = static_cast<TestConnection *>(client->getRemoteConnection());
    tick(4);
    ASSERT_TRUE(client->startDemoRecord(mFile.c_str()));
    server->postNetEvent(new DemoPayloadEvent(1, 20));
    tick(3);
    server->setPacketSize(8000);
    server->postNetEvent(new DemoPayloadEvent(2, 5000));
    server->sendNow();
    server->setPacketSize(200);
    server->postNetEvent(new DemoPayloadEvent(3, 30));
    tick(6);
    client->stopRecording();
    ASSERT_EQ(gSeen.size(), 3u);
    // The seed of the demo reader's fuzz target is this recording:
    //   KV_DEMO_SEED=$PWD/tests/sim/fuzz/demo_corpus/run.dem build/tests/net/test_net --gtest_filter='NetDemoTest.ALarge*'
    if (const char *seed = std::getenv("KV_DEMO_SEED"))
      std::filesystem::copy_file(mFile, seed, std::filesystem::copy_options::overwrite_existing);
  }

  std::vector<char> fileBytes() const
  {
    std::ifstream in(mFile, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }
  void writeBytes(const std::vector<char> &bytes) const
  {
    std::ofstream out(mFile, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }

  std::string mFolder;
  std::string mFile;
};

TEST_F(NetDemoTest, ALargePacketIsRecordedAndPlaysBackToTheSameEvents)
{
  recordRun();
  const std::vector<std::string> live = gSeen;
  ASSERT_EQ(live[1].substr(0, 7), "2:5000:");

  // The large packet is in the file: pieces of type 15, then its type-0 end.
  const std::vector<char> bytes = fileBytes();
  U32 startSize = 0;
  std::memcpy(&startSize, bytes.data() + 4, 4);
  size_t at = 8 + startSize;
  U32 pieces = 0;
  while (at + 2 <= bytes.size()) {
    U16 header = 0;
    std::memcpy(&header, bytes.data() + at, 2);
    if ((header >> 12) == NetConnection::DemoPacketPieceBlock)
      pieces++;
    at += 2 + (header & 0xFFF);
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(pieces, 1u);

  gSeen.clear();
  TestConnection *player = make<TestConnection>();
  player->onConnectionEstablished(true);
  ASSERT_TRUE(player->replayDemoRecord(mFile.c_str()));
  SimObjectPtr<TestConnection> alive(player);
  for (U32 i = 0; i < 1000 && alive; ++i)
    player->playNextBlock();
  EXPECT_FALSE(alive);
  EXPECT_EQ(gSeen, live);
}

TEST_F(NetDemoTest, MissingDamagedAndCutShortFilesAreRefusedWhole)
{
  recordRun();
  const std::vector<char> whole = fileBytes();
  U32 startSize = 0;
  std::memcpy(&startSize, whole.data() + 4, 4);

  struct Case {
    const char *what;
    size_t keep;         // bytes of the file kept
    const char *message; // part of the error line
  };
  const Case cases[] = {
      {"no start block size", 6, "damaged start block"},
      {"half a start block", 8 + startSize / 2, "damaged start block"},
      {"half a block header", 8 + startSize + 1, "cut short"},
      {"the large packet's last byte missing", whole.size() - 1, "cut short"},
  };
  for (const Case &c : cases) {
    writeBytes(std::vector<char>(whole.begin(), whole.begin() + std::ptrdiff_t(c.keep)));
    mConsole->clear();
    gSeen.clear();
    TestConnection *player = make<TestConnection>();
    player->onConnectionEstablished(true);
    EXPECT_FALSE(player->replayDemoRecord(mFile.c_str())) << c.what;
    EXPECT_FALSE(player->isPlayingBack()) << c.what;
    EXPECT_TRUE(gSeen.empty()) << c.what;
    ASSERT_EQ(errors().size(), 1u) << c.what;
    EXPECT_NE(errors()[0].find(c.message), std::string::npos) << c.what << ": " << errors()[0];
    player->deleteObject();
  }

  // Ending right after the start block is whole: it plays no block.
  writeBytes(std::vector<char>(whole.begin(), whole.begin() + 8 + startSize));
  TestConnection *player = make<TestConnection>();
  player->onConnectionEstablished(true);
  ASSERT_TRUE(player->replayDemoRecord(mFile.c_str()));
  SimObjectPtr<TestConnection> alive(player);
  EXPECT_FALSE(player->playNextBlock());
  EXPECT_FALSE(alive);

  mConsole->clear();
  TestConnection *missing = make<TestConnection>();
  EXPECT_FALSE(missing->replayDemoRecord((mFolder + "/none.dem").c_str()));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("could not be opened"), std::string::npos);
  missing->deleteObject();
}

} // namespace
