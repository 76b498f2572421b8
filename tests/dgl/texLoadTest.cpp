// Textures by name: the low-detail names, the extension orders, the ".alpha"
// merge, the folder fall-backs, and chunked textures.
#include "console/core/console.h"
#include "core/stringTable.h"
#include "dgl/gChunkedTexture.h"
#include "dgl/gTexManager.h"
#include "texTestUtil.h"

namespace {

using TexLoad = TextureTest;

// Record names are compared with EXPECT_EQ, which matches interned entries by identity, so an
// expected path has to go through the same string table first.
StringTableEntry interned(const std::string &text) { return StringTable->insert(text.c_str()); }

// An empty string and a null pointer are refused alike. The third name is well formed but has no
// file behind it, and the zero count shows that a failed load does not get as far as asking OpenGL
// for a name.
TEST_F(TexLoad, AnEmptyNameLoadsNothing)
{
  EXPECT_EQ(TextureManager::loadTexture("", TexPlain, false), nullptr);
  EXPECT_EQ(TextureManager::loadTexture(nullptr, TexPlain, false), nullptr);
  EXPECT_FALSE(TextureHandle(path("art/nothing").c_str()).isValid());
  EXPECT_EQ(gl.genCalls, 0u);
}

TEST_F(TexLoad, ACachedTextureIsReturnedWithoutLoading)
{
  copyFixture("png_rgb.png", "art/tree.png");
  TextureRecord *first = TextureManager::loadTexture(path("art/tree").c_str(), TexPlain, false);
  ASSERT_NE(first, nullptr);
  // With the file gone, the second load can only succeed by finding the record already registered
  // under this name. The single generated name confirms that nothing was uploaded twice.
  removeFile("art/tree.png");
  EXPECT_EQ(TextureManager::loadTexture(path("art/tree").c_str(), TexPlain, false), first);
  EXPECT_EQ(gl.genCalls, 1u);
}

TEST_F(TexLoad, AHandleOutlivingItsManagerIsEmptyAndLoadsAgainInTheNextOne)
{
  copyFixture("png_rgb.png", "art/tree.png");
  TextureHandle kept(path("art/tree").c_str());
  TextureHandle copy = kept;
  ASSERT_NE(kept.getGLTexture(), 0u);
  TextureManager::destroy();
  TextureManager::create();
  // A cached shape's materials keep their handles across a restart of the manager.
  EXPECT_EQ(kept.getBitmap(), nullptr);
  EXPECT_EQ(kept.getGLTexture(), 0u);
  EXPECT_EQ(TextureManager::getFirstRecord(), nullptr);
  // Two handles share the record of the old manager. Emptying this one leaves kept as the sole
  // holder, so the assignment below releases the old record while it loads into the new manager.
  copy = TextureHandle();
  EXPECT_TRUE(kept.assignTexture(path("art/tree").c_str()));
  EXPECT_NE(kept.getGLTexture(), 0u);
  EXPECT_EQ(TextureManager::getFirstRecord(), kept.getRecord());
}

// One row of the low-detail table. The asked and registered names are relative to art/ and carry
// no extension, because the loader finds the extension itself and registers the name without it.
struct ModeCase {
  const char *what;
  S32 modelMode, terrainMode;
  std::vector<const char *> files; // below art/
  const char *asked;
  const char *registered;
};

TEST_F(TexLoad, LowDetailModesChooseTheFileAndTheRegisteredName)
{
  const ModeCase cases[] = {
      {"both high: the prefix is stripped", 0, 0, {"tree.png", "lm_tree.png"}, "lm_tree", "tree"},
      {"low models first", 1, 0, {"tree.png", "lm_tree.png"}, "tree", "lm_tree"},
      {"low models fall back to the plain file", 1, 0, {"tree.jpg"}, "tree", "tree"},
      {"low terrain first", 0, 1, {"tree.png", "lt_tree.png"}, "tree", "lt_tree"},
      {"both low: the model prefix, then the terrain one", 1, 1, {"lt_tree.png", "tree.png"}, "tree", "lt_tree"},
      {"both low, both present", 1, 1, {"lt_tree.png", "lm_tree.png"}, "tree", "lm_tree"},
  };
  const char *fixtures[] = {"png_rgb.png", "jpg_rgb.jpg"};
  for (const ModeCase &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh manager for each row keeps a record registered by an earlier row from answering the
    // load.
    TextureManager::destroy();
    TextureManager::create();
    Con::setVariable("Pref::TextureManager::LowModelPrefix", "lm_");
    Con::setVariable("Pref::TextureManager::LowTerrainPrefix", "lt_");
    Con::setIntVariable("Pref::TextureManager::ModelMode", c.modelMode);
    Con::setIntVariable("Pref::TextureManager::TerrainMode", c.terrainMode);
    // The pointer difference is the row's index, so the third row uses case2/art/. In a shared
    // folder, the lm_tree.png copied for the second row would still be there, and the third row
    // could not show the fall-back to the plain file.
    const std::string folder = std::string("case") + std::to_string(&c - cases) + "/art/";
    // The fixture is picked by the extension of the target name, so a .jpg file holds JPEG data
    // and anything else holds PNG data.
    for (const char *file : c.files)
      copyFixture(fixtures[dStrstr(file, ".jpg") ? 1 : 0], folder + file);
    TextureRecord *record = TextureManager::loadTexture(path(folder + c.asked).c_str(), TexPlain, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, interned(path(folder + c.registered)));
  }
}

// The fixtures differ in size, so the width of the loaded bitmap tells which file was chosen.
// Folder a holds all three types; folder b leaves out the PNG, so that only the order of .bm8 and
// .bmp matters there.
TEST_F(TexLoad, ExtensionsAreTriedInOrder)
{
  copyFixture("png_rgb.png", "a/tree.png");       // 8 x 4
  copyFixture("bmp_rgb24_w3.bmp", "a/tree.bmp");  // 3 x 4
  copyFixture("bm8_mips.bm8", "a/tree.bm8");
  copyFixture("bmp_pal8_w5.bmp", "b/tree.bmp");   // 5 x 4
  copyFixture("bm8_mips.bm8", "b/tree.bm8");
  GBitmap *normal = TextureManager::loadBitmapFile(path("a/tree").c_str(), false);
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(normal->getWidth(), 8u);
  delete normal;

  // The paletted order, when paletted textures are usable and asked for.
  gGLCaps.hasPalettedTexture = true;
  // This preference works together with the capability set above: both are on when the .bm8 wins.
  Con::setBoolVariable("$pref::OpenGL::forcePalettedTexture", true);
  GBitmap *paletted = TextureManager::loadBitmapFile(path("b/tree").c_str(), false);
  ASSERT_NE(paletted, nullptr);
  EXPECT_EQ(paletted->getFormat(), GBitmap::FormatPaletted8);
  EXPECT_NE(paletted->getWidth(), 5u) << "the .bm8 comes before the .bmp";
  delete paletted;
  // Switching the extension off outweighs the force preference, which is still on. The search
  // returns to the normal order, where the .bmp comes before the .bm8, hence the width of 5.
  Con::setBoolVariable("$pref::OpenGL::disableEXTPalettedTexture", true);
  GBitmap *switchedOff = TextureManager::loadBitmapFile(path("b/tree").c_str(), false);
  ASSERT_NE(switchedOff, nullptr);
  EXPECT_EQ(switchedOff->getWidth(), 5u);
  delete switchedOff;
}

// Each folder is one case: m has an alpha image of matching size, s one of another size, r a
// colour image that already has alpha, and c an alpha image that is itself in colour.
TEST_F(TexLoad, AnAlphaImageOfTheSameSizeBecomesTheAlphaOfAColourImage)
{
  copyFixture("jpg_rgb.jpg", "m/tree.jpg");
  copyFixture("png_grey.png", "m/tree.alpha.png");
  copyFixture("jpg_rgb.jpg", "s/tree.jpg");
  copyFixture("png_tall2049.png", "s/tree.alpha.png");
  copyFixture("png_rgba.png", "r/tree.png");
  copyFixture("png_grey.png", "r/tree.alpha.png");
  copyFixture("jpg_rgb.jpg", "c/tree.jpg");
  copyFixture("jpg_rgb.jpg", "c/tree.alpha.jpg");

  GBitmap *merged = TextureManager::loadBitmapFile(path("m/tree").c_str(), false);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->getFormat(), GBitmap::FormatRGBA32);
  EXPECT_EQ(merged->getNumMipLevels(), 1u);
  // grey (x, y) = 30x + 5y; the colour comes from the JPEG.
  EXPECT_EQ(merged->getAddress(3, 2)[3], 100);
  // The alpha is exact, 30 * 3 + 5 * 2 = 100, because PNG is lossless. The red value gets a
  // tolerance of 3 because JPEG is not.
  EXPECT_NEAR(merged->getAddress(3, 2)[0], 110, 3);
  delete merged;

