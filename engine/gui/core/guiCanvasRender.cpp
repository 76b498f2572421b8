// GuiCanvas: the render pass. Each frame re-fits the layers to the window,
// pre-renders the tree, draws every layer from the content up (subject to
// the game's two render switches), the tooltip of the control under the
// mouse, then the cursor, and shows the frame.
#include "dgl/dgl.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiCanvas.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"

namespace {

// The bounding box of two rectangles (an empty one still counts its corner).
RectI unite(const RectI &a, const RectI &b)
{
  // (0, 0, 10, 10) and (20, 5, 10, 10) give (0, 0, 30, 15): the far edges are compared as absolute
  // positions, then turned back into a size.
  const S32 left = a.point.x < b.point.x ? a.point.x : b.point.x;
  const S32 top = a.point.y < b.point.y ? a.point.y : b.point.y;
  const S32 ar = a.point.x + a.extent.x, br = b.point.x + b.extent.x;
  const S32 ab = a.point.y + a.extent.y, bb = b.point.y + b.extent.y;
  return RectI(left, top, (ar > br ? ar : br) - left, (ab > bb ? ab : bb) - top);
}

// Names the layers that are still drawn when a render switch is off. Case does not matter, and a
// layer without a name is not exempt.
bool drawsWithSwitchesOff(const GuiControl *layer)
{
  StringTableEntry name = layer->getName();
  return name && (!dStricmp(name, "ConsoleDlg") || !dStricmp(name, "FrameOverlayGui"));
}

} // namespace

// ---- update rectangles ---------------------------------------------------------------------

void GuiCanvas::resetUpdateRegions()
{
  // Filling the two older rectangles as well as the current one makes the next union cover the
  // whole canvas.
  mOldUpdateRects[0] = mBounds;
  mOldUpdateRects[1] = mBounds;
  mCurUpdateRect = mBounds;
}

void GuiCanvas::addUpdateRegion(S32 x, S32 y, S32 width, S32 height)
{
  const RectI region(x, y, width, height);
  // Zero width marks an empty region. It is replaced, not united, because unite() would stretch
  // the result to the empty rectangle's corner at 0, 0.
  if (mCurUpdateRect.extent.x == 0)
    mCurUpdateRect = region;
  else
    mCurUpdateRect = unite(mCurUpdateRect, region);
}

void GuiCanvas::buildUpdateUnion(RectI *updateUnion)
{
  *updateUnion = unite(unite(mOldUpdateRects[0], mOldUpdateRects[1]), mCurUpdateRect);
  // Reading the union also advances the history: the current rectangle becomes the newest old one
  // and collection starts again from empty. A region therefore counts in the call that follows it
  // and in the two after that.
  mOldUpdateRects[0] = mOldUpdateRects[1];
  mOldUpdateRects[1] = mCurUpdateRect;
  mCurUpdateRect.set(0, 0, 0, 0);
}

void GuiCanvas::swapBuffers()
{
  // With front rendering the frame was drawn straight into the visible buffer, so there is nothing
  // to swap.
  if (!mRenderFront)
    Video::swapBuffers();
}

void GuiCanvas::repaint()
{
  // Draws a full frame before returning, unlike paint(), which only marks one as due.
  resetUpdateRegions();
  renderFrame(false, true);
}

// ---- sizing ----------------------------------------------------------------------------------

void GuiCanvas::maintainSizing()
{
  S32 width = 0, height = 0;
  Platform::getWindowSize(width, height);
  // A window without area leaves the canvas and its layers at their last size.
  if (width <= 0 || height <= 0)
    return;
  const Point2I screen(width, height);
  mBounds.set(0, 0, width, height);
  for (U32 i = 0; i < size(); i++) {
    GuiControl *child = getChildControl(i);
    // Layers that already fit are skipped, so calling this each frame does not resize them again
    // and again.
    if (child->getPosition() == Point2I(0, 0) && child->getExtent() == screen)
      continue;
    child->reset();
    child->resize(Point2I(0, 0), screen);
    // Exactly the window, even under a larger minimum extent.
    child->setBoundsDirect(RectI(Point2I(0, 0), screen));
    resetUpdateRegions();
  }
}

