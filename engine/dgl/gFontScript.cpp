// The font cache's script functions: fill fonts with glyphs, report on them,
// write them to their cache files, export and import glyph strips, and
// duplicate a cache file under another face name. Functions on one font
// open it with GFont::create in $GUI::fontCacheDirectory (charset 0); the
// others visit every known font, the resources named "*.uft" (loaded files
// and fonts made in memory alike). Each font is released afterwards.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gFont.h"
#include "platform/platform.h"

namespace {

constexpr S32 c_maxKnownFonts = 4096;
const char *const c_rule = "--------------------------------------------------------------------------";

const char *cacheDirectory() { return Con::getVariable("$GUI::fontCacheDirectory"); }

Resource<GFont> openFont(const char *face, const char *size)
{
  return GFont::create(face, U32(dAtoi(size)), cacheDirectory(), 0);
}

// The names of the known fonts, interned.
void findKnownFonts(Vector<StringTableEntry> &names)
{
  const char *name = nullptr;
  ResourceObject *walk = nullptr;
  while (names.size() < c_maxKnownFonts && (walk = ResourceManager->findMatch("*.uft", &name, walk)))
    names.push_back(StringTable->insert(name, true));
}

// A known font by its resource name; empty when it does not load as a font.
Resource<GFont> loadKnownFont(StringTableEntry name)
{
  Resource<GFont> font = ResourceManager->load(name);
  if (font.isValid() && !dynamic_cast<GFont *>(font.getObject()->mInstance))
    font.unlock();
  return font;
}

// Caches the glyph of every valid code from first up to (not including) last;
// codes are taken modulo 65536.
void populateRange(GFont &font, S32 first, S32 last, const char *function)
{
  for (S32 i = first; i < last; i++) {
    const UTF16 code = UTF16(U32(i) & 0xFFFF);
    if (font.isValidChar(code))
      font.cacheGlyph(code);
    else
      Con::warnf("%s - skipping invalid char 0x%x", function, U32(code));
  }
}

void populateString(GFont &font, const char *text) { font.getStrNWidthPrecise(text, dStrlen(text)); }

// The font of the face and size that can make more glyphs, or an invalid
// handle after the caller's error line.
Resource<GFont> openFontToPopulate(const char *caller, const char *face, const char *size)
{
  Resource<GFont> font = openFont(face, size);
  if (!font.isValid()) {
    Con::errorf("%s - could not load font '%s %d'!", caller, face, dAtoi(size));
    return Resource<GFont>();
  }
  if (!font->getPlatformFont()) {
    Con::errorf("%s - font '%s %d' has no platform font! Cannot generate more characters.", caller, face,
                dAtoi(size));
    return Resource<GFont>();
  }
  return font;
}

} // namespace

ConsoleFunction(populateFontCacheString, void, 4, 4, "")
{
  Resource<GFont> font = openFontToPopulate("populateFontCacheString", argv[1], argv[2]);
  if (!font.isValid())
    return;
  populateString(*font, argv[3]);
}

ConsoleFunction(populateFontCacheRange, void, 5, 5, "")
{
  Resource<GFont> font = openFontToPopulate("populateFontCacheRange", argv[1], argv[2]);
  if (!font.isValid())
    return;
  const S32 first = dAtoi(argv[3]), last = dAtoi(argv[4]);
  if (last < first) {
    Con::errorf("populateFontCacheRange - range start is after end!");
    return;
  }
  populateRange(*font, first, last, "populateFontCacheRange");
}

ConsoleFunction(populateAllFontCacheString, void, 2, 2, "")
{
  Vector<StringTableEntry> names;
  findKnownFonts(names);
  Con::printf("Populating font cache with string '%s' (%d fonts found)", argv[1], names.size());
  for (StringTableEntry name : names) {
    Resource<GFont> font = loadKnownFont(name);
    if (!font.isValid()) {
      Con::errorf(" o Couldn't load font : %s", name);
      continue;
    }
    Con::printf("   o Populating font '%s'", name);
    if (!font->getPlatformFont()) {
      Con::errorf("populateAllFontCacheString - font '%s' has no platform font! Cannot generate more characters.",
                  name);
      continue;
    }
    populateString(*font, argv[1]);
  }
}

