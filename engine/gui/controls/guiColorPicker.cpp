// GuiColorPickerCtrl: the colour boxes, the selector and the pixel read.
#include "gui/controls/guiColorPicker.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "platform/platformGL.h"

// Turns a selector position into a colour by drawing the field and reading a pixel back from it.
// Mouse and script calls only store the position and raise mPositionChanged; the next onRender
// draws the field, reads the pixel into mPickColor and clears the flag. A new position therefore
// has no new colour until a frame has been drawn. Commands run either from the mouse handlers or,
// with mActionOnMove set, from onRender once the fresh colour is known.
IMPLEMENT_CONOBJECT(GuiColorPickerCtrl);

namespace {
const EnumTable::Enums gModeEnums[] = {
    {GuiColorPickerCtrl::pPallet, "Pallet"},
    {GuiColorPickerCtrl::pHorizColorRange, "HorizColor"},
    {GuiColorPickerCtrl::pVertColorRange, "VertColor"},
    {GuiColorPickerCtrl::pHorizColorBrightnessRange, "HorizBrightnessColor"},
    {GuiColorPickerCtrl::pVertColorBrightnessRange, "VertBrightnessColor"},
    {GuiColorPickerCtrl::pBlendColorRange, "BlendColor"},
    {GuiColorPickerCtrl::pHorizAlphaRange, "HorizAlpha"},
    {GuiColorPickerCtrl::pVertAlphaRange, "VertAlpha"},
    {GuiColorPickerCtrl::pDropperBackground, "Dropper"},
};
// The count must match the rows of gModeEnums; a new mode needs a row there and a higher count
// here.
const EnumTable gModeTable(9, gModeEnums);

// Seven stops make six bands, the last fading from red to black.
const ColorI gHueRange[7] = {{255, 0, 255, 255}, {0, 0, 255, 255},   {0, 255, 255, 255}, {0, 255, 0, 255},
                             {255, 255, 0, 255}, {255, 0, 0, 255},   {0, 0, 0, 255}};
// The first two stops are both white, so the first of the eight bands is flat white instead of a
// blend.
const ColorI gBrightnessRange[9] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 0, 255, 255},
                                    {0, 0, 255, 255},     {0, 255, 255, 255},   {0, 255, 0, 255},
                                    {255, 255, 0, 255},   {255, 0, 0, 255},     {0, 0, 0, 255}};
const ColorF gWhite(1.0f, 1.0f, 1.0f, 1.0f);
const ColorF gBlack(0.0f, 0.0f, 0.0f, 1.0f);
const ColorF gClear(0.0f, 0.0f, 0.0f, 0.0f);

S32 clampTo(S32 v, S32 lo, S32 hi) { return v < lo ? lo : (v > hi ? hi : v); }
} // namespace

GuiColorPickerCtrl::GuiColorPickerCtrl()
{
  mBounds.extent.set(140, 30);
  mActive = true;
}

GuiColorPickerCtrl::~GuiColorPickerCtrl() = default;

void GuiColorPickerCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("ColorPicker");
  addField("BaseColor", TypeColorF, Offset(mBaseColor, GuiColorPickerCtrl));
  addField("PickColor", TypeColorF, Offset(mPickColor, GuiColorPickerCtrl));
  addField("SelectorGap", TypeS32, Offset(mSelectorGap, GuiColorPickerCtrl));
  addField("DisplayMode", TypeEnum, Offset(mDisplayMode, GuiColorPickerCtrl), 1, &gModeTable);
  addField("ActionOnMove", TypeBool, Offset(mActionOnMove, GuiColorPickerCtrl));
  endGroup("ColorPicker");
}

// ---- value and selector ----------------------------------------------------------------------

const char *GuiColorPickerCtrl::getScriptValue()
{
  // One buffer serves all pickers, so a returned string lasts only until the next call on any of
  // them.
  static char buffer[256];
  // Pallet mode never reads a pixel, so its value is the base colour itself.
  const ColorF &c = mDisplayMode == pPallet ? mBaseColor : mPickColor;
  dSprintf(buffer, sizeof(buffer), "%f %f %f %f", double(c.red), double(c.green), double(c.blue), double(c.alpha));
  return buffer;
}