  GBitmap *otherSize = TextureManager::loadBitmapFile(path("s/tree").c_str(), false);
  ASSERT_NE(otherSize, nullptr);
  // On a size mismatch the alpha image is ignored and the load still succeeds, with the colour
  // image left in its three-channel format.
  EXPECT_EQ(otherSize->getFormat(), GBitmap::FormatRGB24);
  delete otherSize;

  GBitmap *rgba = TextureManager::loadBitmapFile(path("r/tree").c_str(), false);
  ASSERT_NE(rgba, nullptr);
  // The image's own alpha at (3, 2) is 32 * 3 + 8 * 2 = 112. Had the grey image been merged in,
  // this would read 100.
  EXPECT_EQ(rgba->getAddress(3, 2)[3], 32 * 3 + 8 * 2) << "its own alpha";
  delete rgba;

  // A colour alpha image gives the mean of its channels.
  GBitmap *colourAlpha = TextureManager::loadBitmapFile(path("c/tree").c_str(), false);
  ASSERT_NE(colourAlpha, nullptr);
  ASSERT_EQ(colourAlpha->getFormat(), GBitmap::FormatRGBA32);
  // Colour and alpha come from the same JPEG here, so the merged pixel holds the three values its
  // alpha was computed from. The mean is an integer division and rounds down.
  const U8 *p = colourAlpha->getAddress(1, 1);
  EXPECT_EQ(p[3], (U32(p[0]) + p[1] + p[2]) / 3);
  delete colourAlpha;
}

