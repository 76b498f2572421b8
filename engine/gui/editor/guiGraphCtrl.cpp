/*
 * Draws up to six plots in one control, each from its own newest-first list of samples. Values
 * arrive through addDatum, either straight from script or from a console variable that
 * sampleAutoPlot reads during onRender, so a bound variable is sampled as part of drawing. Each
 * plot is scaled by its own running maximum until matchScale gives several plots a common one. The
 * class methods index mPlots unchecked; the console methods check the plot number first.
 */
#include "gui/editor/guiGraphCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "platform/platformGL.h"

IMPLEMENT_CONOBJECT(GuiGraphCtrl);

bool GuiGraphCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  setActive(true);
  return true;
}

// Puts the value at index 0 and drops the oldest past MaxSamples. The list starts as 200 zeros, so
// the first value already pushes one out. maxValue rises here but does not fall when its peak
// scrolls away.
void GuiGraphCtrl::addDatum(S32 plotID, F32 value)
{
  PlotInfo &p = mPlots[plotID];
  p.samples.insert(p.samples.begin(), value);
  if (p.samples.size() > MaxSamples)
    p.samples.pop_back();
  if (value > p.maxValue)
    p.maxValue = value;
}

F32 GuiGraphCtrl::getDatum(S32 plotID, S32 sample) const
{
  const PlotInfo &p = mPlots[plotID];
  return sample < S32(p.samples.size()) ? p.samples[sample] : 0.0f;
}

void GuiGraphCtrl::addAutoPlot(S32 plotID, const char *variable, U32 interval)
{
  mPlots[plotID].autoPlotVariable = StringTable->insert(variable);
  mPlots[plotID].autoPlotInterval = interval;
  Con::setVariable(variable, "0");
}

void GuiGraphCtrl::removeAutoPlot(S32 plotID)
{
  mPlots[plotID].autoPlotVariable = nullptr;
  mPlots[plotID].autoPlotInterval = 0;
}

// The interval must be exceeded, not just reached: with interval 100 and a last sample at 1000,
// time 1100 is skipped and 1101 samples. Zeroing the variable afterwards makes each sample the
// count since the previous one.
void GuiGraphCtrl::sampleAutoPlot(S32 plotID, U32 now)
{
  PlotInfo &p = mPlots[plotID];
  if (!p.autoPlotVariable || now - p.lastSampleTime <= p.autoPlotInterval)
    return;
  p.lastSampleTime = now;
  const char *text = Con::getVariable(p.autoPlotVariable);
  addDatum(plotID, (text && *text) ? F32(dAtof(text)) : 0.0f);
  Con::setIntVariable(p.autoPlotVariable, 0);
}

S32 GuiGraphCtrl::parseGraphType(const char *name)
{
  // The order must match GraphType, because the index found is returned as the type.
  static const char *const names[] = {"Point", "Polyline", "Filled", "Bar"};
  for (S32 i = 0; i < 4; i++)
    if (!dStricmp(name, names[i]))
      return i;
  return -1;
}

void GuiGraphCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  GuiControlProfile *profile = mProfile;
  if (profile && profile->mBorder)
    dglDrawRect(RectI(offset, getExtent()), profile->mBorderColor);

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
  dglDrawRectFill(updateRect, ColorI(255, 255, 255, 128));
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_BLEND);

  const S32 w = getExtent().x, h = getExtent().y;
  for (S32 k = 0; k < MaxPlots; k++) {
    sampleAutoPlot(k, Sim::getCurrentTime());
    PlotInfo &p = mPlots[k];
    const S32 n = S32(p.samples.size());
    if (!n)
      continue;
    // Dividing by 1.05 times the maximum keeps the peak a little below the top edge.
    const F32 scale = F32(h) / (p.maxValue * 1.05f);
    const S32 m = n < w ? n : w;
    // With 200 samples and a width of 400, sample 10 lands at x 20. Index -1, used for the left
    // side of the first quad, maps to 0.
    auto X = [&](S32 i) { return i < 0 ? 0 : sampleX(i, n, w); };
    auto Y = [&](S32 i) { return h - S32(p.samples[i] * scale); };
    glColor4f(p.color.red, p.color.green, p.color.blue, p.color.alpha);
    auto vertex = [&](S32 x, S32 y) { glVertex2i(offset.x + x, offset.y + y); };
    switch (p.graphType) {
    case Point:
      glBegin(GL_POINTS);
      for (S32 i = 0; i < m; i++)
        vertex(X(i), Y(i));
      glEnd();
      break;
    case Polyline:
      glBegin(GL_LINE_STRIP);
      for (S32 i = 0; i < m; i++)
        vertex(X(i), Y(i));
      glEnd();
      break;
    case Bar:
      glBegin(GL_QUADS);
      for (S32 i = 0; i < m; i++) {
        vertex(X(i - 1), Y(i));
        vertex(X(i), Y(i));
        vertex(X(i), h);
        vertex(X(i - 1), h);
      }
      glEnd();
      break;
    case Filled:
      glBegin(GL_QUADS);
      for (S32 i = 0; i + 1 < m; i++) {
        vertex(X(i - 1), Y(i));
        vertex(X(i), Y(i + 1));
        vertex(X(i), h);
        vertex(X(i - 1), h);
      }
      // When there are more samples than pixels, sample m still exists and closes the right end
      // that the loop leaves open.
      if (m < n && m >= 2) {
        vertex(X(m - 2), Y(m));
        vertex(X(m), Y(m));
        vertex(X(m), h);
        vertex(X(m - 2), h);
      }
      glEnd();
      break;
    default:
      break;
    }
  }
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

static bool validPlot(S32 id)
{
  if (id >= 0 && id < GuiGraphCtrl::MaxPlots)
    return true;
  Con::errorf("Invalid plotID.");
  return false;
}

ConsoleMethod(GuiGraphCtrl, addDatum, void, 4, 4, "(plotID, value)")
{
  S32 id = dAtoi(argv[2]);
  if (validPlot(id))
    object->addDatum(id, F32(dAtof(argv[3])));
}

ConsoleMethod(GuiGraphCtrl, getDatum, F32, 4, 4, "(plotID, sample)")
{
  S32 id = dAtoi(argv[2]), sample = dAtoi(argv[3]);
  if (!validPlot(id))
    return -1.0f;
  if (sample < 0 || sample >= GuiGraphCtrl::MaxSamples) {
    Con::errorf("Invalid sample.");
    return -1.0f;
  }
  return object->getDatum(id, sample);
}

ConsoleMethod(GuiGraphCtrl, addAutoPlot, void, 5, 5, "(plotID, variable, update)")
{
  S32 id = dAtoi(argv[2]);
  if (validPlot(id))
    object->addAutoPlot(id, argv[3], U32(dAtoi(argv[4])));
}

ConsoleMethod(GuiGraphCtrl, removeAutoPlot, void, 3, 3, "(plotID)")
{
  S32 id = dAtoi(argv[2]);
  if (validPlot(id))
    object->removeAutoPlot(id);
}

ConsoleMethod(GuiGraphCtrl, setGraphType, void, 4, 4, "(plotID, graphType)")
{
  S32 id = dAtoi(argv[2]);
  if (!validPlot(id))
    return;
  S32 type = GuiGraphCtrl::parseGraphType(argv[3]);
  if (type >= 0)
    object->setGraphType(id, type);
}

ConsoleMethod(GuiGraphCtrl, matchScale, void, 3, 8, "(plotID, ...)")
{
  // The first pass checks each id while finding the largest maximum, so one bad id returns before
  // any scale is changed. Maxima of 3 and 10 both become 10; a later larger value separates them
  // again.
  F32 common = 0.0f;
  for (S32 i = 2; i < argc; i++) {
    S32 id = dAtoi(argv[i]);
    if (!validPlot(id))
      return;
    if (object->plot(id).maxValue > common)
      common = object->plot(id).maxValue;
  }
  for (S32 i = 2; i < argc; i++)
    object->plot(dAtoi(argv[i])).maxValue = common;
}
