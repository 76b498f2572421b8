// The default control drawing helpers and the text helpers.
#include "gui/core/guiDefaultControlRender.h"

#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/core/guiTypes.h"

namespace {

void line(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI &color) { dglDrawLine(x1, y1, x2, y2, color); }

void drawPiece(const TextureHandle &texture, const RectI &piece, S32 x, S32 y)
{
  dglDrawBitmapRegion(texture, Point2I(x, y), piece);
}

void stretchPiece(const TextureHandle &texture, const RectI &src, S32 x, S32 y, S32 w, S32 h)
{
  // A box smaller than its corner pieces leaves a zero or negative span between them; such a piece
  // is skipped.
  if (w <= 0 || h <= 0)
    return;
  dglDrawBitmapStretchRegion(texture, RectI(x, y, w, h), src);
}

// The nine-piece border from index s; eight pieces (no centre) when frame.
void renderNine(const RectI &b, const Vector<RectI> &r, U32 s, const TextureHandle &tex, bool frame)
{
  const S32 x = b.point.x, y = b.point.y, w = b.extent.x, h = b.extent.y;
  const RectI &TL = r[s], &T = r[s + 1], &TR = r[s + 2], &L = r[s + 3];
  // The pieces lie row by row: three on top, then left, centre, right, then three at the bottom. A
  // frame has no centre piece, so what follows the left piece moves down by one: from s = 0 the
  // right piece is index 4 in a frame and 5 otherwise.
  const U32 k = frame ? s + 4 : s + 5;
  const RectI &R = r[k], &BL = r[k + 1], &B = r[k + 2], &BR = r[k + 3];
  // Corners keep their bitmap size and are set against the box edges; the other pieces fill the
  // space between them.
  drawPiece(tex, TL, x, y);
  drawPiece(tex, TR, x + w - TR.extent.x, y);
  drawPiece(tex, BL, x, y + h - BL.extent.y);
  drawPiece(tex, BR, x + w - BR.extent.x, y + h - BR.extent.y);
  // The source leaves out one pixel at each end, so a piece 8 wide stretches its inner 6. The
  // target spans the gap between the corners: a box 100 wide with corners of 8 gets 84.
  stretchPiece(tex, RectI(T.point.x + 1, T.point.y, T.extent.x - 2, T.extent.y), x + TL.extent.x, y,
               w - TL.extent.x - TR.extent.x, T.extent.y);
  stretchPiece(tex, RectI(B.point.x + 1, B.point.y, B.extent.x - 2, B.extent.y), x + BL.extent.x,
               y + h - B.extent.y, w - BL.extent.x - BR.extent.x, B.extent.y);
  // The side pieces work the same way turned upright: the trim is at top and bottom, and the width
  // stays that of the bitmap.
  stretchPiece(tex, RectI(L.point.x, L.point.y + 1, L.extent.x, L.extent.y - 2), x, y + TL.extent.y, L.extent.x,
               h - TL.extent.y - BL.extent.y);
  stretchPiece(tex, RectI(R.point.x, R.point.y + 1, R.extent.x, R.extent.y - 2), x + w - R.extent.x,
               y + TR.extent.y, R.extent.x, h - TR.extent.y - BR.extent.y);
  // Must come before the centre is read, since in a frame index s + 4 is the right piece.
  if (frame)
    return;
  const RectI &M = r[s + 4];
  // The centre is trimmed on all four sides and fills what the edge pieces leave free.
  stretchPiece(tex, RectI(M.point.x + 1, M.point.y + 1, M.extent.x - 2, M.extent.y - 2), x + L.extent.x,
               y + T.extent.y, w - L.extent.x - R.extent.x, h - T.extent.y - B.extent.y);
}

} // namespace

void renderFilledBorder(const RectI &bounds, const ColorI &borderColor, const ColorI &fillColor)
{
  dglDrawRect(bounds, borderColor);
  // The fill is inset by one pixel on each side so that it does not cover the outline: bounds of
  // 20 by 10 get a fill of 18 by 8.
  dglDrawRectFill(RectI(bounds.point.x + 1, bounds.point.y + 1, bounds.extent.x - 2, bounds.extent.y - 2), fillColor);
}