// ---- the cursor ------------------------------------------------------------------------------

void GuiCanvas::findCursor(GuiCursor *&cursor, bool &show, Point2I &position)
{
  cursor = nullptr;
  show = mShowCursor;
  // The locking control, or else the one under the cursor, may replace both the image and the
  // visibility. Without a choice the default cursor is used, and that may be null as well.
  if (GuiControl *asked = mMouseCapturedControl ? mMouseCapturedControl : mMouseControl)
    asked->getCursor(cursor, show, mLastEvent);
  if (!cursor)
    cursor = mDefaultCursor;
  position = mCursorPt;

  auto addCursorRect = [this](GuiCursor *c, const Point2I &at) {
    if (!c)
      return;
    // Adds a margin of 2 pixels on each side. For a 32 x 32 cursor at (100, 100) with hot spot (1,
    // 1) the region is (97, 97) with a size of 36 x 36.
    const Point2I corner = at - c->getHotSpot() - Point2I(2, 2);
    addUpdateRegion(corner.x, corner.y, c->getExtent().x + 4, c->getExtent().y + 4);
  };
  // The place where the cursor was drawn last is marked too, since those pixels have to be
  // repainted once it moves.
  if (mLastCursorEnabled)
    addCursorRect(mLastCursor, mLastCursorPt);
  if (show)
    addCursorRect(cursor, position);
  mLastCursor = cursor;
  mLastCursorEnabled = show;
  mLastCursorPt = position;
}

void GuiCanvas::renderCursor(bool saveBackground)
{
  S32 width = 0, height = 0;
  Platform::getWindowSize(width, height);
  RectI update;
  buildUpdateUnion(&update);
  if (!update.intersect(RectI(0, 0, width, height)))
    return;
  GuiCursor *cursor = nullptr;
  bool show = true;
  Point2I position;
  // Called even when the cursor is disabled, so the record of the last cursor stays current.
  findCursor(cursor, show, position);
  dglSetClipRect(update);
  if (!mCursorEnabled || !show)
    return;
  // With no image at all, a red 2 x 2 square marks the position.
  if (!cursor) {
    dglDrawRectFill(RectI(mCursorPt.x, mCursorPt.y, 2, 2), ColorI(255, 0, 0, 255));
    return;
  }
  // The hot spot is the pixel that points, so the image's corner lies that far up and left of the
  // position.
  const Point2I at = position - cursor->getHotSpot();
  if (Video::isD3D() && !Video::isFullScreen()) {
    // The windowed translation device keeps the pixels under the cursor so
    // that the cursor can be moved between frames.
    if (saveBackground && !mCursorBackground) {
      mCursorBackgroundWidth = cursor->getExtent().x;
      mCursorBackgroundHeight = cursor->getExtent().y;
      mCursorBackground = new U8[size_t(mCursorBackgroundWidth) * size_t(mCursorBackgroundHeight) * 3];
      // OpenGL counts rows from the bottom of the window. With a height of 600, at.y = 100 and a
      // 32 pixel cursor, the lowest row to read is 600 - 100 - 32 = 468.
      glReadPixels(at.x, height - at.y - mCursorBackgroundHeight, mCursorBackgroundWidth, mCursorBackgroundHeight,
                   GL_RGB, GL_UNSIGNED_BYTE, mCursorBackground);
    } else if (!saveBackground && mCursorBackground) {
      glRasterPos2i(at.x, at.y + mCursorBackgroundHeight);
      glDrawPixels(mCursorBackgroundWidth, mCursorBackgroundHeight, GL_RGB, GL_UNSIGNED_BYTE, mCursorBackground);
      delete[] mCursorBackground;
      mCursorBackground = nullptr;
    }
  }
  cursor->render(at);
}

