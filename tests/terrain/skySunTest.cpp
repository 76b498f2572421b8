// The sun over the local connection, and the sky's update form.
#include <gtest/gtest.h>

#include <cmath>

#include "core/bitStream.h"
#include "core/stringTable.h"
#include "math/mathUtils.h"
#include "terrain/sky.h"
#include "terrain/sun.h"
#include "terrainTestUtil.h"

namespace {

// Checks how sun and sky settings get from a server object to its client copy. The sun tests use a
// real local connection: the fixture joins two ends, ghosting starts on the first request for a
// ghost, and ticks carry the updates across. The sky tests need no connection, since they pack one
// sky into a bit buffer and unpack it into another with a chosen mask. The remaining cases check
// clamping, capping and counting on a single object, and a hand-written packet that must be
// refused.
class SunGhosting : public NetSimTest {
protected:
  void SetUp() override
  {
    NetSimTest::SetUp();
    mClient = makeLocalPair();
    mServer = mClient->getRemoteConnection();
    mServer->setScopeObject(make<NetObject>());
  }
  template <class T> T *ghostOf(T *object)
  {
    // Ghosting is switched on once, by the first call in a test; later calls find it running and
    // go straight to the wait.
    if (!mServer->isGhosting()) {
      mServer->activateGhosting();
      EXPECT_TRUE(tickUntil([&] { return mServer->isGhosting(); }));
    }
    T *ghost = nullptr;
    // The ghost index is asked for again on each try, because the object may not have one until
    // ghosting has picked it up. The result stays null if the wait runs out or the ghost is of
    // another type, so callers assert on it.
    tickUntil([&] { return (ghost = dynamic_cast<T *>(mClient->resolveGhost(mServer->getGhostIndex(object)))); });
    return ghost;
  }
  TestConnection *mClient = nullptr;
  NetConnection *mServer = nullptr;
};

void expectNear(const Point3F &a, const Point3F &b)
{
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(SunGhosting, TheClientShinesWithTheServersChoiceOfDirectionAndColours)
{
  Sun *sun = make<Sun>();
  Sun *ghost = ghostOf(sun);
  ASSERT_TRUE(ghost);
  // Azimuth 333, elevation 70 (the OpenGL set), pointing into the scene.
  const F32 az = 333.0f * F32(M_PI) / 180.0f, el = 70.0f * F32(M_PI) / 180.0f;
  // With these angles the direction is about (0.155, -0.305, -0.940): mostly downward, as an
  // elevation of 70 should give.
  expectNear(ghost->getDirection(), Point3F(-std::sin(az) * std::cos(el), -std::cos(az) * std::cos(el), -std::sin(el)));
  EXPECT_FLOAT_EQ(ghost->getColor().red, 0.572549f);
  EXPECT_FLOAT_EQ(ghost->getAmbient().alpha, 0.0f);
  EXPECT_TRUE(ghost->castsShadows());
  EXPECT_TRUE(ghost->affectsTerrain());

  // Red and blue lie outside 0 to 1 on purpose; the client must see them clamped to 1 and 0, with
  // green unchanged.
  sun->setDataField(StringTable->insert("openGLColor"), nullptr, "2 0.25 -1 1");
  sun->setDataField(StringTable->insert("castsShadows"), nullptr, "0");
  callMethod(sun, {"applySunChanges"});
  // Red starts at 0.572549, so reaching exactly 1 shows that the update has arrived. The checks
  // below run without another tick and need their values to have come by then.
  ASSERT_TRUE(tickUntil([&] { return ghost->getColor().red == 1.0f; }));
  EXPECT_FLOAT_EQ(ghost->getColor().green, 0.25f);
  EXPECT_FLOAT_EQ(ghost->getColor().blue, 0.0f);
  EXPECT_FALSE(ghost->castsShadows());

  ObjectSun *objectSun = make<ObjectSun>();
  ObjectSun *objectGhost = ghostOf(objectSun);
  ASSERT_TRUE(objectGhost);
  // An ObjectSun starts from other defaults than a Sun, and it leaves the terrain alone.
  EXPECT_FLOAT_EQ(objectGhost->getColor().red, 0.65098f);
  EXPECT_FLOAT_EQ(objectGhost->getAmbient().red, 0.3f);
  EXPECT_FALSE(objectGhost->affectsTerrain());
}

TEST_F(SunGhosting, AnglesAreClampedBeforeTheDirectionIsMade)
{
  struct Case {
    const char *azimuth, *elevation;
    Point3F direction;
  };
  const F32 s359 = std::sin(359.0f * F32(M_PI) / 180.0f), c359 = std::cos(359.0f * F32(M_PI) / 180.0f);
  // The inputs are chosen so that clamping and wrapping differ. Azimuth 400 would wrap to 40 and
  // give x = -0.643, but clamped to 359 it gives about 0.017. Elevation -500 would give x = 0.766,
  // but clamped to -360 it is a full turn and gives -1.
  const Case cases[] = {
      {"90", "0", Point3F(-1, 0, 0)},
      {"-10", "0", Point3F(0, -1, 0)},     // azimuth 0
      {"400", "0", Point3F(-s359, -c359, 0)}, // azimuth 359
      {"90", "-500", Point3F(-1, 0, 0)},   // elevation -360
      {"0", "90", Point3F(0, 0, -1)},
  };
  Sun *sun = make<Sun>();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.azimuth << " " << c.elevation);
    sun->setDataField(StringTable->insert("openGLAzimuth"), nullptr, c.azimuth);
    sun->setDataField(StringTable->insert("openGLElevation"), nullptr, c.elevation);
    // Must follow the field changes and come before the direction is read, since the fields hold
    // the raw angles until then.
    sun->applyDeviceSettings();
    expectNear(sun->directionFromAngles(), c.direction);
  }
}