void renderProfileBorderFill(const RectI &bounds, GuiControlProfile *profile)
{
  renderFilledBorder(bounds, profile->mBorderColor, profile->mFillColor);
}

void renderRaisedBox(const RectI &bounds, GuiControlProfile *profile)
{
  const S32 x = bounds.point.x, y = bounds.point.y;
  // These are the last pixels inside the box, not one past it: x = 10 with width 20 gives r = 29.
  const S32 r = x + bounds.extent.x - 1, b = y + bounds.extent.y - 1;
  // The fill covers the whole box, so it has to come before the edge lines.
  dglDrawRectFill(bounds, profile->mFillColor);
  // Light on the left and top, dark on the bottom and right. The light lines stop one pixel short,
  // which leaves the bottom left and top right corners to the dark ones.
  line(x, y, x, b - 1, profile->mBevelColorHL);
  line(x, y, r - 1, y, profile->mBevelColorHL);
  line(x, b, r, b, profile->mBevelColorLL);
  line(r, b - 1, r, y, profile->mBevelColorLL);
  // A second line, one pixel inside the bottom and right edges, gives the dark sides their depth.
  line(x + 1, b - 1, r - 1, b - 1, profile->mBorderColor);
  line(r - 1, b - 2, r - 1, y + 1, profile->mBorderColor);
}

void renderBorder(const RectI &bounds, GuiControlProfile *profile)
{
  const S32 x = bounds.point.x, y = bounds.point.y;
  const S32 r = x + bounds.extent.x - 1, b = y + bounds.extent.y - 1;
  // The positive styles are drawn with lines, the negative ones are cut from the profile's bitmap
  // array, and other values draw nothing.
  switch (profile->mBorder) {
  case 1:
    dglDrawRect(bounds, profile->mBorderColor);
    break;
  case 2:
    // Two nested outlines one pixel apart: the outer left and top match the inner right and bottom
    // in colour, and the highlight takes the opposite sides, which reads as an engraved line.
    line(x + 1, y + 1, x + 1, b - 2, profile->mBevelColorHL);
    line(x + 2, y + 1, r - 2, y + 1, profile->mBevelColorHL);
    line(r, y, r, b, profile->mBevelColorHL);
    line(x, b, r - 1, b, profile->mBevelColorHL);
    line(x, y, r - 1, y, profile->mBorderColorNA);
    line(x, y + 1, x, b - 1, profile->mBorderColorNA);
    line(x + 1, b - 1, r - 1, b - 1, profile->mBorderColorNA);
    line(r - 1, y + 1, r - 1, b - 2, profile->mBorderColorNA);
    break;
  case 3:
    // Highlight on the outer right and bottom with darker lines on the left and top makes the box
    // look sunken.
    line(x, b, r, b, profile->mBevelColorHL);
    line(r, y, r, b - 1, profile->mBevelColorHL);
    line(x + 1, b - 1, r - 1, b - 1, profile->mFillColor);
    line(r - 1, y + 1, r - 1, b - 2, profile->mFillColor);
    line(x, y, x, b - 1, profile->mBorderColorNA);
    line(x + 1, y, r - 1, y, profile->mBorderColorNA);
    line(x + 1, y + 1, x + 1, b - 2, profile->mBevelColorLL);
    line(x + 2, y + 1, r - 2, y + 1, profile->mBevelColorLL);
    break;
  case 4:
    // The reverse of style 3: highlight on the left and top, dark on the right and bottom, so the
    // box looks raised. The interior is not filled.
    line(x, y, x, b - 1, profile->mBevelColorHL);
    line(x + 1, y, r, y, profile->mBevelColorHL);
    line(x, b, r, b, profile->mBevelColorLL);
    line(r, y + 1, r, b - 1, profile->mBevelColorLL);
    line(x + 1, b - 1, r - 1, b - 1, profile->mBorderColor);
    line(r - 1, y + 1, r - 1, b - 2, profile->mBorderColor);
    break;
  case 5:
    renderFilledBorder(bounds, profile->mBorderColor, profile->mFillColor);
    break;
  case -1:
    // Eight pieces from index 0 are drawn as a frame without a centre, so the interior keeps what
    // was drawn there before.
    if (profile->mBitmapArrayRects.size() >= 8) {
      dglClearBitmapModulation();
      renderNine(bounds, profile->mBitmapArrayRects, 0, profile->mTextureHandle, true);
      break;
    }
    renderSizableBitmapBordersFilled(bounds, 1, profile);
    break;
  case -2:
    renderSizableBitmapBordersFilled(bounds, 1, profile);
    break;
  case -3:
    renderFixedBitmapBordersFilled(bounds, 1, profile);
    break;
  default:
    break;
  }
}

