// Rain and snow: the data block's and the object's wire forms, the drop count
// under density and storms, and the drops' fall, wrap and splashes.
#include <cmath>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "game/fx/precipitation.h"
#include "gameBaseTestEnv.h"
#include "platform/platform.h"

namespace {

// Fixture that builds Precipitation objects on the block Rain without a server or a connection.
// makeClient and makeServer differ only in the ghost flag, and the tests drive time themselves by
// passing it to simulate and advanceStorm. Objects come back registered, and the tests end them
// with deleteObject.
class PrecipitationTest : public GameSimTest {
protected:
  void SetUp() override
  {
    GameSimTest::SetUp();
    // The density is a global console variable that scales the drop counts and that one test
    // changes, so it is set again before each test.
    Con::setFloatVariable("$pref::precipitationDensity", 1.0f);
    eval("datablock PrecipitationData(Rain) { dropTexture = \"drop.png\"; splashTexture = \"splash.png\";"
         " dropSize = 0.3; splashSize = 0.7; splashMS = 250; useTrueBillboards = false; };");
  }

  // A client-side object (a ghost) on the Rain data block.
  Precipitation *makeClient(const char *fields = "")
  {
    Precipitation *p = makeObject(fields);
    // The flag is set before registerObject, so the object already counts as a client one while it
    // is being added.
    p->addNetFlags(NetObject::IsGhost);
    EXPECT_TRUE(p->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject("Rain"))));
    EXPECT_TRUE(p->registerObject());
    return p;
  }
  Precipitation *makeServer(const char *fields = "")
  {
    Precipitation *p = makeObject(fields);
    EXPECT_TRUE(p->setDataBlock(dynamic_cast<GameBaseData *>(Sim::findObject("Rain"))));
    EXPECT_TRUE(p->registerObject());
    return p;
  }

private:
  // Returns an object that is not yet registered; the two makers above set its block and register
  // it, after the fields are in place.
  Precipitation *makeObject(const char *fields)
  {
    Precipitation *p = new Precipitation;
    // Fields go through the console as a mission file would set them.
    std::string script = fields;
    for (size_t start = 0; start < script.size();) {
      size_t eq = script.find('=', start), end = script.find(';', start);
      // A piece without "=" or ";" ends the parsing, so the last field needs its semicolon too or
      // it is left out.
      if (eq == std::string::npos || end == std::string::npos)
        break;
      // A string of nothing but spaces comes out empty: the first erase removes it all, and the
      // second then starts at npos + 1, which is 0.
      auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(' '));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
      };
      p->setDataField(StringTable->insert(trim(script.substr(start, eq - start)).c_str()), nullptr,
                      trim(script.substr(eq + 1, end - eq - 1)).c_str());
      start = end + 1;
    }
    return p;
  }
};

TEST_F(PrecipitationTest, TheDataBlockComesBackFromItsWireForm)
{
  auto *sent = dynamic_cast<PrecipitationData *>(Sim::findObject("Rain"));
  ASSERT_TRUE(sent);
  U8 buffer[512] = {};
  BitStream out(buffer, sizeof(buffer));
  sent->packData(&out);
  ASSERT_FALSE(out.getErrorFlag());

  // Never registered, so it can live on the stack. It starts from the constructor's defaults, and
  // Rain's sizes and times have to come from the stream.
  PrecipitationData received;
  BitStream in(buffer, sizeof(buffer));
  received.unpackData(&in);
  EXPECT_FALSE(in.getErrorFlag());
  // Rain names no sound, so the id arrives as 0.
  EXPECT_EQ(received.soundProfileId, 0);
  EXPECT_STREQ(received.dropTexture, sent->dropTexture);
  EXPECT_STREQ(received.splashTexture, sent->splashTexture);
  EXPECT_FLOAT_EQ(received.dropSize, 0.3f);
  EXPECT_FLOAT_EQ(received.splashSize, 0.7f);
  EXPECT_EQ(received.splashMS, 250);
  EXPECT_FALSE(received.useTrueBillboards);
}