// ---- the sky ----

class SkyUpdate : public TerrainTest {
protected:
  Sky *makeSky(const std::vector<std::pair<const char *, const char *>> &fields = {})
  {
    Sky *sky = new Sky;
    // Fields are set before registration, so whatever the sky derives while registering already
    // sees them.
    for (const auto &[name, value] : fields)
      sky->setDataField(StringTable->insert(name), nullptr, value);
    EXPECT_TRUE(sky->registerObject());
    Sim::getRootGroup()->addObject(sky);
    return sky;
  }
  // Packs the mask from one sky and unpacks it into another.
  void send(Sky *from, Sky *to, U32 mask)
  {
    U8 buffer[4096];
    BitStream out(buffer, sizeof(buffer));
    from->packUpdate(nullptr, mask, &out);
    BitStream in(buffer, sizeof(buffer));
    to->unpackUpdate(nullptr, &in);
    // The error flag would show that unpacking read past the end of the buffer.
    EXPECT_FALSE(in.getErrorFlag());
  }
};

TEST_F(SkyUpdate, TheFogVolumeCountStopsAtTheFirstUnusedVolume)
{
  struct Case {
    const char *v1, *v2, *v3;
    S32 count;
  };
  // A first number of 0 or -1 marks a volume as unused, and good volumes behind it are not
  // counted: the first two cases give 0 although volume 2 is usable.
  const Case cases[] = {
      {"0 10 20", "100 0 5", "100 0 5", 0},
      {"-1 0 0", "100 0 5", "", 0},
      {"100 0 5", "200 0 8", "", 2},
      {"100 0 5", "200 0 8", "50 1 2", 3},
  };
  for (const Case &c : cases) {
    std::vector<std::pair<const char *, const char *>> fields = {{"fogVolume1", c.v1}, {"fogVolume2", c.v2}};
    // The field is set only when the case has text for it; otherwise the third volume keeps its
    // default.
    if (*c.v3)
      fields.push_back({"fogVolume3", c.v3});
    Sky *sky = makeSky(fields);
    EXPECT_EQ(sky->getNumFogVolumes(), c.count) << c.v1;
    sky->deleteObject();
  }
}

