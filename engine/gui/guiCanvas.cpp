/*
 * Creates the one canvas with its window and presents frames that other code has already drawn.
 * The script function createCanvas opens the window, requires a display device with at least one
 * resolution, registers the object and only then publishes it through the global Canvas. paint
 * sets a repaint flag, which renderFrame clears when it gets past its early return. Input events
 * are left unconsumed.
 */
#include "gui/guiCanvas.h"

#include "console/consoleRegistration.h"
#include "console/simBase.h"
#include "platform/platformAssert.h"
#include "platform/platformGL.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"

IMPLEMENT_CONOBJECT(GuiCanvas);

GuiCanvas *Canvas = nullptr;

GuiCanvas::GuiCanvas() = default;

GuiCanvas::~GuiCanvas()
{
  // A canvas deleted after a failed registration was never published, so the global is cleared
  // only when it points here.
  if (Canvas == this)
    Canvas = nullptr;
}

S32 GuiCanvas::getWidth() const
{
  S32 width, height;
  Platform::getWindowSize(width, height);
  return width;
}

S32 GuiCanvas::getHeight() const
{
  S32 width, height;
  Platform::getWindowSize(width, height);
  return height;
}

void GuiCanvas::renderFrame(bool preRenderOnly, bool bufferSwap)
{
  S32 width, height;
  Platform::getWindowSize(width, height);
  // Returning here keeps mRepaintPending set, so a repaint request outlives a zero-sized window or
  // a pre-render pass.
  if (width <= 0 || height <= 0 || preRenderOnly)
    return;
  // No layer is drawn yet: the frame shows what the 3-D views drew into it.
  mRepaintPending = false;
  if (bufferSwap)
    Video::swapBuffers();
  glFinish();
}

bool GuiCanvas::processInputEvent(const InputEvent *) { return false; }

void GuiCanvas::processMouseMoveEvent(const MouseMoveEvent *) {}

void GuiCanvas::paint() { mRepaintPending = true; }

// The window (800 x 600 under the display preferences), then the canvas.
ConsoleFunction(createCanvas, bool, 2, 2, "")
{
  if (Canvas) {
    AssertWarn(false, "CreateCanvas: canvas has already been instantiated");
    return false;
  }
  if (!Platform::checkSingleInstance("HalcorTest"))
    return false;
  Platform::initWindow(800, 600, argv[1]);
  DisplayDevice *device = Video::getCurrentDevice();
  if (!device || device->getResolutions().empty())
    return false;

  GuiCanvas *canvas = new GuiCanvas;
  if (!canvas->registerObjectWithName("Canvas")) {
    delete canvas;
    return false;
  }
  Sim::getRootGroup()->addObject(canvas);
  Canvas = canvas;
  return true;
}
