// The font cache's script functions over DejaVu Sans and cache files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gFont.h"
#include "dglTestUtil.h"
#include "platform/platformFile.h"
#include "platform/platformFont.h"

namespace {

// Calls a console function by name: the first string is the function, the rest its arguments. The
// argv pointers point into the strings of args, which is a copy of its own and so outlives the
// call.
void callScript(std::vector<std::string> args)
{
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  Con::executeFunction(S32(argv.size()), argv.data());
}

// Gives each test a cache folder of its own and points the script functions at it. The font helper
// uses the same folder, so a script call and the test work on the same font.
struct FontScript : FontResourceTest {
  std::string dir;

  void SetUp() override
  {
    FontResourceTest::SetUp();
    dir = testFilePath("_fonts");
    Platform::createPath((dir + "/").c_str());
    Con::setVariable("$GUI::fontCacheDirectory", dir.c_str());
  }

  // The path the font code itself would use for this face and size in charset 0.
  std::string cachePath(const char *face, U32 size) const
  {
    char name[256];
    GFont::getCacheFileName(name, sizeof(name), dir.c_str(), face, size, 0);
    return name;
  }
  Resource<GFont> font(const char *face, U32 size) const { return GFont::create(face, size, dir.c_str(), 0); }

  // A cache file of a face the system lacks, with the glyphs of "AB".
  void writeFaceless(const char *face, U32 size) const
  {
    // The glyphs are drawn from DejaVu Sans but stored under the given face. When the file is
    // loaded, no platform font answers to that face, which is the state the tests need.
    GFont *made = GFont::createWithPlatformFont(PlatformFont::create("DejaVu Sans", size, 0), face, size, 0);
    // Measuring caches the glyphs it meets, so the file ends up with exactly two.
    made->getStrWidth("AB");
    FileStream out;
    ASSERT_TRUE(out.open(cachePath(face, size).c_str(), File::Write));
    ASSERT_TRUE(made->writeCache(out));
    delete made;
  }
};

// Populating maps just the characters asked for. A range leaves out its last code, so 65 to 68
// adds A, B and C but not D.
TEST_F(FontScript, PopulateOneFontFromAStringOrARange)
{
  callScript({"populateFontCacheString", "DejaVu Sans", "12", "Hi there"});
  {
    Resource<GFont> f = font("DejaVu Sans", 12);
    ASSERT_TRUE(f.isValid());
    for (char c : std::string("Hi there"))
      EXPECT_NE(f->getCodeMapEntry(UTF16(c)), -1) << c;
    EXPECT_EQ(f->getNumGlyphs(), 7u); // H i blank t h e r
    EXPECT_EQ(f->getCodeMapEntry('A'), -1);
  }

  // From first up to but not including last; codes modulo 65536.
  callScript({"populateFontCacheRange", "DejaVu Sans", "12", "65", "68"});
  // 65536 + 120 cut to 16 bits is 120, so this asks for 'x' alone.
  callScript({"populateFontCacheRange", "DejaVu Sans", "12", std::to_string(65536 + 'x'), std::to_string(65536 + 'y')});
  Resource<GFont> f = font("DejaVu Sans", 12);
  EXPECT_NE(f->getCodeMapEntry('A'), -1);
  EXPECT_NE(f->getCodeMapEntry('C'), -1);
  EXPECT_EQ(f->getCodeMapEntry('D'), -1);
  EXPECT_NE(f->getCodeMapEntry('x'), -1);
  EXPECT_EQ(f->getCodeMapEntry('y'), -1);

  {
    // An empty range, with first equal to last, is neither an error nor a reason to add a glyph.
    ConsoleCapture console;
    callScript({"populateFontCacheRange", "DejaVu Sans", "12", "70", "70"});
    EXPECT_TRUE(console.lines().empty());
    EXPECT_EQ(f->getCodeMapEntry('F'), -1);
  }
  ConsoleCapture console;
  // Only a start beyond the end is an error. Comparing the whole list of lines also shows that
  // nothing else was printed.
  callScript({"populateFontCacheRange", "DejaVu Sans", "12", "71", "70"});
  // 57343 is the last surrogate code and 57344 has no glyph in the font. Each is reported and
  // skipped without ending the loop.
  callScript({"populateFontCacheRange", "DejaVu Sans", "12", "57343", "57345"}); // 0xdfff, 0xe000
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"populateFontCacheRange - range start is after end!",
                                                       "populateFontCacheRange - skipping invalid char 0xdfff",
                                                       "populateFontCacheRange - skipping invalid char 0xe000"}));
}

