// The lighting pass over stand-in proxies: which lights reach which proxy,
// the cache file written on the first run and loaded on the second, and a
// damaged or outdated cache that makes the pass light the scene again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/sim/simObject.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/sceneLighting.h"

namespace {

namespace fs = std::filesystem;

// The console lines since the last clear, shared by collect, which appends, and printed, which
// searches. SetUp clears it, and a test that runs several passes clears it between them, or a
// message from an earlier pass would satisfy a later check.
std::vector<std::string> gLines;
void collect(ConsoleLogEntry::Level, const char *line) { gLines.push_back(line); }

// Matches any part of a line, so a check may name just the fixed words of a message and leave out
// the path.
bool printed(const std::string &text)
{
  for (const std::string &line : gLines)
    if (line.find(text) != std::string::npos)
      return true;
  return false;
}

// A terrain-like proxy whose "light map" is one texel: the sum of the lights'
// red it was given, kept in its terrain chunk.
struct FakeProxy : SceneLighting::ObjectProxy {
  FakeProxy(SimObject *object, U32 crc, bool terrain) : ObjectProxy(object)
  {
    mChunkCRC = crc;
    mIsTerrain = terrain;
  }
  // Returns the value given at construction, so two lists from proxies() validate alike and a
  // cache goes stale only through the mission CRC or damage to the file.
  U32 computeValidationCRC() override { return mChunkCRC; }
  bool acceptLight(LightInfo *) override { return true; }
  // Keeps the type in order of arrival, so a light that comes twice or out of turn shows up in a
  // comparison of the whole list.
  void applyLight(LightInfo *light) override { applied.push_back(light->mType); }
  void initLighting() override
  {
    // Samples the cache file at the moment the pass starts on this proxy: -1 means no file is
    // there, while the initial -2 stays if nothing was sampled.
    if (!watchedFile.empty())
      watchedSize = fs::exists(watchedFile) ? S64(fs::file_size(watchedFile)) : -1;
  }
  void finishLighting(bool final) override
  {
    // Adds 1 only when final is true, so this counts final calls, whereas progress gets an entry
    // from every call.
    finished += final;
    progress.push_back(Con::getFloatVariable("$SceneLighting::lightingProgress"));
  }
  bool storeToChunk(PersistInfo::PersistChunk *chunk) override
  {
    chunk->mChunkCRC = mChunkCRC;
    // The cast below is valid only for a terrain chunk; other chunks get the CRC alone.
    if (chunk->mChunkType == PersistInfo::PersistChunk::TerrainChunkType) {
      auto *terrain = static_cast<PersistInfo::TerrainChunk *>(chunk);
      // make_unique zeroes the array, so the texels after the first are saved with a defined
      // value.
      terrain->mLightmap = std::make_unique<U16[]>(PersistInfo::TerrainTexelCount);
      // Encodes how many lights were applied: two give 2 * 2 + 1 = 5. The added 1 keeps the texel
      // nonzero even without lights, apart from restoredTexel's initial 0.
      terrain->mLightmap[0] = U16(applied.size() * 2 + 1);
    }
    return true;
  }
  bool restoreFromChunk(PersistInfo::PersistChunk *chunk) override
  {
    restored = true;
    if (chunk->mChunkType == PersistInfo::PersistChunk::TerrainChunkType)
      restoredTexel = static_cast<PersistInfo::TerrainChunk *>(chunk)->mLightmap[0];
    return true;
  }
  std::vector<S32> applied;
  S32 finished = 0;
  bool restored = false;
  U16 restoredTexel = 0;
  std::vector<F32> progress;
  std::string watchedFile;
  S64 watchedSize = -2;
};

// Gives each test its own folder, a console capture and two lights of different types. The scene
// objects are members, so they outlive the proxy lists that the tests build, and successive lists
// refer to the same objects.
class ScenePass : public ::testing::Test {
protected:
  void SetUp() override
  {
    gLines.clear();
    Con::addConsumer(collect);
    // Below the working folder: the cache stays inside the game's folders.
    mFolder = fs::current_path() /
              (std::string("scenePass_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an interrupted run could still hold a cache, which a Normal pass would load
    // where the test expects lighting.
    fs::remove_all(mFolder);
    fs::create_directories(mFolder);
    mFile = (mFolder / "town_1234.ml").string();
    mSun.mType = LightInfo::Vector;
    mLamp.mType = LightInfo::LKStaticPoint;
    mLights = {&mSun, &mLamp};
  }
  void TearDown() override
  {
    // Undoes the registration in SetUp, so later tests do not go on filling gLines.
    Con::removeConsumer(collect);
    fs::remove_all(mFolder);
  }
  // Builds new proxies with clear records over the same objects and CRCs, which stands for a
  // second start of the same mission. Tests rely on the order: 0 is the terrain, 1 the interior.
  SceneLighting::ProxyList proxies()
  {
    SceneLighting::ProxyList list;
    list.push_back(std::make_unique<FakeProxy>(&mTerrainObject, 0xAAAA, true));
    list.push_back(std::make_unique<FakeProxy>(&mInteriorObject, 0xBBBB, false));
    return list;
  }
  // The unchecked cast holds because proxies() creates nothing but FakeProxy.
  static FakeProxy &at(SceneLighting::ProxyList &list, size_t i) { return static_cast<FakeProxy &>(*list[i]); }

  fs::path mFolder;
  std::string mFile;
  SimObject mTerrainObject, mInteriorObject;
  LightInfo mSun, mLamp;
  std::vector<LightInfo *> mLights;
};

TEST_F(ScenePass, VectorLightsReachTheTerrainInTheirOwnSubPassOnly)
{
  SceneLighting::ProxyList list = proxies();
  EXPECT_TRUE(SceneLighting::runPass(mLights, list, mFile, 7, SceneLighting::ForceAlways));
  // The terrain takes vector lights in a sub-pass of its own; a repeat in the object sub-pass
  // would add a third entry here.
  EXPECT_EQ(at(list, 0).applied, (std::vector<S32>{LightInfo::Vector, LightInfo::LKStaticPoint}));
  EXPECT_EQ(at(list, 1).applied, (std::vector<S32>{LightInfo::Vector, LightInfo::LKStaticPoint}));
  EXPECT_EQ(at(list, 0).finished, 1);
  EXPECT_EQ(at(list, 1).finished, 1);
}

TEST_F(ScenePass, TheFirstRunSavesTheCacheAndTheSecondLoadsIt)
{
  SceneLighting::ProxyList first = proxies();
  EXPECT_TRUE(SceneLighting::runPass(mLights, first, mFile, 7, SceneLighting::Normal));
  EXPECT_TRUE(printed("Successfully saved mission lighting file: '" + mFile + "'"));
  ASSERT_TRUE(fs::exists(mFile));
  // Set back two hours so that the touch by the loading run can be told from the time of the first
  // save.
  fs::last_write_time(mFile, fs::file_time_type::clock::now() - std::chrono::hours(2));

  SceneLighting::ProxyList second = proxies();
  // False here means that nothing was lit because the cache was loaded. Failed passes return false
  // too, so the message and the restored flag are checked as well.
  EXPECT_FALSE(SceneLighting::runPass(mLights, second, mFile, 7, SceneLighting::Normal));
  EXPECT_TRUE(printed("Successfully loaded mission lighting file: '" + mFile + "'"));
  EXPECT_TRUE(at(second, 0).restored);
  EXPECT_EQ(at(second, 0).restoredTexel, 2 * 2 + 1);
  EXPECT_TRUE(at(second, 0).applied.empty());
  EXPECT_GT(fs::last_write_time(mFile), fs::file_time_type::clock::now() - std::chrono::minutes(5)) << "touched";
}

TEST_F(ScenePass, DamagedOrOutdatedCachesRelight)
{
  {
    SceneLighting::ProxyList first = proxies();
    SceneLighting::runPass(mLights, first, mFile, 7, SceneLighting::Normal);
  }
  struct Case {
    const char *name;
    U32 missionCrc;
    bool cut;
  } cases[] = {{"cut short", 7, true}, {"another mission CRC", 8, false}};
  // The order matters: relighting after the cut writes a whole cache for CRC 7, so in the second
  // case the CRC of 8 is the only mismatch.
  for (const Case &c : cases) {
    if (c.cut)
      fs::resize_file(mFile, fs::file_size(mFile) / 2);
    gLines.clear();
    SceneLighting::ProxyList list = proxies();
    EXPECT_TRUE(SceneLighting::runPass(mLights, list, mFile, c.missionCrc, SceneLighting::Normal)) << c.name;
    EXPECT_TRUE(printed("is out of date or damaged; lighting the scene")) << c.name;
    EXPECT_FALSE(at(list, 0).restored) << c.name;
    EXPECT_TRUE(printed("Successfully saved mission lighting file")) << c.name;
  }
  // ForceWritable never loads.
  gLines.clear();
  // The last case left a cache saved for CRC 8, so this pass finds a matching file and still must
  // not restore from it.
  SceneLighting::ProxyList list = proxies();
  EXPECT_TRUE(SceneLighting::runPass(mLights, list, mFile, 8, SceneLighting::ForceWritable));
  EXPECT_FALSE(at(list, 0).restored);
}

TEST_F(ScenePass, ProgressRisesOverTheObjectSubPass)
{
  // The proxies note the progress in finishLighting, after their second light (index 1). Object 0
  // sees 0.5 + 0.5 x 1 / 4 = 0.625 and object 1 sees 0.5 + 0.5 x 3 / 4 = 0.875, both exact in
  // binary, so plain equality works.
  SceneLighting::ProxyList list = proxies();
  SceneLighting::runPass(mLights, list, mFile, 7, SceneLighting::ForceAlways);
  // Two lights, two objects: 0.5 + 0.5 x (light + object x 2) / 4 after each light.
  EXPECT_EQ(at(list, 0).progress, (std::vector<F32>{0.625f}));
  EXPECT_EQ(at(list, 1).progress, (std::vector<F32>{0.875f}));
  EXPECT_FLOAT_EQ(Con::getFloatVariable("$SceneLighting::lightingProgress"), 0.0f) << "reset with the pass";
}

TEST_F(ScenePass, CacheOnlyWithoutACacheFailsAndLightsNothing)
{
  SceneLighting::ProxyList list = proxies();
  EXPECT_FALSE(SceneLighting::runPass(mLights, list, mFile, 7, SceneLighting::CacheOnly));
  EXPECT_TRUE(printed("Failed to load mission lighting!"));
  EXPECT_TRUE(at(list, 0).applied.empty());
  // A failed load must not leave a new file behind either.
  EXPECT_FALSE(fs::exists(mFile));
}

TEST_F(ScenePass, ForceWritableTestsTheCacheWithoutEmptyingIt)
{
  {
    SceneLighting::ProxyList first = proxies();
    SceneLighting::runPass(mLights, first, mFile, 7, SceneLighting::Normal);
  }
  const S64 size = S64(fs::file_size(mFile));
  SceneLighting::ProxyList list = proxies();
  // Must be set before the pass, since initLighting reads the size while the pass runs.
  at(list, 0).watchedFile = mFile;
  EXPECT_TRUE(SceneLighting::runPass(mLights, list, mFile, 7, SceneLighting::ForceWritable));
  // A file emptied by the write test would give 0 here, and a deleted one -1.
  EXPECT_EQ(at(list, 0).watchedSize, size) << "the old cache stays whole while the pass lights";

  // A cache that cannot be written (a folder in its place) stops the pass.
  const std::string blocked = (mFolder / "blocked_1.ml").string();
  fs::create_directories(blocked);
  gLines.clear();
  SceneLighting::ProxyList again = proxies();
  EXPECT_FALSE(SceneLighting::runPass(mLights, again, blocked, 7, SceneLighting::ForceWritable));
  EXPECT_TRUE(printed("SceneLighting::Light: Failed to light mission.  File '" + blocked + "' cannot be written to."));
  // No light was applied, so the write test has to come before the lighting and not at the final
  // save.
  EXPECT_TRUE(at(again, 0).applied.empty());
}

} // namespace