void renderSizableBitmapBordersFilled(const RectI &bounds, S32 group, GuiControlProfile *profile)
{
  // Groups count from 1 and take nine entries each: group 1 starts at index 0, group 2 at index 9.
  renderSizableBitmapBordersFilledIndex(bounds, 9 * (group - 1), profile);
}

void renderSizableBitmapBordersFilledIndex(const RectI &bounds, S32 startIndex, GuiControlProfile *profile)
{
  dglClearBitmapModulation();
  // All nine entries must exist: start 9 needs an array of at least 18. Group 0 arrives here as -9
  // and is turned away.
  if (startIndex < 0 || S32(profile->mBitmapArrayRects.size()) < startIndex + 9)
    return;
  renderNine(bounds, profile->mBitmapArrayRects, U32(startIndex), profile->mTextureHandle, false);
}

void renderFixedBitmapBordersFilled(const RectI &bounds, S32 group, GuiControlProfile *profile)
{
  dglClearBitmapModulation();
  // Three entries to a group: group 2 starts at index 3 and needs an array of at least 6.
  const S32 base = 3 * (group - 1);
  if (base < 0 || S32(profile->mBitmapArrayRects.size()) < base + 3)
    return;
  const Vector<RectI> &r = profile->mBitmapArrayRects;
  const RectI &left = r[U32(base)], &middle = r[U32(base + 1)], &right = r[U32(base + 2)];
  const TextureHandle &tex = profile->mTextureHandle;
  drawPiece(tex, left, bounds.point.x, bounds.point.y);
  drawPiece(tex, right, bounds.point.x + bounds.extent.x - right.extent.x, bounds.point.y);
  // The row stretches in width alone. The height comes from the bitmap pieces, and the height of
  // the bounds is not used.
  stretchPiece(tex, RectI(middle.point.x + 1, middle.point.y, middle.extent.x - 2, middle.extent.y),
               bounds.point.x + left.extent.x, bounds.point.y, bounds.extent.x - left.extent.x - right.extent.x,
               middle.extent.y);
}

// ---- text ------------------------------------------------------------------------------------

void breakTextLines(const char *text, S32 limit, const std::function<S32(const char *, U32)> &width,
                    Vector<TextLine> &lines)
{
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  U32 pos = 0;
  while (text[pos]) {
    // Newlines in a row are skipped together, so blank lines in the text produce no TextLine.
    while (text[pos] == '\n')
      pos++;
    if (!text[pos])
      break;
    const U32 start = pos;
    // Leading blanks stay part of the line, because start was taken before them, and they count
    // towards its width.
    while (isBlank(text[pos]))
      pos++;
    bool empty = true;
    while (text[pos] && text[pos] != '\n') {
      U32 end = pos;
      // A word runs to a blank, a newline or the end of its hyphens, so "well-known" may break
      // after the hyphen, which stays on the first line.
      while (text[end] && !isBlank(text[end]) && text[end] != '\n' && text[end] != '-')
        end++;
      while (text[end] == '-')
        end++;
      // Measures from the start of the line, including the blanks between words but not those
      // after the new one.
      const bool fits = width(text + start, end - start) <= limit;
      // The word is left unread for the next line. With one unit per byte and limit 5, "ab cd ef"
      // gives a line at 0 of length 6, trailing blank included, and one at 6 of length 2.
      if (!fits && !empty)
        break;
      // The first word of a line is accepted even when too wide. This guarantees that each pass
      // moves forward; otherwise the outer loop would never end.
      pos = end;
      while (isBlank(text[pos]))
        pos++;
      empty = false;
      if (!fits)
        break;
    }
    lines.push_back(TextLine{start, pos - start});
    // Takes the newline that ended this line; a line ended by width has none to take.
    if (text[pos] == '\n')
      pos++;
  }
}