TEST_F(SkyUpdate, TheInitialStateAndLaterChangesReachTheClientCopy)
{
  Sky *server = makeSky({{"fogColor", "0.5 0.25 1 1"},
                         {"fogVolume1", "100 0 5"},
                         {"fogVolume2", "200 3 8"},
                         {"fogStorm2", "1"},
                         {"cloudText", "cloud1"},
                         {"windVelocity", "2 3 0"},
                         {"visibleDistance", "800"}});
  Sky *client = makeSky();
  send(server, client, 0xff);
  EXPECT_EQ(client->getNumFogVolumes(), 2);
  // Field names count from 1 and the getters from 0, so index 1 is fogVolume2, and fogStorm2
  // below.
  EXPECT_FLOAT_EQ(client->getFogVolume(1).minHeight, 3.0f);
  EXPECT_TRUE(client->getStormVolume(1).storm);
  EXPECT_FLOAT_EQ(client->getFogColor().green, 0.25f);
  EXPECT_EQ(client->getFogColorBytes(), ColorI(128, 64, 255, 255));
  EXPECT_STREQ(client->getCloudText(0), "cloud1");
  EXPECT_EQ(client->getWindVelocity(), Point3F(2, 3, 0));
  EXPECT_FLOAT_EQ(client->getVisibleDistance(), 800.0f);

  callMethod(server, {"stormClouds", "0", "5"});
  send(server, client, Sky::StormCloudMask);
  EXPECT_EQ(client->getStormCloudState(), 2u);
  EXPECT_FLOAT_EQ(client->getStormCloudDuration(), 5.0f);

  // The second storm starts from the first one's target.
  callMethod(server, {"stormFog", "0.8", "4"});
  EXPECT_EQ(server->getStormFogDirection(), 1u);
  callMethod(server, {"stormFog", "0.3", "4"});
  // No time passes between the two calls, yet the second starts at 0.8: it takes over the target
  // of the first, not the level reached so far. Going from 0.8 to 0.3 also turns the direction
  // from 1 to 2.
  EXPECT_FLOAT_EQ(server->getStormFogStart(), 0.8f);
  EXPECT_EQ(server->getStormFogDirection(), 2u);
  send(server, client, Sky::StormFogMask);
  EXPECT_FLOAT_EQ(client->getStormFogTarget(), 0.3f);
  EXPECT_TRUE(client->isStormFogShown());

  EXPECT_EQ(callMethod(makeSky(), {"getWindVelocity"}), "1 0 0");
  callMethod(server, {"setWindVelocity", "0", "-4", "1"});
  send(server, client, Sky::WindMask);
  EXPECT_EQ(client->getWindVelocity(), Point3F(0, -4, 1));
  // The global wind is static, one value for the whole process and not one per sky.
  EXPECT_EQ(Sky::smGlobalWind, Point3F(0, -4, 1));
}

TEST_F(SkyUpdate, TheVisibleDistanceIsCappedWhenSent)
{
  Sky *server = makeSky({{"visibleDistance", "5000"}});
  Sky *client = makeSky();
  send(server, client, Sky::VisibilityMask);
  EXPECT_FLOAT_EQ(client->getVisibleDistance(), 2000.0f);
  // The sender reads 2000 too, so the cap changes the sky's own value and not just the number in
  // the stream.
  EXPECT_FLOAT_EQ(server->getVisibleDistance(), 2000.0f);
  EXPECT_TRUE(printed("Error: visibleDistance is capped at 2000.", ConsoleLogEntry::Error));
  EXPECT_TRUE(printed("Please see comment at the top of sky", ConsoleLogEntry::Error));
}

TEST_F(SkyUpdate, SixteenBitTexturesRoundTheFogColourBytes)
{
  Con::setBoolVariable("$pref::OpenGL::force16BitTexture", true);
  Sky *sky = makeSky({{"fogColor", "0.5 0.5 0.5 1"}});
  // The preference is on only while the sky is made. The rounded bytes survive its reset, so they
  // are worked out then and stored, and the next sky gets unrounded ones.
  Con::setBoolVariable("$pref::OpenGL::force16BitTexture", false);
  EXPECT_EQ(sky->getFogColorBytes(), ColorI(136, 136, 136, 255));
  EXPECT_EQ(makeSky()->getFogColorBytes().red, 128); // the default colour of 128 wraps to 8 bits
}

TEST_F(SkyUpdate, AFogVolumeCountAboveThreeIsAnInvalidPacket)
{
  // This packet is written by hand in the order unpackUpdate reads, so a change to the sky's
  // stream layout has to be made here as well.
  U8 buffer[256] = {};
  BitStream out(buffer, sizeof(buffer));
  out.writeFlag(false); // the scene object's part: nothing
  out.writeFlag(true);
  out.writeString("");
  out.write(0.5f), out.write(0.5f), out.write(0.5f);
  out.write(U32(400));
  Sky *client = makeSky();
  BitStream in(buffer, sizeof(buffer));
  client->unpackUpdate(nullptr, &in);
  EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
  // The refused count of 400 must not be stored, as there is room for three volumes only.
  EXPECT_EQ(client->getNumFogVolumes(), 0);
}

} // namespace
