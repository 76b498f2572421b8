/*
 * Shared ground for the dgl tests: process-wide setup, whole-file and bitmap reading, per-test
 * file names and the two font fixtures. The string table is created before the first test; after
 * the last one the resource manager is destroyed and the fonts shut down. FontResourceTest wraps
 * FontTest, so the texture manager comes up before the resource manager and is destroyed after it.
 */
#include "dglTestUtil.h"

#include <cstdio>

#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "platform/platformFont.h"

namespace {
ResourceInstance *readFontCache(Stream &stream) { return GFont::loadCacheFile(stream); }

// The string table lives for the whole program (the console comes up in
// texTestUtil.cpp).
class DglEnvironment : public ::testing::Environment {
public:
  void SetUp() override { _StringTable::create(); }
  void TearDown() override
  {
    ResManager::destroy();
    createFontShutdown();
  }
};
// The comma expression makes registration part of a constant's initialiser, so it happens before
// main runs the tests. gtest owns the environment and deletes it.
const bool gEnvironment = (::testing::AddGlobalTestEnvironment(new DglEnvironment), true);
} // namespace

std::vector<U8> readWholeFile(const std::string &path)
{
  std::vector<U8> bytes;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    ADD_FAILURE() << "cannot open " << path;
    return bytes;
  }
  U8 buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

std::vector<U8> readFixture(const char *name) { return readWholeFile(std::string(KV_TEST_DATA_DIR) + "/" + name); }

// ASSERT_NE returns from this function only, which is why it must be void; the caller carries on
// with the failure recorded.
void writeWholeFile(const std::string &path, const std::vector<U8> &bytes)
{
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string testFilePath(const char *suffix)
{
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("dgltest_") + info->test_suite_name() + "_" + info->name();
  // Parameterised tests have slashes in their names, which would otherwise read as folders.
  for (char &c : name) {
    if (c == '/')
      c = '_';
  }
  // Relative with a folder, as the resource manager writes files.
  return "./" + name + suffix;
}

GBitmap *readBitmapBytes(const char *extension, std::vector<U8> bytes)
{
  const GBitmap::Loader *loader = GBitmap::findLoader(extension);
  EXPECT_NE(loader, nullptr) << extension;
  if (!loader)
    return nullptr;
  // The stream reads from the by-value parameter, which outlives it.
  ByteStream stream(bytes);
  return loader->create(stream);
}

void FontTest::SetUp() { TextureManager::create(); }

void FontTest::TearDown() { TextureManager::destroy(); }

void FontResourceTest::SetUp()
{
  FontTest::SetUp();
  ResManager::destroy();
  ResManager::create();
  ResourceManager->registerExtension(".uft", readFontCache);
}

void FontResourceTest::TearDown()
{
  ResManager::destroy();
  FontTest::TearDown();
}
