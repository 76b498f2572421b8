// GuiCanvas: construction, the layers, the focus change and the script
// interface (createCanvas and the canvas methods).
#include "gui/core/guiCanvas.h"

#include "console/core/consoleRegistration.h"
#include "platform/platformAssert.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"

// Swaps, stacks and removes the child controls that act as screen layers, and lets scripts do the
// same through the global Canvas. A layer change edits the child list, then resets the update
// rectangles, rebuilds the accelerator table and looks up again which control lies under the
// resting cursor. Controls taken off the canvas move to the group from Sim::getGuiGroup(), so
// scripts can find and show them again. createCanvas has to succeed first, because the canvas
// methods act on the object it registers.
IMPLEMENT_CONOBJECT(GuiCanvas);

GuiCanvas *Canvas = nullptr;

GuiCanvas::GuiCanvas()
{
  // The bounds must be set before resetUpdateRegions(), which copies them into the three update
  // rectangles. The size is provisional: maintainSizing() replaces it with the window's real size.
  mBounds.set(0, 0, 800, 600);
  mAwake = true;
  mHoverControlStart = Platform::getRealMilliseconds();
  resetUpdateRegions();
}

GuiCanvas::~GuiCanvas()
{
  // Clearing the global keeps the null tests in the script methods valid after the canvas is gone.
  // A canvas that failed to register was never stored there, so it leaves the global alone.
  if (Canvas == this)
    Canvas = nullptr;
  delete[] mCursorBackground;
}

void GuiCanvas::initPersistFields() { Parent::initPersistFields(); }

