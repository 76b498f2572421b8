// The audio layer's handles, slots, culling, restarts and parameters, on a
// real OpenAL device (the wave back end). Nothing here listens to the output.
#include <gtest/gtest.h>

#include "audio/audioStreamSource.h"
#include "audio/openal.h"
#include "audioTestUtil.h"
#include "math/mMatrix.h"

using namespace Audio;

namespace {
// The layer's clock in milliseconds, moved only by the tests, so that waits can be checked without
// sleeping.
U32 gNow = 0;
U32 testTicks() { return gNow; }

// Starts audio for each test and then swaps in the fake clock at 10000. The helpers build
// descriptions and sounds, with create leaving the sound unstarted.
struct AudioLayerTest : AudioTest {
  void SetUp() override
  {
    AudioTest::SetUp();
    startAudio();
    gNow = 10000;
    alxSetTickSource(testTicks);
  }

  AudioDescriptionValues plain(F32 volume = 1.0f)
  {
    AudioDescriptionValues v;
    v.volume = volume;
    return v;
  }
  AudioDescriptionValues looping(F32 volume = 1.0f, S32 type = 0)
  {
    AudioDescriptionValues v = plain(volume);
    v.isLooping = true;
    v.type = type;
    return v;
  }
  AUDIOHANDLE create(const AudioDescriptionValues &v, const char *file = "tone440.wav", const MatrixF *t = nullptr)
  {
    return alxCreateSourceFromDescription(&v, sound(file).c_str(), t);
  }
  // The matrix is stored row by row, so the position sits at elements 3, 7 and 11.
  static MatrixF at(F32 x, F32 y, F32 z)
  {
    MatrixF m(true);
    m.m[3] = x;
    m.m[7] = y;
    m.m[11] = z;
    return m;
  }
};
} // namespace

TEST_F(AudioLayerTest, HandleLifeCycle)
{
  EXPECT_EQ(alxGetSourceCount(), MaxSources);
  const AUDIOHANDLE h = create(looping());
  ASSERT_NE(h, NULL_AUDIOHANDLE);
  EXPECT_TRUE(h & AUDIOHANDLE_LOOPING_BIT);
  EXPECT_FALSE(h & (AUDIOHANDLE_INACTIVE_BIT | AUDIOHANDLE_LOADING_BIT)); // callers never see these bits
  EXPECT_FALSE(alxSourceIsPlaying(h));
  EXPECT_EQ(alxPlaySource(h), h);
  EXPECT_TRUE(alxSourceIsPlaying(h));
  EXPECT_EQ(alxPlaySource(h), h); // already playing: nothing else happens
  alxStopSource(h);
  EXPECT_FALSE(alxSourceIsPlaying(h));
  // A stopped handle is used up: playing it again is refused, and a new sound has to be created
  // instead.
  EXPECT_EQ(alxPlaySource(h), NULL_AUDIOHANDLE);

  // Handles differ from sound to sound; a plain sound carries no flag bit.
  const AUDIOHANDLE a = create(plain());
  const AUDIOHANDLE b = create(plain());
  EXPECT_NE(a, b);
  // The flag bits live in the top four bits of a handle, and a plain sound has none of them set.
  EXPECT_EQ(a & 0xF0000000u, 0u);
  alxStopAllSources();
  EXPECT_EQ(alxPlaySource(a), NULL_AUDIOHANDLE);
}

TEST_F(AudioLayerTest, SoundsCreatedBeforeAnUpdateCanStillStart)
{
  const AUDIOHANDLE p = create(plain());
  const AUDIOHANDLE l = create(looping());
  ASSERT_NE(p, NULL_AUDIOHANDLE);
  ASSERT_NE(l, NULL_AUDIOHANDLE);
  // Updates clean up sounds that are no longer playing. A sound created but not yet started must
  // not be taken for one of those, looping or not.
  alxUpdate();
  alxUpdate();
  EXPECT_EQ(alxPlaySource(p), p);
  EXPECT_EQ(alxPlaySource(l), l);
  EXPECT_TRUE(alxSourceIsPlaying(p));
  EXPECT_TRUE(alxSourceIsPlaying(l));
  // Stopping frees the looping record: after stop-all nothing answers.
  alxStopAllSources();
  EXPECT_FALSE(alxSourceIsPlaying(l));
}

