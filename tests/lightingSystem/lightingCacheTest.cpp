// The cache files on disk: the mission CRC's order independence, names that
// stay inside the cache folder, the save through a temporary file, and the
// purge's order and bounds among decoy files that must survive.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/crc.h"
#include "lightingSystem/lightingCache.h"
#include "lightingSystem/persistInfo.h"
#include "support/consoleRecorder.h"

namespace {

namespace fs = std::filesystem;

TEST(LightingCache, MissionCrcIgnoresObjectOrderAndSortsByWrappedDifference)
{
  const U32 a = lightingCache::calcMissionCRC({5, 0x90000000u, 7}, 0x1234);
  EXPECT_EQ(a, lightingCache::calcMissionCRC({7, 5, 0x90000000u}, 0x1234));
  EXPECT_NE(a, lightingCache::calcMissionCRC({7, 5, 0x90000001u}, 0x1234));
  EXPECT_NE(a, lightingCache::calcMissionCRC({7, 5, 0x90000000u}, 0x1235));
  // 0x90000000 - 5 is negative as a signed value: it sorts before 5, and
  // 17 ^ 0x1234 = 0x1225 comes last.
  const U8 sorted[] = {0, 0, 0, 0x90, 5, 0, 0, 0, 7, 0, 0, 0, 0x25, 0x12, 0, 0};
  EXPECT_EQ(a, calculateCrc(sorted, sizeof(sorted), InitialCRC));
}

TEST(LightingCache, NamesStayInTheCacheFolder)
{
  struct Case {
    const char *mission;
    bool raw;
    const char *expected;
  } cases[] = {
      {"game/data/missions/town.mis", false, "C/town_1f.ml"},
      {"game/data/missions/town.mis", true, "C/town_1f-raw.ml"},
      {"a.mission/b/valley.mis", false, "C/valley_1f.ml"},
      {"../../x.mis", false, "C/x_1f.ml"},
      {"..\\..\\evil.mis", false, "C/evil_1f.ml"},
      {"..", false, "C/mission_1f.ml"},
      {"", false, "C/mission_1f.ml"},
      {"big mission$.mis", false, "C/big_mission__1f.ml"},
  };
  for (const Case &c : cases) {
    const std::string name = lightingCache::cacheFileName("C", c.mission, 0x1f, c.raw);
    EXPECT_EQ(name, c.expected) << c.mission;
    EXPECT_TRUE(lightingCache::isCacheFileName(name.c_str() + 2)) << name;
  }
  for (const char *name : {"town.ml", "town_.ml", "_1f.ml", "town_1F.ml", "town_1f.mlx", "town_123456789.ml",
                           "notes.txt", "town_xyz.ml"})
    EXPECT_FALSE(lightingCache::isCacheFileName(name)) << name;
}

class CacheFolder : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Below the working directory: the cache stays inside the game and user
    // data folders.
    mFolder = fs::current_path() /
              (std::string("lightCache_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(mFolder);
    fs::create_directories(mFolder / "sub");
  }
  void TearDown() override { fs::remove_all(mFolder); }

  // A file of kb kilobytes whose first word is version, last written age
  // seconds ago.
  void make(const std::string &name, U32 kb, U32 version = 17, int age = 0)
  {
    std::ofstream out(mFolder / name, std::ios::binary);
    const U8 head[4] = {U8(version), U8(version >> 8), U8(version >> 16), U8(version >> 24)};
    out.write(reinterpret_cast<const char *>(head), 4);
    out << std::string(kb * 1024 - 4, 'x');
    out.close();
    fs::last_write_time(mFolder / name, fs::file_time_type::clock::now() - std::chrono::seconds(age));
  }
  bool has(const std::string &name) const { return fs::exists(mFolder / name); }
  std::string file(const std::string &name) const { return (mFolder / name).string(); }

  fs::path mFolder;
};

TEST_F(CacheFolder, PurgeDeletesOldestCacheFilesFirstAndNothingElse)
{
  make("town_1.ml", 10, 17, 400);
  make("town_2.ml", 10, 17, 300);
  make("valley_3-raw.ml", 10, 17, 200);
  make("current_4.ml", 10, 17, 500);
  // Decoys: not cache names, a folder below, and other extensions.
  make("notes.txt", 50, 0, 1000);
  make("save_5.mlx", 50, 0, 1000);
  make("sub/town_6.ml", 50, 0, 1000);
  make("mod_ABC.ml", 50, 0, 1000);

  lightingCache::purge(mFolder.string(), file("current_4.ml"), 25, "");
  // 40 kB of cache files: the two least recently written go.
  EXPECT_FALSE(has("town_1.ml"));
  EXPECT_FALSE(has("town_2.ml"));
  EXPECT_TRUE(has("valley_3-raw.ml"));
  EXPECT_TRUE(has("current_4.ml"));
  for (const char *decoy : {"notes.txt", "save_5.mlx", "sub/town_6.ml", "mod_ABC.ml"})
    EXPECT_TRUE(has(decoy)) << decoy;
}

TEST_F(CacheFolder, PurgeMethodsAndTheUnlimitedSize)
{
  // 45 kB of candidates plus 1 kB current, kept within 32 kB.
  struct Case {
    const char *method;
    bool aKept, bKept, cKept;
  } cases[] = {{"minSize", true, false, false}, {"MAXSIZE", false, true, true}, {"", false, false, true}};
  for (const Case &c : cases) {
    make("a_1.ml", 30, 17, 100); // largest
    make("b_2.ml", 5, 17, 300);  // smallest, least recently written
    make("c_3.ml", 10, 17, 10);  // newest
    make("cur_9.ml", 1);
    lightingCache::purge(mFolder.string(), file("cur_9.ml"), 32, c.method);
    EXPECT_EQ(has("a_1.ml"), c.aKept) << c.method;
    EXPECT_EQ(has("b_2.ml"), c.bKept) << c.method;
    EXPECT_EQ(has("c_3.ml"), c.cKept) << c.method;
    EXPECT_TRUE(has("cur_9.ml")) << c.method;
    for (const char *name : {"a_1.ml", "b_2.ml", "c_3.ml"})
      fs::remove(mFolder / name);
  }

  // -1 keeps every whole cache file but removes the damaged ones.
  make("good_1.ml", 40);
  make("bad_2.ml", 1, 16);
  make("cur_9.ml", 1, 3);
  lightingCache::purge(mFolder.string(), file("cur_9.ml"), -1, "");
  EXPECT_TRUE(has("good_1.ml"));
  EXPECT_FALSE(has("bad_2.ml"));
  EXPECT_TRUE(has("cur_9.ml"));
  // No current name: nothing is purged.
  lightingCache::purge(mFolder.string(), "", 0, "");
  EXPECT_TRUE(has("good_1.ml"));
}

TEST_F(CacheFolder, AFailedSaveKeepsTheOldFileWhole)
{
  PersistInfo good;
  auto mission = std::make_unique<PersistInfo::MissionChunk>();
  mission->mChunkCRC = 99;
  good.mChunks.push_back(std::move(mission));
  const std::string path = file("town_1.ml");
  ASSERT_TRUE(lightingCache::save(path.c_str(), good));
  const auto size = fs::file_size(path);

  // A terrain chunk without a light map cannot be written.
  PersistInfo bad;
  bad.mChunks.push_back(std::make_unique<PersistInfo::MissionChunk>());
  bad.mChunks.push_back(std::make_unique<PersistInfo::TerrainChunk>());
  EXPECT_FALSE(lightingCache::save(path.c_str(), bad));
  EXPECT_EQ(fs::file_size(path), size);
  PersistInfo back;
  ASSERT_TRUE(lightingCache::load(path.c_str(), back));
  EXPECT_EQ(back.mChunks[0]->mChunkCRC, 99u);
  size_t files = 0;
  for (const auto &entry : fs::directory_iterator(mFolder))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1u); // no temporary left behind
}

