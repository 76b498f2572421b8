// Textures by name: the low-detail names, the extension orders, the ".alpha"
// merge and the parent-folder fall-backs.
#include "console/core/console.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "dgl/gTexManagerInternal.h"
#include "platform/platform.h"

using namespace TexManagerInternal;

namespace {

constexpr U32 c_extensionCount = 6;
// ORDER: the order in which they are tried.
const char *const c_normalOrder[c_extensionCount] = {"", ".jpg", ".png", ".gif", ".bmp", ""};
const char *const c_palettedOrder[c_extensionCount] = {"", ".bm8", ".bmp", ".jpg", ".png", ".gif"};
// ".alpha" and the longest extension must fit behind a base name.
constexpr U32 c_maxBaseLength = c_maxPath - 1 - 6 - 4;

bool palettedOrder() { return prefs().forcePalettedTexture && palettedUsable(); }

// Ignores case. An empty prefix matches every name, and stripping it then changes nothing.
bool startsWith(const char *text, StringTableEntry prefix) { return dStrnicmp(text, prefix, dStrlen(prefix)) == 0; }

// The caller has already checked that the prefix is there. Source and target overlap, hence the
// memmove; the extra byte is the terminator.
void stripPrefix(char *text, StringTableEntry prefix)
{
  const dsize_t n = dStrlen(prefix);
  dMemmove(text, text + n, dStrlen(text + n) + 1);
}

// The text moves right with its terminator before the prefix is written into the gap; the prefix
// is copied without a terminator of its own.
bool addPrefix(char *text, StringTableEntry prefix)
{
  const dsize_t n = dStrlen(prefix), len = dStrlen(text);
  if (n + len >= c_maxPath)
    return false;
  dMemmove(text + n, text, len + 1);
  dMemcpy(text, prefix, n);
  return true;
}

// A new bitmap of exactly this file, or null.
GBitmap *loadInstance(const char *file)
{
  // A name without a bitmap extension cannot read as a bitmap.
  if (!GBitmap::findLoader(file))
    return nullptr;
  ResourceInstance *instance = ResourceManager->loadInstance(file);
  GBitmap *bitmap = dynamic_cast<GBitmap *>(instance);
  // The file loaded as some other kind of resource, or not at all; deleting null is harmless.
  if (!bitmap)
    delete instance;
  return bitmap;
}

// The colour of a 24-bit bitmap with the alpha of an image of the same
// size: its byte, or the mean of its colour channels (3 or 4 bytes). An
// alpha image of any other kind or size is ignored.
GBitmap *mergeAlpha(GBitmap *colour, const char *base)
{
  // Takes over the colour bitmap: it is either returned as it is or deleted once the merged one is
  // complete. For the base "wall" the names tried are "wall.alpha", "wall.alpha.jpg" and so on,
  // and the first that loads decides.
  GBitmap *alpha = nullptr;
  for (const char *ext : c_normalOrder) {
    char file[c_maxPath];
    dSprintf(file, sizeof(file), "%s.alpha%s", base, ext);
    if ((alpha = loadInstance(file)) != nullptr)
      break;
  }
  if (!alpha)
    return colour;
  const U32 w = colour->width ? colour->width : 1, h = colour->height ? colour->height : 1;
  const U32 aw = alpha->width ? alpha->width : 1, ah = alpha->height ? alpha->height : 1;
  const U32 abpp = alpha->getBytesPerPixel();
  if (aw != w || ah != h || abpp == 2) {
    delete alpha;
    return colour;
  }
  GBitmap *merged = new GBitmap(w, h, false, GBitmap::FormatRGBA32);
  const U8 *c = colour->getBits(0), *a = alpha->getBits(0);
  U8 *out = merged->getWritableBits(0);
  for (dsize_t i = 0, n = dsize_t(w) * h; i < n; i++, c += 3, a += abpp, out += 4) {
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
    // An alpha image with channels 10, 20 and 60 gives (10 + 20 + 60) / 3 = 30. The fourth byte of
    // a 4-byte image is not used.
    out[3] = abpp == 1 ? a[0] : U8((U32(a[0]) + a[1] + a[2]) / 3);
  }
  delete colour;
  delete alpha;
  return merged;
}

StringTableEntry interned(const char *text) { return StringTable->insert(text); }

} // namespace

