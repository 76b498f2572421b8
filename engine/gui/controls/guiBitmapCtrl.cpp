// The bitmap controls.
#include "gui/controls/guiBitmapCtrl.h"

#include <map>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiDefaultControlRender.h"

// Draws images for plain, button and frame controls. A bitmap's name outlives its texture: onSleep
// drops the handles and onWake loads them again from the stored name. The button control turns one
// base name into four state textures in setBitmap, and currentTexture picks among them by the
// input flags it inherits; the captioned button uses the same choice and lays text over it. The
// border control has no name of its own and takes its texture and piece rectangles from the
// profile. Children are drawn over the images, except in the border control, where the frame goes
// over them.
IMPLEMENT_CONOBJECT(GuiBitmapCtrl);
IMPLEMENT_CONOBJECT(GuiBitmapButtonCtrl);
IMPLEMENT_CONOBJECT(GuiBitmapButtonTextCtrl);
IMPLEMENT_CONOBJECT(GuiBitmapBorderCtrl);
IMPLEMENT_CONOBJECT(GuiBackgroundCtrl);

namespace {
// Gives an empty handle, which tests false, for a null or empty name or while there is no texture
// manager, so callers need only test the handle.
TextureHandle loadClamped(const char *name)
{
  if (!name || !*name || !TextureManager::isCreated())
    return TextureHandle();
  return TextureHandle(name, TexPlain, true);
}
} // namespace

// ---- GuiBitmapCtrl ------------------------------------------------------------------------

GuiBitmapCtrl::GuiBitmapCtrl() : mBitmapName(emptyStringEntry()) {}

bool GuiBitmapCtrl::setBitmapField(void *object, const char *data)
{
  static_cast<GuiBitmapCtrl *>(object)->setBitmap(data);
  // setBitmap has already stored the interned name, so false leaves the field code nothing more to
  // write.
  return false;
}

void GuiBitmapCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Misc");
  addProtectedField("bitmap", TypeFilename, Offset(mBitmapName, GuiBitmapCtrl), setBitmapField, passThroughFieldGet);
  addField("wrap", TypeBool, Offset(mWrap, GuiBitmapCtrl));
  endGroup("Misc");
}

void GuiBitmapCtrl::fitToBitmap()
{
  mBounds.extent.set(S32(mTextureObject.getWidth()), S32(mTextureObject.getHeight()));
  // The parent's size is passed as both old and new, so the sizing rules run again on the new
  // extent although the parent has not changed.
  if (GuiControl *parent = getParent())
    parentResized(parent->getExtent(), parent->getExtent());
}

void GuiBitmapCtrl::setBitmap(const char *name, bool resize)
{
  mBitmapName = StringTable->insert(name ? name : "");
  if (*mBitmapName) {
    mTextureObject = loadClamped(mBitmapName);
    // A name that fails to load is still kept, but the extent stays as it was, since an empty
    // handle has no size to fit.
    if (resize && mTextureObject)
      fitToBitmap();
  } else {
    mTextureObject = TextureHandle();
  }
  setUpdate();
}

// Leaves mBitmapName alone, so the handle lasts only until the next sleep or setBitmap; onWake
// goes back to the stored name.
void GuiBitmapCtrl::setBitmapHandle(const TextureHandle &handle, bool resize)
{
  mTextureObject = handle;
  if (resize && mTextureObject)
    fitToBitmap();
}

void GuiBitmapCtrl::setValue(S32 x, S32 y)
{
  if (mTextureObject) {
    x += S32(mTextureObject.getWidth()) / 2;
    y += S32(mTextureObject.getHeight()) / 2;
  }
  // A C++ remainder keeps the sign of the dividend, hence the added 256. With a bitmap 64 pixels
  // wide, x = -42 becomes -10 once half the width is added, and -10 wraps to 246.
  auto wrap = [](S32 v) { return ((v % 256) + 256) % 256; };
  mStartPoint.set(wrap(x), wrap(y));
}

