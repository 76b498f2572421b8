// Controls that show large images on menu and splash screens.
// GuiChunkedBitmapCtrl: a bitmap of any size in 256 x 256 chunks, stretched
// over the control or tiled at its own size.
// GuiFadeinBitmapCtrl: a splash bitmap that fades in from black, holds,
// fades out and then sets `done`; a click or a key calls "click".
// GuiAviBitmapCtrl: a placeholder with a `done` field.
#pragma once

#include "dgl/gChunkedTexture.h"
#include "gui/controls/guiBitmapCtrl.h"

class GuiChunkedBitmapCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiChunkedBitmapCtrl);
  ~GuiChunkedBitmapCtrl() override;
  static void initPersistFields();

  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;

  void setBitmap(const char *name);
  const ChunkedTextureHandle &getTexture() const { return mTexHandle; }
  // Where chunk (column, row) of a width x height image in columns x rows
  // chunks goes when the image fills the rectangle; the last column and
  // row end at the far edge.
  static RectI chunkRect(const RectI &target, U32 width, U32 height, U32 columns, U32 rows, U32 column, U32 row,
                         U32 chunkWidth, U32 chunkHeight);
  // The top-left corners of the copies a tiled image of that size draws.
  static Vector<Point2I> tileOrigins(Point2I offset, Point2I extent, Point2I imageSize);

protected:
  void renderRegion(const Point2I &offset, const Point2I &extent);

  StringTableEntry mBitmapName;
  ChunkedTextureHandle mTexHandle;
  bool mUseVariable = false;
  bool mTile = false;
};

class GuiFadeinBitmapCtrl : public GuiBitmapCtrl {
  typedef GuiBitmapCtrl Parent;

public:
  DECLARE_CONOBJECT(GuiFadeinBitmapCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onPreRender() override;
  void onMouseDown(const GuiEvent &event) override;
  bool onKeyDown(const GuiEvent &event) override;

  // The black overlay's alpha e milliseconds after the wake; sets done
  // once all three phases have passed.
  static U8 overlayAlpha(U32 elapsed, U32 fadeIn, U32 wait, U32 fadeOut, bool &done);
  bool isDone() const { return mDone; }

protected:
  U32 mStartTime = 0;
  bool mDone = false;
  S32 mFadeinTime = 1000;
  S32 mWaitTime = 2000;
  S32 mFadeoutTime = 1000;
};

class GuiAviBitmapCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiAviBitmapCtrl);
  static void initPersistFields();

protected:
  bool mDone = true;
};
