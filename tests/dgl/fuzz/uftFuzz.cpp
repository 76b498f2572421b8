// Fuzz target over the ".uft" font cache reader; a font that reads is then
// measured, which walks its glyph records and code map.
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "fuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  FuzzRun run;
  // The sheets become textures (no OpenGL library: no names are made).
  static const bool textures = (TextureManager::create(), true);
  (void)textures;
  FuzzStream stream(data, size);
  GFont *font = GFont::loadCacheFile(stream);
  if (!font)
    return 0;
  font->getStrWidth("The quick brown fox \xE4\xB8\xAD");
  for (U32 i = 0; i < font->getNumGlyphs(); i++) {
    const GlyphInfo &g = font->getGlyph(i);
    if (g.sheet >= 0 && g.width && g.height) {
      volatile U8 corner = *font->getSheet(U32(g.sheet))->getAddress(g.sheetX + g.width - 1, g.sheetY + g.height - 1);
      (void)corner;
    }
  }
  delete font;
  return 0;
}
