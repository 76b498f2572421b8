// Chunked textures: the list, building the chunks of a bitmap, their handles,
// and their part in a change of the rendering context.
#include "dgl/gChunkedTexture.h"

#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "dgl/gTexManagerInternal.h"
#include "math/mMathFn.h"

using namespace TexManagerInternal;

namespace {

// Only addresses are compared and the argument is not dereferenced, so a handle may ask about a
// texture that has already been freed.
bool isListed(const ChunkedTexture *texture)
{
  for (const ChunkedTexture *walk = state().chunkedList; walk; walk = walk->next) {
    if (walk == texture)
      return true;
  }
  return false;
}

// Deleting the array destroys the chunk handles in it. The null pointer tells getSubTexture that
// nothing is built and makes a repeated call harmless.
void freeChunks(ChunkedTexture *texture)
{
  delete[] texture->chunks;
  texture->chunks = nullptr;
}

void setSizes(ChunkedTexture *texture, const GBitmap *bitmap)
{
  const U32 c = ChunkedTexture::c_chunkSize;
  // An empty bitmap counts as 1 x 1, so there is at least one chunk.
  texture->width = bitmap->width ? bitmap->width : 1;
  texture->height = bitmap->height ? bitmap->height : 1;
  // Rounds up: a width of 600 gives (600 + 255) / 256 = 3 chunks, and 256 gives exactly 1.
  texture->chunksWide = (texture->width + c - 1) / c;
  texture->chunksHigh = (texture->height + c - 1) / c;
}

// Each chunk an unnamed, clamped TexPlain texture of its part of the bitmap
// (a paletted bitmap's chunks carry its palette).
void buildChunks(ChunkedTexture *texture, const GBitmap *bitmap)
{
  freeChunks(texture);
  const U32 c = ChunkedTexture::c_chunkSize;
  // The grid counts come from setSizes, which must have run for this same bitmap first.
  texture->chunks = new TextureHandle[texture->chunksWide * texture->chunksHigh];
  // Without pixels to copy, the chunks keep the 0xFF fill of a new bitmap.
  const bool hasPixels = bitmap->width && bitmap->height && bitmap->bits;
  for (U32 row = 0; row < texture->chunksHigh; row++) {
    // The last row and column hold the remainder: at a height of 600, row 2 starts at 512 and is
    // 88 high.
    const U32 y = row * c, h = getMin(c, texture->height - y);
    for (U32 column = 0; column < texture->chunksWide; column++) {
      const U32 x = column * c, w = getMin(c, texture->width - x);
      // The format is the source's own, because the rows are copied below as raw bytes without
      // conversion.
      GBitmap *chunk = new GBitmap(w, h, false, bitmap->getFormat());
      if (bitmap->palette) {
        // Each chunk needs its own palette, since a GBitmap deletes its palette when destroyed.
        chunk->palette = new GPalette;
        *chunk->palette = *bitmap->palette;
      }
      if (hasPixels) {
        for (U32 i = 0; i < h; i++)
          dMemcpy(chunk->getAddress(0, i), bitmap->getAddress(x, y + i), dsize_t(w) * bitmap->getBytesPerPixel());
      }
      texture->chunks[row * texture->chunksWide + column] = TextureHandle(nullptr, chunk, TexPlain, true);
    }
  }
}

void freeChunkedTexture(ChunkedTexture *texture)
{
  // Walking the links themselves, not the nodes, lets the head of the list be unlinked in the same
  // way as any other entry.
  for (ChunkedTexture **walk = &state().chunkedList; *walk; walk = &(*walk)->next) {
    if (*walk == texture) {
      *walk = texture->next;
      break;
    }
  }
  freeChunks(texture);
  delete texture->bitmap;
  delete texture;
}

} // namespace

namespace TexManagerInternal {

// The entries stay listed with their sizes and counts, so handles remain valid and getSubTexture
// answers empty handles until rebuildChunkedTextures has run.
void freeChunkArrays()
{
  for (ChunkedTexture *walk = state().chunkedList; walk; walk = walk->next)
    freeChunks(walk);
}

void rebuildChunkedTextures()
{
  for (ChunkedTexture *walk = state().chunkedList; walk; walk = walk->next) {
    if (walk->bitmap) {
      // A kept bitmap is already in memory and its sizes are already set.
      buildChunks(walk, walk->bitmap);
    } else if (walk->name) {
      // Otherwise the file is read again, and the sizes are set anew in case it now differs. If it
      // does not load, the texture stays listed without chunks.
      if (GBitmap *bitmap = TextureManager::loadBitmapFile(walk->name, true)) {
        setSizes(walk, bitmap);
        buildChunks(walk, bitmap);
        delete bitmap;
      }
    }
  }
}

void freeAllChunkedTextures()
{
  // Each pass unlinks the head, so the loop ends. Reference counts are ignored; handles still held
  // find their texture unlisted and become invalid.
  while (state().chunkedList)
    freeChunkedTexture(state().chunkedList);
}

} // namespace TexManagerInternal

