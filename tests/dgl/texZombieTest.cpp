// Zombify and resurrect, the event callbacks, the modes and the script
// functions of the texture manager.
#include "console/core/console.h"
#include "core/stringTable.h"
#include "dgl/gChunkedTexture.h"
#include "dgl/gTexManager.h"
#include "dglTestUtil.h"
#include "texTestUtil.h"

namespace {

using TexZombie = TextureTest;

std::vector<std::string> gEvents;
void recordEvent(U32 code, void *userData)
{
  // An entry joins the callback's own label and the event code, such as "first:0", so one list
  // shows both who was called and in which order.
  gEvents.push_back(std::string(static_cast<const char *>(userData)) + ":" + std::to_string(code));
}

// Three names go in the single delete call: two for the model texture a, which also has a small
// version, and one for b. The bitmap-only texture c keeps its name, so it is not counted.
TEST_F(TexZombie, ZombifyDeletesEveryNameInOneCallAndOnlyOnce)
{
  TextureHandle a("a", filled(256, 256), TexModel, false);
  TextureHandle b("b", filled(8, 8), TexPlain, false);
  TextureHandle onlyBitmap("c", filled(8, 8), TexBitmapOnly, false);
  onlyBitmap.refresh();
  const U32 sheet = onlyBitmap.getGLTexture();
  gl.clearRecords();
  TextureManager::makeZombie();
  EXPECT_EQ(gl.deleteCalls, 1u);
  EXPECT_EQ(gl.deleted.size(), 3u) << "model, its small texture and the plain one";
  EXPECT_EQ(a.getGLTexture(), 0u);
  EXPECT_EQ(a.getRecord()->smallGLName, 0u);
  EXPECT_EQ(onlyBitmap.getGLTexture(), sheet) << "bitmap-only textures are left alone";
  EXPECT_TRUE(TextureManager::isZombie());
  // A second call while already a zombie must not issue another delete, hence the count stays at
  // 1.
  TextureManager::makeZombie();
  EXPECT_EQ(gl.deleteCalls, 1u);
  // Records and handles stay.
  EXPECT_EQ(a.getRecord()->refCount, 1);
  // Ends the zombie state before the handles go out of scope and TearDown destroys the manager.
  TextureManager::resurrect();
}

TEST_F(TexZombie, ResurrectWithoutZombieDoesNothing)
{
  // The texture keeps its bitmap, so a resurrect that ignored the state would have something to
  // upload and would show up in the records.
  TextureHandle a("a", filled(8, 8), TexKeepBitmap, false);
  gl.clearRecords();
  TextureManager::resurrect();
  EXPECT_EQ(gl.genCalls, 0u);
  EXPECT_TRUE(gl.images.empty());
}

// Covers both sources of a rebuild: fromFile and model are read from disk again, while kept and
// keptUnnamed have no file and can come back only from the bitmap in memory.
TEST_F(TexZombie, FlushRebuildsEveryTextureFromItsBitmapOrItsFile)
{
  copyFixture("png_rgb.png", "art/tree.png");
  copyFixture("png_rgba.png", "art/leaf.png");
  TextureHandle fromFile(path("art/tree").c_str(), TexPlain, false);
  TextureHandle model(path("art/leaf").c_str(), TexModel, true);
  TextureHandle kept;
  ASSERT_TRUE(kept.set("in memory", filled(16, 16, GBitmap::FormatRGBA32), false));
  TextureHandle keptUnnamed(nullptr, filled(4, 4), TexKeepBitmap, false);
  ASSERT_TRUE(fromFile.isValid());
  ASSERT_TRUE(model.isValid());
  const TextureHandle *handles[] = {&fromFile, &model, &kept, &keptUnnamed};
  std::vector<U32> before;
  for (const TextureHandle *h : handles)
    before.push_back(h->getGLTexture());

  TextureManager::flush();
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const U32 name = handles[i]->getGLTexture();
    EXPECT_NE(name, 0u);
    // A different name proves that the texture was made anew and not just left alone. This relies
    // on the recording table not handing out a deleted name again.
    EXPECT_NE(name, before[i]);
    EXPECT_TRUE(gl.isLive(name));
    EXPECT_EQ(handles[i]->getRecord()->refCount, 1);
  }
  EXPECT_EQ(model.getRecord()->bitmapWidth, 8u);
  // The clamp asked for at load time must survive the rebuild. It appears as clamp to edge because
  // SetUp reports that capability.
  EXPECT_EQ(gl.param(model.getGLTexture(), GL_TEXTURE_WRAP_S), F32(GL_CLAMP_TO_EDGE));
  EXPECT_NE(kept.getBitmap(), nullptr);
  EXPECT_FALSE(TextureManager::isZombie());
  EXPECT_FALSE(TextureManager::isResurrecting());
}

