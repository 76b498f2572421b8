// Weather lightning: the strike period and its lower bound, the nearest
// point and the thunder delay, the bolt and glow alphas, the settings that
// reach the clients, and a strike from the server to the ghost with its
// thunder. Also the fireball atmosphere's aim and the submerged overlay's
// grid.
#include "core/bitStream.h"
#include "game/fx/fireballAtmosphere.h"
#include "game/fx/submergedOverlay.h"
#include "game/fx/weatherLightning.h"
#include "game/gameManagers.h"
#include "gameBaseTestEnv.h"
#include "math/mRandom.h"

namespace {

// The pause hook is a plain function pointer, so the lambda put there cannot capture anything and
// reads this variable instead.
bool gPaused = false;

class WeatherLightningTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    // The flash texture sits in slot 1 and the thunder sound in slot 3, with empty slots before
    // them, so later checks can see that preload moves used entries to the front.
    eval("datablock AudioDescription(ThunderLook) { volume = 1; };"
         "datablock AudioProfile(Thunder1) { filename = \"thunder1.wav\"; description = ThunderLook; };"
         "datablock WeatherLightningData(Shower) { strikeTextures[0] = \"b.png\"; flashTextures[1] = \"f.png\";"
         " thunderSounds[3] = Thunder1; };");
  }
  // The data block is preloaded and set before registration, and so is the ghost flag, because the
  // object has to know which side it is on when it is registered. The caller deletes the result.
  WeatherLightning *make(bool client, S32 spm = 9)
  {
    WeatherLightning *l = new WeatherLightning;
    l->strikesPerMinute = spm;
    if (client)
      l->addNetFlags(NetObject::IsGhost);
    auto *data = dynamic_cast<WeatherLightningData *>(Sim::findObject("Shower"));
    char error[256] = {};
    EXPECT_TRUE(data && data->preload(true, error)) << error;
    EXPECT_TRUE(l->setDataBlock(data));
    EXPECT_TRUE(l->registerObject());
    return l;
  }
};

TEST_F(WeatherLightningTest, StrikesFollowTheRateOfAtLeastOneAMinute)
{
  // Ticks of a paused game come first: they neither strike nor count.
  struct Case {
    // A tick is 32 ms. At 9 a minute the period is 6667 ms: 208 ticks make 6656, too few, and 209
    // make 6688. Nine strikes in 1876 ticks need the leftover time carried over, since starting
    // from zero each time would take 9 x 209 = 1881. Rates of 0 and below count as 1, and 1875
    // ticks, exactly 60000 ms, are not yet enough.
    S32 perMinute;
    U32 ticks, strikes, pausedTicks;
  } cases[] = {{9, 208, 0, 0},  {9, 209, 1, 0},   {9, 1876, 9, 0},   {0, 1876, 1, 0},
               {-3, 1875, 0, 0}, {60, 1876, 60, 0}, {60, 0, 0, 1876}, {9, 208, 0, 1876}};
  EngineMain::GameManagerHooks &hooks = EngineMain::gameManagers();
  bool (*const wasPaused)() = hooks.isPaused;
  hooks.isPaused = [] { return gPaused; };
  for (const Case &c : cases) {
    WeatherLightning *l = make(false, c.perMinute);
    gPaused = true;
    for (U32 i = 0; i < c.pausedTicks; i++)
      l->processTick(nullptr);
    gPaused = false;
    for (U32 i = 0; i < c.ticks; i++)
      l->processTick(nullptr);
    EXPECT_EQ(l->getServerStrikes(), c.strikes)
        << c.perMinute << " a minute, " << c.ticks << " ticks after " << c.pausedTicks << " paused";
    l->deleteObject();
  }
  // The hook is shared by the whole process, so the former one is put back for later tests.
  hooks.isPaused = wasPaused;
}