TEST_F(PrecipitationTest, DropCountsFollowDensityAndPercentage)
{
  // The expected count is numDrops * density * percentage, as in 5000 * 0.5 * 1 = 2500 or 5000 * 1
  // * 0.25 = 1250. A negative numDrops gives an empty list, not a huge unsigned count.
  struct Case {
    F32 density;
    const char *fields;
    F32 percentage;
    U32 drops;
  } cases[] = {
      {1.0f, "numDrops = 5000;", 1.0f, 5000}, {0.5f, "numDrops = 5000;", 1.0f, 2500},
      {1.0f, "numDrops = 5000;", 0.25f, 1250}, {1.0f, "numDrops = 5000;", 0.0f, 0},
      {1.0f, "numDrops = 1000;", 7.0f, 1000},                   // the percentage is held to 1
      {1.0f, "numDrops = 1000;", -2.0f, 0},                     // and to 0
      {1.0f, "numDrops = 900000000;", 1.0f, U32(Precipitation::MaxDrops)}, // the count is capped
      {1.0f, "numDrops = -5;", 1.0f, 0},
  };
  for (const Case &c : cases) {
    Con::setFloatVariable("$pref::precipitationDensity", c.density);
    Precipitation *p = makeClient(c.fields);
    // No tick runs between this call and the check, so the list has to be resized by setPercentage
    // itself.
    p->setPercentage(c.percentage);
    EXPECT_EQ(p->getDrops().size(), c.drops) << c.fields << " at " << c.percentage;
    p->deleteObject();
  }
}

TEST_F(PrecipitationTest, AStormMovesThePercentageOverItsTime)
{
  Precipitation *p = makeClient("numDrops = 5000;");
  // advanceStorm takes absolute times, so the steps below are added to the clock as read just
  // before the storm begins.
  const U32 start = Platform::getVirtualMilliseconds();
  p->modifyStorm(0.0f, 10000);
  ASSERT_TRUE(p->isStormActive());
  // The share runs in a straight line from 1 to 0 over 10000 ms: at 2500 it is 1 - 0.25 = 0.75, or
  // 3750 drops. The storm is over at exactly 10000, and later calls leave the share alone. Counts
  // may be one off, as they come from a rounded float.
  struct Step {
    U32 at;
    F32 percentage;
    U32 drops;
    bool active;
  } steps[] = {{0, 1.0f, 5000, true},     {2500, 0.75f, 3750, true}, {5000, 0.5f, 2500, true},
               {9000, 0.1f, 500, true},   {10000, 0.0f, 0, false},   {12000, 0.0f, 0, false}};
  for (const Step &s : steps) {
    p->advanceStorm(start + s.at);
    EXPECT_NEAR(p->getPercentage(), s.percentage, 1e-5f) << "at " << s.at;
    EXPECT_NEAR(F32(p->getDrops().size()), F32(s.drops), 1.0f) << "at " << s.at;
    EXPECT_EQ(p->isStormActive(), s.active) << "at " << s.at;
  }
  // The end share is clamped like any other.
  p->modifyStorm(3.0f, 0);
  // A storm of no duration ends at its first advance, so it must not divide by its length.
  p->advanceStorm(start);
  EXPECT_FLOAT_EQ(p->getPercentage(), 1.0f);
  p->deleteObject();
}

TEST_F(PrecipitationTest, AHeldStormGoesOnFromWhereItStood)
{
  Precipitation *p = makeClient("numDrops = 5000;");
  const U32 start = Platform::getVirtualMilliseconds();
  p->modifyStorm(0.0f, 10000);
  // Two of the ten seconds have passed, so the share stands at 1 - 0.2 = 0.8 when the hold begins.
  p->advanceStorm(start + 2000);
  // Held from 2 s to 7 s (a paused game), in uneven steps.
  for (U32 at : {2000u, 3500u, 6000u, 7000u})
    p->holdStorm(start + at);
  // The uneven holds add up to 0 + 1500 + 2500 + 1000 = 5000 ms, none of which may move the share.
  EXPECT_NEAR(p->getPercentage(), 0.8f, 1e-5f);
  // Eight seconds on the clock less five held is three seconds of storm, hence 0.7. The end moves
  // in the same way from 10000 to 15000.
  p->advanceStorm(start + 8000);
  EXPECT_NEAR(p->getPercentage(), 0.7f, 1e-5f);
  // Its end comes the 5 s held later.
  p->advanceStorm(start + 14999);
  EXPECT_TRUE(p->isStormActive());
  p->advanceStorm(start + 15000);
  EXPECT_FALSE(p->isStormActive());
  p->deleteObject();
}

