/*
 * Text lines live in fixed slots, and an empty first character marks a slot as unused. Scripts
 * fill and clear the slots through the console methods below, which parse their string arguments
 * and call the matching member functions. Each render pass draws the filled slots and then the
 * child controls.
 */
#include "game/debugView.h"

#include "console/core/consoleRegistration.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/core/guiTypes.h"

IMPLEMENT_CONOBJECT(DebugView);

DebugView::DebugView()
{
  for (S32 i = 0; i < MaxLines; i++) {
    mTextLines[i][0] = '\0';
    mLineColors[i] = ColorF(0.0f, 0.0f, 0.0f, 0.0f);
  }
}

void DebugView::setTextLine(S32 line, const char *text, const ColorF &color)
{
  if (line < 0 || line >= MaxLines)
    return;
  dStrncpy(mTextLines[line], text, MaxLineLength - 1);
  mTextLines[line][MaxLineLength - 1] = '\0';
  mLineColors[line] = color;
}

void DebugView::setTextLine(S32 line, const char *text)
{
  ColorF color(0.0f, 0.0f, 0.0f, 1.0f);
  if (GuiControlProfile *profile = getControlProfile()) {
    const ColorI &c = profile->fontColor();
    color = ColorF(c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f);
  }
  setTextLine(line, text, color);
}

// Only the text is emptied; the slot keeps its colour until it is set again.
void DebugView::clearTextLine(S32 line)
{
  if (line >= MaxLines)
    return;
  for (S32 i = 0; i < MaxLines; i++)
    if (line < 0 || i == line)
      mTextLines[i][0] = '\0';
}

void DebugView::addSegment(const Point3F &start, const Point3F &end, const ColorF &color)
{
  // The colour keeps only what its 8-bit form holds.
  auto channel = [](F32 c) { return F32(U32(c * 255.0f + 0.5f) & 0xFF) / 255.0f; };
  // A channel of 0.5 is stored as 128/255, about 0.502. Alpha is 1 whatever the caller passes.
  mSegments.push_back({start, end, ColorF(channel(color.red), channel(color.green), channel(color.blue), 1.0f)});
}

void DebugView::onRender(Point2I offset, const RectI &updateRect)
{
  GuiControlProfile *profile = getControlProfile();
  GFont *font = profile ? (GFont *)profile->mFont : nullptr;
  for (S32 i = 0; i < MaxLines; i++) {
    dglSetBitmapModulation(mLineColors[i]);
    if (font && mTextLines[i][0])
      dglDrawText(font, Point2I(offset.x, offset.y + i * S32(font->getHeight())),
                  reinterpret_cast<const UTF8 *>(mTextLines[i]));
  }
  renderChildControls(offset, updateRect);
}

namespace {
// All three numbers must parse; text after the third is ignored.
bool readPoint(const char *text, Point3F &p) { return dSscanf(text, "%g %g %g", &p.x, &p.y, &p.z) == 3; }
} // namespace

ConsoleMethod(DebugView, setText, void, 4, 5, "(line, text [, colour])")
{
  const S32 line = dAtoi(argv[2]);
  ColorF color(0.0f, 0.0f, 0.0f, 1.0f);
  // A colour with fewer than three readable numbers is dropped whole, and the line gets the
  // default colour.
  if (argc == 5 && dSscanf(argv[4], "%g %g %g", &color.red, &color.green, &color.blue) == 3)
    object->setTextLine(line, argv[3], color);
  else
    object->setTextLine(line, argv[3]);
}

ConsoleMethod(DebugView, clearText, void, 2, 3, "([line])")
{
  object->clearTextLine(argc == 3 ? dAtoi(argv[2]) : -1);
}

ConsoleMethod(DebugView, addLine, void, 5, 5, "(start, end, colour)")
{
  // The colour is read as a point because it has the same three-number form. All arguments are
  // checked before anything is added.
  Point3F start, end, color;
  if (!readPoint(argv[2], start)) {
    Con::printf("%s() - invalid start point.", argv[0]);
    return;
  }
  if (!readPoint(argv[3], end)) {
    Con::printf("%s() - invalid end point.", argv[0]);
    return;
  }
  if (!readPoint(argv[4], color)) {
    Con::printf("%s() - invalid color.", argv[0]);
    return;
  }
  object->addSegment(start, end, ColorF(color.x, color.y, color.z, 1.0f));
}

ConsoleMethod(DebugView, clearLines, void, 2, 2, "")
{
  object->clearSegments();
}
