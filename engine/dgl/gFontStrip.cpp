// Glyph strips: every glyph of a font side by side in one image, for editing
// by hand, and the way back into freshly packed sheets.
#include <algorithm>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gFont.h"
#include "platform/platform.h"

namespace {

bool hasImage(const GlyphInfo &g, const GFont &font)
{
  return g.sheet >= 0 && U32(g.sheet) < font.getNumSheets() && font.getSheet(U32(g.sheet)) && g.width && g.height;
}

// The PNG writer's row limit bounds the strip's height.
constexpr U32 c_maxStripHeight = 4095;

} // namespace

bool GFont::exportStrip(const char *fileName, U32 padding, U32 kerning)
{
  const S64 p = padding, k = kerning;
  S64 stripWidth = 0, bottom = 0, top = 0;
  for (const GlyphInfo &g : mGlyphs) {
    stripWidth += S64(g.width) + 2 * p + k;
    const S64 glyphTop = S64(mBaseline) - g.originY;
    bottom = std::max(bottom, glyphTop + S64(g.height));
    top = std::min(top, glyphTop);
  }
  const S64 stripHeight = bottom + 2 * p - top;
  if (stripWidth <= 0 || stripHeight <= 0 || stripHeight > c_maxStripHeight ||
      stripWidth > GBitmap::c_maxReadDimension || stripWidth * stripHeight > GBitmap::c_maxReadPixels) {
    Con::errorf("GFont::exportStrip - a strip of %lld x %lld pixels cannot be written.", (long long)stripWidth,
                (long long)stripHeight);
    return false;
  }

  GBitmap strip(U32(stripWidth), U32(stripHeight), false, GBitmap::FormatAlpha8);
  dMemset(strip.bits, 0, strip.byteSize);
  S64 x = p + k;
  for (const GlyphInfo &g : mGlyphs) {
    if (!hasImage(g, *this))
      continue;
    const RectI from(S32(g.sheetX), S32(g.sheetY), S32(g.width), S32(g.height));
    strip.copyRect(getSheet(U32(g.sheet)), from, Point2I(S32(x), S32(S64(mBaseline) + p - g.originY)));
    x += S64(g.width) + 2 * p + k;
  }

  FileStream out;
  if (!ResourceManager->openFileForWrite(out, fileName)) {
    Con::errorf("GFont::exportStrip - failed to open '%s' for writing.", fileName);
    return false;
  }
  const bool ok = strip.writePNG(out, false);
  return out.finish(ok);
}

bool GFont::importStrip(const char *fileName, U32 padding, U32 kerning)
{
  GBitmap *strip = GBitmap::load(fileName);
  if (!strip) {
    Con::errorf("GFont::importStrip - could not load file '%s'!", fileName);
    return false;
  }
  if (strip->format != GBitmap::FormatAlpha8) {
    Con::errorf("GFont::importStrip - '%s' is not a greyscale image.", fileName);
    delete strip;
    return false;
  }
  // Every cut image must fit on a sheet, or the packing below could not end.
  const S64 p = padding, k = kerning;
  for (const GlyphInfo &g : mGlyphs) {
    if (!hasImage(g, *this))
      continue;
    if (S64(g.width) + 2 * p + k > S64(c_sheetSize) || S64(g.height) + 2 * p > S64(c_sheetSize)) {
      Con::errorf("GFont::importStrip - a padded glyph would not fit on a sheet.");
      delete strip;
      return false;
    }
  }

  struct Cut {
    U32 glyph;
    GBitmap *image;
  };
  Vector<Cut> cuts;
  S32 x = 0;
  for (U32 i = 0; i < U32(mGlyphs.size()); i++) {
    GlyphInfo &g = mGlyphs[i];
    if (!hasImage(g, *this))
      continue;
    const U32 w = g.width + 2 * padding + kerning, h = g.height + 2 * padding;
    GBitmap *image = new GBitmap(w, h, false, GBitmap::FormatAlpha8);
    dMemset(image->bits, 0, image->byteSize);
    image->copyRect(strip, RectI(x, S32(mBaseline) - g.originY, S32(w), S32(h)), Point2I(0, 0));
    x += S32(w);
    // The image gained padding and kerning on the left and padding on top;
    // the origin follows so that the glyph draws where it did.
    g.width = w;
    g.height = h;
    g.advance += S32(kerning);
    g.originX -= S32(padding + kerning);
    g.originY += S32(padding);
    delete[] g.pixels;
    g.pixels = nullptr;
    cuts.push_back({i, image});
  }
  delete strip;

  clearSheets();
  std::stable_sort(cuts.begin(), cuts.end(), [](const Cut &a, const Cut &b) { return a.image->height > b.image->height; });
  U32 px = 0, py = 0, rowHeight = 0;
  S32 sheet = cuts.empty() ? -1 : 0;
  for (const Cut &cut : cuts) {
    const U32 w = cut.image->width, h = cut.image->height;
    if (px + w > c_sheetSize) {
      px = 0;
      py += rowHeight;
      rowHeight = 0;
    }
    if (py + h > c_sheetSize) {
      sheet++;
      px = py = rowHeight = 0;
    }
    GlyphInfo &g = mGlyphs[cut.glyph];
    g.sheet = S16(sheet);
    g.sheetX = px;
    g.sheetY = py;
    px += w;
    rowHeight = std::max(rowHeight, h);
  }
  for (S32 i = 0; i <= sheet; i++)
    newSheet();
  // Records that kept a sheet number without an image must not name a sheet
  // that is gone.
  for (GlyphInfo &g : mGlyphs) {
    if (g.sheet > sheet)
      g.sheet = -1;
  }
  for (const Cut &cut : cuts) {
    const GlyphInfo &g = mGlyphs[cut.glyph];
    if (GBitmap *sheet = mSheets[U32(g.sheet)].getBitmap())
      sheet->copyRect(cut.image, RectI(0, 0, S32(g.width), S32(g.height)), Point2I(S32(g.sheetX), S32(g.sheetY)));
    delete cut.image;
  }
  for (TextureHandle &sheet : mSheets)
    sheet.refresh();
  // Glyphs added later start a sheet of their own rather than cover these.
  mPackX = mPackY = mPackSheet = -1;
  return true;
}
