// The chunked bitmap, the fade-in splash and the placeholder video control.
#include "gui/controls/guiMediaCtrls.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(GuiChunkedBitmapCtrl);
IMPLEMENT_CONOBJECT(GuiFadeinBitmapCtrl);
IMPLEMENT_CONOBJECT(GuiAviBitmapCtrl);

// ---- GuiChunkedBitmapCtrl --------------------------------------------------------------------

GuiChunkedBitmapCtrl::~GuiChunkedBitmapCtrl() { mTexHandle = ChunkedTextureHandle(); }

void GuiChunkedBitmapCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Misc");
  addField("bitmap", TypeFilename, Offset(mBitmapName, GuiChunkedBitmapCtrl));
  addField("useVariable", TypeBool, Offset(mUseVariable, GuiChunkedBitmapCtrl));
  addField("tile", TypeBool, Offset(mTile, GuiChunkedBitmapCtrl));
  endGroup("Misc");
}

bool GuiChunkedBitmapCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  // With useVariable set, the name comes from getVariable() and the bitmap field is not consulted.
  const char *name = mUseVariable ? getVariable() : mBitmapName;
  // An empty name loads nothing, and onRender() then leaves the drawing to the parent.
  if (name && *name)
    mTexHandle = ChunkedTextureHandle(name);
  return true;
}

void GuiChunkedBitmapCtrl::onSleep()
{
  // The texture is held only while the control is awake.
  mTexHandle = ChunkedTextureHandle();
  Parent::onSleep();
}

void GuiChunkedBitmapCtrl::setBitmap(const char *name)
{
  // Remembered up front, because the sleep and wake calls below may change mAwake. An awake
  // control is put to sleep and woken to drop the old texture and load the new one; a sleeping one
  // just stores the name for its next wake.
  const bool awake = mAwake;
  if (awake)
    onSleep();
  // The string table keeps the characters, so the caller's buffer needn't outlive the call. Null
  // becomes the empty name.
  mBitmapName = StringTable->insert(name ? name : "");
  if (awake)
    onWake();
  setUpdate();
}

// Scales one chunk of the image into target. Width and height are differences of truncated edges,
// not scaled sizes, so neighbouring chunks meet without gaps. The last column and row run to the
// target's edge and absorb the rounding. Taking c as 100, an image 250 wide drawn 125 wide at 0
// has chunks at 0, 50 and 100, the last 25 wide. width and height must not be 0.
RectI GuiChunkedBitmapCtrl::chunkRect(const RectI &target, U32 width, U32 height, U32 columns, U32 rows, U32 column,
                                      U32 row, U32 chunkWidth, U32 chunkHeight)
{
  const F32 sx = F32(target.extent.x) / F32(width), sy = F32(target.extent.y) / F32(height);
  const U32 c = ChunkedTexture::c_chunkSize;
  const S32 x = S32(F32(target.point.x) + sx * F32(c * column));
  const S32 y = S32(F32(target.point.y) + sy * F32(c * row));
  const S32 w = column + 1 == columns ? target.point.x + target.extent.x - x
                                      : S32(F32(target.point.x) + sx * F32(c * column + chunkWidth)) - x;
  const S32 h = row + 1 == rows ? target.point.y + target.extent.y - y
                                : S32(F32(target.point.y) + sy * F32(c * row + chunkHeight)) - y;
  return RectI(x, y, w, h);
}

Vector<Point2I> GuiChunkedBitmapCtrl::tileOrigins(Point2I offset, Point2I extent, Point2I imageSize)
{
  Vector<Point2I> origins;
  // A size of 0 would never advance the loops below, so it yields no tiles.
  if (imageSize.x <= 0 || imageSize.y <= 0)
    return origins;
  // Tiles go row by row until the extent is covered, and the last ones may stick out of it: an
  // extent of 250 by 100 with an image of 100 by 100 gives three, at 0, 100 and 200.
  for (S32 n = 0; n * imageSize.y < extent.y; n++)
    for (S32 m = 0; m * imageSize.x < extent.x; m++)
      origins.push_back(Point2I(offset.x + m * imageSize.x, offset.y + n * imageSize.y));
  return origins;
}