TEST_F(TexLoad, ParentFoldersAreSearchedAndTheFoundPathRegistered)
{
  copyFixture("png_rgb.png", "a/tree.png");
  // Only a/ has the file, so the search climbs from a/b/c. The record is named after the place
  // where the file was found, not after the path asked for.
  TextureRecord *record = TextureManager::loadTexture(path("a/b/c/tree").c_str(), TexPlain, false);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->name, interned(path("a/tree")));

  // The bitmap loader's own fall-back.
  GBitmap *bitmap = TextureManager::loadBitmapFile(path("a/x/y/tree").c_str(), true);
  ASSERT_NE(bitmap, nullptr);
  delete bitmap;
  // The last argument switches the climb on. The same path that was just found through its parents
  // fails without it, and a name found in no parent folder gives null.
  EXPECT_EQ(TextureManager::loadBitmapFile(path("a/x/y/tree").c_str(), false), nullptr);
  EXPECT_EQ(TextureManager::loadBitmapFile(path("a/missing").c_str(), true), nullptr);
}

TEST_F(TexLoad, OverlongNamesAreRefused)
{
  // 600 characters come on top of the test folder's path. The bitmap loader is asked with the
  // parent search on, so that route has to refuse the name as well.
  const std::string name = path(std::string(600, 'n'));
  EXPECT_EQ(TextureManager::loadTexture(name.c_str(), TexPlain, false), nullptr);
  EXPECT_EQ(TextureManager::loadBitmapFile(name.c_str(), true), nullptr);
}

