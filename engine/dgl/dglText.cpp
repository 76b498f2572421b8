// Text in a GFont: one quad per glyph image in a vertex array built in
// frame-allocator memory, one draw per run of glyphs on the same sheet, with
// the colour codes inside the string changing the colour as it goes.
#include "core/frameAllocator.h"
#include "core/unicode.h"
#include "dgl/dgl.h"
#include "dgl/dglState.h"
#include "dgl/gFont.h"
#include "math/mMathFn.h"
#include "platform/platformGL.h"

namespace {

// Position, texture coordinate, colour: 20 bytes, as the arrays read them.
struct TextVertex {
  F32 x, y;
  F32 u, v;
  U8 rgba[4];
};
static_assert(sizeof(TextVertex) == 20, "the vertex arrays take a stride of 20");

// The colour-table index of a colour code, or -1 (codes 1-7, 11, 12, 14).
S32 colorIndexOf(UTF16 code)
{
  // Codes 1 to 7 become entries 0 to 6, and 11, 12 and 14 follow as 7, 8 and 9. Tab, reset, push
  // and pop give -1 and are tested for by the caller.
  if (code >= 1 && code <= 7)
    return S32(code) - 1;
  switch (code) {
  case 11:
    return 7;
  case 12:
    return 8;
  case 14:
    return 9;
  default:
    return -1;
  }
}

constexpr UTF16 c_tab = 9, c_resetColor = 15, c_pushColor = 16, c_popColor = 17;

// The quads waiting to be drawn with one sheet bound.
struct QuadRun {
  const GFont *font;
  TextVertex *vertices;
  // first counts the quads already drawn and count those waiting, so the next quad is stored at
  // first + count.
  U32 first = 0, count = 0; // in quads
  S32 sheet = -1;

  // Draws the waiting quads and starts a new run behind them. With first 5 and count 3 it draws 12
  // vertices from vertex 20, and first becomes 8. An empty run draws nothing, so the initial sheet
  // of -1 is never looked up.
  void flush()
  {
    if (count) {
      glBindTexture(GL_TEXTURE_2D, font->getSheetTexture(U32(sheet)).getGLTexture());
      glDrawArrays(GL_QUADS, GLint(first * 4), GLsizei(count * 4));
    }
    first += count;
    count = 0;
  }
};

} // namespace

