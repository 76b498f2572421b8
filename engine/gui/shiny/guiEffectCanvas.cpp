// GuiEffectCanvas: the frame capture and its warped redraw.
#include "gui/shiny/guiEffectCanvas.h"

#include "console/core/consoleRegistration.h"
#include "dgl/gDynamicTexture.h"
#include "dgl/gVectorField.h"
#include "platform/platformAssert.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"

IMPLEMENT_CONOBJECT(GuiEffectCanvas);

namespace {
void nudgeVector(S32, S32, GVectorField *, Point2F *vector) { vector->x += 0.01f; }
} // namespace

GuiEffectCanvas::GuiEffectCanvas() : mLastWindowSize(mBounds.extent)
{
  mCapture = new GDynamicTexture;
  mWarp = new GVectorField(Point2I(16, 12), 1.0f, 1.0f);
  setProcessTicks(true);
}

GuiEffectCanvas::~GuiEffectCanvas()
{
  delete mWarp;
  delete mCapture;
}

void GuiEffectCanvas::initPersistFields() { GuiControl::initPersistFields(); }

void GuiEffectCanvas::setContent(GuiControl *gui)
{
  Parent::setContent(gui);
  // A content change during a run restarts the count, so the effect gets its full number of
  // captures again from here.
  mTickCount = 0;
}

void GuiEffectCanvas::resizeCapture()
{
  mCapture->update(mBounds);
  const TextureHandle texture = mCapture->getTextureHandle();
  // The share of the texture that the picture fills, which limits the mesh to that part: 800
  // pixels in a texture 1024 wide give 0.78125. A texture width of 0 falls back to 1 and avoids
  // the division.
  const F32 extentX = texture.getTexWidth() ? F32(texture.getWidth()) / F32(texture.getTexWidth()) : 1.0f;
  const F32 extentY = texture.getTexHeight() ? F32(texture.getHeight()) / F32(texture.getTexHeight()) : 1.0f;
  mWarp->setDimensions(Point2I(16, 12));
  mWarp->allocVectors(extentX, extentY, GVectorField::FlipNone, nudgeVector);
}

// The old count decides: values 0 to 100 each ask for a capture, which makes 101, and the tick
// that finds 101 ends the run. Ticks only set a flag and renderFrame does the copying, so several
// ticks between two frames yield one copy.
void GuiEffectCanvas::processTick()
{
  if (!mEffectRunning)
    return;
  const U32 old = mTickCount++;
  if (old < CaptureTicks)
    mCaptureThisTick = true;
  else
    mEffectRunning = false;
}

void GuiEffectCanvas::paintCursor()
{
  renderCursor(false);
  swapBuffers();
}

void GuiEffectCanvas::renderFrame(bool preRenderOnly, bool bufferSwap)
{
  Parent::renderFrame(preRenderOnly, false);
  S32 width = 0, height = 0;
  Platform::getWindowSize(width, height);
  if (width <= 0 || height <= 0)
    return;
  // Resizing comes before the captures below, so that they copy into a texture already fitted to
  // the new window.
  if (Point2I(width, height) != mLastWindowSize) {
    resizeCapture();
    mLastWindowSize.set(width, height);
  }
  // A request stays pending while the window has no size. The first copy is taken before the warp
  // is drawn, so the run starts from the plain frame.
  if (mCaptureRequested) {
    mCaptureRequested = false;
    mCapture->copyFromBackBuffer();
    mEffectRunning = true;
    mTickCount = 0;
  }
  if (mEffectRunning) {
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, mCapture->getTextureHandle().getGLTexture());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, mBlendColor);
    if (glBlendColorEXT)
      glBlendColorEXT(mBlendColor[0], mBlendColor[1], mBlendColor[2], mBlendColor[3]);
    // The result is the source times the constant colour, and what was in the buffer is dropped.
    // With the initial mBlendColor of 1, 0, 0 only the red channel of the capture remains.
    glBlendFunc(GL_CONSTANT_COLOR, GL_ZERO);
    glGetFloatv(GL_BLEND_COLOR, mBlendColor);
    mWarp->renderWarp();
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  // This copy follows the warped drawing, so the next frame warps an already warped picture and
  // the distortion builds up. It precedes the vectors and the cursor, which therefore stay out of
  // the capture.
  if (mCaptureThisTick) {
    mCapture->copyFromBackBuffer();
    mCaptureThisTick = false;
  }
  if (mShowVectors)
    mWarp->renderVectors(1.0f);
  if (!preRenderOnly)
    renderCursor(true);
  swapBuffers();
}

ConsoleMethod(GuiEffectCanvas, startEffect, void, 2, 2, "") { object->requestCapture(); }

ConsoleFunction(createEffectCanvas, bool, 2, 2, "")
{
  if (Canvas) {
    AssertWarn(false, "createEffectCanvas: canvas has already been instantiated");
    return false;
  }
  if (!Platform::checkSingleInstance("ZadaruTest"))
    return false;
  Platform::initWindow(800, 600, argv[1]);
  GuiEffectCanvas *canvas = new GuiEffectCanvas;
  if (!canvas->registerObjectWithName("Canvas")) {
    delete canvas;
    return false;
  }
  Canvas = canvas;
  return true;
}

ConsoleFunction(KVGRender, void, 2, 2, "") { GuiCanvas::smRender = dAtob(argv[1]); }
