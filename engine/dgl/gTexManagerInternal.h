// The texture manager's private state, shared by its files: the record list
// and hash, the flags, the reductions, the callbacks, the low-detail state,
// the bound preferences and the chunked-texture list.
#pragma once

#include "core/tVector.h"
#include "dgl/gTexManager.h"

namespace TexManagerInternal {

// 1,023 buckets keyed by the interned name's address.
constexpr U32 c_hashBuckets = 1023;
// Names are assembled in buffers of this size.
constexpr U32 c_maxPath = 512;

struct Callback {
  TextureManager::EventCallback function;
  void *userData;
  S32 key;
};

struct State {
  bool created = false;
  bool zombie = false;
  bool resurrecting = false;
  TextureRecord *list = nullptr;
  TextureRecord **buckets = nullptr;
  S32 mipReduction = 0;
  S32 skyMipReduction = 0;
  S32 interiorMipReduction = 0;
  Vector<Callback> callbacks;
  S32 nextCallbackKey = 0;
  // Armed by the zombification that set the play view's latch.
  bool resurrectSignal = false;

  // Low-detail state, read on the first load by name.
  bool lowDetailRead = false;
  StringTableEntry lowModelPrefix = nullptr;
  StringTableEntry lowTerrainPrefix = nullptr;
  S32 modelMode = 0;
  S32 terrainMode = 0;

  ChunkedTexture *chunkedList = nullptr;
};
State &state();

// The variables bound when the manager is created.
struct Prefs {
  bool force16BitTexture = false;
  bool forcePalettedTexture = false;
  bool allowCompression = false;
  bool disableSubImage = false;
  bool textureTrilinear = false;
  F32 textureAnisotropy = 0.0f;
};
Prefs &prefs();
void bindPrefs();

// A card feature is usable when it is supported and not switched off.
bool palettedUsable();
bool compressionUsable();

U32 bucketOf(StringTableEntry name);
void hashInsert(TextureRecord *record);
void hashRemove(TextureRecord *record);
void deleteGLNames(TextureRecord *record);

// The levels left out of a record's upload for its kind and bitmap.
U32 reductionFor(U32 kind, const GBitmap *bitmap);
// Sizes from the bitmap (0 taken as 1) and the next powers of two.
void setRecordSizes(TextureRecord *record, const GBitmap *bitmap);

// Reads the low-detail prefixes and modes once.
void readLowDetailState();
// The two low-detail candidates of a name (folder + "/" + file each); false
// when a candidate does not fit a path buffer.
bool lowDetailCandidates(const char *name, char modelPath[c_maxPath], char terrainPath[c_maxPath]);
// a/b/c/name -> a/b/name in place; false with fewer than two "/".
bool dropInnermostFolder(char *path);

// Chunked textures around a context change and at shutdown.
void freeChunkArrays();
void rebuildChunkedTextures();
void freeAllChunkedTextures();

} // namespace TexManagerInternal
