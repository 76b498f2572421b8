// The OpenAL binding: stand-ins while nothing is bound, the real library
// bound whole, and a library missing one entry refused whole.
#include <gtest/gtest.h>

#include "audio/openal.h"
#include "audioTestUtil.h"

using namespace OpenAL;

namespace {
struct OpenALBindingTest : AudioTest {
  void TearDown() override
  {
    setOpenALLibraryName(nullptr);
    unloadOpenALLibrary();
    AudioTest::TearDown();
  }
};

void expectStandIns()
{
  EXPECT_FALSE(isOpenALLoaded());
  EXPECT_EQ(alGetError(), ALenum(0xA003));
  EXPECT_EQ(alcGetError(nullptr), ALCenum(0xA001));
  EXPECT_EQ(alGetEnumValue("AL_GAIN"), ALenum(0xA002));
  EXPECT_EQ(alGetString(AL_VENDOR), nullptr);
  EXPECT_EQ(alcOpenDevice(nullptr), nullptr);
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_FALSE(alIsSource(1));
  EXPECT_FALSE(alcMakeContextCurrent(nullptr));
  // Getters leave their outputs alone; setters do nothing.
  ALint state = 1234;
  alGetSourcei(1, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, 1234);
  ALuint sources[2] = {7, 7};
  alGenSources(2, sources);
  EXPECT_EQ(sources[0], 7u);
}
} // namespace

TEST_F(OpenALBindingTest, StandInsAnswerBeforeLoadAndAfterUnload)
{
  expectStandIns();
  ASSERT_TRUE(loadOpenALLibrary());
  EXPECT_TRUE(isOpenALLoaded());
  EXPECT_EQ(alGetError(), ALenum(AL_INVALID_OPERATION)); // no context: the library's own answer
  // Loading again releases the first library first and binds again.
  ASSERT_TRUE(loadOpenALLibrary());
  unloadOpenALLibrary();
  expectStandIns();
}

TEST_F(OpenALBindingTest, AbsentLibraryLeavesStandIns)
{
  setOpenALLibraryName("libkv-no-such-openal.so.1");
  EXPECT_FALSE(loadOpenALLibrary());
  expectStandIns();
  EXPECT_EQ(countLines(" Missing OpenAL function 'alcGetError'"), 0);
}

TEST_F(OpenALBindingTest, LibraryMissingOneEntryIsRefusedWhole)
{
  setOpenALLibraryName(KV_FAKE_OPENAL_LIBRARY);
  clearLines();
  EXPECT_FALSE(loadOpenALLibrary());
  EXPECT_EQ(countLines(" Missing OpenAL function 'alcGetError'"), 1);
  int missing = 0;
  for (const char *name : {"alEnable", "alBufferData", "alcOpenDevice", "alcDestroyContext"})
    missing += countLines(std::string(" Missing OpenAL function '") + name + "'");
  EXPECT_EQ(missing, 0);
  expectStandIns();
}

TEST_F(OpenALBindingTest, WithoutLibraryTheLayerIsSilentAndSaysSoOnce)
{
  setOpenALLibraryName("libkv-no-such-openal.so.1");
  EXPECT_EQ(call({"OpenALInitDriver"}), "0");
  EXPECT_EQ(call({"OpenALInitDriver"}), "0");
  EXPECT_FALSE(alxIsOpen());
  int told = 0;
  told += countLines("OpenAL library 'libkv-no-such-openal.so.1' could not be loaded: the game runs without sound.");
  EXPECT_LE(told, 1); // said once for the whole program (possibly by an earlier test)
  AudioDescriptionValues v;
  EXPECT_EQ(alxCreateSourceFromDescription(&v, sound("tone440.wav").c_str()), NULL_AUDIOHANDLE);
  alxUpdate();
  EXPECT_FALSE(alxSourceIsPlaying(1));
}