TEST_F(WeatherLightningTest, ThunderComesFromTheNearestPointAfterDistanceOver330)
{
  EXPECT_NEAR(WeatherLightning::thunderDelay(330.0f), 1.0f, 1e-5f);
  const Point3F top(0, 0, 100), ground(0, 0, 0);
  struct Case {
    Point3F listener, nearest;
  } cases[] = {{{50, 0, 40}, {0, 0, 40}},     // beside the strike
               {{0, 30, 500}, {0, 0, 100}},   // above its top
               {{10, 0, -20}, {0, 0, 0}},     // below the ground point
               {{0, 0, 50}, {0, 0, 50}}};     // at the strike
  // The nearest point is clamped to the segment between top and ground, so a listener above or
  // below it is measured to the end, not to the endless line.
  for (const Case &c : cases)
    EXPECT_EQ(WeatherLightning::nearestPoint(top, ground, c.listener), c.nearest);

  WeatherLightning *l = make(true);
  // A height of 300 centred at z = 150 puts the box bottom at 0. The listener's nearest point is
  // then (0, 0, 100), 330 away, which makes the delay one second.
  l->setScale(Point3F(400, 400, 300));
  l->setPosition(Point3F(0, 0, 150));
  // The strike at the box centre, ground at the box bottom (nothing to hit).
  l->applyStrike(0.5f, 0.5f, Point3F(330, 0, 100));
  ASSERT_EQ(l->getStrikes().size(), 1u);
  EXPECT_EQ(l->getStrikes()[0].end, Point3F(0, 0, 0));
  ASSERT_EQ(l->getThunders().size(), 1u);
  EXPECT_NEAR(l->getThunders()[0].delay, 1.0f, 1e-4f);
  EXPECT_EQ(l->getThunders()[0].sound, 0) << "the one thunder sound, sorted first";
  // Nine steps reach 0.9 s, just short of the delay; the next one reaches 1.01 s and plays the
  // thunder, which then leaves the list.
  for (S32 i = 0; i < 9; i++)
    l->advanceTime(0.1f);
  EXPECT_EQ(l->getThundersPlayed(), 0u);
  l->advanceTime(0.11f);
  EXPECT_EQ(l->getThundersPlayed(), 1u);
  EXPECT_TRUE(l->getThunders().empty());
  // The strike lives for boltDeathAge.
  l->advanceTime(0.5f);
  // The strike's age is now 1.51 s, just past the default boltDeathAge of 1.5.
  EXPECT_TRUE(l->getStrikes().empty());
  l->deleteObject();
}

TEST_F(WeatherLightningTest, BoltGlowAndFlashFadeOverTheFlash)
{
  const F32 d = 0.35f;
  // The glow climbs to 1 at half the flash and is gone a sixth of the flash later: at 0.2 s it is
  // 1 - 0.025 / 0.0583 = 0.57. The bolt is already half bright at d / 24 and still full at 0.2 s.
  struct Case {
    F32 age, bolt, glow;
  } cases[] = {{0.0f, 0.0f, 0.0f}, {d / 3, 1.0f, 2.0f / 3}, {d / 2, 1.0f, 1.0f},
               {0.2f, 1.0f, 1.0f - (0.2f - d / 2) / (d / 6)}, {d, 0.0f, 0.0f}};
  for (const Case &c : cases) {
    EXPECT_NEAR(WeatherLightning::boltAlpha(c.age, d), c.bolt, 1e-4f) << c.age;
    EXPECT_NEAR(WeatherLightning::glowAlpha(c.age, d), c.glow, 1e-4f) << c.age;
  }
  EXPECT_NEAR(WeatherLightning::boltAlpha(d / 24, d), 0.5f, 1e-4f);
}

TEST_F(WeatherLightningTest, OnlyThePlaceReachesTheClients)
{
  WeatherLightning *server = make(false, 20);
  server->boltDeathAge = 3.0f;
  server->setPosition(Point3F(5, 6, 7));
  WeatherLightning *client = make(true);
  U8 buffer[512] = {};
  BitStream out(buffer, sizeof(buffer));
  // The mask has every bit set, so any setting the update could carry would be sent; the client's
  // rate of 9 and age of 1.5 show that these are not.
  server->packUpdate(nullptr, 0xFFFFFFFF, &out);
  BitStream in(buffer, sizeof(buffer));
  client->unpackUpdate(nullptr, &in);
  EXPECT_EQ(client->strikesPerMinute, 9) << "clients keep their defaults";
  EXPECT_FLOAT_EQ(client->boltDeathAge, 1.5f);
  EXPECT_EQ(client->getPosition(), Point3F(5, 6, 7));
  server->deleteObject();
  client->deleteObject();

  auto *data = dynamic_cast<WeatherLightningData *>(Sim::findObject("Shower"));
  // The buffer is used again from its start, which is fine because the client has already read the
  // update.
  BitStream blockOut(buffer, sizeof(buffer));
  data->packData(&blockOut);
  WeatherLightningData received;
  BitStream blockIn(buffer, sizeof(buffer));
  received.unpackData(&blockIn);
  EXPECT_STREQ(received.strikeTextureNames[0], "b.png");
  EXPECT_STREQ(received.flashTextureNames[0], "f.png") << "names sorted first by preload";
  // The sound travels as its object id, and -1 stands for no sound set.
  EXPECT_EQ(received.thunderSoundIds[0], S32(Sim::findObject("Thunder1")->getId()));
  EXPECT_EQ(received.strikeSoundId, -1);
}

