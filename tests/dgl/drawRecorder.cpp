/*
 * Stands in for OpenGL in tests by swapping entries of the global function table for functions
 * that mostly just log the call as a line of text. The constructor copies the table and caps
 * before changing them, and the destructor copies them back. The replacements are free functions,
 * so they reach the recorder through the static current pointer, which holds one recorder at a
 * time. Array pointer calls store addresses and strides, and glDrawArrays later copies the
 * vertices out through them. Texture binds are also passed on to the function that was in the
 * table before.
 */
#include "drawRecorder.h"

#include <cstdio>
#include <cstring>

#include "platform/platformGL.h"

// Set for the lifetime of a recorder and null otherwise; the replacement functions use it without
// a check.
DrawRecorder *DrawRecorder::current = nullptr;

namespace {
// Declared early because glLine, which sits outside the namespace, calls it before its definition.
std::string number(double v);
}

// Tests build expected lines with this same function, so both sides format alike. Enum values
// appear as plain numbers: GL_QUADS is 7, so drawing 8 vertices from 0 reads "glDrawArrays 7 0 8".
std::string glLine(const char *name, std::initializer_list<double> args)
{
  std::string line = name;
  for (double a : args)
    line += " " + number(a);
  return line;
}

namespace {

// %g keeps six significant digits and drops trailing zeros: 32.0 gives "32", and 0.1f gives "0.1"
// although it widens to 0.100000001. Values that differ only beyond the sixth digit therefore log
// the same.
std::string number(double v)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%g", v);
  return text;
}

void log(const char *name, std::initializer_list<double> args = {})
{
  DrawRecorder::current->calls.push_back(glLine(name, args));
}

// Client array state as the latest pointer calls left it. Only addresses are kept, so the caller's
// vertex data must still exist when glDrawArrays runs. Strides are used as plain byte distances.
struct Arrays {
  const U8 *vertex = nullptr, *texCoord = nullptr, *color = nullptr;
  S32 vertexStride = 0, texStride = 0, colorStride = 0;
} gArrays;

