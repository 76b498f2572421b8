// The audio data blocks: the checks of onAdd and the wire forms between a
// server block and its client copy.
#include <gtest/gtest.h>

#include "audio/audioDataBlock.h"
#include "audioTestUtil.h"
#include "core/bitStream.h"
#include "core/stringTable.h"

namespace {
// Blocks are declared through the script, as game data would be, and sent to a second object
// through a bit stream in memory, without a connection.
struct AudioDataBlockTest : AudioTest {
  template <class T> T *declare(const char *name, const std::string &fields)
  {
    // Evaluates text such as datablock AudioProfile(Prof) {...}; and looks the block up by name.
    // The result is null when no object of that name exists or it has another class, so callers
    // assert on it before use.
    Con::evaluate(("datablock " + std::string(T::getStaticClassRep()->getClassName()) + "(" + name + ") {" + fields +
                   "};")
                      .c_str());
    return dynamic_cast<T *>(Sim::findObject(name));
  }
  // The block as the client receives it.
  template <class T> void transmit(T &server, T &client)
  {
    // Both streams start at the front of the same buffer, so unpackData has to read the fields in
    // the order and widths packData wrote them.
    U8 buffer[2048] = {};
    BitStream out(buffer, sizeof(buffer));
    server.packData(&out);
    BitStream in(buffer, sizeof(buffer));
    client.unpackData(&in);
  }
};
} // namespace

TEST_F(AudioDataBlockTest, DescriptionChecksOnAdd)
{
  // Each row sets some fields and names one to read back after onAdd. Types 40 and -3 become 0
  // while 31 stays. A maxDistance equal to the reference distance is raised from 5 to 5.01, but
  // only with is3D set. Rows with the same fields check both halves of a pair: an inside angle of
  // 400 is cut to 360, and the outside angle of 100 is lifted to match it.
  struct Case {
    const char *fields;
    const char *field;
    const char *expected;
  } cases[] = {
      {"type = 40;", "type", "0"},
      {"type = -3;", "type", "0"},
      {"type = 31;", "type", "31"},
      {"volume = 3;", "volume", "1"},
      {"is3D = 1; maxDistance = 5; referenceDistance = 5;", "maxDistance", "5.01"},
      {"is3D = 0; maxDistance = 5; referenceDistance = 5;", "maxDistance", "5"},
      {"is3D = 1; coneInsideAngle = 400; coneOutsideAngle = 100;", "coneInsideAngle", "360"},
      {"is3D = 1; coneInsideAngle = 400; coneOutsideAngle = 100;", "coneOutsideAngle", "360"},
      {"minLoopGap = 500; maxLoopGap = 200;", "maxLoopGap", "500"},
      {"minLoopGap = 500; maxLoopGap = 200;", "minLoopGap", "500"},
      {"minLoopGap = -20;", "minLoopGap", "0"},
      {"loopCount = -7;", "loopCount", "-1"},
      {"is3D = 1; coneVector = \"0 0 5\";", "coneVector", "0 0 1"},
  };
  int n = 0;
  for (const Case &c : cases) {
    // A name for each row, Desc0, Desc1 and so on, so that the lookup cannot return an earlier
    // row's block.
    const std::string name = "Desc" + std::to_string(n++);
    AudioDescription *d = declare<AudioDescription>(name.c_str(), c.fields);
    ASSERT_NE(d, nullptr) << c.fields;
    // Fields are read back as text, so the expected values are compared in their printed form,
    // such as 5.01.
    EXPECT_STREQ(d->getDataField(StringTable->insert(c.field), nullptr), c.expected) << c.fields;
  }
}

TEST_F(AudioDataBlockTest, DescriptionTravelsWithEveryChannelType)
{
  AudioDescription *server =
      declare<AudioDescription>("Sent", "volume = 0.5; isLooping = 1; loopCount = 3; minLoopGap = 10; maxLoopGap = 20;"
                                        "type = 9; referenceDistance = 7; maxDistance = 50;");
  ASSERT_NE(server, nullptr);
  // Not declared by script, so whatever unpackData leaves alone still has the constructor's
  // default.
  AudioDescription client;
  transmit(*server, client);
  const AudioDescriptionValues &v = client.getValues();
  EXPECT_EQ(v.type, 9);
  // The volume may come back rounded, by at most 1/63 or about 0.016; the integers must match
  // exactly.
  EXPECT_NEAR(v.volume, 0.5f, 1.0f / 63);
  EXPECT_TRUE(v.isLooping);
  EXPECT_EQ(v.loopCount, 3);
  EXPECT_EQ(v.maxLoopGap, 20);
  // Not 3-D: the distances are not sent and keep their defaults.
  EXPECT_FLOAT_EQ(v.referenceDistance, 1.0f);
  EXPECT_FLOAT_EQ(v.maxDistance, 100.0f);

  // The counterpart with is3D set: now the distances and cone angles must arrive. Type 31 fills
  // five bits, so a narrower field on the wire would lose part of it.
  AudioDescription *flat3D = declare<AudioDescription>(
      "Sent3D", "is3D = 1; referenceDistance = 7; maxDistance = 50; coneInsideAngle = 90; coneOutsideAngle = 180;"
                "coneOutsideVolume = 0.5; type = 31;");
  AudioDescription client3D;
  transmit(*flat3D, client3D);
  EXPECT_FLOAT_EQ(client3D.getValues().referenceDistance, 7.0f);
  EXPECT_FLOAT_EQ(client3D.getValues().maxDistance, 50.0f);
  EXPECT_EQ(client3D.getValues().coneInsideAngle, 90);
  EXPECT_EQ(client3D.getValues().coneOutsideAngle, 180);
  EXPECT_EQ(client3D.getValues().type, 31);
}