void GuiBitmapCtrl::tileCounts(Point2I extent, S32 w, S32 h, S32 *columns, S32 *rows)
{
  // One tile is added because onRender shifts the grid left and up by as much as a tile less one
  // pixel. An extent of 100 with tiles of 32 gives 4.125 and so 5 columns, while 64 gives exactly
  // 3. Both w and h must be above zero.
  const F32 across = F32(extent.x) / F32(w) + 1.0f, down = F32(extent.y) / F32(h) + 1.0f;
  *columns = 0;
  while (F32(*columns) < across)
    (*columns)++;
  *rows = 0;
  while (F32(*rows) < down)
    (*rows)++;
}

void GuiBitmapCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (mTextureObject) {
    dglClearBitmapModulation();
    if (!mWrap) {
      dglDrawBitmapStretch(mTextureObject, RectI(offset, mBounds.extent));
    } else {
      const S32 w = S32(mTextureObject.getWidth()), h = S32(mTextureObject.getHeight());
      S32 columns, rows;
      tileCounts(mBounds.extent, w, h, &columns, &rows);
      // Reduces the start point to a shift within one tile: 246 with a bitmap 64 pixels wide moves
      // the grid 54 pixels left.
      const S32 shiftX = S32(U32(mStartPoint.x) % U32(w)), shiftY = S32(U32(mStartPoint.y) % U32(h));
      for (S32 r = 0; r < rows; r++)
        for (S32 c = 0; c < columns; c++)
          dglDrawBitmapStretchRegion(mTextureObject,
                                     RectI(offset.x + c * w - shiftX, offset.y + r * h - shiftY, w, h),
                                     RectI(0, 0, w, h));
    }
  }
  if (mProfile && mProfile->mBorder)
    dglDrawRect(RectI(offset, mBounds.extent), mProfile->mBorderColor);
  renderChildControls(offset, updateRect);
}

bool GuiBitmapCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  setActive(true);
  setBitmap(mBitmapName);
  return true;
}

void GuiBitmapCtrl::onSleep()
{
  mTextureObject = TextureHandle();
  Parent::onSleep();
}

void GuiBitmapCtrl::inspectPostApply()
{
  Parent::inspectPostApply();
  // Only an extent of exactly 0 by 0 takes the bitmap's size, and never when tiling, where the
  // bitmap's size does not set the control's.
  if (!mWrap && mBounds.extent == Point2I(0, 0) && mTextureObject)
    mBounds.extent.set(S32(mTextureObject.getWidth()), S32(mTextureObject.getHeight()));
}

ConsoleMethod(GuiBitmapCtrl, setBitmap, void, 3, 3, "") { object->setBitmap(argv[2]); }
// The argument counts include the method name and the object, so the script's own arguments start
// at argv[2].
ConsoleMethod(GuiBitmapCtrl, setValue, void, 4, 4, "") { object->setValue(dAtoi(argv[2]), dAtoi(argv[3])); }

// ---- GuiBitmapButtonCtrl -----------------------------------------------------------------------

GuiBitmapButtonCtrl::GuiBitmapButtonCtrl() : mBitmapName(emptyStringEntry()) { mBounds.extent.set(140, 30); }

void GuiBitmapButtonCtrl::initPersistFields()
{
  Parent::initPersistFields();
  // A plain field without a setter: writing it stores the name alone, and the textures follow at
  // the next wake or setBitmap call.
  addField("bitmap", TypeFilename, Offset(mBitmapName, GuiBitmapButtonCtrl));
}

void GuiBitmapButtonCtrl::stateNames(const char *base, const std::function<bool(const char *)> &loads,
                                     std::string names[StateCount])
{
  // Cleared before the early return, so that a null or empty base leaves no names from an earlier
  // call.
  for (U32 i = 0; i < StateCount; i++)
    names[i].clear();
  if (!base || !*base)
    return;
  // The suffixed names are built whole, whatever the length of the base.
  auto with = [&](const char *suffix) { return std::string(base) + suffix; };
  auto first = [&](const std::string &name, const std::string &fallback) {
    return loads(name.c_str()) ? name : fallback;
  };
  // The order matters, as later states fall back on earlier results. If only btn and btn_h load
  // for the base btn, normal and inactive take btn, while highlight and depressed take btn_h.
  names[Normal] = first(base, first(with("_n"), ""));
  names[Highlight] = first(with("_h"), names[Normal]);
  names[Depressed] = first(with("_d"), names[Highlight]);
  names[Inactive] = first(with("_i"), names[Normal]);
}

