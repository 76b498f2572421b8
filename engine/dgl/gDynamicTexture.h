// GDynamicTexture: a texture whose pixels are copied from a rectangle of the
// rendered frame (the back buffer), so that a control can draw that part of
// the screen again elsewhere. The texture grows when a larger rectangle is
// asked for and is reused, partly, for a smaller one; it is made again after
// a change of the rendering context (its pixels until the next copy are
// undefined).
#pragma once

#include "dgl/textureHandle.h"
#include "math/mRect.h"

class GDynamicTexture {
public:
  GDynamicTexture();
  ~GDynamicTexture();
  GDynamicTexture(const GDynamicTexture &) = delete;
  GDynamicTexture &operator=(const GDynamicTexture &) = delete;

  // The screen rectangle (y from the top) that the next copies capture.
  void update(const RectI &rect);
  // Copies the capture rectangle of the back buffer into the texture; call
  // after the region is drawn and before the buffers are swapped.
  void copyFromBackBuffer();
  // A locked copy of the texture's handle (empty before the first update).
  TextureHandle getTextureHandle() const;

  // A further dynamic texture that receives the same updates; this one owns it.
  void setChained(GDynamicTexture *chained);
  GDynamicTexture *getChained() const { return mChained; }

  // The captured part of the texture, for drawing it.
  F32 getUScale() const { return mUScale; }
  F32 getVScale() const { return mVScale; }
  F32 getScreenX() const { return mScreenX; }
  F32 getScreenY() const { return mScreenY; }
  RectI getCaptureRect() const { return RectI(mCaptureX, mCaptureY, mCaptureWidth, mCaptureHeight); }
  U32 getTextureWidth() const { return mTextureWidth; }
  U32 getTextureHeight() const { return mTextureHeight; }

private:
  static void textureEvent(U32 eventCode, void *userData);
  // An unnamed, clamped TexKeepBitmap texture of an RGBA bitmap.
  void makeTexture(U32 width, U32 height);
  void dropTexture();

  TextureHandle *mHandle = nullptr;
  U32 mTextureWidth = 0;
  U32 mTextureHeight = 0;
  S32 mCallbackKey = -1;
  S32 mCaptureX = 0, mCaptureY = 0;
  S32 mCaptureWidth = 0, mCaptureHeight = 0;
  F32 mScreenX = 0.0f;
  F32 mVScale = 0.0f;
  F32 mUScale = 0.0f;
  F32 mScreenY = 0.0f;
  bool mCapturing = false;
  GDynamicTexture *mChained = nullptr;
  // Dropped by a zombification, to be made again on resurrection.
  bool mHadTexture = false;
};
