// Lightning: the strike timer, bolts and branches from a seed, thunder by
// distance and the wire forms.
#include "core/bitStream.h"
#include "game/fx/lightning.h"
#include "gameBaseTestEnv.h"
#include "math/mRandom.h"

namespace {

// The three storms share one texture and differ in sound: Storm has thunder alone, Silent has no
// sound, and Crack has a strike sound without thunder, so each test picks the block that isolates
// what it counts.
class LightningTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    // The blocks refer to each other by name, so the sound description comes before the profile
    // that uses it, and the profile before the storms. Thunder1 sits in slot 2, with slots 0 and 1
    // left empty, which the wire test relies on.
    eval("datablock AudioDescription(ThunderLook) { volume = 1; };"
         "datablock AudioProfile(Thunder1) { filename = \"thunder1.wav\"; description = ThunderLook; };"
         "datablock LightningData(Storm) { strikeTextures[0] = \"bolt.png\"; thunderSounds[2] = Thunder1; };"
         "datablock LightningData(Silent) { strikeTextures[0] = \"bolt.png\"; };"
         "datablock LightningData(Crack) { strikeTextures[0] = \"bolt.png\"; strikeSound = Thunder1; };");
  }
  // The rate and the ghost flag are set before registerObject, so the storm enters the simulation
  // already as a client or server object. The caller must end it with deleteObject.
  Lightning *make(const char *block, bool client, S32 spm = 12)
  {
    Lightning *l = new Lightning;
    l->strikesPerMinute = spm;
    if (client)
      l->addNetFlags(NetObject::IsGhost);
    auto *data = dynamic_cast<LightningData *>(Sim::findObject(block));
    char error[256] = {};
    EXPECT_TRUE(data && data->preload(false, error)) << error;
    EXPECT_TRUE(l->setDataBlock(data));
    EXPECT_TRUE(l->registerObject());
    return l;
  }
  // Both generators are reset together, so a strike made straight afterwards repeats for the same
  // s. For s = 11 the direction generator gets 78.
  static void seed(S32 s)
  {
    mSeedGlobalRandom(s);
    gDirectionRandom.setSeed(s * 7 + 1);
  }
};

// A tick is 32 ms and a strike needs the elapsed time to pass the period, not just reach it. At 60
// a minute, 1875 ticks make exactly 60000 ms and give 59 strikes; one more tick gives the 60th.
// The remainder must carry over, since restarting from zero would stretch each 1000 ms period to
// 1024 ms.
TEST_F(LightningTest, TheServerStrikesOnItsPeriod)
{
  struct Case {
    S32 perMinute;
    U32 ticks;
    U32 strikes;
  } cases[] = {
      {12, 156, 0}, {12, 157, 1},     // the first after 5024 ms
      {12, 1876, 12},                  // just over a minute of ticks: 12
      {60, 1876, 60}, {60, 1875, 59},
      {0, 1875, 0}, {0, 1876, 1},      // fewer than one a minute is held to one
      {-4, 1876, 1},
  };
  for (const Case &c : cases) {
    Lightning *l = make("Storm", false, c.perMinute);
    for (U32 i = 0; i < c.ticks; i++)
      l->processTick(nullptr);
    EXPECT_EQ(l->getServerStrikes(), c.strikes) << c.perMinute << " a minute, " << c.ticks << " ticks";
    l->deleteObject();
  }
}

// Every bolt of a strike, with its branches, flattened.
void collect(const StrikeBolt &bolt, std::vector<const StrikeBolt *> &out)
{
  // The parent goes in before its branches, so index 0 is the main bolt and everything from index
  // 1 on is a branch.
  out.push_back(&bolt);
  for (const StrikeBolt &b : bolt.branches)
    collect(b, out);
}

