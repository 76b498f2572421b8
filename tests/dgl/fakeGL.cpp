/*
 * Replaces the texture entries of the global function table with recorders that touch no real
 * OpenGL. The constructor saves the table and sets the entries; each recorder then finds the
 * living FakeGL through its static pointer and notes the call there. Uploads, parameters, colour
 * tables and copies are filed under the texture bound last, so a bind has to come before them.
 * Tests read the records back, and the destructor restores the table.
 */
#include "fakeGL.h"

#include <gtest/gtest.h>

// The recorders follow this without a check, so they may run only while a FakeGL lives.
FakeGL *FakeGL::current = nullptr;

namespace {

FakeGL &fake() { return *FakeGL::current; }

U32 bytesPerPixel(GLenum format, GLenum type)
{
  // Looked at before the format, because this type packs a whole pixel into two bytes; GL_RGBA
  // would otherwise count as four.
  if (type == GL_UNSIGNED_SHORT_5_5_5_1)
    return 2;
  switch (format) {
  case GL_RGB:
    return 3;
  case GL_RGBA:
    return 4;
  default:
    return 1;
  }
}

void genTextures(GLsizei n, GLuint *textures)
{
  fake().genCalls++;
  for (GLsizei i = 0; i < n; i++) {
    // Names count up from 1 and are not reused, so 0 stays free to mean no texture.
    textures[i] = fake().nextName++;
    fake().live.insert(textures[i]);
  }
}

void deleteTextures(GLsizei n, const GLuint *textures)
{
  fake().deleteCalls++;
  for (GLsizei i = 0; i < n; i++) {
    // Fails the running test on a double delete or an unknown name.
    EXPECT_TRUE(fake().live.count(textures[i])) << "deleting texture " << textures[i] << " that is not live";
    fake().live.erase(textures[i]);
    fake().deleted.push_back(textures[i]);
  }
}

void bindTexture(GLenum, GLuint texture) { fake().bound = texture; }

void recordImage(GLint level, GLint internal, GLsizei w, GLsizei h, GLenum format, GLenum type, const GLvoid *pixels,
                 bool sub)
{
  FakeGL::Image image{fake().bound, level, internal, w, h, format, type, sub, {}};
  const U8 *bytes = static_cast<const U8 *>(pixels);
  // Copies the pixels, as the caller may free them after the call; a null pointer leaves the list
  // empty.
  if (bytes)
    image.pixels.assign(bytes, bytes + size_t(w) * h * bytesPerPixel(format, type));
  fake().images.push_back(std::move(image));
}

void texImage2D(GLenum, GLint level, GLint internal, GLsizei w, GLsizei h, GLint, GLenum format, GLenum type,
                const GLvoid *pixels)
{
  recordImage(level, internal, w, h, format, type, pixels, false);
}

void texSubImage2D(GLenum, GLint level, GLint, GLint, GLsizei w, GLsizei h, GLenum format, GLenum type,
                   const GLvoid *pixels)
{
  // A partial upload has no internal format, so 0 is recorded; its offsets are dropped.
  recordImage(level, 0, w, h, format, type, pixels, true);
}

void texParameteri(GLenum, GLenum name, GLint value) { fake().params[fake().bound][name] = F32(value); }
void texParameterf(GLenum, GLenum name, GLfloat value) { fake().params[fake().bound][name] = value; }
void colorTable(GLenum, GLenum, GLsizei, GLenum, GLenum, const void *) { fake().colorTables.push_back(fake().bound); }
void hint(GLenum target, GLenum mode) { fake().hints.push_back({target, mode}); }
void readBuffer(GLenum mode) { fake().readBuffers.push_back(mode); }
void copyTexSubImage2D(GLenum, GLint level, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h)
{
  fake().copies.push_back({fake().bound, level, xo, yo, x, y, w, h});
}

} // namespace

// The table is copied before the first entry changes.
FakeGL::FakeGL() : mSaved(gGL)
{
  current = this;
  gGL.glGenTextures_.active = genTextures;
  gGL.glDeleteTextures_.active = deleteTextures;
  gGL.glBindTexture_.active = bindTexture;
  gGL.glTexImage2D_.active = texImage2D;
  gGL.glTexSubImage2D_.active = texSubImage2D;
  gGL.glTexParameteri_.active = texParameteri;
  gGL.glTexParameterf_.active = texParameterf;
  gGL.glColorTableEXT_.active = colorTable;
  gGL.glHint_.active = hint;
  gGL.glReadBuffer_.active = readBuffer;
  gGL.glCopyTexSubImage2D_.active = copyTexSubImage2D;
}

FakeGL::~FakeGL()
{
  gGL = mSaved;
  current = nullptr;
}

std::vector<FakeGL::Image> FakeGL::imagesOf(U32 texture) const
{
  std::vector<Image> out;
  for (const Image &image : images) {
    if (image.texture == texture)
      out.push_back(image);
  }
  return out;
}

F32 FakeGL::param(U32 texture, GLenum name) const
{
  // Uses find, since operator[] would add an entry for a texture merely asked about.
  auto t = params.find(texture);
  if (t == params.end())
    return -1.0f;
  auto p = t->second.find(name);
  return p == t->second.end() ? -1.0f : p->second;
}

// Live names, the binding and the next name stay, because the textures still exist.
void FakeGL::clearRecords()
{
  deleted.clear();
  deleteCalls = 0;
  genCalls = 0;
  images.clear();
  params.clear();
  colorTables.clear();
  hints.clear();
  copies.clear();
  readBuffers.clear();
}
