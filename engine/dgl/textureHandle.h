// TextureHandle: a counted reference to one record of the texture manager
// (dgl/gTexManager.h), with the record and the kinds of texture it can be.
#pragma once

#include "platform/types.h"

class GBitmap;

// Fixed per texture when it is made. What each kind uploads and keeps:
//   kind               levels uploaded            reduction  bitmap kept  other
//   TexPlain           level 0                    -          no
//   TexKeepBitmap      level 0                    -          yes
//   TexBitmapOnly      none until refresh         -          yes          not zombified
//   TexFromBitmap      all present                -          yes          registerBitmapTexture
//   TexModel           all, mips made             normal     no           held; small texture
//   TexCallerBitmap    level 0                    -          caller's
//   TexSky             all, mips made             sky        no
//   TexInterior        all, mips made             interior   no           small texture
//   TexBump            all, mips made             -          no           bytes halved
//   TexInvertedBump    all, mips made             -          no           inverted, halved
//   TexDetail          all, mips made             -          no
//   TexZeroBorder      all, mips, borders cleared normal     no
// Other values act as TexZeroBorder without the cleared borders.
enum TextureKind : U32 {
  TexPlain = 0,
  TexKeepBitmap = 1,
  TexBitmapOnly = 2,
  TexFromBitmap = 3,
  TexModel = 4,
  TexCallerBitmap = 5,
  TexSky = 6,
  TexInterior = 7,
  TexBump = 8,
  TexInvertedBump = 9,
  TexDetail = 10,
  TexZeroBorder = 11,
};

// One cached texture, owned by the manager.
struct TextureRecord {
  TextureRecord *next = nullptr; // list of all records, newest first
  TextureRecord *prev = nullptr;
  TextureRecord *hashNext = nullptr;
  U32 glName = 0;
  U32 smallGLName = 0; // the levels from the fifth on, for distant objects
  StringTableEntry name = nullptr; // unnamed records are listed, not hashed
  GBitmap *bitmap = nullptr;       // kept in memory, or null
  U32 texWidth = 0, texHeight = 0; // next powers of two
  U32 bitmapWidth = 0, bitmapHeight = 0;
  U32 downloadedWidth = 0, downloadedHeight = 0; // the first uploaded level
  U32 kind = TexPlain;
  bool filterNearest = false;
  bool clamp = false;
  bool holding = false; // kept when no handle refers to it
  bool orphan = false;  // outlived its manager: empty, freed by its last handle
  S32 refCount = 0;
};

// A counted reference to a texture record; empty when nothing loaded.
// Copying locks the record again; destroying or reassigning unlocks it.
class TextureHandle {
public:
  TextureHandle() = default;
  // Loads by name (TextureManager::loadTexture).
  TextureHandle(const char *name, U32 kind = TexPlain, bool clamp = false);
  // Registers the bitmap; the manager owns it from here (but TexCallerBitmap).
  TextureHandle(const char *name, GBitmap *bitmap, U32 kind = TexPlain, bool clamp = false);
  explicit TextureHandle(TextureRecord *record);
  TextureHandle(const TextureHandle &other);
  ~TextureHandle();
  TextureHandle &operator=(const TextureHandle &other);

  // Loads as the name constructor does; true when the handle is not empty.
  bool assignTexture(const char *name, U32 kind = TexPlain, bool clamp = false);
  // A TexFromBitmap texture of a bitmap the texture keeps.
  bool set(const char *name, GBitmap *bitmap, bool clamp = false);

  void lock();
  // Drops the reference; the record goes when its count reaches 0 unless it
  // is held. Nothing happens while the manager is not created.
  void unlock();

  // 0 when empty; the small texture while TextureManager::useSmallTextures
  // is on and the record has one.
  U32 getGLTexture() const;
  void setFilterNearest();
  void setClamp(bool clamp);
  // Uploads the kept bitmap again, or a caller's bitmap of the same size.
  void refresh();
  void refreshFromBitmap(GBitmap *bitmap);

  bool isValid() const { return mObject != nullptr; }
  explicit operator bool() const { return mObject != nullptr; }
  TextureRecord *getRecord() const { return mObject; }
  StringTableEntry getName() const { return mObject ? mObject->name : nullptr; }
  GBitmap *getBitmap() const { return mObject ? mObject->bitmap : nullptr; }
  // The size to draw; texture coordinates run over getTexWidth/Height.
  U32 getWidth() const { return mObject ? mObject->bitmapWidth : 0; }
  U32 getHeight() const { return mObject ? mObject->bitmapHeight : 0; }
  U32 getTexWidth() const { return mObject ? mObject->texWidth : 0; }
  U32 getTexHeight() const { return mObject ? mObject->texHeight : 0; }
  bool operator==(const TextureHandle &other) const { return mObject == other.mObject; }

private:
  // Locks the new record before dropping the old, so that taking the record
  // already held never frees it.
  void take(TextureRecord *record);

  TextureRecord *mObject = nullptr;
};