TEST_F(TexZombie, AMissingFileGetsAPlaceholderAndAConsoleError)
{
  copyFixture("png_rgb.png", "art/gone.png");
  TextureHandle handle(path("art/gone").c_str(), TexPlain, false);
  ASSERT_TRUE(handle.isValid());
  TextureManager::makeZombie();
  // The file goes away while the texture is a zombie, so the load succeeded but the reload cannot.
  removeFile("art/gone.png");
  // Capturing starts only now, which limits the checked output to what resurrect prints.
  ConsoleCapture console;
  TextureManager::resurrect();
  EXPECT_TRUE(console.contains("Error resurrecting the texture cache.\nPossible cause: a bitmap was deleted during the "
                               "course of gameplay.\nMissing Filename: " +
                               path("art/gone") + "."));
  EXPECT_TRUE(console.hasError());
  ASSERT_NE(handle.getGLTexture(), 0u);
  // The fixture is 8 wide, and both the record and the single uploaded image must still say so.
  EXPECT_EQ(handle.getWidth(), 8u) << "the placeholder keeps the texture's size";
  const std::vector<FakeGL::Image> images = gl.imagesOf(handle.getGLTexture());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 8);
}

// Registration hands out consecutive keys, and callbacks run in the order they were registered. A
// flush sends code 0 to every remaining callback before code 1 goes to the first of them; the
// second, unregistered in between, gets neither.
TEST_F(TexZombie, CallbacksRunInOrderAroundTheChange)
{
  gEvents.clear();
  // Writable arrays, because the user data is a plain void pointer and a string literal does not
  // convert to one.
  static char first[] = "first", second[] = "second", third[] = "third";
  const S32 k1 = TextureManager::registerEventCallback(recordEvent, first);
  const S32 k2 = TextureManager::registerEventCallback(recordEvent, second);
  const S32 k3 = TextureManager::registerEventCallback(recordEvent, third);
  EXPECT_EQ(k2, k1 + 1);
  EXPECT_EQ(k3, k2 + 1);
  TextureManager::unregisterEventCallback(k2);
  TextureManager::flush();
  EXPECT_EQ(gEvents, (std::vector<std::string>{"first:0", "third:0", "first:1", "third:1"}));
  TextureManager::unregisterEventCallback(k1);
  TextureManager::unregisterEventCallback(k3);
}

struct HookLog {
  // Static, so that the hook lambdas can reach the log without capturing anything.
  static std::vector<std::string> calls;
};
std::vector<std::string> HookLog::calls;

