// The two debug draw modes, which work by re-pointing active entries of the
// function table: outline (every filled primitive drawn as its edges, the
// frame cleared after each swap) and metrics (draw calls and triangles
// counted per renderer bucket). They exclude each other.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "platform/platformGL.h"

namespace {

bool gOutline = false;
bool gMetrics = false;
bool gMetricsVariablesRegistered = false;

// Vertex k of the draw being outlined.
struct VertexSource {
  GLint first = 0;
  GLenum indexType = 0;
  const void *indices = nullptr;

  GLint operator()(GLsizei k) const
  {
    if (!indices)
      return first + k;
    switch (indexType) {
    case GL_UNSIGNED_BYTE:
      return static_cast<const GLubyte *>(indices)[k];
    case GL_UNSIGNED_SHORT:
      return static_cast<const GLushort *>(indices)[k];
    default:
      return static_cast<GLint>(static_cast<const GLuint *>(indices)[k]);
    }
  }
};

void edge(const VertexSource &v, GLsizei a, GLsizei b)
{
  gGL.glArrayElement_.real(v(a));
  gGL.glArrayElement_.real(v(b));
}

// Emits the edges of a filled primitive as one batch of lines.
void outlineEdges(GLenum mode, GLsizei n, const VertexSource &v)
{
  glBegin(GL_LINES);
  switch (mode) {
  case GL_TRIANGLES:
    for (GLsizei t = 0; n >= 3 && t + 2 < n; t += 3) {
      edge(v, t, t + 1);
      edge(v, t + 1, t + 2);
      edge(v, t, t + 2);
    }
    break;
  case GL_TRIANGLE_STRIP:
    for (GLsizei i = 0; n >= 2 && i <= n - 2; ++i) {
      edge(v, i, i + 1);
      if (i + 2 < n)
        edge(v, i, i + 2);
    }
    break;
  case GL_TRIANGLE_FAN:
    for (GLsizei i = 1; n >= 2 && i <= n - 1; ++i) {
      edge(v, 0, i);
      if (i + 1 < n)
        edge(v, i, i + 1);
    }
    break;
  case GL_QUADS:
    for (GLsizei q = 0; n >= 4 && q + 3 < n; q += 4) {
      edge(v, q, q + 1);
      edge(v, q + 1, q + 2);
      edge(v, q + 2, q + 3);
      edge(v, q, q + 3);
    }
    break;
  case GL_QUAD_STRIP:
    if (n >= 4) {
      edge(v, 0, 1);
      for (GLsizei pair = 0; pair < (n - 2) / 2; ++pair) {
        const GLsizei s = 2 + 2 * pair;
        edge(v, s - 2, s);
        edge(v, s - 1, s + 1);
        edge(v, s, s + 1);
      }
    }
    break;
  default:
    break;
  }
  glEnd();
}

bool isLineMode(GLenum mode) { return mode <= GL_LINE_STRIP; }

void GLAPIENTRY outlineDrawArrays(GLenum mode, GLint first, GLsizei count)
{
  if (isLineMode(mode))
    gGL.glDrawArrays_.real(mode, first, count);
  else if (mode == GL_POLYGON)
    gGL.glDrawArrays_.real(GL_LINE_LOOP, first, count);
  else {
    VertexSource v;
    v.first = first;
    outlineEdges(mode, count, v);
  }
}

void GLAPIENTRY outlineDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices)
{
  if (isLineMode(mode))
    gGL.glDrawElements_.real(mode, count, type, indices);
  else if (mode == GL_POLYGON)
    gGL.glDrawElements_.real(GL_LINE_LOOP, count, type, indices);
  else {
    VertexSource v;
    v.indexType = type;
    v.indices = indices;
    outlineEdges(mode, count, v);
  }
}

bool outlineSwapBuffers(SDL_Window *window)
{
  const bool swapped = gGL.wglSwapBuffers_.real(window);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return swapped;
}

void countDraw(GLenum mode, GLsizei count)
{
  const U32 bucket = gGLCaps.metricsBucket < 4 ? gGLCaps.metricsBucket : 0;
  gGLCaps.primCount[bucket] += 1;
  if (mode == GL_TRIANGLES)
    gGLCaps.triCount[bucket] += count / 3;
  else if (mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN)
    gGLCaps.triCount[bucket] += count - 2;
}

void GLAPIENTRY metricsDrawArrays(GLenum mode, GLint first, GLsizei count)
{
  countDraw(mode, count);
  gGL.glDrawArrays_.real(mode, first, count);
}

void GLAPIENTRY metricsDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices)
{
  countDraw(mode, count);
  gGL.glDrawElements_.real(mode, count, type, indices);
}

} // namespace

namespace OpenGL {

bool isOutlineMode() { return gOutline; }
bool isMetricsMode() { return gMetrics; }

void enableOutlineMode(bool on)
{
  if (on == gOutline || (on && gMetrics))
    return;
  gOutline = on;
  if (on) {
    gGL.glDrawElements_.active = outlineDrawElements;
    gGL.glDrawArrays_.active = outlineDrawArrays;
    gGL.wglSwapBuffers_.active = outlineSwapBuffers;
  } else {
    gGL.glDrawElements_.active = gGL.glDrawElements_.real;
    gGL.glDrawArrays_.active = gGL.glDrawArrays_.real;
    gGL.wglSwapBuffers_.active = gGL.wglSwapBuffers_.real;
  }
}

void enableMetricsMode(bool on)
{
  if (!gMetricsVariablesRegistered) {
    gMetricsVariablesRegistered = true;
    static const char *const triNames[4] = {"OpenGL::triCount0", "OpenGL::triCount1", "OpenGL::triCount2",
                                            "OpenGL::triCount3"};
    static const char *const primNames[4] = {"OpenGL::primCount0", "OpenGL::primCount1", "OpenGL::primCount2",
                                             "OpenGL::primCount3"};
    for (U32 i = 0; i < 4; ++i) {
      Con::addVariable(triNames[i], TypeS32, &gGLCaps.triCount[i]);
      Con::addVariable(primNames[i], TypeS32, &gGLCaps.primCount[i]);
    }
  }
  if (on == gMetrics || (on && gOutline))
    return;
  gMetrics = on;
  if (on) {
    gGL.glDrawArrays_.active = metricsDrawArrays;
    gGL.glDrawElements_.active = metricsDrawElements;
  } else {
    gGL.glDrawArrays_.active = gGL.glDrawArrays_.real;
    gGL.glDrawElements_.active = gGL.glDrawElements_.real;
  }
}

} // namespace OpenGL

ConsoleFunction(GLEnableOutline, void, 2, 2, "") { OpenGL::enableOutlineMode(dAtob(argv[1])); }
ConsoleFunction(GLEnableMetrics, void, 2, 2, "") { OpenGL::enableMetricsMode(dAtob(argv[1])); }
