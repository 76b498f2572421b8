// Controls that show images: GuiBitmapCtrl (one bitmap stretched or tiled),
// GuiBitmapButtonCtrl (four state bitmaps found by name suffixes),
// GuiBitmapButtonTextCtrl (with its caption over the bitmap),
// GuiBitmapBorderCtrl (an eight-piece frame from the profile's bitmap
// array around its children) and GuiBackgroundCtrl (its children only).
#pragma once

#include <functional>
#include <string>

#include "dgl/textureHandle.h"
#include "gui/controls/guiButtonBaseCtrl.h"

class GuiBitmapCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiBitmapCtrl();
  DECLARE_CONOBJECT(GuiBitmapCtrl);
  static void initPersistFields();

  void inspectPostApply() override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;

  void setBitmap(const char *name, bool resize = false);
  void setBitmapHandle(const TextureHandle &handle, bool resize = false);
  // The scroll start of the tiled image (moved by half the bitmap when one
  // is set), each coordinate kept in 0 to 255.
  void setValue(S32 x, S32 y);
  Point2I getStartPoint() const { return mStartPoint; }
  const TextureHandle &getTexture() const { return mTextureObject; }
  // The tiles a wrapping control of that extent draws of a w x h bitmap.
  static void tileCounts(Point2I extent, S32 w, S32 h, S32 *columns, S32 *rows);

protected:
  static bool setBitmapField(void *object, const char *data);
  void fitToBitmap();

  StringTableEntry mBitmapName;
  TextureHandle mTextureObject;
  Point2I mStartPoint{0, 0};
  bool mWrap = false;
};

class GuiBitmapButtonCtrl : public GuiButtonCtrl {
  typedef GuiButtonCtrl Parent;

public:
  enum State { Normal = 0, Highlight, Depressed, Inactive, StateCount };

  GuiBitmapButtonCtrl();
  DECLARE_CONOBJECT(GuiBitmapButtonCtrl);
  static void initPersistFields();

  void inspectPostApply() override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;

  void setBitmap(const char *name);
  // The file each state takes for a base name: the plain name or "_n" for
  // normal, "_h" (else normal) for highlight, "_d" (else highlight) for
  // depressed, "_i" (else normal) for inactive. loads tells whether a name
  // gives a texture; an empty name means none does.
  static void stateNames(const char *base, const std::function<bool(const char *)> &loads,
                         std::string names[StateCount]);

protected:
  // The texture of the state drawn now (null when none loaded).
  const TextureHandle &currentTexture() const;

  StringTableEntry mBitmapName;
  TextureHandle mTextures[StateCount];
};

class GuiBitmapButtonTextCtrl : public GuiBitmapButtonCtrl {
  typedef GuiBitmapButtonCtrl Parent;

public:
  DECLARE_CONOBJECT(GuiBitmapButtonTextCtrl);
  void onRender(Point2I offset, const RectI &updateRect) override;
};

class GuiBitmapBorderCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiBitmapBorderCtrl);
  bool onWake() override;
  void onSleep() override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool hasFrame() const { return mHasFrame; }

protected:
  TextureHandle mTextureObject;
  bool mHasFrame = false;
};

class GuiBackgroundCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiBackgroundCtrl);
  void onRender(Point2I offset, const RectI &updateRect) override;
};