// Two different failures: at size 0 no font can be loaded at all, while Gone Face loads from its
// cache file but has nothing to draw new glyphs with.
TEST_F(FontScript, FontsThatCannotLoadOrGrowAreReported)
{
  writeFaceless("Gone Face", 12);
  struct Case {
    std::vector<std::string> call;
    const char *line;
  };
  const Case cases[] = {
      {{"populateFontCacheString", "DejaVu Sans", "0", "abc"},
       "populateFontCacheString - could not load font 'DejaVu Sans 0'!"},
      {{"populateFontCacheRange", "DejaVu Sans", "0", "1", "5"},
       "populateFontCacheRange - could not load font 'DejaVu Sans 0'!"},
      {{"populateFontCacheString", "Gone Face", "12", "abc"},
       "populateFontCacheString - font 'Gone Face 12' has no platform font! Cannot generate more characters."},
      {{"populateFontCacheRange", "Gone Face", "12", "97", "99"},
       "populateFontCacheRange - font 'Gone Face 12' has no platform font! Cannot generate more characters."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call[0] + " " + c.call[1]);
    // A fresh capture for each case, so a line printed by an earlier one cannot satisfy the check.
    ConsoleCapture console;
    callScript(c.call);
    EXPECT_TRUE(console.contains(c.line));
  }
  // The cached font still draws what it has and nothing more.
  Resource<GFont> f = font("Gone Face", 12);
  ASSERT_TRUE(f.isValid());
  // Still the A and B that writeFaceless stored; the requests for a, b and c added nothing.
  EXPECT_EQ(f->getNumGlyphs(), 2u);
  EXPECT_FALSE(f->isValidChar('a'));
}

// Three fonts are counted: one with a platform font, one without and one that cannot be loaded.
// Neither of the last two may stop the walk over the others. The steps build on each other, since
// the final report shows the codes added before it.
TEST_F(FontScript, EveryKnownFontIsPopulatedAndReported)
{
  writeFaceless("Gone Face", 12);
  Resource<GFont> gone = font("Gone Face", 12);
  Resource<GFont> made = font("DejaVu Sans", 10);
  ASSERT_TRUE(gone.isValid() && made.isValid());
  // A damaged cache file the resource manager knows of.
  const std::string junk = dir + "/Junk 9 (ansi).uft";
  writeWholeFile(junk, {1, 2, 3});
  // The file has to be known to the resource manager to be among the three fonts found.
  ASSERT_NE(ResourceManager->find(junk.c_str()), nullptr);
  const std::string goneName = cachePath("Gone Face", 12), madeName = cachePath("DejaVu Sans", 10);

  {
    ConsoleCapture console;
    callScript({"populateAllFontCacheString", "xyz"});
    EXPECT_TRUE(console.contains("Populating font cache with string 'xyz' (3 fonts found)"));
    EXPECT_TRUE(console.contains("   o Populating font '" + madeName + "'"));
    EXPECT_TRUE(console.contains("populateAllFontCacheString - font '" + goneName +
                                 "' has no platform font! Cannot generate more characters."));
    EXPECT_TRUE(console.contains(" o Couldn't load font : " + junk));
    // Seen through the handle taken before the call, so the font in memory was extended, not a
    // second copy of it.
    EXPECT_NE(made->getCodeMapEntry('y'), -1);
  }
  {
    ConsoleCapture console;
    // 48 is '0' and 50 is '2', which is left out; the message prints both ends in hexadecimal.
    callScript({"populateAllFontCacheRange", "48", "50"});
    EXPECT_TRUE(console.contains("Populating font cache with range 0x30 to 0x32 (3 fonts found)"));
    EXPECT_TRUE(console.contains("populateAllFontCacheRange - font '" + goneName +
                                 "' has no platform font! Cannot generate more characters."));
    EXPECT_NE(made->getCodeMapEntry('0'), -1);
    EXPECT_NE(made->getCodeMapEntry('1'), -1);
    EXPECT_EQ(made->getCodeMapEntry('2'), -1);
  }
  {
    ConsoleCapture console;
    callScript({"populateAllFontCacheRange", "50", "48"});
    // One line, not three, so the range is refused before any font is visited.
    EXPECT_EQ(console.lines(), std::vector<std::string>{"populateAllFontCacheRange - range start is after end!"});
  }
  ConsoleCapture console;
  callScript({"dumpFontCacheStatus"});
  ASSERT_GE(console.lines().size(), 2u);
  EXPECT_EQ(console.lines()[0], std::string(74, '-'));
  EXPECT_EQ(console.lines()[1], "   Font Cache Usage Report (3 fonts found)");
  EXPECT_TRUE(console.contains("   'Gone Face' 12pt"));
  EXPECT_TRUE(console.contains("      - Platform font is not present."));
  EXPECT_TRUE(console.contains("   'DejaVu Sans' 10pt"));
  // 0x30 is the '0' of the range call and 0x7a the 'z' of the string call above. Changing either
  // call changes this line.
  EXPECT_TRUE(console.contains("      - Codepoints range from 0x30 to 0x7a."));
  EXPECT_TRUE(console.contains(" o Couldn't load font : " + junk));
}

