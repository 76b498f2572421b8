// The Linux platform font over FreeType and fontconfig, with DejaVu Sans,
// and GFont fonts made from it and from their cache files.
#include <gtest/gtest.h>

#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gFont.h"
#include "dglTestUtil.h"
#include "platform/platformFile.h"
#include "platform/platformFont.h"

namespace {

TEST(PlatformFont, DejaVuSansRasterisesAtASmallSize)
{
  PlatformFont *font = PlatformFont::create("DejaVu Sans", 12, 0);
  ASSERT_NE(font, nullptr);
  // The size is the cell height.
  EXPECT_GE(font->fontHeight(), 12u);
  EXPECT_LE(font->fontHeight(), 14u);
  EXPECT_GT(font->fontBaseline(), font->fontHeight() / 2);
  EXPECT_LT(font->fontBaseline(), font->fontHeight());

  EXPECT_TRUE(font->isValidChar('A'));
  EXPECT_TRUE(font->isValidChar("\xC3\xA9")); // é
  EXPECT_FALSE(font->isValidChar(UTF16(0)));
  EXPECT_FALSE(font->isValidChar(UTF16(0xE000))); // private use: not in the face

  GlyphInfo a = font->getCharInfo('A');
  ASSERT_NE(a.pixels, nullptr);
  EXPECT_GT(a.width, 3u);
  EXPECT_LE(a.width, 12u);
  EXPECT_GT(a.height, 5u);
  EXPECT_LE(a.height, font->fontHeight());
  EXPECT_GT(a.advance, 4);
  EXPECT_LE(S32(a.originY), S32(font->fontBaseline()));
  U8 darkest = 0;
  for (U32 i = 0; i < a.width * a.height; i++)
    darkest = a.pixels[i] > darkest ? a.pixels[i] : darkest;
  EXPECT_GT(darkest, 200);
  delete[] a.pixels;

  GlyphInfo space = font->getCharInfo(' ');
  EXPECT_EQ(space.pixels, nullptr);
  EXPECT_GT(space.advance, 0);
  GlyphInfo g = font->getCharInfo("g");
  EXPECT_LT(S32(g.height) - g.originY, 5); // the descender goes below the baseline
  EXPECT_GT(S32(g.height) - g.originY, 0);
  delete[] g.pixels;
  delete font;
}

TEST(PlatformFont, MissingFacesFallBackToDejaVu)
{
  EXPECT_EQ(PlatformFont::create("No Such Face Anywhere", 12, 0), nullptr);
  EXPECT_EQ(PlatformFont::create("DejaVu Sans", 0, 0), nullptr);
  EXPECT_EQ(PlatformFont::create(nullptr, 12, 0), nullptr);

  ConsoleCapture console;
  PlatformFont *font = PlatformFont::createWithFallbacks("No Such Face Anywhere", 12, 2);
  ASSERT_NE(font, nullptr);
  ASSERT_FALSE(console.lines().empty());
  EXPECT_EQ(console.lines()[0], "Loading platform font failed, trying font fallbacks...");
  EXPECT_FALSE(console.contains("Font fallback utterly failed."));
  EXPECT_TRUE(font->isValidChar('A'));
  delete font;
}

TEST(PlatformFont, TheChainEndsWithTheNullFace)
{
  ConsoleCapture console;
  EXPECT_EQ(PlatformFont::createWithFallbacks(nullptr, 12, 0), nullptr);
  EXPECT_TRUE(console.contains("Font fallback utterly failed."));
}

// Fonts made by GFont::create are resources of the resource manager.
using FontFromPlatform = FontResourceTest;

TEST_F(FontFromPlatform, CreateMeasuresAndCachesThroughTheCacheFile)
{
  const std::string dir = testFilePath("_cache");
  Platform::createPath((dir + "/").c_str());
  Platform::deleteFile((dir + "/DejaVu Sans 14 (ansi).uft").c_str()); // from an earlier run
  U32 width = 0, glyphs = 0, hX = 0;
  {
    Resource<GFont> font = GFont::create("DejaVu Sans", 14, dir.c_str(), 0);
    ASSERT_TRUE(font.isValid());
    ASSERT_NE(font->getPlatformFont(), nullptr);
    EXPECT_EQ(std::string(font->getCacheFile()), dir + "/DejaVu Sans 14 (ansi).uft");
    width = font->getStrWidth("Hello, world");
    EXPECT_GT(width, 50u);
    EXPECT_LT(width, 140u);
    glyphs = font->getNumGlyphs();
    EXPECT_GT(glyphs, 8u);
    const GlyphInfo &h = font->getCharInfo('H');
    ASSERT_EQ(h.sheet, 0);
    EXPECT_GT(h.width, 0u);
    hX = h.sheetX;

    // Asked again, the same font is shared.
    Resource<GFont> again = GFont::create("DejaVu Sans", 14, dir.c_str(), 0);
    EXPECT_EQ(static_cast<GFont *>(again), static_cast<GFont *>(font));
    EXPECT_EQ(font.getObject()->lockCount, 2);

    FileStream out;
    ASSERT_TRUE(ResourceManager->openFileForWrite(out, font->getCacheFile()));
    ASSERT_TRUE(font->writeCache(out));
  }
  // Purged, the font is read back from its cache file.
  ResourceManager->purge();
  Resource<GFont> cached = GFont::create("DejaVu Sans", 14, dir.c_str(), 0);
  ASSERT_TRUE(cached.isValid());
  EXPECT_EQ(cached->getNumGlyphs(), glyphs);
  EXPECT_EQ(cached->getStrWidth("Hello, world"), width);
  EXPECT_EQ(cached->getCharInfo('H').sheetX, hX);
  // The face is on the system, so more glyphs can still be made.
  EXPECT_TRUE(cached->cacheGlyph('Q'));
}

// Texts that ask for ever new sizes do not pile fonts up: past a bound the
// oldest made fonts that nothing holds are freed; a held one stays shared.
TEST_F(FontFromPlatform, MadeFontsThatNothingHoldsAreBounded)
{
  const std::string dir = testFilePath("_bounded");
  const S32 before = ResourceManager->getDictionary().getEntryCount();
  Resource<GFont> held = GFont::create("DejaVu Sans", 9, dir.c_str(), 0);
  ASSERT_TRUE(held.isValid());
  for (U32 size = 10; size < 130; ++size)
    ASSERT_TRUE(GFont::create("DejaVu Sans", size, dir.c_str(), 0).isValid());
  EXPECT_LE(ResourceManager->getDictionary().getEntryCount() - before, 60);
  EXPECT_EQ(GFont::create("DejaVu Sans", 9, dir.c_str(), 0).getObject(), held.getObject());
}

TEST_F(FontFromPlatform, ADamagedCacheFileIsMadeAnew)
{
  const std::string dir = testFilePath("_cache");
  Platform::createPath((dir + "/").c_str());
  char name[256];
  GFont::getCacheFileName(name, sizeof(name), dir.c_str(), "DejaVu Sans", 11, 0);
  writeWholeFile(name, {2, 0, 0, 0, 4, 'J', 'u', 'n', 'k'});
  ConsoleCapture console;
  Resource<GFont> font = GFont::create("DejaVu Sans", 11, dir.c_str(), 0);
  ASSERT_TRUE(font.isValid());
  EXPECT_TRUE(console.contains("GFont::read - cache version 2"));
  EXPECT_NE(font->getPlatformFont(), nullptr);
  EXPECT_EQ(font->getNumGlyphs(), 0u);
  EXPECT_FALSE(GFont::create("DejaVu Sans", 11, dir.c_str(), 99).isValid());
}

} // namespace