void GLAPIENTRY fEnable(GLenum cap) { log("glEnable", {double(cap)}); }
void GLAPIENTRY fDisable(GLenum cap) { log("glDisable", {double(cap)}); }
void GLAPIENTRY fEnableClientState(GLenum cap) { log("glEnableClientState", {double(cap)}); }
void GLAPIENTRY fDisableClientState(GLenum cap) { log("glDisableClientState", {double(cap)}); }
void GLAPIENTRY fBlendFunc(GLenum s, GLenum d) { log("glBlendFunc", {double(s), double(d)}); }
void GLAPIENTRY fColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a)
{
  log("glColor4ub", {double(r), double(g), double(b), double(a)});
}
void GLAPIENTRY fColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { log("glColor4f", {r, g, b, a}); }
void GLAPIENTRY fBegin(GLenum mode) { log("glBegin", {double(mode)}); }
void GLAPIENTRY fEnd() { log("glEnd"); }
void GLAPIENTRY fVertex2f(GLfloat x, GLfloat y) { log("glVertex2f", {x, y}); }
void GLAPIENTRY fVertex2i(GLint x, GLint y) { log("glVertex2i", {double(x), double(y)}); }
void GLAPIENTRY fVertex3f(GLfloat x, GLfloat y, GLfloat z) { log("glVertex3f", {x, y, z}); }
// Logged under the name glVertex3f, so a test sees the same line whichever of the two forms the
// drawing code uses.
void GLAPIENTRY fVertex3fv(const GLfloat *v) { log("glVertex3f", {v[0], v[1], v[2]}); }
void GLAPIENTRY fTexCoord2f(GLfloat s, GLfloat t) { log("glTexCoord2f", {s, t}); }
void GLAPIENTRY fRecti(GLint x1, GLint y1, GLint x2, GLint y2)
{
  log("glRecti", {double(x1), double(y1), double(x2), double(y2)});
}
void GLAPIENTRY fTexEnvi(GLenum target, GLenum name, GLint value)
{
  log("glTexEnvi", {double(target), double(name), double(value)});
}
// Reads four floats whatever the name, so v must point at four.
void GLAPIENTRY fTexEnvfv(GLenum target, GLenum name, const GLfloat *v)
{
  log("glTexEnvfv", {double(target), double(name), v[0], v[1], v[2], v[3]});
}
// Whatever held the glBindTexture slot when the recorder was constructed; it still sees each bind.
void(GLAPIENTRY *gBindBelow)(GLenum, GLuint) = nullptr;
void GLAPIENTRY fBindTexture(GLenum target, GLuint name)
{
  log("glBindTexture", {double(target), double(name)});
  gBindBelow(target, name);
}
void GLAPIENTRY fActiveTexture(GLenum unit) { log("glActiveTextureARB", {double(unit)}); }
void GLAPIENTRY fMatrixMode(GLenum mode) { log("glMatrixMode", {double(mode)}); }
void GLAPIENTRY fLoadIdentity() { log("glLoadIdentity"); }
void GLAPIENTRY fOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f)
{
  log("glOrtho", {l, r, b, t, n, f});
}
void GLAPIENTRY fFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f)
{
  log("glFrustum", {l, r, b, t, n, f});
}
void GLAPIENTRY fTranslatef(GLfloat x, GLfloat y, GLfloat z) { log("glTranslatef", {x, y, z}); }
void GLAPIENTRY fViewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
  log("glViewport", {double(x), double(y), double(w), double(h)});
}
// Writes the sixteen elements in memory order, which OpenGL reads column by column, so a
// translation shows up as the 13th to 15th numbers.
void matrixLine(const char *name, const GLfloat *m)
{
  std::string line = name;
  for (int i = 0; i < 16; i++)
    line += " " + number(m[i]);
  DrawRecorder::current->calls.push_back(line);
}
void GLAPIENTRY fMultMatrixf(const GLfloat *m) { matrixLine("glMultMatrixf", m); }
void GLAPIENTRY fLoadMatrixf(const GLfloat *m) { matrixLine("glLoadMatrixf", m); }
// Answers from the recorder's own matrices and logs nothing, so queries don't disturb the expected
// call lists. Any name but GL_MODELVIEW_MATRIX gets the projection. Logged matrix calls such as
// glLoadMatrixf don't change what is returned here.
void GLAPIENTRY fGetFloatv(GLenum name, GLfloat *out)
{
  const F32 *m = name == GL_MODELVIEW_MATRIX ? DrawRecorder::current->modelview : DrawRecorder::current->projection;
  std::memcpy(out, m, 16 * sizeof(F32));
}
void GLAPIENTRY fGetDoublev(GLenum name, GLdouble *out)
{
  const F32 *m = name == GL_MODELVIEW_MATRIX ? DrawRecorder::current->modelview : DrawRecorder::current->projection;
  for (int i = 0; i < 16; i++)
    out[i] = m[i];
}
// Ignores both matrices and shifts each coordinate by a different amount, so mixed-up outputs
// show: (10, 20, 30) gives (11, 22, 33). The outputs are written even when projectSucceeds is
// false.
GLint GLAPIENTRY fProject(GLdouble x, GLdouble y, GLdouble z, const GLdouble *, const GLdouble *, const GLint *view,
                          GLdouble *wx, GLdouble *wy, GLdouble *wz)
{
  log("gluProject", {x, y, z, double(view[0]), double(view[1]), double(view[2]), double(view[3])});
  *wx = x + 1, *wy = y + 2, *wz = z + 3;
  return DrawRecorder::current->projectSucceeds ? GL_TRUE : GL_FALSE;
}
void GLAPIENTRY fVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *p)
{
  log("glVertexPointer", {double(size), double(type), double(stride)});
  gArrays.vertex = static_cast<const U8 *>(p), gArrays.vertexStride = stride;
}
void GLAPIENTRY fTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *p)
{
  log("glTexCoordPointer", {double(size), double(type), double(stride)});
  gArrays.texCoord = static_cast<const U8 *>(p), gArrays.texStride = stride;
}
void GLAPIENTRY fColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid *p)
{
  log("glColorPointer", {double(size), double(type), double(stride)});
  gArrays.color = static_cast<const U8 *>(p), gArrays.colorStride = stride;
}
// Copies the vertices at the time of the call, so the drawing code may reuse its arrays
// afterwards. All three pointers must have been set. One entry is added per call, which lets tests
// count draws. With a stride of 20 and first 8, reading starts at byte 160.
void GLAPIENTRY fDrawArrays(GLenum mode, GLint first, GLsizei count)
{
  log("glDrawArrays", {double(mode), double(first), double(count)});
  std::vector<RecordedVertex> vertices;
  for (GLint i = first; i < first + count; i++) {
    RecordedVertex v;
    // Each copy fills two fields at once and relies on y following x, and v following u, in
    // RecordedVertex.
    std::memcpy(&v.x, gArrays.vertex + i * gArrays.vertexStride, 2 * sizeof(F32));
    std::memcpy(&v.u, gArrays.texCoord + i * gArrays.texStride, 2 * sizeof(F32));
    std::memcpy(v.rgba, gArrays.color + i * gArrays.colorStride, 4);
    vertices.push_back(v);
  }
  DrawRecorder::current->draws.push_back(vertices);
}

} // namespace