// The font is written, dropped from memory and read back, so the glyph count at the end comes from
// the file.
TEST_F(FontScript, WriteFontCacheWritesEveryFontToItsFile)
{
  const std::string name = cachePath("DejaVu Sans", 13);
  // A file left by an earlier run would otherwise pass the isFile check below.
  Platform::deleteFile(name.c_str());
  U32 glyphs = 0;
  {
    Resource<GFont> f = font("DejaVu Sans", 13);
    // Seven letters but six glyphs, as the 't' comes twice.
    f->getStrWidth("written");
    glyphs = f->getNumGlyphs();
    // A font whose name lies outside the game folders cannot be written.
    Resource<GFont> outside = GFont::create("DejaVu Sans", 13, "../elsewhere", 0);
    ASSERT_TRUE(outside.isValid());
    ConsoleCapture console;
    callScript({"writeFontCache"});
    EXPECT_TRUE(console.contains("   Writing font cache to disk (2 fonts found)"));
    EXPECT_TRUE(console.contains("      o Writing '" + name + "' to disk..."));
    EXPECT_TRUE(console.contains("      o Could not open '../elsewhere/DejaVu Sans 13 (ansi).uft' for write!"));
  }
  // The handles above ended with their block, so the purge can let the font go and the next
  // request has to read the file.
  ResourceManager->purge();
  ASSERT_TRUE(Platform::isFile(name.c_str()));
  Resource<GFont> back = font("DejaVu Sans", 13);
  ASSERT_TRUE(back.isValid());
  EXPECT_EQ(back->getNumGlyphs(), glyphs);
}

// The two numbers after the file name are the padding and the kerning, and both calls have to be
// given the same pair for the cuts to line up.
TEST_F(FontScript, ExportAndImportAStrip)
{
  const std::string strip = dir + "/strip.png";
  {
    Resource<GFont> f = font("DejaVu Sans", 12);
    f->getStrWidth("ab");
  }
  callScript({"exportCachedFont", "DejaVu Sans", "12", strip, "1", "2"});
  ASSERT_TRUE(Platform::isFile(strip.c_str()));
  Resource<GFont> f = font("DejaVu Sans", 12);
  // Copied as a number before the import, which changes the glyph's own record.
  const U32 width = f->getCharInfo('a').width;
  callScript({"importCachedFont", "DejaVu Sans", "12", strip, "1", "2"});
  // Import keeps the whole cut as the glyph: one pixel of padding on both sides and two of kerning
  // make it four wider.
  EXPECT_EQ(f->getCharInfo('a').width, width + 2 * 1 + 2);
  ConsoleCapture console;
  callScript({"importCachedFont", "DejaVu Sans", "12", dir + "/missing.png", "0", "0"});
  EXPECT_TRUE(console.contains("GFont::importStrip - could not load file '" + dir + "/missing.png'!"));
}

// Only the file name changes. The copy is found under Copied Face, yet the face stored inside is
// still the source's.
TEST_F(FontScript, DuplicateWritesTheSameCacheUnderTheNewName)
{
  {
    Resource<GFont> f = font("DejaVu Sans", 12);
    f->getStrWidth("dup");
  }
  const std::string copy = cachePath("Copied Face", 12);
  {
    ConsoleCapture console;
    callScript({"duplicateCachedFont", "DejaVu Sans", "12", "Copied Face"});
    EXPECT_TRUE(console.contains("      o Writing duplicate font '" + copy + "' to disk..."));
  }
  Resource<GFont> copied = font("Copied Face", 12);
  ASSERT_TRUE(copied.isValid());
  EXPECT_STREQ(copied->getFaceName(), "DejaVu Sans"); // the data is unchanged
  // One glyph each for d, u and p.
  EXPECT_EQ(copied->getNumGlyphs(), 3u);

  ConsoleCapture console;
  callScript({"duplicateCachedFont", "DejaVu Sans", "0", "Other"});
  EXPECT_TRUE(console.contains(" o Couldn't find font : " + cachePath("Other", 0)));
}

} // namespace
