/*
 * Builds a fresh engine around each texture test and takes it down again. The console is started
 * once for the whole binary, while SetUp creates the resource manager, registers the bitmap
 * loaders, creates the texture manager and resets its preferences and static flags. TearDown goes
 * the other way and checks that no texture name is left. The helpers put files in the test's own
 * folder, make plain bitmaps and run script functions.
 */
#include "texTestUtil.h"

#include <filesystem>

#include "console/core/console.h"
#include "core/resManager.h"
#include "dglTestUtil.h"

namespace {

// The console comes up once for the binary (after the string table).
class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Con::init(); }
  void TearDown() override { Con::shutdown(); }
};
// The comma expression registers the environment during static initialization, before the tests
// run, and yields true only to have something to store. Googletest takes ownership of the object.
const bool gConsoleEnvironment = (::testing::AddGlobalTestEnvironment(new ConsoleEnvironment), true);

// One function is made per extension, since the reader receives just the stream and could not tell
// the format otherwise.
template <const char *Extension> ResourceInstance *readAs(Stream &stream)
{
  return GBitmap::findLoader(Extension)->create(stream);
}
// Named arrays are needed here because a string literal cannot be a template argument.
constexpr char c_jpg[] = ".jpg", c_png[] = ".png", c_gif[] = ".gif", c_bmp[] = ".bmp", c_bm8[] = ".bm8",
               c_dbm[] = ".dbm";

const char *const c_resetPrefs[] = {
    "$pref::OpenGL::force16BitTexture",   "$pref::OpenGL::forcePalettedTexture",
    "$pref::OpenGL::allowCompression",    "$pref::OpenGL::disableSubImage",
    "$pref::OpenGL::disableEXTPalettedTexture", "$pref::OpenGL::disableARBTextureCompression",
};
const char *const c_resetLowDetail[] = {
    "Pref::TextureManager::LowModelPrefix", "Pref::TextureManager::LowTerrainPrefix",
    "Pref::TextureManager::ModelMode", "Pref::TextureManager::TerrainMode",
};

} // namespace

void TextureTest::SetUp()
{
  mSavedCaps = gGLCaps;
  gGLCaps = GLCaps();
  gGLCaps.maxAnisotropy = 8.0f;
  gGLCaps.hasEdgeClamp = true;

  ResManager::create();
  ResourceManager->registerExtension(".jpg", readAs<c_jpg>);
  ResourceManager->registerExtension(".png", readAs<c_png>);
  ResourceManager->registerExtension(".gif", readAs<c_gif>);
  ResourceManager->registerExtension(".bmp", readAs<c_bmp>);
  ResourceManager->registerExtension(".bm8", readAs<c_bm8>);
  ResourceManager->registerExtension(".dbm", readAs<c_dbm>);

  // Hooks and flags are static, so whatever an earlier test set would still be there.
  TextureManager::hooks() = TextureManager::Hooks();
  TextureManager::useSmallTextures = false;
  TextureManager::resurrectionLatch = false;
  TextureManager::texturesResurrected = false;
  TextureManager::create();
  for (const char *name : c_resetPrefs)
    Con::setBoolVariable(name, false);
  Con::setFloatVariable("$pref::OpenGL::textureAnisotropy", 0.0f);
  for (const char *name : c_resetLowDetail)
    Con::setVariable(name, "");
  TextureManager::setMipReduction(0);
  TextureManager::setSkyMipReduction(0);
  TextureManager::setInteriorMipReduction(0);

  mDir = testFilePath("_files");
  // Clears what an interrupted run may have left.
  std::filesystem::remove_all(mDir);
  std::filesystem::create_directories(mDir);
}

void TextureTest::TearDown()
{
  // A test may already have destroyed the manager itself. The destruction has to come before the
  // check for live names, as it releases the remaining textures.
  if (TextureManager::isCreated())
    TextureManager::destroy();
  // Every texture name made was deleted again.
  EXPECT_TRUE(gl.live.empty()) << gl.live.size() << " texture names left";
  TextureManager::hooks() = TextureManager::Hooks();
  ResManager::destroy();
  std::filesystem::remove_all(mDir);
  gGLCaps = mSavedCaps;
}

void TextureTest::copyFixture(const char *fixture, const std::string &name) const
{
  const std::string to = path(name);
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(std::string(KV_TEST_DATA_DIR) + "/" + fixture, to,
                             std::filesystem::copy_options::overwrite_existing);
}

void TextureTest::removeFile(const std::string &name) const { std::filesystem::remove(path(name)); }

GBitmap *TextureTest::filled(U32 width, U32 height, GBitmap::BitmapFormat format, U8 value)
{
  GBitmap *bitmap = new GBitmap(width, height, false, format);
  dMemset(bitmap->getWritableBits(0), value, bitmap->getByteSize());
  return bitmap;
}

std::string TextureTest::call(std::vector<std::string> args)
{
  // The pointers refer to the strings in args, which is a by-value parameter and so outlives the
  // call.
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  return Con::executeFunction(S32(argv.size()), argv.data());
}