S32 GuiCanvas::getWidth() const
{
  // Asks the platform each time instead of reading mBounds, which follows a window resize only at
  // the next maintainSizing().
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

void GuiCanvas::paint()
{
  // Draws nothing itself: the flag stays set until a full renderFrame() clears it.
  mRepaintPending = true;
  resetUpdateRegions();
}

void GuiCanvas::setFirstResponder(GuiControl *firstResponder)
{
  // The old focus is read before the parent replaces it, and told of the loss only once the new
  // one is in place. Setting the same control again sends no notice.
  GuiControl *previous = mFirstResponder;
  Parent::setFirstResponder(firstResponder);
  if (previous && previous != mFirstResponder)
    previous->onLoseFirstResponder();
}

// ---- layers ----------------------------------------------------------------------------------

void GuiCanvas::rebuildAcceleratorsFromTop()
{
  // Only the topmost layer supplies shortcuts here, so those of the layers beneath a dialog are
  // dropped while it is open.
  mAcceleratorMap.clear();
  if (size())
    getChildControl(size() - 1)->buildAcceleratorMap();
}

GuiControl *GuiCanvas::getContent() { return size() ? getChildControl(0) : nullptr; }

void GuiCanvas::setContent(GuiControl *gui)
{
  if (!gui)
    return;
  // Removes the other layer 0 children and keeps dialogs on higher layers. The index stays put
  // after a removal because the next child slides into the freed place.
  for (U32 i = 0; i < size();) {
    GuiControl *child = getChildControl(i);
    if (child == gui || child->getLayer() != 0) {
      i++;
      continue;
    }
    removeObject(child);
    Sim::getGuiGroup()->addObject(child);
  }
  if (GuiControl *tab = gui->findFirstTabable())
    tab->setFirstResponderSelf();
  // addObject() appends, so with dialogs present the new content would end up above them; the
  // reorder moves it to index 0, where getContent() looks.
  if (!size() || getChildControl(0) != gui) {
    addObject(gui);
    if (size() >= 2)
      reorderObject(gui, at(0));
  }

  resetUpdateRegions();
  mAcceleratorMap.clear();
  // Collects shortcuts from the top down and stops after the first modal layer, so content under a
  // modal dialog adds none. Upper layers enter the table first and therefore win when two layers
  // use the same key.
  for (S32 i = S32(size()) - 1; i >= 0; i--) {
    GuiControl *layer = getChildControl(U32(i));
    layer->buildAcceleratorMap();
    if (layer->mProfile && layer->mProfile->mModal)
      break;
  }
  refreshMouseControl();
  maintainSizing();
  Con::executeMethodV(gui, 1, "onStart");
}

void GuiCanvas::pushDialog(GuiControl *gui, S32 layer)
{
  if (!gui)
    return;
  gui->setLayer(layer);
  addObject(gui);
  // If the add did not take, gui has another parent and must not be reordered or focused here.
  if (gui->getGroup() != this)
    return;
  // Moves the dialog in front of the first child with a higher layer number. With layers 0, 1 and
  // 5 present, pushing layer 1 gives 0, 1, 1, 5: the newcomer lies above its equals and below the
  // 5.
  for (U32 i = 0; i < size(); i++) {
    GuiControl *child = getChildControl(i);
    if (child->getLayer() > layer) {
      reorderObject(gui, child);
      break;
    }
  }
  gui->onDialogPush();
  if (GuiControl *tab = gui->findFirstTabable())
    tab->setFirstResponderSelf();
  resetUpdateRegions();
  rebuildAcceleratorsFromTop();
  refreshMouseControl();
}

void GuiCanvas::popDialog(GuiControl *gui)
{
  if (!size())
    return;
  // Null means the topmost child; a control that is not a direct child of the canvas is ignored.
  if (!gui)
    gui = getChildControl(size() - 1);
  else if (gui->getGroup() != this)
    return;
  gui->onDialogPop();
  removeObject(gui);
  Sim::getGuiGroup()->addObject(gui);
  // Focus returns to the control that the newly exposed layer remembers as its first responder, if
  // it has one.
  if (size()) {
    GuiControl *top = getChildControl(size() - 1);
    if (GuiControl *focus = top->getFirstResponder())
      focus->setFirstResponderSelf();
  }
  resetUpdateRegions();
  rebuildAcceleratorsFromTop();
  refreshMouseControl();
}

void GuiCanvas::popLayer(S32 layer)
{
  if (!size())
    return;
  // Searches from the top, so the uppermost match goes. Index 0 ends the search whatever its
  // layer, which keeps i valid for the call below.
  S32 i = S32(size()) - 1;
  for (; i > 0; i--) {
    if (getChildControl(U32(i))->getLayer() == layer)
      break;
  }
  popDialog(getChildControl(U32(i)));
}

void GuiCanvas::addAcceleratorKey(GuiControl *ctrl, U32 index, U32 keyCode, U32 modifier)
{
  // A zero key code means no shortcut. The modifier is stored as given, and the lookup compares it
  // with flags in which left and right bits are set together.
  if (!keyCode || !ctrl)
    return;
  mAcceleratorMap.push_back(AccKeyMap{ctrl, index, keyCode, modifier});
}

void GuiCanvas::removeAccelerators(GuiControl *control)
{
  // Runs backwards so that an erase does not shift entries still to be tested.
  for (S32 i = S32(mAcceleratorMap.size()) - 1; i >= 0; i--)
    if (mAcceleratorMap[U32(i)].ctrl == control)
      mAcceleratorMap.erase(U32(i));
}

// ---- script interface ----------------------------------------------------------------------------

namespace {

GuiControl *findControl(const char *method, const char *name)
{
  // The cast gives null both for an unknown name and for an object that is not a GuiControl, so
  // either case prints the message.
  GuiControl *gui = dynamic_cast<GuiControl *>(Sim::findObject(name));
  if (!gui)
    Con::printf("%s(): Invalid control: %s", method, name);
  return gui;
}

} // namespace

bool GuiCanvas::smRenderGui = true;
bool GuiCanvas::smRender = true;

// The window (800 x 600 under the display preferences), then the canvas.
ConsoleFunction(createCanvas, bool, 2, 2, "")
{
  if (Canvas) {
    AssertWarn(false, "CreateCanvas: canvas has already been instantiated");
    return false;
  }
  // Tested before the window opens, so a refused start shows no window.
  if (!Platform::checkSingleInstance("ZadaruTest"))
    return false;
  Platform::initWindow(800, 600, argv[1]);
  DisplayDevice *device = Video::getCurrentDevice();
  if (!device || device->getResolutions().empty())
    return false;

  // The global is assigned only after registration succeeds; until then a failure can delete the
  // canvas and leave Canvas null.
  GuiCanvas *canvas = new GuiCanvas;
  if (!canvas->registerObjectWithName("Canvas")) {
    delete canvas;
    return false;
  }
  Canvas = canvas;
  return true;
}

ConsoleFunction(setCanvasTitle, void, 2, 2, "") { Platform::setWindowTitle(argv[1]); }
ConsoleFunction(KVGRenderGui, void, 2, 2, "") { GuiCanvas::smRenderGui = dAtob(argv[1]); }

ConsoleMethod(GuiCanvas, getContent, S32, 2, 2, "")
{
  GuiControl *content = object->getContent();
  return content ? S32(content->getId()) : -1;
}

ConsoleMethod(GuiCanvas, setContent, void, 3, 3, "")
{
  GuiControl *gui = nullptr;
  // An empty name skips the lookup and its error message, and setContent() then ignores the null
  // pointer.
  if (*argv[2]) {
    gui = findControl(argv[0], argv[2]);
    if (!gui)
      return;
  }
  if (!Canvas)
    return;
  // HUD panels (dialogs among them) of a play view hear that the pointer has
  // left them.
  auto isKind = [](const SimObject *o, const char *name) {
    // Walks up the class chain, so a subclass of the named class matches too.
    for (AbstractClassRep *rep = o->getClassRep(); rep; rep = rep->getParentClass())
      if (!dStrcmp(rep->getClassName(), name))
        return true;
    return false;
  };
  if (GuiControl *old = object->getContent(); old && isKind(old, "KVControl")) {
    GuiEvent event{};
    for (U32 i = 0; i < old->size(); i++) {
      GuiControl *child = old->getChildControl(i);
      if (isKind(child, "KVHud"))
        child->onMouseLeave(event);
    }
  }
  Canvas->setContent(gui);
}

ConsoleMethod(GuiCanvas, pushDialog, void, 3, 4, "")
{
  GuiControl *gui = findControl(argv[0], argv[2]);
  if (!gui || !Canvas)
    return;
  Canvas->pushDialog(gui, argc == 4 ? dAtoi(argv[3]) : 0);
}

ConsoleMethod(GuiCanvas, popDialog, void, 2, 3, "")
{
  if (!Canvas)
    return;
  if (argc == 3) {
    GuiControl *gui = findControl(argv[0], argv[2]);
    // A name that is not found must not reach popDialog() as null, since that would close the top
    // dialog instead.
    if (gui)
      Canvas->popDialog(gui);
    return;
  }
  Canvas->popDialog(nullptr);
}

ConsoleMethod(GuiCanvas, popLayer, void, 2, 3, "")
{
  if (Canvas)
    Canvas->popLayer(argc == 3 ? dAtoi(argv[2]) : 0);
}

ConsoleMethod(GuiCanvas, cursorOn, void, 2, 2, "")
{
  // Turning the cursor off also stops mouse routing, whereas showCursor and hideCursor change only
  // whether it is drawn.
  if (Canvas)
    Canvas->setCursorOn(true);
}

ConsoleMethod(GuiCanvas, cursorOff, void, 2, 2, "")
{
  if (Canvas)
    Canvas->setCursorOn(false);
}

ConsoleMethod(GuiCanvas, setCursor, void, 3, 3, "")
{
  if (!Canvas)
    return;
  if (!*argv[2]) {
    Canvas->setCursor(nullptr);
    return;
  }
  GuiCursor *cursor = dynamic_cast<GuiCursor *>(Sim::findObject(argv[2]));
  if (!cursor) {
    Con::printf("%s is not a valid cursor.", argv[2]);
    return;
  }
  Canvas->setCursor(cursor);
}

ConsoleMethod(GuiCanvas, renderFront, void, 3, 3, "")
{
  if (Canvas)
    Canvas->setRenderFront(dAtob(argv[2]));
}

ConsoleMethod(GuiCanvas, showCursor, void, 2, 2, "")
{
  if (Canvas)
    Canvas->showCursor(true);
}

ConsoleMethod(GuiCanvas, hideCursor, void, 2, 2, "")
{
  if (Canvas)
    Canvas->showCursor(false);
}

ConsoleMethod(GuiCanvas, isCursorOn, bool, 2, 2, "") { return Canvas && Canvas->isCursorOn(); }

ConsoleMethod(GuiCanvas, repaint, void, 2, 2, "")
{
  if (Canvas)
    Canvas->repaint();
}

ConsoleMethod(GuiCanvas, reset, void, 2, 2, "")
{
  if (Canvas)
    Canvas->resetUpdateRegions();
}

ConsoleMethod(GuiCanvas, getCursorPos, const char *, 2, 2, "")
{
  // Two 32-bit numbers of up to 11 characters, a space and the terminator need 24 bytes, so 32 is
  // enough.
  char *buffer = Con::getReturnBuffer(32);
  const Point2I pos = Canvas ? Canvas->getCursorPos() : Point2I(0, 0);
  dSprintf(buffer, 32, "%d %d", pos.x, pos.y);
  return buffer;
}

ConsoleMethod(GuiCanvas, setCursorPos, void, 3, 4, "")
{
  // Accepts two numbers or one string such as "100 200". A coordinate that cannot be read from the
  // string stays 0.
  Point2I pos(0, 0);
  if (argc == 4)
    pos.set(dAtoi(argv[2]), dAtoi(argv[3]));
  else
    dSscanf(argv[2], "%d %d", &pos.x, &pos.y);
  if (Canvas)
    Canvas->setCursorPos(pos);
}

ConsoleMethod(GuiCanvas, getMouseControl, S32, 2, 2, "")
{
  GuiControl *control = object->getMouseControl();
  return control ? S32(control->getId()) : 0;
}