void GuiBitmapButtonCtrl::setBitmap(const char *name)
{
  mBitmapName = StringTable->insert(name ? name : "");
  // An unawakened control only remembers the name; onWake calls this again to load the textures.
  if (!mAwake)
    return;
  // Remembers hits and misses alike, so a file is tried once per call however many states ask for
  // it. A name that stateNames gives out has passed loads, so its handle is already in the map
  // when mTextures is filled.
  std::map<std::string, TextureHandle> loaded;
  auto loads = [&](const char *file) {
    auto it = loaded.find(file);
    if (it == loaded.end())
      it = loaded.emplace(file, loadClamped(file)).first;
    return bool(it->second);
  };
  std::string names[StateCount];
  stateNames(mBitmapName, loads, names);
  for (U32 i = 0; i < StateCount; i++)
    mTextures[i] = names[i].empty() ? TextureHandle() : loaded[names[i]];
  setUpdate();
}

bool GuiBitmapButtonCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  setActive(true);
  setBitmap(mBitmapName);
  return true;
}

void GuiBitmapButtonCtrl::onSleep()
{
  for (TextureHandle &texture : mTextures)
    texture = TextureHandle();
  GuiControl::onSleep();
}

void GuiBitmapButtonCtrl::inspectPostApply()
{
  GuiControl::inspectPostApply();
  if (mBounds.extent == Point2I(0, 0) && mTextures[Normal])
    mBounds.extent.set(S32(mTextures[Normal].getWidth()), S32(mTextures[Normal].getHeight()));
}

// Inactive wins over pressed, and pressed over hover. A button that is switched on looks pressed
// even when the mouse is elsewhere. Depressed needs no fallback here, because stateNames has
// already passed it the highlight or normal file.
const TextureHandle &GuiBitmapButtonCtrl::currentTexture() const
{
  if (!mActive)
    return mTextures[Inactive] ? mTextures[Inactive] : mTextures[Normal];
  if (mDepressed || mStateOn)
    return mTextures[Depressed];
  if (mMouseOver)
    return mTextures[Highlight] ? mTextures[Highlight] : mTextures[Normal];
  return mTextures[Normal];
}

void GuiBitmapButtonCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  const TextureHandle &texture = currentTexture();
  // With no texture for this state the parent class draws the button instead, so a missing bitmap
  // still leaves something to see.
  if (!texture) {
    Parent::onRender(offset, updateRect);
    return;
  }
  dglClearBitmapModulation();
  dglDrawBitmapStretch(texture, RectI(offset, mBounds.extent));
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiBitmapButtonCtrl, setBitmap, void, 3, 3, "") { object->setBitmap(argv[2]); }

// ---- GuiBitmapButtonTextCtrl -------------------------------------------------------------------

void GuiBitmapButtonTextCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  const TextureHandle &texture = currentTexture();
  // Without a profile there are no caption colors or offset, so the parent draws the bitmap alone,
  // or its own fallback when there is no texture either.
  if (!texture || !mProfile) {
    Parent::onRender(offset, updateRect);
    return;
  }
  const ColorI &color = !mActive                    ? mProfile->fontColorNA()
                        : (mDepressed || mStateOn) ? mProfile->fontColorSEL()
                        : mMouseOver               ? mProfile->fontColorHL()
                                                   : mProfile->fontColor();
  dglClearBitmapModulation();
  dglDrawBitmapStretch(texture, RectI(offset, mBounds.extent));
  // Set only after the bitmap is drawn, so that the color tints the caption and not the image.
  dglSetBitmapModulation(color.toColorF());
  Point2I textAt = offset + mProfile->mTextOffset;
  // Only a held button moves its caption by a pixel; one that is merely switched on keeps it in
  // place.
  if (mDepressed)
    textAt = textAt + Point2I(1, 1);
  renderJustifiedText(mProfile, textAt, mBounds.extent, mButtonText);
  renderChildControls(offset, updateRect);
}

