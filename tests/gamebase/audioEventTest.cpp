// The game connection's sound events: the 3-D sound's wire form (signed
// orientation, position to 0.5) and which sounds the server sends at all.
#include <gtest/gtest.h>

#include "audio/audioDataBlock.h"
#include "core/bitStream.h"
#include "game/gameConnectionEvents.h"
#include "gameBaseTestEnv.h"
#include "math/mQuat.h"

namespace {

class AudioEventTest : public GameSimTest {
protected:
  // A data block profile with a description of that reach and cone.
  AudioProfile *profile(const char *name, F32 maxDistance, S32 cone)
  {
    // For "Bell" this declares BellDesc first and Bell second, since the profile refers to its
    // description by name. Both cone angles get the same value.
    eval(std::string("datablock AudioDescription(") + name + "Desc) { is3D = 1; maxDistance = " +
         std::to_string(maxDistance) + "; coneInsideAngle = " + std::to_string(cone) +
         "; coneOutsideAngle = " + std::to_string(cone) + "; };" + "datablock AudioProfile(" + name +
         ") { filename = \"none.wav\"; description = " + name + "Desc; };");
    AudioProfile *p = dynamic_cast<AudioProfile *>(Sim::findObject(name));
    EXPECT_TRUE(p) << name;
    return p;
  }
  // Writes and reads through two separate streams over one buffer, so reading starts again at the
  // first bit. The error flag catches a read that runs past the buffer. Both calls get a null
  // connection.
  static void roundTrip(Sim3DAudioEvent &sent, Sim3DAudioEvent &received)
  {
    U8 buffer[256];
    BitStream out(buffer, sizeof(buffer));
    sent.pack(nullptr, &out);
    BitStream in(buffer, sizeof(buffer));
    received.unpack(nullptr, &in);
    EXPECT_FALSE(in.getErrorFlag());
  }
};

TEST_F(AudioEventTest, ThreeDSoundsKeepTheirOrientationSignsAndPosition)
{
  AudioProfile *coned = profile("Coned", 100, 90);
  AudioProfile *round = profile("Round", 100, 0);
  struct Case {
    AudioProfile *profile;
    AngAxisF rotation;
    Point3F position;
    bool oriented;
  };
  // The first two rows carry a negative angle and a negative axis component, the signs an encoding
  // could lose; the third is no rotation at all.
  const Case cases[] = {
      {coned, AngAxisF(Point3F(0, 0, 1), -1.2f), Point3F(10.2f, -3.7f, 1.0f), true},
      {coned, AngAxisF(Point3F(1, -1, 0.5f), 2.5f), Point3F(-100, 40, -8), true},
      {coned, AngAxisF(Point3F(0, 0, 1), 0.0f), Point3F(0, 0, 0), true},
      // Without cone angles only the id and position travel.
      {round, AngAxisF(Point3F(0, 0, 1), 1.0f), Point3F(1, 2, 3), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << " " << c.rotation.angle);
    AngAxisF rotation = c.rotation;
    // The rotation needs a unit axis: (1, -1, 0.5) has length 1.5 and becomes about (0.67, -0.67,
    // 0.33).
    rotation.axis.normalize();
    MatrixF transform;
    rotation.setMatrix(transform);
    // Written after the rotation, so that setMatrix cannot overwrite the position.
    transform.setColumn(3, c.position);
    Sim3DAudioEvent sent(c.profile, &transform);
    Sim3DAudioEvent received;
    roundTrip(sent, received);
    EXPECT_EQ(received.getProfile(), c.profile);
    Point3F position;
    received.getTransform().getColumn(3, position);
    EXPECT_LE((position - c.position).len(), 0.5f);
    // The sound's forward direction after the trip.
    Point3F expected(0, 1, 0), got(0, 1, 0);
    // For the round profile the expected direction stays (0, 1, 0) although the sent transform was
    // turned by 1 radian: the receiver must end up unrotated.
    if (c.oriented)
      transform.mulV(Point3F(0, 1, 0), expected);
    received.getTransform().mulV(Point3F(0, 1, 0), got);
    EXPECT_LE((got - expected).len(), 0.05f) << got.x << " " << got.y << " " << got.z;
  }
}

TEST_F(AudioEventTest, OnlySoundsInReachOfTheControlObjectAreSent)
{
  AudioProfile *sound = profile("Bell", 100, 0);
  ShapeBaseData *data = makeDataBlock("ListenerData");
  TickObject *player = makeObject("listener", data);
  connectLocal();
  GameConnection *server = GameConnection::getLocalClientConnection();
  ASSERT_NE(server, nullptr);
  ASSERT_TRUE(server->getEventQueue().isEmpty());

  struct Case {
    bool control;
    F32 distance;
    bool sent;
  };
  // Without a control object every sound travels.
  const Case cases[] = {{false, 120, true}, {true, 120, false}, {true, 99, true}};
  // The order of the rows matters: nothing clears the control object again, so the row without one
  // has to come first.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.control << " " << c.distance);
    // An event left from the row before would make an unsent sound look sent.
    server->releaseEventQueues();
    if (c.control) {
      ASSERT_EQ(callMethod(server, {"setControlObject", "listener"}), "1");
    }
    // The profile reaches 100 units, so 120 lies outside it and 99 just inside.
    MatrixF where(true);
    where.setColumn(3, Point3F(c.distance, 0, 0));
    server->play3D(sound, &where);
    EXPECT_EQ(!server->getEventQueue().isEmpty(), c.sent);
  }
  (void)player;

  // The last row left its sound queued. An unknown profile must then return "0" and queue nothing,
  // while play2D takes no position, so reach plays no part.
  server->releaseEventQueues();
  EXPECT_EQ(callMethod(server, {"play3D", "NoSuchSound", "1 2 3"}), "0");
  EXPECT_TRUE(server->getEventQueue().isEmpty());
  EXPECT_EQ(callMethod(server, {"play2D", "Bell"}), "1");
  EXPECT_FALSE(server->getEventQueue().isEmpty());
}

} // namespace
