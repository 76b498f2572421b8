// The audio script functions: the enum table, argument forms and their
// messages, channel volumes, and the data block classes seen from scripts.
#include <gtest/gtest.h>

#include "audio/audioDataBlock.h"
#include "audioTestUtil.h"
#include "core/resManager.h"

namespace {
// Opens the layer with the script function OpenALInitDriver rather than startAudio, so the tests
// start on an open device reached the way a script reaches it. The inherited TearDown closes it.
struct AudioScriptTest : AudioTest {
  void SetUp() override
  {
    // The base goes first: it makes the sim and the resource manager and empties the recorded
    // lines before the driver opens.
    AudioTest::SetUp();
    ASSERT_EQ(call({"OpenALInitDriver"}), "1");
  }
  void declare(const std::string &script) { Con::evaluate(script.c_str()); }
};
} // namespace

TEST_F(AudioScriptTest, EnumNamesAndArgumentForms)
{
  // Several rows hand a real OpenAL name to a function of another kind, such as the vector
  // AL_POSITION to alxSourcef, which must refuse it.
  struct Case {
    std::vector<std::string> call;
    std::string result; // "" for no check
    std::string line;   // "" for none
  } cases[] = {
      {{"alGetString", "al_vendor"}, "OpenAL Community", ""},
      {{"alGetString", "AL_GAIN"}, "", "alGetString: invalid enum name 'AL_GAIN'"},
      {{"alxSourcef", "1", "AL_POSITION", "1"}, "", "cAudio_alxSourcef: invalid enum name 'AL_POSITION'"},
      {{"alxSource3f", "1", "AL_POSITION", "1", "2"}, "", "cAudio_alxSource3f: wrong number of args"},
      {{"alxSource3f", "1", "AL_PITCH", "1 2 3"}, "", "cAudio_alxSource3f: invalid enum name 'AL_PITCH'"},
      {{"alxSourcei", "1", "AL_GAIN", "1"}, "", "cAudio_alxSourcei: invalid enum name 'AL_GAIN'"},
      {{"alxGetSourcef", "1", "AL_LOOPING"}, "0", "cAudio_alxGetSourcef: invalid enum name 'AL_LOOPING'"},
      {{"alxGetSource3f", "1", "AL_GAIN"}, "0 0 0", "cAudio_alxGetSource3f: invalid enum name 'AL_GAIN'"},
      {{"alxGetSourcei", "1", "AL_PITCH"}, "0", "cAudio_alxGetSourcei: invalid enum name 'AL_PITCH'"},
      {{"alxListenerf", "AL_PITCH", "1"}, "", "alxListenerf: invalid enum name 'AL_PITCH'"},
      {{"alListener3f", "AL_POSITION", "1", "2"}, "", "alListener3f: wrong number of arguments"},
      {{"alGetListeneri", "AL_GAIN"}, "0", "alGetListeneri: invalid enum name 'AL_GAIN'"},
      {{"alxGetChannelVolume", "32"}, "0", "alxGetChannelVolume: invalid channel '32'"},
      {{"alxSetChannelVolume", "32", "1"}, "0", "alxSetChannelVolume: channel '32' out of range [0, 32]"},
      {{"alxSetChannelVolume", "-1", "1"}, "0", "alxSetChannelVolume: channel '-1' out of range [0, 32]"},
      {{"alxPlay", "0"}, "0", "Unable to locate audio profile '0'"},
      {{"alxCreateSource", "NoSuchThing", "x.wav"}, "0", "Unable to locate audio profile/description 'NoSuchThing'"},
      // Unknown handles answer nothing; the result is 0.
      {{"alxGetSourcef", "12345", "AL_PITCH"}, "0", ""},
      {{"alxGetSourcei", "12345", "AL_CONE_INNER_ANGLE"}, "0", ""},
      {{"alxGetSource3f", "12345", "al_position"}, "  0.000   0.000   0.000", ""},
      {{"alxIsPlaying", "0"}, "0", ""},
      {{"alxGetStreamPosition", "0"}, "-1", ""},
      {{"alxGetStreamDuration", "777"}, "-1", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call[0] + " " + c.call[1]);
    // Emptied for each row, or a message left by an earlier row could satisfy this one's check.
    clearLines();
    const std::string result = call(c.call);
    if (!c.result.empty()) {
      EXPECT_EQ(result, c.result);
    }
    if (!c.line.empty()) {
      EXPECT_TRUE(hasLine(c.line)) << c.line;
    }
  }
}