ChunkedTexture *TextureManager::loadChunkedTexture(const char *name)
{
  if (!name || !*name || !isCreated())
    return nullptr;
  // Names are interned in the string table, so comparing pointers is enough to compare names.
  const StringTableEntry entry = StringTable->insert(name);
  for (ChunkedTexture *walk = state().chunkedList; walk; walk = walk->next) {
    if (walk->name == entry)
      return walk;
  }
  GBitmap *bitmap = loadBitmapFile(entry, true);
  // The bitmap is not kept, which is why a rebuild goes back to the file by name. The result has a
  // count of 0 until a handle takes it.
  return bitmap ? registerChunkedTexture(entry, bitmap, false) : nullptr;
}

ChunkedTexture *TextureManager::registerChunkedTexture(const char *name, GBitmap *bitmap, bool keep)
{
  if (!bitmap || !isCreated())
    return nullptr;
  const StringTableEntry entry = name && *name ? StringTable->insert(name) : nullptr;
  ChunkedTexture *texture = nullptr;
  if (entry) {
    for (ChunkedTexture *walk = state().chunkedList; walk && !texture; walk = walk->next) {
      if (walk->name == entry && walk->bitmap)
        texture = walk;
    }
  }
  if (texture) {
    // Registering the bitmap the texture already holds must not delete it, as the chunks are about
    // to be built from it. A reused texture keeps its address and count, so existing handles show
    // the new picture.
    if (texture->bitmap != bitmap)
      delete texture->bitmap;
  } else {
    texture = new ChunkedTexture;
    texture->name = entry;
    texture->next = state().chunkedList;
    state().chunkedList = texture;
  }
  // A reused texture takes the sizes of its new bitmap.
  texture->bitmap = bitmap;
  setSizes(texture, bitmap);
  buildChunks(texture, bitmap);
  if (!keep) {
    // The chunks have their own copies of the pixels by now. After registering without keep, the
    // caller's bitmap pointer is dead.
    delete bitmap;
    texture->bitmap = nullptr;
  }
  return texture;
}

// ---- ChunkedTextureHandle ------------------------------------------------------------

ChunkedTextureHandle::ChunkedTextureHandle(const char *name) { take(TextureManager::loadChunkedTexture(name)); }

ChunkedTextureHandle::ChunkedTextureHandle(const char *name, GBitmap *bitmap, bool keep)
{
  take(TextureManager::registerChunkedTexture(name, bitmap, keep));
}

ChunkedTextureHandle::ChunkedTextureHandle(const ChunkedTextureHandle &other) { take(other.mObject); }

ChunkedTextureHandle::~ChunkedTextureHandle() { unlock(); }

ChunkedTextureHandle &ChunkedTextureHandle::operator=(const ChunkedTextureHandle &other)
{
  take(other.mObject);
  return *this;
}

void ChunkedTextureHandle::take(ChunkedTexture *texture)
{
  // Assigning a handle to itself, or to another of the same texture, leaves the count alone.
  if (texture == mObject)
    return;
  // A texture no longer in the list is neither counted nor kept, so the handle ends up empty.
  // mObject is set after unlock, which clears it.
  const bool listed = texture && isListed(texture);
  if (listed)
    texture->refCount++;
  unlock();
  mObject = listed ? texture : nullptr;
}

bool ChunkedTextureHandle::isValid() const { return mObject && isListed(mObject); }

void ChunkedTextureHandle::lock()
{
  if (isValid())
    mObject->refCount++;
}

void ChunkedTextureHandle::unlock()
{
  // If the texture has already been freed, only the pointer is cleared. The test for a positive
  // count keeps the unsigned value from wrapping below 0.
  if (isValid()) {
    if (mObject->refCount > 0)
      mObject->refCount--;
    if (mObject->refCount == 0)
      freeChunkedTexture(mObject);
  }
  mObject = nullptr;
}

TextureHandle ChunkedTextureHandle::getSubTexture(U32 column, U32 row) const
{
  if (!isValid() || !mObject->chunks || column >= mObject->chunksWide || row >= mObject->chunksHigh)
    return TextureHandle();
  // Row-major, as buildChunks fills it: with 3 chunks across, column 1 of row 2 is index 7.
  return mObject->chunks[row * mObject->chunksWide + column];
}