// ---- GuiBitmapBorderCtrl -------------------------------------------------------------------------

// A profile without the eight pieces draws no frame: the control still wakes,
// so that a window built on it keeps its children.
bool GuiBitmapBorderCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  mTextureObject = mProfile ? mProfile->mTextureHandle : TextureHandle();
  // constructBitmapArray also has to run before onRender reads the profile's rectangles; mHasFrame
  // guards the fixed indices 0 to 7 used there.
  mHasFrame = mProfile && mProfile->constructBitmapArray() >= 8;
  return true;
}

void GuiBitmapBorderCtrl::onSleep()
{
  mTextureObject = TextureHandle();
  Parent::onSleep();
}

void GuiBitmapBorderCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  renderChildControls(offset, updateRect);
  // Drawing the children can change the clip rectangle, so it is set again before the frame is
  // drawn.
  dglSetClipRect(updateRect);
  if (!mHasFrame || !mProfile)
    return;
  // The pieces are, in order: top left corner, top right corner, top edge, left edge, right edge,
  // bottom left corner, bottom edge, bottom right corner. Corners keep their size and edges
  // stretch between them: at a width of 200 with corners 10 wide, the top edge covers 180.
  const Vector<RectI> &R = mProfile->mBitmapArrayRects;
  const S32 ox = offset.x, oy = offset.y, ew = mBounds.extent.x, eh = mBounds.extent.y;
  if (mProfile->mOpaque)
    dglDrawRectFill(RectI(ox + R[3].extent.x, oy + R[2].extent.y, ew - R[4].extent.x - R[3].extent.x,
                          eh - R[6].extent.y - R[2].extent.y),
                    mProfile->mFillColor);
  dglClearBitmapModulation();
  const TextureHandle &t = mTextureObject;
  dglDrawBitmapRegion(t, Point2I(ox, oy), R[0]);
  dglDrawBitmapRegion(t, Point2I(ox + ew - R[1].extent.x, oy), R[1]);
  // The source of an edge leaves out one pixel at both ends of the stretched direction, which
  // keeps neighboring pixels of the sheet from bleeding in when it is scaled.
  dglDrawBitmapStretchRegion(t, RectI(ox + R[0].extent.x, oy, ew - R[1].extent.x - R[0].extent.x, R[2].extent.y),
                             RectI(R[2].point.x + 1, R[2].point.y, R[2].extent.x - 2, R[2].extent.y));
  dglDrawBitmapStretchRegion(t, RectI(ox, oy + R[0].extent.y, R[3].extent.x, eh - R[5].extent.y - R[0].extent.y),
                             RectI(R[3].point.x, R[3].point.y + 1, R[3].extent.x, R[3].extent.y - 2));
  dglDrawBitmapStretchRegion(t,
                             RectI(ox + ew - R[4].extent.x, oy + R[1].extent.y, R[4].extent.x,
                                   eh - R[7].extent.y - R[1].extent.y),
                             RectI(R[4].point.x, R[4].point.y + 1, R[4].extent.x, R[4].extent.y - 2));
  dglDrawBitmapRegion(t, Point2I(ox, oy + eh - R[5].extent.y), R[5]);
  dglDrawBitmapRegion(t, Point2I(ox + ew - R[7].extent.x, oy + eh - R[7].extent.y), R[7]);
  dglDrawBitmapStretchRegion(t,
                             RectI(ox + R[5].extent.x, oy + eh - R[6].extent.y, ew - R[7].extent.x - R[5].extent.x,
                                   R[6].extent.y),
                             RectI(R[6].point.x + 1, R[6].point.y, R[6].extent.x - 2, R[6].extent.y));
}

// ---- GuiBackgroundCtrl ------------------------------------------------------------------------------

void GuiBackgroundCtrl::onRender(Point2I offset, const RectI &updateRect) { renderChildControls(offset, updateRect); }
