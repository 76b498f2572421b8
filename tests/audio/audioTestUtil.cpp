/*
 * Runs the audio layer against a mixer that writes to a file, so that tests can measure what was
 * played. A global environment makes a private work folder, points OpenAL Soft at it and starts
 * the console once per process; the fixture then rebuilds the sim and resource manager around each
 * test. A test puts sounds in the folder, plays them, and calls finishAudio, which closes the
 * layer and parses the output into a MixerOutput. The work folder, output path and console
 * recorder are shared by the tests of the process.
 */
#include "audioTestUtil.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "support/consoleRecorder.h"

namespace {
// The console lines of the binary's life; each test starts with none.
std::unique_ptr<ConsoleRecorder> gConsole;

std::string gWork;       // this process's folder below the working directory
std::string gOutputPath; // the wave back end's output file

// OpenAL Soft reads its configuration when it loads: set it up before any test.
class AudioEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    // The process id keeps test binaries running side by side out of each other's files.
    gWork = "audiotest_" + std::to_string(getpid());
    std::filesystem::remove_all(gWork);
    std::filesystem::create_directories(gWork + "/snd");
    // Absolute, so the library finds the file whatever its working directory; gWork itself stays
    // relative, as the resource paths do.
    gOutputPath = std::filesystem::absolute(gWork + "/mixer.wav").string();
    const std::string conf = std::filesystem::absolute(gWork + "/alsoft.conf").string();
    // The temporary stream closes at the end of this statement, so the configuration is complete
    // on disk before the library can read it.
    std::ofstream(conf) << "[general]\ndrivers = wave\n[wave]\nfile = " << gOutputPath << "\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    _StringTable::create();
    Con::init();
    gConsole = std::make_unique<ConsoleRecorder>();
  }
  void TearDown() override
  {
    // The audio layer closes while the resource manager and console still exist, and the recorder
    // goes before the console it listens to.
    alxTeardown();
    ResManager::destroy();
    gConsole.reset();
    Con::shutdown();
    // With an error code remove_all does not throw, so a failed cleanup cannot fail the run.
    std::error_code ignored;
    std::filesystem::remove_all(gWork, ignored);
  }
};
// The comma expression registers the environment during static initialization, ahead of
// RUN_ALL_TESTS. GoogleTest owns and deletes the object.
const bool gEnvironment = (::testing::AddGlobalTestEnvironment(new AudioEnvironment), true);

// Little-endian: bytes 44 AC 00 00 give 0xAC44, or 44100. The caller makes sure that four bytes
// exist at this offset.
U32 readU32(const std::vector<U8> &b, size_t at)
{
  return U32(b[at]) | U32(b[at + 1]) << 8 | U32(b[at + 2]) << 16 | U32(b[at + 3]) << 24;
}

void put16(std::vector<U8> &b, U32 v)
{
  b.push_back(U8(v));
  b.push_back(U8(v >> 8));
}
void put32(std::vector<U8> &b, U32 v)
{
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
} // namespace

// Here last is the final loud frame itself, not one past it, and quiet gaps in between stay inside
// the range. Both outputs are left untouched when the result is false.
bool MixerOutput::activeRange(size_t &first, size_t &last, float threshold) const
{
  bool found = false;
  for (size_t i = 0; i < left.size(); ++i) {
    if (std::fabs(left[i]) > threshold || std::fabs(right[i]) > threshold) {
      if (!found)
        first = i;
      last = i;
      found = true;
    }
  }
  return found;
}

float MixerOutput::peak(const std::vector<float> &channel, size_t first, size_t last) const
{
  float p = 0.0f;
  for (size_t i = first; i < last && i < channel.size(); ++i)
    p = std::max(p, std::fabs(channel[i]));
  return p;
}

// N rising crossings span N - 1 cycles. At rate 48000, crossings at frames 100, 200 and 300 give 2
// * 48000 / 200 = 480 Hz.
double MixerOutput::frequency(const std::vector<float> &channel, size_t first, size_t last) const
{
  size_t crossings = 0, firstCrossing = 0, lastCrossing = 0;
  for (size_t i = first + 1; i < last && i < channel.size(); ++i) {
    if (channel[i - 1] < 0.0f && channel[i] >= 0.0f) {
      if (crossings == 0)
        firstCrossing = i;
      lastCrossing = i;
      ++crossings;
    }
  }
  // One crossing spans no cycle, and the division below would be by zero.
  if (crossings < 2)
    return 0.0;
  return double(crossings - 1) * rate / double(lastCrossing - firstCrossing);
}

void AudioTest::SetUp()
{
  Sim::init();
  Con::evaluate("deleteDataBlocks();");
  ResManager::destroy();
  ResManager::create();
  const char *paths[] = {gWork.c_str()};
  ResourceManager->setModPaths(1, paths);
  alxSetTickSource(nullptr);
  // Last, so that lines printed by the setup itself are not counted by the test.
  gConsole->clear();
}

