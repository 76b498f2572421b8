// TextureManager: the engine's one cache of OpenGL textures. One record per
// (name, kind, clamp), shared by every user through counted TextureHandles;
// every texture can be re-made after the rendering context changes, from the
// bitmap it keeps or from its file (makeZombie before, resurrect after).
//
// Main thread only. Every OpenGL call goes through the function table of
// platform/platformGL.h.
#pragma once

#include "dgl/textureHandle.h"
#include "platform/types.h"

class GBitmap;
class SimObject;
struct ChunkedTexture;

class TextureManager {
public:
  // Event codes of the callbacks.
  enum { EventZombify = 0, EventResurrect = 1 };
  typedef void (*EventCallback)(U32 eventCode, void *userData);

  // What the manager asks of the layers above it, which fill the slots they
  // have; an empty slot acts as if that layer were absent.
  struct Hooks {
    // The game's global rendering flag; without it rendering counts as on.
    bool (*renderingEnabled)() = nullptr;
    // The minimap keeps its fog-of-war pixels and drops its textures, and
    // rebuilds them afterwards.
    void (*zombifyFogOfWar)() = nullptr;
    void (*resurrectFogOfWar)() = nullptr;
    // The terrain block named "Terrain", or null; its texture cache size;
    // its material refresh.
    SimObject *(*findTerrain)() = nullptr;
    void (*setTerrainTextureCacheSize)(U32 size) = nullptr;
    void (*refreshTerrainMaterials)(SimObject *terrain) = nullptr;
  };
  static Hooks &hooks();

  // ---- lifecycle ----
  static void create();
  // Before the platform stops: every OpenGL name goes, records stay.
  static void preDestroy();
  // Last: every record and chunked texture goes.
  static void destroy();
  static bool isCreated();

  // ---- records ----
  static TextureRecord *findTexture(StringTableEntry name, U32 kind, bool clamp);
  // Makes or refills the record of (name, kind, clamp); the bitmap passes to
  // the manager. Both registrations answer null, and take no bitmap, while
  // the manager is not created.
  static TextureRecord *registerTexture(const char *name, GBitmap *bitmap, U32 kind, bool clamp);
  // A TexFromBitmap texture; the record keeps the bitmap.
  static TextureRecord *registerBitmapTexture(const char *name, GBitmap *bitmap, bool clamp);
  // The cached record, or the texture loaded by name with the low-detail
  // names and the folder fall-backs; null when nothing loads.
  static TextureRecord *loadTexture(const char *name, U32 kind, bool clamp, bool recursing = false);
  static void freeRecord(TextureRecord *record);
  // Held records in use stop being held; unused ones are freed. The count freed.
  static U32 clearHolds();
  // The first record of the list (the newest), for walks and tests.
  static TextureRecord *getFirstRecord();

  // ---- uploads ----
  // Makes the record's OpenGL names from level firstLevel on; true when it
  // has a name afterwards.
  static bool createGLName(GBitmap *bitmap, bool clamp, U32 firstLevel, U32 kind, TextureRecord *record);
  static void uploadKeptBitmap(TextureRecord *record);
  static void uploadBitmap(TextureRecord *record, GBitmap *bitmap);
  // Whether OpenGL work is allowed now (rendering on, or a resurrection).
  static bool canUpload();

  // ---- files ----
  // A new bitmap of base + the first extension that loads, with an ".alpha"
  // image merged into a 24-bit one; with fallBack the innermost folder is
  // dropped and the lookup repeated. The caller owns the result.
  static GBitmap *loadBitmapFile(const char *base, bool fallBack);
  // The path with the terrain's low-detail prefix added or removed.
  static StringTableEntry getTerrainTexturePath(const char *path);

  // ---- rendering context changes ----
  static void makeZombie();
  static void resurrect();
  static void flush();
  static bool isZombie();
  static bool isResurrecting();

  static S32 registerEventCallback(EventCallback callback, void *userData);
  static void unregisterEventCallback(S32 key);
  static void postEvent(U32 eventCode);

  // ---- modes and reductions ----
  static void setModelMode(S32 mode);
  static void setTerrainMode(S32 mode);
  static S32 getModelMode();
  static S32 getTerrainMode();
  // 0 to 5 levels left out of mipped uploads.
  static void setMipReduction(S32 levels);
  static void setSkyMipReduction(S32 levels);
  static void setInteriorMipReduction(S32 levels);
  static S32 getMipReduction();

  // ---- chunked textures (gChunkedTexture.cpp) ----
  static ChunkedTexture *loadChunkedTexture(const char *name);
  static ChunkedTexture *registerChunkedTexture(const char *name, GBitmap *bitmap, bool keep);

  // The play view draws distant objects with their small textures.
  static bool useSmallTextures;

  // The play view's resurrection latch and textures-resurrected flag: the
  // first zombification after the latch was cleared sets it and arms a
  // signal; the next resurrection raises the flag, which the play view
  // lowers together with the latch.
  static bool resurrectionLatch;
  static bool texturesResurrected;
};

// Upload helpers shared by the manager's files.
namespace TextureUpload {
// OpenGL's anisotropy for a factor: maxAnisotropy x factor (+ bias), kept
// inside what the card allows (1 .. maxAnisotropy).
F32 anisotropyFor(F32 factor, F32 bias);
// The wrap mode of a clamp flag.
S32 wrapModeFor(bool clamp);
} // namespace TextureUpload