void GuiColorPickerCtrl::setScriptValue(const char *value)
{
  // Scanning into a copy keeps mBaseColor whole: "1 0 0" yields three numbers instead of four and
  // is dropped.
  ColorF c = mBaseColor;
  if (value && dSscanf(value, "%f %f %f %f", &c.red, &c.green, &c.blue, &c.alpha) == 4)
    mBaseColor = c;
  setUpdate();
}

void GuiColorPickerCtrl::setSelectorPos(const Point2I &pos)
{
  const Point2I &ext = getExtent();
  if (mDisplayMode == pDropperBackground) {
    mSelectorPos.set(clampTo(pos.x, 0, ext.x - 1), clampTo(pos.y, 0, ext.y - 1));
  } else {
    // Keeps the selector off the frame. A control of 140 by 30 allows x from 1 to 137 and y from 1
    // to 28, while the Dropper above may use 0 to 139 and 0 to 29.
    mSelectorPos.set(clampTo(pos.x, 1, ext.x - 3), clampTo(pos.y, 1, ext.y - 2));
  }
  // Raised even when clamping leaves the position as it was, so each call leads to a fresh pixel
  // read.
  mPositionChanged = true;
  setUpdate();
}

// ---- mouse -----------------------------------------------------------------------------------

void GuiColorPickerCtrl::onMouseDown(const GuiEvent &event)
{
  if (!mActive || mDisplayMode == pDropperBackground)
    return;
  // The lock keeps drag events coming here after the mouse leaves the control; onMouseUp gives it
  // back.
  mouseLock();
  if (mProfile && mProfile->mCanKeyFocus)
    setFirstResponderSelf();
  if (mDisplayMode != pPallet)
    setSelectorPos(globalToLocalCoord(event.mousePoint));
  // Set in Pallet mode too, where no selector moves, so that the release still runs the action.
  mMouseDown = true;
}

void GuiColorPickerCtrl::onMouseDragged(const GuiEvent &event)
{
  // The Dropper is let through without mMouseDown, because onMouseDown returns early in that mode
  // and never sets it.
  if (mActive && mDisplayMode != pPallet && (mMouseDown || mDisplayMode == pDropperBackground))
    setSelectorPos(globalToLocalCoord(event.mousePoint));
  // With mActionOnMove set, onRender reports the move instead. Here the pixel for the new position
  // has not been read yet, so mPickColor still holds the previous result.
  if (!mActionOnMove && mAltConsoleCommand && *mAltConsoleCommand) {
    Con::setVariable("$ThisControl", getIdText());
    scriptCommand(mAltConsoleCommand);
  }
}

void GuiColorPickerCtrl::onMouseMove(const GuiEvent &event)
{
  if (mActive && mDisplayMode == pDropperBackground)
    setSelectorPos(globalToLocalCoord(event.mousePoint));
}

void GuiColorPickerCtrl::onMouseUp(const GuiEvent &)
{
  if (mActive) {
    // The action needs a press that began on this control; a release alone does nothing outside
    // the Dropper mode.
    if (mMouseDown && mDisplayMode != pDropperBackground) {
      onAction();
      mMouseDown = false;
    } else if (mDisplayMode == pDropperBackground && mAltConsoleCommand && *mAltConsoleCommand) {
      Con::setVariable("$ThisControl", getIdText());
      scriptCommand(mAltConsoleCommand);
    }
  }
  // Runs even when the control is inactive, so one disabled during a press does not keep the
  // mouse.
  mouseUnlock();
}

// ---- drawing ---------------------------------------------------------------------------------

