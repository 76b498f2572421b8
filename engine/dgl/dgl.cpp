// The drawing layer's colour state, its primitives and the reset of OpenGL
// to the engine's base state.
#include "dgl/dgl.h"

#include "console/core/console.h"
#include "dgl/dglState.h"
#include "platform/platformGL.h"

namespace {

U8 channelByte(F32 value)
{
  const F32 clamped = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  return U8(clamped * 255.0f + 0.5f);
}

ColorI toBytes(const ColorF &c)
{
  return ColorI(channelByte(c.red), channelByte(c.green), channelByte(c.blue), channelByte(c.alpha));
}

// Blending with source alpha, texturing off, the colour set.
void beginUntextured(const ColorI &color)
{
  // The primitives do not undo these settings: blending stays on and texturing off after they
  // return, so code that draws next sets what it needs.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_TEXTURE_2D);
  glColor4ub(color.red, color.green, color.blue, color.alpha);
}

} // namespace

DglColorState &dglColorState()
{
  static DglColorState state;
  return state;
}

// ---- colour state ---------------------------------------------------------------------

void dglSetBitmapModulation(const ColorF &color)
{
  DglColorState &s = dglColorState();
  s.bitmapModulation = toBytes(color);
  // The reset code inside text goes back to currentText, so after this call it returns to the new
  // modulation colour.
  s.currentText = s.bitmapModulation;
}

void dglGetBitmapModulationF(ColorF *color) { *color = dglColorState().bitmapModulation.toColorF(); }

void dglGetBitmapModulationI(ColorI *color) { *color = dglColorState().bitmapModulation; }

void dglClearBitmapModulation() { dglColorState().bitmapModulation.set(255, 255, 255, 255); }

void dglSetTextAnchorColor(const ColorF &color)
{
  DglColorState &s = dglColorState();
  s.textAnchor = toBytes(color);
  s.currentText = s.textAnchor;
}

void dglGetTextAnchorColor(ColorI *color) { *color = dglColorState().textAnchor; }

// Does not touch the modulation colour, in which text starts; this colour shows only once the
// string has a reset code.
void dglSetTextColor(const ColorF &color) { dglColorState().currentText = toBytes(color); }

// ---- primitives -----------------------------------------------------------------------

void dglDrawLine(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI &color)
{
  beginUntextured(color);
  glBegin(GL_LINES);
  // Moves whole pixel coordinates to pixel centres: pixel 10 spans 10 to 11 and its centre is
  // 10.5.
  glVertex2f(F32(x1) + 0.5f, F32(y1) + 0.5f);
  glVertex2f(F32(x2) + 0.5f, F32(y2) + 0.5f);
  glEnd();
}

void dglDrawLinePoints(const Point2I &p1, const Point2I &p2, const ColorI &color)
{
  dglDrawLine(p1.x, p1.y, p2.x, p2.y, color);
}

void dglDrawRectPoints(const Point2I &upperLeft, const Point2I &lowerRight, const ColorI &color)
{
  const F32 left = F32(upperLeft.x) + 0.5f, top = F32(upperLeft.y) + 0.5f;
  const F32 right = F32(lowerRight.x) + 0.5f, bottom = F32(lowerRight.y) + 0.5f;
  beginUntextured(color);
  glBegin(GL_LINE_LOOP);
  glVertex2f(left, top);
  glVertex2f(right, top);
  glVertex2f(right, bottom);
  glVertex2f(left, bottom);
  glEnd();
}

void dglDrawRect(const RectI &rect, const ColorI &color)
{
  // The outline's corners are themselves drawn, hence the - 1: a rectangle at 10 with extent 5 has
  // its right edge on pixel 14.
  const Point2I lowerRight(rect.point.x + rect.extent.x - 1, rect.point.y + rect.extent.y - 1);
  dglDrawRectPoints(rect.point, lowerRight, color);
}

void dglDrawRectFillPoints(const Point2I &upperLeft, const Point2I &lowerRight, const ColorI &color)
{
  beginUntextured(color);
  glRecti(upperLeft.x, upperLeft.y, lowerRight.x, lowerRight.y);
}

void dglDrawRectFill(const RectI &rect, const ColorI &color)
{
  // No - 1 here, unlike the outline: at 10 with extent 5 the fill runs from 10 to 15 and covers
  // pixels 10 to 14, the same area.
  const Point2I lowerRight(rect.point.x + rect.extent.x, rect.point.y + rect.extent.y);
  dglDrawRectFillPoints(rect.point, lowerRight, color);
}

// ---- base state -----------------------------------------------------------------------

namespace {
DglGLPrefs gGLPrefs;
// How many dglBeginPrefsFrame calls are still open. While it is above 0, dglGLPrefs returns
// gGLPrefs as it was read at the outermost begin.
S32 gPrefsFrameDepth = 0;

void readGLPrefs()
{
  gGLPrefs.multitexture = gGLCaps.hasMultitexture && !Con::getBoolVariable("$pref::OpenGL::disableARBMultitexture");
  gGLPrefs.texEnvCombine =
      gGLCaps.hasTexEnvCombine && !Con::getBoolVariable("$pref::OpenGL::disableEXTTexEnvCombine");
  gGLPrefs.compiledVertexArray =
      gGLCaps.hasCompiledVertexArray && !Con::getBoolVariable("$pref::OpenGL::disableEXTCompiledVertexArray");
  gGLPrefs.fogCoord = gGLCaps.hasFogCoord && !Con::getBoolVariable("$pref::OpenGL::disableEXTFogCoord");
}
} // namespace

const DglGLPrefs &dglGLPrefs()
{
  if (gPrefsFrameDepth == 0)
    readGLPrefs();
  return gGLPrefs;
}

void dglBeginPrefsFrame()
{
  // Only the step from 0 to 1 reads the preferences, so a nested frame cannot change them halfway
  // through the outer one.
  if (gPrefsFrameDepth++ == 0)
    readGLPrefs();
}

void dglEndPrefsFrame()
{
  // A surplus end is ignored. A negative depth would make the next begin miss its test for 0 and
  // skip the read.
  if (gPrefsFrameDepth > 0)
    gPrefsFrameDepth--;
}

void dglResetRenderState()
{
  const DglGLPrefs &prefs = dglGLPrefs();
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  // Unit 1 first, so that unit 0 ends active whichever was active before.
  if (prefs.multitexture) {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  glDisable(GL_TEXTURE_2D);
  // The source replaces the destination, so code that enables blending without its own blend
  // function still draws opaque.
  glBlendFunc(GL_ONE, GL_ZERO);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // The array name belongs to the fog coordinate extension; without it OpenGL would record an
  // invalid enum error.
  if (prefs.fogCoord)
    glDisableClientState(GL_FOG_COORDINATE_ARRAY_EXT);
}