namespace TexManagerInternal {

// Runs its body once after each create(), which resets the flag. Functions that use the modes or
// prefixes call it first; a mode set before this read would be overwritten by the preference.
void readLowDetailState()
{
  State &s = state();
  if (s.lowDetailRead)
    return;
  s.lowDetailRead = true;
  s.lowModelPrefix = interned(Con::getVariable("Pref::TextureManager::LowModelPrefix"));
  s.lowTerrainPrefix = interned(Con::getVariable("Pref::TextureManager::LowTerrainPrefix"));
  s.modelMode = Con::getIntVariable("Pref::TextureManager::ModelMode", 0);
  s.terrainMode = Con::getIntVariable("Pref::TextureManager::TerrainMode", 0);
  if (s.terrainMode == 1 && TextureManager::hooks().setTerrainTextureCacheSize)
    TextureManager::hooks().setTerrainTextureCacheSize(128);
}

// Gives the two names to try in place of the given one, model path first. Take "a/wall" with the
// prefixes "m_" and "t_". With both modes 0, both paths are "a/wall". Model mode alone gives
// "a/m_wall" and "a/wall"; terrain mode alone gives "a/t_wall" and "a/wall"; both modes give
// "a/m_wall" and "a/t_wall".
bool lowDetailCandidates(const char *name, char modelPath[c_maxPath], char terrainPath[c_maxPath])
{
  readLowDetailState();
  const State &s = state();
  // A name without a folder keeps none.
  const char *slash = dStrrchr(name, '/');
  const char *file = slash ? slash + 1 : name;
  // Counts the slash too: 2 for "a/wall". The prefix belongs to the file name, so the folder is
  // set aside and put back at the end.
  const dsize_t folderLength = slash ? dsize_t(slash - name) + 1 : 0;
  if (dStrlen(file) >= c_maxPath)
    return false;
  char m[c_maxPath], t[c_maxPath];
  dStrcpy(m, file);
  dStrcpy(t, file);
  const StringTableEntry lm = s.lowModelPrefix, lt = s.lowTerrainPrefix;
  if (s.modelMode == 0 && startsWith(m, lm)) {
    stripPrefix(m, lm);
    if (s.terrainMode == 0)
      dStrcpy(t, m);
  }
  if (s.terrainMode == 0 && startsWith(t, lt)) {
    stripPrefix(t, lt);
    if (s.modelMode == 0)
      dStrcpy(m, t);
  }
  if (s.modelMode != 0 && !startsWith(m, lm) && !addPrefix(m, lm))
    return false;
  if (s.terrainMode != 0 && !startsWith(t, lt)) {
    if (!addPrefix(t, lt))
      return false;
    // With terrain mode alone the prefixed name moves to the model path, so that it is tried
    // before the plain one.
    if (s.modelMode == 0) {
      char swap[c_maxPath];
      dStrcpy(swap, m);
      dStrcpy(m, t);
      dStrcpy(t, swap);
    }
  }
  // Both lengths are checked before either output is written, so a false result leaves the
  // caller's buffers untouched.
  if (folderLength + dStrlen(m) >= c_maxPath || folderLength + dStrlen(t) >= c_maxPath)
    return false;
  dMemcpy(modelPath, name, folderLength);
  dStrcpy(modelPath + folderLength, m);
  dMemcpy(terrainPath, name, folderLength);
  dStrcpy(terrainPath + folderLength, t);
  return true;
}

// Turns "a/b/c" into "a/c". "b/c" has no second slash: it is restored unchanged and the result is
// false, which is what ends the callers' climb through the folders.
bool dropInnermostFolder(char *path)
{
  char *last = dStrrchr(path, '/');
  if (!last)
    return false;
  *last = 0;
  char *previous = dStrrchr(path, '/');
  if (!previous) {
    *last = '/';
    return false;
  }
  dMemmove(previous + 1, last + 1, dStrlen(last + 1) + 1);
  return true;
}

} // namespace TexManagerInternal