void AudioTest::TearDown()
{
  alxTeardown();
  alxSetTickSource(nullptr);
  // A test may leave a channel turned down, as ChannelVolumesAndListener does with channel 3, and
  // the next test would inherit it.
  for (S32 c = 0; c < Audio::NumAudioTypes; ++c)
    alxSetChannelVolume(c, 1.0f);
  Sim::shutdown();
  ResManager::destroy();
}

std::vector<U8> AudioTest::readFixture(const char *name)
{
  std::ifstream in(std::string(KV_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::vector<U8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string AudioTest::writeSound(const char *name, const std::vector<U8> &bytes)
{
  const std::string file = gWork + "/snd/" + name;
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  // The file is already closed here, so the scan sees its full contents.
  ResourceManager->rescanPath(gWork.c_str());
  return file;
}

std::string AudioTest::sound(const char *name)
{
  const std::string file = gWork + "/snd/" + name;
  // Copied files outlive a test, since the folder goes only at the end of the run; later tests
  // reuse the copy.
  if (!std::filesystem::exists(file)) {
    std::filesystem::copy_file(std::string(KV_TEST_DATA_DIR) + "/" + name, file);
    ResourceManager->rescanPath(gWork.c_str());
  }
  return file;
}

// A failed ASSERT returns from this function only; the calling test carries on unless it checks
// for itself.
void AudioTest::startAudio() { ASSERT_TRUE(alxStartup()) << "the wave back end did not open"; }

MixerOutput AudioTest::finishAudio()
{
  alxTeardown();
  MixerOutput out;
  std::ifstream in(gOutputPath, std::ios::binary);
  std::vector<U8> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    ADD_FAILURE() << "no RIFF WAVE output in " << gOutputPath;
    return out;
  }
  // WAVE_FORMAT_EXTENSIBLE, 32-bit float stereo: walk the chunks.
  U32 channels = 0, bits = 0;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const U32 size = readU32(b, at + 4);
    const size_t body = at + 8;
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && body + 16 <= b.size()) {
      channels = U32(b[body + 2]) | U32(b[body + 3]) << 8;
      out.rate = readU32(b, body + 4);
      bits = U32(b[body + 14]) | U32(b[body + 15]) << 8;
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      // These hold only if the fmt chunk came before the data chunk; otherwise both values are
      // still 0.
      EXPECT_EQ(channels, 2u);
      EXPECT_EQ(bits, 32u);
      // Held to the bytes really present, in case the chunk states more than the file has.
      const size_t end = std::min(b.size(), body + size_t(size));
      for (size_t p = body; p + 8 <= end; p += 8) {
        float l, r;
        std::memcpy(&l, b.data() + p, 4);
        std::memcpy(&r, b.data() + p + 4, 4);
        out.left.push_back(l);
        out.right.push_back(r);
      }
      break;
    }
    // Chunks start on even offsets: a size of 5 moves on by 6.
    at = body + ((size_t(size) + 1) & ~size_t(1));
  }
  return out;
}

bool AudioTest::waitUntilStopped(AUDIOHANDLE handle, double timeoutSeconds)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (alxSourceIsPlaying(handle)) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    alxUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The argument list is held by value, so the pointers in argv stay valid through the call. The
// first entry is the function name.
std::string AudioTest::call(std::vector<std::string> args)
{
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  return Con::executeFunction(S32(argv.size()), argv.data());
}

bool AudioTest::hasLine(const std::string &text) { return countLines(text) > 0; }

int AudioTest::countLines(const std::string &text)
{
  // Whole lines are compared, so a partial text or a differing line end does not match.
  return int(std::count(gConsole->lines().begin(), gConsole->lines().end(), text));
}

void AudioTest::clearLines() { gConsole->clear(); }

std::vector<U8> makeWav(U32 rate, U16 channels, U16 bits, const std::vector<U8> &data, U16 tag, U32 fmtSize)
{
  std::vector<U8> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  put32(b, fmtSize);
  put16(b, tag);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * channels * bits / 8);
  put16(b, U16(channels * bits / 8));
  put16(b, bits);
  // An fmtSize of 18 adds two zero bytes after the 16 standard ones.
  for (U32 i = 16; i < fmtSize; ++i)
    b.push_back(0);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, U32(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  // The pad byte is left out of the data size above but counted in the RIFF size below.
  if (data.size() & 1)
    b.push_back(0);
  // The RIFF size leaves out its own 8-byte header: four data bytes make a 48-byte image and a
  // size of 40.
  const U32 riff = U32(b.size() - 8);
  b[4] = U8(riff);
  b[5] = U8(riff >> 8);
  b[6] = U8(riff >> 16);
  b[7] = U8(riff >> 24);
  return b;
}