TEST_F(AudioDataBlockTest, ProfileTravelsAsIdsAndName)
{
  AudioDescription *d = declare<AudioDescription>("ProfDesc", "volume = 1;");
  AudioSampleEnvironment *e = declare<AudioSampleEnvironment>("ProfEnv", "direct = -500; occlusion = 0.5;");
  AudioProfile *p = declare<AudioProfile>("Prof", "filename = \"audiotest_x/a.wav\"; description = ProfDesc; "
                                                  "environment = ProfEnv;");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getDescription(), d);
  AudioProfile client;
  transmit(*p, client);
  EXPECT_STREQ(client.getFilename(), "audiotest_x/a.wav");
  EXPECT_TRUE(client.mPreload);
  // Registering runs onAdd, which is where the received ids turn into pointers; the getters are
  // checked only after it.
  ASSERT_TRUE(client.registerObject());
  EXPECT_EQ(client.getDescription(), d); // resolved from the id in onAdd
  EXPECT_EQ(client.getSampleEnvironment(), e);
  // The client is a local object, so it leaves the registry before it goes out of scope.
  client.unregisterObject();

  AudioSampleEnvironment clientEnv;
  transmit(*e, clientEnv);
  EXPECT_EQ(clientEnv.mDirect, -500);
  // Occlusion may be off by 1/511, about 0.002, whereas direct has to be exact.
  EXPECT_NEAR(clientEnv.mOcclusion, 0.5f, 1.0f / 511);

  AudioEnvironment *room = declare<AudioEnvironment>("Room", "useRoom = 0; decayTime = 10; airAbsorption = -50; "
                                                             "roomHF = -1000;");
  AudioEnvironment clientRoom;
  transmit(*room, clientRoom);
  // The values below must arrive even though useRoom is off. The decay time may differ by about
  // 0.078 and the air absorption by about 0.098; roomHF is exact.
  EXPECT_FALSE(clientRoom.mUseRoom);
  EXPECT_NEAR(clientRoom.mDecayTime, 10.0f, 19.9f / 255);
  EXPECT_NEAR(clientRoom.mAirAbsorption, -50.0f, 100.0f / 1023);
  EXPECT_EQ(clientRoom.mRoomHF, -1000);
}

// A connection in the same process unpacks each block over itself and
// preloads it: the profile finds its description and environment again.
TEST_F(AudioDataBlockTest, ProfileUnpackedOverItselfKeepsItsDescription)
{
  AudioDescription *d = declare<AudioDescription>("SelfDesc", "volume = 1; type = 2;");
  AudioSampleEnvironment *e = declare<AudioSampleEnvironment>("SelfEnv", "direct = -500;");
  AudioProfile *p = declare<AudioProfile>("SelfProf", "filename = \"audiotest_x/a.wav\"; description = SelfDesc; "
                                                      "environment = SelfEnv;");
  ASSERT_NE(p, nullptr);
  // Packing finishes before unpacking begins, so the profile is fully written out before its own
  // fields are overwritten.
  transmit(*p, *p);
  char error[256] = {};
  // Here preload, not onAdd, has to restore the pointers, as the profile is already registered.
  // The error text is printed if it fails.
  EXPECT_TRUE(p->preload(false, error)) << error;
  EXPECT_EQ(p->getDescription(), d);
  EXPECT_EQ(p->getSampleEnvironment(), e);
}

TEST_F(AudioDataBlockTest, PointerFieldsAndNetworkableDescriptions)
{
  // Drops earlier output, so the line found below must come from this declaration.
  clearLines();
  AudioProfile *p = declare<AudioProfile>("BadRef", "description = NoSuchBlock;");
  // An unknown name does not stop the profile from being created; the field stays null and a
  // message is logged.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getDescription(), nullptr);
  EXPECT_TRUE(hasLine("Object 'NoSuchBlock' is not a member of the 'AudioDescription' data block class"));

  // A data block profile may not use a description made with new.
  Con::evaluate("new AudioDescription(LocalDesc) { volume = 1; };");
  clearLines();
  Con::evaluate("datablock AudioProfile(NetProf) { description = LocalDesc; };");
  // The refused profile must not remain findable by name.
  EXPECT_EQ(Sim::findObject("NetProf"), nullptr);
  EXPECT_TRUE(hasLine("AudioProfile: data dataBlock not networkable (use datablock to create)."));
  // The same description is accepted once the profile itself is made with new.
  Con::evaluate("new AudioProfile(LocalProf) { description = LocalDesc; };");
  EXPECT_NE(Sim::findObject("LocalProf"), nullptr);
}