DrawRecorder::DrawRecorder() : mSaved(gGL), mSavedCaps(gGLCaps)
{
  // Must be read before the slot is overwritten below; otherwise fBindTexture would call itself
  // without end.
  gBindBelow = gGL.glBindTexture_.active;
  gArrays = Arrays();
  current = this;
  // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so both start as the identity.
  for (int i = 0; i < 16; i++)
    modelview[i] = projection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  // Slots not assigned here keep their earlier function, and calls through them go unlogged.
  gGL.glEnable_.active = fEnable;
  gGL.glDisable_.active = fDisable;
  gGL.glEnableClientState_.active = fEnableClientState;
  gGL.glDisableClientState_.active = fDisableClientState;
  gGL.glBlendFunc_.active = fBlendFunc;
  gGL.glColor4ub_.active = fColor4ub;
  gGL.glColor4f_.active = fColor4f;
  gGL.glBegin_.active = fBegin;
  gGL.glEnd_.active = fEnd;
  gGL.glVertex2f_.active = fVertex2f;
  gGL.glVertex2i_.active = fVertex2i;
  gGL.glVertex3f_.active = fVertex3f;
  gGL.glVertex3fv_.active = fVertex3fv;
  gGL.glTexCoord2f_.active = fTexCoord2f;
  gGL.glRecti_.active = fRecti;
  gGL.glTexEnvi_.active = fTexEnvi;
  gGL.glTexEnvfv_.active = fTexEnvfv;
  gGL.glBindTexture_.active = fBindTexture;
  gGL.glActiveTextureARB_.active = fActiveTexture;
  gGL.glMatrixMode_.active = fMatrixMode;
  gGL.glLoadIdentity_.active = fLoadIdentity;
  gGL.glOrtho_.active = fOrtho;
  gGL.glFrustum_.active = fFrustum;
  gGL.glTranslatef_.active = fTranslatef;
  gGL.glViewport_.active = fViewport;
  gGL.glMultMatrixf_.active = fMultMatrixf;
  gGL.glLoadMatrixf_.active = fLoadMatrixf;
  gGL.glGetFloatv_.active = fGetFloatv;
  gGL.glGetDoublev_.active = fGetDoublev;
  gGL.gluProject_.active = fProject;
  gGL.glVertexPointer_.active = fVertexPointer;
  gGL.glTexCoordPointer_.active = fTexCoordPointer;
  gGL.glColorPointer_.active = fColorPointer;
  gGL.glDrawArrays_.active = fDrawArrays;
}

// Restores the whole table, including slots changed by others in the meantime, so replacements of
// the table have to be undone in reverse order of their making.
DrawRecorder::~DrawRecorder()
{
  gGL = mSaved;
  gGLCaps = mSavedCaps;
  current = nullptr;
}

// A plain text prefix, not a whole name: "glEnable" also finds glEnableClientState lines. Order of
// calls is kept.
std::vector<std::string> DrawRecorder::starting(const std::string &prefix) const
{
  std::vector<std::string> out;
  for (const std::string &line : calls) {
    if (line.compare(0, prefix.size(), prefix) == 0)
      out.push_back(line);
  }
  return out;
}

// Matches the full line, arguments included.
bool DrawRecorder::has(const std::string &line) const
{
  for (const std::string &l : calls) {
    if (l == line)
      return true;
  }
  return false;
}

// Empties the record only. The replaced slots, matrices and array pointers stay, so a test can
// draw again and see just the new calls.
void DrawRecorder::clear()
{
  calls.clear();
  draws.clear();
}