TEST_F(TexLoad, TerrainTexturePathsFollowTheTerrainMode)
{
  Con::setVariable("Pref::TextureManager::LowTerrainPrefix", "lt_");
  EXPECT_EQ(TextureManager::getTerrainTexturePath("ter/lt_grass"), StringTable->insert("ter/grass"));
  EXPECT_EQ(TextureManager::getTerrainTexturePath("ter/grass"), StringTable->insert("ter/grass"));
  // In low mode the prefix is added unless the file name already starts with it, and the
  // comparison ignores case: LT_grass stays as it is instead of becoming lt_LT_grass.
  TextureManager::setTerrainMode(1);
  EXPECT_EQ(TextureManager::getTerrainTexturePath("ter/grass"), StringTable->insert("ter/lt_grass"));
  EXPECT_EQ(TextureManager::getTerrainTexturePath("ter/LT_grass"), StringTable->insert("ter/LT_grass"));
}

TEST_F(TexLoad, ChunkedTexturesSplitIntoTilesOf256)
{
  ChunkedTextureHandle handle("big", filled(600, 300, GBitmap::FormatRGB24), false);
  ASSERT_TRUE(handle.isValid());
  EXPECT_EQ(handle.getChunksWide(), 3u);
  EXPECT_EQ(handle.getChunksHigh(), 2u);
  // 600 splits into 256 + 256 + 88 and 300 into 256 + 44. The last column and row report their
  // true size, not one padded to a power of two.
  const U32 widths[] = {256, 256, 88}, heights[] = {256, 44};
  for (U32 row = 0; row < 2; row++) {
    for (U32 column = 0; column < 3; column++) {
      TextureHandle chunk = handle.getSubTexture(column, row);
      ASSERT_TRUE(chunk.isValid());
      EXPECT_EQ(chunk.getWidth(), widths[column]);
      EXPECT_EQ(chunk.getHeight(), heights[row]);
      // Clamping keeps linear filtering at a tile's edge from blending in texels of its opposite
      // edge, which would show as seams between tiles.
      EXPECT_TRUE(chunk.getRecord()->clamp);
      EXPECT_EQ(chunk.getRecord()->kind, U32(TexPlain));
    }
  }
  EXPECT_FALSE(handle.getSubTexture(3, 0).isValid());
  // Shared by name while listed; the last unlock frees it and its chunks.
  ChunkedTextureHandle again = handle;
  // The name has to be read before the unlocks, since no chunk can be reached afterwards. The
  // temporary handle dies at the end of this statement and so does not keep the chunk alive.
  const U32 name = handle.getSubTexture(0, 0).getGLTexture();
  handle.unlock();
  EXPECT_TRUE(again.isValid());
  again.unlock();
  EXPECT_FALSE(gl.isLive(name));
  EXPECT_FALSE(again.isValid());
}

TEST_F(TexLoad, ChunkedTexturesLoadByNameOnce)
{
  copyFixture("png_rgb.png", "ui/panel.png");
  ChunkedTexture *first = TextureManager::loadChunkedTexture(path("ui/panel").c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->bitmap, nullptr) << "a loaded chunked texture keeps no bitmap";
  EXPECT_EQ(TextureManager::loadChunkedTexture(path("ui/panel").c_str()), first);
  EXPECT_EQ(TextureManager::loadChunkedTexture(path("ui/none").c_str()), nullptr);
  EXPECT_EQ(TextureManager::loadChunkedTexture(nullptr), nullptr);
  // A kept one takes a new bitmap of another size.
  ChunkedTexture *kept = TextureManager::registerChunkedTexture("kept", filled(300, 10), true);
  EXPECT_EQ(TextureManager::registerChunkedTexture("kept", filled(10, 600), true), kept);
  EXPECT_EQ(kept->chunksWide, 1u);
  EXPECT_EQ(kept->chunksHigh, 3u);
}

} // namespace