TEST_F(LightningTest, BoltsAndBranchesFollowTheSeed)
{
  Lightning *l = make("Silent", true);
  // New strikes go to the front of the list, so index 0 is the one just made. The earlier pointers
  // stay usable because no time is advanced here and no strike expires.
  auto strikeOf = [&](S32 s) {
    seed(s);
    l->applyStrike(0.5f, 0.5f, 0.0f, nullptr);
    return l->getStrikes()[0];
  };
  const Lightning::Strike *a = strikeOf(11);
  const Lightning::Strike *b = strikeOf(11);
  const Lightning::Strike *c = strikeOf(12);
  bool anyBranches = false, differs = false;
  for (S32 i = 0; i < 3; i++) {
    const StrikeBolt &main = a->bolts[i];
    // Ten major nodes bound nine segments, and each segment has its own set of minor nodes. A
    // branch follows the same rule with three nodes and two segments.
    EXPECT_EQ(main.majorNodes.numNodes, 10u);
    ASSERT_EQ(main.minorNodes.size(), 9u);
    for (const BoltNodeSet &set : main.minorNodes)
      EXPECT_EQ(set.numNodes, 4u);
    // The bolt runs from the top of the storm box to the strike point.
    EXPECT_FLOAT_EQ(main.majorNodes.nodes[0].point.z, 150.0f);
    EXPECT_EQ(main.majorNodes.nodes[9].point, Point3F(0, 0, 0));
    EXPECT_LT(main.renderTime, 0.25f);

    std::vector<const StrikeBolt *> boltsA, boltsB, boltsC;
    collect(main, boltsA);
    collect(b->bolts[i], boltsB);
    collect(c->bolts[i], boltsC);
    // This has to stop the test on a mismatch, because the loop below indexes both lists by the
    // size of the first.
    ASSERT_EQ(boltsA.size(), boltsB.size());
    for (size_t k = 0; k < boltsA.size(); k++)
      for (U32 n = 0; n < boltsA[k]->majorNodes.numNodes; n++)
        EXPECT_EQ(boltsA[k]->majorNodes.nodes[n].point, boltsB[k]->majorNodes.nodes[n].point);
    for (size_t k = 1; k < boltsA.size(); k++) {
      anyBranches = true;
      EXPECT_EQ(boltsA[k]->majorNodes.numNodes, 3u);
      EXPECT_EQ(boltsA[k]->minorNodes.size(), 2u);
      EXPECT_FLOAT_EQ(boltsA[k]->width, 0.75f); // 2.5 x 0.3 and below, raised to 0.75
      EXPECT_TRUE(boltsA[k]->isRendered);
    }
    // Node 4 lies inside the bolt, where the seed shows; the last node is pinned to the strike
    // point and would match for any seed.
    differs = differs || boltsA.size() != boltsC.size() ||
              !(main.majorNodes.nodes[4].point == c->bolts[i].majorNodes.nodes[4].point);
  }
  // Without this the branch checks above could pass by never running.
  EXPECT_TRUE(anyBranches);
  EXPECT_TRUE(differs);
  l->deleteObject();
}

TEST_F(LightningTest, ThunderFollowsAfterTheDistanceOverTheSpeedOfSound)
{
  EXPECT_NEAR(Lightning::thunderDelay(330.0f), 1.0f, 1e-5f);
  EXPECT_NEAR(Lightning::thunderDelay(33.0f), 0.1f, 1e-6f);

  Lightning *l = make("Storm", true);
  // The strike at the box centre (0, 0); a listener 330 units away, and high
  // up, which does not count.
  const Point3F far(330.0f, 0.0f, 500.0f);
  // Only the horizontal distance counts: 330 / 330 gives 1 s. With the height included it would be
  // about 599 units and 1.8 s.
  l->applyStrike(0.5f, 0.5f, 0.0f, &far);
  ASSERT_EQ(l->getPendingThunders().size(), 1u);
  EXPECT_NEAR(l->getPendingThunders()[0], 1.0f, 1e-5f);
  // Nine steps reach 0.9 s, just short of the thunder; the tenth step brings it.
  for (S32 i = 0; i < 9; i++)
    l->advanceTime(0.1f);
  EXPECT_EQ(l->getThundersPlayed(), 0u);
  l->advanceTime(0.1f);
  EXPECT_EQ(l->getThundersPlayed(), 1u);
  EXPECT_TRUE(l->getPendingThunders().empty());
  // Within 9.9 units it is heard at once.
  const Point3F near(9.0f, 0.0f, 0.0f);
  l->applyStrike(0.5f, 0.5f, 0.0f, &near);
  EXPECT_EQ(l->getThundersPlayed(), 2u);
  // Strikes are gone after 1.6 s.
  l->advanceTime(1.7f);
  EXPECT_TRUE(l->getStrikes().empty());
  l->deleteObject();

  // Without thunder sounds nothing is ever scheduled.
  Lightning *silent = make("Silent", true);
  silent->applyStrike(0.2f, 0.2f, 0.0f, &far);
  EXPECT_TRUE(silent->getPendingThunders().empty());
  EXPECT_EQ(silent->getThundersPlayed(), 0u);
  silent->deleteObject();

  // The strike sound plays with every strike, without thunder or a camera.
  Lightning *crack = make("Crack", true);
  crack->applyStrike(0.2f, 0.2f, 0.0f, nullptr);
  crack->applyStrike(0.7f, 0.2f, 0.0f, &far);
  EXPECT_EQ(crack->getStrikeSoundsPlayed(), 2u);
  EXPECT_EQ(crack->getThundersPlayed(), 0u);
  crack->deleteObject();
}