TEST_F(WeatherLightningTest, AStrikeReachesTheGhost)
{
  // At one strike a minute none falls due by itself in the frames below, at most 300 x 32 ms = 9.6
  // s, so the single strike on the ghost is the one asked for.
  WeatherLightning *lightning = make(false, 1);
  lightning->setScale(Point3F(100, 100, 100));
  GameConnection *client = connectLocal();
  GameConnection::getLocalClientConnection()->activateGhosting();
  WeatherLightning *ghost = nullptr;
  // Ghosting takes some frames, so the test runs until the object appears among the connection's
  // members, with a limit so that a failure ends the test instead of hanging it.
  for (U32 i = 0; i < 200 && !ghost; ++i) {
    frame(32);
    for (SimObject *member : *client)
      if ((ghost = dynamic_cast<WeatherLightning *>(member)))
        break;
  }
  ASSERT_NE(ghost, nullptr);
  lightning->strikeRandomPoint();
  for (U32 i = 0; i < 100 && ghost->getStrikes().empty(); ++i)
    frame(32);
  ASSERT_EQ(ghost->getStrikes().size(), 1u);
  // The box is 100 high round the origin, so a strike starts at its top, z = 50.
  EXPECT_FLOAT_EQ(ghost->getStrikes()[0].start.z, 50.0f);
  client->deleteObject();
  lightning->deleteObject();
}

TEST(FireballAtmosphere, StraightDownLandsOnTheRingRoundTheCamera)
{
  FireballAtmosphere atmosphere;
  atmosphere.dropDir.set(0, 0, -1);
  atmosphere.minDropAngle = atmosphere.maxDropAngle = 0.0f;
  atmosphere.dropRadius = 100.0f;
  atmosphere.dropHeight = 500.0f;
  const Point3F camera(30, 40, 12);
  // The start point is random, hence the repeats. The height is taken as given, 500 and not 500
  // above the camera's 12, while the distance across is measured from the camera and lies between
  // 10 and 100.
  for (S32 i = 0; i < 50; i++) {
    Point3F start, velocity;
    ASSERT_TRUE(atmosphere.aimFireball(camera, start, velocity));
    EXPECT_NEAR(velocity.z, -20.0f, 1e-3f);
    EXPECT_NEAR(start.z, 500.0f, 1e-2f);
    const F32 r = Point3F(start.x - camera.x, start.y - camera.y, 0).len();
    EXPECT_GE(r, 10.0f - 1e-3f);
    EXPECT_LE(r, 100.0f + 1e-3f);
  }
  // A flight with no vertical speed is not dropped.
  atmosphere.dropDir.set(1, 0, 0);
  Point3F start, velocity;
  EXPECT_FALSE(atmosphere.aimFireball(camera, start, velocity));
}

TEST(SubmergedOverlay, TheGridFollowsTheViewportAndTheClock)
{
  // The scale is the whole part of width / height, with 50 columns for each step: 2560 / 1080
  // gives 2 and 100. A screen taller than wide gives 0 and so no columns.
  struct Case {
    S32 width, height;
    F32 uScale;
    S32 columns;
  } cases[] = {{1280, 1024, 1, 50}, {2560, 1080, 2, 100}, {800, 600, 1, 50}, {600, 800, 0, 0}};
  for (const Case &c : cases) {
    const SubmergedOverlay::State s = SubmergedOverlay::makeState(c.width, c.height, 1000);
    EXPECT_FLOAT_EQ(s.uScale, c.uScale) << c.width;
    EXPECT_EQ(s.columns, c.columns) << c.width;
    EXPECT_EQ(s.rows, 50);
    EXPECT_FLOAT_EQ(s.phase, 2.0f);
    EXPECT_FLOAT_EQ(s.drift, 0.025f);
  }
  // Row 0 of a 1 x 1 grid: corners of the screen, rippled coordinates.
  SubmergedOverlay::State s = SubmergedOverlay::makeState(1280, 1024, 0);
  // Each corner takes four floats, two texture coordinates and then x and y. One column has two
  // edges of two corners each, so 4 x 4 = 16.
  F32 v[16];
  SubmergedOverlay::rowVertices(s, 0, 1, 1, v);
  EXPECT_FLOAT_EQ(v[2], -1.0f);
  EXPECT_FLOAT_EQ(v[3], -1.0f);
  EXPECT_FLOAT_EQ(v[6], -1.0f);
  EXPECT_FLOAT_EQ(v[7], 1.0f);
  EXPECT_FLOAT_EQ(v[10], 1.0f);
  EXPECT_NEAR(v[0], 0.0f, 1e-6f);
  // The ripple is added to the plain coordinate 1; its sine is taken at two full turns, so it
  // comes to about zero here.
  EXPECT_NEAR(v[8], 1.0f + 0.02f * std::sin(2.0f * 6.2831853f), 1e-5f);
}

} // namespace