TEST_F(PrecipitationTest, BoxesOfNoSizeAreRefused)
{
  Lines lines;
  Precipitation *p = makeClient("numDrops = 10; boxWidth = 0; boxHeight = -3; doCollision = false;");
  // A size of zero or below is replaced by the default, 200 wide and 100 high. Wrapping moves a
  // drop by the size of the box, so without a positive size it could never bring one back inside.
  EXPECT_FLOAT_EQ(p->boxWidth, 200.0f);
  EXPECT_FLOAT_EQ(p->boxHeight, 100.0f);
  EXPECT_TRUE(lines.contains("Precipitation(): boxWidth must be positive"));
  // Ticks end and keep the drops inside the box.
  p->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f, Point3F(0, 0, 0), 0);
  // The camera is at height 0 and the box 100 high, so the drops belong within 50 above and below
  // it.
  for (const Precipitation::Drop *d : p->getDrops()) {
    EXPECT_GE(d->position.z, -50.0f);
    EXPECT_LE(d->position.z, 50.0f);
  }
  p->deleteObject();
}

TEST_F(PrecipitationTest, DropsLeavingTheBoxWrapOrAreReborn)
{
  Precipitation *p = makeClient("numDrops = 1; doCollision = false; minSpeed = 2; maxSpeed = 2;");
  // The one drop is reused throughout: wrapping and rebirth change it in place, so the pointer
  // stays good from case to case.
  Precipitation::Drop *d = p->getDrops()[0];
  // Camera at the origin looking along y: the box is x -100..100,
  // y -50..150, z -50..50.
  struct Case {
    Point3F from;
    Point3F expect; // z of -999 stands for "reborn inside the box"
  } cases[] = {
      {{-130, 0, 10}, {70, 0, 8}},  {{130, 0, 10}, {-70, 0, 8}},    {{0, -60, 10}, {0, 140, 8}},
      {{0, 160, 10}, {0, -40, 8}},  {{0, 0, 60}, {0, 0, -42}},      {{0, 0, -49}, {0, 0, -999}},
  };
  // A tick lowers the drop by its velocity of 2, and a side it has crossed moves it by the box
  // size: x -130 + 200 = 70, y 160 - 200 = -40. From z 60 it falls to 58, above the top, and goes
  // to 58 - 100 = -42. From -49 it falls to -51, below the floor, and is reborn.
  for (const Case &c : cases) {
    d->position = c.from;
    d->velocity = 2.0f;
    p->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f, Point3F(0, 0, 0), 0);
    if (c.expect.z == -999.0f) {
      // The place of a reborn drop is random, so only its range is checked.
      EXPECT_GE(d->position.z, -50.0f);
      EXPECT_LT(d->position.z, 50.0f);
      EXPECT_GE(d->velocity, 2.0f);
    } else {
      EXPECT_NEAR(d->position.x, c.expect.x, 1e-3f);
      EXPECT_NEAR(d->position.y, c.expect.y, 1e-3f);
      EXPECT_NEAR(d->position.z, c.expect.z, 1e-3f);
    }
    // Without collision a drop never stops.
    EXPECT_TRUE(d->falling);
    // A height of -1000 lies far below the box and stands for "nothing hit", so the drop never
    // reaches it.
    EXPECT_FLOAT_EQ(d->hitPosition.z, -1000.0f);
  }
  EXPECT_TRUE(p->getSplashes().empty());
  p->deleteObject();
}