TEST_F(AudioScriptTest, ChannelVolumesAndListener)
{
  // 7 is accepted but held to 1, as the next line reads back; 0.25 below comes back unchanged.
  EXPECT_EQ(call({"alxSetChannelVolume", "3", "7"}), "1");
  EXPECT_EQ(call({"alxGetChannelVolume", "3"}), "1");
  EXPECT_EQ(call({"alxSetChannelVolume", "3", "0.25"}), "1");
  EXPECT_EQ(call({"alxGetChannelVolume", "3"}), "0.25");
  // The vector is one string of three numbers here; the table's call with "1" and "2" as separate
  // arguments is refused for its count.
  call({"alListener3f", "AL_POSITION", "1 2 3"});
  EXPECT_EQ(call({"alGetListener3f", "al_position"}), "  1.000   2.000   3.000");
  call({"alxListenerf", "AL_GAIN_LINEAR", "0.5"});
  // 117/128 is 0.9140625, printed to six significant digits. The listener does not give back the
  // 0.5 it was set to, as a source does in ProfilesPlayFromScripts.
  EXPECT_EQ(call({"alxGetListenerf", "AL_GAIN_LINEAR"}), "0.914062"); // 117/128
}

TEST_F(AudioScriptTest, InitRegistersTheSoundExtensionsOnce)
{
  EXPECT_NE(ResourceManager->getCreateFunction("a.wav"), nullptr);
  EXPECT_NE(ResourceManager->getCreateFunction("a.ogg"), nullptr);
  // SetUp has already opened the driver, so this second call must still answer 1.
  EXPECT_EQ(call({"OpenALInitDriver"}), "1");
  call({"OpenALShutdownDriver"});
  EXPECT_EQ(call({"alxCreateSource", "1", "x.wav"}), "0");
}

TEST_F(AudioScriptTest, ProfilesPlayFromScripts)
{
  const std::string file = sound("tone440.wav");
  // Looping keeps the 0.6 s tone going, so the alxIsPlaying checks do not race against its end.
  // The volume is the gain read back below.
  declare("datablock AudioDescription(TestLoop) { volume = 0.5; isLooping = true; type = 2; };");
  declare("datablock AudioProfile(TestProfile) { filename = \"" + file + "\"; description = TestLoop; };");
  const std::string h = call({"alxPlay", "TestProfile"});
  ASSERT_NE(h, "0");
  EXPECT_EQ(call({"alxIsPlaying", h}), "1");
  EXPECT_EQ(call({"alxGetSourcef", h, "AL_GAIN_LINEAR"}), "0.5");
  call({"alxSourcef", h, "al_gain_linear", "0.25"});
  EXPECT_EQ(call({"alxGetSourcef", h, "AL_GAIN_LINEAR"}), "0.25");
  // Three separate arguments work as well as one string. The answer prints each number seven
  // columns wide with three decimals, so the leading spaces count.
  call({"alxSource3f", h, "AL_POSITION", "4", "5", "6"});
  EXPECT_EQ(call({"alxGetSource3f", h, "AL_POSITION"}), "  4.000   5.000   6.000");
  call({"alxStop", h});
  EXPECT_EQ(call({"alxIsPlaying", h}), "0");

  // With a description and a file: created, then started by handle.
  const std::string made = call({"alxCreateSource", "TestLoop", file});
  ASSERT_NE(made, "0");
  EXPECT_EQ(call({"alxIsPlaying", made}), "0");
  // Given a handle, alxPlay starts that source and returns the same handle.
  EXPECT_EQ(call({"alxPlay", made}), made);
  EXPECT_EQ(call({"alxIsPlaying", made}), "1");
  call({"alxStopAll"});
  EXPECT_EQ(call({"alxIsPlaying", made}), "0");
  // The length is in milliseconds and is asked by file name, with the sources already stopped.
  EXPECT_EQ(call({"alxGetWaveLen", file}), "600");
}