// ---- the tooltip -------------------------------------------------------------------------------

RectI GuiCanvas::placeTooltip(Point2I cursorPos, Point2I box, S32 cursorHeight, Point2I screen)
{
  // On an 800 x 600 screen, a 100 x 20 box for a 32 pixel cursor at (780, 590) starts at (780,
  // 622). It is too far right, so x becomes 695, and too low, so y becomes 590 - 20 - 5 = 565.
  Point2I at(cursorPos.x, cursorPos.y + cursorHeight);
  if (screen.x < at.x + box.x + 5)
    at.x = screen.x - box.x - 5;
  if (screen.y < at.y + box.y + 5)
    at.y = cursorPos.y - box.y - 5;
  return RectI(at, box);
}

void GuiCanvas::tooltipPass()
{
  if (!mMouseControl)
    return;
  const U32 now = Platform::getRealMilliseconds();
  GuiControl *control = mMouseControl;
  if (mHoverControl == control) {
    if (!mHoverPositionSet) {
      const U32 hover = U32(control->mTipHoverTime);
      // The tip appears after the control's hover time, or without that wait if another tip was
      // left no longer ago than this. Moving from a shown tip straight to the next control thus
      // brings up the new one on the following pass.
      if (now - mHoverControlStart >= hover || now - mHoverLeftControlTime <= hover)
        mHoverPosition = mCursorPt;
      else
        return;
    }
    // The position stays fixed while renderTooltip() returns true, so the tip does not follow the
    // cursor. On false it is chosen again in a later pass.
    mHoverPositionSet = control->renderTooltip(mHoverPosition);
    return;
  }
  if (mHoverPositionSet) {
    mHoverLeftControlTime = now;
    mHoverPositionSet = false;
  }
  // The first pass over a new control only starts its clock and draws nothing.
  mHoverControl = control;
  mHoverControlStart = now;
}

// ---- the frame ---------------------------------------------------------------------------------

void GuiCanvas::renderFrame(bool preRenderOnly, bool bufferSwap)
{
  S32 width = 0, height = 0;
  Platform::getWindowSize(width, height);
  if (width <= 0 || height <= 0)
    return;
  glDrawBuffer(mRenderFront ? GL_FRONT : GL_BACK);
  const RectI screen(0, 0, width, height);

  // Sizes are settled before preRender(), so controls prepare themselves with the bounds they will
  // be drawn with.
  maintainSizing();
  preRender();
  if (preRenderOnly)
    return;
  mRepaintPending = false;
  resetUpdateRegions();

  if (Video::isD3D() && dxLostSurface && dxLostSurface()) {
    // Textures are given up before the device reset and restored after it. If the reset fails, the
    // frame ends without drawing or swapping, and the next one tries again while the surface is
    // still lost.
    TextureManager::makeZombie();
    if (!Video::resetDevice())
      return;
    TextureManager::resurrect();
  }

  RectI update;
  buildUpdateUnion(&update);
  if (update.intersect(screen)) {
    for (U32 i = 0; i < size(); i++) {
      GuiControl *layer = getChildControl(i);
      if (!(smRenderGui && smRender) && !drawsWithSwitchesOff(layer))
        continue;
      // Set again for each layer, because drawing the previous one may have changed the clip
      // rectangle.
      dglSetClipRect(update);
      glDisable(GL_CULL_FACE);
      SimDeletionHold hold(layer);
      layer->onRender(layer->getPosition(), update);
    }
    dglSetClipRect(update);
    // The tooltip follows the layers and the cursor comes last, so each lies on top of what was
    // drawn before it.
    tooltipPass();
    // This takes a second union in the same frame. It still covers the canvas, because the two
    // older rectangles hold the full bounds after the reset above.
    renderCursor(true);
  }
  if (bufferSwap)
    swapBuffers();
  glFinish();
}