// The first flush raises both flags. In the second the latch is still up, so texturesResurrected
// stays lowered; once the latch is lowered as well, the third flush raises it again.
TEST_F(TexZombie, TheMinimapAndThePlayViewAreToldOnce)
{
  HookLog::calls.clear();
  TextureManager::hooks().zombifyFogOfWar = [] { HookLog::calls.push_back("zombify fog"); };
  TextureManager::hooks().resurrectFogOfWar = [] { HookLog::calls.push_back("resurrect fog"); };
  TextureManager::flush();
  EXPECT_EQ(HookLog::calls, (std::vector<std::string>{"zombify fog", "resurrect fog"}));
  EXPECT_TRUE(TextureManager::resurrectionLatch);
  EXPECT_TRUE(TextureManager::texturesResurrected);
  // The play view lowers the flag but not the latch: no new signal.
  TextureManager::texturesResurrected = false;
  TextureManager::flush();
  EXPECT_FALSE(TextureManager::texturesResurrected);
  // Both lowered: the next change signals again.
  TextureManager::resurrectionLatch = false;
  TextureManager::flush();
  EXPECT_TRUE(TextureManager::texturesResurrected);
}

// The prefix goes in front of the file name and not the whole path, turning art/tree into
// art/lm_tree. The two fixtures differ in width, 8 against 3, which tells which file is loaded.
// They also differ in extension, so the swap must search for the file by its name without one.
TEST_F(TexZombie, ModelModeSwapsModelTexturesForTheirLowDetailFiles)
{
  copyFixture("png_rgb.png", "art/tree.png");     // 8 x 4
  copyFixture("bmp_rgb24_w3.bmp", "art/lm_tree.bmp"); // 3 x 4
  Con::setVariable("Pref::TextureManager::LowModelPrefix", "lm_");
  TextureHandle model(path("art/tree").c_str(), TexModel, false);
  // Same file but another kind, which gives it a record of its own that the mode change must pass
  // over.
  TextureHandle plain(path("art/tree").c_str(), TexPlain, false);
  ASSERT_EQ(model.getWidth(), 8u);
  EXPECT_EQ(call({"getTextureModelMode"}), "0");

  call({"setTextureModelMode", "1"});
  EXPECT_EQ(call({"getTextureModelMode"}), "1");
  // The comparison is between pointers, so the expected name has to be the interned string from
  // the string table.
  EXPECT_EQ(model.getName(), StringTable->insert(path("art/lm_tree").c_str()));
  EXPECT_EQ(model.getWidth(), 3u);
  EXPECT_NE(model.getGLTexture(), 0u);
  // The record is looked up by its name, so renaming it in place is not enough: it must also be
  // found under the new name.
  EXPECT_EQ(TextureManager::findTexture(model.getName(), TexModel, false), model.getRecord()) << "rehashed";
  EXPECT_EQ(plain.getWidth(), 8u) << "other kinds keep their file";

  TextureManager::setModelMode(0);
  EXPECT_EQ(model.getName(), StringTable->insert(path("art/tree").c_str()));
  EXPECT_EQ(model.getWidth(), 8u);
}

// SetUp cleared the hooks, so there is no terrain to find. The switch still passes through the
// zombie state and must leave it again.
TEST_F(TexZombie, TerrainModeWithoutATerrainStillBringsTheTexturesBack)
{
  TextureHandle kept;
  ASSERT_TRUE(kept.set("kept", filled(8, 8), false));
  call({"setTextureTerrainMode", "1"});
  EXPECT_FALSE(TextureManager::isZombie());
  EXPECT_NE(kept.getGLTexture(), 0u);
  EXPECT_EQ(call({"getTextureTerrainMode"}), "1");
}

