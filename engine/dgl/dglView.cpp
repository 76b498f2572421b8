// The drawing layer's views: the 2-D clip rectangle, the viewport, the
// frustum with the pixel and world-to-screen scales derived from them,
// projecting points to the window, and MatrixF (row-major) to and from
// OpenGL (column-major).
#include "dgl/dgl.h"

#include "platform/platformGL.h"
#include "platform/platformWindow.h"

namespace {

// The defaults give a width of 1 and a near plane at 0, so until dglSetFrustum has run the
// perspective scale works out as 0 instead of dividing by zero.
struct Frustum {
  F64 left = 0.0, right = 1.0, bottom = 0.0, top = 0.0, nearPlane = 0.0, farPlane = 0.0;
  bool ortho = false;
};

RectI gClipRect;
RectI gViewport;
Frustum gFrustum;
F32 gPixelScale = 0.0f;
F32 gWorldToScreenScale = 0.0f;

// Turns the engine's axes (y forward, z up) into OpenGL's (z backward, y up);
// OpenGL column order.
const F32 c_axisConversion[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

// Pixels per world unit at distance 1 (at any distance when orthographic).
F32 worldToScreenScale()
{
  const F64 width = gFrustum.right - gFrustum.left;
  // An empty frustum has no meaningful scale, and dividing by its width would give infinity.
  if (width == 0.0)
    return 0.0f;
  // The viewport's pixels span the frustum's width, which is measured at the near plane, so
  // multiplying by nearPlane carries the ratio to distance 1. With 800 pixels, left -1, right 1
  // and nearPlane 0.5, the scale is 800 * 0.5 / 2 = 200; orthographic with the same sides gives
  // 400.
  const F64 scale = gFrustum.ortho ? gViewport.extent.x / width : gViewport.extent.x * gFrustum.nearPlane / width;
  return F32(scale);
}

} // namespace

void dglSetClipRect(const RectI &clipRect)
{
  S32 windowWidth = 0, windowHeight = 0;
  Platform::getWindowSize(windowWidth, windowHeight);

  RectI r = clipRect;
  // The origin is brought inside the window first, because the extent tests below measure from the
  // corrected origin.
  r.point.x = r.point.x < 0 ? 0 : r.point.x > windowWidth - 1 ? windowWidth - 1 : r.point.x;
  r.point.y = r.point.y < 0 ? 0 : r.point.y > windowHeight - 1 ? windowHeight - 1 : r.point.y;
  // Trims what hangs over the right edge: in a window 800 wide, x 700 with width 200 reaches 900,
  // so the width becomes 100.
  if (r.point.x + r.extent.x >= windowWidth)
    r.extent.x = windowWidth - r.point.x;
  if (r.point.y + r.extent.y >= windowHeight)
    r.extent.y = windowHeight - r.point.y;

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Passing the height as bottom and 0 as top makes y grow downwards. The translation then moves
  // point.y to 0, so drawing keeps using whole-window coordinates: x = point.x lands on the left
  // edge of the rectangle and y = point.y on its top edge.
  glOrtho(r.point.x, r.point.x + r.extent.x, r.extent.y, 0, 0, 1);
  glTranslatef(0.0f, F32(-r.point.y), 0.0f);
  // The modelview matrix is left current and reset, so any transform the caller had loaded there
  // is lost.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // OpenGL counts the viewport's y from the bottom of the window. In a window 600 high, a
  // rectangle at y 100 with height 200 starts at 600 - 200 - 100 = 300.
  glViewport(r.point.x, windowHeight - r.extent.y - r.point.y, r.extent.x, r.extent.y);
  // The trimmed rectangle is stored, so dglGetClipRect can answer something smaller than what was
  // asked for.
  gClipRect = r;
}

const RectI &dglGetClipRect() { return gClipRect; }

void dglSetViewport(const RectI &viewport)
{
  S32 windowWidth = 0, windowHeight = 0;
  Platform::getWindowSize(windowWidth, windowHeight);
  // Kept with y from the top, as given; only the call to OpenGL flips it, and dglPointToScreen
  // relies on this form.
  gViewport = viewport;
  glViewport(viewport.point.x, windowHeight - viewport.point.y - viewport.extent.y, viewport.extent.x,
             viewport.extent.y);
  // The factor is 1/800, so a viewport 800 pixels wide has a pixel scale of 1 and one 1600 wide
  // has 2.
  gPixelScale = F32(viewport.extent.x) * 0.00125f;
  // The scale depends on both viewport and frustum, so both setters work it out again and may be
  // called in either order.
  gWorldToScreenScale = worldToScreenScale();
}

void dglGetViewport(RectI *viewport) { *viewport = gViewport; }

void dglSetFrustum(F64 left, F64 right, F64 bottom, F64 top, F64 nearPlane, F64 farPlane, bool ortho)
{
  // glOrtho and glFrustum multiply the current matrix instead of replacing it, so the caller must
  // have selected the projection matrix and loaded its starting value.
  gFrustum = {left, right, bottom, top, nearPlane, farPlane, ortho};
  if (ortho)
    glOrtho(left, right, bottom, top, farPlane, nearPlane);
  else
    glFrustum(left, right, bottom, top, nearPlane, farPlane);
  gWorldToScreenScale = worldToScreenScale();
  // Multiplied in last, so it acts on points before the projection does: the engine's forward (0,
  // 1, 0) becomes (0, 0, -1), which is into the screen for OpenGL.
  glMultMatrixf(c_axisConversion);
}

void dglGetFrustum(F64 *left, F64 *right, F64 *bottom, F64 *top, F64 *nearPlane, F64 *farPlane)
{
  *left = gFrustum.left;
  *right = gFrustum.right;
  *bottom = gFrustum.bottom;
  *top = gFrustum.top;
  *nearPlane = gFrustum.nearPlane;
  *farPlane = gFrustum.farPlane;
}

bool dglIsOrtho() { return gFrustum.ortho; }

F32 dglGetPixelScale() { return gPixelScale; }

// With a scale of 400, radius 2 at distance 10 gives 2 / 10 * 400 = 80 pixels. The distance must
// not be zero.
F32 dglProjectRadius(F32 distance, F32 radius) { return radius / distance * gWorldToScreenScale; }

bool dglPointToScreen(const Point3F &point, Point3F &screen)
{
  GLdouble modelview[16], projection[16];
  // The matrices come from OpenGL as they stand at this moment, so the caller must still have the
  // scene's transforms loaded; gFrustum plays no part.
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  // Upside down, so that window y counts from the top.
  const GLint view[4] = {gViewport.point.x, gViewport.point.y + gViewport.extent.y, gViewport.extent.x,
                         -gViewport.extent.y};
  GLdouble x = 0.0, y = 0.0, z = 0.0;
  // For a viewport at y 50 with height 200, the top of the view maps to 250 - 200 = 50 and the
  // bottom to 250.
  const GLint projected = gluProject(point.x, point.y, point.z, modelview, projection, view, &x, &y, &z);
  screen.set(F32(x), F32(y), F32(z));
  return projected == GL_TRUE;
}

// ---- matrices -------------------------------------------------------------------------

void dglLoadMatrix(const MatrixF *m)
{
  MatrixF columns;
  m->transposeTo(columns);
  glLoadMatrixf(columns.m);
}

void dglMultMatrix(const MatrixF *m)
{
  MatrixF columns;
  m->transposeTo(columns);
  glMultMatrixf(columns.m);
}

void dglGetModelview(MatrixF *m)
{
  MatrixF columns;
  // OpenGL writes its column order straight into this temporary, whose elements are therefore
  // transposed until the next line puts them right in the caller's matrix.
  glGetFloatv(GL_MODELVIEW_MATRIX, columns.m);
  columns.transposeTo(*m);
}

void dglGetProjection(MatrixF *m)
{
  MatrixF columns;
  glGetFloatv(GL_PROJECTION_MATRIX, columns.m);
  columns.transposeTo(*m);
}