void GuiChunkedBitmapCtrl::renderRegion(const Point2I &offset, const Point2I &extent)
{
  const U32 columns = mTexHandle.getChunksWide(), rows = mTexHandle.getChunksHigh();
  // Also keeps chunkRect() from dividing by the size of an empty texture.
  if (!columns || !rows)
    return;
  dglClearBitmapModulation();
  const RectI target(offset, extent);
  for (U32 i = 0; i < columns; i++)
    for (U32 j = 0; j < rows; j++) {
      TextureHandle chunk = mTexHandle.getSubTexture(i, j);
      const U32 tw = chunk.getWidth(), th = chunk.getHeight();
      dglDrawBitmapStretch(chunk, chunkRect(target, mTexHandle.getWidth(), mTexHandle.getHeight(), columns, rows,
                                            i, j, tw, th));
    }
}

void GuiChunkedBitmapCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (!mTexHandle.isValid()) {
    Parent::onRender(offset, updateRect);
    return;
  }
  if (!mTile) {
    renderRegion(offset, getExtent());
  } else {
    const Point2I size(S32(mTexHandle.getWidth()), S32(mTexHandle.getHeight()));
    for (const Point2I &at : tileOrigins(offset, getExtent(), size))
      renderRegion(at, size);
  }
  // Drawn after the bitmap so that the children lie on top of it.
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiChunkedBitmapCtrl, setBitmap, void, 3, 3, "") { object->setBitmap(argv[2]); }

// ---- GuiFadeinBitmapCtrl ---------------------------------------------------------------------

void GuiFadeinBitmapCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("fadeinTime", TypeS32, Offset(mFadeinTime, GuiFadeinBitmapCtrl));
  addField("waitTime", TypeS32, Offset(mWaitTime, GuiFadeinBitmapCtrl));
  addField("fadeoutTime", TypeS32, Offset(mFadeoutTime, GuiFadeinBitmapCtrl));
  addField("done", TypeBool, Offset(mDone, GuiFadeinBitmapCtrl));
}

bool GuiFadeinBitmapCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  // Each wake restarts the fade from the beginning.
  mStartTime = Platform::getRealMilliseconds();
  mDone = false;
  return true;
}

// The overlay changes with time alone, so a redraw is requested before each frame.
void GuiFadeinBitmapCtrl::onPreRender() { setUpdate(); }

// Gives the opacity of the black overlay at time e: falling during a, 0 during b, rising during d.
// With 1000, 2000 and 1000, e = 250 gives 191, 2000 gives 0 and 3500 gives 127. A phase of length
// 0 is never entered, so neither division can be by 0.
U8 GuiFadeinBitmapCtrl::overlayAlpha(U32 e, U32 a, U32 b, U32 d, bool &done)
{
  U32 alpha;
  if (e < a)
    alpha = U32(255.0f - (F32(e) / F32(a)) * 255.0f);
  else if (e < a + b)
    alpha = 0;
  else if (e < a + b + d)
    alpha = U32(F32(e - b - a) * 255.0f / F32(d));
  else {
    // Only ever set here; onWake() clears it. Without a fade-out the picture stays visible,
    // otherwise the end is full black.
    done = true;
    alpha = d ? 255 : 0;
  }
  return U8(alpha & 0xFF);
}

void GuiFadeinBitmapCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  Parent::onRender(offset, updateRect);
  // The unsigned difference stays right when the millisecond counter wraps round.
  const U32 elapsed = Platform::getRealMilliseconds() - mStartTime;
  const U8 alpha = overlayAlpha(elapsed, U32(mFadeinTime), U32(mWaitTime), U32(mFadeoutTime), mDone);
  // The parent has drawn the picture already; this darkens it from above.
  dglDrawRectFillPoints(offset, offset + getExtent(), ColorI(0, 0, 0, alpha));
}

void GuiFadeinBitmapCtrl::onMouseDown(const GuiEvent &) { scriptCallback(1, "click"); }

bool GuiFadeinBitmapCtrl::onKeyDown(const GuiEvent &)
{
  // Any key raises the same callback as a mouse click, and returning true reports the key as
  // handled.
  scriptCallback(1, "click");
  return true;
}

// ---- GuiAviBitmapCtrl ------------------------------------------------------------------------

void GuiAviBitmapCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Misc");
  addField("done", TypeBool, Offset(mDone, GuiAviBitmapCtrl));
  endGroup("Misc");
}