TEST_F(LightningTest, WireFormsCarryTheStormToTheClient)
{
  auto *storm = dynamic_cast<LightningData *>(Sim::findObject("Storm"));
  U8 buffer[1024] = {};
  BitStream out(buffer, sizeof(buffer));
  storm->packData(&out);
  LightningData received;
  BitStream in(buffer, sizeof(buffer));
  received.unpackData(&in);
  EXPECT_FALSE(in.getErrorFlag());
  EXPECT_STREQ(received.strikeTextures[0], "bolt.png");
  EXPECT_EQ(received.thunderSoundIds[0], S32(Sim::findObject("Thunder1")->getId())); // sorted first by preload
  EXPECT_EQ(received.thunderSoundIds[1], -1);
  EXPECT_EQ(received.strikeSoundId, -1);

  // The rate, 30, differs from the 12 that the client is made with, so a match shows that it came
  // through the stream.
  Lightning *server = make("Storm", false, 30);
  server->strikeWidth = 4.0f;
  server->boltStartRadius = 7.0f;
  server->useFog = false;
  server->setPosition(Point3F(10, 20, 30));
  Lightning *client = make("Storm", true);
  BitStream update(buffer, sizeof(buffer));
  // The full mask marks every state as changed, so the whole storm is written, as for a ghost's
  // first update.
  server->packUpdate(nullptr, 0xFFFFFFFF, &update);
  BitStream read(buffer, sizeof(buffer));
  client->unpackUpdate(nullptr, &read);
  EXPECT_EQ(client->strikesPerMinute, 30);
  EXPECT_FLOAT_EQ(client->strikeWidth, 4.0f);
  EXPECT_FLOAT_EQ(client->boltStartRadius, 7.0f);
  EXPECT_FALSE(client->useFog);
  EXPECT_EQ(client->getPosition(), Point3F(10, 20, 30));
  EXPECT_EQ(client->getScale(), Point3F(512, 512, 300));
  server->deleteObject();
  client->deleteObject();
}

TEST_F(LightningTest, StrikesAndWarningFlashesReachTheClientsGhost)
{
  // At one strike a minute the timer stays silent for the 400 frames of 32 ms, 12.8 s, that the
  // loops can take at most, so the strikes counted are the two called for below.
  Lightning *lightning = make("Silent", false, 1);
  lightning->setPosition(Point3F(100, 200, 150));
  GameConnection *client = connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  server->activateGhosting();
  Lightning *ghost = nullptr;
  for (U32 i = 0; i < 200 && !ghost; ++i) {
    frame(32);
    // The cast leaves ghost null for every other kind of member, so the break is needed to keep
    // the match from being overwritten by the next one.
    for (SimObject *member : *client)
      if ((ghost = dynamic_cast<Lightning *>(member)))
        break;
  }
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getPosition(), Point3F(100, 200, 150));

  callMethod(lightning, {"warningFlashes"});
  for (U32 i = 0; i < 100 && ghost->getStrikes().empty(); ++i)
    frame(32);
  ASSERT_EQ(ghost->getStrikes().size(), 1u);
  // A warning flash strikes the middle of the storm.
  EXPECT_NEAR(ghost->getStrikes()[0]->x, 100.0f, 0.5f);
  EXPECT_NEAR(ghost->getStrikes()[0]->y, 200.0f, 0.5f);

  callMethod(lightning, {"strikeRandomPoint"});
  // The first strike must still be alive when the second arrives, as strikes last 1.6 s, about 50
  // frames.
  for (U32 i = 0; i < 100 && ghost->getStrikes().size() < 2; ++i)
    frame(32);
  ASSERT_EQ(ghost->getStrikes().size(), 2u);
  const Lightning::Strike *strike = ghost->getStrikes()[0];
  // The box is 512 wide around the storm's position, so a random point lies within 256 of it.
  EXPECT_GE(strike->x, 100.0f - 256.0f);
  EXPECT_LE(strike->x, 100.0f + 256.0f);
  // The bolts start at the top of the storm box.
  EXPECT_FLOAT_EQ(strike->bolts[0].majorNodes.nodes[0].point.z, 300.0f);
  client->deleteObject();
  lightning->deleteObject();
}

} // namespace