TEST_F(AudioLayerTest, CreationRefusals)
{
  // Types 0 to 31 are accepted and those outside are refused. On a silent channel a plain sound is
  // refused but a looping one is made, since a loop can wait in its record until it can be heard.
  struct Case {
    const char *what;
    S32 type;
    bool looping;
    F32 channelVolume;
    const char *file;
    bool made;
  } cases[] = {
      {"type 31", 31, false, 1.0f, "tone440.wav", true},
      {"type 32", 32, false, 1.0f, "tone440.wav", false},
      {"negative type", -1, false, 1.0f, "tone440.wav", false},
      {"negative looping type", -5, true, 1.0f, "tone440.wav", false},
      {"empty file name", 0, false, 1.0f, "", false},
      {"missing file", 0, false, 1.0f, "nothing.wav", false},
      {"silent channel", 2, false, 0.0f, "tone440.wav", false},
      {"silent channel, looping", 2, true, 0.0f, "tone440.wav", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Only the rows of type 2 use this channel; the others set it to 1 and are not affected.
    alxSetChannelVolume(2, c.channelVolume);
    AudioDescriptionValues v = c.looping ? looping() : plain();
    v.type = c.type;
    // The empty and the missing name are passed on as they stand; other names are turned into the
    // path of a test sound.
    std::string file = c.file[0] && std::string(c.file) != "nothing.wav" ? sound(c.file) : c.file;
    const AUDIOHANDLE h = alxCreateSourceFromDescription(&v, file.c_str());
    EXPECT_EQ(h != NULL_AUDIOHANDLE, c.made);
    // Frees the slot taken by this row, so no row's result depends on the ones before it.
    alxStopAllSources();
  }
  EXPECT_EQ(alxCreateSourceFromDescription(nullptr, sound("tone440.wav").c_str()), NULL_AUDIOHANDLE);
}

TEST_F(AudioLayerTest, QuietestSoundLosesItsSourceButChannelOneLoopsStay)
{
  // 15 loops at 0.5 and one channel-1 loop at 0.1 fill every slot.
  std::vector<AUDIOHANDLE> loops;
  // Stops one short of MaxSources to leave the last slot for the channel-1 loop.
  for (U32 i = 0; i + 1 < MaxSources; ++i)
    loops.push_back(alxPlaySource(create(looping(0.5f))));
  const AUDIOHANDLE music = alxPlaySource(create(looping(0.1f, 1)));
  ASSERT_TRUE(alxSourceIsPlaying(music));

  // Not strictly louder than the quietest culling candidate: nothing is culled.
  EXPECT_EQ(create(plain(0.5f)), NULL_AUDIOHANDLE);
  // At the same volume the plain sound got no handle, but a loop does. Playing it returns the
  // handle although it has no slot and is not heard yet.
  const AUDIOHANDLE waiting = create(looping(0.5f));
  ASSERT_NE(waiting, NULL_AUDIOHANDLE);
  EXPECT_EQ(alxPlaySource(waiting), waiting);
  EXPECT_FALSE(alxSourceIsPlaying(waiting));

  // Louder: the first 0.5 loop is culled, never the channel-1 loop.
  const AUDIOHANDLE loud = alxPlaySource(create(plain(0.9f)));
  ASSERT_NE(loud, NULL_AUDIOHANDLE);
  EXPECT_TRUE(alxSourceIsPlaying(loud));
  EXPECT_TRUE(alxSourceIsPlaying(music));
  // All the 0.5 loops score the same, so the first one made gives way. The music at 0.1 is quieter
  // still but is not a candidate.
  EXPECT_FALSE(alxSourceIsPlaying(loops[0]));
  for (size_t i = 1; i < loops.size(); ++i)
    EXPECT_TRUE(alxSourceIsPlaying(loops[i]));

  // A culled loop keeps its parameters in its record.
  F32 looped = 0.0f;
  // This loop has no source any more, so set and get must both go to its record.
  alxSourceSetFloat(loops[0], AL_PITCH, 2.0f);
  alxSourceGetFloat(loops[0], AL_PITCH, &looped);
  EXPECT_FLOAT_EQ(looped, 2.0f);
  S32 isLooping = 0;
  alxSourceGetInt(loops[0], AL_LOOPING, &isLooping);
  EXPECT_EQ(isLooping, 1);
}

TEST_F(AudioLayerTest, CulledLoopRestartsOnlyAfterHalfASecond)
{
  std::vector<AUDIOHANDLE> loops;
  for (U32 i = 0; i < MaxSources; ++i)
    loops.push_back(alxPlaySource(create(looping(0.5f))));
  const AUDIOHANDLE loud = alxPlaySource(create(looping(0.9f)));
  ASSERT_TRUE(alxSourceIsPlaying(loud));
  ASSERT_FALSE(alxSourceIsPlaying(loops[0]));
  // With a slot free, only the waiting time can still hold the culled loop back.
  alxStopSource(loud); // a slot is free again

  gNow += 499;
  alxUpdate();
  EXPECT_FALSE(alxSourceIsPlaying(loops[0]));
  // Now 501 ms have passed since the cull, just over the limit, where 499 ms was not enough.
  gNow += 2;
  alxUpdate();
  EXPECT_TRUE(alxSourceIsPlaying(loops[0]));
}

TEST_F(AudioLayerTest, DistanceDecidesScoresAndSilencesFarSounds)
{
  AudioDescriptionValues v = plain();
  v.is3D = true;
  v.referenceDistance = 1.0f;
  v.maxDistance = 10.0f;
  const MatrixF far = at(20.0f, 0.0f, 0.0f);
  // The sound is 20 away with a maximum distance of 10, so it would not be heard at all.
  EXPECT_EQ(create(v, "tone440.wav", &far), NULL_AUDIOHANDLE); // score 0: a plain sound is refused

  v.isLooping = true;
  const MatrixF near = at(5.0f, 0.0f, 0.0f);
  const AUDIOHANDLE edge = alxPlaySource(create(v, "tone440.wav", &near));
  ASSERT_NE(edge, NULL_AUDIOHANDLE);
  // At exactly the maximum distance: full gain; beyond: silent.
  const MatrixF atMax = at(10.0f, 0.0f, 0.0f);
  alxSetSourceTransform(edge, atMax);
  // The source's gain is read only after an update, which is where the new distance is taken into
  // account.
  alxUpdate();
  ALfloat gain = -1.0f;
  // Read from OpenAL itself, to check what the source was given and not what the layer remembers.
  OpenAL::alGetSourcef(alxGetALSource(edge), AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 1.0f);
  const MatrixF beyond = at(10.5f, 0.0f, 0.0f);
  alxSetSourceTransform(edge, beyond);
  alxUpdate();
  OpenAL::alGetSourcef(alxGetALSource(edge), AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 0.0f);
}

TEST_F(AudioLayerTest, GainParametersGoThroughTheTable)
{
  const AUDIOHANDLE h = alxPlaySource(create(looping()));
  alxSetChannelVolume(0, 0.5f);
  alxSourceSetFloat(h, AL_GAIN, 0.5f);
  F32 linear = 0.0f, gain = 0.0f;
  alxSourceGetFloat(h, AL_GAIN_LINEAR, &linear);
  alxSourceGetFloat(h, AL_GAIN, &gain);
  // Setting AL_GAIN to 0.5 stores the table's linear value, 117/128 or about 0.914, and both
  // getters return that instead of 0.5.
  EXPECT_FLOAT_EQ(linear, 117.0f / 128.0f);
  EXPECT_FLOAT_EQ(gain, 117.0f / 128.0f);
  ALfloat sourceGain = 0.0f;
  OpenAL::alGetSourcef(alxGetALSource(h), AL_GAIN, &sourceGain);
  // The channel volume is multiplied in after the conversion: 117/128 * 0.5, about 0.457.
  EXPECT_FLOAT_EQ(sourceGain, 117.0f / 128.0f * 0.5f);

  // Setting the listener's linear gain passes 0.5 to OpenAL unchanged, but reading it back through
  // the layer converts it, so 117/128 comes out.
  alxListenerSetFloat(AL_GAIN_LINEAR, 0.5f);
  ALfloat listener = 0.0f;
  OpenAL::alGetListenerf(AL_GAIN, &listener);
  EXPECT_FLOAT_EQ(listener, 0.5f);
  F32 back = 0.0f;
  alxListenerGetFloat(AL_GAIN_LINEAR, &back);
  EXPECT_FLOAT_EQ(back, 117.0f / 128.0f);

  // Input is held to 0..1 and the results are steps of 1/128. Only a gain of 1 or more gives 1.0,
  // so 0.999 stays at 127/128, and a tiny gain such as 0.001 still gives 1/128 rather than
  // silence.
  struct {
    F32 gain, linear;
  } conversions[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {3.0f, 1.0f}, {0.99f, 127.0f / 128.0f},
                     {0.999f, 127.0f / 128.0f}, {0.001f, 1.0f / 128.0f}};
  for (const auto &c : conversions)
    EXPECT_FLOAT_EQ(alxLinearFromGain(c.gain), c.linear) << c.gain;
}

TEST_F(AudioLayerTest, RecordsKeepConeGainApartFromMaximumDistance)
{
  AudioDescriptionValues v = looping(0.5f);
  v.maxDistance = 40.0f;
  v.coneOutsideVolume = 1.0f;
  // A looping sound without a slot: every slot busy with louder loops.
  for (U32 i = 0; i < MaxSources; ++i)
    alxPlaySource(create(looping(0.9f)));
  const AUDIOHANDLE h = create(v);
  ASSERT_NE(h, NULL_AUDIOHANDLE);
  // No OpenAL source belongs to this handle, so the values below can only come from the record. A
  // mix-up of the two fields there would show as 0.25 in the distance or 40 in the cone gain.
  ASSERT_EQ(alxGetALSource(h), 0u);
  alxSourceSetFloat(h, AL_CONE_OUTER_GAIN, 0.25f);
  F32 cone = 0.0f, maxDistance = 0.0f;
  alxSourceGetFloat(h, AL_CONE_OUTER_GAIN, &cone);
  alxSourceGetFloat(h, AL_MAX_DISTANCE, &maxDistance);
  EXPECT_FLOAT_EQ(cone, 0.25f);
  EXPECT_FLOAT_EQ(maxDistance, 40.0f);
}

TEST_F(AudioLayerTest, WaveLengthOfBuffers)
{
  // The length is bytes divided by rate times frame size: 44100 / (22050 * 2) is one second, and
  // 1764000 / (44100 * 4) is ten.
  struct Case {
    ALenum format;
    ALsizei rate;
    U32 bytes;
    U32 ms;
  } cases[] = {
      {AL_FORMAT_MONO16, 22050, 44100, 1000},
      {AL_FORMAT_STEREO16, 44100, 1764000, 10000}, // far past the 32-bit overflow of bytes x 8000
      {AL_FORMAT_MONO8, 8000, 4000, 500},
  };
  for (const Case &c : cases) {
    ALuint buffer = 0;
    OpenAL::alGenBuffers(1, &buffer);
    std::vector<U8> data(c.bytes, 0);
    OpenAL::alBufferData(buffer, c.format, data.data(), ALsizei(data.size()), c.rate);
    EXPECT_EQ(alxGetWaveLenMs(S32(buffer)), c.ms);
    OpenAL::alDeleteBuffers(1, &buffer);
  }
  EXPECT_EQ(alxGetWaveLenMs(-1), 0u);
  // Cleared here so that the message found below must come from the call with the unknown buffer,
  // not from an earlier one.
  clearLines();
  EXPECT_EQ(alxGetWaveLenMs(99999), 0u);
  EXPECT_TRUE(hasLine("alxGetWaveLen: invalid buffer"));
}

TEST_F(AudioLayerTest, StreamsThatCannotBeginGetNoHandle)
{
  AudioDescriptionValues v = plain();
  v.isStreaming = true;
  // Non-PCM WAV data and a missing file.
  const std::string alaw = writeSound("alaw.wav", makeWav(8000, 1, 8, std::vector<U8>(800, 0x55), 6));
  EXPECT_EQ(alxCreateSourceFromDescription(&v, alaw.c_str()), NULL_AUDIOHANDLE);
  EXPECT_EQ(alxCreateSourceFromDescription(&v, "audiotest_none/missing.ogg"), NULL_AUDIOHANDLE);
  // The same streaming description with a PCM file works, so the refusals above are due to the
  // files.
  EXPECT_EQ(alxCreateSourceFromDescription(&v, sound("tone440.wav").c_str()) != NULL_AUDIOHANDLE, true);
  // With the good stream stopped too, a slot still taken could only be one that a failed stream
  // kept. Filling all MaxSources slots shows there is none.
  alxStopAllSources();
  // The slots are all free again.
  for (U32 i = 0; i < MaxSources; ++i)
    EXPECT_NE(alxPlaySource(create(looping(0.1f))), NULL_AUDIOHANDLE);
}

// A sound whose file does not load (not PCM) gets no handle, played whole or
// looping, any more than a stream of it.
TEST_F(AudioLayerTest, SoundsThatDoNotLoadGetNoHandle)
{
  const std::string alaw = writeSound("alaw-plain.wav", makeWav(8000, 1, 8, std::vector<U8>(800, 0x55), 6));
  const AudioDescriptionValues once = plain(), loop = looping();
  EXPECT_EQ(alxCreateSourceFromDescription(&once, alaw.c_str()), NULL_AUDIOHANDLE);
  // A loop is given a handle even when no slot is free, but not when its file cannot be loaded,
  // since no later update could make it play.
  EXPECT_EQ(alxCreateSourceFromDescription(&loop, alaw.c_str()), NULL_AUDIOHANDLE);
  EXPECT_NE(alxCreateSourceFromDescription(&once, sound("tone440.wav").c_str()), NULL_AUDIOHANDLE);
  alxStopAllSources();
}

TEST_F(AudioLayerTest, StreamFactoryChoosesByName)
{
  // The mixed stream is chosen by its whole name and the others by extension, both ignoring case.
  // A bare "ogg" has no extension and gives no stream.
  struct Case {
    const char *name;
    const char *kind; // "" for none
  } cases[] = {{"oggMixedStream", "mixed"}, {"OGGMIXEDSTREAM", "mixed"}, {"a.WAV", "wav"},
               {"b.ogg", "vorbis"},        {"c.mp3", ""},               {"ogg", ""}};
  for (const Case &c : cases) {
    AudioStreamSource *s = createAudioStreamSource(c.name);
    // Tells the classes apart by cast; "vorbis" is what remains for a stream that is neither mixed
    // nor WAV.
    std::string kind = !s ? "" : dynamic_cast<OggMixedStreamSource *>(s) ? "mixed" : dynamic_cast<WavStreamSource *>(s) ? "wav" : "vorbis";
    EXPECT_EQ(kind, c.kind) << c.name;
    if (OggMixedStreamSource *mixed = dynamic_cast<OggMixedStreamSource *>(s)) {
      EXPECT_EQ(mixed->getAvailableBuffer(), 0u); // nothing before beginStream
    }
    // The caller owns the stream the factory returns. For names without one this deletes a null
    // pointer, which does nothing.
    delete s;
  }
}
