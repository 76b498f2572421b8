// Helpers of the audio tests: OpenAL Soft's wave back end writing what its
// mixer plays to a file of this process, the console and sim around each
// test, the test sounds in a folder the resource manager scans, and the
// measures taken from the output.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio.h"
#include "console/core/console.h"

// What the mixer wrote: float stereo frames.
struct MixerOutput {
  U32 rate = 0;
  std::vector<float> left, right;

  // The first and last frame louder than the threshold; false when none is.
  bool activeRange(size_t &first, size_t &last, float threshold = 0.02f) const;
  // The peak of one channel over [first, last).
  float peak(const std::vector<float> &channel, size_t first, size_t last) const;
  // Cycles per second from the rising zero crossings over [first, last).
  double frequency(const std::vector<float> &channel, size_t first, size_t last) const;
  double seconds(size_t frames) const { return rate ? double(frames) / rate : 0.0; }
};

// The console and sim for each test; the sounds folder scanned by the
// resource manager. The audio layer is closed after each test.
class AudioTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The resource path of a test sound copied into the sounds folder.
  static std::string sound(const char *name);
  // Writes bytes as a file of the sounds folder; its resource path.
  static std::string writeSound(const char *name, const std::vector<U8> &bytes);
  static std::vector<U8> readFixture(const char *name);
  // Opens the audio layer on the wave back end.
  void startAudio();
  // Closes the layer (which finishes the output file) and reads what was
  // played.
  MixerOutput finishAudio();
  // Waits (bounded, real time) until the sound has stopped playing, calling
  // alxUpdate on the way as the client frame would.
  static bool waitUntilStopped(AUDIOHANDLE handle, double timeoutSeconds);
  static std::string call(std::vector<std::string> args);
  static bool hasLine(const std::string &text);
  static int countLines(const std::string &text);
  static void clearLines();
};

// A mono 16-bit PCM WAV image of the samples (for the damaged-file cases).
std::vector<U8> makeWav(U32 rate, U16 channels, U16 bits, const std::vector<U8> &data, U16 tag = 1,
                        U32 fmtSize = 16);