TEST_F(PrecipitationTest, ADropStopsAtItsHitAndSplashesThroughFourFrames)
{
  // Collision is off, so no ray cast replaces the hit position that the test sets by hand.
  Precipitation *p = makeClient("numDrops = 1; doCollision = false;");
  // Splashes are made only with a splash texture, and this flag stands in for one without loading
  // an image.
  p->setSplashTextureLoaded(true);
  Precipitation::Drop *d = p->getDrops()[0];
  d->position.set(0, 10, 0);
  d->hitPosition.set(0, 10, -1);
  d->falling = true;
  d->velocity = 1.5f;
  // One step of 1.5 takes the drop from 0 to -1.5, past its hit at -1, so it stops and its splash
  // begins at time 1000.
  p->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f, Point3F(0, 0, 0), 1000);
  EXPECT_FALSE(d->falling);
  EXPECT_FALSE(d->valid);
  EXPECT_FLOAT_EQ(d->position.z, 0.0f); // the step is undone
  ASSERT_EQ(p->getSplashes().size(), 1u);
  // 250 ms over four frames is 62.5 ms a frame. At 62 ms the splash is still in frame 0, at 63 in
  // frame 1, and at 188 (just past 187.5) in frame 3, which lasts to 249.
  const struct {
    U32 at;
    S32 frame;
  } frames[] = {{62, 0}, {63, 1}, {125, 2}, {188, 3}, {249, 3}};
  for (const auto &f : frames) {
    p->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f, Point3F(0, 0, 0), 1000 + f.at);
    ASSERT_EQ(p->getSplashes().size(), 1u) << f.at;
    EXPECT_EQ(d->splashFrame, f.frame) << f.at;
  }
  // At exactly 250 ms the splash is over and the drop leaves the list; frame 4 is never reached.
  p->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f, Point3F(0, 0, 0), 1250);
  EXPECT_TRUE(p->getSplashes().empty());
  // A shrinking list takes its drops out of the splash list too.
  d->position.set(0, 10, 0);
  d->hitPosition.set(0, 10, -1);
  d->falling = true;
  p->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f, Point3F(0, 0, 0), 2000);
  ASSERT_EQ(p->getSplashes().size(), 1u);
  // A share of 0 empties the drop list. The splash list must let go of the drop in the same step,
  // and d is not to be used after this.
  p->setPercentage(0.0f);
  EXPECT_TRUE(p->getSplashes().empty());
  p->deleteObject();
}

TEST_F(PrecipitationTest, UpdatesCarryTheSettingsAndStormsOnlyAlone)
{
  Precipitation *server = makeServer("numDrops = 400; boxWidth = 80; boxHeight = 40; useTurbulence = true;");
  Precipitation *client = makeClient("numDrops = 10;");
  server->setPercentage(0.5f);
  server->modifyStorm(0.25f, 3000);

  U8 buffer[1024] = {};
  BitStream out(buffer, sizeof(buffer));
  // A mask with all bits set is what a newly joined client gets, so this packet has to carry the
  // full state.
  server->packUpdate(nullptr, 0xFFFFFFFF, &out);
  BitStream in(buffer, sizeof(buffer));
  client->unpackUpdate(nullptr, &in);
  EXPECT_EQ(client->numDrops, 400);
  EXPECT_FLOAT_EQ(client->boxWidth, 80.0f);
  EXPECT_FLOAT_EQ(client->boxHeight, 40.0f);
  EXPECT_TRUE(client->useTurbulence);
  // A client that joins after the storm began gets the storm's end share.
  EXPECT_FLOAT_EQ(server->getPercentage(), 0.25f);
  EXPECT_FLOAT_EQ(client->getPercentage(), 0.25f);
  // 400 drops * 0.25. The list follows the new count and share while the update is read, without
  // waiting for a tick.
  EXPECT_EQ(client->getDrops().size(), 100u);
  EXPECT_FALSE(client->isStormActive()); // an initial update carries no storm
  // Moves the share away from the storm's end, so that the storm update below has something to
  // change.
  client->setPercentage(0.5f);

  BitStream out2(buffer, sizeof(buffer));
  server->packUpdate(nullptr, Precipitation::StormMask, &out2);
  BitStream in2(buffer, sizeof(buffer));
  client->unpackUpdate(nullptr, &in2);
  EXPECT_TRUE(client->isStormActive());
  // The whole 3000 ms of the storm, so the share must have arrived at 0.25.
  client->advanceStorm(Platform::getVirtualMilliseconds() + 3000);
  EXPECT_FLOAT_EQ(client->getPercentage(), 0.25f);
  EXPECT_EQ(client->getDrops().size(), 100u);

  // A peer's drop count and box are bounded before they are used.
  server->numDrops = 2000000000;
  BitStream out3(buffer, sizeof(buffer));
  server->packUpdate(nullptr, Precipitation::DataMask, &out3);
  server->numDrops = 400;
  BitStream in3(buffer, sizeof(buffer));
  client->unpackUpdate(nullptr, &in3);
  // The two thousand million sent is cut to MaxDrops while reading, before a list of that size
  // could be made.
  EXPECT_EQ(client->numDrops, Precipitation::MaxDrops);
  server->deleteObject();
  client->deleteObject();
}