void GuiColorPickerCtrl::drawBlendRangeBox(const RectI &bounds, bool vertical, U8 numColors, const ColorI *colors)
{
  const S32 l = bounds.point.x, t = bounds.point.y;
  const S32 r = bounds.point.x + bounds.extent.x - 1, b = bounds.point.y + bounds.extent.y - 1;
  // Needs at least two colours, as one would divide by zero. A box 139 pixels wide with seven
  // colours spans 138, which gives a step of 23.
  S32 sx = (r - l) / (numColors - 1), sy = (b - t) / (numColors - 1);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_QUADS);
  S32 cur = vertical ? t : l;
  for (U16 i = 0; i + 1 < numColors; i++) {
    if (i == numColors - 2) {
      sx += r - cur - 1;
      sy += b - cur - 1;
    }
    const ColorI &a = colors[i], &c = colors[i + 1];
    if (!vertical) {
      // GL colours belong to vertices: two corners take this stop and two the next, and the quad
      // blends between them.
      glColor4ub(a.red, a.green, a.blue, a.alpha);
      glVertex2i(cur, t);
      glVertex2i(cur, b);
      glColor4ub(c.red, c.green, c.blue, c.alpha);
      glVertex2i(cur + sx, b);
      glVertex2i(cur + sx, t);
      cur += sx;
    } else {
      glColor4ub(a.red, a.green, a.blue, a.alpha);
      glVertex2i(l, cur);
      glVertex2i(r, cur);
      glColor4ub(c.red, c.green, c.blue, c.alpha);
      glVertex2i(r, cur + sy);
      glVertex2i(l, cur + sy);
      cur += sy;
    }
  }
  glEnd();
  glDisable(GL_BLEND);
}

// The colours go clockwise from the top left corner: c1, c2, c3, c4. Three quads are stacked: a
// one pixel strip holding the pure top colours, the blend, and a strip holding the pure bottom
// colours. With a height of 29 they meet at y + 1 and y + 27 and end at y + 28.
void GuiColorPickerCtrl::drawBlendBox(const RectI &bounds, const ColorF &c1, const ColorF &c2, const ColorF &c3,
                                      const ColorF &c4)
{
  const S32 x0 = bounds.point.x, x1 = bounds.point.x + bounds.extent.x - 1;
  const S32 y = bounds.point.y, h = bounds.extent.y;
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_QUADS);
  auto vertex = [](const ColorF &c, S32 px, S32 py) {
    glColor4f(c.red, c.green, c.blue, c.alpha);
    glVertex2i(px, py);
  };
  vertex(c1, x0, y);
  vertex(c2, x1, y);
  vertex(c2, x1, y + 1);
  vertex(c1, x0, y + 1);
  vertex(c1, x0, y + 1);
  vertex(c2, x1, y + 1);
  vertex(c3, x1, y + h - 2);
  vertex(c4, x0, y + h - 2);
  vertex(c4, x0, y + h - 2);
  vertex(c3, x1, y + h - 2);
  vertex(c3, x1, y + h - 1);
  vertex(c4, x0, y + h - 1);
  glEnd();
  glDisable(GL_BLEND);
}

void GuiColorPickerCtrl::drawSelector(const RectI &bounds, const Point2I &p, bool vertical)
{
  // The gap keeps the selector lines off the pixel that onRender reads back. With mSelectorGap 1,
  // g is 2 and the horizontal halves stop at p.x - 2 and p.x + 2; with no gap the pick would
  // return the selector's own white mixed in.
  const U16 g = U16(2 * mSelectorGap);
  const ColorI white(255, 255, 255, 191);
  if (vertical) {
    // At the topmost clamped position there is no room above the gap, so the upper half is left
    // out.
    if (p.y != bounds.point.y + 1)
      dglDrawLine(p.x, bounds.point.y, p.x, p.y - g - 1, white);
    if (p.y != bounds.point.y + bounds.extent.y)
      dglDrawLine(p.x, p.y + g, p.x, bounds.point.y + bounds.extent.y, white);
  } else if (p.x != bounds.point.x) {
    dglDrawLine(bounds.point.x, p.y - 1, p.x - g, p.y - 1, white);
    dglDrawLine(p.x + g, p.y - 1, bounds.point.x + bounds.extent.x, p.y - 1, white);
  }
}