GBitmap *TextureManager::loadBitmapFile(const char *base, bool fallBack)
{
  if (!base || !*base || !ResourceManager || dStrlen(base) > c_maxBaseLength)
    return nullptr;
  char path[c_maxPath];
  dStrcpy(path, base);
  const bool paletted = palettedOrder();
  const char *const *order = paletted ? c_palettedOrder : c_normalOrder;
  // Every extension is tried in one folder before the next folder up, so a nearer file wins
  // whatever its type.
  for (;;) {
    for (U32 i = 0; i < c_extensionCount; i++) {
      char file[c_maxPath];
      dSprintf(file, sizeof(file), "%s%s", path, order[i]);
      GBitmap *bitmap = loadInstance(file);
      if (!bitmap)
        continue;
      // The merge needs an extension added from the list: a name that already ends in ".png"
      // matches the empty entry and is returned without it. The shortened path is passed on, so
      // the alpha image comes from the folder where the colour was found.
      if (!paletted && (dStricmp(order[i], ".jpg") == 0 || dStricmp(order[i], ".png") == 0) &&
          bitmap->getFormat() == GBitmap::FormatRGB24)
        bitmap = mergeAlpha(bitmap, path);
      return bitmap;
    }
    if (!fallBack || !dropInnermostFolder(path))
      return nullptr;
  }
}

StringTableEntry TextureManager::getTerrainTexturePath(const char *path)
{
  readLowDetailState();
  const State &s = state();
  if (!path || dStrlen(path) >= c_maxPath)
    return nullptr;
  char out[c_maxPath];
  dStrcpy(out, path);
  char *slash = dStrrchr(out, '/');
  char *file = slash ? slash + 1 : out;
  if (s.terrainMode != 0) {
    if (!startsWith(file, s.lowTerrainPrefix) && !addPrefix(file, s.lowTerrainPrefix))
      return nullptr;
  } else if (startsWith(file, s.lowTerrainPrefix)) {
    stripPrefix(file, s.lowTerrainPrefix);
  }
  // Interned, as findTexture() compares names by pointer.
  return interned(out);
}

TextureRecord *TextureManager::loadTexture(const char *name, U32 kind, bool clamp, bool recursing)
{
  if (!state().created)
    return nullptr;
  readLowDetailState();
  if (!name || !*name || dStrlen(name) >= c_maxPath)
    return nullptr;
  const StringTableEntry entry = interned(name);
  if (TextureRecord *cached = findTexture(entry, kind, clamp))
    return cached;

  char modelPath[c_maxPath], terrainPath[c_maxPath];
  if (!lowDetailCandidates(entry, modelPath, terrainPath))
    return nullptr;
  const char *const tries[] = {modelPath, terrainPath, entry};
  // With both modes 0 and an unprefixed name the three tries are equal, and only the first reaches
  // the disk.
  for (U32 i = 0; i < 3; i++) {
    // A try equal to an earlier one would find nothing new.
    if ((i > 0 && dStricmp(tries[i], tries[i - 1]) == 0) || (i == 2 && dStricmp(tries[2], tries[0]) == 0))
      continue;
    // The texture is registered under the name whose file was found, which may differ from the one
    // asked for. Parent folders are left to the steps below.
    if (GBitmap *bitmap = loadBitmapFile(tries[i], false))
      return registerTexture(tries[i], bitmap, kind, clamp);
  }

  // The parent folders, by name; the second try is skipped when it is the first.
  char up[c_maxPath], upName[c_maxPath];
  dStrcpy(up, terrainPath);
  const bool haveUp = dropInnermostFolder(up);
  // Each nested call has one folder fewer, so the recursion ends. It looks for cached records and
  // low-detail names again at every level.
  if (haveUp) {
    if (TextureRecord *record = loadTexture(up, kind, clamp, true))
      return record;
  }
  dStrcpy(upName, entry);
  if (dropInnermostFolder(upName) && !(haveUp && dStricmp(up, upName) == 0)) {
    if (TextureRecord *record = loadTexture(upName, kind, clamp, true))
      return record;
  }
  // Only the outermost call goes on to the last fall-back, which walks up the folders itself;
  // repeating it at each level would search the same folders again.
  if (recursing)
    return nullptr;

  if (GBitmap *bitmap = loadBitmapFile(terrainPath, true))
    return registerTexture(terrainPath, bitmap, kind, clamp);
  if (dStricmp(terrainPath, entry) != 0) {
    if (GBitmap *bitmap = loadBitmapFile(entry, true))
      return registerTexture(entry, bitmap, kind, clamp);
  }
  return nullptr;
}