// A peer's percentages that are not numbers or infinite are bounded on read,
// both the share itself and a storm's end share.
TEST_F(PrecipitationTest, NonFinitePercentagesFromAPeerAreBounded)
{
  Precipitation *server = makeServer("numDrops = 100;");
  Precipitation *client = makeClient("numDrops = 100;");
  struct Case {
    F32 sent;
    F32 read;
  };
  // A number that is not one compares false with everything, so a plain pair of comparisons could
  // let it through; it has to come out as 0. The infinities go to the nearer end of 0 to 1.
  const Case cases[] = {{NAN, 0.0f}, {INFINITY, 1.0f}, {-INFINITY, 0.0f}, {1e30f, 1.0f}};
  U8 buffer[256];
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sent);
    for (bool storm : {false, true}) {
      BitStream out(buffer, sizeof(buffer));
      // Calls the base class's part alone and writes the rest by hand, so the bad value goes out
      // unbounded and the reader is what gets tested. The flags have to follow the order
      // unpackUpdate reads: settings, share, storm.
      server->GameBase::packUpdate(nullptr, storm ? U32(Precipitation::StormMask) : U32(Precipitation::PercentageMask),
                                   &out);
      out.writeFlag(false); // no settings
      // writeFlag returns the flag it wrote, so a value follows only a flag that is set. A storm
      // carries its duration after the end share.
      if (out.writeFlag(!storm))
        out.write(c.sent);
      if (out.writeFlag(storm)) {
        out.write(c.sent);
        out.write(S32(1000));
      }
      BitStream in(buffer, sizeof(buffer));
      client->unpackUpdate(nullptr, &in);
      // The end share shows up only when the storm is over, so its full 1000 ms are run first.
      if (storm)
        client->advanceStorm(Platform::getVirtualMilliseconds() + 1000);
      EXPECT_EQ(client->getPercentage(), c.read) << (storm ? "storm" : "share");
      EXPECT_EQ(client->getDrops().size(), U32(100 * c.read));
    }
  }
  server->deleteObject();
  client->deleteObject();
}

// The data block deleted while it rains: the rain goes on with defaults.
TEST_F(PrecipitationTest, RainOutlivesItsDeletedDataBlock)
{
  Precipitation *client = makeClient("numDrops = 50;");
  // The object is told of the deletion and drops its pointer, as the null check below shows. The
  // ticks after it must therefore work without a block.
  Sim::findObject("Rain")->deleteObject();
  for (U32 i = 0; i < 10; i++)
    client->simulate(Point3F(0, 0, 0), Point3F(0, 1, 0), 90.0f, Point3F(0, 0, 0),
                     Platform::getVirtualMilliseconds() + 32 * i);
  EXPECT_EQ(client->getDataBlock(), nullptr);
  EXPECT_EQ(client->getDrops().size(), 50u);
  client->deleteObject();
}

} // namespace