TEST_F(TexZombie, TerrainModeSizesTheTerrainCacheAndRefreshesItsMaterials)
{
  // A made-up address that stands for the terrain. The hooks here only compare it and never
  // dereference it, and it is static so that the lambdas can use it without a capture.
  static SimObject *terrain = reinterpret_cast<SimObject *>(0x1000);
  HookLog::calls.clear();
  TextureManager::hooks().findTerrain = [] { return terrain; };
  TextureManager::hooks().setTerrainTextureCacheSize = [](U32 size) {
    HookLog::calls.push_back("cache " + std::to_string(size) + (TextureManager::isZombie() ? " zombie" : ""));
  };
  TextureManager::hooks().refreshTerrainMaterials = [](SimObject *t) {
    HookLog::calls.push_back(std::string("refresh") + (t == terrain ? "" : " other") +
                             (TextureManager::isZombie() ? " zombie" : ""));
  };
  TextureManager::setTerrainMode(1);
  TextureManager::setTerrainMode(1);
  TextureManager::setTerrainMode(0);
  // The cache is resized while the textures are gone, and the materials are refreshed once they
  // are back. Mode 1 gives 128 and mode 0 gives 256. The repeated call with mode 1 changes nothing
  // and so adds no entries.
  EXPECT_EQ(HookLog::calls, (std::vector<std::string>{"cache 128 zombie", "refresh", "cache 256 zombie", "refresh"}));
}

// A mode that comes from the preference, without a call to setTerrainMode, must still reach the
// cache size hook, and exactly once. No terrain hook is set, so the size does not depend on
// finding a terrain.
TEST_F(TexZombie, ATerrainModeOfOneReadAtStartSizesTheCache)
{
  HookLog::calls.clear();
  TextureManager::hooks().setTerrainTextureCacheSize = [](U32 size) {
    HookLog::calls.push_back("cache " + std::to_string(size));
  };
  Con::setVariable("Pref::TextureManager::TerrainMode", "1");
  // No texture comes of this load; it is there to make the manager do its first work after the
  // preference was set.
  EXPECT_EQ(TextureManager::loadTexture("", TexPlain, false), nullptr);
  EXPECT_EQ(TextureManager::getTerrainMode(), 1);
  EXPECT_EQ(HookLog::calls, std::vector<std::string>{"cache 128"});
}

TEST_F(TexZombie, MipReductionFunctionsClampTheirLevel)
{
  // Levels are held to the range 0 to 5: 9 becomes 5, -3 becomes 0 and 2 is kept.
  struct {
    const char *function, *argument;
    S32 expected;
  } cases[] = {{"setOpenGLMipReduction", "9", 5}, {"setOpenGLMipReduction", "-3", 0}, {"setOpenGLMipReduction", "2", 2}};
  for (const auto &c : cases) {
    call({c.function, c.argument});
    EXPECT_EQ(TextureManager::getMipReduction(), c.expected) << c.argument;
  }
  // The sky and interior reductions apply to their kinds only.
  call({"setOpenGLMipReduction", "0"});
  // The sky level is clamped as well: 7 becomes 5, and 64 halved five times gives the width of 2
  // expected below. The interior texture is halved once to 32, and the model texture follows the
  // general level 0 and stays at 64.
  call({"setOpenGLSkyMipReduction", "7"});
  call({"setOpenGLInteriorMipReduction", "1"});
  TextureRecord *sky = TextureManager::registerTexture(nullptr, filled(64, 64), TexSky, false);
  TextureRecord *interior = TextureManager::registerTexture(nullptr, filled(64, 64), TexInterior, false);
  TextureRecord *model = TextureManager::registerTexture(nullptr, filled(64, 64), TexModel, false);
  EXPECT_EQ(sky->downloadedWidth, 2u);
  EXPECT_EQ(interior->downloadedWidth, 32u);
  EXPECT_EQ(model->downloadedWidth, 64u);
}

// Names match without regard to case, and an unknown one such as "fast" falls back to
// GL_DONT_CARE. Each call sends exactly one hint.
TEST_F(TexZombie, CompressionHintFollowsItsNameWhenCompressionIsUsable)
{
  struct {
    const char *argument;
    GLenum hint;
  } cases[] = {{"gl_nicest", GL_NICEST}, {"GL_FASTEST", GL_FASTEST}, {"fast", GL_DONT_CARE}};
  gGLCaps.hasTextureCompression = true;
  for (const auto &c : cases) {
    gl.clearRecords();
    call({"setOpenGLTextureCompressionHint", c.argument});
    ASSERT_EQ(gl.hints.size(), 1u) << c.argument;
    EXPECT_EQ(gl.hints[0], std::make_pair(GLenum(GL_TEXTURE_COMPRESSION_HINT_ARB), c.hint));
  }
  // The capability is still reported here, so this shows that the preference alone is enough to
  // keep the hint from being sent.
  Con::setBoolVariable("$pref::OpenGL::disableARBTextureCompression", true);
  gl.clearRecords();
  call({"setOpenGLTextureCompressionHint", "GL_NICEST"});
  EXPECT_TRUE(gl.hints.empty());
}