// A lighting folder that links outside, or a cache name in it that does,
// leads no write and no delete there.
TEST_F(CacheFolder, LinksLeadNoWriteOrDeleteOutside)
{
  const fs::path outside = fs::path(::testing::TempDir()) / "lightCache_outside";
  fs::remove_all(outside);
  fs::create_directories(outside);
  std::ofstream(outside / "notes_1234abcd.ml") << "XXXXforeign";
  std::ofstream(outside / "far_beef.ml") << "XXXXforeign";
  const fs::path linked = mFolder / "lighting";
  fs::create_directory_symlink(outside, linked);
  PersistInfo info;
  info.mChunks.push_back(std::make_unique<PersistInfo::MissionChunk>());
  {
    ConsoleRecorder console;
    EXPECT_FALSE(lightingCache::save((linked / "town_5b85a6d2.ml").string().c_str(), info));
    lightingCache::purge(linked.string(), (linked / "town_5b85a6d2.ml").string(), 0, "");
    EXPECT_EQ(console.containing("is outside the game and user data folders; the cache is not written").size(), 1u);
    EXPECT_EQ(console.containing("is outside the game and user data folders; the cache is not purged").size(), 1u);
  }
  // A cache name inside the real folder that links to an outside file.
  make("current_4.ml", 1);
  fs::create_symlink(outside / "far_beef.ml", mFolder / "far_beef.ml");
  lightingCache::purge(mFolder.string(), file("current_4.ml"), 0, "");
  EXPECT_TRUE(fs::exists(outside / "notes_1234abcd.ml"));
  EXPECT_TRUE(fs::exists(outside / "far_beef.ml"));
  EXPECT_FALSE(fs::exists(outside / "town_5b85a6d2.ml"));
  fs::remove_all(outside);
}

// A link planted at the temporary name is refused; a plain file a kill left
// there is replaced.
TEST_F(CacheFolder, TheTemporaryNameIsNeverWrittenThroughALink)
{
  const fs::path outside = fs::path(::testing::TempDir()) / "lightCache_victim";
  std::ofstream(outside) << "outside";
  const std::string path = file("town_1.ml");
  fs::create_symlink(outside, path + ".tmp");
  PersistInfo info;
  info.mChunks.push_back(std::make_unique<PersistInfo::MissionChunk>());
  {
    ConsoleRecorder console;
    EXPECT_FALSE(lightingCache::save(path.c_str(), info));
    EXPECT_TRUE(console.mentions("town_1.ml.tmp' is a link or not a plain file"));
  }
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
  fs::remove(path + ".tmp");
  std::ofstream(path + ".tmp") << "left by a kill";
  EXPECT_TRUE(lightingCache::save(path.c_str(), info));
  PersistInfo back;
  EXPECT_TRUE(lightingCache::load(path.c_str(), back));
  fs::remove(outside);
}

} // namespace
