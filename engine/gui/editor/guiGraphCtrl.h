// GuiGraphCtrl: up to six plots of the newest 200 values each, pushed by
// scripts or sampled from console variables that act as per-interval counters.
#pragma once

#include <vector>

#include "gui/core/guiControl.h"

class GuiGraphCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum { MaxPlots = 6, MaxSamples = 200 };
  enum GraphType { Point = 0, Polyline = 1, Filled = 2, Bar = 3 };

  struct PlotInfo {
    StringTableEntry autoPlotVariable = nullptr;
    U32 autoPlotInterval = 0;
    U32 lastSampleTime = 0;
    ColorF color{1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<F32> samples = std::vector<F32>(MaxSamples, 0.0f); // newest first
    F32 maxValue = 1.0f;
    S32 graphType = Polyline;
  };

  DECLARE_CONOBJECT(GuiGraphCtrl);

  bool onWake() override;
  void onRender(Point2I offset, const RectI &updateRect) override;

  void addDatum(S32 plotID, F32 value);
  F32 getDatum(S32 plotID, S32 sample) const; // no range check
  void addAutoPlot(S32 plotID, const char *variable, U32 interval);
  void removeAutoPlot(S32 plotID);
  void setGraphType(S32 plotID, S32 type) { mPlots[plotID].graphType = type; }
  // Samples a bound plot when its interval has passed at time now.
  void sampleAutoPlot(S32 plotID, U32 now);
  const PlotInfo &plot(S32 plotID) const { return mPlots[plotID]; }
  PlotInfo &plot(S32 plotID) { return mPlots[plotID]; }

  // x of sample i for n samples across width w.
  static S32 sampleX(S32 i, S32 n, S32 w) { return n < w ? S32(F32(w) / F32(n) * F32(i)) : i; }
  // Parses a graph type name; -1 for an unknown one.
  static S32 parseGraphType(const char *name);

private:
  PlotInfo mPlots[MaxPlots];
};