void GuiColorPickerCtrl::renderColorBox(const RectI &bounds)
{
  if (mProfile && mProfile->mBorder)
    dglDrawRect(bounds, mProfile->mBorderColor);
  const RectI box(bounds.point.x + 1, bounds.point.y + 1, bounds.extent.x - 1, bounds.extent.y - 1);
  const Point2I p(bounds.point.x + 1 + mSelectorPos.x, bounds.point.y + 1 + mSelectorPos.y);
  const S32 x = bounds.point.x, y = bounds.point.y, w = bounds.extent.x, h = bounds.extent.y;
  switch (mDisplayMode) {
  case pPallet:
    // Expects components from 0 to 1 and drops the fraction, so 0.5 becomes 127.
    dglDrawRectFill(box, ColorI(U8(mBaseColor.red * 255.0f), U8(mBaseColor.green * 255.0f),
                                U8(mBaseColor.blue * 255.0f), U8(mBaseColor.alpha * 255.0f)));
    break;
  case pHorizColorRange:
    drawBlendRangeBox(box, false, 7, gHueRange);
    drawSelector(box, p, true);
    break;
  case pVertColorRange:
    drawBlendRangeBox(box, true, 7, gHueRange);
    drawSelector(box, p, false);
    break;
  case pHorizColorBrightnessRange:
    drawBlendRangeBox(box, false, 9, gBrightnessRange);
    // Laid over the hues by alpha blending, so it must come second: clear at the top, black at the
    // bottom, which makes x choose the hue and y the brightness.
    drawBlendBox(RectI(x + 1, y + 2, w - 1, h - 3), gClear, gClear, gBlack, gBlack);
    dglDrawRect(RectI(x + 1, y + h - 2, w - 1, 2), ColorI(0, 0, 0, 255));
    drawSelector(box, p, false);
    drawSelector(box, p, true);
    break;
  case pVertColorBrightnessRange:
    drawBlendRangeBox(box, true, 9, gBrightnessRange);
    // The same overlay turned sideways: clear on the left and black on the right, so y chooses the
    // hue.
    drawBlendBox(box, gClear, gBlack, gBlack, gClear);
    drawSelector(box, p, false);
    drawSelector(box, p, true);
    break;
  case pBlendColorRange:
    drawBlendBox(box, gWhite, mBaseColor, gBlack, gBlack);
    drawSelector(box, p, false);
    drawSelector(box, p, true);
    break;
  case pHorizAlphaRange:
    // Both end colours are opaque, so the ramp is grey and the chosen level shows in the red,
    // green and blue of the picked pixel.
    drawBlendBox(box, gBlack, gWhite, gWhite, gBlack);
    drawSelector(box, p, true);
    break;
  case pVertAlphaRange:
    drawBlendBox(box, gBlack, gBlack, gWhite, gWhite);
    drawSelector(box, p, false);
    break;
  default:
    break;
  }
}

void GuiColorPickerCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  // The field has to be drawn before the read below, which takes its colour from this very frame.
  renderColorBox(RectI(offset, getExtent()));
  if (mPositionChanged) {
    // Cleared before onAction, so a handler that moves the selector raises it again for the next
    // frame.
    mPositionChanged = false;
    if (mDisplayMode != pPallet) {
      GuiCanvas *root = getRoot();
      const S32 height = root ? root->getHeight() : 0;
      GLfloat rgba[4] = {0, 0, 0, 1};
      // The buffer this frame is drawn into: the back buffer, or the front
      // one while the canvas draws there.
      GLint drawBuffer = GL_BACK;
      glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
      glReadBuffer(GLenum(drawBuffer));
      // GL counts rows from the bottom, hence the flip: with a canvas 480 high, an offset of 100
      // and a selector y of 20, the row is 359, which is row 120 from the top.
      glReadPixels(offset.x + mSelectorPos.x + 1, height - offset.y - mSelectorPos.y - 1, 1, 1, GL_RGBA, GL_FLOAT,
                   rgba);
      mPickColor.set(rgba[0], rgba[1], rgba[2], rgba[3]);
      if (mActionOnMove)
        onAction();
    }
  }
  // Children come after the read, so they cannot cover the pixel being picked.
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiColorPickerCtrl, getSelectorPos, const char *, 2, 2, "")
{
  // Two 11 character numbers, a space and the terminator take 24 bytes, so 32 is enough.
  char *buffer = Con::getReturnBuffer(32);
  dSprintf(buffer, 32, "%d %d", object->getSelectorPos().x, object->getSelectorPos().y);
  return buffer;
}

ConsoleMethod(GuiColorPickerCtrl, setSelectorPos, void, 3, 3, "")
{
  Point2I pos(0, 0);
  // Missing numbers stay 0: "5" gives 5 and 0, which setSelectorPos then clamps.
  dSscanf(argv[2], "%d %d", &pos.x, &pos.y);
  object->setSelectorPos(pos);
}

// Forces a new read at the same position on the next render, for use when the colours under the
// selector have changed.
ConsoleMethod(GuiColorPickerCtrl, updateColor, void, 2, 2, "") { object->updateColor(); }
