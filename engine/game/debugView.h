// DebugView: a text control that scripts fill with up to 64 coloured lines
// of diagnostic text drawn over the screen, one font height apart, and with
// a list of coloured 3-D line segments kept for debugging (not drawn).
#pragma once

#include "core/tVector.h"
#include "gui/controls/guiTextCtrl.h"
#include "math/mPoint.h"

class DebugView : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  enum { MaxLines = 64, MaxLineLength = 256 };

  struct Segment {
    Point3F start;
    Point3F end;
    ColorF color;
  };

  DebugView();
  DECLARE_CONOBJECT(DebugView);

  void onRender(Point2I offset, const RectI &updateRect) override;

  // A line outside 0..63 is ignored; the text is cut to 255 characters.
  void setTextLine(S32 line, const char *text, const ColorF &color);
  void setTextLine(S32 line, const char *text);
  // A negative line empties all of them.
  void clearTextLine(S32 line);
  void addSegment(const Point3F &start, const Point3F &end, const ColorF &color);
  void clearSegments() { mSegments.clear(); }

  const char *getTextLine(S32 line) const { return mTextLines[line]; }
  const ColorF &getLineColor(S32 line) const { return mLineColors[line]; }
  const Vector<Segment> &getSegments() const { return mSegments; }

private:
  char mTextLines[MaxLines][MaxLineLength];
  ColorF mLineColors[MaxLines];
  Vector<Segment> mSegments;
};
