/*
 * Keeps a texture large enough for a rectangle of the window and copies that part of the back
 * buffer into it. update must come first: it stores the rectangle in OpenGL's coordinates, makes
 * or reuses the texture and works out the scales for drawing it. copyFromBackBuffer then uses the
 * stored rectangle and does nothing while there is no texture. Events from the texture manager
 * drop the texture and later make it again at its remembered size.
 */
#include "dgl/gDynamicTexture.h"

#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"

GDynamicTexture::GDynamicTexture() { mCallbackKey = TextureManager::registerEventCallback(textureEvent, this); }

GDynamicTexture::~GDynamicTexture()
{
  // Unregistered first, so that no event can arrive for an object being taken apart.
  TextureManager::unregisterEventCallback(mCallbackKey);
  dropTexture();
  delete mChained;
}

void GDynamicTexture::setChained(GDynamicTexture *chained)
{
  // Setting the same object again must not delete it.
  if (chained == mChained)
    return;
  delete mChained;
  mChained = chained;
}

void GDynamicTexture::makeTexture(U32 width, U32 height)
{
  dropTexture();
  // A rectangle without area still gets a texture of one texel.
  width = width ? width : 1;
  height = height ? height : 1;
  GBitmap *bitmap = new GBitmap(width, height, false, GBitmap::FormatRGBA32);
  mHandle = new TextureHandle(nullptr, bitmap, TexKeepBitmap, true);
}

void GDynamicTexture::dropTexture()
{
  delete mHandle;
  mHandle = nullptr;
}

void GDynamicTexture::update(const RectI &rect)
{
  mCapturing = true;
  // A negative extent counts as 0, as the unsigned conversion would otherwise make it huge.
  const U32 width = rect.extent.x > 0 ? U32(rect.extent.x) : 0;
  const U32 height = rect.extent.y > 0 ? U32(rect.extent.y) : 0;
  if (!mHandle) {
    makeTexture(width, height);
    mTextureWidth = width;
    mTextureHeight = height;
  }
  if (mChained)
    mChained->update(rect);

  S32 windowWidth = 0, windowHeight = 0;
  Platform::getWindowSize(windowWidth, windowHeight);
  // Flipped to count from the bottom, as OpenGL does: in a window 600 high, y 100 with height 200
  // gives 300.
  const S32 y = windowHeight - rect.point.y - rect.extent.y;

  if (rect.extent.x != mCaptureWidth || rect.extent.y != mCaptureHeight) {
    mCaptureX = rect.point.x;
    mCaptureY = y;
    mCaptureWidth = rect.extent.x;
    mCaptureHeight = rect.extent.y;
    TextureRecord *record = mHandle->getRecord();
    // A texture that is large enough is reused by lowering only its recorded bitmap size: one
    // downloaded at 256 x 256 serves a 100 x 50 rectangle without a new allocation.
    if (record && record->downloadedWidth >= width && record->downloadedHeight >= height) {
      record->bitmapWidth = width;
      record->bitmapHeight = height;
    } else {
      makeTexture(width, height);
      mTextureWidth = width;
      mTextureHeight = height;
    }
  } else if (rect.point.x != mCaptureX || y != mCaptureY) {
    mCaptureX = rect.point.x;
    mCaptureY = y;
  }

  mScreenX = F32(rect.point.x);
  mScreenY = F32(rect.point.y);
  const TextureRecord *record = mHandle->getRecord();
  // The rectangle may fill only part of the texture: 100 pixels in a texture 128 wide give
  // 0.78125.
  mUScale = record ? F32(rect.extent.x) / F32(record->texWidth) : 0.0f;
  mVScale = record ? F32(rect.extent.y) / F32(record->texHeight) : 0.0f;
}

void GDynamicTexture::copyFromBackBuffer()
{
  if (!mCapturing || !mHandle || !mHandle->getGLTexture())
    return;
  glReadBuffer(GL_BACK);
  glBindTexture(GL_TEXTURE_2D, mHandle->getGLTexture());
  // Overwrites texels starting at the texture's corner (0, 0) and cannot enlarge it, so update
  // must have provided enough room.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mCaptureX, mCaptureY, mCaptureWidth, mCaptureHeight);
}

TextureHandle GDynamicTexture::getTextureHandle() const { return mHandle ? *mHandle : TextureHandle(); }

void GDynamicTexture::textureEvent(U32 eventCode, void *userData)
{
  GDynamicTexture *texture = static_cast<GDynamicTexture *>(userData);
  if (eventCode == TextureManager::EventZombify) {
    if (texture->mHandle) {
      texture->dropTexture();
      // Remembered so that resurrection makes a texture only for objects that had one.
      texture->mHadTexture = true;
    }
  } else if (eventCode == TextureManager::EventResurrect && texture->mHadTexture) {
    texture->mHadTexture = false;
    texture->makeTexture(texture->mTextureWidth, texture->mTextureHeight);
  }
}
