// The GUI's shared records: the control event, the script-defined control
// profile (look, font, bitmap array, focus rules), the script-defined mouse
// cursor, and the console type through which fields name a profile.
// Profiles and cursors live in "GuiDataGroup".
#pragma once

#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "math/mColor.h"
#include "math/mPoint.h"
#include "math/mRect.h"

class AudioProfile;
class GBitmap;
class GFont;

// What the canvas hands to every control handler.
struct GuiEvent {
  U16 ascii = 0;
  U8 modifier = 0; // shift 3, ctrl 12, alt 48 (both keys of a pair)
  U8 keyCode = 0;
  Point2I mousePoint;
  U8 mouseClickCount = 0;
};

// Keeps an audio-profile field of a sim object valid: the owner watches the
// profile the field names and the field turns null when that profile goes.
// The owner calls update after the field may have changed and forget from
// its onDeleteNotify.
class GuiSoundField {
public:
  void update(SimObject *owner, AudioProfile *current);
  // True when the profile that went was this field's (now null).
  bool forget(SimObject *gone, AudioProfile *&field);

private:
  AudioProfile *mWatched = nullptr;
};

class GuiCursor : public SimObject {
  typedef SimObject Parent;

public:
  GuiCursor();
  DECLARE_CONOBJECT(GuiCursor);
  static void initPersistFields();
  bool onAdd() override;

  // Draws the bitmap with its render offset at the position (the caller has
  // taken the hot spot off); nothing when the bitmap does not load.
  void render(const Point2I &position);
  // Where render draws for that position.
  Point2I renderPosition(const Point2I &position) const;

  Point2I getHotSpot() const { return mHotSpot; }
  Point2I getExtent() const { return mExtent; }
  void setExtent(const Point2I &extent) { mExtent = extent; }

  Point2I mHotSpot;
  Point2F mRenderOffset;
  StringTableEntry mBitmapName;

private:
  Point2I mExtent;
  TextureHandle mTextureObject;
};

class GuiControlProfile : public SimObject {
  typedef SimObject Parent;

public:
  enum Alignment { LeftJustify = 0, RightJustify = 1, CenterJustify = 2 };
  static constexpr U32 FontColorCount = 10;

  GuiControlProfile();
  ~GuiControlProfile() override;
  DECLARE_CONOBJECT(GuiControlProfile);
  static void initPersistFields();
  bool onAdd() override;
  static bool setFontSizeField(void *object, const char *data);
  // A sound profile that goes is dropped from the sound fields.
  void onStaticModified(const char *slotName) override;
  void onDeleteNotify(SimObject *object) override;

  // The first reference loads the font and the bitmap; the last releases
  // them (the bitmap array stays).
  void incRefCount();
  void decRefCount();
  U32 getRefCount() const { return mRefCount; }
  // The pieces of the bitmap (cut once); 0 without a bitmap.
  S32 constructBitmapArray();
  // Cuts a bitmap into the rectangles that separator-coloured rows and
  // columns bound, row by row, left to right; the colour of pixel (0, 0)
  // separates. False when that colour cannot be read.
  static bool cutBitmapArray(const GBitmap *bitmap, Vector<RectI> &rects);
  // Loads the font of that size (and the bitmap again) without counting a
  // reference.
  void setFontSize(S32 size);
  // A font cell is at most as high as a glyph sheet's row can be (255 of its
  // 256 pixels): a size from a script outside 1 to MaxFontSize is refused
  // with a console error, and false returned.
  static constexpr S32 MaxFontSize = 255;
  bool takeFontSize(const char *text, S32 &size) const;

  bool mTabable = false;
  bool mCanKeyFocus = false;
  bool mMouseOverSelected = false;
  bool mModal = false;
  bool mOpaque = false;
  bool mTextWrap = false;
  bool mTextShadow = false;
  bool mTextResize = true;
  Point2I mTextShadowOffset{1, 1};
  ColorI mTextShadowColor{0, 0, 0, 255};
  ColorI mFillColor{0, 0, 0, 0}, mFillColorHL{0, 0, 0, 0}, mFillColorNA{0, 0, 0, 0};
  S32 mBorder = 0;
  S32 mBorderThickness = 1;
  ColorI mBorderColor{0, 0, 0, 0}, mBorderColorHL{0, 0, 0, 0}, mBorderColorNA{0, 0, 0, 0};
  ColorI mBevelColorHL{0, 0, 0, 0}, mBevelColorLL{0, 0, 0, 0};
  StringTableEntry mFontType;
  S32 mFontSize = 0;
  S32 mFontCharset = 0;
  ColorI mFontColors[FontColorCount];
  S32 mAlignment = LeftJustify;
  Point2I mTextOffset{0, 0};
  bool mAutoSizeWidth = false;
  bool mAutoSizeHeight = false;
  bool mReturnTab = false;
  bool mNumbersOnly = false;
  ColorI mCursorColor{0, 0, 0, 255};
  StringTableEntry mBitmapName;
  AudioProfile *mSoundButtonDown = nullptr;
  AudioProfile *mSoundButtonOver = nullptr;
  GuiControlProfile *mProfileForChildren = nullptr;

  ColorI &fontColor() { return mFontColors[0]; }
  ColorI &fontColorHL() { return mFontColors[1]; }
  ColorI &fontColorNA() { return mFontColors[2]; }
  ColorI &fontColorSEL() { return mFontColors[3]; }

  Resource<GFont> mFont;
  TextureHandle mTextureHandle;
  Vector<RectI> mBitmapArrayRects;

private:
  void loadFont();
  void loadBitmap();
  U32 mRefCount = 0;
  GuiSoundField mDownWatch, mOverWatch;
};

// Plays a control's sound once, with no place (nothing for null).
void playGuiSound(const AudioProfile *sound);
// How many sounds the controls asked for so far (a statistic; each is asked
// of the audio layer, which may have no device).
U32 getGuiSoundRequests();


// The profile "GuiDefaultProfile", or null.
GuiControlProfile *findDefaultProfile();

// Fields that hold a SimObjectPtr<GuiControlProfile>. Setting one
// references the new profile and releases the old; an unknown name gives
// "GuiDefaultProfile".
DefineConsoleType(TypeGuiProfile)
