/*
 * Draws a filter curve with a red square at each control value and lets the mouse move those
 * values vertically. mFilter holds the values; each drawing builds a temporary Filter from them to
 * sample the curve. mControlPoints must match their count, and syncPointCount restores that on
 * waking and before rendering. A press picks a value, dragging changes it, and release runs the
 * console command.
 */
#include "editor/guiFilterCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

IMPLEMENT_CONOBJECT(GuiFilterCtrl);

GuiFilterCtrl::GuiFilterCtrl() { identity(); }

void GuiFilterCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addField("controlPoints", TypeS32, Offset(mControlPoints, GuiFilterCtrl));
  addField("filter", TypeF32Vector, Offset(mFilter, GuiFilterCtrl));
}

Filter GuiFilterCtrl::getFilter() const
{
  Filter f;
  for (S32 i = 0; i < S32(mFilter.size()); i++)
    f.values.push_back(mFilter[i]);
  return f;
}

void GuiFilterCtrl::identity()
{
  Filter f;
  f.identity(mControlPoints < 2 ? 2 : mControlPoints);
  mFilter.clear();
  for (F32 v : f.values)
    mFilter.push_back(v);
  mControlPoints = S32(mFilter.size());
}

void GuiFilterCtrl::setValues(S32 argc, const char **argv)
{
  Filter f;
  f.set(argc, argv);
  mFilter.clear();
  for (F32 v : f.values)
    mFilter.push_back(v);
  mControlPoints = S32(mFilter.size());
}

// A changed controlPoints field discards the edited values for a new ramp. setValues updates the
// count along with the values, so two or more survive this check; fewer become a two-value ramp.
bool GuiFilterCtrl::syncPointCount()
{
  if (mControlPoints >= 2 && S32(mFilter.size()) == mControlPoints)
    return false;
  identity();
  return true;
}

bool GuiFilterCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  syncPointCount();
  return true;
}

void GuiFilterCtrl::onPreRender()
{
  if (syncPointCount())
    setUpdate();
}

S32 GuiFilterCtrl::pickPoint(S32 localX) const
{
  const S32 n = S32(mFilter.size());
  if (n < 2)
    return -1;
  const F32 step = F32(getExtent().x - 4) / F32(n - 1);
  if (step <= 0.0f)
    return 0;
  // Half a step is added to round to the nearest value. At width 604 with 7 values the step is
  // 100, so x = 149 picks 1 and x = 150 picks 2.
  const S32 picked = S32((step * 0.5f + F32(localX)) / step);
  return std::clamp(picked, 0, n - 1);
}

F32 GuiFilterCtrl::valueAt(S32 localY) const
{
  const S32 h = getExtent().y;
  if (h <= 0)
    return 0.0f;
  // At height 200, y = 50 gives 0.75 and y = 250 gives 0.
  return 1.0f - F32(std::min(h, std::max(0, localY))) / F32(h);
}

void GuiFilterCtrl::onMouseDown(const GuiEvent &event)
{
  mouseLock();
  setFirstResponderSelf();
  const Point2I local = globalToLocalCoord(event.mousePoint);
  mCurKnot = pickPoint(local.x);
  if (mCurKnot >= 0)
    mFilter[U32(mCurKnot)] = valueAt(local.y);
  setUpdate();
}

void GuiFilterCtrl::onMouseDragged(const GuiEvent &event)
{
  // The index is checked again because a script can replace the values during a drag.
  if (mCurKnot < 0 || mCurKnot >= S32(mFilter.size()))
    return;
  mFilter[U32(mCurKnot)] = valueAt(globalToLocalCoord(event.mousePoint).y);
  setUpdate();
}

void GuiFilterCtrl::onMouseUp(const GuiEvent &)
{
  if (Canvas)
    Canvas->mouseUnlock(this);
  const char *command = getConsoleCommand();
  if (command && *command) {
    // Set first, so the command can find the control it came from.
    Con::setIntVariable("$ThisControl", S32(getId()));
    scriptCommand(command);
  }
}

void GuiFilterCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  const S32 w = getExtent().x, h = getExtent().y;
  const RectI r(offset, getExtent());
  dglDrawRectFill(r, ColorI(255, 255, 255, 255));
  dglDrawRect(r, ColorI(0, 0, 0, 255));
  // The pale diagonal marks the identity ramp for comparison.
  dglDrawLine(offset.x + 2, offset.y + h - 2, offset.x + 2 + (w - 4), offset.y + 2, ColorI(230, 230, 230, 255));
  const Filter f = getFilter();
  const ColorI grey(102, 102, 102, 255);
  for (S32 i = 0; i + 1 <= w - 5; i++) {
    const S32 y0 = S32((1.0f - f.getValue(F32(i) / F32(w - 4))) * F32(h - 4));
    const S32 y1 = S32((1.0f - f.getValue(F32(i + 1) / F32(w - 4))) * F32(h - 4));
    dglDrawLine(offset.x + 2 + i, offset.y + 2 + y0, offset.x + 3 + i, offset.y + 2 + y1, grey);
  }
  const S32 n = S32(mFilter.size());
  // The n > 1 test keeps the spacing from dividing by zero.
  for (S32 i = 0; i < n && n > 1; i++) {
    const S32 x = offset.x + S32(F32(w - 4) / F32(n - 1) * F32(i));
    const S32 y = offset.y + S32(F32(h - 4) - F32(h - 4) * mFilter[U32(i)]);
    dglDrawRectFill(RectI(x, y, 5, 5), ColorI(255, 0, 0, 255));
  }
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiFilterCtrl, getValue, const char *, 2, 2, "")
{
  std::string text;
  char piece[32];
  for (S32 i = 0; i < S32(object->mFilter.size()); i++) {
    // Each value is followed by a blank, a form that setValue accepts back as one string.
    std::snprintf(piece, sizeof(piece), "%1.5f ", object->mFilter[i]);
    text += piece;
  }
  char *buf = Con::getReturnBuffer(U32(text.size() + 1));
  std::memcpy(buf, text.c_str(), text.size() + 1);
  return buf;
}

ConsoleMethod(GuiFilterCtrl, setValue, void, 3, 20, "(values)") { object->setValues(argc - 2, argv + 2); }

ConsoleMethod(GuiFilterCtrl, identity, void, 2, 2, "") { object->identity(); }