U32 dglDrawText16(GFont *font, const Point2I &start, const UTF16 *text, U32 n, const ColorI *colorTable,
                  U32 maxColorIndex, F32 angle, F32 scale)
{
  if (n == 0 || !font || !text)
    return 0;
  // Room for the characters there are, however large n is.
  U32 length = 0;
  while (length < n && text[length])
    length++;

  DglColorState &state = dglColorState();
  const MatrixF turn(EulerF(0.0f, 0.0f, mDegToRad(angle)));
  const Point3F origin(F32(start.x), F32(start.y), 0.0f);
  FrameAllocatorMarker marker;
  // One quad per character is the most the loop can store: 10 characters take 10 * 4 * 20 = 800
  // bytes. Empty text still gets one quad, so that vertices[0] below exists.
  const U32 bufferSize = (length ? length : 1) * 4 * sizeof(TextVertex);
  TextVertex *vertices = static_cast<TextVertex *>(FrameAllocator::alloc(bufferSize));

  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // OpenGL keeps these pointers and reads through them at each glDrawArrays, so the buffer must
  // stay in place until the last flush.
  glVertexPointer(2, GL_FLOAT, sizeof(TextVertex), &vertices[0].x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TextVertex), vertices[0].rgba);
  glTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &vertices[0].u);

  // Text starts in the modulation colour. The colour codes below write back to the shared state,
  // so a change made inside the string outlasts this call.
  ColorI color = state.bitmapModulation;
  // Distance from the start along the unturned line. It is also the source of the result: a start
  // of 10 and a pen of 7.6 give 17.6, cut to 17, so 7 is returned.
  F32 penX = 0.0f;
  const F32 baseline = F32(font->getBaseline());
  QuadRun run{font, vertices};
  for (U32 i = 0; i < length; i++) {
    const UTF16 c = text[i];
    const S32 colorIndex = colorIndexOf(c);
    // A colour code is consumed even when there is no table or the entry lies above maxColorIndex;
    // it then leaves the colour alone.
    if (colorIndex >= 0) {
      if (colorTable && U32(colorIndex) <= maxColorIndex)
        color = state.bitmapModulation = colorTable[colorIndex];
      continue;
    }
    if (c == c_tab) {
      penX += scale * 3.0f * F32(font->getCharInfo(' ').advance);
      continue;
    }
    if (c == c_resetColor) {
      color = state.bitmapModulation = state.currentText;
      continue;
    }
    if (c == c_pushColor) {
      // There is one slot and no stack: a second push overwrites the first, and a pop leaves the
      // slot filled, so it can be popped again.
      state.savedText = state.bitmapModulation;
      continue;
    }
    if (c == c_popColor) {
      color = state.bitmapModulation = state.savedText;
      continue;
    }
    // Characters the font does not have are skipped with no advance.
    if (!font->isValidChar(c))
      continue;

    const GlyphInfo &g = font->getCharInfo(c);
    // A glyph with no usable sheet has nothing to draw, but still moves the pen.
    if (g.sheet < 0 || U32(g.sheet) >= font->getNumSheets()) {
      penX += scale * F32(g.advance + g.originX);
      continue;
    }
    // One draw call can use only one sheet, so a change of sheet first draws the quads collected
    // so far.
    if (g.sheet != run.sheet) {
      run.flush();
      run.sheet = g.sheet;
    }
    if (g.width && g.height) {
      const TextureHandle &sheet = font->getSheetTexture(U32(g.sheet));
      const F32 texWidth = F32(sheet.getTexWidth()), texHeight = F32(sheet.getTexHeight());
      const F32 left = penX + scale * F32(g.originX), right = left + scale * F32(g.width);
      // y grows downward, so originY is taken off the baseline: baseline 12 and originY 10 at
      // scale 1 put the top at 2.
      const F32 top = baseline - scale * F32(g.originY), bottom = top + scale * F32(g.height);
      const F32 sLeft = F32(g.sheetX) / texWidth, sRight = F32(g.sheetX + g.width) / texWidth;
      const F32 tTop = F32(g.sheetY) / texHeight, tBottom = F32(g.sheetY + g.height) / texHeight;
      const F32 corners[4][4] = {{left, bottom, sLeft, tBottom},
                                 {right, bottom, sRight, tBottom},
                                 {right, top, sRight, tTop},
                                 {left, top, sLeft, tTop}};
      TextVertex *quad = vertices + (run.first + run.count) * 4;
      for (U32 k = 0; k < 4; k++) {
        Point3F p;
        // The corners are still relative to the start point here, so the whole line turns about
        // it; adding the origin first would turn it about the window's corner.
        turn.mulV(Point3F(corners[k][0], corners[k][1], 0.0f), p);
        quad[k] = {p.x + origin.x, p.y + origin.y, corners[k][2], corners[k][3],
                   {color.red, color.green, color.blue, color.alpha}};
      }
      run.count++;
    }
    penX += scale * F32(g.advance);
  }
  // Draws the last run, which no change of sheet has flushed.
  run.flush();

  // The arrays point into frame memory that is released on return, so they must not stay enabled
  // for later draws.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  // Truncated toward zero, as the pen stands.
  return U32(S32(F32(start.x) + penX) - start.x);
}

U32 dglDrawTextN(GFont *font, const Point2I &start, const UTF8 *text, U32 n, const ColorI *colorTable,
                 U32 maxColorIndex, F32 angle, F32 scale)
{
  if (!text || n == 0)
    return 0;
  // At most one character per byte.
  const U32 bytes = dStrlen(text);
  // Lets callers pass a large n without a large buffer: 1000 for a 5-byte string becomes 5.
  if (n > bytes)
    n = bytes;
  FrameAllocatorMarker marker;
  // Two bytes for each of the n units and two more for a terminator.
  UTF16 *units = static_cast<UTF16 *>(FrameAllocator::alloc(n * 2 + 2));
  const U32 count = convertUTF8toUTF16(text, units, n);
  return dglDrawText16(font, start, units, count, colorTable, maxColorIndex, angle, scale);
}

U32 dglDrawText(GFont *font, const Point2I &start, const UTF8 *text, const ColorI *colorTable, U32 maxColorIndex,
                F32 angle, F32 scale)
{
  // The byte length serves as the limit, as a string never has more characters than bytes. Null
  // text draws nothing and returns 0.
  return text ? dglDrawTextN(font, start, text, dStrlen(text), colorTable, maxColorIndex, angle, scale) : 0;
}
