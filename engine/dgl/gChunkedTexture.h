// Chunked textures: a bitmap larger than one texture drawn as a grid of
// 256 x 256 unnamed textures, shared by name through counted handles.
#pragma once

#include "dgl/gTexManager.h"

// One per distinct name, in one global list, newest first.
struct ChunkedTexture {
  static constexpr U32 c_chunkSize = 256;

  ChunkedTexture *next = nullptr;
  StringTableEntry name = nullptr;
  U32 chunksWide = 1;
  U32 chunksHigh = 1;
  U32 width = 1, height = 1;
  // Row-major; null while the chunks are not built.
  TextureHandle *chunks = nullptr;
  U32 refCount = 0;
  GBitmap *bitmap = nullptr; // the whole bitmap when kept
};

// A counted reference; it answers invalid once its texture is freed.
class ChunkedTextureHandle {
public:
  ChunkedTextureHandle() = default;
  // The chunked texture of a file (TextureManager::loadChunkedTexture).
  explicit ChunkedTextureHandle(const char *name);
  // Registers the bitmap (the texture owns it from here).
  ChunkedTextureHandle(const char *name, GBitmap *bitmap, bool keep);
  ChunkedTextureHandle(const ChunkedTextureHandle &other);
  ~ChunkedTextureHandle();
  ChunkedTextureHandle &operator=(const ChunkedTextureHandle &other);

  // The texture is still in the list.
  bool isValid() const;
  void lock();
  // At 0 the texture is freed; the handle is empty afterwards.
  void unlock();

  // A locked copy of the chunk's handle; empty when invalid or not built.
  TextureHandle getSubTexture(U32 column, U32 row) const;
  U32 getChunksWide() const { return isValid() ? mObject->chunksWide : 0; }
  U32 getChunksHigh() const { return isValid() ? mObject->chunksHigh : 0; }
  U32 getWidth() const { return isValid() ? mObject->width : 0; }
  U32 getHeight() const { return isValid() ? mObject->height : 0; }

private:
  void take(ChunkedTexture *texture);

  ChunkedTexture *mObject = nullptr;
};