ConsoleFunction(populateAllFontCacheRange, void, 3, 3, "")
{
  const S32 first = dAtoi(argv[1]), last = dAtoi(argv[2]);
  if (last < first) {
    Con::errorf("populateAllFontCacheRange - range start is after end!");
    return;
  }
  Vector<StringTableEntry> names;
  findKnownFonts(names);
  Con::printf("Populating font cache with range 0x%x to 0x%x (%d fonts found)", U32(first), U32(last), names.size());
  for (StringTableEntry name : names) {
    Resource<GFont> font = loadKnownFont(name);
    if (!font.isValid()) {
      Con::errorf(" o Couldn't load font : %s", name);
      continue;
    }
    Con::printf("   o Populating font '%s'", name);
    if (!font->getPlatformFont()) {
      Con::errorf("populateAllFontCacheRange - font '%s' has no platform font! Cannot generate more characters.",
                  name);
      continue;
    }
    populateRange(*font, first, last, "populateAllFontCacheRange");
  }
}

ConsoleFunction(dumpFontCacheStatus, void, 1, 1, "")
{
  Vector<StringTableEntry> names;
  findKnownFonts(names);
  Con::printf("%s", c_rule);
  Con::printf("   Font Cache Usage Report (%d fonts found)", names.size());
  for (StringTableEntry name : names) {
    Resource<GFont> font = loadKnownFont(name);
    if (font.isValid())
      font->printReport();
    else
      Con::errorf(" o Couldn't load font : %s", name);
  }
}

ConsoleFunction(writeFontCache, void, 1, 1, "")
{
  Vector<StringTableEntry> names;
  findKnownFonts(names);
  Con::printf("%s", c_rule);
  Con::printf("   Writing font cache to disk (%d fonts found)", names.size());
  for (StringTableEntry name : names) {
    Resource<GFont> font = loadKnownFont(name);
    if (!font.isValid()) {
      Con::errorf(" o Couldn't find font : %s", name);
      continue;
    }
    FileStream stream;
    if (!ResourceManager->openFileForWrite(stream, name)) {
      Con::errorf("      o Could not open '%s' for write!", name);
      continue;
    }
    Con::printf("      o Writing '%s' to disk...", name);
    const bool ok = font->writeCache(stream);
    if (!stream.finish(ok))
      Con::errorf("      o Could not write '%s'; it is left as it was.", name);
  }
}

ConsoleFunction(exportCachedFont, void, 6, 6, "")
{
  Resource<GFont> font = openFont(argv[1], argv[2]);
  if (font.isValid())
    font->exportStrip(argv[3], U32(dAtoi(argv[4])), U32(dAtoi(argv[5])));
}

ConsoleFunction(importCachedFont, void, 6, 6, "")
{
  Resource<GFont> font = openFont(argv[1], argv[2]);
  if (font.isValid())
    font->importStrip(argv[3], U32(dAtoi(argv[4])), U32(dAtoi(argv[5])));
}

// The cache data stays as it is, the old face name inside included.
ConsoleFunction(duplicateCachedFont, void, 4, 4, "")
{
  char newPath[256];
  GFont::getCacheFileName(newPath, sizeof(newPath), cacheDirectory(), argv[3], U32(dAtoi(argv[2])), 0);
  Resource<GFont> font = openFont(argv[1], argv[2]);
  if (!font.isValid()) {
    Con::errorf(" o Couldn't find font : %s", newPath);
    return;
  }
  FileStream stream;
  if (!ResourceManager->openFileForWrite(stream, newPath)) {
    Con::errorf("      o Could not open '%s' for write!", newPath);
    return;
  }
  Con::printf("      o Writing duplicate font '%s' to disk...", newPath);
  const bool ok = font->writeCache(stream);
  if (!stream.finish(ok))
    Con::errorf("      o Could not write '%s'; it is left as it was.", newPath);
}
