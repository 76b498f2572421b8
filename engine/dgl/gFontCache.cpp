// The ".uft" font cache file (version 3, little-endian): face and metrics,
// the glyph records, the sheets as PNG images, the packing cursor, and the
// code map from the first to the last mapped code as zlib data of big-endian
// S32 entries.
//
// Cache files come from outside: a file is read completely and checked before
// the font takes anything from it.
#include <zlib.h>

#include "console/core/console.h"
#include "core/frameAllocator.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "dgl/bitmapIO.h"
#include "dgl/gFont.h"
#include "dgl/gTexManager.h"
#include "platform/platform.h"

namespace {

// The sheet number takes 2 bytes and the seven other fields 4 each: 2 + 7 * 4 = 30. Change it
// together with readGlyph and writeCache.
constexpr U32 c_glyphRecordSize = 30;
// Written as the first code when nothing is mapped; the last code is then 0, and last < first
// tells readCache that no map follows.
constexpr U32 c_noCode = 0x7FFFFFFF;
// Must agree with the count in gFont.cpp, or create could make fonts whose cache files are refused
// here.
constexpr U32 c_charsetCount = 19;
// Sheet numbers are stored in 16 bits, -1 meaning none.
constexpr U32 c_maxSheets = 0x7FFF;
// The largest map, 65536 entries of 4 bytes, takes 262144 bytes, half of this.
constexpr U32 c_mapBufferSize = 512 * 1024;

// Returns false so that a failed check can report and leave in one statement.
bool refuse(const char *why)
{
  Con::errorf("GFont::read - %s", why);
  return false;
}

// Swaps the bytes unconditionally, so the same function converts both ways on a little-endian
// machine: 0x00000102 becomes 0x02010000 and back.
U32 toBigEndian(U32 v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

bool readGlyph(Stream &s, GlyphInfo &g)
{
  U16 sheet;
  bool ok = s.read(&sheet) && s.read(&g.sheetX) && s.read(&g.sheetY) && s.read(&g.width) && s.read(&g.height) &&
            s.read(&g.originX) && s.read(&g.originY) && s.read(&g.advance);
  // The stored 0xFFFF turns back into -1, no sheet.
  g.sheet = S16(sheet);
  // The file holds no separate glyph images, only the sheets; null keeps the delete[] in
  // clearGlyphs harmless.
  g.pixels = nullptr;
  return ok;
}

bool glyphFits(const GlyphInfo &g, U32 sheetCount)
{
  const U32 side = GFont::c_sheetSize;
  if (g.width > side || g.height > side)
    return false;
  if (g.sheet == -1)
    return true;
  // Added in 64 bits, because sheetX 0xFFFFFFFF plus width 2 would wrap to 1 and pass.
  return g.sheet >= 0 && U32(g.sheet) < sheetCount && U64(g.sheetX) + g.width <= side &&
         U64(g.sheetY) + g.height <= side;
}

// Everything a cache file holds, read before the font takes it.
struct CacheData {
  char face[256];
  U32 pointSize, charset, height, baseline, ascent, descent;
  Vector<GlyphInfo> glyphs;
  Vector<GBitmap *> sheets;
  U32 packX, packY, packSheet;
  U32 first, last;

  // Frees the sheets of a refused file; after a successful read the list has been emptied and
  // nothing is left to delete.
  ~CacheData()
  {
    for (GBitmap *sheet : sheets)
      delete sheet;
  }
};

bool readCodeMap(Stream &s, CacheData &d, S32 *codeMap)
{
  U32 compressed;
  if (!s.read(&compressed))
    return refuse("the code map is cut short.");
  // Cannot wrap: the caller has checked that first <= last and that last is below 65536.
  const U32 count = d.last - d.first + 1;
  const uLong expected = uLong(count) * 4;
  // Checked before the allocation, so the declared size can exceed neither what zlib may need for
  // this many entries nor what the stream still holds.
  if (compressed == 0 || compressed > compressBound(expected) || compressed > bitmapStreamBytesLeft(s))
    return refuse("invalid remap table data!");
  FrameAllocatorMarker marker;
  U8 *packed = static_cast<U8 *>(FrameAllocator::alloc(compressed));
  if (!s.read(compressed, packed))
    return refuse("the code map is cut short.");
  U32 *entries = static_cast<U32 *>(FrameAllocator::alloc(U32(expected)));
  // Capacity going in, actual length coming out; a map that unpacks to fewer bytes than expected
  // is refused too.
  uLongf size = expected;
  if (uncompress(reinterpret_cast<Bytef *>(entries), &size, packed, compressed) != Z_OK || size != expected)
    return refuse("invalid remap table data!");
  for (U32 i = 0; i < count; i++) {
    const S32 glyph = S32(toBigEndian(entries[i]));
    // -1 stands for an unmapped code; other values index the glyph records, which must therefore
    // have been read already.
    if (glyph < -1 || glyph >= d.glyphs.size())
      return refuse(formatTempString("code 0x%x maps to glyph %d of %d.", d.first + i, glyph, d.glyphs.size()));
    codeMap[d.first + i] = glyph;
  }
  return true;
}

bool readCache(Stream &s, CacheData &d, S32 *codeMap)
{
  U32 version;
  if (!s.read(&version))
    return refuse("the file is cut short.");
  if (version != GFont::c_cacheVersion)
    return refuse(formatTempString("cache version %u (%u expected).", version, GFont::c_cacheVersion));
  s.readString(d.face);
  U32 glyphCount;
  if (s.getStatus() != Stream::Ok || !s.read(&d.pointSize) || !s.read(&d.charset) || !s.read(&d.height) ||
      !s.read(&d.baseline) || !s.read(&d.ascent) || !s.read(&d.descent) || !s.read(&glyphCount))
    return refuse("the header is cut short.");
  if (d.charset >= c_charsetCount)
    return refuse(formatTempString("unknown character set %u.", d.charset));
  if (d.height == 0 || d.height > GFont::c_sheetSize || d.baseline > d.height)
    return refuse(formatTempString("font height %u with baseline %u.", d.height, d.baseline));
  // Tested before setSize, so a false count cannot cause a large allocation: 1000 glyphs need
  // 30000 bytes still in the stream.
  if (glyphCount > GFont::c_codeMapSize || U64(glyphCount) * c_glyphRecordSize > bitmapStreamBytesLeft(s))
    return refuse(formatTempString("%u glyphs declared.", glyphCount));

  d.glyphs.setSize(glyphCount);
  for (GlyphInfo &g : d.glyphs) {
    if (!readGlyph(s, g))
      return refuse("the glyph records are cut short.");
  }

  U32 sheetCount;
  if (!s.read(&sheetCount))
    return refuse("the sheet count is cut short.");
  if (sheetCount > c_maxSheets || U64(sheetCount) * 8 > bitmapStreamBytesLeft(s))
    return refuse(formatTempString("%u sheets declared.", sheetCount));
  for (U32 i = 0; i < sheetCount; i++) {
    GBitmap *sheet = new GBitmap;
    // Stored before it is read, so that CacheData frees it whichever check below fails.
    d.sheets.push_back(sheet);
    if (!sheet->readPNG(s))
      return refuse(formatTempString("sheet %u is not a PNG image.", i));
    if (sheet->format != GBitmap::FormatAlpha8 || sheet->width != GFont::c_sheetSize ||
        sheet->height != GFont::c_sheetSize)
      return refuse(formatTempString("sheet %u is not a 256 x 256 greyscale image.", i));
  }
  // The records precede the sheets in the file, so their positions can be checked only now.
  for (U32 i = 0; i < U32(d.glyphs.size()); i++) {
    if (!glyphFits(d.glyphs[i], sheetCount))
      return refuse(formatTempString("glyph %u lies outside its sheet.", i));
  }

  if (!s.read(&d.packX) || !s.read(&d.packY) || !s.read(&d.packSheet) || !s.read(&d.first) || !s.read(&d.last))
    return refuse("the packing cursor is cut short.");
  // U32_MAX is a stored -1, no current sheet. packX and packY do not matter then, since placeGlyph
  // begins a new sheet.
  if (d.packSheet != U32_MAX &&
      (d.packSheet >= sheetCount || d.packX > GFont::c_sheetSize || d.packY > GFont::c_sheetSize))
    return refuse("the packing cursor lies outside the sheets.");
  if (d.last >= d.first) {
    if (d.last >= GFont::c_codeMapSize)
      return refuse(formatTempString("mapped codes 0x%x to 0x%x.", d.first, d.last));
    if (!readCodeMap(s, d, codeMap))
      return false;
  }
  return true;
}

} // namespace

bool GFont::read(Stream &stream)
{
  if (!TextureManager::isCreated())
    return refuse("the texture manager is not running.");
  CacheData data;
  // On the heap, as the map takes 256 KB. Codes outside the stored range keep the -1 set here.
  S32 *codeMap = new S32[c_codeMapSize];
  for (U32 i = 0; i < c_codeMapSize; i++)
    codeMap[i] = -1;
  if (!readCache(stream, data, codeMap)) {
    delete[] codeMap;
    return false;
  }

  // Everything has been checked by now; before this point the font is unchanged, which is what
  // lets a refused file leave it intact.
  clearGlyphs();
  clearSheets();
  mFaceName = StringTable->insert(data.face);
  mPointSize = data.pointSize;
  mCharset = data.charset;
  mHeight = data.height;
  mBaseline = data.baseline;
  mAscent = data.ascent;
  mDescent = data.descent;
  mGlyphs = data.glyphs;
  for (GBitmap *sheet : data.sheets)
    mSheets.push_back(makeSheet(sheet, "font"));
  // makeSheet has taken or freed each bitmap, so the list is emptied to keep the CacheData
  // destructor from deleting them again.
  data.sheets.clear();
  mPackX = S32(data.packX);
  mPackY = S32(data.packY);
  mPackSheet = S32(data.packSheet);
  dMemcpy(mCodeMap, codeMap, sizeof(mCodeMap));
  delete[] codeMap;
  return true;
}

// The fields must go out in the order readCache takes them in. After a failure ok skips the
// remaining writes.
bool GFont::writeCache(Stream &stream)
{
  bool ok = stream.write(c_cacheVersion);
  stream.writeString(mFaceName ? mFaceName : "");
  // The result of writeString is not used, so its success is judged by the stream status.
  ok = ok && (stream.getStatus() == Stream::Ok || stream.getStatus() == Stream::EOS) && stream.write(mPointSize) && stream.write(mCharset) &&
       stream.write(mHeight) && stream.write(mBaseline) && stream.write(mAscent) && stream.write(mDescent) &&
       stream.write(U32(mGlyphs.size()));
  for (const GlyphInfo &g : mGlyphs) {
    ok = ok && stream.write(U16(g.sheet)) && stream.write(g.sheetX) && stream.write(g.sheetY) &&
         stream.write(g.width) && stream.write(g.height) && stream.write(g.originX) && stream.write(g.originY) &&
         stream.write(g.advance);
  }
  ok = ok && stream.write(U32(mSheets.size()));
  // A sheet without a bitmap makes the whole write fail.
  for (const TextureHandle &sheet : mSheets)
    ok = ok && sheet.getBitmap() && sheet.getBitmap()->writePNG(stream, false);
  ok = ok && stream.write(U32(mPackX)) && stream.write(U32(mPackY)) && stream.write(U32(mPackSheet));

  U32 first = c_noCode, last = 0;
  // Only the span between the outermost mapped codes is stored. With 0x41 and 0x43 mapped, three
  // entries are written, the middle one -1.
  for (U32 code = 0; code < c_codeMapSize; code++) {
    if (mCodeMap[code] == -1)
      continue;
    if (first == c_noCode)
      first = code;
    last = code;
  }
  ok = ok && stream.write(first) && stream.write(last);
  // A font with no mapped codes ends here, and that counts as success.
  if (!ok || last < first)
    return ok;

  FrameAllocatorMarker marker;
  U32 *entries = static_cast<U32 *>(FrameAllocator::alloc(c_mapBufferSize));
  const U32 count = last - first + 1;
  for (U32 i = 0; i < count; i++)
    entries[i] = toBigEndian(U32(mCodeMap[first + i]));
  // Starts as the worst-case size for the buffer; compress2 replaces it with the real one, which
  // is written ahead of the data for readCodeMap.
  uLongf size = compressBound(uLong(count) * 4);
  Bytef *packed = static_cast<Bytef *>(FrameAllocator::alloc(U32(size)));
  if (compress2(packed, &size, reinterpret_cast<const Bytef *>(entries), uLong(count) * 4, 9) != Z_OK)
    return false;
  return stream.write(U32(size)) && stream.write(U32(size), packed);
}