TEST_F(TexZombie, AnisotropyFactorIsClampedToTheCard)
{
  gGLCaps.hasAnisotropicFilter = true;
  // Replaces the fixture's limit of 8, so a request for 100 must end at 4.
  gGLCaps.maxAnisotropy = 4.0f;
  // The stored preference and the value given to OpenGL are different things. A request of 0.5 is
  // stored as it is but applied as 2, and -1 is stored as 0 yet applied as 1, the value that means
  // no anisotropy.
  struct {
    const char *argument;
    F32 stored, applied;
  } cases[] = {{"0.5", 0.5f, 2.0f}, {"100", 4.0f, 4.0f}, {"-1", 0.0f, 1.0f}};
  for (const auto &c : cases) {
    gl.clearRecords();
    call({"setOpenGLAnisotropy", c.argument});
    EXPECT_EQ(F32(dAtof(Con::getVariable("$pref::OpenGL::textureAnisotropy"))), c.stored) << c.argument;
    // The test makes no texture, so the parameter is recorded under name 0.
    EXPECT_EQ(gl.param(0, GL_TEXTURE_MAX_ANISOTROPY_EXT), c.applied) << c.argument;
  }
}

TEST_F(TexZombie, ClearTextureHoldsAndFlushFromScript)
{
  // No handle refers to these two records, so they are exactly the ones the script function
  // releases and counts.
  TextureManager::registerTexture("held", filled(8, 8), TexModel, false);
  TextureManager::registerTexture("held too", filled(8, 8), TexModel, false);
  EXPECT_EQ(call({"clearTextureHolds"}), "2");
  TextureHandle kept;
  kept.set("kept", filled(8, 8), false);
  // The name is read before the flush because the handle reports the new one afterwards.
  const U32 before = kept.getGLTexture();
  call({"flushTextureCache"});
  EXPECT_NE(kept.getGLTexture(), before);
  EXPECT_NE(kept.getGLTexture(), 0u);
}

// The file-based texture has to read its picture again, while the one in memory is cut from its
// bitmap. Chunks are invalid as long as the zombie state lasts and must have live names after it.
TEST_F(TexZombie, ChunkedTexturesFreeTheirChunksAndRebuildThem)
{
  copyFixture("png_rgb.png", "ui/backdrop.png");
  ChunkedTextureHandle fromFile(path("ui/backdrop").c_str());
  ChunkedTextureHandle inMemory("wide", filled(600, 300), true);
  ASSERT_TRUE(fromFile.isValid());
  ASSERT_TRUE(inMemory.isValid());
  TextureManager::makeZombie();
  EXPECT_FALSE(inMemory.getSubTexture(0, 0).isValid());
  TextureManager::resurrect();
  for (const ChunkedTextureHandle *h : {&fromFile, &inMemory}) {
    TextureHandle chunk = h->getSubTexture(0, 0);
    ASSERT_TRUE(chunk.isValid());
    EXPECT_TRUE(gl.isLive(chunk.getGLTexture()));
  }
  // Chunks are at most 256 on a side, so a width of 600 splits into 256, 256 and 88. Column 2 in
  // row 1 is the last, partly filled one.
  EXPECT_EQ(inMemory.getSubTexture(2, 1).getWidth(), 88u);
}

} // namespace
