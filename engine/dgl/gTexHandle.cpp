// TextureHandle: the counted reference to a texture record and the small
// operations on one texture.
#include "dgl/gTexManager.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformGL.h"

TextureHandle::TextureHandle(const char *name, U32 kind, bool clamp)
{
  take(TextureManager::loadTexture(name, kind, clamp));
}

TextureHandle::TextureHandle(const char *name, GBitmap *bitmap, U32 kind, bool clamp)
{
  take(TextureManager::registerTexture(name, bitmap, kind, clamp));
}

TextureHandle::TextureHandle(TextureRecord *record) { take(record); }

TextureHandle::TextureHandle(const TextureHandle &other) { take(other.mObject); }

TextureHandle::~TextureHandle() { unlock(); }

TextureHandle &TextureHandle::operator=(const TextureHandle &other)
{
  take(other.mObject);
  return *this;
}

// Every constructor and assignment goes through here. Taking the record already held changes
// nothing, so self-assignment cannot drop the last reference. The new record is counted before the
// old one is let go.
void TextureHandle::take(TextureRecord *record)
{
  if (record == mObject)
    return;
  if (record)
    record->refCount++;
  unlock();
  mObject = record;
}

// A failed load still releases the old texture: take() receives null, and the handle ends up
// empty.
bool TextureHandle::assignTexture(const char *name, U32 kind, bool clamp)
{
  take(TextureManager::loadTexture(name, kind, clamp));
  return mObject != nullptr;
}

// The new record keeps the bitmap and deletes it when it is freed, so the caller must not delete
// it after a true result.
bool TextureHandle::set(const char *name, GBitmap *bitmap, bool clamp)
{
  take(TextureManager::registerBitmapTexture(name, bitmap, clamp));
  return mObject != nullptr;
}

void TextureHandle::lock()
{
  if (mObject)
    mObject->refCount++;
}

void TextureHandle::unlock()
{
  if (!mObject)
    return;
  TextureRecord *record = mObject;
  // Cleared first, so the handle no longer names a record that may be deleted below, and a second
  // unlock() does nothing.
  mObject = nullptr;
  // An orphan outlived TextureManager::destroy() and is on no list, so the last handle deletes it
  // directly instead of through freeRecord().
  if (record->orphan) {
    if (--record->refCount <= 0)
      delete record;
    return;
  }
  record->refCount--;
  // A holding record stays alive at zero references until clearHolds() frees it.
  if (record->holding) {
    AssertFatal(record->refCount >= 0, formatTempString("Texture holding out of balance: %d (0x%x)", record->refCount,
                                                        U32(record->refCount)));
  } else if (record->refCount <= 0) {
    TextureManager::freeRecord(record);
  }
}

U32 TextureHandle::getGLTexture() const
{
  if (!mObject)
    return 0;
  if (TextureManager::useSmallTextures && mObject->smallGLName)
    return mObject->smallGLName;
  return mObject->glName;
}

void TextureHandle::setFilterNearest()
{
  if (!mObject)
    return;
  mObject->filterNearest = true;
  if (mObject->glName) {
    glBindTexture(GL_TEXTURE_2D, mObject->glName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
}

// The clamp flag is part of what findTexture() compares, so from here on the record answers to
// lookups with the new value.
void TextureHandle::setClamp(bool clamp)
{
  if (!mObject)
    return;
  mObject->clamp = clamp;
  const GLint wrap = TextureUpload::wrapModeFor(clamp);
  const U32 names[2] = {mObject->glName, mObject->smallGLName};
  for (U32 name : names) {
    if (!name)
      continue;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  }
}

void TextureHandle::refresh() { TextureManager::uploadKeptBitmap(mObject); }

void TextureHandle::refreshFromBitmap(GBitmap *bitmap) { TextureManager::uploadBitmap(mObject, bitmap); }