S32 getTextWidth(GuiControlProfile *profile, const char *text)
{
  GFont *font = profile ? static_cast<GFont *>(profile->mFont) : nullptr;
  return font && text ? S32(font->getStrWidth(text)) : 0;
}

S32 measureWrappedText(GuiControlProfile *profile, S32 width, const char *text, F32 scale)
{
  GFont *font = profile ? static_cast<GFont *>(profile->mFont) : nullptr;
  if (!font)
    return 0;
  if (!profile->mTextWrap)
    return S32(font->getHeight());
  Vector<TextLine> lines;
  // The font measures at its natural size, so the box width is divided by the scale: 200 pixels at
  // scale 2 hold 100 units of text.
  breakTextLines(text, S32(F32(width) / scale), [font](const char *t, U32 n) { return S32(font->getStrNWidth(t, n)); },
                 lines);
  return S32(lines.size() * font->getHeight());
}

S32 renderJustifiedText(GuiControlProfile *profile, Point2I offset, Point2I extent, const char *text, F32 scale,
                        F32 alpha)
{
  GFont *font = profile ? static_cast<GFont *>(profile->mFont) : nullptr;
  if (!font || !text)
    return 0;
  const S32 fontHeight = S32(font->getHeight());
  const S32 textHeight = S32(F32(fontHeight) * scale);
  // Gives the left offset of a line in the box: a line of 40 in a width of 100 starts at 60 when
  // right justified, at 30 when centred and at 0 otherwise.
  auto justify = [&](S32 lineWidth) {
    if (profile->mAlignment == GuiControlProfile::RightJustify)
      return extent.x - lineWidth;
    if (profile->mAlignment == GuiControlProfile::CenterJustify)
      return (extent.x - lineWidth) / 2;
    return 0;
  };
  auto draw = [&](Point2I at, const char *t, U32 n) {
    // The shadow goes first so that the text lies over it. The modulation is saved and restored
    // around it, because the text is drawn in the colour the caller has set.
    if (profile->mTextShadow) {
      ColorF saved;
      dglGetBitmapModulationF(&saved);
      ColorF shadow = profile->mTextShadowColor.toColorF();
      if (alpha != 1.0f)
        shadow.alpha = alpha;
      dglSetBitmapModulation(shadow);
      const Point2I shift(S32(F32(profile->mTextShadowOffset.x) * scale), S32(F32(profile->mTextShadowOffset.y) * scale));
      dglDrawTextN(font, at + shift, t, n, profile->mFontColors, 9, 0.0f, scale);
      dglSetBitmapModulation(saved);
    }
    dglDrawTextN(font, at, t, n, profile->mFontColors, 9, 0.0f, scale);
  };

  if (!profile->mTextWrap) {
    const S32 textWidth = S32(F32(font->getStrWidth(text)) * scale);
    // Text wider than the box starts at its left edge whatever the alignment, so the beginning
    // stays visible.
    const S32 x = textWidth > extent.x ? 0 : justify(textWidth);
    // Centres the line vertically; text taller than the box gets a negative offset and sticks out
    // evenly. At scale 1 the last term is 0: a font of 16 gives 7 in a box of 30 and -3 in a box
    // of 10.
    const S32 y = textHeight > extent.y ? -((textHeight - extent.y) / 2) - (fontHeight - textHeight)
                                        : (extent.y - textHeight) / 2 - (fontHeight - textHeight);
    draw(offset + Point2I(x, y), text, dStrlen(text));
    return textHeight;
  }

  Vector<TextLine> lines;
  breakTextLines(text, S32(F32(extent.x) / scale),
                 [font](const char *t, U32 n) { return S32(font->getStrNWidth(t, n)); }, lines);
  S32 y = 0;
  for (const TextLine &line : lines) {
    // Drawing stops at the first line that would start at or below the bottom; a line that starts
    // inside is drawn whole.
    if (y >= extent.y)
      break;
    const S32 lineWidth = S32(F32(font->getStrNWidth(text + line.start, line.length)) * scale);
    draw(offset + Point2I(justify(lineWidth), y), text + line.start, line.length);
    y += textHeight;
  }
  // Counts the lines that were not drawn as well: five lines of 16 in a box 40 high draw three and
  // return 80.
  return S32(lines.size()) * textHeight;
}
